// Decoding of what a terminal sends for each key into the keys of the PC keyboard.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/model/console.h"

namespace platform {

// An ESC with nothing after it for this long is the Esc key itself.
constexpr int64_t kLoneEscMs = 25;
// An escape sequence or UTF-8 character still unfinished this long after its last byte is
// dropped: the rest is not coming (the line was cut, or someone typed Alt+[).
constexpr int64_t kUnfinishedMs = 250;

// Scan codes of keys the console header leaves out.
constexpr uint8_t kScanF11 = 133, kScanF12 = 134;

// A paste whose end marker has not come this long after its last byte ends there: the
// terminal was cut off, or the start marker was typed by hand.
constexpr int64_t kPasteIdleMs = 1000;

// Where the decoder is in a sequence too long to keep (a control string over its limit, a CSI
// or SS3 sequence with too many parameter bytes): its bytes are dropped as they come, up to
// its end, so that no part of it is ever typed, however the reads cut it.
enum class Dropping : uint8_t {
  Nothing,
  ControlString,       // up to BEL or ESC \ (ST)
  ControlStringAtEsc,  // the last byte was ESC: a \ ends the string
  CsiParameters,       // up to the final byte, intermediate bytes may come
  CsiIntermediates,    // up to the final byte
  Ss3Parameters,       // up to the final byte
};

// What is left over between two reads: the first bytes of an escape sequence or of a UTF-8
// character, and when the last of them came; a sequence being dropped; a paste still coming,
// and the pastes decoded and not yet handed on.
struct KeyDecoder {
  std::string pending;
  Dropping dropping = Dropping::Nothing;
  int64_t lastByteMs = 0;
  bool inPaste = false;
  Paste paste;               // the paste still coming, while inPaste
  std::deque<Paste> pastes;  // complete pastes, in the order of their keys
};

// Decodes bytes read from the terminal at time nowMs (milliseconds on any steady clock),
// appending the keys to `keys` in the form ReadKey gives them: a character in code page 437,
// or 0 followed by a scan code. Escape sequences of every common terminal become their key
// (modifiers are ignored); unknown ones are swallowed whole; UTF-8 becomes code page 437
// (characters it lacks are dropped, and so are the pictures code page 437 keeps in its
// control range, but for ⌂, which is 127); DEL becomes Backspace (8), LF stays 10 (Ctrl-J).
// A bracketed paste (ESC [ 200 ~ ... ESC [ 201 ~) becomes the key 0, scan::kPaste, and
// its text, as the terminal sent it and at most kPasteLimit bytes of it, goes to
// decoder.pastes for the caller to queue with QueuePaste.
void DecodeKeys(KeyDecoder& decoder, std::string_view bytes, int64_t nowMs, std::string& keys);

// To be called when no byte is waiting: once the pending bytes have waited long enough, a
// lone ESC becomes the Esc key, an unfinished sequence is dropped (one being dropped ends
// there) and an unfinished paste ends with what came.
void DecodeTimeout(KeyDecoder& decoder, int64_t nowMs, std::string& keys);

// Milliseconds until DecodeTimeout has something to do (0 when due now); -1 when nothing is
// pending, so the caller may wait for the next byte without limit.
int64_t MsUntilTimeout(const KeyDecoder& decoder, int64_t nowMs);

}  // namespace platform
