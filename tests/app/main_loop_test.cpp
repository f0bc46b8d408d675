// The main loop on the headless console: the name prompt, the questions for new and
// unassembled programs, loading with the name on row 25, and what leaving the simulator does.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/main_loop.h"
#include "console/execution_menu.h"
#include "console/panels.h"
#include "machine/machine.h"
#include "program/program_files.h"
#include "program/program_name.h"
#include "tests/console/recording_console.h"
#include "tests/platform/test_dir.h"

namespace {

using testing_support::PageContains;
using testing_support::Recorded;
using testing_support::RowContains;

const std::string kEsc = "\x1b";

std::string Word(uint16_t w) { return {static_cast<char>(w & 0xFF), static_cast<char>(w >> 8)}; }

// The session of each test, as the entry makes it.
std::unique_ptr<app::Session> gSession;

class MainLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    // Kept from the first call: the tables of cases below set up afresh for every case.
    if (previous_.empty()) previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path);
    gSession = std::make_unique<app::Session>();
    testing_support::UseRecordingConsole();
  }
  void TearDown() override { std::filesystem::current_path(previous_); }

  // An assembled program: CLR, then a HALT whose address field tells programs apart.
  void Assembled(const std::string& base, uint16_t tag) {
    AssembledAs(base + ".TRK", base + ".LNK", base + ".OBJ", tag);
  }
  // The same under three names of any spelling.
  void AssembledAs(const std::string& source, const std::string& link, const std::string& object, uint16_t tag) {
    testing_support::WriteBytes(dir_ / source, "        CLR\r\n        HALT\r\n");
    // In the order of an assembly: the link map, then the object image.
    testing_support::WriteBytes(dir_ / link, std::string("\1\0\0\0\1\2\0\1\0\1", 10));
    testing_support::WriteBytes(dir_ / object,
                                Word(05000) + Word(static_cast<uint16_t>(07000 | tag)) + std::string(1020, '\0'));
    testing_support::MakeOlderThanItsImage(dir_ / source);
  }
  void Run(const std::string& keys) {
    platform::HeadlessKeys(keys);
    app::MainLoop(*gSession);
    EXPECT_EQ(platform::HeadlessKeysLeft(), 0u);
  }
  // Whether some page, while the program waited, showed `text`.
  bool Shown(const std::string& text) {
    for (const auto& page : Recorded().atRead) {
      if (PageContains(page, text)) return true;
    }
    return false;
  }

  // How many times `text` came onto the screen while the program waited.
  int TimesShown(const std::string& text) {
    int times = 0;
    bool before = false;
    for (const auto& page : Recorded().atRead) {
      const bool now = PageContains(page, text);
      if (now && !before) ++times;
      before = now;
    }
    return times;
  }

  testing_support::ScratchDir dir_;
  std::filesystem::path previous_;
};

void RunToTheEnd(const std::string& keys) {
  platform::HeadlessKeys(keys);
  app::MainLoop(*gSession);
  std::fprintf(stderr, "loop returned|");
}

TEST_F(MainLoop, AnEmptyNameEndsTheProgramWithZero) {
  for (const std::string& keys : {std::string("\r"), kEsc, std::string("AB") + kEsc}) {
    EXPECT_EXIT(RunToTheEnd(keys), ::testing::ExitedWithCode(0), "^$") << keys;
  }
}

TEST_F(MainLoop, TheNamePromptTakesTwelveCharacters) {
  Assembled("ABCDEFGH", 1);
  Run("ABCDEFGHIJKLMN\rss");  // yes to the cut name, then Salir
  EXPECT_EQ(gSession->program.ProgramName, "ABCDEFGHIJKL");
  EXPECT_TRUE(Shown("El nombre tiene más de 8 caracteres: el programa será ABCDEFGH.TRK."));
  const auto& prompt = Recorded().atRead[0];
  EXPECT_TRUE(RowContains(prompt[13], "│Nombre del fichero fuente (.TRK) :                        │"));
  // Loaded: the name on row 25, ending at column 76, and the program in memory.
  const auto& simulator = Recorded().atRead.back();
  EXPECT_EQ(simulator[25].substr(53, 23), "Programa : ABCDEFGH.TRK");
  EXPECT_TRUE(RowContains(simulator[8], "7001│HALT"));
}

