// The phases of every operation: texts, active elements in order, and the values the boxes show.
#include "datapath/replay.h"

#include <gtest/gtest.h>

#include "tests/datapath/picture_check.h"

namespace {

using datapath::DataPathElement;
using E = DataPathElement;
using picture_check::Executed;
using picture_check::Setup;

// A phase as the user sees it: the box values as their digits, "-" for an empty box.
struct SeenPhase {
  // Compared byte for byte, so the accent in the Spanish text counts too.
  std::string estado;
  // Order counts: the same elements in another order make a different phase.
  std::vector<E> active;
  // Texts, not numbers, so that the width is tested along with the value: an AC of 5 has to read
  // 0005, and an empty box differs from one that holds 0.
  std::array<std::string, 5> boxes;  // AC, CP, RA, RI, MP
  // EXPECT_EQ on vectors of phases needs this. Being defaulted, it takes in each member, also one
  // added later.
  bool operator==(const SeenPhase&) const = default;
};

std::string Names(const std::vector<E>& elements) {
  std::string s;
  for (E e : elements) s += std::string(datapath::ElementName(e)) + " ";
  return s;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SeenPhase. Without it a failed comparison would print the struct as raw bytes.
void PrintTo(const SeenPhase& p, std::ostream* os) {
  *os << p.estado << " [" << Names(p.active) << "] " << p.boxes[0] << " " << p.boxes[1] << " " << p.boxes[2] << " "
      << p.boxes[3] << " " << p.boxes[4];
}

// Converts the phases one for one and in order. It leaves out showInstruccion, which the test
// checks by itself.
std::vector<SeenPhase> Seen(const std::vector<datapath::ReplayPhase>& phases) {
  // Octal digits per box, in the order of SeenPhase::boxes: four show 12 bits, up to 7777, and
  // three show 9 bits, up to 777.
  constexpr int kDigits[5] = {4, 3, 3, 4, 4};
  std::vector<SeenPhase> out;
  for (const datapath::ReplayPhase& p : phases) {
    SeenPhase s{std::string(p.estado), p.active, {}};
    // The condition asks whether the box holds a value, not whether that value is non-zero: a held
    // 0 gives 0000 or 000, and "-" is left for the empty box.
    for (size_t b = 0; b < 5; ++b) s.boxes[b] = p.values[b] ? datapath::OctalField(*p.values[b], kDigits[b]) : "-";
    out.push_back(s);
  }
  return out;
}

// The second phase of each scenario has these active elements, since the fetch is the same
// whatever the operation. Differences between operations begin with the third phase.
const std::vector<E> kFetch = {E::BusC, E::lec, E::incp, E::BusD, E::eri};

struct Scenario {
  const char* name;
  Setup setup;
  // The first phase has no active element and shows AC and CP from before the execution, although
  // the replay is given the machine as it is afterwards.
  std::vector<SeenPhase> phases;
};

// Values are octal. ADD: 7777 + 1 is 10000, of which 12 bits keep 0000. LD: the low 12 bits of hex
// F123 are hex 123, octal 0443, and the fetched cell shows as 1005 without its top four bits. A CP
// of 777 goes on to 000. ST puts 1234 over the very cell it was fetched from, yet RI has to go on
// showing 0100, so the replay cannot take it from memory afterwards.
std::vector<Scenario> Scenarios() {
  using machine::MakeInstruction;
  const std::string antes = "Antes ejecución.";
  return {
      {"ADD overflowing to 0",
       {.cp = 0100, .cell = MakeInstruction(machine::kADD, 0200), .ac = 07777, .z = false, .operand = 1},
       {{antes, {}, {"7777", "100", "100", "-", "-"}},
        {"Fin ciclo Io", kFetch, {"7777", "101", "100", "2200", "2200"}},
        {"Fin ciclo I1", {E::BusC, E::sri, E::BusA, E::era}, {"7777", "101", "200", "2200", "-"}},
        {"Fin ciclo Oo", {E::BusC, E::lec, E::BusD, E::sum, E::eac}, {"0000", "101", "200", "2200", "0001"}},
        {"Fin ciclo O1", {E::BusC, E::scp, E::BusA, E::era}, {"0000", "101", "101", "2200", "-"}}}},
      {"LD at 777 of a cell with bits 15..12 set, fetched from a cell with them set too",
       {.cp = 0777, .cell = 0xF000 | MakeInstruction(machine::kLD, 05), .ac = 052, .operand = 0xF123},
       {{antes, {}, {"0052", "777", "777", "-", "-"}},
        {"Fin ciclo Io", kFetch, {"0052", "000", "777", "1005", "1005"}},
        {"Fin ciclo I1", {E::BusC, E::sri, E::BusA, E::era}, {"0052", "000", "005", "1005", "-"}},
        {"Fin ciclo Oo", {E::BusC, E::lec, E::BusD, E::tra2, E::eac}, {"0443", "000", "005", "1005", "0443"}},
        {"Fin ciclo O1", {E::BusC, E::scp, E::BusA, E::era}, {"0443", "000", "000", "1005", "-"}}}},
      {"ST over its own word",
       {.cp = 0100, .cell = MakeInstruction(machine::kST, 0100), .ac = 01234},
       {{antes, {}, {"1234", "100", "100", "-", "-"}},
        {"Fin ciclo Io", kFetch, {"1234", "101", "100", "0100", "0100"}},
        {"Fin ciclo I1", {E::BusC, E::sri, E::BusA, E::era, E::sac, E::BusD}, {"1234", "101", "100", "0100", "-"}},
        {"Fin ciclo Oo", {E::BusC, E::sac, E::esc, E::BusD}, {"1234", "101", "100", "0100", "1234"}},
        {"Fin ciclo O1", {E::BusC, E::scp, E::BusA, E::era, E::sac, E::BusD}, {"1234", "101", "101", "0100", "-"}}}},
      {"BR",
       {.cp = 010, .cell = MakeInstruction(machine::kBR, 0300), .ac = 5, .z = false},
       {{antes, {}, {"0005", "010", "010", "-", "-"}},
        {"Fin ciclo Io", kFetch, {"0005", "011", "010", "3300", "3300"}},
        {"Fin ciclo I1", {E::BusC, E::sri, E::BusA, E::era, E::ecp}, {"0005", "300", "300", "3300", "-"}}}},
      {"BZ taken",
       {.cp = 020, .cell = MakeInstruction(machine::kBZ, 0400), .ac = 0, .z = true},
       {{antes, {}, {"0000", "020", "020", "-", "-"}},
        {"Fin ciclo Io", kFetch, {"0000", "021", "020", "4400", "4400"}},
        {"Fin ciclo I1", {E::BusC, E::BusA, E::era, E::sri, E::ecp}, {"0000", "400", "400", "4400", "-"}}}},
      {"BZ not taken",
       {.cp = 0777, .cell = MakeInstruction(machine::kBZ, 0400), .ac = 3, .z = false},
       {{antes, {}, {"0003", "777", "777", "-", "-"}},
        {"Fin ciclo Io", kFetch, {"0003", "000", "777", "4400", "4400"}},
        {"Fin ciclo I1", {E::BusC, E::BusA, E::era, E::scp}, {"0003", "000", "000", "4400", "-"}}}},
      // AC set to 0 from the keyboard after a non-zero result: the BZ tests the old Z and goes
      // on, and is drawn going on, although Z is true after it.
      {"BZ after AC was set to 0 by hand, not taken",
       {.cp = 020, .cell = MakeInstruction(machine::kBZ, 0400), .ac = 0, .z = false},
       {{antes, {}, {"0000", "020", "020", "-", "-"}},
        {"Fin ciclo Io", kFetch, {"0000", "021", "020", "4400", "4400"}},
        {"Fin ciclo I1", {E::BusC, E::BusA, E::era, E::scp}, {"0000", "021", "021", "4400", "-"}}}},
      // And the other way: AC set from 0 to 5 by hand, Z still true: the BZ is taken.
      {"BZ after AC was set from 0 by hand, taken",
       {.cp = 020, .cell = MakeInstruction(machine::kBZ, 0400), .ac = 5, .z = true},
       {{antes, {}, {"0005", "020", "020", "-", "-"}},
        {"Fin ciclo Io", kFetch, {"0005", "021", "020", "4400", "4400"}},
        {"Fin ciclo I1", {E::BusC, E::BusA, E::era, E::sri, E::ecp}, {"0005", "400", "400", "4400", "-"}}}},
      {"CLR at 777",
       {.cp = 0777, .cell = MakeInstruction(machine::kCLR, 0), .ac = 7, .z = false},
       {{antes, {}, {"0007", "777", "777", "-", "-"}},
        {"Fin ciclo Io", kFetch, {"0007", "000", "777", "5000", "5000"}},
        {"Fin ciclo I1", {E::BusC, E::pac, E::eac, E::scp, E::BusA, E::era}, {"0000", "000", "000", "5000", "-"}}}},
      {"DEC of 0",
       {.cp = 0, .cell = MakeInstruction(machine::kDEC, 0), .ac = 0, .z = true},
       {{antes, {}, {"0000", "000", "000", "-", "-"}},
        {"Fin ciclo Io", kFetch, {"0000", "001", "000", "6000", "6000"}},
        {"Fin ciclo I1", {E::BusC, E::dec1, E::eac, E::scp, E::BusA, E::era}, {"7777", "001", "001", "6000", "-"}}}},
      {"HALT",
       {.cp = 0123, .cell = MakeInstruction(machine::kHALT, 0), .ac = 042, .z = false},
       {{antes, {}, {"0042", "123", "123", "-", "-"}},
        {"Fin ciclo Io", kFetch, {"0042", "124", "123", "7000", "7000"}},
        {"Fin ciclo I1", {E::BusC, E::ccp, E::scp, E::BusA, E::era}, {"0042", "000", "000", "7000", "-"}}}},
  };
}

TEST(ReplayTest, EveryOperationGoesThroughItsPhases) {
  for (const Scenario& s : Scenarios()) {
    const machine::MachineState m = Executed(s.setup);
    const std::vector<datapath::ReplayPhase> phases = datapath::ReplayPhases(m, m.OpCode);
    // A mismatch does not stop the loop, so the other scenarios are still checked, and the name
    // tells which one failed.
    EXPECT_EQ(Seen(phases), s.phases) << s.name;
    for (size_t i = 0; i < phases.size(); ++i) {
      EXPECT_EQ(phases[i].showInstruccion, i > 0) << s.name << " phase " << i;
      if (i > 0) {
        // The first phase is left out because its list is empty and has no front.
        EXPECT_EQ(phases[i].active.front(), E::BusC) << s.name << " phase " << i;
      }
    }
  }
}

TEST(ReplayTest, LoadAndStoreTakeFivePhasesTheOthersThree) {
  // Codes 0, 1 and 2 are ST, LD and ADD, so ADD belongs to the five-phase group here. Codes 3 to 7
  // end with the cycle after the fetch, which makes three.
  for (uint8_t op = 0; op < 8; ++op) {
    const machine::MachineState m = Executed({.cp = 1, .cell = machine::MakeInstruction(op, 2)});
    // int{op} prints the code as a number; a uint8_t would go to the stream as a character.
    EXPECT_EQ(datapath::ReplayPhases(m, op).size(), op <= machine::kADD ? 5u : 3u) << int{op};
  }
}

TEST(ReplayTest, ACodeAboveSevenHasNoPhase) {
  // The machine has executed a valid LD, so the empty result comes from the code passed in, not
  // from the state. 8 is the first value that does not fit in three bits, 255 the highest in a
  // byte.
  const machine::MachineState m = Executed({.cp = 1, .cell = machine::MakeInstruction(machine::kLD, 2)});
  EXPECT_TRUE(datapath::ReplayPhases(m, 8).empty());
  EXPECT_TRUE(datapath::ReplayPhases(m, 255).empty());
}

}  // namespace
