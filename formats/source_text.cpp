// Reading and writing the source text by lines, and the one conversion of a loaded source.
#include "formats/source_text.h"

#include <algorithm>

#include "platform/model/cp437.h"

namespace formats {
namespace {

// Bytes a text line holds only by mistake: control codes, but TAB, which the assembler takes
// as a blank. Line ends and Ctrl-Z never reach a line.
bool HoldsControlBytes(const std::string& line) {
  for (char c : line) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 32 && b != '\t') return true;
  }
  return false;
}

// How many bytes of a line are read before it is converted: a character is at most 4 bytes,
// so a line cut here holds more than `keep` characters whatever its bytes are.

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// The ASCII form of a character that code page 437 lacks, as today's editors and word
// processors put them in: quotes, dashes, the ellipsis.
std::string_view AsciiFormOf(char32_t cp) {
  switch (cp) {
    case 0x2018: case 0x2019: case 0x201A: case 0x201B: case 0x2032: case 0x00B4: case 0x02BC: return "'";
    case 0x201C: case 0x201D: case 0x201E: case 0x201F: case 0x2033: return "\"";
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2015: case 0x2212: return "-";
    case 0x2039: return "<";
    case 0x203A: return ">";
    case 0x2026: return "...";
    case 0x2022: return "*";
    case 0x2044: case 0x2215: return "/";
    case 0x00D7: return "x";
    default: return {};
  }
}

bool IsUnicodeBlank(char32_t cp) {
  return cp == 0x00A0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

}  // namespace

size_t RawKeep(size_t keep) { return std::max<size_t>(4096, 4 * keep + 4); }

int32_t NextUtf8(std::string_view text, size_t& at) {
  const auto lead = static_cast<uint8_t>(text[at++]);
  if (lead < 0x80) return lead;
  size_t length = 0;
  int32_t cp = 0;
  uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return -1;
  }
  size_t i = at;
  for (size_t k = 1; k < length; ++k, ++i) {
    if (i >= text.size()) return -1;
    const auto b = static_cast<uint8_t>(text[i]);
    if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return -1;
    cp = (cp << 6) | (b & 0x3F);
  }
  at = i;
  return cp;
}

std::string SourceCharsOf(char32_t cp, bool* replaced) {
  if (replaced != nullptr) *replaced = false;
  // The code page has the non-breaking space (255), but a source needs the blank.
  if (IsUnicodeBlank(cp)) {
    if (replaced != nullptr) *replaced = true;
    return " ";
  }
  if (cp < 0x80) return std::string(1, static_cast<char>(cp));
  const int b = platform::UnicodeToCp437(cp);
  if (b >= 32 && b != 127) return std::string(1, static_cast<char>(b));
  const std::string_view ascii = AsciiFormOf(cp);
  if (replaced != nullptr) *replaced = !ascii.empty();
  return std::string(ascii);
}

bool IsUtf8Source(const std::vector<std::string>& raw) {
  bool multiByte = !raw.empty() && raw.front().starts_with(kBom);
  for (const std::string& line : raw) {
    for (size_t at = 0; at < line.size();) {
      const size_t from = at;
      if (NextUtf8(line, at) < 0) return false;
      if (at - from > 1) multiByte = true;
    }
  }
  return multiByte;
}

void ConvertSourceLines(std::vector<std::string>& lines, size_t keep, SourceReadReport& found) {
  const bool utf8 = IsUtf8Source(lines);
  found.Utf8 = utf8;
  if (utf8 && !lines.empty() && lines.front().starts_with(kBom)) {
    found.Bom = true;
    lines.front().erase(0, kBom.size());
  }
  for (std::string& line : lines) {
    const bool plain = !utf8 && line.find('\t') == std::string::npos;
    if (!plain) {
      std::string out;
      bool tabs = false;
      for (size_t at = 0; at < line.size();) {
        if (line[at] == '\t') {
          ++at;
          tabs = true;
          out.append(kTabStop - out.size() % kTabStop, ' ');
        } else if (!utf8) {
          out += line[at++];
        } else {
          const int32_t cp = NextUtf8(line, at);
          bool replaced = false;
          const std::string chars = SourceCharsOf(static_cast<char32_t>(cp), &replaced);
          if (chars.empty()) {
            out += kUnmappedChar;
            ++found.Unmapped;
          } else {
            out += chars;
            if (replaced) ++found.Replaced;
          }
        }
      }
      if (tabs) ++found.TabLines;
      line = std::move(out);
    }
    if (line.size() > keep) {
      line.resize(keep);
      ++found.LongLines;
    }
    if (HoldsControlBytes(line)) ++found.ControlLines;
  }
}


