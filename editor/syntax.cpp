// The classification of a source line into its fields, by the language's layout: a label
// from column 1, an operation name after blanks, its operand, and a comment after ";".
#include "editor/syntax.h"

#include <array>

namespace editor {
namespace {

constexpr std::array<std::string_view, 12> kNames = {"ST",   "LD",   "ADD", "BR",  "BZ",  "CLR",
                                                     "DEC",  "HALT", "DATA", "RES", "EQU", "END"};
constexpr std::string_view kEnd = "END";

constexpr bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }
constexpr bool IsSymbolChar(char c) { return IsLetter(c) || IsDigit(c) || c == '-'; }

class Classifier {
 public:
  explicit Classifier(std::string_view line) : line_(line) {}

  std::vector<Span> Run() {
    if (line_.empty()) return {};
    if (line_[0] == ';') return Rest(SpanKind::Comment);
    if (IsLetter(line_[0])) {
      Add(SpanKind::Label, Count(IsSymbolChar));
    } else if (line_[0] != ' ') {
      return Comment();  // no field begins here; a comment may still follow
    }
    Skip();
    if (AtCommentOrEnd()) return Comment();
    Operation();
    return Comment();
  }

 private:
  bool AtEnd() const { return pos_ >= line_.size(); }
  bool AtCommentOrEnd() const { return AtEnd() || line_[pos_] == ';'; }
  void Skip() {
    while (!AtEnd() && IsBlank(line_[pos_])) ++pos_;
  }
  size_t Count(bool (*in)(char)) const {
    size_t end = pos_;
    while (end < line_.size() && in(line_[end])) ++end;
    return end - pos_;
  }
  void Add(SpanKind kind, size_t length) {
    if (length > 0) spans_.push_back({kind, pos_, length});
    pos_ += length;
  }
  std::vector<Span> Rest(SpanKind kind) {
    Add(kind, line_.size() - pos_);
    return spans_;
  }
  // The comment of the line, if any, from the first ";" on.
  std::vector<Span> Comment() {
    const size_t semicolon = line_.find(';', pos_);
    if (semicolon == std::string_view::npos) return spans_;
    pos_ = semicolon;
    return Rest(SpanKind::Comment);
  }

  void Operation() {
    size_t end = pos_;
    while (end < line_.size() && !IsBlank(line_[end]) && line_[end] != ';') ++end;
    const std::string_view word = line_.substr(pos_, end - pos_);
    // A name is known only in capitals and followed by a space or the end of the line.
    bool known = end == line_.size() || line_[end] == ' ';
    bool listed = false;
    for (std::string_view name : kNames) listed = listed || name == word;
    known = known && listed;
    if (!known) {
      pos_ = end;
      return;
    }
    Add(SpanKind::Operation, word.size());
    if (word == kEnd) {
      Skip();
      if (!AtEnd()) Rest(SpanKind::Comment);
      return;
    }
    Skip();
    if (AtCommentOrEnd()) return;
    if (line_[pos_] == '/') ++pos_;
    if (AtEnd()) return;
    if (IsLetter(line_[pos_])) {
      Add(SpanKind::Symbol, Count(IsSymbolChar));
    } else {
      Add(SpanKind::Number, Count(IsDigit));
    }
  }

  std::string_view line_;
  size_t pos_ = 0;
  std::vector<Span> spans_;
};

}  // namespace

std::vector<Span> ClassifyLine(std::string_view line) { return Classifier(line).Run(); }

}  // namespace editor
