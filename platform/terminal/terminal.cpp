// The real terminal backend (ncursesw): shows the console page, reads and decodes the keys,
// follows resizes and puts the terminal back on every way out.
#include "platform/terminal/terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <term.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>

#include "platform/model/cp437.h"
#include "platform/model/keys.h"
#include "platform/system/process.h"

// term.h defines macros named after every capability; the few that clash with our names go.
#undef columns
#undef lines

namespace platform {
namespace {

// The PC's colour numbers in the order curses numbers them.
constexpr uint8_t kCursesOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// The size the page needs, and the size asked of a smaller terminal at start.
constexpr int kNeededColumns = kColumns, kNeededRows = kRows;

// A crash: only the terminal is put back and the text rescued, then the signal goes on.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// Bracketed paste mode: the terminal marks the start and end of what is pasted. Terminals
// without it ignore the request.
constexpr std::string_view kBracketedPasteOn = "\x1b[?2004h";
constexpr std::string_view kBracketedPasteOff = "\x1b[?2004l";

struct TerminalState {
  bool active = false;
  int fd = -1;  // the terminal, for input, raw output and its size
  SCREEN* screen = nullptr;
  FILE* output = nullptr;
  FILE* input = nullptr;
  termios saved{};
  bool savedValid = false;
  int colours = 0;
  int pairs[16][8] = {};  // curses colour pair of (foreground, background), 0 when not made
  Page shown{};
  bool shownValid = false;  // false: the terminal shows something else, draw everything
  int rows = 0, columns = 0;
  bool tooSmall = false;
  bool suspended = false;
  KeyDecoder decoder;
  std::deque<uint8_t> keys;
  int wake[2] = {-1, -1};  // the signal handlers wake a waiting key read through this pipe
  char exitSequence[256] = {};  // written by the crash handler, which must not allocate
  size_t exitSequenceLength = 0;
  // Every signal the backend handles (resize, ending from outside, crash, and SIGXFSZ),
  // with what was there before, by signal number.
  sigset_t endingMask{};  // every signal that ends the program from outside
  int handled[NSIG] = {};
  int handledCount = 0;
  struct sigaction previous[NSIG] = {};
  bool hooksRegistered = false;
};
TerminalState gTerm;
volatile sig_atomic_t gResized = 0;
void (*gSuspendedResizeHook)() = nullptr;

// Back to the state of a terminal never started, keeping whether the hooks are registered.
// Assigning from a fresh temporary makes GCC's optimiser warn about the decoder's string.
void ResetTerminalState() {
  static const TerminalState kFresh;
  const bool registered = gTerm.hooksRegistered;
  gTerm = kFresh;
  gTerm.hooksRegistered = registered;
}
volatile sig_atomic_t gEnding = 0;
StartFailure gFailure = StartFailure::None;

int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void WriteAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    const ssize_t n = write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, 100);
        continue;
      }
      return;
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
}

// ---- signals ----

void Wake() {
  const int saved = errno;
  if (gTerm.wake[1] >= 0) {
    const char b = 1;
    [[maybe_unused]] const ssize_t n = write(gTerm.wake[1], &b, 1);
  }
  errno = saved;
}

void OnResize(int) {
  gResized = 1;
  Wake();
}

// Hang-up, termination, interrupt, quit and every other signal that ends the program
// from outside: unsaved work is rescued, everything is shut down in
// order, and the program ends by the signal, as the shell expects.
void OnTermination(int signal) {
  // Already on the way out (a crash, or the terminal lost): end by this signal at once.
  if (gEnding) EndBySignal(signal);
  gEnding = 1;
  RunRescueHook();
  RunShutdownHooks();
  EndBySignal(signal);
}

