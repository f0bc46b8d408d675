// Fuzz target: the simulator's execution menu under any keys, on any memory image (16-bit
// cells, as a damaged .OBJ file gives them), any link map and any source listing. Before
// every key it reads, the registers, the panels and their rows keep their ranges and
// widths. Every key is typed ahead, so a run stops at its first look at the keyboard: each
// input does a bounded amount of work. When the keys run out, Esc and S are typed until
// the menu is left, which closes every dialog first.
#include <string>
#include <vector>

#include "console/execution_menu.h"
#include "console/panels.h"
#include "formats/link_map.h"
#include "fuzz/fuzz_input.h"
#include "machine/machine.h"
#include "platform/model/console.h"
#include "tests/doubles/fault_plan.h"
#include "platform/system/files.h"
#include "tests/doubles/headless.h"
#include "program/program_files.h"
#include "program/program_name.h"
#include "toolkit/fatal_box.h"

namespace {

constexpr const char* kTarget = "fuzz_execution_menu";
constexpr int kRefillRounds = 10000;

struct Run {
  uint64_t clockMs = 0;
  uint64_t clockStep = 0;
  int refills = 0;
};
Run gRun;

// The simulator of one input, on a machine and program of its own.
struct SimSession {
  machine::MachineState machine;
  program::Program program;
  console::Simulator simulator{machine, program.files};
};
SimSession* gS = nullptr;

// Each look at the clock is a long while after the last, so every poll of a run asks the
// keyboard (and, with the longer step, draws the running box).
uint64_t FuzzClock() { return gRun.clockMs += gRun.clockStep; }

void CheckSimulator(const char* when) {
  const machine::MachineState& m = gS->machine;
  const console::PanelState& p = gS->simulator.panels;
  auto fail = [&](const std::string& what) { fuzz_input::Fail(kTarget, std::string(when) + ": " + what); };
  if (m.CP >= machine::kMemoryWords) fail("CP " + std::to_string(m.CP));
  if (m.AC > 4095) fail("AC " + std::to_string(m.AC));
  if (p.PanelTop > console::kLastPanelTop) fail("panel top " + std::to_string(p.PanelTop));
  if (p.SelectedRow < console::kMemoryFirstRow || p.SelectedRow > console::kMemoryLastRow) {
    fail("selected row " + std::to_string(p.SelectedRow));
  }
  for (const console::ExecutionRow& row : console::ExecutionRows(m, gS->program.files, p.ExecutionTop)) {
    if (row.Address >= machine::kMemoryWords || row.addressText.size() != 3 || row.contentText.size() != 4 ||
        row.instructionText.size() != 8 || row.sourceText.size() != console::kSourceTextLength) {
      fail("an EJECUCION row of address " + std::to_string(row.Address) + " has the wrong widths");
    }
  }
  const platform::ConsoleState& c = platform::Console();
  if (c.cursorColumn < 1 || c.cursorColumn > platform::kColumns || c.cursorRow < 1 || c.cursorRow > platform::kRows) {
    fail("cursor off the page");
  }
}

uint8_t (*gHeadlessReadKey)() = nullptr;

uint8_t CheckedReadKey() {
  CheckSimulator("before a key");
  return gHeadlessReadKey();
}

void TypeTheWayOut() {
  if (++gRun.refills > kRefillRounds) fuzz_input::Fail(kTarget, "the menu could not be left");
  platform::HeadlessTypeAhead("\x1bS");
}

}  // namespace

TARKINO_FUZZ_ENTRY(FuzzExecutionMenu) {
  fuzz_input::EnterScratchFolder("menu-fuzz");
  fuzz_input::Reader in{data, size};
  const uint8_t options = in.Byte();
  const std::string image = in.Part();
  const std::string link = in.Part();
  const std::string listing = in.Part();
  const std::string keys = in.Rest();
  fuzz_input::WriteFile("P.TRK", listing);

  gRun = Run{};
  gRun.clockStep = (options & 1) ? console::kRunningBoxAfterMs : console::kKeyPollMs;
  platform::ResetConsole();
  platform::UseHeadless();
  platform::ConsoleBackend backend = platform::HeadlessBackend();
  gHeadlessReadKey = backend.readKey;
  backend.readKey = CheckedReadKey;
  platform::SetConsoleBackend(backend);
  platform::HeadlessWhenScriptEnds(TypeTheWayOut);
  platform::ClearFaults();
  SimSession session;
  gS = &session;
  session.simulator.nowMs = FuzzClock;
  session.simulator.pollEvery = 1 + (static_cast<uint64_t>(options >> 1) << 4);  // 1 .. 2033
  session.program.ProgramName = "P";
  session.program.flags.SourceExists = true;
  session.program.flags.IsAssembled = true;

  machine::MachineState& m = session.machine;
  for (size_t a = 0; a < machine::kMemoryWords && 2 * a + 1 < image.size(); ++a) {
    m.Memory[a] = static_cast<uint16_t>(static_cast<uint8_t>(image[2 * a]) |
                                        (static_cast<uint8_t>(image[2 * a + 1]) << 8));
  }
  std::vector<formats::LinkRecord>& map = session.program.files.LinkMap;
  for (size_t k = 0; k + formats::kLinkRecordBytes <= link.size(); k += formats::kLinkRecordBytes) {
    map.push_back(formats::DecodeLinkRecord(reinterpret_cast<const uint8_t*>(link.data() + k)));
  }

  platform::HeadlessTypeAhead(keys);
  toolkit::CheckIo(program::LoadSourceListing(session.program));
  console::StartSimulation(session.simulator, console::SimulatorHooks{});
  CheckSimulator("after the menu");
  gS = nullptr;
  return 0;
}
