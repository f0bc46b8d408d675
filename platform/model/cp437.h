// Code page 437: the one place where the program's UTF-8 texts become screen bytes and back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The Unicode code point of a code page 437 byte. Bytes below 32 and 127 give
// their picture glyphs (☺ ☻ ♥ ... ⌂), so no control byte can reach a terminal.
char32_t Cp437ToUnicode(uint8_t byte);

// The code page 437 byte of a code point, or -1 when the code page has none.
int UnicodeToCp437(char32_t codePoint);

// A UTF-8 text turned into code page 437 bytes; characters without a byte are dropped.
std::string Cp437(std::string_view utf8);

// Code page 437 bytes as UTF-8, every byte through its glyph.
std::string Utf8FromCp437(std::string_view cp437);

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace platform
