// Reading the source text by lines.
#include "formats/source_text.h"

namespace formats {

platform::IoResult ReadSourceLines(const std::string& name, size_t keep, std::vector<std::string>& lines) {
  platform::TextReader reader;
  platform::IoResult r = platform::OpenTextRead(name, reader);
  if (r != platform::kIoOk) return r;
  lines.clear();
  std::string line;
  // The first line is read without asking for the end first: an empty file is one empty line.
  do {
    r = platform::ReadTextLine(reader, keep, line);
    if (r != platform::kIoOk) {
      platform::CloseTextRead(reader);
      return r;
    }
    lines.push_back(line);
  } while (!platform::TextAtEnd(reader));
  return platform::CloseTextRead(reader);
}

}  // namespace formats
