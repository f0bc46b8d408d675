// The data path view: opens the picture, replays the last instruction phase by phase, closes it.
#include "datapath/datapath_view.h"

#include "datapath/drawing.h"
#include "datapath/replay.h"
#include "machine/machine.h"

namespace datapath {

void RunDataPathView(const machine::MachineState& m, uint8_t opCode) {
  OpenDataPathGraphics();
  platform::GraphicsSurface& g = platform::Graphics();
  DrawDataPath(g);
  const std::vector<ReplayPhase> phases = ReplayPhases(m, opCode);
  for (size_t i = 0; i < phases.size(); ++i) {
    if (i > 0) DrawDataPath(g);  // each cycle starts from the plain picture
    DrawPhase(g, phases[i], opCode);
    WaitNextCycle();
  }
  CloseDataPathGraphics();
}

}  // namespace datapath
