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

void Spend(Engine* e, uint32_t cellAndWord, uint32_t acBefore, uint32_t ac, uint32_t next,
             int64_t left) {
  e->lastWord = static_cast<uint16_t>(cellAndWord);
  e->lastCp = static_cast<uint16_t>(cellAndWord >> 16);
  e->lastAcBefore = static_cast<uint16_t>(acBefore);
  return Leave(e, StretchEnd::Spent, next, ac, left);
}

void Halt(Engine* e, uint32_t cell, uint32_t ac, int64_t limit) {
  e->lastWord = e->mem[cell];
  e->lastCp = static_cast<uint16_t>(cell);
  e->lastAcBefore = static_cast<uint16_t>(ac);
  return Leave(e, StretchEnd::Halted, 0, ac, limit - cell - 1);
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
  if (cell == kMemoryWords - 1) return Jump(e, cell, word, ac, ac, limit, 0);
  TARKINO_GO_ON(e->handlers[cell + 1]);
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

// The marks of a cell in the cells' loop, above the 16 bits of its word: any of them sends
// the cell on the loop's slow path.
constexpr uint32_t kStopMark = uint32_t{kStopCell} << 16;
constexpr uint32_t kWatchMark = uint32_t{kWatchedCell} << 16;
constexpr uint32_t kEndMark = uint32_t{8} << 16;  // the cell past the last
constexpr uint32_t kCellMarks = kStopMark | kWatchMark | kEndMark;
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

// A stretch as one loop over the cells, with CP, AC and the budget in locals: where a call
// costs much more than a jump (WebAssembly, which has no sure tail calls), a call per
// instruction would cost most of the speed. The effects, the marks of written cells, the
// ends at the stop and the watched cell and the counting of the budget are the handlers'.
// A plain cell costs a load, a test and the operation; the stop, the watched cell and the
// step past the last cell are found by their marks.
void RunCells(Engine& e, uint64_t budget) {
  uint32_t* const cells = e.cells.data();
  uint32_t cp = e.cp;
  uint32_t ac = e.ac;
  int64_t limit = static_cast<int64_t>(budget) + cp;
  // A state saved right here is not a repeat of itself.
  bool justSaved = e.freshWatch && cp == e.watchCell;
  e.freshWatch = false;
  StretchEnd end;
  uint32_t word = 0;
  uint32_t acBefore = 0;
  uint32_t next = 0;
  while (true) {
    uint32_t cell = cells[cp];
    if (cell > kCellWord) [[unlikely]] {
      if ((cell & kEndMark) != 0) {
        // The step from the last cell to the first, counted like a taken branch; `word` and
        // `acBefore` are still those of the last cell's instruction.
        cp = kMemoryWords - 1;
        next = 0;
        limit -= kMemoryWords;
        if (limit <= 0) {
          end = StretchEnd::Spent;
          break;
        }
        cp = 0;
        continue;
      }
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
    const uint32_t a = AddressOf(static_cast<uint16_t>(word));
    acBefore = ac;
    switch (OpCodeOf(static_cast<uint16_t>(word))) {
      case kST: {  // the marks stay; a is marked written since the save
        const uint8_t kind = e.kind[a];
        cells[a] = StoredWord(ac) | MarksOf(kind);
        if ((kind & kWritten) == 0) [[unlikely]] {
          e.written[e.writtenCount++] = static_cast<uint16_t>(a);
          e.kind[a] = kind | kWritten;
        }
        ++cp;
        continue;
      }
      case kBZ:
        if (!BranchTaken(kBZ, ac == 0)) {
          ++cp;
          continue;
        }
        [[fallthrough]];
      case kBR:
        // A taken branch: the budget is counted.
        next = a;
        limit -= cp + 1;
        if (limit > 0) [[likely]] {
          limit += next;
          cp = next;
          continue;
        }
        end = StretchEnd::Spent;
        break;
      case kLD:
        ac = AcAfter(kLD, ac, cells[a]);
        ++cp;
        continue;
      case kADD:
        ac = AcAfter(kADD, ac, cells[a]);
        ++cp;
        continue;
      case kCLR:
        ac = AcAfter(kCLR, ac, 0);
        ++cp;
        continue;
      case kDEC:
        ac = AcAfter(kDEC, ac, 0);
        ++cp;
        continue;
      case kHALT:
      default:
        end = StretchEnd::Halted;
        break;
    }
    break;  // spent at a branch, or halted
  }
  for (uint32_t i = 0; i < e.writtenCount; ++i) {
    const uint16_t a = e.written[i];
    e.mem[a] = static_cast<Word12>(cells[a]);
  }
  switch (end) {
    case StretchEnd::Halted: return threaded::Halt(&e, cp, ac, limit);
    case StretchEnd::Spent: return threaded::Spend(&e, cp << 16 | word, acBefore, ac, next, limit);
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
  e.cells[kMemoryWords] = kEndMark;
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
}

void StoreSavedState(const Engine& e, MachineState& m) {
  m.Memory = e.saved;
  m.CP = e.watchCell;
  m.AC = static_cast<Word12>(e.watchAc);
  m.Z = e.watchAc == 0;
  m.Halted = false;
}

}  // namespace machine
