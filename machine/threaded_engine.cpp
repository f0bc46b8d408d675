// The threaded engine: loading and storing the machine, stretches of handlers, the saved
// state, and the rare paths that the handlers leave to plain functions.
#include "machine/threaded_engine.h"

#include "machine/threaded_handlers.h"

namespace machine {
namespace threaded {

void Leave(Engine* e, StretchEnd end, uint32_t cp, uint32_t ac, int64_t left) {
  e->end = end;
  e->cp = cp;
  e->ac = ac;
  e->left = left;
}

void Spend(Engine* e, uint32_t record, uint32_t acBefore, uint32_t ac, uint32_t next,
             int64_t left) {
  e->lastWord = static_cast<uint16_t>(record);
  e->lastCp = static_cast<uint16_t>((record & ~kTakenBit) >> 16);
  e->lastAcBefore = static_cast<uint16_t>(acBefore);
  e->lastTaken = (record & kTakenBit) != 0;
  return Leave(e, StretchEnd::Spent, next, ac, left);
}

void Halt(Engine* e, uint32_t cell, uint32_t cp, uint32_t ac, int64_t limit) {
  e->lastWord = e->mem[cell];
  e->lastCp = static_cast<uint16_t>(cell);
  e->lastAcBefore = static_cast<uint16_t>(ac);
  e->lastTaken = false;
  return Leave(e, StretchEnd::Halted, cp, ac, limit - cell - 1);
}

// The handlers' own paths: the cells' loop has no handlers.
#if !TARKINO_CELL_LOOP
void StoreIntoMarkedCell(Engine* e, uint32_t cell, uint32_t word, uint32_t ac,
                           int64_t limit) {
  const uint32_t a = AddressOf(static_cast<uint16_t>(word));
  uint8_t kind = e->kind[a];
  if (!(kind & kWritten)) {
    e->written[e->writtenCount++] = static_cast<uint16_t>(a);
    kind |= kWritten;
    e->kind[a] = kind;
  }
  if (kind & kWatchedCell) {
    e->handlers[a] = WatchedHandlerFor(a, ac);
  } else if (!(kind & kStopCell)) {
    e->handlers[a] = HandlerFor(a, ac);
  }
  // Then on as the ST itself would have gone.
  return GoOn(e, cell, word, ac, ac, limit, NextAddress(static_cast<uint16_t>(cell)));
}

void CompareWithSaved(Engine* e, uint32_t ac, int64_t limit, Handler plain) {
  for (uint32_t i = 0; i < e->writtenCount; ++i) {
    const uint16_t a = e->written[i];
    if (e->mem[a] != e->saved[a]) TARKINO_GO_ON(plain);
  }
  return Leave(e, StretchEnd::Repeated, e->watchCell, ac, limit - e->watchCell);
}

namespace {

void Stop(Engine* e, uint32_t ac, int64_t limit) {
  return Leave(e, StretchEnd::ReachedAddress, e->stop, ac, limit - e->stop);
}

}  // namespace
#endif
}  // namespace threaded

#undef TARKINO_GO_ON

#if !TARKINO_CELL_LOOP
using threaded::HandlerFor;
#endif
using threaded::WatchedHandlerFor;

#if TARKINO_CELL_LOOP
namespace {

// The marks of a cell in the cells' loop, above the 16 bits of its word: either of them sends
// the cell on the loop's slow path.
constexpr uint32_t kStopMark = uint32_t{kStopCell} << 16;
constexpr uint32_t kWatchMark = uint32_t{kWatchedCell} << 16;
constexpr uint32_t kCellMarks = kStopMark | kWatchMark;
constexpr uint32_t kCellWord = 0xFFFF;

uint32_t MarksOf(uint8_t kind) { return static_cast<uint32_t>(kind & (kStopCell | kWatchedCell)) << 16; }

// The memory is the saved one wherever it was written since the save.
bool MemoryAsSaved(const Engine& e) {
  for (uint32_t i = 0; i < e.writtenCount; ++i) {
    const uint16_t a = e.written[i];
    if ((e.cells[a] & kCellWord) != e.saved[a]) return false;
  }
  return true;
}

// The machine as the cells' loop keeps it: CP, AC and the budget in the loop's locals, memory
// with its marks in `cells`. Each way on gives whether the loop goes on.
struct CellCore {
  Engine& e;
  uint32_t* cells;
  uint32_t& cp;
  uint32_t& ac;
  int64_t& limit;
  StretchEnd& end;
  uint32_t& next;  // CP after a spent budget or a HALT
  bool& taken;     // and whether a taken branch spent it