TEST_F(MainLoop, AssembledProgramIsLoadedAndSimulatedAndSalirEnds) {
  Assembled("P", 2);
  Run("P.TRK\rjs");
  EXPECT_EQ(gSession->program.ProgramName, "P");
  EXPECT_TRUE(gSession->machine.Halted);
  EXPECT_TRUE(Shown("Programa : P.TRK"));
  EXPECT_TRUE(Shown("TARKINO  SE HA DETENIDO"));
  // The end clears the screen and releases the tables.
  EXPECT_EQ(platform::RowText(25), std::string(80, ' '));
  EXPECT_TRUE(gSession->program.files.LinkMap.empty());
}

TEST_F(MainLoop, OtroProgramaAsksForANameAndLoadsAfresh) {
  Assembled("P", 2);
  Assembled("Q", 3);
  Run("P\rjoQ\rs");
  EXPECT_EQ(gSession->program.ProgramName, "Q");
  EXPECT_FALSE(gSession->machine.Halted) << "the new program starts from a fresh load";
  EXPECT_TRUE(RowContains(Recorded().atRead.back()[8], "7003│HALT"));
  EXPECT_TRUE(RowContains(Recorded().atRead.back()[25], "Programa : Q.TRK"));
}

TEST_F(MainLoop, QuestionsForANewAndForAnUnassembledProgram) {
  struct Case {
    const char* what;
    bool source;
    std::string keys;
    const char* question;
    const char* another;
  };
  const Case cases[] = {
      {"new name, N, N", false, "NEW\rnxN",
       "│  Archivo nuevo. ¿ Desea entrar al editor (s/n) ?  │",
       "│        ¿ Desea cargar otro programa (s/n)?        │"},
      {"new name, N, S, then an assembled one", false, "NEW\rNSP\rs",
       "│  Archivo nuevo. ¿ Desea entrar al editor (s/n) ?  │",
       "│        ¿ Desea cargar otro programa (s/n)?        │"},
      {"unassembled, N, N", true, "NEW\rnn",
       "│ Programa no ensamblado.  ¿ Quiere entrar al editor (s/n) ? │",
       "│             ¿ Desea cargar otro programa (s/n)?            │"},
      {"unassembled, N, S, then an assembled one", true, "NEW\rnsP\rs",
       "│ Programa no ensamblado.  ¿ Quiere entrar al editor (s/n) ? │",
       "│             ¿ Desea cargar otro programa (s/n)?            │"},
  };
  for (const Case& c : cases) {
    SetUp();
    Assembled("P", 2);
    if (c.source) testing_support::WriteBytes(dir_ / "NEW.TRK", "\tHALT\r\n");
    Run(c.keys);
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(Shown(c.question));
    EXPECT_TRUE(Shown(c.another));
    const bool another = c.keys.back() == 's';
    EXPECT_EQ(Shown("Programa : P.TRK"), another);
    // The questions are drawn on the main screen itself, left of the MEMORIA panel.
    EXPECT_TRUE(Shown("MEMORIA"));
    TearDown();
  }
}