// A crash: nothing of the program can be trusted any more, so only the terminal is put back,
// with what was prepared at start, and unsaved work is written to a new file of its own
// (never over an existing one), so a crash in the editor loses no typing. A handler that
// was there before (a sanitizer's report) runs next, on the restored terminal; then the
// signal takes its default action.
void OnCrash(int signal, siginfo_t* info, void* context) {
  if (!gEnding && gTerm.active) {
    gEnding = 1;
    WriteAll(gTerm.fd, gTerm.exitSequence, gTerm.exitSequenceLength);
    if (gTerm.savedValid) tcsetattr(gTerm.fd, TCSANOW, &gTerm.saved);
    tcflush(gTerm.fd, TCIFLUSH);
    RunRescueHook();
  }
  const struct sigaction& before = gTerm.previous[signal];
  if (before.sa_flags & SA_SIGINFO) {
    if (before.sa_sigaction != nullptr) before.sa_sigaction(signal, info, context);
  } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN && before.sa_handler != nullptr) {
    before.sa_handler(signal);
  }
  EndBySignal(signal);
}

// A file grown past the user's limit: the write that did it fails as a value (a full disk)
// and the text stays in the editor, which is better than ending the program.
void OnFileSizeLimit(int) {}

void Handle(int signal, const struct sigaction& sa) {
  if (signal <= 0 || signal >= NSIG) return;
  if (sigaction(signal, &sa, &gTerm.previous[signal]) == 0) gTerm.handled[gTerm.handledCount++] = signal;
}

void InstallSignals() {
  const std::vector<int> ending = OutsideEndingSignals();
  sigset_t mask;
  sigemptyset(&mask);
  for (int t : ending) sigaddset(&mask, t);
  gTerm.endingMask = mask;
  sigaddset(&mask, SIGWINCH);
  gTerm.handledCount = 0;

  struct sigaction sa {};
  sa.sa_mask = mask;
  sa.sa_handler = OnResize;
  sa.sa_flags = SA_RESTART;
  Handle(SIGWINCH, sa);

  sa.sa_handler = OnFileSizeLimit;
  Handle(SIGXFSZ, sa);

  sa.sa_handler = OnTermination;
  sa.sa_flags = 0;
  for (int s : ending) Handle(s, sa);

  struct sigaction crash {};
  crash.sa_mask = mask;
  crash.sa_sigaction = OnCrash;
  crash.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_NODEFER;
  for (int c : kCrashSignals) Handle(c, crash);
}

void RestoreSignals() {
  for (int i = 0; i < gTerm.handledCount; ++i) {
    const int s = gTerm.handled[i];
    sigaction(s, &gTerm.previous[s], nullptr);
  }
  gTerm.handledCount = 0;
}

void AppendBytes(std::string_view bytes) {
  if (gTerm.exitSequenceLength + bytes.size() > sizeof(gTerm.exitSequence)) return;
  std::memcpy(gTerm.exitSequence + gTerm.exitSequenceLength, bytes.data(), bytes.size());
  gTerm.exitSequenceLength += bytes.size();
}

void AppendCapability(const char* name) {
  const char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return;
  AppendBytes(s);
}

// ---- drawing ----

int PairOf(const CellLook& look) {
  if (gTerm.colours < 8) return 0;
  const int fg = look.foreground & 15, bg = look.background & 7;
  int& pair = gTerm.pairs[fg][bg];
  if (pair == 0) {
    pair = alloc_pair(fg, bg);
    if (pair < 0) pair = 0;
  }
  return pair;
}

cchar_t CellOf(uint8_t character, uint8_t attribute) {
  const CellLook look = LookOfCell(character, attribute, gTerm.colours);
  wchar_t text[2] = {static_cast<wchar_t>(look.glyph), L'\0'};
  attr_t attrs = A_NORMAL;
  if (look.bold) attrs |= A_BOLD;
  if (look.reverse) attrs |= A_REVERSE;
  int pair = PairOf(look);
  cchar_t cell{};
  setcchar(&cell, text, attrs, static_cast<short>(pair), &pair);
  return cell;
}

