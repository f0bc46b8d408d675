// tarkino-run --trace: every line of a trace against the machine stepped here one instruction
// at a time, the report unchanged by the trace, the trace's file written whole or not at all.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "machine/instruction_set.h"
#include "machine/machine.h"
#include "tests/platform/test_dir.h"

namespace {

namespace fs = std::filesystem;
using machine::MakeInstruction;
using machine::Word12;
using Image = std::vector<Word12>;

// exitCode stays -1 when the shell did not exit by itself, so it matches none of the codes the
// tests expect, and out stays empty when standard output was sent to a place of the caller's
// choosing.
struct ToolRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Inside single quotes the shell leaves everything alone except the quote itself, so each one
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. Run relies
// on this twice, for each argument and then for the whole command.
std::string Quoted(const std::string& text) {
  std::string q = "'";
  for (const char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Writes the full memory whatever the length of the image, with zeros after its last word. Each
// word takes two bytes, the low one first: 4094 (0xFFE) is written as FE 0F.
std::string ImageBytes(const Image& words) {
  std::string bytes;
  for (size_t a = 0; a < machine::kMemoryWords; ++a) {
    const Word12 w = a < words.size() ? words[a] : 0;
    bytes += static_cast<char>(w & 0xFF);
    bytes += static_cast<char>(w >> 8);
  }
  return bytes;
}

// R := 25 + 17: LD, ADD, ST, HALT.
Image Sum() {
  using namespace machine;
  // The operands are addresses in this same list: the code fills 0 to 3, so 25 lies at 4, 17 at 5
  // and the result goes to 6. Adding an instruction moves the data and all three operands must
  // follow.
  return {MakeInstruction(kLD, 4), MakeInstruction(kADD, 5), MakeInstruction(kST, 6),
          MakeInstruction(kHALT, 0), 25, 17, 0};
}

// Two nested counters that never halt and whose state comes back only after millions of
// instructions.
Image Counters() {
  using namespace machine;
  // Cells 9 and 10 are the counters, starting at 7 and 0. A round takes five instructions until
  // cell 9 reaches zero; then BZ jumps to 5, where cell 10 is lowered. CP first gets there after 6
  // * 5 + 4 = 34 instructions, so the "--until 5" case has a trace of several rounds.
  return {MakeInstruction(kLD, 9),  MakeInstruction(kDEC, 0), MakeInstruction(kST, 9),
          MakeInstruction(kBZ, 5),  MakeInstruction(kBR, 0),  MakeInstruction(kLD, 10),
          MakeInstruction(kDEC, 0), MakeInstruction(kST, 10), MakeInstruction(kBR, 0),
          7,                        0};
}

// A loop that rewrites its own ADD to sum the six words from address 20 on. Started at 510,
// CP goes from 511 round to 0.
Image SelfModifying() {
  using namespace machine;
  Image image(machine::kMemoryWords, 0);
  // The code runs from 0 to 11 and the data follow: the sum at 12, the 1 that is added to the ADD
  // word at 13, the rounds left at 14. Five rounds of 11 instructions, a last one of 10 and the
  // HALT make 66 in all.
  const Word12 code[] = {
      MakeInstruction(kLD, 12),  MakeInstruction(kADD, 20),  // rewritten: ADD 20, 21, ...
      MakeInstruction(kST, 12),  MakeInstruction(kLD, 1),  MakeInstruction(kADD, 13),
      MakeInstruction(kST, 1),   MakeInstruction(kLD, 14), MakeInstruction(kDEC, 0),
      MakeInstruction(kST, 14),  MakeInstruction(kBZ, 11), MakeInstruction(kBR, 0),
      MakeInstruction(kHALT, 0), 0 /* S */,                1,
      6 /* rounds */};
  std::copy(std::begin(code), std::end(code), image.begin());
  // Each of the six words holds its own address, so the sum is 20 + 21 + ... + 25 = 135, and a
  // round that read the wrong word would give another total.
  for (uint16_t a = 20; a < 26; ++a) image[a] = a;
  image[510] = MakeInstruction(kCLR, 0);
  image[511] = MakeInstruction(kDEC, 0);
  return image;
}

// DEC until A comes back: the whole state repeats and the run ends as an endless loop.
Image Spin() {
  using namespace machine;
  // A round is two instructions and A has 4096 values, so the state takes 8192 instructions to
  // come round. That puts step 5000, where one of the cases starts its trace, inside the loop.
  return {MakeInstruction(kDEC, 0), MakeInstruction(kBR, 0)};
}

// The line the trace must hold for the instruction that took `before` to `after`, built from
// the machine's state alone.
std::string ExpectedLine(uint64_t step, const machine::MachineState& before, const machine::MachineState& after) {
  // The word is taken from the state before the step, because CP has moved on afterwards and a
  // store may have changed the very cell it came from. Step, CP and word describe the instruction
  // as fetched; A and Z are its result.
  const uint16_t word = before.Memory[before.CP];
  const uint8_t op = machine::OpCodeOf(word);
  std::string line = "{\"step\":" + std::to_string(step) + ",\"cp\":" + std::to_string(before.CP) +
                     ",\"word\":" + std::to_string(word) + ",\"op\":\"" +
                     std::string(machine::kOperations[op].mnemonic) + "\",\"a\":" + std::to_string(after.AC) +
                     ",\"z\":" + (after.Z ? "true" : "false") + ",\"write\":";
  // Only ST reports a write, and it does so even when the old and new values are equal. The third
  // step of Sum gives address 6, old 0, new 42.
  if (op == machine::kST) {
    const uint16_t a = machine::AddressOf(word);
    line += "{\"address\":" + std::to_string(a) + ",\"old\":" + std::to_string(before.Memory[a]) +
            ",\"new\":" + std::to_string(after.Memory[a]) + "}";
  } else {
    line += "null";
  }
  return line + "}\n";
}

// The trace of steps `from` to `last` of the machine as the simulator loads `image` (with A
// and CP as given), stepped one instruction at a time.
std::string ExpectedTrace(const Image& image, uint64_t from, uint64_t last, uint16_t ac = 0, uint16_t cp = 0) {
  // Words beyond the image keep the value a new MachineState gives them. The registers are reset
  // before A and CP are set, since the other order would lose the values given.
  machine::MachineState m;
  for (size_t a = 0; a < image.size(); ++a) m.Memory[a] = image[a];
  machine::ResetRegisters(m);
  m.AC = ac;
  m.CP = cp;
  std::string trace;
  // Steps before `from` are executed too, only not written, because the state at `from` depends on
  // all of them. When `from` is greater than `last` the result is the empty string, which is what
  // a trace that starts beyond the run must be.
  for (uint64_t step = 1; step <= last; ++step) {
    const machine::MachineState before = m;
    machine::ExecuteInstruction(m);
    if (step >= from) trace += ExpectedLine(step, before, m);
  }
  return trace;
}

// Gives 0 when the report has no such key, so a run that failed without a report is caught by the
// check that the count is above 0. The conversion stops at the first character after the digits.
uint64_t ExecutedOf(const std::string& jsonReport) {
  const std::string key = "\"executed\":";
  const size_t at = jsonReport.find(key);
  return at == std::string::npos ? 0 : std::stoull(jsonReport.substr(at + key.size()));
}

size_t LineCount(const std::string& text) {
  size_t n = 0;
  for (const char c : text) n += c == '\n';
  return n;
}

// GoogleTest builds a new fixture for each test, so every test has its own scratch folder. Runs
// within one test share it: out.txt and err.txt are overwritten each time, while images and traces
// stay until something replaces them.
class TraceTool : public ::testing::Test {
 protected:
  testing_support::ScratchDir dir;

  // `before` runs in the shell first (a ulimit); standard output goes to `out` when given.
  ToolRun Run(const std::vector<std::string>& arguments, const std::string& before = "",
              const char* out = nullptr) {
    // The command first enters the scratch folder, so the tests can use bare names such as P and
    // traza.jsonl. `before` runs in the same shell as the tool, which therefore inherits its
    // limits. A tool that hangs is stopped after 60 seconds and timeout then exits with 124, a
    // code no test expects.
    std::string command = "cd " + Quoted(dir.path.string()) + " && " + before + " timeout 60 " + Quoted(TARKINO_RUN_TOOL);
    for (const std::string& a : arguments) command += " " + Quoted(a);
    command += " >" + Quoted(out ? out : dir / "out.txt") + " 2>" + Quoted(dir / "err.txt");
    // Bash is named explicitly because std::system uses sh, and the two may count the blocks of
    // ulimit -f differently. In bash a block is 1024 bytes, so 1024 blocks are 1 MB.
    const int status = std::system(("bash -c " + Quoted(command)).c_str());
    ToolRun run;
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    if (!out) run.out = testing_support::ReadBytes(dir.path / "out.txt");
    run.err = testing_support::ReadBytes(dir.path / "err.txt");
    return run;
  }
  void WriteImage(const std::string& name, const Image& image) {
    testing_support::WriteBytes(dir.path / name, ImageBytes(image));
  }
  std::string Read(const std::string& name) const { return testing_support::ReadBytes(dir.path / name); }
  // The order of a directory listing is unspecified, so the names are sorted to be compared with a
  // fixed list. Upper case sorts before lower case, which puts P.OBJ first.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(TraceTool, EveryLineAgreesWithTheReferenceStep) {
  struct Case {
    const char* what;
    Image image;
    std::vector<std::string> options;
    std::optional<uint64_t> from;  // 0: the run's last instruction
    // These must repeat what --ac and --cp say in the options, because the reference machine never
    // reads the options.
    uint16_t ac = 0;
    uint16_t cp = 0;
  } cases[] = {
      {"to HALT", Sum(), {}, {}},
      {"self-modifying to HALT", SelfModifying(), {}, {}},
      {"from the last instruction", SelfModifying(), {}, 0},
      {"from beyond the run: no line", Sum(), {}, 5},
      {"step limit", Counters(), {"--max-steps", "3000"}, {}},
      {"a window at the end of a long run", Counters(), {"--max-steps", "200000"}, 199991},
      {"a window before the step limit's single steps", Counters(), {"--max-steps", "200000"}, 100},
      {"to an address", Counters(), {"--until", "5"}, {}},
      {"an endless loop", Spin(), {}, {}},
      {"an endless loop from its middle", Spin(), {}, 5000},
      {"A and CP set, across 511 to 0", SelfModifying(), {"--ac", "4095", "--cp", "510"}, 2, 4095, 510},
      {"a word set", Sum(), {"--set", "5=4094"}, {}},
  };
  for (Case& c : cases) {
    if (c.options.size() == 2 && c.options[0] == "--set") c.image[5] = 4094;
    WriteImage("P.OBJ", c.image);
    std::vector<std::string> plain = {"P", "--json"};
    plain.insert(plain.end(), c.options.begin(), c.options.end());
    // The same run without a trace comes first: it supplies the number of instructions to expect
    // and the report and exit code that tracing must not change.
    const ToolRun untraced = Run(plain);
    const uint64_t executed = ExecutedOf(untraced.out);
    ASSERT_GT(executed, 0u) << c.what;
    // An empty optional does not compare equal to 0, so a case without `from` falls through to
    // step 1. Only a case that says 0 starts at the last instruction.
    const uint64_t from = c.from == uint64_t{0} ? executed : c.from.value_or(1);
    std::vector<std::string> traced = plain;
    traced.insert(traced.end(), {"--trace", "traza.jsonl"});
    if (c.from) traced.insert(traced.end(), {"--trace-from", std::to_string(from)});
    const ToolRun run = Run(traced);
    EXPECT_EQ(run.exitCode, untraced.exitCode) << c.what << run.err;
    EXPECT_EQ(run.out, untraced.out) << c.what;
    const std::string trace = Read("traza.jsonl");
    // With 200000 instructions and a start at 199991 there must be 10 lines. A start beyond the
    // run is handled apart because the unsigned subtraction would wrap round to a huge count.
    EXPECT_EQ(LineCount(trace), from > executed ? 0 : executed - from + 1) << c.what;
    EXPECT_EQ(trace, ExpectedTrace(c.image, from, executed, c.ac, c.cp)) << c.what;
  }
}

TEST_F(TraceTool, StandardOutputHoldsTheTraceThenTheReport) {
  WriteImage("P.OBJ", SelfModifying());
  const ToolRun report = Run({"P", "--json"});
  const ToolRun run = Run({"P", "--json", "--trace", "-", "--trace-from=10"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, ExpectedTrace(SelfModifying(), 10, ExecutedOf(report.out)) + report.out);
  // The list also shows that "-" was taken as standard output and not as the name of a file to
  // create.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"P.OBJ", "err.txt", "out.txt"}));
  // A standard output that cannot take the trace is a file failure.
  const ToolRun full = Run({"P", "--trace", "-"}, "", "/dev/full");
  // On Linux every write to /dev/full fails as if the disk were full, so this failure needs no
  // real full disk.
  EXPECT_EQ(full.exitCode, 3);
  EXPECT_EQ(full.err, "*** ERROR FATAL *** : Disco lleno.                 \n");
}

TEST_F(TraceTool, TheFileIsReplacedOnlyWhenWhole) {
  WriteImage("P.OBJ", Counters());
  testing_support::WriteBytes(dir.path / "traza.jsonl", "la traza de ayer\n");
  // About 70 bytes a line: 100,000 lines do not fit in 1 MB.
  ToolRun run = Run({"P", "--max-steps", "100000", "--trace", "traza.jsonl"}, "ulimit -f 1024;");
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.err, "traza.jsonl: *** ERROR FATAL *** : Disco lleno.                 \n");
  EXPECT_EQ(run.out, "");
  // The earlier trace must survive a failed run byte for byte, and the list of entries below shows
  // that no partly written file is left beside it.
  EXPECT_EQ(Read("traza.jsonl"), "la traza de ayer\n");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"P.OBJ", "err.txt", "out.txt", "traza.jsonl"}));

