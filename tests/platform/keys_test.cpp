// Key decoding: every common terminal form of each key, Esc timing, UTF-8, and garbage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/model/console.h"
#include "platform/model/keys.h"
#include "tests/platform/case_name.h"

namespace {

using platform::DecodeKeys;
using platform::DecodeTimeout;
using platform::KeyDecoder;
using platform::MsUntilTimeout;

// An extended key is two bytes, a 0 and then its scan code. The count-and-character constructor is
// needed because a plain "\0" literal would convert to an empty string and lose the prefix.
std::string Ext(uint8_t scanCode) { return std::string(1, '\0') + static_cast<char>(scanCode); }

// Decodes a whole input that came at once, then lets time pass.
std::string Decode(const std::string& bytes) {
  // Both calls are needed: the first gives the keys that are complete on their bytes, the second
  // moves the clock past the wait for an unfinished sequence. That wait is longer than the one for
  // a lone Esc, so a trailing Esc comes out here too.
  KeyDecoder d;
  std::string keys;
  DecodeKeys(d, bytes, 1000, keys);
  DecodeTimeout(d, 1000 + platform::kUnfinishedMs, keys);
  return keys;
}

// The bytes are a std::string, not a C string, because one case holds a NUL in the middle and has
// to pass its length.
struct Form {
  const char* name;
  std::string bytes;
  std::string key;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Form.
// Without it a failing case would be printed as a dump of the object's raw memory.
void PrintTo(const Form& f, std::ostream* os) { *os << f.name; }

class KeyForms : public ::testing::TestWithParam<Form> {};

// Each form is decoded once whole and then once for each place it can be cut. A one-byte form has
// no inside cut, so for it the loop does not run.
TEST_P(KeyForms, DecodesToThePcKey) {
  const Form& f = GetParam();
  EXPECT_EQ(Decode(f.bytes), f.key) << f.name;
  // The same bytes split at every point (a slow line) decode the same, as long as the
  // parts come within the wait.
  for (size_t cut = 1; cut < f.bytes.size(); ++cut) {
    // A new decoder for each cut, because bytes pending from one cut would otherwise join the
    // next.
    KeyDecoder d;
    std::string keys;
    DecodeKeys(d, f.bytes.substr(0, cut), 1000, keys);
    // One millisecond after the first part nothing may be given up yet. If a cut right after the
    // Esc released it here, "\x1b[H" would come out as Esc, '[' and 'H' instead of Home.
    DecodeTimeout(d, 1001, keys);
    DecodeKeys(d, f.bytes.substr(cut), 1002, keys);
    DecodeTimeout(d, 1002 + platform::kUnfinishedMs, keys);
    EXPECT_EQ(keys, f.key) << f.name << " cut at " << cut;
  }
}

using namespace platform::scan;

// Terminals disagree on Home and End, so four spellings of each must meet in one scan code. A
// modifier after the semicolon does not change these keys: "3;5~" is still Del and "1;2F" is still
// End.
INSTANTIATE_TEST_SUITE_P(
    Editing, KeyForms,
    ::testing::Values(
        Form{"home csi H", "\x1b[H", Ext(kHome)}, Form{"home 1~", "\x1b[1~", Ext(kHome)},
        Form{"home 7~", "\x1b[7~", Ext(kHome)}, Form{"home ss3", "\x1bOH", Ext(kHome)},
        Form{"end csi F", "\x1b[F", Ext(kEnd)}, Form{"end 4~", "\x1b[4~", Ext(kEnd)},
        Form{"end 8~", "\x1b[8~", Ext(kEnd)}, Form{"end ss3", "\x1bOF", Ext(kEnd)},
        Form{"ins", "\x1b[2~", Ext(kIns)}, Form{"del", "\x1b[3~", Ext(kDel)},
        Form{"pgup", "\x1b[5~", Ext(kPgUp)}, Form{"pgdn", "\x1b[6~", Ext(kPgDn)},
        Form{"ctrl del", "\x1b[3;5~", Ext(kDel)}, Form{"shift end", "\x1b[1;2F", Ext(kEnd)}),
    testing_support::NameOfCase());

// Arrows come with '[' or, in application mode, with 'O'. The modifier may stand after "1;" or
// alone, as the 5 in "\x1bO5C", and in both places it is ignored.
INSTANTIATE_TEST_SUITE_P(
    Arrows, KeyForms,
    ::testing::Values(
        Form{"up", "\x1b[A", Ext(kUp)}, Form{"down", "\x1b[B", Ext(kDown)},
        Form{"right", "\x1b[C", Ext(kRight)}, Form{"left", "\x1b[D", Ext(kLeft)},
        Form{"up app", "\x1bOA", Ext(kUp)}, Form{"down app", "\x1bOB", Ext(kDown)},
        Form{"right app", "\x1bOC", Ext(kRight)}, Form{"left app", "\x1bOD", Ext(kLeft)},
        Form{"ctrl up", "\x1b[1;5A", Ext(kUp)}, Form{"alt left", "\x1b[1;3D", Ext(kLeft)},
        Form{"old modifier ss3", "\x1bO5C", Ext(kRight)}, Form{"rxvt shift up", "\x1b[a", Ext(kUp)}),
    testing_support::NameOfCase());

// The tilde numbers have gaps (F5 is 15, F6 is 17, F10 is 21, F11 is 23), so they cannot be worked
// out by adding to a base. A modifier is 1 plus 1 for shift, 2 for alt and 4 for ctrl: "1;2S" is
// shift F4 with its own scan code, while 5 (ctrl) and 6 (shift and ctrl) stay plain F4. In
// "\x1b[[A" the second bracket must not be taken as the final byte.
INSTANTIATE_TEST_SUITE_P(
    FunctionKeys, KeyForms,
    ::testing::Values(
        Form{"f1 ss3", "\x1bOP", Ext(kF1)}, Form{"f2 ss3", "\x1bOQ", Ext(kF2)},
        Form{"f3 ss3", "\x1bOR", Ext(kF3)}, Form{"f4 ss3", "\x1bOS", Ext(kF4)},
        Form{"f1 11~", "\x1b[11~", Ext(kF1)}, Form{"f2 12~", "\x1b[12~", Ext(kF2)},
        Form{"f3 13~", "\x1b[13~", Ext(kF3)}, Form{"f4 14~", "\x1b[14~", Ext(kF4)},
        Form{"f5", "\x1b[15~", Ext(kF5)}, Form{"f6", "\x1b[17~", Ext(kF6)},
        Form{"f7", "\x1b[18~", Ext(kF7)}, Form{"f8", "\x1b[19~", Ext(kF8)},
        Form{"f9", "\x1b[20~", Ext(kF9)}, Form{"f10", "\x1b[21~", Ext(kF10)},
        Form{"f11", "\x1b[23~", Ext(platform::kScanF11)}, Form{"f12", "\x1b[24~", Ext(platform::kScanF12)},
        Form{"shift f3 xterm", "\x1b[1;2R", Ext(kF3)}, Form{"ctrl f7", "\x1b[18;5~", Ext(kF7)},
        Form{"linux f1", "\x1b[[A", Ext(kF1)}, Form{"linux f5", "\x1b[[E", Ext(kF5)},
        Form{"shift f4 xterm", "\x1b[1;2S", Ext(platform::scan::kShiftF4)},
        Form{"shift f4 tilde", "\x1b[14;2~", Ext(platform::scan::kShiftF4)},
        Form{"shift f4 rxvt and linux", "\x1b[26~", Ext(platform::scan::kShiftF4)},
        Form{"ctrl f4 stays f4", "\x1b[1;5S", Ext(kF4)}, Form{"shift ctrl f4 stays f4", "\x1b[1;6S", Ext(kF4)}),
    testing_support::NameOfCase());

// NUL is dropped because a 0 in the output announces an extended key. The keypad forms expect the
// character 0x40 below the final letter: 'p' (0x70) gives '0' (0x30), 'M' (0x4D) gives Enter
// (0x0D), 'k' (0x6B) gives '+' (0x2B). Line feed stays apart from Enter, but 0x7F and 0x08 both
// become Backspace.
INSTANTIATE_TEST_SUITE_P(
    Characters, KeyForms,
    ::testing::Values(
        Form{"letters", "aZ9 ", "aZ9 "}, Form{"enter", "\r", "\r"}, Form{"line feed is ctrl j", "\n", "\n"},
        Form{"del is backspace", "\x7f", "\b"}, Form{"ctrl h is backspace", "\b", "\b"},
        Form{"tab", "\t", "\t"}, Form{"ctrl c arrives as a byte", "\x03", "\x03"},
        Form{"ctrl z", "\x1a", "\x1a"}, Form{"nul dropped", std::string("a\0b", 3), "ab"},
        Form{"keypad digits", "\x1bOp\x1bOy\x1bOM", "09\r"}, Form{"keypad operators", "\x1bOk\x1bOm\x1bOn", "+-."}),
    testing_support::NameOfCase());

// The expected bytes are code page 437. A character without a byte there, or whose byte would be a
// control code, gives nothing rather than a substitute. A broken sequence loses its own bytes but
// not the next good one: in "a\xC3z" the z survives. The literal "a\x7f" "b" is split because
// "\x7fb" would be read as a single hex escape.
INSTANTIATE_TEST_SUITE_P(
    Utf8, KeyForms,
    ::testing::Values(
        Form{"spanish letters", "áéíóúñÑü", "\xA0\x82\xA1\xA2\xA3\xA4\xA5\x81"},
        Form{"marks", "¿¡ºª", "\xA8\xAD\xA7\xA6"},
        Form{"no code page byte", "a€b", "ab"}, Form{"four bytes", "a\xF0\x9F\x98\x80z", "az"},
        Form{"glyphs of control bytes dropped", "a☺♥▲b", "ab"}, Form{"house is 127", "a⌂b", "a\x7f" "b"},
        Form{"stray continuation", "a\x80\xBFz", "az"}, Form{"overlong", "a\xC0\xAFz", "az"},
        Form{"surrogate", "a\xED\xA0\x80z", "az"}, Form{"cut by ascii", "a\xC3z", "az"}),
    testing_support::NameOfCase());

// What is not recognised must vanish whole, since leftovers would act as typed keys; so Alt with a
// letter gives neither Esc nor the letter. A control byte inside a sequence ends it and still
// counts: "\x1b[1\rz" gives Enter and z. The text of a paste stays out of the keys, where one
// kPaste key marks its place.
INSTANTIATE_TEST_SUITE_P(
    Unknown, KeyForms,
    ::testing::Values(
        Form{"unknown csi swallowed", "a\x1b[99~b", "ab"}, Form{"unknown final", "a\x1b[5Zb", "ab"},
        Form{"mouse report", "a\x1b[<0;12;5Mb", "ab"}, Form{"cursor report", "a\x1b[?12;5Rb", "ab"},
        Form{"a paste is one key", "a\x1b[200~x\x1b[201~b", "a" + Ext(kPaste) + "b"},
        Form{"end of paste alone swallowed", "a\x1b[201~b", "ab"}, Form{"unknown ss3", "a\x1bOzb", "ab"},
        Form{"alt letter", "a\x1bxb", "ab"}, Form{"alt S not Salir", "\x1bS", ""},
        Form{"esc esc", "\x1b\x1b", "\x1b\x1b"}, Form{"esc then up", "\x1b\x1b[A", "\x1b" + Ext(kUp)},
        Form{"control cuts a sequence", "\x1b[1\rz", "\rz"},
        Form{"unfinished sequence dropped", "\x1b[1;", ""}, Form{"esc bracket alone", "\x1b[", ""}),
    testing_support::NameOfCase());

// What terminals send back to the start-up probe (and to other queries) can come late, in
// the middle of typing: it is swallowed whole and the keys around it stay.
INSTANTIATE_TEST_SUITE_P(
    TerminalAnswers, KeyForms,
    ::testing::Values(
        Form{"kitty graphics ok", "a\x1b_Gi=31;OK\x1b\\b", "ab"},
        Form{"kitty graphics error", "a\x1b_Gi=31;ENOTSUPPORTED:unknown action\x1b\\b", "ab"},
        Form{"device attributes with sixel", "a\x1b[?62;4;22cb", "ab"},
        Form{"secondary device attributes", "a\x1b[>41;380;0cb", "ab"},
        Form{"kitty then attributes then enter", "\x1b_Gi=31;OK\x1b\\\x1b[?62;4c\r", "\r"},
        Form{"colour answer ended by bel", "a\x1b]11;rgb:0000/0000/0000\ab", "ab"},
        Form{"colour answer ended by st", "a\x1b]10;rgb:ffff/ffff/ffff\x1b\\b", "ab"},
        Form{"capability answer", "a\x1bP1+r544e=787465726d\x1b\\b", "ab"},
        Form{"unfinished answer dropped", "a\x1b_Gi=31;O", "a"},
        Form{"alt P then a key", "\x1bPx", "x"}, Form{"alt bracket then a key", "\x1b]a", "a"},
        Form{"alt underscore then a key", "\x1b_q", "q"}),
    testing_support::NameOfCase());

// An Esc byte may be the key or the start of a sequence, and only time tells them apart. Both
// sides of the limit are checked: one millisecond before kLoneEscMs nothing comes out, at exactly
// kLoneEscMs the Esc does.
TEST(KeyTiming, LoneEscIsEscOnlyAfterTheWait) {
  KeyDecoder d;
  std::string keys;
  DecodeKeys(d, "\x1b", 1000, keys);
  EXPECT_EQ(keys, "");
  // The answer is the time still left, not the whole wait, so it shrinks as the clock moves on: 10
  // ms later it is 10 less.
  EXPECT_EQ(MsUntilTimeout(d, 1000), platform::kLoneEscMs);
  EXPECT_EQ(MsUntilTimeout(d, 1010), platform::kLoneEscMs - 10);
  DecodeTimeout(d, 1000 + platform::kLoneEscMs - 1, keys);
  EXPECT_EQ(keys, "") << "too early";
  DecodeTimeout(d, 1000 + platform::kLoneEscMs, keys);
  EXPECT_EQ(keys, "\x1b");
  // With nothing pending the answer is -1, which must stay distinct from 0, a wait that has just
  // run out.
  EXPECT_EQ(MsUntilTimeout(d, 2000), -1);
}

// The arrow is expected without a last DecodeTimeout: the final byte 'A' completes the key by
// itself.
TEST(KeyTiming, EscFollowedInTimeIsASequence) {
  KeyDecoder d;
  std::string keys;
  DecodeKeys(d, "\x1b", 1000, keys);
  DecodeTimeout(d, 1010, keys);
  DecodeKeys(d, "[A", 1010, keys);
  EXPECT_EQ(keys, Ext(kUp));
}

// Once a '[' has followed the Esc, the longer wait applies. The pause here would release a lone
// Esc, yet "\x1b[1" has to survive it so that "5~" completes F5 instead of being typed as two
// characters.
TEST(KeyTiming, UnfinishedSequenceWaitsLongerThanLoneEsc) {
  KeyDecoder d;
  std::string keys;
  DecodeKeys(d, "\x1b[1", 1000, keys);
  EXPECT_EQ(MsUntilTimeout(d, 1000), platform::kUnfinishedMs);
  DecodeTimeout(d, 1000 + platform::kLoneEscMs, keys);
  DecodeKeys(d, "5~", 1000 + platform::kLoneEscMs, keys);
  EXPECT_EQ(keys, Ext(kF5));
}

// Plain characters leave nothing behind, so even a very late timeout must not add or repeat a key.
TEST(KeyTiming, NothingPendingNeverTimesOut) {
  KeyDecoder d;
  std::string keys;
  DecodeKeys(d, "ab", 1000, keys);
  EXPECT_EQ(MsUntilTimeout(d, 1000), -1);
  DecodeTimeout(d, 999999, keys);
  EXPECT_EQ(keys, "ab");
}

TEST(KeyGarbage, AnyBytesGiveOnlyWholeKeysAndNoExtendedPrefixAlone) {
  // Random input never leaves a 0 without its scan code, whatever it is cut into.
  uint32_t seed = 12345;
  // The seed is fixed and runs on from round to round: the rounds differ from each other, but a
  // failure comes back the same on the next run.
  for (int round = 0; round < 2000; ++round) {
    KeyDecoder d;
    std::string keys;
    int64_t now = 0;
    for (int part = 0; part < 8; ++part) {
      std::string bytes;
      const int n = 1 + static_cast<int>((seed >> 7) % 9);
      for (int i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of this kind of generator repeat after short periods, so the choices are
        // taken from the upper half.
        const uint32_t r = seed >> 16;
        // Mostly the bytes sequences are made of, so they get far.
        const char pool[] = "\x1b[O0123;~ABHPa\xC3\xA1\x80\x7f\0";
        // The length minus one leaves out the terminator that the compiler adds, but the written
        // "\0" stays in the pool, so NUL bytes are tried as well.
        bytes += (r & 1) ? pool[r % (sizeof pool - 1)] : static_cast<char>(r & 0xFF);
      }
      DecodeKeys(d, bytes, now, keys);
      // The clock moves on by 0 to 39 ms between parts, so pending bytes are met at different
      // ages.
      now += static_cast<int64_t>(seed % 40);
      DecodeTimeout(d, now, keys);
    }
    // The wait for a paste is the longest of the three, so this one call must also end a lone Esc
    // or an unfinished sequence. After it nothing may be pending.
    DecodeTimeout(d, now + platform::kPasteIdleMs, keys);
    EXPECT_TRUE(d.pending.empty());
    EXPECT_FALSE(d.inPaste);
    // The keys are walked one key at a time. The inner step jumps over the scan code, so that it
    // is not itself examined as the start of a key.
    for (size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == '\0') {
        ASSERT_LT(i + 1, keys.size()) << "round " << round;
        ++i;
      }
    }
  }
}

// ---- sequences over the limits ----

// Keys of `bytes` cut in two at `cut`, both parts within the wait, then the wait passed.
std::string DecodeCut(const std::string& bytes, size_t cut) {
  // The cut must not lie beyond the end of the bytes, or substr throws; the caller goes from 1 to
  // the size less one.
  KeyDecoder d;
  std::string keys;
  DecodeKeys(d, bytes.substr(0, cut), 1000, keys);
  DecodeTimeout(d, 1001, keys);
  DecodeKeys(d, bytes.substr(cut), 1002, keys);
  DecodeTimeout(d, 1002 + platform::kUnfinishedMs, keys);
  return keys;
}

struct Overlong {
  const char* name;
  std::string bytes;
  std::string keys;
};

// An answer or sequence too long to be a key is dropped whole, wherever the reads cut it,
// and what follows it is typed as it came.
TEST(KeyOverlong, DroppedWholeAtEveryCut) {
  // The title is left without its ending, so that the cases can close the same text with BEL or
  // with ESC backslash. In the third case the "\x1b[A" inside it must not become Up, and of the
  // two Escs that follow, the second belongs to the terminator.
  const std::string title = "\x1b]0;" + std::string(5000, 'A');
  const std::string params(100, '1');
  const Overlong cases[] = {
      {"window title ended by bel", "a" + title + "\ab", "ab"},
      {"window title ended by st", "a" + title + "\x1b\\b", "ab"},
      {"escapes inside a long answer", "a" + title + "\x1b[A\x1b\x1b\\" + "b", "ab"},
      {"device control string", "a\x1bP1+r" + std::string(4500, '6') + "\x1b\\b", "ab"},
      {"long csi with a key's final", "a\x1b[" + params + "~b", "ab"},
      {"long csi of parameters", "a\x1b[" + std::string(70, ';') + "1;5Ab", "ab"},
      {"long csi with intermediates", "a\x1b[1" + std::string(80, ' ') + "~b", "ab"},
      {"long private csi", "a\x1b[?" + params + "cb", "ab"},
      {"long ss3", "a\x1bO" + params + "Pb", "ab"},
      {"long csi cut by a key", "a\x1b[" + params + "\x1b[Bb", "a" + Ext(kDown) + "b"},
  };
  for (const Overlong& c : cases) {
    EXPECT_EQ(Decode(c.bytes), c.keys) << c.name << " in one read";
    for (size_t cut = 1; cut < c.bytes.size(); ++cut) {
      const std::string keys = DecodeCut(c.bytes, cut);
      // Compared by hand and not with EXPECT_EQ, so that the message gives a count instead of raw
      // control bytes. The break keeps one fault from being reported at thousands of cuts.
      if (keys != c.keys) {
        ADD_FAILURE() << c.name << " cut at " << cut << " gave " << keys.size() << " keys";
        break;
      }
    }
  }
}

// Here the Esc and the backslash that end the title come in separate calls. The clock stands still
// and DecodeTimeout is not called, so both overlong sequences have to end by their own last bytes.
TEST(KeyOverlong, ByteByByteAsInOneRead) {
  const std::string bytes = "x\x1b]2;" + std::string(4200, 'B') + "\x1b" + "\\y\x1b[" + std::string(65, '2') + "~z";
  KeyDecoder d;
  std::string keys;
  for (const char c : bytes) DecodeKeys(d, std::string(1, c), 1000, keys);
  EXPECT_EQ(keys, "xyz");
  EXPECT_TRUE(d.pending.empty());
}

TEST(KeyOverlong, TheLongestKeyFormsStillDecode) {
  // 64 parameter bytes are a key still; one more is not.
  const std::string zeros = std::string(62, '0');
  // The 62 zeros and "15" make 64 parameter bytes, and leading zeros do not change the number, so
  // this is F5. The next line has one zero more, 65 bytes, and gives nothing.
  EXPECT_EQ(Decode("\x1b[" + zeros + "15~"), Ext(kF5));
  EXPECT_EQ(Decode("\x1b[0" + zeros + "15~"), "");
  EXPECT_EQ(Decode("\x1bO" + zeros + "1;Q"), Ext(kF2));
}

TEST(KeyOverlong, ADroppedSequenceCutOffEndsAfterTheWait) {
  // The rest of an overlong answer that stops coming is not waited for without end: after
  // the wait, keys are keys again.
  KeyDecoder d;
  std::string keys;
  DecodeKeys(d, "\x1b]0;" + std::string(5000, 'A'), 1000, keys);
  EXPECT_EQ(MsUntilTimeout(d, 1000), platform::kUnfinishedMs);
  DecodeTimeout(d, 1000 + platform::kUnfinishedMs - 1, keys);
  // These bytes come one millisecond before the wait ends, so they still belong to the dropped
  // answer. Taken as keys they would type AAA into the program.
  DecodeKeys(d, "AAA", 1000 + platform::kUnfinishedMs - 1, keys);
  EXPECT_EQ(keys, "") << "still the answer";
  DecodeTimeout(d, 2000, keys);
  EXPECT_EQ(MsUntilTimeout(d, 2000), -1);
  DecodeKeys(d, "ok", 2000, keys);
  EXPECT_EQ(keys, "ok");
}

// ---- bracketed paste ----

const std::string kStart = "\x1b[200~", kEnd = "\x1b[201~";

TEST(KeyPaste, TextComesWholeWhereverTheReadsCutIt) {
  // Control bytes, escape sequences and UTF-8 inside a paste are its text, not keys.
  const std::string text = "X\tDATA\t5\r\n\tADD\t/Y\nÁñ\x1b[A\x1b[20\x1b";
  const std::string bytes = "a" + kStart + text + kEnd + "b" + kStart + kEnd + "\x1b[B";
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    KeyDecoder d;
    std::string keys;
    DecodeKeys(d, bytes.substr(0, cut), 1000, keys);
    DecodeTimeout(d, 1001, keys);
    DecodeKeys(d, bytes.substr(cut), 1002, keys);
    // The second paste is empty and still gives its key, so the number of kPaste keys matches the
    // number of entries in pastes.
    EXPECT_EQ(keys, "a" + Ext(kPaste) + "b" + Ext(kPaste) + Ext(kDown));
    ASSERT_EQ(d.pastes.size(), 2u);
    // Pasted text is kept as the UTF-8 that arrived, while typed characters are turned into code
    // page bytes.
    EXPECT_EQ(d.pastes[0].utf8, text);
    EXPECT_FALSE(d.pastes[0].cut);
    EXPECT_EQ(d.pastes[1].utf8, "");
    EXPECT_FALSE(d.inPaste);
    EXPECT_EQ(MsUntilTimeout(d, 5000), -1);
  }
}