// The editor, entered from each place, and the passes that follow it: leaving it always brings
// one more pass, which skips the name prompt.
TEST_F(MainLoop, EveryWayThroughTheEditor) {
  const std::string kLeaveEditor = kEsc + "n";
  const std::string kF3 = platform::ExtendedKey(platform::scan::kF3);
  const std::string kNamePrompt = "Nombre del fichero fuente (.TRK) :";
  const std::string kNotAssembled = "Programa no ensamblado.";
  struct Case {
    const char* what;
    const char* source;  // NEW.TRK before the run; nullptr: none
    std::string keys;
    int offers;          // times the editor was offered for the unassembled source
    const char* loaded;  // the program simulated at the end, or nullptr
  };
  const Case cases[] = {
      {"unassembled, S, left so: offered again in the next pass", "        HALT\r\n",
       "NEW\rs" + kLeaveEditor + "nn", 2, nullptr},
      {"new name, S, left empty: offered in the same pass, and after N, N in the next", nullptr,
       "NEW\rs" + kLeaveEditor + "nn" "nn", 2, nullptr},
      {"unassembled, S, assembled with F3: simulated in the same pass", "        HALT\r\n        END\r\n",
       "NEW\rs" + kF3 + kEsc + kLeaveEditor + "s", 1, "Programa : NEW.TRK"},
      {"unassembled, S twice, then N, N", "        HALT\r\n", "NEW\rs" + kLeaveEditor + "s" + kLeaveEditor + "nn", 3,
       nullptr},
      {"E in the simulator: the same program afresh", nullptr, "P\ra" "e" + kLeaveEditor + "s", 0,
       "Programa : P.TRK"},
  };
  for (const Case& c : cases) {
    SetUp();
    Assembled("P", 2);
    for (const char* file : {"NEW.TRK", "NEW.OBJ", "NEW.LNK"}) std::filesystem::remove(dir_.path / file);
    if (c.source) testing_support::WriteBytes(dir_ / "NEW.TRK", c.source);
    Run(c.keys);
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TimesShown(kNamePrompt), 1);
    EXPECT_EQ(TimesShown(kNotAssembled), c.offers);
    if (c.loaded) {
      EXPECT_TRUE(PageContains(Recorded().atRead.back(), c.loaded));
      EXPECT_TRUE(RowContains(Recorded().atRead.back()[23], "CP :    0 0000")) << "loaded afresh";
    } else {
      EXPECT_FALSE(Shown("Programa : NEW.TRK"));
    }
    TearDown();
  }
}

// ---- names as students type them ----

// Where no file has the exact name, the one source whose name differs only in letter case is
// taken; the exact spelling always wins, and several spellings are not guessed between.
TEST_F(MainLoop, ANameFindsItsSourceWhateverTheCase) {
  const struct {
    const char* what;
    std::vector<std::string> bases;  // assembled programs on disk
    std::string keys;
    const char* name;  // ProgramName at the end
    const char* shown;
  } cases[] = {
      {"only another case", {"SUMA"}, "suma\rs", "SUMA", "Programa : SUMA.TRK"},
      {"mixed case typed", {"SUMA"}, "sUmA.trk\rs", "SUMA", "Programa : SUMA.TRK"},
      {"the exact spelling wins", {"SUMA", "suma"}, "suma\rs", "suma", "Programa : suma.TRK"},
      {"in a folder typed with the name", {"sub/SUMA"}, "sub/suma\rs", "sub/SUMA", "Programa : sub/SUMA.TRK"},
      {"several spellings: a new name", {"SUMA", "Suma"}, "suma\rnn", "suma", "Archivo nuevo."},
  };
  std::filesystem::create_directory(dir_.path / "sub");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path)) {
      if (entry.is_regular_file()) std::filesystem::remove(entry.path());
    }
    for (const std::string& base : c.bases) Assembled(base, 1);
    gSession = std::make_unique<app::Session>();
    testing_support::UseRecordingConsole();
    Run(c.keys);
    EXPECT_EQ(gSession->program.ProgramName, c.name);
    EXPECT_TRUE(Shown(c.shown));
  }
}

