// Headless backend: a key script for tests; reading past its end ends the run with a diagnostic.
#include "tests/doubles/headless.h"

#include <cstdio>
#include <cstdlib>
#include <deque>

namespace platform {
namespace {

// Both kinds of key share one queue, so their order in the script is the order in which they are
// read.
struct ScriptedKey {
  uint8_t byte;
  bool typedAhead;
};

struct HeadlessState {
  std::deque<ScriptedKey> script;
  size_t read = 0;
  HeadlessRefill refill = nullptr;
};
HeadlessState gHeadless;

[[noreturn]] void ScriptExhausted(const char* what) {
  std::fprintf(stderr,
               "\ntarkino headless console: %s after the key script ran out (%zu keys read).\n"
               "The test's script does not cover what the program asked for.\n",
               what, gHeadless.read);
  std::fflush(stderr);
  // _Exit runs no destructors or atexit handlers, so the run stops here whatever state the program
  // is in.
  std::_Exit(86);
}

// The page stays in memory: there is nothing to show it on.
void HeadlessPresent(const ConsoleState&) {}

// Calls the refill once, not in a loop: if it appends nothing, the script stays empty and the
// caller decides what that means.
void RefillIfEmpty() {
  if (gHeadless.script.empty() && gHeadless.refill != nullptr) gHeadless.refill();
}

uint8_t HeadlessReadKey() {
  RefillIfEmpty();
  if (gHeadless.script.empty()) ScriptExhausted("a key was read");
  const uint8_t b = gHeadless.script.front().byte;
  gHeadless.script.pop_front();
  ++gHeadless.read;
  return b;
}

// Looks at the front key only. After HeadlessKeys("a") and HeadlessTypeAhead("b") it is false
// until a is read, then true. An empty script gives false here and does not end the run.
bool HeadlessKeyPressed() {
  RefillIfEmpty();
  return !gHeadless.script.empty() && gHeadless.script.front().typedAhead;
}

void HeadlessWaitForKey() {
  RefillIfEmpty();
  if (gHeadless.script.empty()) ScriptExhausted("a key was waited for");
}

}  // namespace

ConsoleBackend HeadlessBackend() {
  ConsoleBackend b;
  b.present = HeadlessPresent;
  b.repaint = HeadlessPresent;
  b.readKey = HeadlessReadKey;
  b.keyPressed = HeadlessKeyPressed;
  b.waitForKey = HeadlessWaitForKey;
  return b;
}

void UseHeadless() {
  // This drops the refill and the read count too, so call HeadlessWhenScriptEnds after
  // UseHeadless.
  gHeadless = HeadlessState{};
  SetConsoleBackend(HeadlessBackend());
}

void HeadlessKeys(std::string_view keys) {
  for (char c : keys) gHeadless.script.push_back({static_cast<uint8_t>(c), false});
}
void HeadlessTypeAhead(std::string_view keys) {
  for (char c : keys) gHeadless.script.push_back({static_cast<uint8_t>(c), true});
}
std::string ExtendedKey(uint8_t scanCode) {
  // Built by count because the first byte is NUL: the result has size 2, and handling it as a C
  // string would lose the scan code.
  std::string s(1, '\0');
  s += static_cast<char>(scanCode);
  return s;
}

void HeadlessPaste(std::string_view utf8) {
  QueuePaste(std::string(utf8));
  HeadlessKeys(ExtendedKey(scan::kPaste));
}

void HeadlessWhenScriptEnds(HeadlessRefill refill) { gHeadless.refill = refill; }

size_t HeadlessKeysLeft() { return gHeadless.script.size(); }
size_t HeadlessKeysRead() { return gHeadless.read; }

namespace {
std::vector<std::array<uint8_t, kGraphicsPixels>> gShownPictures;
}  // namespace

GraphicsPresenter HeadlessPresenter() {
  // The list is shared by all headless presenters, so making a second one also discards the first
  // one's pictures.
  gShownPictures.clear();
  GraphicsPresenter p;
  p.name = "headless";
  p.open = [] {};
  p.show = [](const GraphicsSurface& g) { gShownPictures.push_back(g.pixels); };
  p.readKey = [] { return ReadKey(); };
  p.close = [] {};
  return p;
}

const std::vector<std::array<uint8_t, kGraphicsPixels>>& ShownPictures() { return gShownPictures; }

}  // namespace platform