  // With --trace-from the same run's trace is small.
  run = Run({"P", "--max-steps", "100000", "--trace-from", "99001", "--trace", "traza.jsonl"}, "ulimit -f 1024;");
  // The run reaches its step limit, which has an exit code of its own, yet the trace is complete:
  // 1000 lines of about 70 bytes are some 70 KB, well within the same 1 MB limit.
  EXPECT_EQ(run.exitCode, 4) << run.err;
  EXPECT_EQ(Read("traza.jsonl"), ExpectedTrace(Counters(), 99001, 100000));

  // A folder that is not there fails before anything runs.
  run = Run({"P", "--trace", "no/traza.jsonl"});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err.rfind("no/traza.jsonl: *** ERROR FATAL ***", 0), 0u) << run.err;
}

TEST_F(TraceTool, TheProgramsOwnFilesAreNeverTheTrace) {
  WriteImage("P.OBJ", Sum());
  testing_support::WriteBytes(dir.path / "P.TRK", "        HALT\r\n        END\r\n");
  fs::create_symlink("P.TRK", dir.path / "enlace");
  const std::string object = Read("P.OBJ");
  // The names reach the program's two files in four ways: the exact name, another case, a path
  // with a leading "./" and a symbolic link. Comparing plain strings would catch only the first.
  for (const char* name : {"P.OBJ", "p.obj", "./P.TRK", "enlace"}) {
    const ToolRun run = Run({"P", "--trace", name});
    EXPECT_EQ(run.exitCode, 2) << name;
    EXPECT_EQ(run.err.rfind("tarkino-run: --trace no puede escribir sobre P.", 0), 0u) << run.err;
    EXPECT_EQ(Read("P.OBJ"), object);
    EXPECT_EQ(Read("P.TRK"), "        HALT\r\n        END\r\n");
  }
}

