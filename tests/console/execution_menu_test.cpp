// The execution menu on the headless console: every key of the menu, the HALT notice, the
// dialogs with their error boxes, and runs that are stopped, loop for ever or take a while.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/execution_menu.h"
#include "console/time_travel.h"
#include "console/main_screen.h"
#include "console/panels.h"
#include "machine/machine.h"
#include "platform/model/console.h"
#include "tests/doubles/headless.h"
#include "program/program_files.h"
#include "program/program_name.h"
#include "tests/console/recording_console.h"
#include "tests/platform/test_dir.h"
#include "toolkit/fatal_box.h"

namespace {

using machine::MakeInstruction;
using namespace machine;

using testing_support::PageContains;
// The recording holds the page at each key read (atRead), the key itself under the same index
// (keysRead) and the page at each poll during a run (atPoll).
testing_support::RecordedScreens& Screens() { return testing_support::Recorded(); }

// Clock and tick are globals because the simulator gets FakeNow as a plain function, which can
// carry no state of its own.
uint64_t gNow = 0;
uint64_t gTick = 0;
// Time moves only when it is looked at. With a tick of 0 it stands still; with 100, five looks
// make half a second, however fast the host is.
uint64_t FakeNow() { return gNow += gTick; }

struct Hooks {
  std::vector<uint8_t> dataPathOps;
  // Row 7 holds the next instruction; it is copied before the stub clears the screen, so a test
  // can compare it with the page restored later.
  std::vector<std::string> dataPathScreenRow7;
};
Hooks gHooks;
// How the last simulation was left.
console::SimulatorEnd gEnd = console::SimulatorEnd::Leave;
void StubDataPath(const machine::MachineState&, uint8_t op) {
  gHooks.dataPathOps.push_back(op);
  gHooks.dataPathScreenRow7.push_back(platform::RowText(7));
  platform::ClearScreen();  // the view takes over the display
}

// The simulator of each test, on a machine and program of its own.
struct SimSession {
  machine::MachineState machine;
  program::Program program;
  console::Simulator simulator{machine, program.files};
};
std::unique_ptr<SimSession> gS;

// Takes a string, not a character, because a box-drawing sign such as ─ is three bytes in UTF-8.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}
bool Contains(const std::string& row, const std::string& text) {
  return testing_support::RowContains(row, text);
}

class Menu : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path);
    Reset();
  }
  // A fresh simulator, also between the cases of a table.
  void Reset() {
    testing_support::WriteBytes(dir_ / "P.TRK", "INICIO  CLR\r\n        HALT\r\n");
    gS = std::make_unique<SimSession>();
    gS->program.ProgramName = "P";
    gS->program.flags.SourceExists = true;
    testing_support::UseRecordingConsole();
    gHooks = {};
    gNow = 0;
    gTick = 0;
    console::DrawMainScreen();
  }
  void TearDown() override { std::filesystem::current_path(previous_); }

  void Load(std::initializer_list<std::pair<uint16_t, uint16_t>> cells) {
    for (auto [a, w] : cells) M().Memory[a] = w;
  }
  // Runs the simulator on the loaded memory with `keys`, which must leave it.
  void Simulate(const std::string& keys) {
    platform::HeadlessKeys(keys);
    StartSimulation();
    EXPECT_EQ(platform::HeadlessKeysLeft(), 0u) << "keys left over";
  }
  // The simulator on the machine and the program's files, as the main loop starts it.
  void StartSimulation() {
    toolkit::CheckIo(program::LoadSourceListing(gS->program));
    gEnd = console::StartSimulation(gS->simulator, {StubDataPath});
  }
  // A fake clock that moves on `tickMs` at every look, and polls every `every` instructions.
  void FakeClock(uint64_t tickMs, uint64_t every) {
    gTick = tickMs;
    gS->simulator.nowMs = FakeNow;
    gS->simulator.pollEvery = every;
  }
  machine::MachineState& M() { return gS->machine; }
  // The page when the n-th key (from 0) was read.
  const std::vector<std::string>& AtKey(size_t n) { return Screens().atRead.at(n); }

  testing_support::ScratchDir dir_;
  std::filesystem::path previous_;
};

const std::string kEsc = "\x1b";
const std::string kEnter = "\r";

