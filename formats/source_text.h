// The .TRK file: the source text in code page 437, one statement a line, lines ended by CR LF
// (CR, LF or CR LF are all read), the text ended by the file's end or Ctrl-Z; and the one way a
// source is loaded, by the editor and the tools alike: a file in UTF-8 (as today's editors save
// it) turned into code page 437, TABs into blanks, each line cut to the editor's width.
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
  bool Utf8 = false;             // the file was UTF-8 and its characters are now code page 437
  bool Bom = false;              // ... and began with a byte order mark, left out
  size_t TabLines = 0;           // lines whose TABs became blanks
  size_t Replaced = 0;           // characters written in another form (blanks, quotes, dashes)
  size_t Unmapped = 0;           // characters the code page has no form for, now "?"
};

// The width of a line as the editor holds it; the tools read a source to the same width.
constexpr size_t kSourceLineWidth = 77;
// A TAB is blanks up to the next column that is a multiple of this.
constexpr size_t kTabStop = 8;
// What takes the place of a character the code page has no form for.
constexpr char kUnmappedChar = '?';

// The code point of the UTF-8 character at text[at], moving `at` past it; -1 for a byte that
// begins no valid character (overlong forms and surrogates included), which is passed over
// alone.
int32_t NextUtf8(std::string_view text, size_t& at);

// How a character stands in a source: its code page 437 byte where the code page has it
// (bytes below 32 and 127 included); a Unicode blank (the non-breaking space among them) as a
// blank; typographic quotes, dashes, the ellipsis and the like as their ASCII forms. Empty when
// there is none. `replaced` tells a form other than the character's own byte.
std::string SourceCharsOf(char32_t codePoint, bool* replaced = nullptr);

// Whether raw lines are UTF-8: all of them valid UTF-8, and either a multi-byte character
// among them or a byte order mark at the start. Any other text is code page 437 as it stands
// (so code page 437 text that happens to be valid UTF-8 with a multi-byte sequence, such as
// "├▒", is read as UTF-8: an unlikely pair in a source, and the notice says so).
bool IsUtf8Source(const std::vector<std::string>& raw);

// The lines read from a file as the editor takes them: UTF-8 converted as IsUtf8Source
// decides, TABs into blanks, every line cut to `keep` characters; `found` counts what
// changed (LongLines included).
void ConvertSourceLines(std::vector<std::string>& lines, size_t keep, SourceReadReport& found);

// How much of a line a source's reader keeps before the conversion: enough for `keep`
// characters of any form (a line cut there is long whatever it holds).
size_t RawKeep(size_t keep);

// The source text held in `bytes` as ReadSourceLines reads it from a file.
std::vector<std::string> SourceLinesOfBytes(std::string_view bytes, size_t keep, SourceReadReport* report = nullptr);

// Reads every line of the source `name` as ConvertSourceLines takes it, its first `keep`
// characters each, into `lines`; an empty file is one empty line. With `report`, also counts
// what the lines cannot show, reading on past a Ctrl-Z to count the lines it hides. On failure
// the file is closed and `lines` is empty.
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
