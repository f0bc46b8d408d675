// Key decoding: terminal escape sequences, control bytes and UTF-8 into PC keyboard keys.
#include "platform/model/keys.h"

#include <algorithm>
#include <utility>

#include "platform/model/console.h"
#include "platform/model/cp437.h"

namespace platform {
namespace {

constexpr char kEsc = '\x1b';
// A CSI or SS3 sequence with more parameter and intermediate bytes than this is no key: it
// is dropped to its final byte without being kept.
constexpr size_t kLongestParameters = 64;
// A control string (a terminal's answer) is kept up to this many bytes while its end is
// awaited; past them it is dropped as it comes, to its end.
constexpr size_t kLongestControlString = 4096;
// The markers around a paste in bracketed paste mode.
constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";
constexpr uint8_t kHouse = 127;  // ⌂, the one picture glyph that is also a character

void Extended(std::string& keys, uint8_t scanCode) {
  keys += '\0';
  keys += static_cast<char>(scanCode);
}

// The key of a "CSI n ~" sequence (the form of the vt220 and of xterm, rxvt, the Linux
// console, tmux and screen for the editing keys and F5 on).
bool TildeKey(long n, uint8_t& scanCode) {
  switch (n) {
    case 1: case 7: scanCode = scan::kHome; return true;
    case 2: scanCode = scan::kIns; return true;
    case 3: scanCode = scan::kDel; return true;
    case 4: case 8: scanCode = scan::kEnd; return true;
    case 5: scanCode = scan::kPgUp; return true;
    case 6: scanCode = scan::kPgDn; return true;
    case 11: case 12: case 13: case 14: case 15:
      scanCode = static_cast<uint8_t>(scan::kF1 + (n - 11)); return true;
    case 17: case 18: case 19: case 20: case 21:
      scanCode = static_cast<uint8_t>(scan::kF6 + (n - 17)); return true;
    case 23: scanCode = kScanF11; return true;
    case 24: scanCode = kScanF12; return true;
    case 26: scanCode = scan::kShiftF4; return true;  // F14: Shift-F4 of rxvt and the Linux console
    default: return false;
  }
}

// The key of a final letter shared by the CSI and SS3 forms (arrows, Home, End, F1-F4).
bool LetterKey(char final, uint8_t& scanCode) {
  switch (final) {
    case 'A': case 'a': scanCode = scan::kUp; return true;
    case 'B': case 'b': scanCode = scan::kDown; return true;
    case 'C': case 'c': scanCode = scan::kRight; return true;
    case 'D': case 'd': scanCode = scan::kLeft; return true;
    case 'H': scanCode = scan::kHome; return true;
    case 'F': scanCode = scan::kEnd; return true;
    case 'P': scanCode = scan::kF1; return true;
    case 'Q': scanCode = scan::kF2; return true;
    case 'R': scanCode = scan::kF3; return true;
    case 'S': scanCode = scan::kF4; return true;
    default: return false;
  }
}

// The character of a numeric keypad key in application mode (SS3 p..y, M, j..o, X).
bool KeypadChar(char final, char& ch) {
  if (final >= 'p' && final <= 'y') { ch = static_cast<char>('0' + (final - 'p')); return true; }
  switch (final) {
    case 'M': ch = '\r'; return true;
    case 'j': ch = '*'; return true;
    case 'k': ch = '+'; return true;
    case 'l': ch = ','; return true;
    case 'm': ch = '-'; return true;
    case 'n': ch = '.'; return true;
    case 'o': ch = '/'; return true;
    case 'X': ch = '='; return true;
    default: return false;
  }
}

bool IsParameter(uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool IsIntermediate(uint8_t b) { return b >= 0x20 && b <= 0x2F; }
bool IsFinal(uint8_t b) { return b >= 0x40 && b <= 0x7E; }

enum class Step { Done, NeedMore };

// ESC [ ... at buf[at]; `used` is how many bytes the sequence took.
Step DecodeCsi(std::string_view buf, size_t at, size_t& used, std::string& keys, Dropping& dropping) {
  size_t i = at + 2;
  if (i >= buf.size()) return Step::NeedMore;
  // The Linux console's F1-F5: ESC [ [ A .. ESC [ [ E.
  if (buf[i] == '[') {
    if (i + 1 >= buf.size()) return Step::NeedMore;
    const char c = buf[i + 1];
    if (c >= 'A' && c <= 'E') Extended(keys, static_cast<uint8_t>(scan::kF1 + (c - 'A')));
    used = i + 2 - at;
    return Step::Done;
  }
  const bool privateForm = buf[i] >= 0x3C && buf[i] <= 0x3F;  // < = > ? : replies, mouse
  long first = -1;
  long second = -1;  // the modifier of xterm's forms: 2 is Shift
  long number = -1;
  int parameters = 0;
  bool intermediates = false;
  for (;; ++i) {
    if (i >= buf.size()) return Step::NeedMore;
    const uint8_t b = static_cast<uint8_t>(buf[i]);
    const bool parameter = !intermediates && IsParameter(b);
    if (!parameter && !IsIntermediate(b)) break;
    if (i - at - 2 == kLongestParameters) {
      dropping = parameter ? Dropping::CsiParameters : Dropping::CsiIntermediates;
      used = i - at;
      return Step::Done;
    }
    if (!parameter) {
      intermediates = true;
    } else if (b >= '0' && b <= '9') {
      number = (number < 0 ? 0 : number) * 10 + (b - '0');
      if (number > 99999) number = 99999;
    } else if (b == ';' || b == ':') {
      if (parameters == 0) first = number;
      if (parameters == 1) second = number;
      ++parameters;
      number = -1;
    }
  }
  if (parameters == 0) first = number;
  if (parameters == 1) second = number;
  const uint8_t final = static_cast<uint8_t>(buf[i]);
  if (!IsFinal(final)) {
    // A control byte or a non-ASCII byte cuts the sequence short: drop what came, and let the
    // byte be decoded on its own.
    used = i - at;
    return Step::Done;
  }
  used = i + 1 - at;
  if (privateForm) return Step::Done;
  uint8_t scanCode = 0;
  if (final == '~' ? TildeKey(first, scanCode) : LetterKey(static_cast<char>(final), scanCode)) {
    // Shift counts only on F4, whose shifted key the editor reads; other modifiers are ignored.
    if (scanCode == scan::kF4 && second == 2) scanCode = scan::kShiftF4;
    Extended(keys, scanCode);
  }
  return Step::Done;
}

// ESC O ... at buf[at]: the application cursor and keypad forms.
Step DecodeSs3(std::string_view buf, size_t at, size_t& used, std::string& keys, Dropping& dropping) {
  size_t i = at + 2;
  for (; i < buf.size() && IsParameter(static_cast<uint8_t>(buf[i])); ++i) {  // modifiers
    if (i - at - 2 == kLongestParameters) {
      dropping = Dropping::Ss3Parameters;
      used = i - at;
      return Step::Done;
    }
  }
  if (i >= buf.size()) return Step::NeedMore;
  const uint8_t final = static_cast<uint8_t>(buf[i]);
  if (!IsFinal(final)) {
    used = i - at;
    return Step::Done;
  }
  used = i + 1 - at;
  uint8_t scanCode = 0;
  char ch = 0;
  if (KeypadChar(static_cast<char>(final), ch)) {
    keys += ch;
  } else if (LetterKey(static_cast<char>(final), scanCode)) {
    Extended(keys, scanCode);
  }
  return Step::Done;
}

// Whether ESC `introducer` `first` opens a control string that terminals send as an answer:
// the kitty graphics reply (ESC _ G ...), a device control string (ESC P 1 $ r ..., ESC P > |
// ...) or an operating system command (ESC ] 11 ; ...). No key sends one; Alt with _, P or ]
// followed by another key does not look like them.
bool OpensControlString(char introducer, char first) {
  const bool digit = first >= '0' && first <= '9';
  switch (introducer) {
    case '_': return first == 'G';
    case 'P': return digit || first == '>' || first == '=' || first == '!' || first == '+' || first == '$' || first == '|';
    case ']': return digit;
    default: return false;
  }
}

// A control string at buf[at]: swallowed whole, up to its terminator (ESC \, or BEL), so that
// an answer that comes late never reaches the program as keys. One too long to keep goes on
// being dropped as its bytes come.
Step DecodeControlString(std::string_view buf, size_t at, size_t& used, Dropping& dropping) {
  for (size_t i = at + 2; i < buf.size(); ++i) {
    if (buf[i] == '\a' || (buf[i] == kEsc && i + 1 < buf.size() && buf[i + 1] == '\\')) {
      used = i + (buf[i] == '\a' ? 1 : 2) - at;
      return Step::Done;
    }
  }
  if (buf.size() - at > kLongestControlString) {
    used = buf.size() - at;
    dropping = buf.back() == kEsc ? Dropping::ControlStringAtEsc : Dropping::ControlString;
    return Step::Done;
  }
  return Step::NeedMore;
}

// Drops the bytes of a sequence too long to keep, from buf[at]; returns where decoding goes
// on. The rules are those of the decoders above: a control string ends at BEL or ESC \; a
// CSI or SS3 sequence at its final byte, or before any byte that may not come in it (a
// control byte, a non-ASCII byte), which is decoded on its own.
size_t DropOverlong(Dropping& dropping, std::string_view buf, size_t at) {
  for (; at < buf.size() && dropping != Dropping::Nothing; ++at) {
    const uint8_t b = static_cast<uint8_t>(buf[at]);
    switch (dropping) {
      case Dropping::ControlString:
      case Dropping::ControlStringAtEsc:
        if (b == '\a' || (b == '\\' && dropping == Dropping::ControlStringAtEsc)) dropping = Dropping::Nothing;
        else dropping = b == kEsc ? Dropping::ControlStringAtEsc : Dropping::ControlString;
        break;
      case Dropping::CsiParameters:
      case Dropping::CsiIntermediates:
      case Dropping::Ss3Parameters:
        if (IsParameter(b) && dropping != Dropping::CsiIntermediates) break;
        if (IsIntermediate(b) && dropping != Dropping::Ss3Parameters) {
          dropping = Dropping::CsiIntermediates;
          break;
        }
        dropping = Dropping::Nothing;
        if (!IsFinal(b)) return at;
        break;
      case Dropping::Nothing:
        break;
    }
  }
  return at;
}

Step DecodeEscape(std::string_view buf, size_t at, size_t& used, std::string& keys, Dropping& dropping) {
  if (at + 1 >= buf.size()) return Step::NeedMore;
  const char next = buf[at + 1];
  if (next == '[') return DecodeCsi(buf, at, used, keys, dropping);
  if (next == 'O') return DecodeSs3(buf, at, used, keys, dropping);
  if (next == '_' || next == 'P' || next == ']') {
    if (at + 2 >= buf.size()) return Step::NeedMore;
    if (OpensControlString(next, buf[at + 2])) return DecodeControlString(buf, at, used, dropping);
  }
  if (next == kEsc) {
    // Esc pressed twice, or Esc before a key that Alt prefixes: the first one is Esc.
    keys += static_cast<char>(kKeyEsc);
    used = 1;
    return Step::Done;
  }
  // ESC and one more byte is Alt with that key (or a two-byte sequence): the PC would give
  // an Alt scan code, which the program never uses, so the pair is dropped rather than
  // taken as Esc and a letter that could start a command. A non-ASCII byte stays typed.
  used = static_cast<uint8_t>(next) >= 0x80 ? 1 : 2;
  return Step::Done;
}

// A UTF-8 character at buf[at].
Step DecodeUtf8(std::string_view buf, size_t at, size_t& used, std::string& keys) {
  const uint8_t lead = static_cast<uint8_t>(buf[at]);
  size_t length = 0;
  char32_t cp = 0;
  uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) { length = 2; cp = lead & 0x1F; }
  else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3; cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4; cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    used = 1;  // a stray continuation byte or a byte UTF-8 never uses
    return Step::Done;
  }
  for (size_t k = 1; k < length; ++k) {
    if (at + k >= buf.size()) return Step::NeedMore;
    const uint8_t b = static_cast<uint8_t>(buf[at + k]);
    const uint8_t lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
    if (b < lo || b > hi) {
      used = k;  // broken character: drop it, decode the byte that broke it afresh
      return Step::Done;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  used = length;
  // Glyphs that code page 437 keeps in its control range (☺ ♥ ...) would arrive as
  // control keys, so they are dropped like characters it lacks. ⌂ is 127, a character the
  // editor takes, and typing it is the only way to it (the Backspace key sends DEL).
  const int b = UnicodeToCp437(cp);
  if (b >= 0x80 || b == kHouse) keys += static_cast<char>(b);
  return Step::Done;
}

Step DecodeOne(std::string_view buf, size_t at, size_t& used, std::string& keys, Dropping& dropping) {
  const uint8_t b = static_cast<uint8_t>(buf[at]);
  used = 1;
  if (b == 0x1B) return DecodeEscape(buf, at, used, keys, dropping);
  if (b >= 0x80) return DecodeUtf8(buf, at, used, keys);
  switch (b) {
    case 0x00: break;  // Ctrl+Space: a lone 0 would make the next key look extended
    case 0x7F: keys += static_cast<char>(kKeyBackspace); break;
    default: keys += static_cast<char>(b); break;
  }
  return Step::Done;
}

// Adds text to the paste being collected, up to what a paste may hold.
void AddToPaste(KeyDecoder& decoder, std::string_view text) {
  Paste& p = decoder.paste;
  const size_t room = kPasteLimit - p.utf8.size();
  if (text.size() > room) {
    p.cut = true;
    text = text.substr(0, room);
  }
  p.utf8.append(text);
}

void EndPaste(KeyDecoder& decoder, std::string& keys) {
  decoder.pastes.push_back(std::move(decoder.paste));
  decoder.paste = Paste{};
  decoder.inPaste = false;
  Extended(keys, scan::kPaste);
}

// Inside a paste, from buf[at]: the text up to the end marker; returns where decoding goes
// on, or buf.size() when the end has not come (the first bytes of a marker that may be
// cut off between two reads are left for the next read).
size_t TakePasteText(KeyDecoder& decoder, std::string_view buf, size_t at, std::string& keys) {
  const size_t end = buf.find(kPasteEnd, at);
  if (end != std::string_view::npos) {
    AddToPaste(decoder, buf.substr(at, end - at));
    EndPaste(decoder, keys);
    return end + kPasteEnd.size();
  }
  size_t keep = 0;
  for (size_t n = std::min(kPasteEnd.size() - 1, buf.size() - at); n > 0; --n) {
    if (kPasteEnd.substr(0, n) == buf.substr(buf.size() - n)) {
      keep = n;
      break;
    }
  }
  AddToPaste(decoder, buf.substr(at, buf.size() - at - keep));
  return buf.size() - keep;
}

}  // namespace

void DecodeKeys(KeyDecoder& decoder, std::string_view bytes, int64_t nowMs, std::string& keys) {
  if (bytes.empty()) return;
  std::string buf = decoder.pending;
  buf.append(bytes);
  size_t at = 0;
  while (at < buf.size()) {
    if (decoder.dropping != Dropping::Nothing) {
      at = DropOverlong(decoder.dropping, buf, at);
      continue;
    }
    if (decoder.inPaste) {
      at = TakePasteText(decoder, buf, at, keys);
      if (decoder.inPaste) break;
      continue;
    }
    if (std::string_view(buf).substr(at, kPasteStart.size()) == kPasteStart) {
      decoder.inPaste = true;
      at += kPasteStart.size();
      continue;
    }
    size_t used = 1;
    if (DecodeOne(buf, at, used, keys, decoder.dropping) == Step::NeedMore) break;
    at += used;
  }
  decoder.pending = buf.substr(at);
  decoder.lastByteMs = nowMs;
}

int64_t MsUntilTimeout(const KeyDecoder& decoder, int64_t nowMs) {
  if (decoder.pending.empty() && !decoder.inPaste && decoder.dropping == Dropping::Nothing) return -1;
  const int64_t wait = decoder.inPaste ? kPasteIdleMs : decoder.pending == "\x1b" ? kLoneEscMs : kUnfinishedMs;
  const int64_t left = decoder.lastByteMs + wait - nowMs;
  return left > 0 ? left : 0;
}

void DecodeTimeout(KeyDecoder& decoder, int64_t nowMs, std::string& keys) {
  if (MsUntilTimeout(decoder, nowMs) != 0) return;
  if (decoder.inPaste) {
    AddToPaste(decoder, decoder.pending);
    decoder.pending.clear();
    EndPaste(decoder, keys);
    return;
  }
  if (decoder.pending == "\x1b") keys += static_cast<char>(kKeyEsc);
  decoder.pending.clear();
  decoder.dropping = Dropping::Nothing;
}

}  // namespace platform