// Counts down from 4095 to 0, `rounds` times over, then halts: a run that takes a while.
void LoadCountdown(uint16_t rounds) {
  MachineState& m = gS->machine;
  const uint16_t program[] = {
      MakeInstruction(kLD, 100), MakeInstruction(kDEC, 0),   MakeInstruction(kST, 100),
      MakeInstruction(kBZ, 5),   MakeInstruction(kBR, 0),    MakeInstruction(kLD, 102),
      MakeInstruction(kST, 100), MakeInstruction(kLD, 101),  MakeInstruction(kDEC, 0),
      MakeInstruction(kST, 101), MakeInstruction(kBZ, 12),   MakeInstruction(kBR, 0),
      MakeInstruction(kHALT, 0),
  };
  for (size_t a = 0; a < std::size(program); ++a) m.Memory[a] = program[a];
  m.Memory[100] = 4095;
  m.Memory[101] = rounds;
  m.Memory[102] = 4095;
}

TEST_F(Menu, StartShowsTheProgramFromAddressZeroWithItsSource) {
  Load({{0, MakeInstruction(kCLR, 0)}, {1, MakeInstruction(kHALT, 0)}});
  gS->program.files.LinkMap = {{1, 0, 1}, {2, 1, 1}};
  M().AC = 99;
  M().Halted = true;  // a stale machine: the registers are reset
  Simulate("s");
  const auto& page = AtKey(0);
  EXPECT_TRUE(Contains(page[7], "[  0]│5000│CLR     │INICIO  CLR"));
  EXPECT_TRUE(Contains(page[8], "[  1]│7000│HALT    │        HALT"));
  EXPECT_TRUE(Contains(page[23], "CP :    0 0000   A :    0 0000"));
  EXPECT_TRUE(Contains(page[8], "[  0]│ 2560 5000"));
  EXPECT_FALSE(M().Halted);
  // Leaving clears the screen.
  EXPECT_EQ(platform::RowText(7), std::string(80, ' '));
}

TEST_F(Menu, EveryKeyOfTheMenuInBothCasesAndByScanCode) {
  using platform::ExtendedKey;
  namespace scan = platform::scan;
  struct Case {
    const char* what;
    std::string keys;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"a steps", "as", [] { EXPECT_EQ(gS->machine.CP, 1); }},
      {"A steps", "As", [] { EXPECT_EQ(gS->machine.CP, 1); }},
      {"F7 steps", ExtendedKey(scan::kF7) + "s", [] { EXPECT_EQ(gS->machine.CP, 1); }},
      {"j runs to HALT", "js", [] { EXPECT_TRUE(gS->machine.Halted); }},
      {"J runs to HALT", "Js", [] { EXPECT_TRUE(gS->machine.Halted); }},
      {"r steps with the data path", "rs", [] { EXPECT_EQ(gHooks.dataPathOps, std::vector<uint8_t>{kCLR}); }},
      {"Ins steps with the data path", ExtendedKey(scan::kIns) + "s",
       [] { EXPECT_EQ(gHooks.dataPathOps.size(), 1u); }},
      {"i opens Ir Hasta", "i1\rs", [] { EXPECT_EQ(gS->machine.CP, 1); }},
      {"PgUp opens Ir Hasta", ExtendedKey(scan::kPgUp) + "1\rs", [] { EXPECT_EQ(gS->machine.CP, 1); }},
      {"g opens Registros", "gA\r7\rs", [] { EXPECT_EQ(gS->machine.AC, 7); }},
      {"Home opens Registros", ExtendedKey(scan::kHome) + "A\r7\rs", [] { EXPECT_EQ(gS->machine.AC, 7); }},
      {"m opens Comienzo", "m5\rs", [] { EXPECT_EQ(gS->simulator.panels.PanelTop, 5); }},
      {"Right opens Comienzo", ExtendedKey(scan::kRight) + "5\rs", [] { EXPECT_EQ(gS->simulator.panels.PanelTop, 5); }},
      {"c opens Contenido", "c9\rs", [] { EXPECT_EQ(gS->machine.Memory[0], 9); }},
      {"F9 opens Contenido", ExtendedKey(scan::kF9) + "9\rs", [] { EXPECT_EQ(gS->machine.Memory[0], 9); }},
      {"Down and P move down", ExtendedKey(scan::kDown) + "Ps", [] { EXPECT_EQ(gS->simulator.panels.SelectedRow, 10); }},
      {"Up and H move up", "PPP" + ExtendedKey(scan::kUp) + "Hs", [] { EXPECT_EQ(gS->simulator.panels.SelectedRow, 9); }},
      {"h and p do nothing", "phs", [] { EXPECT_EQ(gS->simulator.panels.SelectedRow, 8); }},
      {"e edits", "e", [] { EXPECT_EQ(gEnd, console::SimulatorEnd::Edit); }},
      {"E edits", "E", [] { EXPECT_EQ(gEnd, console::SimulatorEnd::Edit); }},
      {"o asks for another program", "o", [] { EXPECT_EQ(gEnd, console::SimulatorEnd::OtherProgram); }},
      {"End asks for another program", ExtendedKey(scan::kEnd), [] { EXPECT_EQ(gEnd, console::SimulatorEnd::OtherProgram); }},
      {"S leaves", "S", [] { EXPECT_EQ(gEnd, console::SimulatorEnd::Leave); }},
      {"Del leaves", ExtendedKey(scan::kDel), [] { EXPECT_EQ(gEnd, console::SimulatorEnd::Leave); }},
      {"other keys do nothing", "xz9 \r" + kEsc + "s", [] {
         EXPECT_EQ(gS->machine.CP, 0);
         EXPECT_EQ(gEnd, console::SimulatorEnd::Leave);
       }},
  };
  for (const Case& c : cases) {
    Reset();
    Load({{0, MakeInstruction(kCLR, 0)}, {1, MakeInstruction(kHALT, 0)}});
    Simulate(c.keys);
    SCOPED_TRACE(c.what);
    c.check();
  }
}

