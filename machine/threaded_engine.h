// The threaded engine: the machine run by one small handler per memory cell and operation,
// each of which ends in a jump to the handler of the cell that comes next.
//
// The handler of a cell is chosen from what the cell holds when the engine is loaded, and
// chosen anew whenever ST writes the cell, so code that changes itself runs exactly. Two
// cells may hold a handler of another kind: the stop address (the stretch ends there,
// before its instruction) and the watched cell, whose handler first compares the machine
// with the state saved by `WatchHere` (the stretch ends there when they are equal).
//
// Where the compiler does not turn those jumps into plain jumps (an unoptimised or
// instrumented build), each handler returns the next one to a loop instead: the same
// handlers, somewhat slower, and never a stack that grows with the run. Where calls cost
// far more than jumps (WebAssembly), TARKINO_CELL_LOOP makes a stretch one loop over the
// cells instead, with the handlers' effects and ways out.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "machine/machine.h"

#if defined(TARKINO_THREADED) && defined(__OPTIMIZE__) && !defined(__SANITIZE_ADDRESS__)
#define TARKINO_TAIL_CALLS 1
#else
#define TARKINO_TAIL_CALLS 0
#endif
#ifndef TARKINO_CELL_LOOP
#define TARKINO_CELL_LOOP 0
#endif

namespace machine {

struct Engine;
// A handler executes the instruction of its cell with AC in `ac`. The budget is not counted
// down by every instruction: `limit` is the budget left at the start of the current
// straight run of cells plus the address where that run began, so at any cell p the
// budget left is limit - p, and only taken branches and the step from the last cell to
// the first have to move `limit` on and test it.
using Handler = void (*)(Engine* e, uint32_t ac, int64_t limit);

enum class StretchEnd : uint8_t {
  Halted,          // a HALT was executed
  ReachedAddress,  // CP is the stop address; its instruction is not executed
  Spent,           // the budget is used up, at a taken branch or after the last cell
  Repeated,        // the machine is in the state that `WatchHere` saved
};

struct Stretch {
  StretchEnd end = StretchEnd::Spent;
  uint64_t executed = 0;
};

constexpr uint16_t kNoCell = 0xFFFF;

// What sets a cell apart, as bits of Engine::kind.
enum CellKind : uint8_t {
  kWritten = 1,     // written by ST since the last save; listed in `written`
  kStopCell = 2,    // the stop address
  kWatchedCell = 4  // CP of the saved state
};

// Everything a run needs, laid out for the handlers: memory and the handler table first.
// No member has an initialiser, so that a run does not pay for clearing what LoadEngine
// sets anyway.
struct Engine {
  std::array<Word12, kMemoryWords> mem;
  std::array<Handler, kMemoryWords> handlers;
  std::array<uint8_t, kMemoryWords> kind;  // CellKind bits
  // The saved state: memory equals `saved` except in the cells listed in `written`.
  std::array<Word12, kMemoryWords> saved;
  std::array<uint16_t, kMemoryWords> written;
  // Only the cells' loop uses this, but every form has it, so that the engine is laid out
  // alike wherever this header is read. The loop reads memory from here during a stretch:
  // each word with the marks of its cell above its 16 bits, so a plain cell costs one load
  // and one test before its operation. The cells written in a stretch go back into `mem`
  // when it ends.
  std::array<uint32_t, kMemoryWords> cells;
  uint32_t writtenCount;
  uint16_t stop;       // kNoCell without a stop address
  uint16_t watchCell;  // kNoCell while nothing is saved
  uint32_t watchAc;
  bool freshWatch;  // the state was saved right here: its first arrival is no repeat
  // Where a stretch ended.
  StretchEnd end;
  uint32_t cp;
  uint32_t ac;
  int64_t left;   // budget not used; below 0 when the stretch went past it
  // Between two handlers where tail calls are not sure: the next handler (none when the
  // stretch has ended) and its arguments.
  Handler next;
  int64_t limit;
  // The record of the last executed instruction, kept by HALT and by a spent budget.
  uint16_t lastWord;
  uint16_t lastCp;
  uint16_t lastAcBefore;
  bool lastTaken;
};

// Takes memory, CP, AC and the record of the last instruction from `m`. The run must begin
// with Z = (AC = 0), as it is after any instruction.
void LoadEngine(Engine& e, const MachineState& m, std::optional<uint16_t> stop);

// Executes instructions from CP until the first taken branch or step from the last cell
// to the first after `budget` (at least 1) of them, unless it ends sooner; so at most
// budget + 511 instructions. After a stretch that ended
// at the stop address or at a repeated state, the record of the last instruction is not in
// the engine (the handler that ended it does not know which instruction came before) unless
// the stretch executed nothing.
Stretch RunStretch(Engine& e, uint64_t budget);

// Saves the state here (CP, AC and memory) as the one whose return ends a stretch as
// Repeated, and gives true. Saves nothing at the stop address, where the next stretch
// ends anyway.
bool WatchHere(Engine& e);

// Whether this build's handlers jump to each other (true) or return to a loop.
bool EngineJumpsBetweenHandlers();

// Puts memory, CP, AC, Z and Halted back into `m`, and the record of the last instruction
// as the engine has it.
void StoreEngine(const Engine& e, MachineState& m);
// Puts the saved state into `m`: memory, CP, AC and Z.
void StoreSavedState(const Engine& e, MachineState& m);

}  // namespace machine