  // The marks above the word are cut with the rest of the sum.
  uint32_t Read(uint32_t a) const { return cells[a]; }
  // The marks stay; `a` is marked written since the save.
  bool Write(uint32_t a, Word12 w, uint32_t to, uint32_t acAfter) {
    const uint8_t kind = e.kind[a];
    cells[a] = w | MarksOf(kind);
    if ((kind & kWritten) == 0) [[unlikely]] {
      e.written[e.writtenCount++] = static_cast<uint16_t>(a);
      e.kind[a] = kind | kWritten;
    }
    return Next(to, acAfter);
  }
  // The step from the last cell to the first is counted like a taken branch.
  bool Next(uint32_t to, uint32_t acAfter) {
    ac = acAfter;
    if (to == 0) [[unlikely]] return Leap(0, false);
    cp = to;
    return true;
  }
  bool Branch(uint32_t a, uint32_t acAfter) {
    ac = acAfter;
    return Leap(a, true);
  }
  bool Halt(uint32_t cpAfter, uint32_t acAfter) {
    ac = acAfter;
    next = cpAfter;
    end = StretchEnd::Halted;
    return false;
  }
  // Leaves the straight run of cells that began where `limit` was last moved on; only here
  // is the budget counted.
  bool Leap(uint32_t to, bool branch) {
    limit -= cp + 1;
    if (limit > 0) [[likely]] {
      limit += to;
      cp = to;
      return true;
    }
    next = to;
    taken = branch;
    end = StretchEnd::Spent;
    return false;
  }
};

// A stretch as one loop over the cells, with CP, AC and the budget in locals: where a call
// costs much more than a jump (WebAssembly, which has no sure tail calls), a call per
// instruction would cost most of the speed. The marks of written cells, the ends at the stop
// and the watched cell and the counting of the budget are the handlers'. A plain cell costs
// a load, a test and the operation; the stop and the watched cell are found by their marks.
void RunCells(Engine& e, uint64_t budget) {
  uint32_t cp = e.cp;
  uint32_t ac = e.ac;
  int64_t limit = static_cast<int64_t>(budget) + cp;
  // A state saved right here is not a repeat of itself.
  bool justSaved = e.freshWatch && cp == e.watchCell;
  e.freshWatch = false;
  StretchEnd end = StretchEnd::Spent;
  uint32_t word = 0;
  uint32_t acBefore = 0;
  uint32_t next = 0;
  bool taken = false;
  CellCore core{e, e.cells.data(), cp, ac, limit, end, next, taken};
  while (true) {
    uint32_t cell = core.cells[cp];
    if (cell > kCellWord) [[unlikely]] {
      if ((cell & kStopMark) != 0) {
        end = StretchEnd::ReachedAddress;
        break;
      }
      if (!justSaved && ac == e.watchAc && MemoryAsSaved(e)) {
        end = StretchEnd::Repeated;
        break;
      }
      cell &= kCellWord;
    }
    justSaved = false;
    word = cell;
    acBefore = ac;
    bool on = false;
    switch (OpCodeOf(static_cast<uint16_t>(word))) {
#define TARKINO_PERFORM(name, code, kind) \
  case k##name: on = Perform<k##name>(core, cp, word, ac, ac == 0); break;
      TARKINO_OPERATIONS(TARKINO_PERFORM)
#undef TARKINO_PERFORM
    }
    if (!on) break;  // spent, or halted
  }
  for (uint32_t i = 0; i < e.writtenCount; ++i) {
    const uint16_t a = e.written[i];
    e.mem[a] = static_cast<Word12>(core.cells[a]);
  }
  switch (end) {
    case StretchEnd::Halted: return threaded::Halt(&e, cp, next, ac, limit);
    case StretchEnd::Spent:
      return threaded::Spend(&e, cp << 16 | word | (taken ? threaded::kTakenBit : 0), acBefore,
                             ac, next, limit);
    case StretchEnd::ReachedAddress:
    case StretchEnd::Repeated: break;
  }
  return threaded::Leave(&e, end, cp, ac, limit - cp);
}

// Puts the marks of cell `a` into the cells' loop's copy of it.
void MarkCell(Engine& e, uint32_t a) {
  e.cells[a] = (e.cells[a] & ~kCellMarks) | MarksOf(e.kind[a]);
}

}  // namespace
#endif

void LoadEngine(Engine& e, const MachineState& m, std::optional<uint16_t> stop) {
  e.mem = m.Memory;
  e.saved = m.Memory;
  e.writtenCount = 0;
#if !TARKINO_CELL_LOOP
  for (uint32_t a = 0; a < kMemoryWords; ++a) e.handlers[a] = HandlerFor(a, e.mem[a]);
#endif
  e.kind.fill(0);
  e.stop = kNoCell;
  if (stop) {
    e.stop = *stop;
    e.kind[*stop] = kStopCell;
#if !TARKINO_CELL_LOOP
    e.handlers[*stop] = threaded::Stop;
#endif
  }
#if TARKINO_CELL_LOOP
  for (uint32_t a = 0; a < kMemoryWords; ++a) e.cells[a] = e.mem[a];
  if (stop) MarkCell(e, *stop);
#endif
  e.watchCell = kNoCell;
  e.watchAc = 0;
  e.freshWatch = false;
  e.end = StretchEnd::Spent;
  e.cp = m.CP;
  e.ac = m.AC;
  e.left = 0;
  e.next = nullptr;
  e.limit = 0;
  e.lastWord = m.RI;
  e.lastCp = m.CPBefore;
  e.lastAcBefore = m.ACBefore;
  e.lastTaken = m.BranchTaken;
}

Stretch RunStretch(Engine& e, uint64_t budget) {
#if TARKINO_CELL_LOOP
  RunCells(e, budget);
#else
  Handler first = e.handlers[e.cp];
  if (e.freshWatch && e.cp == e.watchCell) first = HandlerFor(e.cp, e.mem[e.cp]);
  e.freshWatch = false;
  const int64_t limit = static_cast<int64_t>(budget) + e.cp;
#if TARKINO_TAIL_CALLS
  first(&e, e.ac, limit);
#else
  e.limit = limit;
  for (Handler h = first; h != nullptr; h = e.next) {
    e.next = nullptr;
    h(&e, e.ac, e.limit);
  }
#endif
#endif
  return {e.end, static_cast<uint64_t>(static_cast<int64_t>(budget) - e.left)};
}

bool WatchHere(Engine& e) {
  if (e.cp == e.stop) return false;
  if (e.watchCell != kNoCell) {
    e.kind[e.watchCell] &= static_cast<uint8_t>(~kWatchedCell);
#if TARKINO_CELL_LOOP
    MarkCell(e, e.watchCell);
#else
    e.handlers[e.watchCell] = HandlerFor(e.watchCell, e.mem[e.watchCell]);
#endif
  }
  for (uint32_t i = 0; i < e.writtenCount; ++i) {
    const uint16_t a = e.written[i];
    e.saved[a] = e.mem[a];
    e.kind[a] &= static_cast<uint8_t>(~kWritten);
  }
  e.writtenCount = 0;
  e.watchCell = static_cast<uint16_t>(e.cp);
  e.watchAc = e.ac;
  e.kind[e.cp] |= kWatchedCell;
#if TARKINO_CELL_LOOP
  MarkCell(e, e.cp);
#else
  e.handlers[e.cp] = WatchedHandlerFor(e.cp, e.mem[e.cp]);
#endif
  e.freshWatch = true;
  return true;
}

bool EngineJumpsBetweenHandlers() { return TARKINO_TAIL_CALLS != 0 && TARKINO_CELL_LOOP == 0; }

void StoreEngine(const Engine& e, MachineState& m) {
  m.Memory = e.mem;
  m.CP = static_cast<uint16_t>(e.cp);
  m.AC = static_cast<Word12>(e.ac);
  m.Z = e.ac == 0;
  if (e.end == StretchEnd::Halted) m.Halted = true;
  m.RI = e.lastWord;
  m.OpCode = OpCodeOf(e.lastWord);
  m.AddressField = AddressOf(e.lastWord);
  m.CPBefore = e.lastCp;
  m.ACBefore = e.lastAcBefore;
  m.BranchTaken = e.lastTaken;
}

void StoreSavedState(const Engine& e, MachineState& m) {
  m.Memory = e.saved;
  m.CP = e.watchCell;
  m.AC = static_cast<Word12>(e.watchAc);
  m.Z = e.watchAc == 0;
  m.Halted = false;
}

}  // namespace machine
