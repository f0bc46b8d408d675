// The simulator in the whole program on a pseudo-terminal: the name prompt and its questions,
// loading, the run and step commands, every dialog, the memory cursor, leaving, and runs that
// are stopped by a key or never end. Programs are written as their three files directly.
#include <gtest/gtest.h>

#include <poll.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/program_on_disk.h"
#include "tests/e2e/pty_harness.h"
#include "tests/platform/test_dir.h"

namespace {

using e2e::Key;
using namespace e2e_programs;

std::string Cells(const e2e::Session& s, int column, int row, int count) {
  std::string t;
  for (int c = column; c < column + count; ++c) t += e2e::CellAt(s, c, row).text;
  return t;
}

class Simulator : public ::testing::Test {
 protected:
  testing_support::ScratchDir dir;
  e2e::Session s;

  bool Has(int row, const std::string& text) { return e2e::RowText(s, row).find(text) != std::string::npos; }
  bool WaitRow(int row, const std::string& text) {
    const bool ok = e2e::WaitForText(s, row, text);
    if (!ok) ADD_FAILURE() << "row " << row << " never showed \"" << text << "\":\n" << e2e::ScreenText(s);
    return ok;
  }
  // Settled: the program has read every key sent and waits for the next, and all it wrote
  // before it began to wait has been taken in.
  void Settle() {
    ASSERT_TRUE(e2e::WaitForKeysRead(s)) << e2e::ScreenText(s);
    for (;;) {
      pollfd p{s.master, POLLIN, 0};
      if (s.outputClosed || poll(&p, 1, 0) <= 0) break;
      int looks = 0;
      e2e::WaitFor(s, [&] { return looks++ > 0; });
    }
  }
  // Keys, then wait until the program has dealt with them.
  void Do(const std::string& keys) {
    e2e::SendText(s, keys);
    Settle();
  }
  void Do(Key key) {
    e2e::SendKey(s, key);
    Settle();
  }

