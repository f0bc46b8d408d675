// tarkino-run and tarkino-asm run as a grader runs them: on the examples, on programs that
// loop or run long, with every option, on broken files and wrong command lines. What the
// tools print is compared with the machine stepped here one instruction at a time.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "assembler/assembler.h"
#include "tests/assembler/assemble_files.h"
#include "machine/machine.h"
#include "machine/word_text.h"
#include "tests/platform/test_dir.h"

namespace {

namespace fs = std::filesystem;
using machine::MakeInstruction;
using machine::Word12;

// An exitCode of -1 means that the shell did not exit normally. No test expects it, so such a run
// fails the comparison.
struct ToolRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Makes one shell word of any text. Inside single quotes the shell leaves everything alone but the
// quote itself, so that one closes the quoting, adds an escaped quote and opens it again: a'b
// becomes 'a'\''b'. The tests pass spaces and escape bytes as arguments and rely on this.
std::string Quoted(const std::string& text) {
  std::string q = "'";
  for (const char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A memory image: the words from address 0, the rest 0.
using Image = std::vector<Word12>;

// Writes `count` words, low byte first, with 0 for those past the end of `words`. All 16 bits of a
// word go out: 0xF015 becomes 15 F0. A `count` below the full memory gives a file that is too
// short on purpose.
std::string ImageBytes(const Image& words, size_t count = machine::kMemoryWords) {
  std::string bytes;
  for (size_t a = 0; a < count; ++a) {
    const Word12 w = a < words.size() ? words[a] : 0;
    bytes += static_cast<char>(w & 0xFF);
    bytes += static_cast<char>(w >> 8);
  }
  return bytes;
}

// The machine as the simulator starts it on `image`, stepped until HALT, the stop address or
// `limit` instructions.
struct Stepped {
  machine::MachineState m;
  uint64_t executed = 0;
};
// The plain model that the tools' reports are held against. The image must not be longer than
// memory, as each of its words is copied without a test. HALT counts as an executed instruction,
// so Sum() ends with 4.
Stepped StepReference(const Image& image, uint64_t limit, std::optional<uint16_t> stop = {}) {
  Stepped s;
  for (size_t a = 0; a < image.size(); ++a) s.m.Memory[a] = image[a];
  machine::ResetRegisters(s.m);
  // All three conditions are tested before an instruction runs. A stop address equal to the
  // starting CP therefore gives 0 executed instructions, and with Sum() a limit of 3 ends at CP 3
  // with the HALT not yet run.
  while (s.executed < limit && !s.m.Halted && !(stop && s.m.CP == *stop)) {
    machine::ExecuteInstruction(s.m);
    ++s.executed;
  }
  return s;
}

// Right-aligns in five columns. The largest 16-bit value, 65535, has five digits, so the
// subtraction cannot go below 0.
std::string Decimal5(uint16_t v) {
  const std::string d = std::to_string(v);
  return std::string(5 - d.size(), ' ') + d;
}

// The report lines that the machine `m` must give.
std::string RegisterLines(const machine::MachineState& m) {
  // For Sum() run to its HALT this gives "CP: 0 (0000)", "A: 42 (0052)", "Z: 0" and "Detenido:
  // sí". The order and the spacing matter, since callers compare the text byte for byte.
  return "CP: " + std::to_string(m.CP) + " (" + machine::OctalText(m.CP) + ")\nA: " +
         std::to_string(m.AC) + " (" + machine::OctalText(m.AC) + ")\nZ: " + (m.Z ? "1" : "0") +
         "\nDetenido: " + (m.Halted ? "sí" : "no") + "\n";
}

// Both ends are included: address 4 of Sum() gives "[  4]    25 0031". Addresses may have at most
// three digits, or the padding count would wrap round. The counter is wider than `to`, so the loop
// ends even for the largest `to`.
std::string MemoryLines(const machine::MachineState& m, uint16_t from, uint16_t to) {
  std::string out;
  for (uint32_t a = from; a <= to; ++a) {
    const std::string address = std::to_string(a);
    out += "[" + std::string(3 - address.size(), ' ') + address + "] " + Decimal5(m.Memory[a]) +
           " " + machine::OctalText(m.Memory[a]) + "\n";
  }
  return out;
}

constexpr const char* kHaltText = "Resultado: HALT\n";
constexpr const char* kReachedText = "Resultado: dirección alcanzada\n";
constexpr const char* kLimitText = "Resultado: límite de pasos\n";
constexpr const char* kLoopText = "Resultado: Bucle sin fin: el programa no se detendrá nunca.\n";
constexpr const char* kUsageLine =
    "uso: tarkino-run NOMBRE [--max-steps N] [--until DIRECCION] [--set DESTINO=VALOR]...\n"
    "       [--ac VALOR] [--cp DIRECCION] [--dump DESDE-HASTA|ETIQUETA[+N]]... [--json]\n"
    "       [--trace FICHERO [--trace-from N]]\n";

// A loop of three instructions round an address counter that never comes back within a
// million instructions: N counts down, and every time it passes 0 so does K.
Image Counters() {
  using namespace machine;
  // While N is not yet 0 a round takes five instructions, through the BR at 4. With N at 7, the
  // seventh round stores 0, takes the BZ and goes on to count K down, eight instructions in all. N
  // needs 4096 rounds to come back and K steps once in that time, so the whole state repeats only
  // after 4096 * 4096 rounds, far beyond any limit used here.
  return {
      MakeInstruction(kLD, 9),   // 0 L: A := N
      MakeInstruction(kDEC, 0),  // 1
      MakeInstruction(kST, 9),   // 2 N := A
      MakeInstruction(kBZ, 5),   // 3
      MakeInstruction(kBR, 0),   // 4
      MakeInstruction(kLD, 10),  // 5 A := K
      MakeInstruction(kDEC, 0),  // 6
      MakeInstruction(kST, 10),  // 7 K := A
      MakeInstruction(kBR, 0),   // 8
      7,                         // 9 N
      0,                         // 10 K
  };
}

// A run whose pace changes: a tight loop of three instructions until A has gone round from 0
// to 0, then laps of 503 ADDs from address 8 to 510 and a branch back, whose AC repeats only
// after 4096 laps. A run paced on the first part is far off in the second.
Image PaceChange() {
  using namespace machine;
  // A starts at 0 and needs 4096 DECs to be 0 again. That is 4095 full rounds of three
  // instructions, then DEC and the taken BZ, 12287 in all, and the BR at 3 is number 12288. Each
  // later lap takes 504 instructions and adds 503 to A. As 503 is odd, A at the start of a lap
  // repeats only after 4096 laps.
  Image image(machine::kMemoryWords, MakeInstruction(kADD, 4));
  image[0] = MakeInstruction(kDEC, 0);
  image[1] = MakeInstruction(kBZ, 3);
  image[2] = MakeInstruction(kBR, 0);
  image[3] = MakeInstruction(kBR, 8);
  // The word that every ADD reads. The branch at 3 goes to 8, so addresses 4 to 7 are never
  // executed.
  image[4] = 1;
  image[5] = image[6] = image[7] = 0;
  image[511] = MakeInstruction(kBR, 8);
  return image;
}

// R := 25 + 17, as SUMA does: LD, ADD, ST, HALT.
Image Sum() {
  using namespace machine;
  // Instructions at 0 to 3, operands at 4 and 5, result at 6. The test tables depend on this
  // layout: CP is 3 after three instructions, when the sum is already stored, and the HALT is the
  // fourth.
  return {MakeInstruction(kLD, 4), MakeInstruction(kADD, 5), MakeInstruction(kST, 6),
          MakeInstruction(kHALT, 0), 25, 17, 0};
}

constexpr const char* kBadDump =
    "--dump necesita DESDE-HASTA, direcciones de 0 a 511 con DESDE no mayor que HASTA, o ETIQUETA[+N]";

// Gives each test a scratch folder in which both tools run, so file names in arguments and
// messages are relative to it. Tests put their images and sources there first, then start a tool
// and compare its exit code and its two output streams. The captures out.txt and err.txt live in
// the same folder and are overwritten by the next run.
class RunTool : public ::testing::Test {
 protected:
  testing_support::ScratchDir dir;

  // Standard output goes to `out` when given, else to a file read back.
  ToolRun Tool(const char* tool, const std::vector<std::string>& arguments, const char* out = nullptr) {
    // A tool that waits on a file (a FIFO) is ended by the timeout, and fails the test.
    std::string command = "cd " + Quoted(dir.path.string()) + " && timeout 30 " + Quoted(tool);
    for (const std::string& a : arguments) command += " " + Quoted(a);
    // Standard error always goes to the file, so a message can be checked even when standard
    // output is sent to a device.
    command += " >" + Quoted(out ? out : dir / "out.txt") + " 2>" + Quoted(dir / "err.txt");
    const int status = std::system(command.c_str());
    ToolRun run;
    // A tool stopped by the timeout gives 124, a code that no test here expects.
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    // With `out` given nothing is read back: out.txt could still hold the output of an earlier
    // run.
    if (!out) run.out = testing_support::ReadBytes(dir.path / "out.txt");
    run.err = testing_support::ReadBytes(dir.path / "err.txt");
    return run;
  }
  // The tool's path is used after the change of folder, so a relative path would be looked up from
  // the scratch folder.
  ToolRun Run(const std::vector<std::string>& arguments, const char* out = nullptr) {
    return Tool(TARKINO_RUN_TOOL, arguments, out);
  }
  ToolRun Asm(const std::string& name) { return Tool(TARKINO_ASM_TOOL, {name}); }
  ToolRun AsmWith(const std::vector<std::string>& arguments, const char* out = nullptr) {
    return Tool(TARKINO_ASM_TOOL, arguments, out);
  }

  // Creates the folders in the name first, which the names with "sub/dir/" need. The image is
  // padded with zeros to the full memory, so a short list of words still makes a complete object
  // file.
  void WriteImage(const std::string& name, const Image& image) {
    fs::create_directories((dir.path / name).parent_path());
    testing_support::WriteBytes(dir.path / name, ImageBytes(image));
  }
  // Writes the text as it stands, without padding or changes to line ends. That also makes it fit
  // for an object file that has to be too short.
  void Source(const std::string& name, const std::string& text) {
    testing_support::WriteBytes(dir.path / name, text);
  }
  bool Exists(const std::string& name) const { return fs::exists(dir.path / name); }
};

fs::path ExamplesDir() { return fs::path(TARKINO_SOURCE_ROOT) / "examples"; }

// Reads back the image the assembler wrote.
Image ImageFile(const fs::path& path) {
  const std::string bytes = testing_support::ReadBytes(path);
  Image image;
  // Takes two bytes a word and stops at the size of memory. A single byte left at the end is
  // dropped.
  for (size_t at = 0; at + 1 < bytes.size() && image.size() < machine::kMemoryWords; at += 2) {
    // The casts to uint8_t come first because char may be signed: a low byte of 0x90 would
    // otherwise widen to 0xFF90 and spoil the high half of the word.
    image.push_back(static_cast<Word12>(static_cast<uint8_t>(bytes[at]) |
                                        (static_cast<uint8_t>(bytes[at + 1]) << 8)));
  }
  return image;
}

TEST_F(RunTool, ExamplesAssembleAndRunToHalt) {
  struct Example {
    const char* name;
    uint16_t a;
    // The map sorts by address, whatever order the table is written in. RESERVA's words are
    // therefore dumped as 8, 9, 11, 12, 100, and the expected text below is built in that same
    // order.
    std::map<uint16_t, uint16_t> memory;  // words the example's comments promise
  } examples[] = {
      {"CUENTA", 0, {{6, 0}}},
      {"SUMA", 42, {{6, 42}}},
      {"MULT", 42, {{13, 0}, {14, 42}}},
      {"SUMAVEC", 43, {{6, 01027}, {16, 0}, {17, 43}}},
      {"RESERVA", 312, {{100, 312}, {8, 312}, {9, 0}, {11, 0}, {12, 07777}}},
  };
  // Only sources are copied, so each object image that is run was made by the assembler in this
  // test, and the examples folder itself is not written to.
  for (const fs::path& source : fs::directory_iterator(ExamplesDir())) {
    if (source.extension() == ".TRK") fs::copy_file(source, dir.path / source.filename());
  }
  for (const Example& e : examples) {
    SCOPED_TRACE(e.name);
    const ToolRun assembled = Asm(e.name);
    ASSERT_EQ(assembled.exitCode, 0) << assembled.out << assembled.err;
    EXPECT_EQ(assembled.out, "Ensamblado correcto.\n");
    EXPECT_TRUE(Exists(std::string(e.name) + ".LNK"));

    std::vector<std::string> arguments = {e.name};
    // A single address after --dump is a range of one word.
    for (const auto& [address, value] : e.memory) {
      arguments.push_back("--dump");
      arguments.push_back(std::to_string(address));
    }
    const ToolRun run = Run(arguments);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");

    // The reference runs the very image that the tool loaded, so the comparison covers the run,
    // and the values in the table cover what the assembler produced. The bound makes an example
    // that no longer halts fail at the next line and not hang the test.
    const Stepped reference = StepReference(ImageFile(dir.path / (std::string(e.name) + ".OBJ")), 1000000);
    ASSERT_TRUE(reference.m.Halted);
    // The machine's HALT leaves CP at 0, so the report shows 0 and not the address of the HALT.
    EXPECT_EQ(reference.m.CP, 0);
    EXPECT_EQ(reference.m.AC, e.a);
    std::string memory;
    for (const auto& [address, value] : e.memory) {
      EXPECT_EQ(reference.m.Memory[address], value) << "address " << address;
      memory += MemoryLines(reference.m, address, address);
    }
    EXPECT_EQ(run.out, RegisterLines(reference.m) + "Instrucciones: " +
                           std::to_string(reference.executed) + "\n" + kHaltText + memory);
  }

  // The example with errors lists them as the editor does and leaves nothing to run.
  const ToolRun assembled = Asm("ERRORES");
  EXPECT_EQ(assembled.exitCode, 1);
  // rfind with position 0 can match only at the start, so this asks whether the output begins with
  // the text.
  EXPECT_EQ(assembled.out.rfind("*** ERROR *** en linea nº 3 : Código de operación incorrecto.", 0), 0u)
      << assembled.out;
  size_t lines = 0;
  // Stepping `at` past the start of each hit lets the next find move on; without it the same line
  // would be found for ever.
  for (size_t at = 0; (at = assembled.out.find("*** ERROR *** en linea nº ", at)) != std::string::npos; ++at) {
    ++lines;
  }
  EXPECT_EQ(lines, 6u);
  // With no object image left behind, running the name must end as it does for any missing file.
  EXPECT_FALSE(Exists("ERRORES.OBJ"));
  const ToolRun run = Run({"ERRORES"});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "No existe el fichero ERRORES.OBJ\n");
}

TEST_F(RunTool, ReportsOfOneProgramAsTextAndAsJson) {
  WriteImage("SUMA.OBJ", Sum());
  ToolRun run = Run({"SUMA", "--dump", "4-6"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out,
            "CP: 0 (0000)\n"
            "A: 42 (0052)\n"
            "Z: 0\n"
            "Detenido: sí\n"
            "Instrucciones: 4\n"
            "Resultado: HALT\n"
            "[  4]    25 0031\n"
            "[  5]    17 0021\n"
            "[  6]    42 0052\n");

  // Stopping at 3 leaves the HALT unexecuted: 3 instructions and "halted" false, yet word 6
  // already holds 42 because the ST at 2 has run. Both spellings of an option's value,
  // "--dump=5-6" and "--until 3", are used.
  run = Run({"SUMA", "--json", "--dump=5-6", "--until", "3"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out,
            "{\"cp\":3,\"a\":42,\"z\":false,\"halted\":false,\"outcome\":\"reached_address\","
            "\"executed\":3,\"memory\":[{\"address\":5,\"value\":17,\"octal\":\"0021\"},"
            "{\"address\":6,\"value\":42,\"octal\":\"0052\"}]}\n");

  // Every outcome gives a JSON document that a standard parser takes.
  WriteImage("BUCLE.OBJ", {MakeInstruction(machine::kBR, 0)});
  WriteImage("CONTAR.OBJ", Counters());
  // One command for each outcome at least: HALT, a reached address, an endless loop and the step
  // limit.
  const std::vector<std::vector<std::string>> commands = {
      {"SUMA", "--json"},
      {"SUMA", "--json", "--until", "2", "--dump", "0-511"},
      {"BUCLE", "--json", "--dump", "0"},
      {"CONTAR", "--json", "--max-steps", "1000"},
  };
  for (const auto& arguments : commands) {
    run = Run(arguments);
    // The exit code may well be 4 or 5 here. Only 2 is ruled out, as a refused command line prints
    // no document to parse.
    ASSERT_NE(run.exitCode, 2) << arguments[0] << ": " << run.err;
    testing_support::WriteBytes(dir.path / "report.json", run.out);
    // The parser exits with a code other than 0 on malformed input. The test needs python3 on the
    // machine.
    const std::string check = "python3 -m json.tool " + Quoted(dir / "report.json") + " >/dev/null";
    EXPECT_EQ(std::system(check.c_str()), 0) << run.out;
  }
}

TEST_F(RunTool, EndlessLoopsAreFoundAndNeverEnd) {
  using namespace machine;
  // Each program comes back to an earlier state of registers and memory. In the last case a lap is
  // 512 DECs, so A is back at its first value after 8 laps, 4096 instructions. The cases with
  // options show that neither an address outside the loop nor a limit that is far off hides the
  // loop.
  struct Case {
    const char* what;
    Image image;
    std::vector<std::string> options;
  } cases[] = {
      {"a branch to itself", {MakeInstruction(kBR, 0)}, {}},
      // Y is written twice in every round, and each round leaves memory as it found it.
      {"a loop that writes memory and puts it back",
       {MakeInstruction(kLD, 5), MakeInstruction(kST, 6), MakeInstruction(kCLR, 0),
        MakeInstruction(kST, 6), MakeInstruction(kBR, 0), 5, 0},
       {}},
      {"an address that is never reached", {MakeInstruction(kBR, 0)}, {"--until", "5"}},
      {"a loop found within a step limit", {MakeInstruction(kBR, 0)}, {"--max-steps", "1000000"}},
      // A walk of the whole memory: CP wraps from 511 to 0 with A counting down.
      {"a run round all of memory", Image(machine::kMemoryWords, MakeInstruction(kDEC, 0)), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteImage("P.OBJ", c.image);
    std::vector<std::string> arguments = {"P"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ToolRun run = Run(arguments);
    EXPECT_EQ(run.exitCode, 5) << run.err;
    EXPECT_NE(run.out.find("Detenido: no\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(kLoopText), std::string::npos) << run.out;
    // The count and the registers are those of the machine stepped as far.
    const size_t at = run.out.find("Instrucciones: ");
    ASSERT_NE(at, std::string::npos);
    // 15 is the length of "Instrucciones: ", and the conversion stops at the line end. The test
    // does not fix how soon a loop must be noticed: it takes the tool's own count and steps the
    // reference just as far.
    const uint64_t executed = std::stoull(run.out.substr(at + 15));
    const Stepped reference = StepReference(c.image, executed);
    EXPECT_EQ(run.out.substr(0, at), RegisterLines(reference.m));
    // The same command again, now as JSON, must name the same outcome.
    arguments.push_back("--json");
    EXPECT_NE(Run(arguments).out.find("\"outcome\":\"endless_loop\""), std::string::npos);
  }
}

TEST_F(RunTool, StepLimitIsExact) {
  struct Case {
    const char* what;
    Image image;
    // Those for the counters include values round 4096, where a 12-bit word comes full circle.
    // Those for the changing pace begin at 12288, the exact end of its first part, and go on into
    // the laps.
    std::vector<uint64_t> limits;
  } cases[] = {
      {"counters", Counters(), {1, 2, 3, 4, 5, 4095, 4096, 4097, 8193, 100000, 1000003}},
      {"a pace that changes", PaceChange(), {12288, 12300, 20000, 16385, 60000, 300001}},
  };
  for (const Case& c : cases) {
    for (const uint64_t limit : c.limits) {
      SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(limit) + " steps");
      WriteImage("P.OBJ", c.image);
      const ToolRun run = Run({"P", "--max-steps", std::to_string(limit), "--dump", "0-511"});
      EXPECT_EQ(run.exitCode, 4) << run.err;
      const Stepped reference = StepReference(c.image, limit);
      // A program that halted would end for another reason, and the limit would not be tested.
      ASSERT_FALSE(reference.m.Halted);
      // Registers and all of memory must agree. One instruction too many or too few leaves CP
      // somewhere else, since neither program has a branch to itself.
      EXPECT_EQ(run.out, RegisterLines(reference.m) + "Instrucciones: " + std::to_string(limit) +
                             "\n" + kLimitText + MemoryLines(reference.m, 0, 511));
    }
  }
}

TEST_F(RunTool, HaltAddressAndLimitMeet) {
  WriteImage("SUMA.OBJ", Sum());
  // `executed` and `outcome` follow from the layout of Sum(), where three instructions lead to CP
  // 3 and the fourth halts. When the address and the limit are met together, after 3 instructions,
  // the address wins: exit code 0, not 4.
  struct Case {
    std::vector<std::string> options;
    int exitCode;
    uint64_t executed;
    std::optional<uint16_t> stop;
    const char* outcome;
  } cases[] = {
      {{"--max-steps", "3"}, 4, 3, {}, kLimitText},
      {{"--max-steps", "4"}, 0, 4, {}, kHaltText},  // the HALT is the last allowed instruction
      {{"--max-steps", "5"}, 0, 4, {}, kHaltText},
      {{"--until", "0"}, 0, 0, 0, kReachedText},  // CP is tested before the first instruction
      {{"--until", "3"}, 0, 3, 3, kReachedText},
      {{"--until", "3", "--max-steps", "3"}, 0, 3, 3, kReachedText},
      {{"--max-steps", "2", "--until", "3"}, 4, 2, 3, kLimitText},
      {{"--until", "400"}, 0, 4, 400, kHaltText},  // HALT comes first
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"SUMA"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    // Each case needs at least two options, as both are read here.
    SCOPED_TRACE(arguments[1] + " " + arguments[2]);
    const ToolRun run = Run(arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    // The expected count serves as the limit, so the reference cannot run past it. The next check
    // shows that it did not stop earlier either, which would mean a wrong entry in the table.
    const Stepped reference = StepReference(Sum(), c.executed, c.stop);
    EXPECT_EQ(reference.executed, c.executed);
    EXPECT_EQ(run.out, RegisterLines(reference.m) + "Instrucciones: " + std::to_string(c.executed) +
                           "\n" + c.outcome);
  }
}

TEST_F(RunTool, DumpShowsWordsAsStored) {
  Image image = Sum();
  // Fills up with zeros, so 299 is a known 0 and 300 and 511 can be set.
  image.resize(machine::kMemoryWords);
  image[511] = 07777;
  image[300] = 0xF015;  // a hand-made file: all 16 bits are kept
  WriteImage("P.OBJ", image);
  const ToolRun run = Run({"P", "--dump", "511", "--dump", "299-300", "--dump=0-0"});
  EXPECT_EQ(run.exitCode, 0);
  // Ranges appear in the order they were asked for, not by address. Word 300 needs five decimal
  // and six octal digits, 61461 and 170025, because it is more than 12 bits wide. Word 0 is the LD
  // of address 4: 512 + 4 = 516, or 1004 in octal.
  EXPECT_NE(run.out.find(kHaltText +
                         std::string("[511]  4095 7777\n[299]     0 0000\n[300] 61461 170025\n"
                                     "[  0]   516 1004\n")),
            std::string::npos)
      << run.out;
}

TEST_F(RunTool, NameRuleOfTheProgram) {
  // The extension is dropped, the last part of the name is cut to eight characters and .OBJ is
  // added, while the folder and the letter case stay. So "sub/dir/LONGNAME12.x" loses ".x", then
  // "12", and becomes "sub/dir/LONGNAME.OBJ".
  struct Case {
    const char* argument;
    const char* object;
  } cases[] = {
      {"suma.trk", "suma.OBJ"},
      {"ABCDEFGHIJKL", "ABCDEFGH.OBJ"},
      {"sub/dir/LONGNAME12.x", "sub/dir/LONGNAME.OBJ"},
      {"./P.OBJ", "./P.OBJ"},
  };
  for (const Case& c : cases) {
    WriteImage(c.object, Sum());
    const ToolRun run = Run({c.argument});
    EXPECT_EQ(run.exitCode, 0) << c.argument << ": " << run.err;
    // Removed so that a later case can find only its own file.
    fs::remove(dir.path / c.object);
  }
}

// The tools find a program's files as the simulator does, whatever the case of the file
// part, suffix included: a name typed in capitals opens mult.trk and mult.obj.
TEST_F(RunTool, FilesAreFoundWhateverTheirCase) {
  fs::copy_file(ExamplesDir() / "MULT.TRK", dir.path / "mult.trk");
  const ToolRun assembled = Asm("MULT");
  ASSERT_EQ(assembled.exitCode, 0) << assembled.out << assembled.err;
  EXPECT_EQ(assembled.out, "Ensamblado correcto.\n");
  EXPECT_FALSE(Exists("MULT.TRK")) << "no empty source beside the student's";
  ASSERT_TRUE(Exists("MULT.OBJ"));
  fs::rename(dir.path / "MULT.OBJ", dir.path / "mult.obj");
  for (const char* name : {"MULT", "Mult"}) {
    SCOPED_TRACE(name);
    const ToolRun run = Run({name, "--dump=P"});  // a label: the source is read too
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("[ 14]    42 0052\n"), std::string::npos) << run.out;
  }
  // Two spellings and neither exact: no file is guessed.
  fs::copy_file(dir.path / "mult.obj", dir.path / "Mult.obj");
  EXPECT_EQ(Run({"MULT"}).err, "No existe el fichero MULT.OBJ\n");
}

TEST_F(RunTool, FileFailuresEndWithTheirMessage) {
  // That is 1000 bytes.
  Source("CORTO.OBJ", ImageBytes(Sum(), 500));  // 500 words: a short read
  fs::create_directory(dir.path / "CARPETA.OBJ");
  struct Case {
    const char* argument;
    const char* message;
  } cases[] = {
      {"NADA", "No existe el fichero NADA.OBJ\n"},
      {"nodir/P", "No existe el fichero nodir/P.OBJ\n"},
      {"CORTO", "*** ERROR FATAL *** en acceso a periférico.        \n"},
      {"CARPETA", "*** ERROR FATAL *** : Acceso a fichero denegado.   \n"},
  };
  for (const Case& c : cases) {
    // Either option, for a text report and for a JSON one: a failed load must leave standard
    // output empty in both, without even the start of a report.
    for (const char* json : {"--dump=0-3", "--json"}) {
      const ToolRun run = Run({c.argument, json});
      EXPECT_EQ(run.exitCode, 3) << c.argument;
      EXPECT_EQ(run.err, c.message) << c.argument;
      EXPECT_EQ(run.out, "") << c.argument;
    }
  }

  // A report that cannot be written is a failure too, not a result.
  WriteImage("SUMA.OBJ", Sum());
  // Every write to /dev/full fails with "no space left", which the tool has to notice and turn
  // into exit code 3.
  for (const char* json : {"--dump=0-511", "--json"}) {
    const ToolRun run = Run({"SUMA", json}, "/dev/full");
    EXPECT_EQ(run.exitCode, 3) << json;
    EXPECT_EQ(run.err, "*** ERROR FATAL *** : Disco lleno.                 \n") << json;
  }
}

TEST_F(RunTool, NamesAreEchoedWithoutControlBytes) {
  struct Case {
    std::vector<std::string> arguments;
    const char* err;
  } cases[] = {
      {{"\x1b]0;x\a\x1b[2J"}, "No existe el fichero ?]0;x??[.OBJ\n"},
      {{"P", "\x1b[31m"}, "tarkino-run: sobra el argumento ?[31m\n"},
      {{"P", "--\x1b[31m"}, "tarkino-run: opción desconocida --?[31m\n"},
  };
  for (const Case& c : cases) {
    const ToolRun run = Run(c.arguments);
    // Only the start is compared, because the usage follows the message in the last two cases.
    EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
  }
}

TEST_F(RunTool, WrongCommandLinesShowTheUsage) {
  // The program exists, so a refusal can come only from the command line.
  WriteImage("P.OBJ", Sum());
  // Some entries sit on an edge. 18446744073709551616 is 2 to the 64th, one more than 64 bits
  // hold. In "--max-steps=" the value is the empty text after the sign, and the 5 that follows
  // does not stand in for it. "-3" after --dump is taken as its value and then refused as a range.
  // ".OBJ" has nothing before the dot, so it counts as no name.
  struct Case {
    std::vector<std::string> arguments;
    const char* problem;
  } cases[] = {
      {{}, "falta el NOMBRE del programa"},
      {{"--json"}, "falta el NOMBRE del programa"},
      {{".OBJ"}, "falta el NOMBRE del programa"},
      {{"P", "Q"}, "sobra el argumento Q"},
      {{"P", "--steps", "5"}, "opción desconocida --steps"},
      {{"P", "-x"}, "opción desconocida -x"},
      {{"P", "--json=no"}, "opción desconocida --json=no"},
      {{"P", "--max-steps"}, "falta el valor de --max-steps"},
      {{"P", "--max-steps", "0"}, "--max-steps necesita un número entero positivo"},
      {{"P", "--max-steps", "-5"}, "--max-steps necesita un número entero positivo"},
      {{"P", "--max-steps", "1e6"}, "--max-steps necesita un número entero positivo"},
      {{"P", "--max-steps", "18446744073709551616"}, "--max-steps necesita un número entero positivo"},
      {{"P", "--max-steps=", "5"}, "--max-steps necesita un número entero positivo"},
      {{"P", "--max-steps", "5", "--max-steps", "6"}, "opción repetida --max-steps"},
      {{"P", "--until", "512"}, "--until necesita una dirección de 0 a 511 o una etiqueta"},
      {{"P", "--until", " 5"}, "--until necesita una dirección de 0 a 511 o una etiqueta"},
      {{"P", "--until", "3", "--until", "4"}, "opción repetida --until"},
      {{"P", "--dump"}, "falta el valor de --dump"},
      {{"P", "--dump", "5-4"}, kBadDump},
      {{"P", "--dump", "0-512"}, kBadDump},
      {{"P", "--dump", "3-"}, kBadDump},
      {{"P", "--dump", "-3"}, kBadDump},
      {{"P", "--dump", "1-2-3"}, kBadDump},
  };
  for (const Case& c : cases) {
    const ToolRun run = Run(c.arguments);
    EXPECT_EQ(run.exitCode, 2) << c.problem;
    // The whole of standard error is compared, so just one problem is reported before the usage.
    EXPECT_EQ(run.err, std::string("tarkino-run: ") + c.problem + "\n" + kUsageLine);
    EXPECT_EQ(run.out, "") << c.problem;
  }

  // Help goes to standard output; "--" lets a name begin with "-".
  ToolRun run = Run({"--help"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out.rfind(kUsageLine, 0), 0u);
  EXPECT_EQ(run.err, "");
  WriteImage("-P.OBJ", Sum());
  // "-P" after "--" is a name, so the tool loads -P.OBJ.
  run = Run({"--json", "--", "-P"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
}

}  // namespace

namespace {

// Every file of a folder with its bytes, but the tool's captured output: what a tool that must
// write nothing leaves as it was.
std::map<std::string, std::string> FolderContents(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name == "out.txt" || name == "err.txt") continue;  // the test's own capture of the tool
    // The key is the path within the folder, so comparing two maps shows files added, removed or
    // changed. Anything but a regular file gets a fixed text, as reading a folder or a FIFO would
    // fail or wait.
    files[fs::relative(e.path(), folder).string()] =
        e.is_regular_file() ? testing_support::ReadBytes(e.path()) : std::string("<no es fichero>");
  }
  return files;
}

// The symbols of a source as the real assembler gives them, assembled in a folder of its own.
std::map<std::string, size_t> ReferenceSymbols(const std::string& sourceText) {
  testing_support::ScratchDir scratch;
  testing_support::WriteBytes(scratch.path / "R.TRK", sourceText);
  assembler::Assembly s;
  EXPECT_EQ(assembler_check::AssembleFiles(scratch / "R", s), 0);
  EXPECT_TRUE(s.Errors.empty());
  std::map<std::string, size_t> symbols;
  for (const auto& e : s.Symbols) {
    if (e.Defined) symbols[e.Name] = e.Value;
  }
  return symbols;
}

}  // namespace

TEST_F(RunTool, SetAndDumpByLabelAgreeWithSteppingTheMachine) {
  const std::string source = testing_support::ReadBytes(ExamplesDir() / "MULT.TRK");
  Source("MULT.TRK", source);
  ASSERT_EQ(Asm("MULT").exitCode, 0);
  const Image image = ImageFile(dir.path / "MULT.OBJ");
  const std::map<std::string, size_t> symbol = ReferenceSymbols(source);
  // at() throws when a label is missing, which ends the test and spares it a wrong address.
  const size_t x = symbol.at("X"), y = symbol.at("Y"), p = symbol.at("P");
  // One case below sets "Y+1" and expects P to change, which holds only while P comes right after
  // Y.
  ASSERT_EQ(p, y + 1);

  struct Case {
    std::vector<std::string> options;
    std::map<size_t, Word12> memory;  // what the options set
    // Empty means that the option is not given and the register keeps its value from the reset.
    std::optional<Word12> ac;
    std::optional<uint16_t> cp;
  } cases[] = {
      {{"--set", "X=3", "--set", "Y=4"}, {{x, 3}, {y, 4}}, {}, {}},
      {{"--set=X=7", "--set", "Y=0"}, {{x, 7}, {y, 0}}, {}, {}},
      // Octal as the screens show it, an address in octal, a label's neighbour.
      {{"--set", "X=0014o", "--set", std::to_string(y) + "=2", "--set", "Y+1=0012o"}, {{x, 12}, {y, 2}, {p, 10}}, {}, {}},
      {{"--set", "/X=4095", "--set", "Y=1"}, {{x, 4095}, {y, 1}}, {}, {}},
      // The last setting of a word wins; registers at the start.
      {{"--set", "Y=9", "--set", "Y=2", "--ac", "5", "--cp", "BUCLE"}, {{y, 2}}, 5, static_cast<uint16_t>(symbol.at("BUCLE"))},
      {{"--cp", "FIN", "--ac", "7777o"}, {}, 4095, static_cast<uint16_t>(symbol.at("FIN"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[1]);
    // Taken after the assembly and before the run, so the comparison covers only what tarkino-run
    // does.
    const auto before = FolderContents(dir.path);
    std::vector<std::string> arguments = {"MULT"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    for (const char* dump : {"X", "Y", "P", "P+1", "BUCLE+2"}) {
      arguments.push_back("--dump");
      arguments.push_back(dump);
    }
    const ToolRun run = Run(arguments);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Labels come from the source read in memory: no file is written or changed.
    EXPECT_TRUE(FolderContents(dir.path) == before);

    // This builds the start state by hand, since StepReference has no way to set registers.
    // Settings go in as they end up: for "Y=9" and then "Y=2" the table holds just the 2.
    Image start = image;
    start.resize(machine::kMemoryWords);
    for (const auto& [address, value] : c.memory) start[address] = value;
    Stepped reference;
    for (size_t a = 0; a < start.size(); ++a) reference.m.Memory[a] = start[a];
    // The reset comes before AC and CP are set; after them it would undo both.
    machine::ResetRegisters(reference.m);
    if (c.ac) reference.m.AC = *c.ac;  // Z stays as the reset left it, as in the simulator
    if (c.cp) reference.m.CP = *c.cp;
    // The bound keeps a wrong start state from looping for ever, and the check after it then
    // fails.
    while (!reference.m.Halted && reference.executed < 1000000) {
      machine::ExecuteInstruction(reference.m);
      ++reference.executed;
    }
    ASSERT_TRUE(reference.m.Halted);
    const uint16_t bucle2 = static_cast<uint16_t>(symbol.at("BUCLE") + 2);
    EXPECT_EQ(run.out, RegisterLines(reference.m) + "Instrucciones: " + std::to_string(reference.executed) +
                           "\n" + kHaltText + MemoryLines(reference.m, x, x) + MemoryLines(reference.m, y, y) +
                           MemoryLines(reference.m, p, p) + MemoryLines(reference.m, p + 1, p + 1) +
                           MemoryLines(reference.m, bucle2, bucle2));
  }
  // The product the teacher asks for.
  const ToolRun run = Run({"MULT", "--set", "X=3", "--set", "Y=4", "--dump", "P", "--json"});
  // 3 * 4 = 12. The comma in the searched text keeps a value such as 120 from matching.
  EXPECT_NE(run.out.find("{\"address\":" + std::to_string(p) + ",\"value\":12,"), std::string::npos) << run.out;
  // --until takes a label too.
  const ToolRun until = Run({"MULT", "--until", "FIN"});
  EXPECT_EQ(until.exitCode, 0);
  // The blank after the number keeps a longer number with the same first digits from matching.
  EXPECT_NE(until.out.find("CP: " + std::to_string(symbol.at("FIN")) + " "), std::string::npos) << until.out;
}

TEST_F(RunTool, LabelsThatCannotBeTrusted) {
  const std::string source = testing_support::ReadBytes(ExamplesDir() / "MULT.TRK");
  Source("MULT.TRK", source);
  ASSERT_EQ(Asm("MULT").exitCode, 0);
  const std::string usage = std::string(kUsageLine);
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string err;
  } cases[] = {
      {{"MULT", "--set", "Q=1"}, 2, "tarkino-run: la etiqueta Q no está definida en MULT.TRK\n" + usage},
      {{"MULT", "--dump", "x"}, 2, "tarkino-run: la etiqueta x no está definida en MULT.TRK\n" + usage},
      {{"MULT", "--cp", "NADA"}, 2, "tarkino-run: la etiqueta NADA no está definida en MULT.TRK\n" + usage},
      {{"MULT", "--dump", "P+511"}, 2, "tarkino-run: P+511 queda fuera de la memoria (0-511)\n" + usage},
      {{"MULT", "--set", "X=4096"}, 2, std::string("tarkino-run: --set necesita DESTINO=VALOR: una dirección de 0 a "
                                                   "511, una ETIQUETA o ETIQUETA+N, y un valor de 0 a 4095\n") + usage},
      {{"MULT", "--set", "X=8o"}, 2, std::string("tarkino-run: --set necesita DESTINO=VALOR: una dirección de 0 a "
                                                 "511, una ETIQUETA o ETIQUETA+N, y un valor de 0 a 4095\n") + usage},
      {{"MULT", "--set", "X"}, 2, std::string("tarkino-run: --set necesita DESTINO=VALOR: una dirección de 0 a "
                                              "511, una ETIQUETA o ETIQUETA+N, y un valor de 0 a 4095\n") + usage},
      {{"MULT", "--ac", "o"}, 2, "tarkino-run: --ac necesita un valor de 0 a 4095\n" + usage},
      {{"MULT", "--cp", "512"}, 2, "tarkino-run: --cp necesita una dirección de 0 a 511 o una etiqueta\n" + usage},
  };
  for (const Case& c : cases) {
    const ToolRun run = Run(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments[2];
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }

  // A source saved again without a change still assembles to its image: its labels hold.
  fs::last_write_time(dir.path / "MULT.TRK", fs::last_write_time(dir.path / "MULT.OBJ") + std::chrono::seconds(5));
  EXPECT_EQ(Run({"MULT", "--dump", "P"}).exitCode, 0);
  // Labels of a source that is not the object image's own would name the wrong words.
  Source("MULT.TRK", "        HALT\r\n" + source);
  fs::last_write_time(dir.path / "MULT.TRK", fs::last_write_time(dir.path / "MULT.OBJ") + std::chrono::seconds(5));
  ToolRun run = Run({"MULT", "--dump", "P"});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.err, "MULT.OBJ es anterior a MULT.TRK: ensámblelo de nuevo con tarkino-asm\n");
  // Without labels the object image runs as before.
  EXPECT_EQ(Run({"MULT", "--dump", "14"}).exitCode, 0);

  Source("MULT.TRK", source.substr(0, source.find("        END")));
  fs::last_write_time(dir.path / "MULT.TRK", fs::last_write_time(dir.path / "MULT.OBJ") - std::chrono::seconds(5));
  run = Run({"MULT", "--dump", "P"});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.err, "MULT.TRK tiene errores: ensámblelo con tarkino-asm\n");
  fs::remove(dir.path / "MULT.TRK");
  run = Run({"MULT", "--set", "X=1"});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.err, "No existe el fichero MULT.TRK\n");
}

TEST_F(RunTool, NamesThatAreNoProgramFileAreRefusedWithoutWaiting) {
  const std::string denied = "*** ERROR FATAL *** : Acceso a fichero denegado.   \n";
  // Opening a FIFO to read waits until someone opens it to write, and nobody does here. A tool
  // that simply opened it would hang until the timeout.
  ASSERT_EQ(mkfifo((dir.path / "F.TRK").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir.path / "F.OBJ").c_str(), 0600), 0);
  fs::create_directory(dir.path / "D.TRK");
  // /dev/zero never comes to an end, so a tool that read its input to the end would not finish.
  fs::create_symlink("/dev/zero", dir.path / "Z.OBJ");
  fs::create_symlink("/dev/zero", dir.path / "Z.TRK");
  WriteImage("S.OBJ", Sum());
  // S has a good object image, and only its source is a FIFO. It is refused just because the dump
  // names a label.
  ASSERT_EQ(mkfifo((dir.path / "S.TRK").c_str(), 0600), 0);
  struct Case {
    const char* tool;
    std::vector<std::string> arguments;
  } cases[] = {
      {TARKINO_ASM_TOOL, {"F"}}, {TARKINO_ASM_TOOL, {"D"}}, {TARKINO_ASM_TOOL, {"Z"}},
      {TARKINO_RUN_TOOL, {"F"}}, {TARKINO_RUN_TOOL, {"Z"}},
      // The source is read only for its labels.
      {TARKINO_RUN_TOOL, {"S", "--dump", "X"}},
  };
  for (const Case& c : cases) {
    const ToolRun run = Tool(c.tool, c.arguments);
    EXPECT_EQ(run.exitCode, 3) << c.arguments[0];
    EXPECT_EQ(run.err, denied) << c.arguments[0];
  }
  // Refused sources must not leave a link map behind.
  EXPECT_FALSE(Exists("F.LNK"));
  EXPECT_FALSE(Exists("D.LNK"));
}

TEST_F(RunTool, AssemblerSymbolsDoubleDashAndAFullDevice) {
  const std::string source = testing_support::ReadBytes(ExamplesDir() / "MULT.TRK");
  // A name that begins with "-" can be given only after "--"; without it the tool takes it for an
  // option, as checked below.
  Source("-M.TRK", source);
  ToolRun run = AsmWith({"--symbols", "--", "-M"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Each defined name with its value in decimal and octal, in order of first appearance.
  std::string table = "Ensamblado correcto.\nSIMBOLO  DECIMAL OCTAL\n";
  // This is the order in which the names first appear in the source, neither alphabetical nor by
  // value.
  for (const char* name : {"P", "BUCLE", "Y", "FIN", "X"}) {
    const size_t value = ReferenceSymbols(source).at(name);
    const std::string decimal = std::to_string(value);
    // The name fills nine columns and the decimal value ends at the right of the next seven, under
    // "SIMBOLO  " and "DECIMAL".
    table += std::string(name) + std::string(9 - std::string(name).size(), ' ') +
             std::string(7 - decimal.size(), ' ') + decimal + " " + machine::OctalText(static_cast<uint16_t>(value)) + "\n";
  }
  EXPECT_EQ(run.out, table);
  EXPECT_TRUE(Exists("-M.OBJ"));
  // Three wrong command lines: a name taken for an option, no name at all, and one name too many.
  EXPECT_EQ(AsmWith({"-M"}).exitCode, 2);
  EXPECT_EQ(AsmWith({"--symbols"}).exitCode, 2);
  EXPECT_EQ(AsmWith({"M", "N"}).exitCode, 2);

  // EQU names keep their value, also beyond an address.
  Source("E.TRK", "K       EQU  4000\r\n        LD   /V\r\n        HALT\r\nV       DATA 1\r\n        END\r\n");
  // K takes up no word of memory, so LD is at 0, HALT at 1 and V at 2. 4000 is 7640 in octal and
  // far beyond the last address, 511, yet it is listed as it is.
  run = AsmWith({"--symbols", "E"});
  EXPECT_EQ(run.out, "Ensamblado correcto.\nSIMBOLO  DECIMAL OCTAL\nK           4000 7640\nV              2 0002\n");

  // Output that cannot be written fails as tarkino-run's does, whatever was assembled.
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--", "-M"},
                                                    std::vector<std::string>{"--symbols", "--", "-M"}}) {
    // The assembly itself can succeed in this run, so exit code 3 comes from the output alone.
    run = AsmWith(arguments, "/dev/full");
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.err, "*** ERROR FATAL *** : Disco lleno.                 \n");
  }
}

// The object image and link map on a file system that is full: the assembly fails with the
// disk-full code and leaves no partial file.
TEST_F(RunTool, AssemblerOnAFullFileSystem) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs";
  // The test gets its own view of the mounts, made private all the way down so that the new mount
  // does not spread to the rest of the system. The tool is started as a child process and so sees
  // the small file system too. The process stays in that view afterwards.
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    GTEST_SKIP() << "no mount namespace here: " << std::strerror(errno);
  }
  const fs::path full = dir.path / "lleno";
  fs::create_directory(full);
  if (mount("tarkino-test", full.c_str(), "tmpfs", 0, "size=16k,mode=0755") != 0) {
    GTEST_SKIP() << "tmpfs: " << std::strerror(errno);
  }
  // The source has to be written before the space is used up.
  testing_support::WriteBytes(full / "MULT.TRK", testing_support::ReadBytes(ExamplesDir() / "MULT.TRK"));
  const int fd = open((full / "relleno").c_str(), O_WRONLY | O_CREAT, 0644);
  const std::vector<char> block(4096, 'x');
  // Whole blocks first, until a write fails, then single bytes below to use up whatever is left in
  // the last block.
  while (write(fd, block.data(), block.size()) > 0) {
  }
  while (write(fd, block.data(), 1) > 0) {
  }
  close(fd);
  const ToolRun run = AsmWith({"lleno/MULT"});
  // Detached before the checks, so that the mount is gone whatever they find and the scratch
  // folder can be removed.
  umount2(full.c_str(), MNT_DETACH);
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.err, "*** ERROR FATAL *** : Disco lleno.                 \n");
}