TEST_F(Menu, HaltShowsTheNoticeOnceAndRefusesTheRunCommands) {
  Load({{0, MakeInstruction(kCLR, 0)}, {1, MakeInstruction(kHALT, 0)}, {5, MakeInstruction(kHALT, 0)}});
  // j; then a, j, r, i, g refused (i and g would open a dialog that reads keys); m works.
  Simulate("jajrigm5\rs");
  EXPECT_TRUE(M().Halted);
  EXPECT_EQ(M().CP, 0);
  const auto& after = AtKey(1);
  // The box covers rows 1 to 4, columns 1 to 62.
  EXPECT_EQ(after[1].rfind("┌" + Repeat("─", 60) + "┐", 0), 0u);
  EXPECT_EQ(after[2].rfind("│               EJECUTADA UNA INSTRUCCION HALT               │", 0), 0u);
  EXPECT_EQ(after[3].rfind("│                  TARKINO  SE HA DETENIDO                   │", 0), 0u);
  EXPECT_EQ(after[4].rfind("└" + Repeat("─", 60) + "┘", 0), 0u);
  EXPECT_TRUE(Contains(after[7], "[  0]"));  // CP is 0 after HALT
  for (size_t k = 2; k <= 6; ++k) EXPECT_EQ(AtKey(k), after) << "refused key " << k;
  EXPECT_TRUE(gHooks.dataPathOps.empty());
  EXPECT_EQ(gS->simulator.panels.PanelTop, 5);
  EXPECT_TRUE(gS->simulator.HaltNoticeShown);
}

// At a key of the menu, the panels' cells (characters and colours) as a drawing from the
// simulator's state alone gives them; the console itself is left as it was. Keys read while
// a box is open (a dialog, a notice) are not the menu's.
struct PanelCheck {
  uint8_t (*plainRead)() = nullptr;
  int keys = 0;
  std::vector<int> mismatchedAtKey;
};
PanelCheck gPanelCheck;

bool SamePanelCells(const platform::ConsoleState& a, const platform::ConsoleState& b) {
  auto same = [&](int firstColumn, int lastColumn, int row) {
    for (int c = firstColumn; c <= lastColumn; ++c) {
      const size_t at = static_cast<size_t>(((row - 1) * platform::kColumns + (c - 1)) * 2);
      if (a.page[at] != b.page[at] || a.page[at + 1] != b.page[at + 1]) return false;
    }
    return true;
  };
  for (int r = console::kExecutionFirstRow; r < console::kExecutionFirstRow + console::kExecutionRows; ++r) {
    if (!same(2, 60, r)) return false;
  }
  for (int r = console::kMemoryFirstRow; r <= console::kMemoryLastRow; ++r) {
    if (!same(63, 79, r)) return false;
  }
  return same(17, 47, 23);
}

bool ABoxIsOpen(const platform::ConsoleState& c) {
  for (size_t at = 0; at + 1 < 2 * platform::kColumns * platform::kRows; at += 2) {
    if (c.page[at] == 0xDA && c.page[at + 1] == 0x71) return true;
  }
  return false;
}

