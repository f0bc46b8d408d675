// The view as the simulator runs it: phases shown one per Enter, the machine untouched, the
// picture of each phase (and PNG files of them), and the text screen back as it was.
#include "datapath/datapath_view.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "datapath/drawing.h"
#include "datapath/replay.h"
#include "platform/model/console.h"
#include "tests/doubles/headless.h"
#include "platform/presenters/png.h"
#include "platform/presenters/presenter_braille.h"
#include "platform/presenters/presenter_kitty.h"
#include "platform/presenters/presenter_output.h"
#include "platform/presenters/presenter_sixel.h"
#include "tests/datapath/picture_check.h"

namespace {

using picture_check::Executed;
using picture_check::Setup;

// Five phases in which AC goes from 7777 to 0000, so a picture that showed the final AC too early
// would differ.
const Setup kAdd{.cp = 0100, .cell = machine::MakeInstruction(machine::kADD, 0200), .ac = 07777, .z = false, .operand = 1};
const Setup kBzTaken{.cp = 020, .cell = machine::MakeInstruction(machine::kBZ, 0400), .ac = 0, .z = true};

// Each phase as the view draws it, up to its prompt.
std::vector<platform::GraphicsSurface> PhasePictures(const machine::MachineState& m) {
  // A new surface for each phase, so nothing of the phase before can remain on it. The tests
  // compare these with the view's pictures pixel for pixel, prompt included.
  std::vector<platform::GraphicsSurface> out;
  for (const datapath::ReplayPhase& p : datapath::ReplayPhases(m, m.OpCode)) {
    platform::GraphicsSurface g;
    datapath::DrawDataPath(g);
    datapath::DrawPhase(g, p, m.OpCode);
    datapath::ShowNextCyclePrompt(g);
    out.push_back(g);
  }
  return out;
}

// Compares field by field: a field added to MachineState has to be added here too, or a change to
// it goes unnoticed.
bool SameMachine(const machine::MachineState& a, const machine::MachineState& b) {
  return a.Memory == b.Memory && a.CP == b.CP && a.AC == b.AC && a.Z == b.Z && a.Halted == b.Halted &&
         a.OpCode == b.OpCode && a.AddressField == b.AddressField && a.RI == b.RI && a.CPBefore == b.CPBefore &&
         a.ACBefore == b.ACBefore;
}

class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::UseHeadless();
    platform::ResetConsole();
    platform::SetGraphicsPresenter(platform::HeadlessPresenter());
    // Gives the page some text, so that comparing it before and after the view can reveal a screen
    // that was not restored.
    platform::Write("pantalla de texto");
  }
  // The terminal test installs other presenters and a recording terminal, which would otherwise
  // stay in place for later tests. This also runs when a test stops at a failed ASSERT.
  void TearDown() override {
    platform::SetGraphicsPresenter(platform::HeadlessPresenter());
    platform::SetPictureTerminal(platform::RealPictureTerminal());
  }
  // The machine the view is given.
  machine::MachineState machine_;
  std::array<uint8_t, platform::kPageBytes> Page() {
    std::array<uint8_t, platform::kPageBytes> p{};
    platform::ReadPage(p);
    return p;
  }
};

TEST_F(ViewTest, EachPhaseIsShownOnceAndOnlyEnterMovesOn) {
  machine_ = Executed(kAdd);
  // Copied before the view gets machine_, to see that the view changes nothing and to draw the
  // expected pictures from a state it cannot have touched.
  const machine::MachineState before = machine_;
  const auto page = Page();
  // Escape, a letter, an arrow key and a line feed are read and ignored.
  const std::string ignored = std::string("\x1b" "a\n") + platform::ExtendedKey(platform::scan::kUp);
  // The literal above is split after the escape because \x takes all hex digits that follow, and
  // "a" is one. Each phase gets the ignored keys and then its Enter.
  std::string keys;
  for (int i = 0; i < 5; ++i) keys += ignored + "\r";
  platform::HeadlessKeys(keys);

  datapath::RunDataPathView(machine_, machine_.OpCode);

  EXPECT_EQ(platform::HeadlessKeysLeft(), 0u);
  EXPECT_FALSE(platform::GraphicsOpen());
  EXPECT_TRUE(SameMachine(machine_, before));
  EXPECT_TRUE(Page() == page);
  const std::vector<platform::GraphicsSurface> expected = PhasePictures(before);
  const auto& shown = platform::ShownPictures();
  // Equal counts show that the ignored keys brought no extra picture, and keep the index below in
  // range for both lists.
  ASSERT_EQ(shown.size(), expected.size());
  for (size_t i = 0; i < shown.size(); ++i) EXPECT_TRUE(shown[i] == expected[i].pixels) << "phase " << i;
}

