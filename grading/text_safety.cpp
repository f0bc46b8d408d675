// UTF-8 checks and the safe forms of outside texts for the terminal, CSV and JSON.
#include "grading/text_safety.h"

#include <cstdint>
#include <cstdio>

namespace grading {
namespace {

// The length of the valid UTF-8 sequence at `at`, or 0; `code` gets its code point.
size_t SequenceAt(std::string_view t, size_t at, uint32_t& code) {
  // Bytes are read as unsigned because a signed char above 0x7F would be negative and pass the
  // ASCII test below.
  const auto b = [&](size_t i) { return static_cast<unsigned char>(t[i]); };
  const unsigned char first = b(at);
  if (first < 0x80) {
    code = first;
    return 1;
  }
  size_t length = 0;
  uint32_t least = 0;
  // The first byte gives the length and the top bits of the code; `least` is the smallest code
  // that needs that length. For C3 A1 the code starts as 3, and the loop makes it 3 * 64 + 33 =
  // 225.
  if ((first & 0xE0) == 0xC0) length = 2, code = first & 0x1F, least = 0x80;
  else if ((first & 0xF0) == 0xE0) length = 3, code = first & 0x0F, least = 0x800;
  else if ((first & 0xF8) == 0xF0) length = 4, code = first & 0x07, least = 0x10000;
  else return 0;
  if (at + length > t.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((b(at + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (b(at + i) & 0x3F);
  }
  // Refuses codes written longer than needed (C0 AF would give 47, below 0x80), codes past the
  // Unicode range, and surrogates.
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// Whether a spreadsheet would take the text for a formula, also behind apostrophes that a
// guard of its own would be taken for.
bool NeedsGuard(std::string_view text) {
  const size_t first = text.find_first_not_of('\'');
  if (first == std::string_view::npos) return false;
  const char c = text[first];
  return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

}  // namespace

bool IsUtf8(std::string_view text) {
  uint32_t code = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t n = SequenceAt(text, at, code);
    if (n == 0) return false;
    at += n;
  }
  return true;
}

std::string ValidUtf8(std::string_view text) {
  std::string out;
  uint32_t code = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t n = SequenceAt(text, at, code);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // Moves one byte only, so valid text right after a bad byte is kept.
      ++at;
    } else {
      out.append(text.substr(at, n));
      at += n;
    }
  }
  return out;
}

std::string Echoed(std::string_view text) {
  std::string out;
  uint32_t code = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t n = SequenceAt(text, at, code);
    // `code` has a meaning only when `n` is not 0, so that test comes first. A C1 code takes two
    // bytes but gives one "?".
    if (n == 0 || code < 32 || (code >= 127 && code < 160)) {
      out += '?';
      at += n == 0 ? 1 : n;
    } else {
      out.append(text.substr(at, n));
      at += n;
    }
  }
  return out;
}

std::string CsvField(std::string_view text) {
  std::string value = ValidUtf8(text);
  // The guard goes in before quoting, so that it lands inside the quotes: =a,b becomes "'=a,b".
  if (NeedsGuard(value)) value.insert(value.begin(), '\'');
  return CsvQuoted(value);
}

std::string CsvQuoted(std::string_view value) {
  if (value.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(value);
  std::string out = "\"";
  for (const char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string CsvFieldText(std::string_view field) {
  // Removes one apostrophe, and only where CsvField would have added it: '=1 gives =1, ''=1 gives
  // '=1, and 'hola stays whole.
  if (!field.empty() && field[0] == '\'' && NeedsGuard(field.substr(1))) {
    return std::string(field.substr(1));
  }
  return std::string(field);
}

std::string JsonString(std::string_view text) {
  const std::string value = ValidUtf8(text);
  std::string out = "\"";
  for (const char c : value) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 32 || u == 127) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace grading