uint8_t ReadKeyCheckingPanels() {
  const platform::ConsoleState shown = platform::Console();
  if (ABoxIsOpen(shown)) return gPanelCheck.plainRead();
  const console::PanelState& p = gS->simulator.panels;
  console::DrawExecutionPanel(gS->machine, gS->program.files, p.ExecutionTop, p.changes);
  console::DrawMemoryPanel(gS->machine, p);
  console::DrawRegisterLine(gS->simulator);
  const platform::ConsoleState drawn = platform::Console();
  platform::Console() = shown;
  if (!SamePanelCells(shown, drawn)) gPanelCheck.mismatchedAtKey.push_back(gPanelCheck.keys);
  ++gPanelCheck.keys;
  return gPanelCheck.plainRead();
}

TEST_F(Menu, AtEveryKeyThePanelsAreWhatTheirStateDraws) {
  using platform::ExtendedKey;
  const std::string down = ExtendedKey(platform::scan::kDown), up = ExtendedKey(platform::scan::kUp);
  struct Case {
    const char* what;
    std::string keys;
  };
  const Case cases[] = {
      {"down to the last row and on, scrolling", Repeat(down, 16) + "s"},
      {"down and up again past the top row", Repeat(down, 15) + Repeat(up, 16) + "s"},
      {"at the end of memory", "m498\r" + Repeat(down, 15) + "s"},
      {"steps, a run and a new word under the cursor", "aa" + down + "c7\r" + "js"},
      {"a register set and the panel moved", "gCP\r9\r" "m3\r" + up + "s"},
  };
  for (const Case& c : cases) {
    Reset();
    Load({{0, MakeInstruction(kCLR, 0)}, {1, MakeInstruction(kDEC, 0)}, {2, MakeInstruction(kHALT, 0)}});
    platform::ConsoleBackend b = platform::HeadlessBackend();
    gPanelCheck = PanelCheck{};
    gPanelCheck.plainRead = b.readKey;
    b.readKey = ReadKeyCheckingPanels;
    platform::SetConsoleBackend(b);
    Simulate(c.keys);
    EXPECT_GE(gPanelCheck.keys, 4) << c.what;
    EXPECT_TRUE(gPanelCheck.mismatchedAtKey.empty())
        << c.what << ": first at key " << gPanelCheck.mismatchedAtKey.front();
  }
}

TEST_F(Menu, StepsShowTheNextInstructionAndTheRegisters) {
  Load({{0, MakeInstruction(kLD, 9)}, {1, MakeInstruction(kDEC, 0)}, {2, MakeInstruction(kHALT, 0)}, {9, 40}});
  // Page 1 follows LD, page 2 DEC and page 3 HALT. Row 7 shows the instruction to come, not the
  // one just done, and the value appears in decimal and octal: 40 is 50 and 39 is 47.
  Simulate("aaas");
  EXPECT_TRUE(Contains(AtKey(1)[7], "[  1]│6000│DEC"));
  EXPECT_TRUE(Contains(AtKey(1)[23], "CP :    1 0001   A :   40 0050"));
  EXPECT_TRUE(Contains(AtKey(2)[23], "A :   39 0047"));
  EXPECT_TRUE(Contains(AtKey(3)[7], "[  0]"));
  EXPECT_TRUE(M().Halted);
}

TEST_F(Menu, DataPathViewGetsTheInstructionJustExecutedAndTheScreenComesBack) {
  Load({{0, MakeInstruction(kLD, 9)}, {1, MakeInstruction(kHALT, 0)}, {9, 40}});
  Simulate("rs");
  // The view is told LD, although CP has already moved on to the HALT at 1.
  EXPECT_EQ(gHooks.dataPathOps, std::vector<uint8_t>{kLD});
  EXPECT_TRUE(Contains(gHooks.dataPathScreenRow7[0], "[  1]"));  // stepped before the view
  EXPECT_EQ(AtKey(1)[7], gHooks.dataPathScreenRow7[0]);         // and restored after it
  // CPBefore keeps the address of the instruction just executed, 0, while the panel is already at
  // 1.
  EXPECT_EQ(M().CPBefore, 0);
}

