// The threaded engine's handlers: the one template from which the handler of every cell and
// operation is made, and the tables that choose among them. Only the engine's own sources
// include this file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "machine/threaded_engine.h"

namespace machine::threaded {

using HandlerRow = std::array<Handler, kMemoryWords>;

// The handlers of operation kOp for every cell: `plain[c]` executes the instruction at c,
// `watched[c]` first compares the machine with the saved state. Each operation's rows are
// made in a translation unit of their own (threaded_rows.cpp), so that they compile in
// parallel.
template <uint8_t kOp>
struct Rows {
  static const HandlerRow plain;
  static const HandlerRow watched;
};

// One row of each table per operation of the instruction set, in the order of its codes.
constexpr bool CodesInOrder() {
  for (size_t i = 0; i < kOperations.size(); ++i) {
    if (kOperations[i].code != i) return false;
  }
  return true;
}
static_assert(kOperations.size() == 8 && CodesInOrder());

#define TARKINO_PLAIN_ROW(name, code, kind) &Rows<code>::plain,
#define TARKINO_WATCHED_ROW(name, code, kind) &Rows<code>::watched,
inline constexpr std::array<const HandlerRow*, 8> kPlainRows = {
    {TARKINO_OPERATIONS(TARKINO_PLAIN_ROW)}};
inline constexpr std::array<const HandlerRow*, 8> kWatchedRows = {
    {TARKINO_OPERATIONS(TARKINO_WATCHED_ROW)}};
#undef TARKINO_PLAIN_ROW
#undef TARKINO_WATCHED_ROW

// The handler for `cell` holding `word`.
inline Handler HandlerFor(uint32_t cell, uint32_t word) {
  return (*kPlainRows[OpCodeOf(static_cast<uint16_t>(word))])[cell];
}
inline Handler WatchedHandlerFor(uint32_t cell, uint32_t word) {
  return (*kWatchedRows[OpCodeOf(static_cast<uint16_t>(word))])[cell];
}

// The ways out of a stretch and the rare paths, in threaded_engine.cpp.
[[gnu::cold]] void Leave(Engine* e, StretchEnd end, uint32_t cp, uint32_t ac, int64_t left);
// The budget is spent after the instruction `word` at `cell`, given as `word` + 65536 `cell`
// + 2^31 if it was a taken branch (so that every argument goes in a register); `next` is the
// new CP.
constexpr uint32_t kTakenBit = uint32_t{1} << 31;
[[gnu::cold]] void Spend(Engine* e, uint32_t record, uint32_t acBefore, uint32_t ac,
                           uint32_t next, int64_t left);
// The HALT at `cell` has stopped the machine with CP := `cp`.
[[gnu::cold]] void Halt(Engine* e, uint32_t cell, uint32_t cp, uint32_t ac, int64_t limit);
// The rest of an ST at `cell` into a cell that is not simply written: written for the first
// time since the save, the stop address or the watched cell.
void StoreIntoMarkedCell(Engine* e, uint32_t cell, uint32_t word, uint32_t ac,
                           int64_t limit);
// At the watched cell with the saved AC: a repeat when memory is the saved one too;
// otherwise goes on with `plain`, the cell's own handler.
[[gnu::cold]] void CompareWithSaved(Engine* e, uint32_t ac, int64_t limit, Handler plain);

// Goes on with the handler `next`: a jump where tail calls are sure, otherwise a return to
// the loop in RunStretch.
#if TARKINO_TAIL_CALLS
#define TARKINO_GO_ON(next) return (next)(e, ac, limit)
#else
#define TARKINO_GO_ON(next) return Pause(e, next, ac, limit)
inline void Pause(Engine* e, Handler next, uint32_t ac, int64_t limit) {
  e->next = next;
  e->ac = ac;
  e->limit = limit;
}
#endif

// Leaves the straight run of cells that began where `limit` was last moved on: to `next`
// after a taken branch, to 0 after the last cell. Only here is the budget counted.
[[gnu::always_inline]] inline void Jump(Engine* e, uint32_t cell, uint32_t word,
                                          uint32_t acBefore, uint32_t ac, int64_t limit,
                                          uint32_t next, bool taken) {
  limit -= cell + 1;
  if (limit <= 0) [[unlikely]] {
    return Spend(e, cell << 16 | word | (taken ? kTakenBit : 0), acBefore, ac, next, limit);
  }
  limit += next;
  TARKINO_GO_ON(e->handlers[next]);
}

// On from `cell` to the cell after it, `next`: the handler there, or round to cell 0, which
// leaves the straight run.
[[gnu::always_inline]] inline void GoOn(Engine* e, uint32_t cell, uint32_t word,
                                          uint32_t acBefore, uint32_t ac, int64_t limit,
                                          uint32_t next) {
  if (next == 0) return Jump(e, cell, word, acBefore, ac, limit, 0, false);
  TARKINO_GO_ON(e->handlers[next]);
}

// The machine as a handler keeps it: memory and the handlers in the engine, AC and the
// budget in registers, CP in the handler itself. Z is not kept: from the second instruction
// of a run on, Z always equals (AC = 0).
template <uint32_t kCell>
struct HandlerCore {
  Engine* e;
  uint32_t word;
  uint32_t acBefore;
  int64_t limit;