// Backward phase by phase shows the same pictures as forward; Backspace at the first phase
// shows nothing new.
TEST_F(ViewTest, BackspaceShowsThePreviousPhaseAsItWasShownGoingForward) {
  machine_ = Executed(kAdd);
  const std::vector<platform::GraphicsSurface> expected = PhasePictures(machine_);
  ASSERT_EQ(expected.size(), 5u);
  // Forward to the last, back to the first, past it, and forward to the end.
  platform::HeadlessKeys("\r\r\r\r" "\b\b\b\b" "\b" "\r\r\r\r\r");
  datapath::RunDataPathView(machine_, machine_.OpCode);
  EXPECT_EQ(platform::HeadlessKeysLeft(), 0u);
  EXPECT_FALSE(platform::GraphicsOpen());
  // Fourteen keys give thirteen pictures: the first needs no key, four Enters and four Backspaces
  // give eight, the fifth Backspace none, four more Enters give four, and the last Enter closes
  // the view.
  const size_t order[] = {0, 1, 2, 3, 4, 3, 2, 1, 0, 1, 2, 3, 4};
  const auto& shown = platform::ShownPictures();
  ASSERT_EQ(shown.size(), std::size(order));
  for (size_t i = 0; i < shown.size(); ++i) EXPECT_TRUE(shown[i] == expected[order[i]].pixels) << "picture " << i;
}

TEST_F(ViewTest, EveryOperationWaitsForOneEnterPerPhase) {
  for (uint8_t op = 0; op < 8; ++op) {
    // Z decides whether BZ is taken, so both of its drawings are run.
    for (bool z : {false, true}) {
      // The instruction lies in the last cell and addresses that same cell, so ST writes over its
      // own word.
      machine_ = Executed({.cp = 0777, .cell = machine::MakeInstruction(op, 0777), .ac = 0, .z = z});
      const machine::MachineState before = machine_;
      const size_t phases = datapath::ReplayPhases(before, op).size();
      // Set up again for each run, because the keys read and pictures shown are compared with this
      // run's phases alone.
      platform::UseHeadless();
      platform::SetGraphicsPresenter(platform::HeadlessPresenter());
      platform::HeadlessKeys(std::string(phases, '\r'));
      datapath::RunDataPathView(machine_, op);
      EXPECT_EQ(platform::HeadlessKeysRead(), phases) << int{op};
      EXPECT_EQ(platform::ShownPictures().size(), phases) << int{op};
      EXPECT_TRUE(SameMachine(machine_, before)) << int{op};
    }
  }
}

TEST_F(ViewTest, ACodeAboveSevenOpensAndClosesWithoutWaiting) {
  machine_ = Executed(kAdd);
  // No key is queued, as a code without phases leaves nothing to wait for. The code passed
  // decides, not the ADD in machine_.
  datapath::RunDataPathView(machine_, 8);
  EXPECT_EQ(platform::HeadlessKeysRead(), 0u);
  EXPECT_TRUE(platform::ShownPictures().empty());
  EXPECT_FALSE(platform::GraphicsOpen());
}