TEST_F(Menu, IrHastaStopsBeforeTheAddressAndRefusesOneOutsideMemory) {
  Load({{0, MakeInstruction(kCLR, 0)}, {1, MakeInstruction(kDEC, 0)}, {2, MakeInstruction(kDEC, 0)},
        {3, MakeInstruction(kHALT, 0)}});
  Simulate("i2\r" "i512\r" + kEsc + "i" + kEsc + "i2\rs");
  // The dialog, its field on row 13.
  EXPECT_TRUE(Contains(AtKey(1)[13], "│ Posición donde parar ejecución :          │"));
  // To 2: CLR and DEC executed, the DEC at 2 not yet.
  EXPECT_TRUE(Contains(AtKey(3)[7], "[  2]"));
  EXPECT_TRUE(Contains(AtKey(3)[23], "CP :    2 0002   A : 4095 7777"));
  EXPECT_FALSE(PageContains(AtKey(3), "Posición donde"));
  // 512 refused with its box, waiting for ESC; nothing changed afterwards.
  EXPECT_EQ(Screens().keysRead[8], 27);
  EXPECT_TRUE(Contains(AtKey(8)[18], "│ Posición incorrecta. Pulse <ESC> para volver al menú. │"));
  EXPECT_EQ(AtKey(9), AtKey(3));
  // ESC in the field cancels.
  EXPECT_EQ(AtKey(11), AtKey(3));
  // To the current CP: once more round, so the DEC at 2 runs; 2 never comes again, so HALT.
  EXPECT_TRUE(M().Halted);
  EXPECT_EQ(M().AC, 4094);
  EXPECT_TRUE(PageContains(AtKey(Screens().atRead.size() - 1), "TARKINO  SE HA DETENIDO"));
}

TEST_F(Menu, RegistrosAcceptsAAndCPInRangeAndOffersARetry) {
  struct Case {
    const char* what;
    std::string keys;
    // Both values are checked after each case, so a refused or cancelled change must leave 0 in
    // both.
    uint16_t wantCp, wantAc;
    bool errorBoxShown;
  };
  // Names are accepted in capitals only. 511 and 4095 are the last good values, 512 and 4096 the
  // first refused. In the case with Enter, the refused CP leaves no trace and the dialog that
  // opens again takes A and 7.
  const Case cases[] = {
      {"A 4095 accepted", "gA\r4095\rs", 0, 4095, false},
      {"CP 511 accepted", "gCP\r511\rs", 511, 0, false},
      {"a refused, ESC cancels", "ga\r" + kEsc + "s", 0, 0, true},
      {"cp refused", "gcp\r" + kEsc + "s", 0, 0, true},
      {"X refused", "gX\r" + kEsc + "s", 0, 0, true},
      {"A 4096 refused", "gA\r4096\r" + kEsc + "s", 0, 0, true},
      {"CP 512 refused, Enter tries again", "gCP\r512\r\rA\r7\rs", 0, 7, true},
      {"empty name cancels", "g\rs", 0, 0, false},
      {"empty value cancels", "gA\r\rs", 0, 0, false},
      {"ESC in the name cancels", "gA" + kEsc + "s", 0, 0, false},
  };
  for (const Case& c : cases) {
    Reset();
    Load({{0, MakeInstruction(kCLR, 0)}});
    Simulate(c.keys);
    SCOPED_TRACE(c.what);
    EXPECT_EQ(M().CP, c.wantCp);
    EXPECT_EQ(M().AC, c.wantAc);
    // Loading 4095 into AC by hand does not recompute Z, which stays true as the reset left it.
    EXPECT_TRUE(M().Z) << "Z is left as it was";
    bool shown = false;
    // The box may come at a different key in each case, so the whole recording is searched, not
    // one index.
    for (const auto& page : Screens().atRead) shown = shown || PageContains(page, "Valor incorrecto. Pulse :");
    EXPECT_EQ(shown, c.errorBoxShown);
    // The registers are shown as set, the dialog gone.
    const auto& last = AtKey(Screens().atRead.size() - 1);
    EXPECT_FALSE(PageContains(last, "MODIFICACION"));
    // The number is right-aligned in four columns. The table uses only values of one or four
    // digits, so three blanks or none are enough.
    EXPECT_TRUE(Contains(last[23], "A : " + std::string(c.wantAc < 10 ? "   " : "") + std::to_string(c.wantAc)));
  }
  // The retry shows the dialog empty again.
  Reset();
  Simulate("gCP\r512\r\r" + kEsc + "s");
  bool retried = false;
  // Looks for the Enter that answered the error box and then at the next page. The bound k + 1
  // keeps that next page inside the recording.
  for (size_t k = 0; k + 1 < Screens().atRead.size(); ++k) {
    if (Screens().keysRead[k] == '\r' && PageContains(AtKey(k), "<RC> para volver a probar")) {
      const auto& again = AtKey(k + 1);
      retried = Contains(again[14], "│Registro a modificar :               │") &&
                Contains(again[15], "│Nuevo contenido :                    │") &&
                !PageContains(again, "Valor incorrecto");
    }
  }
  EXPECT_TRUE(retried);
}

