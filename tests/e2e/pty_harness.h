// End-to-end harness: the real tarkino on a pseudo-terminal, its screen read through libvterm.
//
// How to use it (link `tarkino_tests_e2e`; it knows where the built program is):
//
//   e2e::Session s;
//   ASSERT_TRUE(e2e::Start(s, {.workDir = dir}));            // 80 x 25, TERM=xterm-256color
//   ASSERT_TRUE(e2e::WaitForText(s, 10, "BIENVENIDO"));     // row 10 contains the text
//   e2e::SendKey(s, e2e::Key::Enter);                         // as a terminal sends it
//   e2e::SendText(s, "SUMA");                                  // UTF-8, one key per character
//   ASSERT_TRUE(e2e::WaitFor(s, [&] { return e2e::RowText(s, 12).find("SUMA") != std::string::npos; }));
//   e2e::Cell c = e2e::CellAt(s, 10, 3);                       // column, row, 1-based
//   EXPECT_EQ(e2e::PcForeground(c), 15);                       // in PC colour numbers
//   e2e::SendKey(s, e2e::Key::Esc);
//   ASSERT_TRUE(e2e::WaitForExit(s));
//   EXPECT_EQ(e2e::ExitCode(s), 0);
//
// Rules that keep the tests sound:
// - Never sleep: wait for something on the screen (WaitFor, WaitForText) or for the end
//   (WaitForExit). Every wait has a generous cap (kDefaultTimeout) and says false when it
//   runs out; the Session's destructor kills a program still running.
// - To prove that keys changed nothing, first WaitForKeysRead (the program has read every
//   byte sent and sits waiting for the next key), then compare the screen.
// - Rows and columns are 1-based like the console's; a row's text is UTF-8 with one
//   character per cell (blank cells are spaces).
// - Output bytes are all kept (Output, BytesWritten) for checks on what went over the wire.
// A VirtualScreen alone (no program) can be fed bytes, for tests of a terminal backend
// running in the test's own process on a pseudo-terminal of its own.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

constexpr std::chrono::milliseconds kDefaultTimeout{20000};

// ---- the screen as a terminal shows it ----

struct Cell {
  std::string text;   // UTF-8; a space for a blank cell
  int fg = -1;        // terminal palette index, -1 for the terminal's default colour
  int bg = -1;
  bool bold = false;
  bool reverse = false;
  bool operator==(const Cell&) const = default;
};

struct VirtualScreen {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  int columns = 0, rows = 0;
  bool altScreen = false;
  bool cursorVisible = true;
  std::string toProgram;  // what the keyboard functions produce, not yet sent
  VirtualScreen() = default;
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;
  ~VirtualScreen();
};

void OpenScreen(VirtualScreen& v, int columns, int rows);
void Feed(VirtualScreen& v, std::string_view bytes);
void ResizeScreen(VirtualScreen& v, int columns, int rows);
Cell CellAt(const VirtualScreen& v, int column, int row);
std::string RowText(const VirtualScreen& v, int row);
// Every row, joined by '\n': for comparing whole screens and for failure messages.
std::string ScreenText(const VirtualScreen& v);
// Each cell's text and colours, for comparing screens exactly.
std::vector<Cell> ScreenCells(const VirtualScreen& v);
void CursorPosition(const VirtualScreen& v, int& column, int& row);

// Terminal palette index to PC colour number: the PC numbers red and blue (and cyan and
// brown) the other way round, and high intensity is either a bright colour or bold.
int PcForeground(const Cell& c);
int PcBackground(const Cell& c);

// ---- the program on a pseudo-terminal ----

enum class Key {
  Enter, Esc, Tab, Backspace, Up, Down, Left, Right, Home, End, Ins, Del, PgUp, PgDn,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};

struct StartOptions {
  std::string workDir = ".";
  int columns = 80;
  int rows = 25;
  std::string term = "xterm-256color";
  // "NAME=value". XDG_STATE_HOME is the work folder's .tarkino-state unless set here.
  std::vector<std::string> extraEnv;
  std::string program;                // empty: the tarkino of this build
  // false: a bare pseudo-terminal that answers no query (device attributes, graphics), like a
  // serial console or a script; the screen still shows what the program writes.
  bool answerQueries = true;
};