void DrawNotice() {
  erase();
  const std::string text = Cp437(TooSmallNotice(gTerm.columns, gTerm.rows));
  // Word by word into lines as wide as the terminal.
  std::vector<std::string> lines(1);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(start, end - start);
    start = end + 1;
    while (!word.empty()) {
      std::string& line = lines.back();
      const size_t room = static_cast<size_t>(gTerm.columns);
      const size_t need = line.empty() ? word.size() : line.size() + 1 + word.size();
      if (need <= room) {
        if (!line.empty()) line += ' ';
        line += word;
        word.clear();
      } else if (line.empty()) {
        line = word.substr(0, room);
        word.erase(0, room);
        lines.emplace_back();
      } else {
        lines.emplace_back();
      }
    }
  }
  std::vector<cchar_t> cells;
  for (size_t r = 0; r < lines.size() && static_cast<int>(r) < gTerm.rows; ++r) {
    cells.clear();
    for (char ch : lines[r]) cells.push_back(CellOf(static_cast<uint8_t>(ch), kLightGreyOnBlack));
    if (!cells.empty()) mvadd_wchnstr(static_cast<int>(r), 0, cells.data(), static_cast<int>(cells.size()));
  }
  move(0, 0);
  refresh();
}

// Takes in a resize that a signal told of (or the size at start).
void TakeSize() {
  if (!gResized) return;
  gResized = 0;
  winsize ws{};
  if (ioctl(gTerm.fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    gTerm.rows = ws.ws_row;
    gTerm.columns = ws.ws_col;
    resizeterm(gTerm.rows, gTerm.columns);
  }
  gTerm.tooSmall = gTerm.rows < kNeededRows || gTerm.columns < kNeededColumns;
  gTerm.shownValid = false;
  clear();
  if (gTerm.tooSmall) DrawNotice();
}

void Present(const ConsoleState& console) {
  if (!gTerm.active || gTerm.suspended) return;
  TakeSize();
  if (gTerm.tooSmall) return;
  std::vector<RowSpan> spans;
  if (gTerm.shownValid) {
    spans = ChangedSpans(gTerm.shown, console.page);
  } else {
    for (int r = 1; r <= kRows; ++r) spans.push_back({r, 1, kColumns});
  }
  cchar_t cells[kColumns];
  for (const RowSpan& s : spans) {
    for (int i = 0; i < s.count; ++i) {
      const size_t at = static_cast<size_t>(((s.row - 1) * kColumns + s.firstColumn - 1 + i) * 2);
      cells[i] = CellOf(console.page[at], console.page[at + 1]);
    }
    // Never moves the cursor, so the bottom right cell is written without a scroll.
    mvadd_wchnstr(s.row - 1, s.firstColumn - 1, cells, s.count);
  }
  gTerm.shown = console.page;
  gTerm.shownValid = true;
  const int column = console.cursorColumn < 1 ? 1 : (console.cursorColumn > kColumns ? kColumns : console.cursorColumn);
  const int row = console.cursorRow < 1 ? 1 : (console.cursorRow > kRows ? kRows : console.cursorRow);
  move(row - 1, column - 1);
  refresh();
}

// Everything again, measured afresh: the page, or the notice while the terminal is too small.
void Repaint(const ConsoleState& console) {
  if (!gTerm.active) return;
  gTerm.shownValid = false;
  gResized = 1;
  Present(console);
}

// ---- keys ----

// The terminal is gone (hang-up, or its input closed): nothing can be typed any more.
[[noreturn]] void TerminalLost() {
  // The hang-up the kernel sends as well must not cut the rescue short: it waits until the
  // end, which it then is.
  sigprocmask(SIG_BLOCK, &gTerm.endingMask, nullptr);
  gEnding = 1;
  RunRescueHook();
  RunShutdownHooks();
  EndBySignal(SIGHUP);
  std::_Exit(128 + SIGHUP);
}

// Takes what the terminal has sent into the key queue; waits for it when `block`, until
// at least one key is queued.
void GatherKeys(bool block) {
  std::string decoded;
  for (;;) {
    const int64_t due = MsUntilTimeout(gTerm.decoder, NowMs());
    const int timeout = block ? static_cast<int>(due) : 0;
    pollfd fds[2] = {{gTerm.fd, POLLIN, 0}, {gTerm.wake[0], POLLIN, 0}};
    const int ready = poll(fds, 2, timeout);
    if (ready < 0 && errno != EINTR) TerminalLost();
    if (ready > 0 && (fds[1].revents & POLLIN)) {
      char drain[64];
      while (read(gTerm.wake[0], drain, sizeof drain) > 0) {
      }
    }
    if (gResized && gTerm.suspended && gSuspendedResizeHook != nullptr) {
      gResized = 0;
      gTerm.shownValid = false;
      gSuspendedResizeHook();
    } else if (gResized) {
      Present(Console());
    }
    bool gotBytes = false;
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      char bytes[512];
      const ssize_t n = read(gTerm.fd, bytes, sizeof bytes);
      if (n > 0) {
        DecodeKeys(gTerm.decoder, std::string_view(bytes, static_cast<size_t>(n)), NowMs(), decoded);
        gotBytes = true;
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        TerminalLost();
      }
    }
    if (!gotBytes && (ready == 0 || !block)) DecodeTimeout(gTerm.decoder, NowMs(), decoded);
    // Keys typed while the size notice hides the screen are dropped: the user could not
    // see what they would act on, and acting on them later would be just as blind. So are
    // pastes; the others are queued with their keys, so text and key reach the reader together.
    const bool blind = gTerm.tooSmall && !gTerm.suspended;
    if (blind) decoded.clear();
    for (Paste& p : gTerm.decoder.pastes) {
      if (!blind) QueuePaste(std::move(p.utf8), p.cut);
    }
    gTerm.decoder.pastes.clear();
    for (char c : decoded) gTerm.keys.push_back(static_cast<uint8_t>(c));
    decoded.clear();
    if (!block || !gTerm.keys.empty()) return;
  }
}

