// End-to-end harness: forkpty, libvterm screen, keys, resizes, signals and condition waits.
#include "tests/e2e/pty_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/model/cp437.h"

#ifndef TARKINO_PROGRAM
#error "TARKINO_PROGRAM must name the built tarkino binary"
#endif

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// libvterm passes back as `user` the VirtualScreen address given in OpenScreen, so that object
// must stay at its address while its terminal exists. Returning 1 tells libvterm the property was
// handled.
int OnTermProp(VTermProp prop, VTermValue* value, void* user) {
  auto* v = static_cast<VirtualScreen*>(user);
  if (prop == VTERM_PROP_ALTSCREEN) v->altScreen = value->boolean != 0;
  if (prop == VTERM_PROP_CURSORVISIBLE) v->cursorVisible = value->boolean != 0;
  return 1;
}

// Gathers two kinds of bytes in one buffer: the terminal's answers to queries and the encoded keys
// of the vterm_keyboard calls. Whoever wants only key bytes must empty it first.
void OnOutput(const char* bytes, size_t length, void* user) {
  static_cast<VirtualScreen*>(user)->toProgram.append(bytes, length);
}

// The slots go by position, and the fourth is the one for terminal properties. Nothing listens for
// damage because cells are read from libvterm on demand.
const VTermScreenCallbacks kScreenCallbacks = {
    nullptr, nullptr, nullptr, OnTermProp, nullptr, nullptr, nullptr, nullptr,
};

int ColourIndex(const VTermColor& c, bool foreground) {
  // The default test comes first because a default colour also carries an indexed or RGB type, and
  // would otherwise be reported as an explicit colour.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return -2;  // a true colour: not something the program sends
}

// ANSI numbers have red in bit 0 and blue in bit 2, PC attributes the reverse: ANSI 1 (red)
// becomes 4, ANSI 3 becomes 6.
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A write may take only part of the bytes, so the rest is offered again. On an error other than an
// interrupted call the rest is dropped and the caller is not told.
void WriteAllTo(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// Sends the terminal's answers to the program's queries (or drops them, for a terminal that
// answers nothing).
void FlushToProgram(Session& s) {
  if (s.screen.toProgram.empty()) return;
  if (s.master >= 0 && s.answerQueries) WriteAllTo(s.master, s.screen.toProgram);
  // Cleared even when nothing was sent, so that a dropped answer cannot turn up later among key
  // bytes.
  s.screen.toProgram.clear();
}

void Reap(Session& s, bool block) {
  // Once the process is collected its pid may belong to another, so it is not waited for again.
  if (s.exited || s.pid <= 0) return;
  int status = 0;
  const pid_t r = waitpid(s.pid, &status, block ? 0 : WNOHANG);
  if (r == s.pid) {
    s.exited = true;
    s.waitStatus = status;
  }
}

// Reads what the program wrote, waiting at most `waitMs` for it.
void Pump(Session& s, int waitMs) {
  if (s.outputClosed || s.master < 0) {
    poll(nullptr, 0, waitMs);  // nothing more can come: only the process's end is awaited
    Reap(s, false);
    return;
  }
  pollfd p{s.master, POLLIN, 0};
  const int ready = poll(&p, 1, waitMs);
  if (ready > 0) {
    char buf[65536];
    const ssize_t n = read(s.master, buf, sizeof buf);
    if (n > 0) {
      s.output.append(buf, static_cast<size_t>(n));
      // Feeding the output can itself produce answers to queries, so they go out right after it,
      // before the program waits for them in vain.
      Feed(s.screen, std::string_view(buf, static_cast<size_t>(n)));
      FlushToProgram(s);
    } else if (n == 0 || errno == EIO) {
      s.outputClosed = true;  // every holder of the terminal's other side is gone
    }
  }
  // The exit can be noticed here while output is still unread, so `exited` alone does not mean
  // that the screen is final.
  Reap(s, false);
}

// rchar counts the bytes of all the process's reads, files included, not only keys. A process
// whose counters cannot be read gives 0.
uint64_t ReadCount(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string name;
  uint64_t value = 0;
  while (io >> name >> value) {
    if (name == "rchar:") return value;
  }
  return 0;
}

// Whether the program sits in poll/select with no time limit: it waits for input.
bool WaitsWithoutLimit(pid_t pid) {
  // The kernel shows the system call number and then its arguments in hex. A process blocked
  // outside a system call shows -1 and too few values, which ends in false below.
  std::ifstream f("/proc/" + std::to_string(pid) + "/syscall");
  std::string line;
  if (!std::getline(f, line)) return false;
  std::istringstream in(line);
  long number = -1;
  if (!(in >> number)) return false;  // "running"
  unsigned long long args[6] = {};
  for (auto& a : args) {
    std::string hex;
    if (!(in >> hex)) return false;
    a = std::strtoull(hex.c_str(), nullptr, 16);
  }
#ifdef SYS_poll
  // The time limit of poll is a 32-bit int, so only the low half of the register counts:
  // 0xffffffff becomes -1, no limit. The other calls take a pointer to the limit, where null means
  // none.
  if (number == SYS_poll) return static_cast<int>(args[2] & 0xffffffffu) < 0;
#endif
#ifdef SYS_select
  if (number == SYS_select) return args[4] == 0;
#endif
  if (number == SYS_ppoll) return args[2] == 0;
  if (number == SYS_pselect6) return args[4] == 0;
  return false;
}

VTermKey ToVTermKey(Key key) {
  switch (key) {
    case Key::Enter: return VTERM_KEY_ENTER;
    case Key::Esc: return VTERM_KEY_ESCAPE;
    case Key::Tab: return VTERM_KEY_TAB;
    case Key::Backspace: return VTERM_KEY_BACKSPACE;
    case Key::Up: return VTERM_KEY_UP;
    case Key::Down: return VTERM_KEY_DOWN;
    case Key::Left: return VTERM_KEY_LEFT;
    case Key::Right: return VTERM_KEY_RIGHT;
    case Key::Home: return VTERM_KEY_HOME;
    case Key::End: return VTERM_KEY_END;
    case Key::Ins: return VTERM_KEY_INS;
    case Key::Del: return VTERM_KEY_DEL;
    case Key::PgUp: return VTERM_KEY_PAGEUP;
    case Key::PgDn: return VTERM_KEY_PAGEDOWN;
    default:
      // Counts from F1, so the function keys must be consecutive in Key: F4 gives 1 + 3 = 4. A new
      // key that is not a function key needs its own case above.
      return static_cast<VTermKey>(VTERM_KEY_FUNCTION(1 + static_cast<int>(key) - static_cast<int>(Key::F1)));
  }
}

}  // namespace

