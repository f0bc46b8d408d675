// Start of the browser edition: the page learns the code page, the program folder comes out
// of the browser's storage, and the web backend becomes the console's and the surface's. Also
// the rescue of unsaved work when the page is hidden or closed.
#include <sys/stat.h>
#include <unistd.h>

#include <array>

#include <emscripten.h>

#include "platform/model/cp437.h"
#include "platform/system/process.h"
#include "platform/user_interface.h"
#include "platform/web/web_backend.h"

namespace platform {
namespace {

// The rescue that was run when the page was hidden, to stand ready again if the page comes
// back: the editor still holds the text and its changes.
ShutdownHook gRescueWhileHidden = nullptr;

}  // namespace

InterfaceStart StartUserInterface() {
  std::array<uint32_t, 256> glyphs{};
  for (int b = 0; b < 256; ++b) glyphs[static_cast<size_t>(b)] = Cp437ToUnicode(static_cast<uint8_t>(b));
  tarkino_web_init(glyphs.data());
  // Emscripten starts with a mask of 0777, which would give every new file no permissions at
  // all (and the next save of it an access denied): files here are the user's own.
  ::umask(022);
  // The program works in its folder whether or not the browser keeps it; the page says so.
  if (tarkino_web_start_files(kWebProgramFolder) == 0 || ::chdir(kWebProgramFolder) != 0) {
    return InterfaceStart::NotATerminal;
  }
  SetConsoleBackend(WebConsoleBackend());
  SetGraphicsPresenter(WebGraphicsPresenter());
  return InterfaceStart::Started;
}

}  // namespace platform

// Called by the page when it is hidden or closed: the editor's unsaved text goes to its rescue
// file, which the page then writes through to the browser's storage.
extern "C" EMSCRIPTEN_KEEPALIVE void tarkino_web_rescue() {
  const platform::ShutdownHook hook = platform::CurrentRescueHook();
  if (hook == nullptr) return;
  platform::gRescueWhileHidden = hook;
  platform::RunRescueHook();
}

// Called by the page when it is shown again after a rescue (whose file the page has removed):
// the same rescue stands ready again, unless the program has set another meanwhile.
extern "C" EMSCRIPTEN_KEEPALIVE int tarkino_web_rearm_rescue() {
  const platform::ShutdownHook hook = platform::gRescueWhileHidden;
  platform::gRescueWhileHidden = nullptr;
  if (hook == nullptr || platform::CurrentRescueHook() != nullptr) return 0;
  platform::SetRescueHook(hook);
  return 1;
}