struct Session {
  pid_t pid = -1;
  int master = -1;
  VirtualScreen screen;
  std::string output;  // every byte the program wrote to the terminal
  bool outputClosed = false;
  bool exited = false;
  int waitStatus = 0;
  uint64_t keysSentUpTo = 0;  // what the program's read count must reach (WaitForKeysRead)
  bool answerQueries = true;
  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session();
};

bool Start(Session& s, const StartOptions& options);

// Screen queries on the session's screen.
inline Cell CellAt(const Session& s, int column, int row) { return CellAt(s.screen, column, row); }
inline std::string RowText(const Session& s, int row) { return RowText(s.screen, row); }
inline std::string ScreenText(const Session& s) { return ScreenText(s.screen); }
void CursorPosition(const Session& s, int& column, int& row);

// Keys, as a terminal sends them: through libvterm, so the cursor keys follow the cursor
// mode the program set. Modifiers: VTermModifier bits (1 shift, 2 alt, 4 ctrl).
void SendKey(Session& s, Key key, int modifiers = 0);
void SendText(Session& s, std::string_view utf8);
// What the terminal would send for a key now (in the cursor mode the program left it).
std::string KeyBytes(Session& s, Key key, int modifiers = 0);
// Bytes exactly as given (control keys, odd sequences).
void SendBytes(Session& s, std::string_view bytes);
// Pastes text as a terminal does: the bytes as given, marked at both ends only while the
// program keeps the terminal's bracketed paste mode on (libvterm follows the mode).
void SendPaste(Session& s, std::string_view text);
// Whether a paste would be marked now: the program's bracketed paste mode is on.
bool PasteMarked(Session& s);

// Changes the terminal's size: the program gets SIGWINCH.
void Resize(Session& s, int columns, int rows);
void SendSignal(Session& s, int signal);
// Closes our side of the terminal, as when its window is closed: the program gets a hang-up
// and its input ends. Nothing more is read from it; WaitForExit still works.
void HangUp(Session& s);

// Reads the program's output until `condition` holds (checked after every read and at
// least every few milliseconds), the program's output ends, or the time runs out.
bool WaitFor(Session& s, const std::function<bool()>& condition,
             std::chrono::milliseconds timeout = kDefaultTimeout);
bool WaitForText(Session& s, int row, std::string_view text,
                 std::chrono::milliseconds timeout = kDefaultTimeout);
// Waits until the program has read every byte sent to it so far and is blocked waiting
// for more input. Sound only while the program reads nothing but the keyboard.
bool WaitForKeysRead(Session& s, std::chrono::milliseconds timeout = kDefaultTimeout);
// Waits for the program to end, taking in all it wrote.
bool WaitForExit(Session& s, std::chrono::milliseconds timeout = kDefaultTimeout);
// After WaitForExit: the exit code, or -1 when a signal ended it.
int ExitCode(const Session& s);
// After WaitForExit: the signal that ended the program, or 0.
int TermSignal(const Session& s);

inline size_t BytesWritten(const Session& s) { return s.output.size(); }

// ---- the walk from the start to the editor ----

// What differs from one walk to the editor to the next.
struct EditorWalk {
  std::string name;         // typed at the name prompt: a source's name, without .TRK
  bool newProgram = true;   // false: its source is in the folder, not assembled
  // Files written into the work folder before the start: name there, bytes.
  std::vector<std::pair<std::string, std::string>> files;
  StartOptions start;       // the folder, the environment, a wrapper program
};

// Where a walk got to: `failure` names the step it did not reach and shows the screen then.
struct Walked {
  bool reached = false;
  std::string failure;
  explicit operator bool() const { return reached; }
};

// The walk for a program by this name: a new one, or one whose source is in the folder and is
// not assembled.
EditorWalk NewProgram(const std::string& name, const StartOptions& start);
EditorWalk UnassembledProgram(const std::string& name, const StartOptions& start);

// Starts the program, passes the welcome box with Enter, types the name at the prompt, says
// "s" to the offer of the editor (for a new program or for one not assembled) and waits for
// the editor's key legend with the source's name. Boxes the editor shows as it opens (a
// rescue to load, a file it cannot show whole) come after and are the caller's.
//   const e2e::Walked w = e2e::OpenEditor(s, e2e::UnassembledProgram("P", options));
//   ASSERT_TRUE(w) << w.failure;
Walked OpenEditor(Session& s, const EditorWalk& walk);

}  // namespace e2e