  [[gnu::always_inline]] uint32_t Read(uint32_t a) const { return e->mem[a]; }
  // The handler of `a` is chosen anew for the word written.
  [[gnu::always_inline]] void Write(uint32_t a, Word12 w, uint32_t next, uint32_t ac) {
    e->mem[a] = w;
    if (e->kind[a] != kWritten) [[unlikely]] {
      return StoreIntoMarkedCell(e, kCell, word, ac, limit);
    }
    e->handlers[a] = HandlerFor(a, w);
    return Next(next, ac);
  }
  [[gnu::always_inline]] void Next(uint32_t next, uint32_t ac) {
    return GoOn(e, kCell, word, acBefore, ac, limit, next);
  }
  [[gnu::always_inline]] void Branch(uint32_t a, uint32_t ac) {
    return Jump(e, kCell, word, acBefore, ac, limit, a, true);
  }
  [[gnu::always_inline]] void Halt(uint32_t cp, uint32_t ac) {
    return threaded::Halt(e, kCell, cp, ac, limit);
  }
};

// The instruction at `cell`, then the next one.
template <uint32_t kCell, uint8_t kOp>
[[gnu::always_inline]] inline void Step(Engine* e, uint32_t ac, int64_t limit) {
  const uint32_t word = e->mem[kCell];
  HandlerCore<kCell> core{e, word, ac, limit};
  return Perform<kOp>(core, kCell, word, ac, ac == 0);
}

template <uint32_t kCell, uint8_t kOp>
void Execute(Engine* e, uint32_t ac, int64_t limit) {
  return Step<kCell, kOp>(e, ac, limit);
}

// The saved CP is this cell: the state is the saved one when AC and memory are.
template <uint32_t kCell, uint8_t kOp>
void ExecuteWatched(Engine* e, uint32_t ac, int64_t limit) {
  if (ac == e->watchAc) [[unlikely]] return CompareWithSaved(e, ac, limit, &Execute<kCell, kOp>);
  return Step<kCell, kOp>(e, ac, limit);
}

template <bool kWatched, uint8_t kOp, size_t... kCells>
constexpr HandlerRow MakeRow(std::index_sequence<kCells...>) {
  if constexpr (kWatched) {
    return {{&ExecuteWatched<kCells, kOp>...}};
  } else {
    return {{&Execute<kCells, kOp>...}};
  }
}

template <uint8_t kOp>
constinit const HandlerRow Rows<kOp>::plain =
    MakeRow<false, kOp>(std::make_index_sequence<kMemoryWords>());
template <uint8_t kOp>
constinit const HandlerRow Rows<kOp>::watched =
    MakeRow<true, kOp>(std::make_index_sequence<kMemoryWords>());

// Made in threaded_rows.cpp only.
#define TARKINO_EXTERN_ROWS(name, code, kind) extern template struct Rows<code>;
TARKINO_OPERATIONS(TARKINO_EXTERN_ROWS)
#undef TARKINO_EXTERN_ROWS

}  // namespace machine::threaded
