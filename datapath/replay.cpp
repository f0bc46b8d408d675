// The phase table of every operation and the drawing of one phase.
#include "datapath/replay.h"

#include "platform/model/console.h"


namespace datapath {
namespace {

using E = DataPathElement;

// Where a box's value comes from.
enum class From : uint8_t { None, ACBefore, AC, CPBefore, CPBeforeNext, CP, AddressField, RI, Operand };

// Which BZ row a phase belongs to, by the branch the machine took; every other operation
// has one.
enum class When : uint8_t { Always, Taken, NotTaken };

// The order of the rows in the table is the order in which phases are shown, since ReplayPhases
// filters them without sorting. A new cycle must go after the earlier cycles of its operation.
struct PhaseRow {
  uint8_t opCode;
  When when;
  std::string_view estado;
  std::vector<E> active;
  // The index here is the numeric value of ValueBox, which DrawPhase casts back, so this order and
  // the enum must change together.
  std::array<From, kValueBoxCount> values;  // AC, CP, RA, RI, MP
};

// Marks the rows shared by every operation. It must stay above kLargestOpCode, so that no accepted
// code can equal it.
constexpr uint8_t kAll = 0xFF;
constexpr From N = From::None;

// The fetch, common to every operation, then each operation's own cycles.
const PhaseRow kRows[] = {
    {kAll, When::Always, kBeforeExecution, {}, {From::ACBefore, From::CPBefore, From::CPBefore, N, N}},
    {kAll, When::Always, kEndCycleIo, {E::BusC, E::lec, E::incp, E::BusD, E::eri},
     {From::ACBefore, From::CPBeforeNext, From::CPBefore, From::RI, From::RI}},

    // ST: M[a] := AC
    {machine::kST, When::Always, kEndCycleI1, {E::BusC, E::sri, E::BusA, E::era, E::sac, E::BusD},
     {From::AC, From::CP, From::AddressField, From::RI, N}},
    {machine::kST, When::Always, kEndCycleOo, {E::BusC, E::sac, E::esc, E::BusD},
     {From::AC, From::CP, From::AddressField, From::RI, From::AC}},
    {machine::kST, When::Always, kEndCycleO1, {E::BusC, E::scp, E::BusA, E::era, E::sac, E::BusD},
     {From::AC, From::CP, From::CP, From::RI, N}},

    // LD: AC := M[a]
    {machine::kLD, When::Always, kEndCycleI1, {E::BusC, E::sri, E::BusA, E::era},
     {From::ACBefore, From::CP, From::AddressField, From::RI, N}},
    {machine::kLD, When::Always, kEndCycleOo, {E::BusC, E::lec, E::BusD, E::tra2, E::eac},
     {From::AC, From::CP, From::AddressField, From::RI, From::Operand}},
    {machine::kLD, When::Always, kEndCycleO1, {E::BusC, E::scp, E::BusA, E::era},
     {From::AC, From::CP, From::CP, From::RI, N}},

    // ADD: AC := AC + M[a]
    {machine::kADD, When::Always, kEndCycleI1, {E::BusC, E::sri, E::BusA, E::era},
     {From::ACBefore, From::CP, From::AddressField, From::RI, N}},
    {machine::kADD, When::Always, kEndCycleOo, {E::BusC, E::lec, E::BusD, E::sum, E::eac},
     {From::AC, From::CP, From::AddressField, From::RI, From::Operand}},
    {machine::kADD, When::Always, kEndCycleO1, {E::BusC, E::scp, E::BusA, E::era},
     {From::AC, From::CP, From::CP, From::RI, N}},

    // BR: CP := a
    {machine::kBR, When::Always, kEndCycleI1, {E::BusC, E::sri, E::BusA, E::era, E::ecp},
     {From::AC, From::AddressField, From::AddressField, From::RI, N}},

    // BZ: if Z then CP := a
    {machine::kBZ, When::Taken, kEndCycleI1, {E::BusC, E::BusA, E::era, E::sri, E::ecp},
     {From::AC, From::CP, From::AddressField, From::RI, N}},
    {machine::kBZ, When::NotTaken, kEndCycleI1, {E::BusC, E::BusA, E::era, E::scp},
     {From::AC, From::CP, From::CP, From::RI, N}},

    // CLR: AC := 0
    {machine::kCLR, When::Always, kEndCycleI1, {E::BusC, E::pac, E::eac, E::scp, E::BusA, E::era},
     {From::AC, From::CP, From::CP, From::RI, N}},
    // DEC: AC := AC - 1
    {machine::kDEC, When::Always, kEndCycleI1, {E::BusC, E::dec1, E::eac, E::scp, E::BusA, E::era},
     {From::AC, From::CP, From::CP, From::RI, N}},
    // HALT: CP := 0
    {machine::kHALT, When::Always, kEndCycleI1, {E::BusC, E::ccp, E::scp, E::BusA, E::era},
     {From::AC, From::CP, From::CP, From::RI, N}},
};

// An empty result leaves the box unwritten, while 0 is a value like any other and is written.
std::optional<uint16_t> ValueOf(const machine::MachineState& m, From from) {
  switch (from) {
    case From::None: return std::nullopt;
    case From::ACBefore: return m.ACBefore;
    case From::AC: return m.AC;
    case From::CPBefore: return m.CPBefore;
    // The sum is not masked to an address here: octal 777 becomes 1000, and its low three digits
    // are 000.
    case From::CPBeforeNext: return static_cast<uint16_t>(m.CPBefore + 1);  // shown with 3 digits
    case From::CP: return m.CP;
    case From::AddressField: return m.AddressField;
    case From::RI: return m.RI;
    // Memory is read when the phases are built, after the instruction has run. That still gives
    // the operand for LD and ADD, which change only AC; the ST row takes From::AC instead.
    case From::Operand: return m.Memory[m.AddressField & machine::kAddressMask];
  }
  // Reached only by a value outside the enumerators. With no default in the switch, a compiler can
  // still warn about a source left out.
  return std::nullopt;
}

}  // namespace

// Values are copied out of `m`, so the phases stay valid when the machine runs on. LD gives five
// phases, the two of the fetch and its own three; BR gives three.
std::vector<ReplayPhase> ReplayPhases(const machine::MachineState& m, uint8_t opCode) {
  std::vector<ReplayPhase> phases;
  // Without this check an unknown code would still collect the two fetch rows.
  if (opCode > machine::kLargestOpCode) return phases;
  for (const PhaseRow& row : kRows) {
    if (row.opCode != kAll && row.opCode != opCode) continue;
    // BZ has two rows for the same cycle, and BranchTaken lets exactly one through, so it also
    // gives three phases.
    if (row.when == When::Taken && !m.BranchTaken) continue;
    if (row.when == When::NotTaken && m.BranchTaken) continue;
    ReplayPhase p;
    p.estado = row.estado;
    // Tested before the push: false for the first phase, when the instruction is not yet fetched,
    // and true from the end of the fetch on.
    p.showInstruccion = !phases.empty();
    p.active.assign(row.active.begin(), row.active.end());
    for (size_t b = 0; b < p.values.size(); ++b) p.values[b] = ValueOf(m, row.values[b]);
    phases.push_back(std::move(p));
  }
  return phases;
}

// Nothing is erased here, so without a fresh picture the thick lines of the previous phase would
// remain.
void DrawPhase(platform::GraphicsSurface& g, const ReplayPhase& phase, uint8_t opCode) {
  for (E e : phase.active) DrawElement(g, e, true);
  // After the elements: an active register is redrawn filled, which would hide its value.
  for (size_t b = 0; b < phase.values.size(); ++b) {
    // The test is for presence, not for a nonzero value, so a cleared register is still written as
    // zeros.
    if (phase.values[b]) ShowValue(g, static_cast<ValueBox>(b), *phase.values[b]);
  }
  ShowEstado(g, phase.estado);
  if (phase.showInstruccion) ShowInstruccion(g, opCode);
}

uint8_t WaitCycleKey() {
  ShowNextCyclePrompt(platform::Graphics());
  while (true) {
    const uint8_t k = platform::GraphicsReadKey();
    // Other keys are dropped and the prompt is not written again.
    if (k == platform::kKeyEnter || k == platform::kKeyBackspace) return k;
  }
}

void WaitNextCycle() {
  ShowNextCyclePrompt(platform::Graphics());
  // The reading happens in the condition, so the body stays empty; Backspace is ignored here,
  // unlike in WaitCycleKey.
  while (platform::GraphicsReadKey() != platform::kKeyEnter) {
  }
}

}  // namespace datapath
