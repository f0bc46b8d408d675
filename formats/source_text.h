// The .TRK file: the source text in code page 437, one statement a line, lines ended by CR LF
// (CR, LF or CR LF are all read), the text ended by the file's end or Ctrl-Z.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/files.h"

namespace formats {

// What a read met that its lines do not show.
struct SourceReadReport {
  size_t LongLines = 0;          // lines longer than the read keeps, cut
  size_t ControlLines = 0;       // lines holding control bytes other than TAB (kept as they are)
  uint64_t LinesAfterCtrlZ = 0;  // lines after a Ctrl-Z that ended the text before the file's end
};

// Reads every line of the source `name`, its first `keep` characters each, into `lines`; an
// empty file is one empty line. With `report`, also counts what the lines cannot show, reading
// on past a Ctrl-Z to count the lines it hides. On failure the file is closed and `lines` is
// empty.
platform::IoResult ReadSourceLines(const std::string& name, size_t keep, std::vector<std::string>& lines,
                                   SourceReadReport* report = nullptr);

// Reads the lines of the source `name` as the assembler takes them, its first `keep`
// characters each: every line up to the text's end, none for an empty text. On failure the
// file is closed and `lines` is empty.
platform::IoResult ReadStatementLines(const std::string& name, size_t keep, std::vector<std::string>& lines);

// The lines of source text held in `bytes`, as ReadStatementLines reads them from a file.
std::vector<std::string> SplitStatementLines(std::string_view bytes, size_t keep);

// Writes `lines` as the source `name`, each ended by CR LF, by replacement: the old file stays
// whole until the new one is complete.
platform::IoResult WriteSourceLines(const std::string& name, const std::vector<std::string>& lines);

}  // namespace formats