// ---- VirtualScreen ----

VirtualScreen::~VirtualScreen() {
  if (vt != nullptr) vterm_free(vt);
}

// Can be called again on the same object: the old terminal is freed first. The callbacks are set
// before the reset, so that properties announced by it are recorded too.
void OpenScreen(VirtualScreen& v, int columns, int rows) {
  if (v.vt != nullptr) vterm_free(v.vt);
  v.vt = vterm_new(rows, columns);
  v.columns = columns;
  v.rows = rows;
  v.altScreen = false;
  v.cursorVisible = true;
  vterm_set_utf8(v.vt, 1);
  vterm_output_set_callback(v.vt, OnOutput, &v);
  v.screen = vterm_obtain_screen(v.vt);
  vterm_screen_enable_altscreen(v.screen, 1);
  vterm_screen_set_callbacks(v.screen, &kScreenCallbacks, &v);
  vterm_screen_reset(v.screen, 1);
}

// The bytes may stop in the middle of an escape sequence, since libvterm keeps its parser state
// until the next call.
void Feed(VirtualScreen& v, std::string_view bytes) {
  vterm_input_write(v.vt, bytes.data(), bytes.size());
  vterm_screen_flush_damage(v.screen);
}

void ResizeScreen(VirtualScreen& v, int columns, int rows) {
  vterm_set_size(v.vt, rows, columns);
  v.columns = columns;
  v.rows = rows;
}

