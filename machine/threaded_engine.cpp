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

#if TARKINO_CELL_LOOP
namespace {

// The memory is the saved one wherever it was written since the save.
bool MemoryAsSaved(const Engine& e) {
  for (uint32_t i = 0; i < e.writtenCount; ++i) {
    const uint16_t a = e.written[i];
    if (e.mem[a] != e.saved[a]) return false;
  }
  return true;
}

// A stretch as one loop over the cells, with CP, AC and the budget in locals: where a call
// costs much more than a jump (WebAssembly, which has no sure tail calls), a call per
// instruction would cost most of the speed. The effects, the marks of written cells, the
// ends at the stop and the watched cell and the counting of the budget are the handlers'.
void RunCells(Engine& e, uint64_t budget) {
  uint32_t cp = e.cp;
  uint32_t ac = e.ac;
  int64_t limit = static_cast<int64_t>(budget) + cp;
  // A state saved right here is not a repeat of itself.
  bool justSaved = e.freshWatch && cp == e.watchCell;
  e.freshWatch = false;
  while (true) {
    const uint8_t kind = e.kind[cp];
    if ((kind & (kStopCell | kWatchedCell)) != 0) [[unlikely]] {
      if ((kind & kStopCell) != 0) return threaded::Leave(&e, StretchEnd::ReachedAddress, cp, ac, limit - cp);
      if (!justSaved && ac == e.watchAc && MemoryAsSaved(e)) {
        return threaded::Leave(&e, StretchEnd::Repeated, cp, ac, limit - cp);
      }
    }
    justSaved = false;
    const uint32_t word = e.mem[cp];
    const uint32_t a = AddressOf(static_cast<uint16_t>(word));
    const uint32_t acBefore = ac;
    const uint8_t op = OpCodeOf(static_cast<uint16_t>(word));
    bool taken = false;
    switch (op) {
      case kST:  // and a is marked written since the save
        e.mem[a] = StoredWord(ac);
        if ((e.kind[a] & kWritten) == 0) [[unlikely]] {
          e.written[e.writtenCount++] = static_cast<uint16_t>(a);
          e.kind[a] |= kWritten;
        }
        break;
      case kBR:
      case kBZ:
        taken = BranchTaken(op, ac == 0);
        break;
      case kLD:
      case kADD:
        ac = AcAfter(op, ac, e.mem[a]);
        break;
      case kCLR:
      case kDEC:  // they take no operand from memory
        ac = AcAfter(op, ac, 0);
        break;
      case kHALT:
      default:
        return threaded::Halt(&e, cp, ac, limit);
    }
    if (!taken && cp < kMemoryWords - 1) {
      ++cp;
      continue;
    }
    // A taken branch, or the step from the last cell to the first: the budget is counted.
    const uint32_t next = taken ? a : 0;
    limit -= cp + 1;
    if (limit <= 0) [[unlikely]] return threaded::Spend(&e, cp << 16 | word, acBefore, ac, next, limit);
    limit += next;
    cp = next;
  }
}

}  // namespace
#endif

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
#if !TARKINO_CELL_LOOP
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
#if !TARKINO_CELL_LOOP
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