TEST(KeyPaste, APasteOverTheLimitIsCutAndSaysSo) {
  KeyDecoder d;
  std::string keys;
  DecodeKeys(d, kStart, 0, keys);
  const std::string chunk(4000, 'x');
  size_t sent = 0;
  // The loop stops once more than the limit has been sent, so at least one byte is too many. The
  // surplus must be dropped and not typed, and the end mark must still be found after it, which
  // the z proves.
  while (sent <= platform::kPasteLimit) {
    DecodeKeys(d, chunk, 0, keys);
    sent += chunk.size();
  }
  DecodeKeys(d, kEnd + "z", 0, keys);
  EXPECT_EQ(keys, Ext(kPaste) + "z");
  ASSERT_EQ(d.pastes.size(), 1u);
  EXPECT_EQ(d.pastes[0].utf8.size(), platform::kPasteLimit);
  EXPECT_TRUE(d.pastes[0].cut);
}

TEST(KeyPaste, AnUnfinishedPasteEndsWithWhatCameAfterItsWait) {
  KeyDecoder d;
  std::string keys;
  // The paste breaks off inside its end mark. When the wait runs out, those bytes "\x1b[20" are
  // kept as part of the text.
  DecodeKeys(d, "q" + kStart + "LD /X\r\n\x1b[20", 1000, keys);
  EXPECT_EQ(MsUntilTimeout(d, 1000), platform::kPasteIdleMs);
  DecodeTimeout(d, 1000 + platform::kUnfinishedMs, keys);
  EXPECT_EQ(keys, "q") << "a pause shorter than the paste's wait is no end";
  DecodeTimeout(d, 1000 + platform::kPasteIdleMs, keys);
  EXPECT_EQ(keys, "q" + Ext(kPaste));
  ASSERT_EQ(d.pastes.size(), 1u);
  EXPECT_EQ(d.pastes[0].utf8, "LD /X\r\n\x1b[20");
  // Keys typed afterwards are keys again.
  DecodeKeys(d, "\x1b[A", 3000, keys);
  EXPECT_EQ(keys, "q" + Ext(kPaste) + Ext(kUp));
}

}  // namespace
