// Texts from outside (students' folder names, a teacher's case names) as each output takes
// them: on a terminal without control codes, in CSV quoted and inert in a spreadsheet, in JSON
// escaped, and always as valid UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace grading {

bool IsUtf8(std::string_view text);

// Each byte that is not part of a valid UTF-8 sequence becomes U+FFFD.
std::string ValidUtf8(std::string_view text);

// A name as it may be echoed to a terminal: control codes (C0, DEL, C1) and bytes that are not
// UTF-8 become "?", so no escape sequence can reach the terminal.
std::string Echoed(std::string_view text);

// One CSV field: quoted where it must be, with "" for a quote; a text that a spreadsheet would
// take for a formula (=, +, -, @, TAB, CR first) is kept as text with a leading "'".
std::string CsvField(std::string_view text);
// A field written back as it was read: quoted where it must be, no guard added.
std::string CsvQuoted(std::string_view field);
// A field as a spreadsheet would show it back: without the leading "'" that CsvField added.
std::string CsvFieldText(std::string_view field);

// A JSON string with its quotes.
std::string JsonString(std::string_view text);

}  // namespace grading