// Columns and rows count from 1, libvterm's from 0. A position off the screen gives a space with
// the Cell's initial attributes instead of an error.
Cell CellAt(const VirtualScreen& v, int column, int row) {
  Cell c;
  VTermScreenCell cell{};
  const VTermPos pos{row - 1, column - 1};
  if (row < 1 || column < 1 || row > v.rows || column > v.columns ||
      vterm_screen_get_cell(v.screen, pos, &cell) == 0) {
    c.text = " ";
    return c;
  }
  // A cell can hold a base character and combining marks, all of which go into one text. An empty
  // cell becomes a space, so that the columns of a row keep their places.
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
    platform::AppendUtf8(c.text, static_cast<char32_t>(cell.chars[i]));
  }
  if (c.text.empty()) c.text = " ";
  c.fg = ColourIndex(cell.fg, true);
  c.bg = ColourIndex(cell.bg, false);
  c.bold = cell.attrs.bold != 0;
  c.reverse = cell.attrs.reverse != 0;
  return c;
}

// Trailing blanks stay in. A byte offset in the result is not a column, as a character such as ►
// takes three bytes.
std::string RowText(const VirtualScreen& v, int row) {
  std::string s;
  for (int c = 1; c <= v.columns; ++c) s += CellAt(v, c, row).text;
  return s;
}

std::string ScreenText(const VirtualScreen& v) {
  std::string s;
  for (int r = 1; r <= v.rows; ++r) {
    s += RowText(v, r);
    s += '\n';
  }
  return s;
}

// Row by row: on 80 columns, column 2 of row 3 is at index 2 * 80 + 1 = 161.
std::vector<Cell> ScreenCells(const VirtualScreen& v) {
  std::vector<Cell> cells;
  for (int r = 1; r <= v.rows; ++r)
    for (int c = 1; c <= v.columns; ++c) cells.push_back(CellAt(v, c, r));
  return cells;
}

void CursorPosition(const VirtualScreen& v, int& column, int& row) {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(v.vt), &pos);
  column = pos.col + 1;
  row = pos.row + 1;
}

// Bold counts as bright: index 3 in bold gives 6 + 8 = 14, and index 12 gives 1 + 8 = 9. Default
// and other colours give -1.
int PcForeground(const Cell& c) {
  if (c.fg < 0 || c.fg > 15) return -1;
  const bool bright = c.fg >= 8 || c.bold;
  return kAnsiToPc[c.fg & 7] + (bright ? 8 : 0);
}

int PcBackground(const Cell& c) {
  if (c.bg < 0 || c.bg > 15) return -1;
  // Brightness is dropped for backgrounds, so 4 and 12 both give 1.
  return kAnsiToPc[c.bg & 7];
}

// ---- Session ----

Session::~Session() {
  // SIGKILL cannot be caught, so the blocking wait ends and no zombie is left for the tests that
  // follow.
  if (pid > 0 && !exited) {
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
  }
  if (master >= 0) close(master);
}

