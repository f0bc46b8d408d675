// The parts of a source line that the editor can show in colours of their own: the label, the
// operation name, the operand's symbol or number, and the comment.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace editor {

enum class SpanKind { Label, Operation, Symbol, Number, Comment };

// Characters [First, First + Length) of the line (0-based) are of one kind.
struct Span {
  SpanKind Kind;
  size_t First;
  size_t Length;
  bool operator==(const Span&) const = default;
};

// The spans of a line (code page 437 bytes), in order and apart; what is in none of them
// (blanks, the "/" of an address field, and what the language does not accept, such as an
// operation name in small letters) is plain text. A ";" starts a comment wherever a field may
// end, and everything after END is a comment too, since the assembler never reads it.
std::vector<Span> ClassifyLine(std::string_view line);

}  // namespace editor
