// The history of a machine: snapshots, hand changes, and the replays that rebuild, search and
// step back through earlier states.
#include "machine/history.h"

#include <algorithm>

namespace machine {
namespace {

// Below this many instructions a replay goes one reference step at a time: the fast run's
// start costs more than it saves.
constexpr uint64_t kFastReplayFrom = 4096;
// A fast run stops at its first poll past this many before its count; its stretches overrun
// a poll by less than a memory's length, so it never passes the count.
constexpr uint64_t kReplayMargin = 1024;

bool StopAtOnce(void*, uint64_t) { return true; }

// Exactly `n` instructions on `m`, or fewer when it halts or reaches `stop` first (the test
// comes before each instruction, the first included). Gives the count executed.
uint64_t Forward(MachineState& m, uint64_t n, std::optional<uint16_t> stop) {
  uint64_t done = 0;
  bool fast = true;
  while (fast && n - done > kFastReplayFrom && !m.Halted) {
    RunControl c;
    c.stopAddress = stop;
    c.poll = StopAtOnce;
    c.pollEvery = n - done - kReplayMargin;
    const RunResult r = Run(m, c);
    done += r.executed;
    switch (r.outcome) {
      case RunOutcome::ReachedAddress:
      case RunOutcome::Halted: return done;
      case RunOutcome::Interrupted: break;
      // The state repeats without the stop address: the rest goes by single steps.
      case RunOutcome::EndlessLoop: fast = false; break;
    }
  }
  while (done < n && !m.Halted) {
    if (stop && m.CP == *stop) return done;
    ExecuteInstruction(m);
    ++done;
  }
  return done;
}

void Apply(MachineState& m, const HandChange& c) {
  switch (c.field) {
    case HandField::Memory: m.Memory[c.address] = c.after; break;
    case HandField::AC: m.AC = c.after; break;
    case HandField::CP: m.CP = c.after; break;
  }
}

// Index of the last snapshot at or before `event`.
size_t SnapshotAtOrBefore(const History& h, uint64_t event) {
  const auto it = std::upper_bound(h.snapshots.begin(), h.snapshots.end(), event,
                                   [](uint64_t e, const Snapshot& s) { return e < s.event; });
  return static_cast<size_t>(it - h.snapshots.begin()) - 1;
}

// Index of the first hand change at or after `event`.
size_t ChangeAtOrAfter(const History& h, uint64_t event) {
  const auto it = std::lower_bound(h.changes.begin(), h.changes.end(), event,
                                   [](const HandChange& c, uint64_t e) { return c.event < e; });
  return static_cast<size_t>(it - h.changes.begin());
}

// `m`, the machine after `pos` events, replayed forward to `target` events.
void ReplayTo(const History& h, MachineState& m, uint64_t pos, uint64_t target) {
  size_t ci = ChangeAtOrAfter(h, pos);
  while (pos < target) {
    const bool changeNext = ci < h.changes.size() && h.changes[ci].event < target;
    const uint64_t until = changeNext ? h.changes[ci].event : target;
    if (until > pos) {
      const uint64_t done = Forward(m, until - pos, std::nullopt);
      pos += done;
      if (pos < until) return;  // halted: nothing more can come but hand changes
    }
    if (changeNext) {
      Apply(m, h.changes[ci++]);
      ++pos;
    }
  }
}

void Rebuild(const History& h, uint64_t target, MachineState& m) {
  const Snapshot& s = h.snapshots[SnapshotAtOrBefore(h, target)];
  m = s.state;
  ReplayTo(h, m, s.event, target);
}

void Truncate(History& h, uint64_t target) {
  while (h.snapshots.size() > 1 && h.snapshots.back().event > target) h.snapshots.pop_back();
  h.changes.resize(ChangeAtOrAfter(h, target));
  h.events = target;
}

// The older half thinned to every other snapshot; the load and the newer half stay.
void Thin(History& h) {
  const size_t half = h.snapshots.size() / 2;
  size_t out = 1;
  for (size_t i = 1; i < h.snapshots.size(); ++i) {
    if (i <= half && i % 2 == 1) continue;
    if (out != i) h.snapshots[out] = h.snapshots[i];
    ++out;
  }
  h.snapshots.resize(out);
}

void Keep(History& h, uint64_t event, const MachineState& m) {
  if (h.snapshots.empty() || event <= h.snapshots.back().event) return;
  h.snapshots.push_back({event, m});
  if (h.snapshots.size() > h.mostSnapshots && h.mostSnapshots >= 2) Thin(h);
}

void KeepWhenDue(History& h, const MachineState& m) {
  if (!h.snapshots.empty() && h.events - h.snapshots.back().event >= h.snapshotEvery) Keep(h, h.events, m);
}

struct RunContext {
  History& h;
  uint64_t base;
};

void Checkpoint(void* context, const MachineState& m, uint64_t executed) {
  RunContext& c = *static_cast<RunContext*>(context);
  Keep(c.h, c.base + executed, m);
}

uint64_t StepNumber(const History& h, uint64_t event) {
  return event - ChangeAtOrAfter(h, event) + 1;
}

}  // namespace

void ResetHistory(History& h, const MachineState& loaded) {
  h.snapshots.clear();
  h.changes.clear();
  h.snapshots.push_back({0, loaded});
  h.events = 0;
}

uint64_t InstructionsExecuted(const History& h) { return h.events - h.changes.size(); }

size_t HistoryBytes(const History& h) {
  return sizeof(History) + h.snapshots.capacity() * sizeof(Snapshot) +
         h.changes.capacity() * sizeof(HandChange);
}

void StepWithHistory(History& h, MachineState& m) {
  if (m.Halted) return;
  ExecuteInstruction(m);
  ++h.events;
  KeepWhenDue(h, m);
}

RunResult RunWithHistory(History& h, MachineState& m, RunControl control) {
  RunContext context{h, h.events};
  control.checkpoint = Checkpoint;
  control.checkpointContext = &context;
  control.checkpointEvery = h.snapshotEvery;
  const RunResult r = Run(m, control);
  h.events += r.executed;
  KeepWhenDue(h, m);
  return r;
}

void ChangeByHand(History& h, MachineState& m, HandField field, uint16_t address, uint16_t value) {
  HandChange c{h.events, field, address, 0, value};
  switch (field) {
    case HandField::Memory: c.before = m.Memory[address]; break;
    case HandField::AC: c.before = m.AC; break;
    case HandField::CP: c.before = m.CP; break;
  }
  h.changes.push_back(c);
  Apply(m, c);
  ++h.events;
}

bool StepBack(History& h, MachineState& m) {
  if (h.events == 0 || h.snapshots.empty()) return false;
  const uint64_t target = h.events - 1;
  Rebuild(h, target, m);
  Truncate(h, target);
  return true;
}

bool BackToAddress(History& h, MachineState& m, uint16_t address) {
  if (h.events == 0 || h.snapshots.empty()) return false;
  for (size_t i = SnapshotAtOrBefore(h, h.events - 1) + 1; i-- > 0;) {
    const uint64_t end =
        i + 1 < h.snapshots.size() ? std::min(h.snapshots[i + 1].event, h.events) : h.events;
    MachineState r = h.snapshots[i].state;
    uint64_t pos = h.snapshots[i].event;
    size_t ci = ChangeAtOrAfter(h, pos);
    std::optional<uint64_t> hit;
    // Where CP comes back often, single steps: a fast run costs its start at every arrival.
    bool dense = false;
    while (true) {
      if (r.CP == address) hit = pos;
      if (pos + 1 >= end) break;
      if (ci < h.changes.size() && h.changes[ci].event == pos) {
        Apply(r, h.changes[ci++]);
        ++pos;
        continue;
      }
      if (r.Halted) break;
      ExecuteInstruction(r);
      ++pos;
      const uint64_t until =
          std::min(ci < h.changes.size() ? h.changes[ci].event : end - 1, end - 1);
      if (until <= pos) continue;
      if (dense) {
        while (pos < until && r.CP != address) {
          ExecuteInstruction(r);
          ++pos;
        }
        continue;
      }
      const uint64_t done = Forward(r, until - pos, address);
      pos += done;
      dense = done < kFastReplayFrom && pos < until;
    }
    if (hit) {
      Rebuild(h, *hit, m);
      Truncate(h, *hit);
      return true;
    }
  }
  m = h.snapshots.front().state;
  Truncate(h, 0);
  return false;
}

std::optional<CellWrite> LastWriteBefore(const History& h, uint16_t address, uint64_t beforeEvent) {
  beforeEvent = std::min(beforeEvent, h.events);
  if (beforeEvent == 0 || h.snapshots.empty()) return std::nullopt;
  for (size_t i = SnapshotAtOrBefore(h, beforeEvent - 1) + 1; i-- > 0;) {
    const uint64_t end = i + 1 < h.snapshots.size()
                             ? std::min(h.snapshots[i + 1].event, beforeEvent)
                             : beforeEvent;
    MachineState r = h.snapshots[i].state;
    uint64_t pos = h.snapshots[i].event;
    size_t ci = ChangeAtOrAfter(h, pos);
    std::optional<CellWrite> last;
    while (pos < end) {
      if (ci < h.changes.size() && h.changes[ci].event == pos) {
        const HandChange& c = h.changes[ci++];
        if (c.field == HandField::Memory && c.address == address) {
          last = CellWrite{pos, 0, true, 0, c.before, c.after};
        }
        Apply(r, c);
      } else {
        if (r.Halted) break;
        const Word12 w = r.Memory[r.CP];
        if (OpCodeOf(w) == kST && AddressOf(w) == address) {
          last = CellWrite{pos, 0, false, r.CP, r.Memory[address], StoredWord(r.AC & kWordMask)};
        }
        ExecuteInstruction(r);
      }
      ++pos;
    }
    if (last) {
      if (!last->byHand) last->step = StepNumber(h, last->event);
      return last;
    }
  }
  return std::nullopt;
}

std::optional<EndlessLoop> FindLoop(const MachineState& m, uint64_t most) {
  MachineState r = m;
  EndlessLoop loop{m.CP, m.CP, 0};
  for (uint64_t i = 1; i <= most && !r.Halted; ++i) {
    loop.lowest = std::min(loop.lowest, r.CP);
    loop.highest = std::max(loop.highest, r.CP);
    ExecuteInstruction(r);
    if (r.CP == m.CP && r.AC == m.AC && r.Memory == m.Memory) {
      loop.period = i;
      return loop;
    }
  }
  return std::nullopt;
}

}  // namespace machine
