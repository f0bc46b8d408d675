// The rescue offer: which rescue is offered, the box, the load, and the copies kept for
// the student that this session must not offer back.
#include "editor/rescue_offer.h"

#include <algorithm>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "platform/model/console.h"
#include "platform/system/files.h"
#include "platform/system/rescue.h"
#include "toolkit/toolkit.h"

namespace editor {
namespace {

constexpr const char* kRescueFound = "  Hay texto rescatado de una sesión que no se salvó:  ";
constexpr const char* kRescueCountLead = " (el más reciente de ";
constexpr const char* kRescueKeepsSource = "  El fuente no cambia hasta que usted lo salve.  ";
constexpr const char* kRescueQuestion = "  ¿ Desea cargar el texto rescatado (s/n) ?  ";

// The rescues this run wrote for the student (the copy after a no to the save question):
// the student knows of them, and they wait for the next session.
std::vector<platform::RescueFile>& KeptThisSession() {
  static std::vector<platform::RescueFile> kept;
  return kept;
}

bool KeptNow(const platform::RescueFile& f) {
  for (const platform::RescueFile& k : KeptThisSession()) {
    if (k.path == f.path && k.modified == f.modified) return true;
  }
  return false;
}

void RememberKept() {
  platform::RescueFile f{platform::LastRescuePath(), 0};
  if (platform::ModificationTime(f.path, f.modified)) KeptThisSession().push_back(std::move(f));
}

// A rescue path as a box shows it: the name alone beside the source, the whole path in the
// state folder, its end where it is too long.
std::string ShownRescue(const std::string& path) {
  std::string shown = ShownName(path);
  constexpr size_t kRoom = 60;
  if (shown.size() > kRoom) shown = "..." + shown.substr(shown.size() - (kRoom - 3));
  return shown;
}

}  // namespace

std::string ShownName(const std::string& name) {
  std::string shown;
  // A blank fails the test too, so "my file" is shown as "my?file"; a two-byte UTF-8 letter
  // becomes two question marks.
  for (char c : name) shown += (c >= 33 && c <= 126) ? c : '?';
  return shown;
}

std::optional<platform::RescueFile> RescueToOffer(const std::string& base, const std::string& sourceFile,
                                                  size_t* count) {
  int64_t source = 0;
  const bool sourceKnown = platform::ModificationTime(sourceFile, source);
  std::optional<platform::RescueFile> newest;
  size_t n = 0;
  for (const platform::RescueFile& f : platform::RescuesFor(base)) {
    if (sourceKnown && f.modified <= source) continue;
    if (KeptNow(f) || platform::RescueAnswered(f)) continue;
    if (!newest) newest = f;
    ++n;
  }
  if (count != nullptr) *count = n;
  return newest;
}

std::optional<TextBuffer> AskToLoadRescue(const std::string& base, const std::string& sourceFile) {
  size_t count = 0;
  const std::optional<platform::RescueFile> offered = RescueToOffer(base, sourceFile, &count);
  if (!offered) return std::nullopt;

  std::string which = "  " + ShownRescue(offered->path);
  if (count > 1) which += kRescueCountLead + std::to_string(count) + ")";
  which += ".  ";
  const toolkit::ScreenSnapshot screen = toolkit::SaveScreen();
  toolkit::ShowCentredBox(1, 80, 8, 16, {kRescueFound, which, kRescueKeepsSource, kRescueQuestion});
  const bool load = toolkit::AskYesNo();
  screen.Restore();
  platform::NormalVideo();
  // Answered either way: a declined rescue is kept and not offered again.
  platform::MarkRescueAnswered(*offered);
  if (!load) return std::nullopt;

  TextBuffer rescued;
  const platform::IoResult r = ReadText(offered->path, rescued);
  if (r != platform::kIoOk) {
    ShowFailureBox(r, Attempt::Read);
    return std::nullopt;
  }
  rescued.Modified = true;
  return rescued;
}

bool OfferRescue(Editor& e, const std::string& base, const std::string& sourceFile) {
  std::optional<TextBuffer> rescued = AskToLoadRescue(base, sourceFile);
  if (!rescued) return false;
  platform::HoldTerminationSignals();
  e.Text = std::move(*rescued);
  platform::ReleaseTerminationSignals();
  e.State = EditorState{};
  RenderWindow(e);
  return true;
}

bool KeepUnsavedCopy(const std::vector<std::string>& lines) {
  platform::HoldTerminationSignals();
  const bool written = platform::WriteRescue(lines);
  platform::ReleaseTerminationSignals();
  if (written) RememberKept();
  return written;
}

bool KeepCopyInStateFolder(const std::vector<std::string>& lines) {
  platform::HoldTerminationSignals();
  const bool written = platform::WriteStateRescue(lines);
  platform::ReleaseTerminationSignals();
  if (written) RememberKept();
  return written;
}

}  // namespace editor