  void StartToNamePrompt() {
    e2e::StartOptions o;
    o.workDir = dir.path.string();
    ASSERT_TRUE(e2e::Start(s, o));
    ASSERT_TRUE(WaitRow(11, "BIENVENIDO AL SIMULADOR DE TARKINO"));
    e2e::SendKey(s, Key::Enter);
    ASSERT_TRUE(WaitRow(13, "Nombre del fichero fuente (.TRK) :"));
  }
  void Open(const std::string& name) {
    StartToNamePrompt();
    e2e::SendText(s, name);
    e2e::SendKey(s, Key::Enter);
  }
  void OpenLoaded(const std::string& name, const std::string& file) {
    Open(name);
    ASSERT_TRUE(WaitRow(25, "Programa : " + file));
    Settle();
  }
  void Keys(const std::string& keys) { e2e::SendText(s, keys); }
  void ExpectExitZero() {
    ASSERT_TRUE(e2e::WaitForExit(s)) << e2e::ScreenText(s);
    EXPECT_EQ(e2e::ExitCode(s), 0);
  }
  std::string Registers() { return Cells(s, 17, 23, 30); }
};

// A short program: CLR, two DECs, HALT, with a data word at 10.
void Short(const testing_support::ScratchDir& dir) {
  WriteProgram(dir, "P", {{"; prueba"}, Code("INICIO  CLR", Op(CLR)), Code("        DEC", Op(DEC)),
                          Code("        DEC", Op(DEC)), Code("        HALT", Op(HALT)),
                          {"        END"}});
}

// ESC, or Enter on an empty name, ends the program with exit code 0.
class NamePrompt : public Simulator, public ::testing::WithParamInterface<Key> {};

TEST_P(NamePrompt, EndsTheProgram) {
  StartToNamePrompt();
  e2e::SendKey(s, GetParam());
  ExpectExitZero();
}

INSTANTIATE_TEST_SUITE_P(EscOrEmpty, NamePrompt, ::testing::Values(Key::Esc, Key::Enter), [](const auto& info) {
  return std::string(info.param == Key::Esc ? "Esc" : "EnterOnAnEmptyName");
});

TEST_F(Simulator, NewNameOffersTheEditorAndAnotherProgram) {
  Short(dir);
  Open("NUEVO");
  ASSERT_TRUE(WaitRow(13, "Archivo nuevo. ¿ Desea entrar al editor (s/n) ?"));
  Do("xN");  // x is ignored
  EXPECT_TRUE(Has(13, "│        ¿ Desea cargar otro programa (s/n)?        │"));
  Do("S");
  EXPECT_TRUE(Has(13, "Nombre del fichero fuente (.TRK) :"));
  Do("NUEVO\r");
  EXPECT_TRUE(Has(13, "│  Archivo nuevo. ¿ Desea entrar al editor (s/n) ?  │"));
  Keys("nn");
  ExpectExitZero();
}

TEST_F(Simulator, RunToHaltShowsTheNoticeOnceAndRefusesJARIG) {
  Short(dir);
  OpenLoaded("P", "P.TRK");
  EXPECT_EQ(Cells(s, 54, 25, 16), "Programa : P.TRK");
  EXPECT_TRUE(Has(7, "[  0]│5000│CLR     │INICIO  CLR"));
  EXPECT_TRUE(Has(8, "[  1]│6000│DEC     │        DEC"));
  EXPECT_EQ(e2e::PcBackground(e2e::CellAt(s, 13, 7)), 7);  // the next instruction highlighted
  EXPECT_EQ(e2e::PcBackground(e2e::CellAt(s, 13, 8)), 0);
  // Paso a Paso.
  Do("a");
  EXPECT_TRUE(Has(7, "[  1]│6000│DEC"));
  EXPECT_EQ(Registers(), "CP :    1 0001   A :    0 0000");
  // Ejecutar to HALT: the notice over the top of the EJECUCION panel.
  Do("j");
  EXPECT_TRUE(Has(1, "┌────"));
  EXPECT_TRUE(Has(2, "│               EJECUTADA UNA INSTRUCCION HALT               │"));
  EXPECT_TRUE(Has(3, "│                  TARKINO  SE HA DETENIDO                   │"));
  EXPECT_EQ(Registers(), "CP :    0 0000   A : 4094 7776");
  EXPECT_TRUE(Has(7, "[  0]"));
  const std::string halted = e2e::ScreenText(s);
  Do("ajrigAJRIG");
  EXPECT_EQ(e2e::ScreenText(s), halted) << "a refused command shows nothing";
  // Del is S: it leaves the simulator and the program.
  e2e::SendKey(s, Key::Del);
  ExpectExitZero();
}

TEST_F(Simulator, IrHastaRunsToTheAddressAndRefusesOneOutsideMemory) {
  Short(dir);
  OpenLoaded("P", "P.TRK");
  Do("i");
  EXPECT_TRUE(Has(13, "│ Posición donde parar ejecución :          │"));
  Do("2\r");
  EXPECT_TRUE(Has(7, "[  2]│6000│DEC"));
  EXPECT_EQ(Registers(), "CP :    2 0002   A : 4095 7777");
  const std::string atTwo = e2e::ScreenText(s);
  Do("i512\r");
  EXPECT_TRUE(Has(18, "│ Posición incorrecta. Pulse <ESC> para volver al menú. │"));
  Do("x");
  EXPECT_TRUE(Has(18, "Posición incorrecta")) << "only ESC takes the box away";
  Do(Key::Esc);
  EXPECT_EQ(e2e::ScreenText(s), atTwo);
  Do("i");
  Do(Key::Esc);  // an empty field cancels
  EXPECT_EQ(e2e::ScreenText(s), atTwo);
  // The current CP: once more round, so the DEC at 2 runs; 2 never comes again, so HALT.
  Do("i2\r");
  EXPECT_TRUE(Has(3, "TARKINO  SE HA DETENIDO"));
  EXPECT_NE(Registers().find("A : 4094 7776"), std::string::npos) << Registers();
  Keys("s");
  ExpectExitZero();
}

TEST_F(Simulator, RegistrosAcceptsAAndCPInRange) {
  Short(dir);
  OpenLoaded("P", "P.TRK");
  const std::string start = e2e::ScreenText(s);
  Do("g");
  EXPECT_TRUE(Has(13, "│      MODIFICACION DE REGISTRO       │"));
  Do("a\r");  // lower case is not a register
  EXPECT_TRUE(Has(18, "│ Valor incorrecto. Pulse :           │"));
  EXPECT_TRUE(Has(19, "│   - <RC> para volver a probar       │"));
  EXPECT_TRUE(Has(20, "│   - <ESC> cancelar operación.       │"));
  Do(Key::Enter);  // try again: the dialog empty
  EXPECT_FALSE(Has(18, "Valor incorrecto"));
  EXPECT_TRUE(Has(14, "│Registro a modificar :               │"));
  Do("cp\r");
  EXPECT_TRUE(Has(18, "Valor incorrecto"));
  Do(Key::Esc);  // cancel
  EXPECT_EQ(e2e::ScreenText(s), start);
  for (const char* refused : {"gA\r4096\r", "gCP\r512\r"}) {
    Do(refused);
    EXPECT_TRUE(Has(18, "Valor incorrecto")) << refused;
    Do(Key::Esc);
  }
  EXPECT_EQ(e2e::ScreenText(s), start);
  Do("gA\r4095\r");
  EXPECT_EQ(Registers(), "CP :    0 0000   A : 4095 7777");
  Do("gCP\r511\r");
  EXPECT_EQ(Registers(), "CP :  511 0777   A : 4095 7777");
  EXPECT_TRUE(Has(7, "[511]"));
  EXPECT_TRUE(Has(8, "[  0]"));
  Keys("s");
  ExpectExitZero();
}

TEST_F(Simulator, ComienzoContenidoAndTheMemoryCursor) {
  Short(dir);
  OpenLoaded("P", "P.TRK");
  auto bright = [&](int row) { return e2e::PcForeground(e2e::CellAt(s, 64, row)) == 15; };
  EXPECT_TRUE(bright(8));
  // Arrows and the capital letters of their scan codes.
  Do(Key::Down);
  Do(Key::Down);
  Do("P");
  EXPECT_TRUE(bright(11));
  EXPECT_FALSE(bright(8));
  Do(Key::Up);
  Do("H");
  EXPECT_TRUE(bright(9));
  Do("hp");  // lower case does nothing
  EXPECT_TRUE(bright(9));
  // Contenido on address 1.
  Do("c");
  EXPECT_TRUE(Has(9, "│ Nuevo contenido para la posición [  1] :       │"));
  Do("4096\r");
  EXPECT_TRUE(Has(13, "│ Valor incorrecto. Pulse <ESC> para volver al menú. │"));
  Do(Key::Esc);
  Do("c4095\r");
  EXPECT_TRUE(Has(9, "[  1]│ 4095 7777"));
  EXPECT_TRUE(Has(8, "[  1]│7777│HALT"));
  // A word shown after the wrap from 511 to 0 changes there at once.
  Do("gCP\r510\r");
  EXPECT_TRUE(Has(7, "[510]"));
  Do(Key::Up);  // address 0
  Do("c2560\r");
  EXPECT_TRUE(Has(9, "[  0]│5000│CLR"));
  // Comienzo: 498 shows 498 to 511 with the first row selected; 499 is refused.
  Do("m498\r");
  EXPECT_TRUE(Has(8, "[498]"));
  EXPECT_TRUE(Has(21, "[511]"));
  EXPECT_TRUE(bright(8));
  Do("m499\r");
  EXPECT_TRUE(Has(13, "│ Posición incorrecta. Pulse <ESC> para volver al menú. │"));
  Do(Key::Esc);
  EXPECT_TRUE(Has(8, "[498]"));
  Keys("s");
  ExpectExitZero();
}

TEST_F(Simulator, OtroProgramaLoadsAnotherFromAFreshStart) {
  Short(dir);
  WriteProgram(dir, "Q", {Code("        HALT", Op(HALT, 5))});
  OpenLoaded("P", "P.TRK");
  Do("j");
  EXPECT_TRUE(Has(3, "TARKINO  SE HA DETENIDO"));
  Do(Key::End);  // O
  EXPECT_TRUE(Has(13, "Nombre del fichero fuente (.TRK) :"));
  Do("Q\r");
  EXPECT_TRUE(Has(25, "Programa : Q.TRK"));
  EXPECT_TRUE(Has(7, "[  0]│7005│HALT"));
  EXPECT_FALSE(Has(3, "SE HA DETENIDO"));
  Keys("S");
  ExpectExitZero();
}

TEST_F(Simulator, EditarEnsamblarComesBackToTheSameProgramFreshlyLoaded) {
  Short(dir);
  OpenLoaded("P", "P.TRK");
  Do("j");
  EXPECT_TRUE(Has(3, "TARKINO  SE HA DETENIDO"));
  Do("e");
  EXPECT_TRUE(e2e::ScreenText(s).find("INICIO  CLR") != std::string::npos) << e2e::ScreenText(s);
  EXPECT_FALSE(Has(2, "EJECUCION"));
  Do(Key::Esc);
  EXPECT_TRUE(Has(14, "¿ Salvar el archivo. ? (s/n)")) << e2e::ScreenText(s);
  Do("n");
  // No name prompt: the same program, loaded again, not halted.
  EXPECT_TRUE(Has(25, "Programa : P.TRK")) << e2e::ScreenText(s);
  EXPECT_FALSE(Has(3, "SE HA DETENIDO"));
  EXPECT_EQ(Registers(), "CP :    0 0000   A :    0 0000");
  Do("a");
  EXPECT_EQ(Registers(), "CP :    1 0001   A :    0 0000");
  Keys("s");
  ExpectExitZero();
}

TEST_F(Simulator, ARunIsStoppedByAKeyAndAnEndlessLoopIsReported) {
  // Three nested countdowns: hundreds of billions of instructions, no state twice.
  WriteProgram(dir, "LARGO",
               {Code("A   LD /100", Op(LD, 100)), Code("    DEC", Op(DEC)), Code("    ST /100", Op(ST, 100)),
                Code("    BZ /5", Op(BZ, 5)), Code("    BR /0", Op(BR, 0)), Code("    LD /101", Op(LD, 101)),
                Code("    DEC", Op(DEC)), Code("    ST /101", Op(ST, 101)), Code("    BZ /10", Op(BZ, 10)),
                Code("    BR /0", Op(BR, 0)), Code("    LD /102", Op(LD, 102)), Code("    DEC", Op(DEC)),
                Code("    ST /102", Op(ST, 102)), Code("    BZ /15", Op(BZ, 15)), Code("    BR /0", Op(BR, 0)),
                Code("    HALT", Op(HALT)), Code("B   BR /16", Op(BR, 16))},
               {{100, 4095}, {101, 4095}, {102, 4095}});
  OpenLoaded("LARGO", "LARGO.TRK");
  Keys("j");
  ASSERT_TRUE(WaitRow(13, "│ Ejecutando...  Pulse una tecla para detenerlo. │"));
  ASSERT_TRUE(WaitRow(14, "│ Instrucciones ejecutadas : "));
  Do("q");  // any key; it is taken, not a command
  EXPECT_TRUE(Has(14, "║│ Ejecución interrumpida. Pulse <ESC> para volver al menú. │"));
  EXPECT_FALSE(Has(13, "Ejecutando"));
  Do("a");
  EXPECT_TRUE(Has(14, "interrumpida")) << "only ESC takes the notice away";
  Do(Key::Esc);
  EXPECT_FALSE(Has(14, "interrumpida"));
  const std::string stopped = Registers();
  EXPECT_NE(stopped, "CP :    0 0000   A :    0 0000");
  // The program goes on: a step, then the loop at 16.
  Do("a");
  EXPECT_NE(Registers(), stopped);
  Do("gCP\r16\rj");
  EXPECT_TRUE(Has(13, "│  Bucle sin fin: el programa no se detendrá nunca.  │"));
  EXPECT_TRUE(Has(14, "│  entre [ 16] y [ 16], cada 1 instrucción.          │"));
  EXPECT_TRUE(Has(15, "│        Pulse <ESC> para volver al menú.            │"));
  Do(Key::Esc);
  EXPECT_TRUE(Has(7, "[ 16]│3020│BR /16  │B   BR /16"));
  Keys("s");
  ExpectExitZero();
}

}  // namespace
