// Reading and writing the source text by lines.
#include "formats/source_text.h"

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

}  // namespace

platform::IoResult ReadSourceLines(const std::string& name, size_t keep, std::vector<std::string>& lines,
                                   SourceReadReport* report) {
  lines.clear();
  SourceReadReport found;
  platform::TextReader reader;
  platform::IoResult r = platform::OpenTextRead(name, reader);
  if (r != platform::kIoOk) return r;
  // One character more than a line keeps tells a line that was cut.
  auto take = [&](std::string& line) {
    if (line.size() > keep) {
      line.resize(keep);
      ++found.LongLines;
    }
    if (HoldsControlBytes(line)) ++found.ControlLines;
    lines.push_back(line);
  };
  std::string line;
  // An empty file is one empty line.
  if (!platform::TextAtEnd(reader)) r = platform::ReadTextLine(reader, keep + 1, line);
  if (r == platform::kIoOk) take(line);
  while (r == platform::kIoOk && !platform::TextAtEnd(reader)) {
    r = platform::ReadTextLine(reader, keep + 1, line);
    if (r == platform::kIoOk) take(line);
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
  if (report != nullptr) *report = found;
  return r;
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