uint8_t TerminalReadKey() {
  if (gTerm.keys.empty()) GatherKeys(true);
  const uint8_t k = gTerm.keys.front();
  gTerm.keys.pop_front();
  return k;
}

bool TerminalKeyPressed() {
  if (gTerm.keys.empty()) GatherKeys(false);
  return !gTerm.keys.empty();
}

void TerminalWaitForKey() {
  if (gTerm.keys.empty()) GatherKeys(true);
}

ConsoleBackend TerminalBackend() {
  ConsoleBackend b;
  b.present = Present;
  b.repaint = Repaint;
  b.readKey = TerminalReadKey;
  b.keyPressed = TerminalKeyPressed;
  b.waitForKey = TerminalWaitForKey;
  // Colours for the editor's fields only where the terminal has eight at least: with fewer
  // they would be bold and plain, and NO_COLOR asks for none at all.
  const char* noColour = std::getenv("NO_COLOR");
  b.colours = gTerm.colours >= 8 && (noColour == nullptr || *noColour == '\0');
  return b;
}

// The glyphs are UTF-8 on the wire; a locale without it (C, POSIX) would turn them to '?'.
void ChooseUtf8Locale() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  if (codeset == nullptr || std::strcmp(codeset, "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

// Most terminal windows open at 80 x 24: ask once for the rows (and columns) the page needs.
void AskForRoom(int fd) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return;
  if (ws.ws_row >= kNeededRows && ws.ws_col >= kNeededColumns) return;
  const int rows = ws.ws_row < kNeededRows ? kNeededRows : ws.ws_row;
  const int columns = ws.ws_col < kNeededColumns ? kNeededColumns : ws.ws_col;
  char request[32];
  const int n = std::snprintf(request, sizeof request, "\x1b[8;%d;%dt", rows, columns);
  if (n > 0) WriteAll(fd, request, static_cast<size_t>(n));
}

// A terminal type known to have no cursor addressing (TERM=dumb, a printing terminal)
// would give an unusable screen: it is refused rather than taken for an xterm.
bool KnownWithoutCursorAddressing(const char* name, int fd) {
  int status = 0;
  if (setupterm(name, fd, &status) != OK) return false;
  const char* cup = tigetstr("cup");
  const bool lacks = cup == nullptr || cup == reinterpret_cast<const char*>(-1);
  del_curterm(cur_term);
  return lacks;
}

SCREEN* OpenScreen() {
  const char* term = std::getenv("TERM");
  const char* candidates[] = {term, "xterm-256color", "xterm"};
  for (const char* name : candidates) {
    if (name == nullptr || *name == '\0') continue;
    // newterm prints nothing and returns null for a type it does not know.
    SCREEN* s = newterm(name, gTerm.output, gTerm.input);
    if (s != nullptr) return s;
  }
  return nullptr;
}

void StopAtExit() { StopTerminal(); }

}  // namespace