// Writes one PNG per phase into the build folder and checks the first against the golden image.
TEST_F(ViewTest, PhasesOfAnAddAndOfABzTakenAsPngFiles) {
  const std::filesystem::path binary = DATAPATH_TEST_BINARY_DIR;
  const std::filesystem::path source = DATAPATH_TEST_SOURCE_DIR;
  const std::filesystem::path out = binary / "datapath-phases";
  std::filesystem::create_directories(out);
  const std::filesystem::path golden = source / "tests/datapath/golden/add-antes-ejecucion.png";
  for (const auto& [name, setup] : {std::pair{"ADD", kAdd}, std::pair{"BZ-taken", kBzTaken}}) {
    const std::vector<platform::GraphicsSurface> pictures = PhasePictures(Executed(setup));
    for (size_t i = 0; i < pictures.size(); ++i) {
      // Numbered from 1: ADD-1.png to ADD-5.png, and BZ-taken-1.png to BZ-taken-3.png.
      const std::string file = (out / (std::string(name) + "-" + std::to_string(i + 1) + ".png")).string();
      ASSERT_EQ(platform::WriteSurfacePng(file, pictures[i]), platform::kIoOk) << file;
      platform::RgbImage back;
      ASSERT_EQ(platform::ReadPngFile(file, back), platform::kIoOk);
      EXPECT_TRUE(back.rgb == platform::SurfaceRgb(pictures[i]).rgb) << file;
    }
    // name is a const char*, so a plain == would compare pointers instead of text.
    if (std::string(name) == "ADD") {
      // With the variable set, the golden image is rewritten from the current picture and then
      // compared with that same picture, so such a run says nothing about whether the drawing
      // changed.
      if (std::getenv("TARKINO_UPDATE_GOLDEN") != nullptr) {
        ASSERT_EQ(platform::WriteSurfacePng(golden.string(), pictures[0]), platform::kIoOk);
      }
      platform::RgbImage expected;
      ASSERT_EQ(platform::ReadPngFile(golden.string(), expected), platform::kIoOk) << golden;
      const platform::RgbImage actual = platform::SurfaceRgb(pictures[0]);
      ASSERT_EQ(expected.width, actual.width);
      ASSERT_EQ(expected.height, actual.height);
      size_t differing = 0;
      for (size_t p = 0; p < actual.rgb.size(); p += 3) differing += actual.rgb[p] != expected.rgb[p];
      EXPECT_EQ(differing, 0u) << "pixels differing from " << golden;
    }
  }
}

// ---- the presenters inside the terminal, with a recording terminal ----

struct Recorded {
  std::vector<std::string> calls;  // "suspend", "resume", or the bytes written
  // A presenter that asks for the pixel size gets 0 by 0, as no test here sets another.
  int width = 0, height = 0;
};
// Global because the lambdas in Recorder capture nothing and write here, where the test can read.
Recorded gRecorded;

platform::PictureTerminal Recorder() {
  platform::PictureTerminal t;
  t.suspend = [] { gRecorded.calls.push_back("suspend"); };
  // emplace_back builds a string from the view, so the bytes are kept after the presenter's buffer
  // is gone.
  t.write = [](std::string_view b) { gRecorded.calls.emplace_back(b); };
  t.resume = [] { gRecorded.calls.push_back("resume"); };
  t.pixelSize = [](int& w, int& h) {
    w = gRecorded.width;
    h = gRecorded.height;
  };
  return t;
}

TEST_F(ViewTest, TerminalPresentersShowEachPhaseOnceAndGiveTheTextScreenBack) {
  struct Case {
    platform::GraphicsPresenter presenter;
    std::string_view marker;  // how a picture starts
  } cases[] = {
      {platform::BraillePresenter(), "\x1b[1;1H"},
      {platform::SixelPresenter(), "\x1bP"},
      {platform::KittyPresenter(), "\x1b_Ga=T"},
  };
  for (const Case& c : cases) {
    gRecorded = Recorded{};
    platform::UseHeadless();
    platform::SetPictureTerminal(Recorder());
    platform::SetGraphicsPresenter(c.presenter);
    machine_ = Executed(kBzTaken);
    const auto page = Page();
    // Each x is ignored; the three Enters answer the three phases of a BZ that is taken.
    platform::HeadlessKeys("x\rx\r\r");
    datapath::RunDataPathView(machine_, machine::kBZ);
    const std::vector<std::string>& calls = gRecorded.calls;
    // Suspend, wipe and resume alone make three calls; with fewer, the accesses to the ends of the
    // list below could go out of range.
    ASSERT_GE(calls.size(), 3u) << c.presenter.name;
    EXPECT_EQ(calls.front(), "suspend") << c.presenter.name;
    EXPECT_EQ(calls.back(), "resume") << c.presenter.name;
    int pictures = 0;
    // Counts writes that contain the marker, not its occurrences, so a picture sent in several
    // writes may carry it in only one.
    for (const std::string& call : calls) pictures += call.find(c.marker) != std::string::npos;
    EXPECT_EQ(pictures, 3) << c.presenter.name;
    // Before the text page comes back the picture is wiped.
    EXPECT_NE(calls[calls.size() - 2].find("\x1b[2J"), std::string::npos) << c.presenter.name;
    EXPECT_TRUE(Page() == page) << c.presenter.name;
  }
}

}  // namespace