TEST_F(Menu, ComienzoSetsTheFirstAddressUpTo498) {
  Simulate("m498\r" "m499\r" + kEsc + "s");
  EXPECT_EQ(gS->simulator.panels.PanelTop, 498);
  EXPECT_EQ(gS->simulator.panels.SelectedRow, 8);
  const auto& after = AtKey(5);
  EXPECT_TRUE(Contains(after[8], "[498]"));
  EXPECT_TRUE(Contains(after[21], "[511]"));
  EXPECT_TRUE(Contains(AtKey(10)[13], "│ Posición incorrecta. Pulse <ESC> para volver al menú. │"));
  EXPECT_EQ(AtKey(11), after);
}

TEST_F(Menu, ContenidoChangesTheSelectedWordAndTheExecutionPanelAfterItsWrap) {
  Load({{0, MakeInstruction(kCLR, 0)}});
  // CP to 510, so that address 0 is on the panel's third row; cursor down to address 1.
  Simulate("gCP\r510\r" "P" "c2560\r" "c4096\r" + kEsc + "H" "c4095\rs");
  const size_t afterFirst = 15;  // the key after "c2560\r"
  EXPECT_TRUE(Contains(AtKey(afterFirst)[9], "[  1]│ 2560 5000"));
  // The execution panel shows 510, 511, 0, 1 from row 7 on, so address 1 is on row 10 here but on
  // row 9 of the memory panel. The changed word must appear in both.
  EXPECT_TRUE(Contains(AtKey(afterFirst)[10], "[  1]│5000│CLR"));
  // The dialog lies on the selected row.
  EXPECT_TRUE(Contains(AtKey(10)[9], "│ Nuevo contenido para la posición [  1] :       │"));
  // Six keys further, after "c4096" and Enter, the box waits for the ESC.
  EXPECT_TRUE(PageContains(AtKey(afterFirst + 6), "Valor incorrecto. Pulse <ESC> para volver al menú."));
  EXPECT_EQ(M().Memory[1], 2560);
  EXPECT_EQ(M().Memory[0], 4095);
  const auto& last = AtKey(Screens().atRead.size() - 1);
  EXPECT_TRUE(Contains(last[8], "[  0]│ 4095 7777"));
  // The top three bits of 7777 are operation 7, so the new data word also reads as HALT in the
  // execution panel.
  EXPECT_TRUE(Contains(last[9], "[  0]│7777│HALT"));
}

TEST_F(Menu, AKeyStopsARunAndTheProgramGoesOn) {
  FakeClock(25, 1000);
  LoadCountdown(3000);
  platform::HeadlessKeys("j");
  platform::HeadlessTypeAhead(platform::ExtendedKey(platform::scan::kUp));  // taken whole
  platform::HeadlessKeys(kEsc + "as");
  StartSimulation();
  EXPECT_EQ(platform::HeadlessKeysLeft(), 0u);
  EXPECT_FALSE(M().Halted);
  // The notice, centred on the EJECUCION panel, until ESC.
  const auto& notice = AtKey(3);
  EXPECT_EQ(Screens().keysRead[3], 27);
  EXPECT_TRUE(Contains(notice[14], "║│ Ejecución interrumpida. Pulse <ESC> para volver al menú. │"));
  // Then the panels show where the run stopped; the step after it goes on from there.
  const auto& after = AtKey(4);
  EXPECT_FALSE(PageContains(after, "interrumpida"));
  EXPECT_EQ(gS->simulator.panels.SelectedRow, 8) << "the Up key of the interruption was not a command";
  const std::string stoppedAt = std::to_string(M().CPBefore);
  EXPECT_TRUE(Contains(after[7], "[" + std::string(3 - stoppedAt.size(), ' ') + stoppedAt + "]"));
}

TEST_F(Menu, AnEndlessLoopIsReportedAtOnce) {
  Load({{0, MakeInstruction(kLD, 9)}, {1, MakeInstruction(kADD, 10)}, {2, MakeInstruction(kST, 9)},
        {3, MakeInstruction(kBR, 0)}, {10, 1}});
  Simulate("j" + kEsc + "s");
  const auto& notice = AtKey(1);
  EXPECT_EQ(Screens().keysRead[1], 27);
  EXPECT_TRUE(Contains(notice[13], "│  Bucle sin fin: el programa no se detendrá nunca.  │"));
  // The counter at 9 comes back after 4096 rounds of four instructions.
  EXPECT_TRUE(Contains(notice[14], "│  entre [  0] y [  3], cada 16384 instrucciones.    │")) << notice[14];
  EXPECT_TRUE(Contains(notice[15], "│        Pulse <ESC> para volver al menú.            │"));
  EXPECT_FALSE(PageContains(AtKey(2), "Bucle sin fin"));
  EXPECT_FALSE(M().Halted);
  EXPECT_TRUE(Contains(AtKey(2)[7], "[  " + std::to_string(M().CP) + "]"));
}