std::string TooSmallNotice(int columns, int rows) {
  char text[160];
  std::snprintf(text, sizeof text, "Terminal de %dx%d: tarkino necesita al menos %dx%d. Amplíe la ventana.",
                columns, rows, kNeededColumns, kNeededRows);
  return text;
}

CellLook LookOfCell(uint8_t character, uint8_t attribute, int colours) {
  CellLook look;
  look.glyph = Cp437ToUnicode(character);
  const bool bright = (attribute & kIntensity) != 0;
  look.foreground = kCursesOrder[attribute & 7];
  look.background = kCursesOrder[(attribute >> 4) & 7];
  if (bright && colours >= 16) {
    look.foreground = static_cast<uint8_t>(look.foreground + 8);
  } else if (bright) {
    look.bold = true;
  }
  if (colours < 8) look.reverse = ((attribute >> 4) & 7) != kBlack;
  return look;
}

std::vector<RowSpan> ChangedSpans(const Page& shown, const Page& page) {
  std::vector<RowSpan> spans;
  for (int r = 0; r < kRows; ++r) {
    int first = -1, last = -1;
    for (int c = 0; c < kColumns; ++c) {
      const size_t at = static_cast<size_t>((r * kColumns + c) * 2);
      if (shown[at] != page[at] || shown[at + 1] != page[at + 1]) {
        if (first < 0) first = c;
        last = c;
      }
    }
    if (first >= 0) spans.push_back({r + 1, first + 1, last - first + 1});
  }
  return spans;
}

StartFailure LastStartFailure() { return gFailure; }

bool TerminalTypeLacksCursorAddressing() {
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && isatty(STDOUT_FILENO) &&
         KnownWithoutCursorAddressing(term, STDOUT_FILENO);
}

bool StartTerminal() {
  gFailure = StartFailure::NotATerminal;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
  return StartTerminalOn(STDIN_FILENO);
}

