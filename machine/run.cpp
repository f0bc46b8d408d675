// The fast run: the instruction loop with the machine's registers in locals, the poll of the
// caller between instructions, the stop address, and the watch for a state that repeats.
#include "machine/run.h"

#include <algorithm>
#include <array>
#include <limits>

namespace machine {
namespace {

// Dispatch. Every case ends by fetching and dispatching the next instruction itself, through a
// switch of its own, instead of going back to one shared switch: each of these jumps then
// learns its own successors, and there is one jump less per instruction. On the countdown of
// the benchmark that is about a third faster than one shared switch.
//
// The watch for a repeating state is Brent's cycle finding over the states met at
// checkpoints. A checkpoint is the moment right after a taken branch or right after CP wraps
// from 511 to 0: CP can only come back to an address through one of them, so a run that
// repeats passes checkpoints in every round, at the same places. A state is saved at
// checkpoints 1, 2, 4, 8, ... and every later checkpoint compares the whole state with it:
// CP first, then AC and all of memory (Z is AC = 0 after every instruction). Memory is not
// compared cell by cell: `diff`, kept up to date by ST, counts the cells that differ from the
// saved copy, so the comparison is exact and costs a test.
//
// Nothing is counted per instruction. Between two checkpoints CP goes up by one per
// instruction, so the count is always `base` + CP, with `base` moved on at checkpoints; the
// poll is asked every so many checkpoints, a number adjusted at every poll so that the polls
// come about every `pollEvery` instructions.
//
// The run works on a copy of memory with one cell more. Without a stop address CP is not
// masked after each instruction: from 511 it goes on to 512, where a HALT waits, and the HALT
// case tells that wrap from a real HALT. The instruction at 511 is forgotten then, so a run
// that stops at such a checkpoint executes one more instruction the ordinary way, which
// leaves its record. A run to an address masks CP and keeps the record of every instruction.

constexpr uint32_t kPastTheEnd = kMemoryWords;
constexpr Word12 kWrapGuard = MakeInstruction(kHALT, 0);

struct Watch {
  std::array<Word12, kMemoryWords + 1> mem;
  std::array<Word12, kMemoryWords> saved;
  uint32_t savedAc = 0;
  uint64_t power = 1;      // checkpoints from one save to the next
  uint64_t untilSave = 1;  // checkpoints left until the next save
  uint64_t untilPoll = 0;  // checkpoints left until the next poll
  uint64_t pollSpan = 0;
  uint64_t lastPollCount = 0;
};

// Fetches the instruction at CP and goes to its case; a run to an address stops first when
// CP is the address, and keeps the record of every instruction.
#define TARKINO_NEXT()                                           \
  do {                                                           \
    if constexpr (kStop) {                                       \
      if (cp == stop) goto reached;                              \
    }                                                            \
    word = mem[cp];                                              \
    if constexpr (kStop) w = word, cpBefore = cp, acBefore = ac; \
    a = word & kAddressMask;                                     \
    switch ((word & kOpCodeMask) >> kOpCodeShift) {              \
      case kST: goto st;                                         \
      case kLD: goto ld;                                         \
      case kADD: goto add;                                       \
      case kBR: goto br;                                         \
      case kBZ: goto bz;                                         \
      case kCLR: goto clr;                                       \
      case kDEC: goto dec;                                       \
      case kHALT: goto halt;                                     \
      default: __builtin_unreachable();                          \
    }                                                            \
  } while (false)

// CP := CP + 1, then the next instruction.
#define TARKINO_ADVANCE()                        \
  do {                                           \
    if constexpr (kStop) {                       \
      cp = (cp + 1) & kAddressMask;              \
      if (cp == 0) goto wrapped;                 \
    } else {                                     \
      ++cp;                                      \
    }                                            \
    TARKINO_NEXT();                              \
  } while (false)

// Everything after the first instruction, which has gone through ExecuteInstruction: from
// then on Z always equals (AC = 0), so BZ tests AC.
template <bool kStop>
RunResult RunFast(MachineState& m, const RunControl& control, uint64_t executed) {
  Watch watch;
  Word12* const mem = watch.mem.data();
  const Word12* const saved = watch.saved.data();
  std::copy(m.Memory.begin(), m.Memory.end(), watch.mem.begin());
  std::copy(m.Memory.begin(), m.Memory.end(), watch.saved.begin());
  mem[kPastTheEnd] = kWrapGuard;
  watch.lastPollCount = executed;
  const bool polled = control.poll != nullptr && control.pollEvery != 0;
  // Until the pace is known, the first poll comes after a checkpoint for every 8 instructions.
  watch.pollSpan = polled ? std::max<uint64_t>(control.pollEvery / 8, 1)
                          : std::numeric_limits<uint64_t>::max();
  watch.untilPoll = watch.pollSpan;
  const uint32_t stop = kStop ? *control.stopAddress : 0;

  uint32_t cp = m.CP;
  uint32_t ac = m.AC;
  uint32_t word;
  uint32_t a;
  uint32_t from = 0;  // CP of the taken branch that made the checkpoint; 512 for the wrap
  uint64_t base = executed - cp;  // instructions executed = base + CP, between checkpoints
  uint32_t savedCp = std::numeric_limits<uint32_t>::max();  // nothing saved yet: never equal
  int64_t diff = 0;
  uint64_t untilEvent = 1;  // checkpoints until the next save or poll
  // The record of the last instruction: kept for every instruction by a run to an address,
  // otherwise made up where the run stops.
  uint32_t w = m.RI;
  uint32_t cpBefore = m.CPBefore;
  uint32_t acBefore = m.ACBefore;
  RunOutcome outcome;

  TARKINO_NEXT();

st: {  // M[a] := AC
  const uint32_t s = saved[a];
  diff += static_cast<int64_t>(ac != s) - static_cast<int64_t>(mem[a] != s);
  mem[a] = static_cast<Word12>(ac);
  TARKINO_ADVANCE();
}
ld:  // AC := M[a]
  ac = mem[a] & kWordMask;
  TARKINO_ADVANCE();
add:  // AC := AC + M[a]
  ac = (ac + mem[a]) & kWordMask;
  TARKINO_ADVANCE();
br:  // CP := a
  from = cp;
  cp = a;
  goto branched;
bz:  // if Z then CP := a else CP := CP + 1
  if (ac == 0) {
    from = cp;
    cp = a;
    goto branched;
  }
  TARKINO_ADVANCE();
clr:  // AC := 0
  ac = 0;
  TARKINO_ADVANCE();
dec:  // AC := AC - 1
  ac = (ac - 1) & kWordMask;
  TARKINO_ADVANCE();
halt:  // Halted := true; CP := 0
  if (!kStop && cp == kPastTheEnd) {  // not a HALT: CP has passed 511
    from = kPastTheEnd;
    cp = 0;
    base += kPastTheEnd;
    goto checkpoint;
  }
  if constexpr (!kStop) w = word, cpBefore = cp, acBefore = ac;
  base += cp + 1;
  m.Halted = true;
  cp = 0;
  outcome = RunOutcome::Halted;
  goto stopped;

[[maybe_unused]] reached:
  outcome = RunOutcome::ReachedAddress;
  goto stopped;
[[maybe_unused]] wrapped:
  base += kPastTheEnd;
  goto checkpoint;
branched:
  base += uint64_t{from} + 1 - cp;  // modulo 2^64: base may go below zero
checkpoint:
  if (cp == savedCp) [[unlikely]] {
    if (ac == watch.savedAc && diff == 0) {
      outcome = RunOutcome::EndlessLoop;
      goto leaving;
    }
  }
  if (--untilEvent == 0) [[unlikely]] {
    const uint64_t span = std::min(watch.untilSave, watch.untilPoll);
    watch.untilSave -= span;
    watch.untilPoll -= span;
    if (watch.untilSave == 0) {
      std::copy(mem, mem + kMemoryWords, watch.saved.begin());
      savedCp = cp;
      watch.savedAc = ac;
      diff = 0;
      watch.power *= 2;
      watch.untilSave = watch.power;
    }
    if (watch.untilPoll == 0) {
      const uint64_t count = base + cp;
      // The next poll after about `pollEvery` instructions at this run's pace.
      const uint64_t ran = std::max<uint64_t>(count - watch.lastPollCount, 1);
      const uint64_t every = std::min<uint64_t>(control.pollEvery, uint64_t{1} << 31);
      watch.pollSpan = std::clamp<uint64_t>(watch.pollSpan * every / ran, 1, uint64_t{1} << 32);
      watch.untilPoll = watch.pollSpan;
      watch.lastPollCount = count;
      if (control.poll(control.pollContext, count)) {
        outcome = RunOutcome::Interrupted;
        goto leaving;
      }
    }
    untilEvent = std::min(watch.untilSave, watch.untilPoll);
  }
  TARKINO_NEXT();

leaving:  // at a checkpoint
  if constexpr (!kStop) {
    if (from != kPastTheEnd) w = word, cpBefore = from, acBefore = ac;
  }
stopped:
  std::copy(mem, mem + kMemoryWords, m.Memory.begin());
  m.CP = static_cast<uint16_t>(cp);
  m.AC = static_cast<Word12>(ac);
  m.Z = ac == 0;
  uint64_t n = base + cp;
  if (!kStop && outcome != RunOutcome::Halted && from == kPastTheEnd) {
    // Stopped right after the wrap: one more instruction gives the record.
    ExecuteInstruction(m);
    ++n;
    if (m.Halted) outcome = RunOutcome::Halted;
    return {outcome, n};
  }
  m.RI = static_cast<uint16_t>(w);
  m.OpCode = OpCodeOf(static_cast<uint16_t>(w));
  m.AddressField = AddressOf(static_cast<uint16_t>(w));
  m.CPBefore = static_cast<uint16_t>(cpBefore);
  m.ACBefore = static_cast<uint16_t>(acBefore);
  return {outcome, n};
}

#undef TARKINO_ADVANCE
#undef TARKINO_NEXT

}  // namespace

RunResult Run(MachineState& m, const RunControl& control) {
  if (m.Halted) return {RunOutcome::Halted, 0};
  if (control.stopAddress && m.CP == *control.stopAddress) return {RunOutcome::ReachedAddress, 0};
  // The first instruction may meet a Z that no longer matches AC (AC changed by hand).
  ExecuteInstruction(m);
  if (m.Halted) return {RunOutcome::Halted, 1};
  return control.stopAddress ? RunFast<true>(m, control, 1) : RunFast<false>(m, control, 1);
}

}  // namespace machine