// Each of the three files is found whatever the case of its name, suffix included: the
// program on disk is loaded, and no empty source is made beside it.
TEST_F(MainLoop, ATypedNameOpensEachFileThatDiffersFromItOnlyInCase) {
  const struct {
    const char* what;
    const char* source;
    const char* link;
    const char* object;
    const char* typed;
    const char* shown;
  } cases[] = {
      {"all in lower case", "mult.trk", "mult.lnk", "mult.obj", "MULT", "Programa : mult.trk"},
      {"suffixes apart", "mult.trk", "mult.lnk", "MULT.OBJ", "MULT", "Programa : mult.trk"},
      {"typed in lower case", "Mult.Trk", "MULT.lnk", "mult.OBJ", "mult", "Programa : Mult.Trk"},
      {"in a folder", "sub/mult.trk", "sub/MULT.LNK", "sub/mult.obj", "sub/MULT", "Programa : sub/mult.trk"},
  };
  std::filesystem::create_directory(dir_.path / "sub");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path)) {
      if (entry.is_regular_file()) std::filesystem::remove(entry.path());
    }
    AssembledAs(c.source, c.link, c.object, 5);
    gSession = std::make_unique<app::Session>();
    testing_support::UseRecordingConsole();
    Run(std::string(c.typed) + "\rs");
    EXPECT_FALSE(Shown("Archivo nuevo"));
    EXPECT_TRUE(Shown(c.shown));
    EXPECT_TRUE(RowContains(Recorded().atRead.back()[8], "7005│HALT"));
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path)) files += entry.is_regular_file();
    EXPECT_EQ(files, 3u) << "a file was made beside the program's own";
  }
}

// PRACTICA01 and PRACTICA02 are both PRACTICA.TRK: the cut name is shown and confirmed.
TEST_F(MainLoop, ANameCutTo8CharactersIsShownAndConfirmed) {
  Assembled("PRACTICA", 4);
  Run("PRACTICA02\rn" "PRACTICA01\rs" "s");
  EXPECT_EQ(gSession->program.ProgramName, "PRACTICA01");
  EXPECT_TRUE(Shown("El nombre tiene más de 8 caracteres: el programa será PRACTICA.TRK."));
  int prompts = 0;
  for (const auto& page : Recorded().atRead) prompts += RowContains(page[13], "Nombre del fichero fuente (.TRK) :") ? 1 : 0;
  EXPECT_GE(prompts, 2) << "no" << " asks for a name again";
  EXPECT_TRUE(RowContains(Recorded().atRead.back()[8], "7004│HALT"));
}

// A name that cannot be a program's file gets a box and the prompt again; nothing is opened
// (a FIFO would block the open) and the program goes on.
TEST_F(MainLoop, ANameThatCannotBeAProgramGetsABoxAndThePromptAgain) {
  Assembled("P", 2);
  ASSERT_EQ(mkfifo((dir_.path / "F.TRK").c_str(), 0644), 0);
  std::filesystem::create_directory(dir_.path / "C.TRK");
  std::filesystem::create_directory(dir_.path / "O.OBJ");
  testing_support::WriteBytes(dir_ / "O.TRK", "");
  ASSERT_EQ(symlink("/dev/null", (dir_.path / "D.TRK").c_str()), 0);
  const std::pair<const char*, const char*> cases[] = {
      {"F", "F.TRK no es un fichero normal (tubería o dispositivo)."},
      {"D", "D.TRK no es un fichero normal (tubería o dispositivo)."},
      {"C", "C.TRK es una carpeta, no un fichero de programa."},
      {"O", "O.OBJ es una carpeta, no un fichero de programa."},
      {"nada/X", "La carpeta de nada/X.TRK no existe."},
  };
  for (const auto& [typed, box] : cases) {
    SCOPED_TRACE(typed);
    gSession = std::make_unique<app::Session>();
    testing_support::UseRecordingConsole();
    Run(std::string(typed) + "\r" + "x\r" + "P\rs");  // only Enter closes the box
    EXPECT_TRUE(Shown(box));
    EXPECT_TRUE(Shown("Pulse <RC> y escriba otro nombre."));
    EXPECT_EQ(gSession->program.ProgramName, "P");
    EXPECT_FALSE(Shown("ERROR FATAL"));
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.path / "nada"));
}

}  // namespace