TEST_F(TraceTool, WrongTraceOptionsShowTheUsage) {
  WriteImage("P.OBJ", Sum());
  struct Case {
    std::vector<std::string> arguments;
    const char* problem;
  } cases[] = {
      {{"P", "--trace"}, "falta el valor de --trace"},
      {{"P", "--trace="}, "--trace necesita un FICHERO, o \"-\" para la salida estándar"},
      {{"P", "--trace", "a", "--trace", "b"}, "opción repetida --trace"},
      {{"P", "--trace-from", "3"}, "--trace-from va con --trace"},
      {{"P", "--trace", "a", "--trace-from", "0"}, "--trace-from necesita un número entero positivo"},
      {{"P", "--trace", "a", "--trace-from", "x"}, "--trace-from necesita un número entero positivo"},
      {{"P", "--trace", "a", "--trace-from", "2", "--trace-from", "3"}, "opción repetida --trace-from"},
  };
  for (const Case& c : cases) {
    const ToolRun run = Run(c.arguments);
    EXPECT_EQ(run.exitCode, 2) << c.problem;
    // Only the first line of standard error is compared, so the text that follows it can change
    // without touching this table.
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), std::string("tarkino-run: ") + c.problem);
    // Wherever a case names a file it is "a", so finding it would mean the tool had begun to write
    // before it finished checking its options.
    EXPECT_FALSE(fs::exists(dir.path / "a")) << c.problem;
  }
}

}  // namespace