bool StartTerminalOn(int fd) {
  if (gTerm.active) return true;
  gFailure = StartFailure::NotATerminal;
  if (!isatty(fd)) return false;
  // Before anything is sent to it.
  const char* term = std::getenv("TERM");
  if (term != nullptr && *term != '\0' && KnownWithoutCursorAddressing(term, fd)) {
    gFailure = StartFailure::NoCursorAddressing;
    return false;
  }
  ResetTerminalState();
  gTerm.fd = fd;
  gTerm.savedValid = tcgetattr(fd, &gTerm.saved) == 0;
  if (pipe2(gTerm.wake, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  gResized = 1;  // the first showing measures the terminal
  gEnding = 0;
  InstallSignals();
  ChooseUtf8Locale();
  AskForRoom(fd);
  const int outFd = dup(fd), inFd = dup(fd);
  gTerm.output = outFd >= 0 ? fdopen(outFd, "w") : nullptr;
  gTerm.input = inFd >= 0 ? fdopen(inFd, "r") : nullptr;
  if (gTerm.output != nullptr && gTerm.input != nullptr) gTerm.screen = OpenScreen();
  if (gTerm.screen == nullptr) {
    if (gTerm.output != nullptr) std::fclose(gTerm.output); else if (outFd >= 0) close(outFd);
    if (gTerm.input != nullptr) std::fclose(gTerm.input); else if (inFd >= 0) close(inFd);
    RestoreSignals();
    close(gTerm.wake[0]);
    close(gTerm.wake[1]);
    ResetTerminalState();
    return false;
  }
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  set_escdelay(static_cast<int>(kLoneEscMs));
  if (has_colors()) {
    start_color();
    gTerm.colours = COLORS;
  }
  curs_set(1);
  // Pastes come marked, so that the editor takes them as text and not as keys.
  WriteAll(fd, kBracketedPasteOn.data(), kBracketedPasteOn.size());
  // What the crash handler writes: leave the alternate screen with the cursor shown and
  // the modes and colours put back, pastes unmarked again.
  AppendCapability("sgr0");
  AppendCapability("cnorm");
  AppendCapability("rmkx");
  AppendCapability("rmcup");
  AppendBytes(kBracketedPasteOff);
  gTerm.rows = LINES;
  gTerm.columns = COLS;
  gTerm.active = true;
  gFailure = StartFailure::None;
  SetConsoleBackend(TerminalBackend());
  if (!gTerm.hooksRegistered) {
    AddShutdownHook(StopTerminal);
    std::atexit(StopAtExit);
    gTerm.hooksRegistered = true;
  }
  return true;
}

void StopTerminal() {
  if (!gTerm.active) return;
  gTerm.active = false;
  endwin();
  WriteAll(gTerm.fd, kBracketedPasteOff.data(), kBracketedPasteOff.size());
  if (gTerm.savedValid) tcsetattr(gTerm.fd, TCSANOW, &gTerm.saved);
  // No keystroke is left for the shell.
  tcflush(gTerm.fd, TCIFLUSH);
  RestoreSignals();
  if (!gEnding) {
    // Outside a signal handler the curses screen can be let go too.
    delscreen(gTerm.screen);
    std::fclose(gTerm.output);
    std::fclose(gTerm.input);
    close(gTerm.wake[0]);
    close(gTerm.wake[1]);
    gTerm.screen = nullptr;
    gTerm.output = gTerm.input = nullptr;
    gTerm.wake[0] = gTerm.wake[1] = -1;
  }
}

bool TerminalActive() { return gTerm.active; }

void TerminalWriteRaw(std::string_view bytes) {
  if (!gTerm.active) return;
  Present(Console());
  WriteAll(gTerm.fd, bytes.data(), bytes.size());
}

void TerminalPixelSize(int& width, int& height) {
  width = height = 0;
  winsize ws{};
  const int fd = gTerm.active ? gTerm.fd : STDOUT_FILENO;
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0) return;
  width = ws.ws_xpixel;
  height = ws.ws_ypixel;
}

void TerminalCellSize(int& columns, int& rows) {
  columns = rows = 0;
  winsize ws{};
  const int fd = gTerm.active ? gTerm.fd : STDOUT_FILENO;
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0) return;
  columns = ws.ws_col;
  rows = ws.ws_row;
}

void SetTerminalResizeHook(void (*hook)()) { gSuspendedResizeHook = hook; }

void TerminalSuspend() {
  if (!gTerm.active || gTerm.suspended) return;
  Present(Console());
  curs_set(0);
  refresh();
  gTerm.suspended = true;
}

void TerminalResume() {
  if (!gTerm.active || !gTerm.suspended) return;
  gTerm.suspended = false;
  curs_set(1);
  Repaint(Console());
}

}  // namespace platform