TEST_F(Menu, ARunThatTakesAWhileShowsItsCountUntilItEnds) {
  FakeClock(100, 1000);
  // Three rounds are 61443 instructions, which at a poll every 1000 gives about 61 polls: enough
  // for several refreshes, and the run still ends in HALT.
  LoadCountdown(3);
  Simulate("js");
  ASSERT_GT(Screens().atPoll.size(), 2u);
  uint64_t previous = 0;
  int boxes = 0;
  int refreshes = 0;
  for (const auto& page : Screens().atPoll) {
    // Polls before the box appears, or outside the run, have nothing to check.
    if (!PageContains(page, "Ejecutando")) continue;
    ++boxes;
    const std::string& first = page[13];
    const std::string& second = page[14];
    EXPECT_TRUE(Contains(first, "│ Ejecutando...  Pulse una tecla para detenerlo. │"));
    const size_t at = second.find("│ Instrucciones ejecutadas : ");
    ASSERT_NE(at, std::string::npos);
    // The caption takes the first 28 of the 48 columns. The 20 left are the count, right-aligned
    // in 19, and one blank. The text is ASCII here, so bytes and columns agree.
    const std::string inside = second.substr(at + 3, 48);  // after "│" (3 bytes in UTF-8)
    EXPECT_EQ(inside.back(), ' ');
    const uint64_t n = std::stoull(inside.substr(28));
    EXPECT_EQ(inside.substr(28), std::string(19 - std::to_string(n).size(), ' ') + std::to_string(n) + " ");
    // Refreshed about twice a second: the same count until the next refresh.
    EXPECT_GE(n, previous);
    if (n != previous) ++refreshes;
    previous = n;
  }
  // More pages than distinct counts means that the box is not rewritten at each poll.
  EXPECT_GT(boxes, refreshes);
  EXPECT_GT(refreshes, 3);
  EXPECT_TRUE(M().Halted);
  EXPECT_FALSE(PageContains(AtKey(1), "Ejecutando")) << "the box is gone when the run ends";
  EXPECT_TRUE(PageContains(AtKey(1), "TARKINO  SE HA DETENIDO"));
}

TEST_F(Menu, IrHastaCanBeStoppedAndReportsAnEndlessLoop) {
  FakeClock(25, 1000);
  LoadCountdown(3000);
  platform::HeadlessKeys("i400\r");
  platform::HeadlessTypeAhead("x");
  platform::HeadlessKeys(kEsc);
  // Address 20 is outside the countdown, which uses 0 to 12 and 100 to 102, so the first run is
  // not affected. The second dialog sets CP to 20, where the BR jumps to itself and never gets to
  // 400.
  M().Memory[20] = MakeInstruction(kBR, 20);
  platform::HeadlessKeys("gCP\r20\ri400\r" + kEsc + "s");
  StartSimulation();
  EXPECT_EQ(platform::HeadlessKeysLeft(), 0u);
  bool interrupted = false, endless = false;
  for (const auto& page : Screens().atRead) {
    interrupted = interrupted || PageContains(page, "Ejecución interrumpida");
    endless = endless || PageContains(page, "Bucle sin fin");
    // The address dialog has to be closed before the run begins, so it may not be seen together
    // with the notice.
    EXPECT_FALSE(PageContains(page, "Posición donde parar") && PageContains(page, "interrumpida"));
  }
  EXPECT_TRUE(interrupted);
  EXPECT_TRUE(endless);
  // The loop never leaves its own address, so CP still has the value set by hand.
  EXPECT_EQ(M().CP, 20);
}

}  // namespace