// True means only that the fork worked. A child that cannot enter the folder ends with code 126,
// one that cannot run the program with 127, and both show up later through ExitCode.
bool Start(Session& s, const StartOptions& options) {
  OpenScreen(s.screen, options.columns, options.rows);
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(options.columns);
  ws.ws_row = static_cast<unsigned short>(options.rows);
  const std::string program = options.program.empty() ? std::string(TARKINO_PROGRAM) : options.program;
  // Everything the child needs is made before the fork.
  std::vector<std::string> env = {"TERM=" + options.term};
  // Rescues that fall back to the state folder stay inside the test's folder, and the
  // user's own never reach a test's screen.
  char* absolute = realpath(options.workDir.c_str(), nullptr);
  // The path has to be absolute because the child changes folder before the program uses it.
  if (absolute != nullptr) {
    env.push_back(std::string("XDG_STATE_HOME=") + absolute + "/.tarkino-state");
    std::free(absolute);
  }
  // Added last, so that a test can replace TERM or the state folder: the later putenv of a name
  // wins.
  for (const auto& e : options.extraEnv) env.push_back(e);
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) return false;
  if (pid == 0) {
    const rlimit noCore{0, 0};  // a crash test must not leave core files behind
    setrlimit(RLIMIT_CORE, &noCore);
    // _exit skips the exit handlers and stdio buffers copied from the test process, which would
    // otherwise run or be written twice.
    if (chdir(options.workDir.c_str()) != 0) _exit(126);
    // Inherited sizes could contradict the window size given to forkpty.
    unsetenv("COLUMNS");
    unsetenv("LINES");
    // putenv keeps the pointer and copies nothing, so the strings in `env` must live until execl.
    for (auto& e : env) putenv(e.data());
    execl(program.c_str(), "tarkino", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Keeps the descriptor out of programs started later. A copy held there would keep this terminal
  // open after HangUp.
  fcntl(master, F_SETFD, FD_CLOEXEC);
  s.pid = pid;
  s.master = master;
  s.output.clear();
  s.outputClosed = false;
  s.exited = false;
  s.keysSentUpTo = 0;
  s.answerQueries = options.answerQueries;
  return true;
}

void CursorPosition(const Session& s, int& column, int& row) { CursorPosition(s.screen, column, row); }

void SendBytes(Session& s, std::string_view bytes) {
  if (s.master < 0 || bytes.empty()) return;
  // Taken before the write: a program quick enough to read the keys first would raise the count,
  // and the mark would then lie beyond what it ever reads.
  const uint64_t readSoFar = ReadCount(s.pid);
  // The mark starts from the larger of the count and the old mark. With 5000 read and a mark of
  // 4990, 3 bytes give 5003; with 5001 read and 5003 still due, 2 more give 5005.
  if (readSoFar > s.keysSentUpTo) s.keysSentUpTo = readSoFar;
  s.keysSentUpTo += bytes.size();
  WriteAllTo(s.master, bytes);
}

// libvterm encodes the key, since the bytes depend on modes the program has set, such as that of
// the cursor keys. Pending answers are flushed first because the key lands in the same buffer.
std::string KeyBytes(Session& s, Key key, int modifiers) {
  FlushToProgram(s);
  vterm_keyboard_key(s.screen.vt, ToVTermKey(key), static_cast<VTermModifier>(modifiers));
  std::string bytes = std::move(s.screen.toProgram);
  s.screen.toProgram.clear();
  return bytes;
}

void SendKey(Session& s, Key key, int modifiers) { SendBytes(s, KeyBytes(s, key, modifiers)); }

// libvterm yields the paste marks only if the program has turned bracketed paste on; otherwise the
// bare text goes out. Marks and text are sent in one piece.
void SendPaste(Session& s, std::string_view text) {
  FlushToProgram(s);
  vterm_keyboard_start_paste(s.screen.vt);
  std::string bytes = std::move(s.screen.toProgram);
  bytes.append(text);
  s.screen.toProgram.clear();
  vterm_keyboard_end_paste(s.screen.vt);
  bytes += s.screen.toProgram;
  s.screen.toProgram.clear();
  SendBytes(s, bytes);
}

// Finds out by making an empty paste and looking for marks; the program receives none of it.
bool PasteMarked(Session& s) {
  FlushToProgram(s);
  vterm_keyboard_start_paste(s.screen.vt);
  vterm_keyboard_end_paste(s.screen.vt);
  const bool marked = !s.screen.toProgram.empty();
  s.screen.toProgram.clear();
  return marked;
}

void SendText(Session& s, std::string_view utf8) {
  std::u32string points;
  // Decoded here so each character goes through the terminal's keyboard as one key.
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the length, so the text must be valid UTF-8. For é, C3 A9: n is 2, and 3
    // << 6 | 0x29 gives E9.
    const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (size_t k = 1; k < n && i + k < utf8.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    points.push_back(cp);
    i += n;
  }
  for (char32_t cp : points) vterm_keyboard_unichar(s.screen.vt, static_cast<uint32_t>(cp), VTERM_MOD_NONE);
  const std::string bytes = std::move(s.screen.toProgram);
  s.screen.toProgram.clear();
  SendBytes(s, bytes);
}

// Both sizes change before the next Pump, so what the program draws for the new size is not fed to
// a screen of the old one. The kernel tells the program with SIGWINCH.
void Resize(Session& s, int columns, int rows) {
  ResizeScreen(s.screen, columns, rows);
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(columns);
  ws.ws_row = static_cast<unsigned short>(rows);
  ioctl(s.master, TIOCSWINSZ, &ws);
}

void SendSignal(Session& s, int signal) {
  if (s.pid > 0 && !s.exited) kill(s.pid, signal);
}

// Closing the master side hangs up the terminal, and the kernel sends SIGHUP. With `outputClosed`
// set, Pump only sleeps and checks for the end of the process.
void HangUp(Session& s) {
  if (s.master >= 0) close(s.master);
  s.master = -1;
  s.outputClosed = true;
}

bool WaitFor(Session& s, const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    // The screen can no longer change, so the condition gets one last look instead of the rest of
    // the timeout.
    if (s.outputClosed) {
      Reap(s, false);
      return condition();
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    // Output wakes the poll at once; the short slice only lets conditions on the process
    // itself (what it has read, where it waits) be looked at again.
    Pump(s, static_cast<int>(left < 5 ? left : 5));
  }
}

bool WaitForText(Session& s, int row, std::string_view text, std::chrono::milliseconds timeout) {
  // Matches anywhere in the row, so the column is not checked, but spaces within the text count.
  return WaitFor(s, [&] { return RowText(s.screen, row).find(text) != std::string::npos; }, timeout);
}

bool WaitForKeysRead(Session& s, std::chrono::milliseconds timeout) {
  return WaitFor(s, [&] {
    // The count alone could be reached by reading files, and the wait alone could be from before
    // the keys arrived, so both are required.
    return !s.exited && ReadCount(s.pid) >= s.keysSentUpTo && WaitsWithoutLimit(s.pid);
  }, timeout);
}

bool WaitForExit(Session& s, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // Does not use WaitFor, which gives up once the output closes although the process may still be
  // ending. Requiring both also brings the last output onto the screen.
  while (!(s.exited && s.outputClosed)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    Pump(s, static_cast<int>(left < 5 ? left : 5));
  }
  return true;
}

// -1 covers both a process not yet collected and one ended by a signal; TermSignal tells the two
// apart.
int ExitCode(const Session& s) {
  if (!s.exited || !WIFEXITED(s.waitStatus)) return -1;
  return WEXITSTATUS(s.waitStatus);
}

int TermSignal(const Session& s) {
  if (!s.exited || !WIFSIGNALED(s.waitStatus)) return 0;
  return WTERMSIG(s.waitStatus);
}

EditorWalk NewProgram(const std::string& name, const StartOptions& start) {
  EditorWalk walk;
  walk.name = name;
  walk.start = start;
  return walk;
}

EditorWalk UnassembledProgram(const std::string& name, const StartOptions& start) {
  EditorWalk walk = NewProgram(name, start);
  // Only the expected offer changes here. The caller still has to put the source into `files`, or
  // the program finds none to offer.
  walk.newProgram = false;
  return walk;
}

// Each key waits for the screen that asks for it, so a failure names the step that did not come
// and shows the screen at that moment.
Walked OpenEditor(Session& s, const EditorWalk& walk) {
  Walked w;
  const auto stopped = [&](const std::string& step) {
    w.failure = step + ":\n" + ScreenText(s);
    return w;
  };
  for (const auto& [name, bytes] : walk.files) {
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // program starts.
    std::ofstream(walk.start.workDir + "/" + name, std::ios::binary) << bytes;
  }
  if (!Start(s, walk.start)) return stopped("the program did not start");
  if (!WaitForText(s, 11, "BIENVENIDO AL SIMULADOR DE TARKINO")) return stopped("no welcome box on row 11");
  SendKey(s, Key::Enter);
  if (!WaitForText(s, 13, "Nombre del fichero fuente (.TRK) :")) return stopped("no name prompt on row 13");
  SendText(s, walk.name);
  SendKey(s, Key::Enter);
  const std::string offer = walk.newProgram ? "Archivo nuevo. ¿ Desea entrar al editor (s/n) ?"
                                            : " Programa no ensamblado.  ¿ Quiere entrar al editor (s/n) ? ";
  if (!WaitForText(s, 13, offer)) return stopped("no offer \"" + offer + "\" on row 13");
  SendText(s, "s");
  const std::string legend = "F1-IMPRIME  F2-SALVA  F3-ENSAMBLA  ESC-SALIR  " + walk.name + ".TRK";
  // The legend must start the row, which WaitForText would not check. The screen needs at least 25
  // rows, since a row beyond it reads as blanks.
  if (!WaitFor(s, [&] { return RowText(s, 25).rfind(legend, 0) == 0; })) {
    return stopped("no editor legend \"" + legend + "\" on row 25");
  }
  w.reached = true;
  return w;
}

}  // namespace e2e
