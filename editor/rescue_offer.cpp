// The rescue offer: which rescue counts as newer than the source, the box and the load.
#include "editor/rescue_offer.h"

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

}  // namespace

std::string ShownName(const std::string& name) {
  std::string shown;
  for (char c : name) shown += (c >= 33 && c <= 126) ? c : '?';
  return shown;
}

bool OfferRescue(Editor& e, const std::string& base, const std::string& sourceFile) {
  const std::vector<platform::RescueFile> rescues = platform::RescuesOf(base);
  if (rescues.empty()) return false;
  int64_t source = 0;
  if (platform::ModificationTime(sourceFile, source) && rescues.front().modified <= source) return false;

  std::string which = "  " + ShownName(rescues.front().path);
  if (rescues.size() > 1) which += kRescueCountLead + std::to_string(rescues.size()) + ")";
  which += ".  ";
  toolkit::SaveScreen();
  toolkit::ClearMessageLines();
  toolkit::SetMessageLine(1, kRescueFound);
  toolkit::SetMessageLine(2, which);
  toolkit::SetMessageLine(3, kRescueKeepsSource);
  toolkit::SetMessageLine(4, kRescueQuestion);
  toolkit::ShowCentredBox(1, 80, 8, 16, 4);
  const bool load = toolkit::AskYesNo();
  toolkit::RestoreScreen();
  platform::NormalVideo();
  if (!load) return false;

  TextBuffer rescued;
  const platform::IoResult r = ReadText(rescues.front().path, rescued);
  if (r != platform::kIoOk) {
    ShowFailureBox(r, Attempt::Read);
    return false;
  }
  rescued.Modified = true;
  platform::HoldTerminationSignals();
  e.Text = std::move(rescued);
  platform::ReleaseTerminationSignals();
  e.State = EditorState{};
  RenderWindow(e);
  return true;
}

}  // namespace editor
