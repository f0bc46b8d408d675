// The data path view: opens the picture, replays the last instruction phase by phase, closes it.
#include "datapath/datapath_view.h"

#include "datapath/drawing.h"
#include "datapath/replay.h"
#include "machine/machine.h"
#include "platform/model/console.h"

namespace datapath {

void RunDataPathView(const machine::MachineState& m, uint8_t opCode) {
  OpenDataPathGraphics();
  platform::GraphicsSurface& g = platform::Graphics();
  DrawDataPath(g);
  const std::vector<ReplayPhase> phases = ReplayPhases(m, opCode);
  // Enter shows the next phase, Backspace the previous one (at the first it waits on).
  size_t i = 0;
  if (!phases.empty()) DrawPhase(g, phases[0], opCode);
  while (i < phases.size()) {
    if (WaitCycleKey() == platform::kKeyBackspace) {
      if (i == 0) continue;
      --i;
    } else if (++i == phases.size()) {
      break;
    }
    DrawDataPath(g);  // each cycle starts from the plain picture
    DrawPhase(g, phases[i], opCode);
  }
  CloseDataPathGraphics();
}

}  // namespace datapath