platform::IoResult ReadSourceLines(const std::string& name, size_t keep, std::vector<std::string>& lines,
                                   SourceReadReport* report) {
  lines.clear();
  SourceReadReport found;
  platform::TextReader reader;
  platform::IoResult r = platform::OpenTextRead(name, reader);
  if (r != platform::kIoOk) return r;
  // Lines are read whole enough for the conversion; a line cut here is long whatever it holds.
  const size_t raw = RawKeep(keep);
  std::string line;
  // An empty file is one empty line.
  if (!platform::TextAtEnd(reader)) r = platform::ReadTextLine(reader, raw, line);
  if (r == platform::kIoOk) lines.push_back(line);
  while (r == platform::kIoOk && !platform::TextAtEnd(reader)) {
    r = platform::ReadTextLine(reader, raw, line);
    if (r == platform::kIoOk) lines.push_back(line);
  }
  if (r == platform::kIoOk && report != nullptr && reader.ctrlZ) {
    r = platform::CountLinesAfterCtrlZ(reader, found.LinesAfterCtrlZ);
  }
  if (r != platform::kIoOk) {
    platform::CloseTextRead(reader);
    lines.clear();
    return r;
  }
  r = platform::CloseTextRead(reader);
  if (r != platform::kIoOk) {
    lines.clear();
    return r;
  }
  ConvertSourceLines(lines, keep, found);
  if (report != nullptr) *report = found;
  return r;
}

std::vector<std::string> SourceLinesOfBytes(std::string_view bytes, size_t keep, SourceReadReport* report) {
  SourceReadReport found;
  const size_t raw = RawKeep(keep);
  std::vector<std::string> lines;
  size_t at = 0;
  auto atEnd = [&] { return at >= bytes.size() || bytes[at] == '\x1A'; };
  auto readLine = [&] {
    std::string line;
    while (!atEnd()) {
      const char c = bytes[at++];
      if (c == '\n') break;
      if (c == '\r') {
        if (at < bytes.size() && bytes[at] == '\n') ++at;
        break;
      }
      if (line.size() < raw) line += c;
    }
    lines.push_back(std::move(line));
  };
  readLine();
  while (!atEnd()) readLine();
  if (at < bytes.size()) {
    // After the Ctrl-Z: the lines it hides, a last one without its end included.
    std::string_view rest = bytes.substr(at + 1);
    for (size_t i = 0; i < rest.size(); ++i) {
      if (rest[i] == '\n' || (rest[i] == '\r' && (i + 1 >= rest.size() || rest[i + 1] != '\n'))) {
        ++found.LinesAfterCtrlZ;
      }
    }
    if (!rest.empty() && rest.back() != '\n' && rest.back() != '\r') ++found.LinesAfterCtrlZ;
  }
  ConvertSourceLines(lines, keep, found);
  if (report != nullptr) *report = found;
  return lines;
}

platform::IoResult ReadStatementLines(const std::string& name, size_t keep, std::vector<std::string>& lines) {
  lines.clear();
  platform::TextReader reader;
  platform::IoResult r = platform::OpenTextRead(name, reader);
  if (r != platform::kIoOk) return r;
  std::string line;
  while (r == platform::kIoOk && !platform::TextAtEnd(reader)) {
    r = platform::ReadTextLine(reader, keep, line);
    if (r == platform::kIoOk) lines.push_back(line);
  }
  if (r != platform::kIoOk) {
    platform::CloseTextRead(reader);
    lines.clear();
    return r;
  }
  r = platform::CloseTextRead(reader);
  if (r != platform::kIoOk) lines.clear();
  return r;
}

std::vector<std::string> SplitStatementLines(std::string_view bytes, size_t keep) {
  // A line ends at CR, CR LF or a lone LF; Ctrl-Z or the end of the bytes ends the text.
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < bytes.size() && bytes[at] != '\x1A') {
    std::string line;
    while (at < bytes.size() && bytes[at] != '\x1A') {
      const char c = bytes[at++];
      if (c == '\n') break;
      if (c == '\r') {
        if (at < bytes.size() && bytes[at] == '\n') ++at;
        break;
      }
      if (line.size() < keep) line += c;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

platform::IoResult WriteSourceLines(const std::string& name, const std::vector<std::string>& lines) {
  platform::TextWriter writer;
  platform::IoResult r = platform::CreateTextReplacing(name, writer);
  for (size_t i = 0; r == platform::kIoOk && i < lines.size(); ++i) r = platform::WriteTextLine(writer, lines[i]);
  if (r == platform::kIoOk) return platform::CloseTextWrite(writer);
  platform::AbandonTextWrite(writer);
  return r;
}

}  // namespace formats