namespace {

TEST_F(Menu, BackStepsUndoARunToHaltAndAChangeByHand) {
  // LD /9, ADD /10, ST /9, HALT with 5 and 7: the sum replaces the first.
  Load({{0, MakeInstruction(kLD, 9)}, {1, MakeInstruction(kADD, 10)}, {2, MakeInstruction(kST, 9)},
        {3, MakeInstruction(kHALT, 0)}, {9, 5}, {10, 7}});
  Simulate("j" "B" "B" "c77\r" "B" "b" "b" "b" "B" "s");
  // Out of HALT: before the HALT, its notice gone, the sum still written.
  EXPECT_TRUE(PageContains(AtKey(1), "TARKINO  SE HA DETENIDO"));
  EXPECT_FALSE(PageContains(AtKey(2), "TARKINO  SE HA DETENIDO"));
  EXPECT_TRUE(Contains(AtKey(2)[3], "Ejecutar  Paso a Paso  Ir Hasta  Ruta de Datos"));
  EXPECT_TRUE(Contains(AtKey(2)[23], "CP :    3 0003   A :   12 0014   Instrucciones :             3"));
  EXPECT_TRUE(Contains(AtKey(2)[17], "[  9]│   12 0014"));
  // Before the ST: the cell as loaded.
  EXPECT_TRUE(Contains(AtKey(3)[17], "[  9]│    5 0005"));
  EXPECT_TRUE(Contains(AtKey(3)[23], "CP :    2 0002"));
  // The change by hand of cell 0, then undone.
  EXPECT_TRUE(Contains(AtKey(7)[8], "[  0]│   77 0115"));
  EXPECT_TRUE(Contains(AtKey(8)[8], "[  0]│  521 1011"));
  // Back to the load; one more does nothing.
  EXPECT_EQ(AtKey(11), AtKey(10));
  EXPECT_TRUE(Contains(AtKey(11)[23], "CP :    0 0000   A :    0 0000   Instrucciones :             0"));
  EXPECT_FALSE(M().Halted);
  EXPECT_EQ(M().Memory[0], MakeInstruction(kLD, 9));
  EXPECT_EQ(M().Memory[9], 5);
}

// Ir Hasta and the way back take a label of the program, 8 characters long at most, as well
// as an address: the field has room for the whole label.
TEST_F(Menu, IrHastaAndBackTakeALabelOfEightCharacters) {
  testing_support::WriteBytes("P.TRK", "        CLR\r\n        DEC\r\n        DEC\r\nALFABETA HALT\r\n");
  Load({{0, MakeInstruction(kCLR, 0)}, {1, MakeInstruction(kDEC, 0)}, {2, MakeInstruction(kDEC, 0)},
        {3, MakeInstruction(kHALT, 0)}});
  gS->program.files.LinkMap = {{1, 0, 1}, {2, 1, 1}, {3, 2, 1}, {4, 3, 1}};
  Simulate("iALFABETA\r" "L1\r" "s");
  // The whole label typed in the field, before its Enter (the 10th key).
  EXPECT_TRUE(Contains(AtKey(9)[13], "ALFABETA"));
  EXPECT_TRUE(Contains(AtKey(10)[23], "CP :    3 0003   A : 4094 7776"));
  EXPECT_TRUE(Contains(AtKey(13)[23], "CP :    1 0001   A :    0 0000"));
}

TEST_F(Menu, BackToAnAddressAndTheWritersOfTheSelectedCell) {
  // LD /9, ADD /10, ST /9, HALT with 5 and 7: the sum replaces the first.
  Load({{0, MakeInstruction(kLD, 9)}, {1, MakeInstruction(kADD, 10)}, {2, MakeInstruction(kST, 9)},
        {3, MakeInstruction(kHALT, 0)}, {9, 5}, {10, 7}});
  Simulate("j" "L1\r" "PPPPPPPPP" "F" "F" + kEsc + "j" "F" + kEsc + ";" + kEsc + "s");
  // Back to 1: LD done, A holds 5.
  EXPECT_TRUE(Contains(AtKey(4)[23], "CP :    1 0001   A :    5 0005   Instrucciones :             1"));
  // Cell 9 selected: nobody wrote it since the load (the ST was undone).
  EXPECT_TRUE(PageContains(AtKey(15), "ESCRITURAS DE LA POSICION [  9]"));
  EXPECT_TRUE(PageContains(AtKey(15), "Nadie la ha escrito desde la carga."));
  // Run again: the ST at 2 wrote 12 over 5, at step 3.
  const auto& box = AtKey(18);
  EXPECT_TRUE(PageContains(box, "Paso 3: instrucción [  2] ST /9"));
  EXPECT_TRUE(PageContains(box, "Antes:    5 (0005)   escrito:   12 (0014)"));
  EXPECT_FALSE(PageContains(AtKey(19), "ESCRITURAS"));
  // F1's scan code opens the help box.
  EXPECT_TRUE(PageContains(AtKey(20), "TECLAS DEL SIMULADOR"));
  EXPECT_TRUE(PageContains(AtKey(20), "B   Atrás: deshace la última instrucción o cambio"));
  EXPECT_TRUE(PageContains(AtKey(20), "V   Comprobar con los casos del profesor (NOMBRE.CAS)"));
  EXPECT_FALSE(PageContains(AtKey(21), "TECLAS DEL SIMULADOR"));
}

}  // namespace
