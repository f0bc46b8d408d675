// The trace of a run: its lines, replayed by the reference step, and where they are written.
#include "tools/run_trace.h"

#include <cerrno>
#include <charconv>
#include <cstdio>

#include "tools/tool_support.h"

namespace tools {
namespace {

// Lines are gathered and written about this many bytes at a time.
constexpr size_t kWriteEvery = size_t{1} << 20;

void AppendNumber(std::string& out, uint64_t value) {
  // 20 digits hold the largest uint64_t, 18446744073709551615, so the conversion always fits; no
  // terminating zero is written or needed.
  char digits[20];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

platform::IoResult WritePending(TraceOutput& out) {
  if (out.pending.empty()) return platform::kIoOk;
  platform::IoResult r = platform::kIoOk;
  if (out.standardOutput) {
    if (std::fwrite(out.pending.data(), 1, out.pending.size(), stdout) != out.pending.size()) {
      // A short write may leave errno at 0; EIO then stands in, so there is still an error to
      // convert.
      r = platform::IoResultFromErrno(errno != 0 ? errno : EIO);
    }
  } else {
    r = platform::WriteRecords(out.file, out.pending.data(), out.pending.size());
  }
  // Cleared after a failure too, so the same lines are never written twice.
  out.pending.clear();
  return r;
}

}  // namespace

platform::IoResult OpenTrace(const std::string& name, TraceOutput& out) {
  out = TraceOutput{};
  // The buffer is written out only once a line has taken it to kWriteEvery or past it; the extra
  // 256 bytes take that last line without a reallocation.
  out.pending.reserve(kWriteEvery + 256);
  if (name == kStandardOutputName) {
    out.standardOutput = true;
    return platform::kIoOk;
  }
  return platform::CreateRecordFileReplacing(name, 1, out.file);
}

void AppendTraceLine(std::string& out, uint64_t step, const machine::MachineState& after,
                     uint16_t overwritten) {
  out += "{\"step\":";
  AppendNumber(out, step);
  out += ",\"cp\":";
  AppendNumber(out, after.CPBefore);
  out += ",\"word\":";
  AppendNumber(out, after.RI);
  out += ",\"op\":\"";
  out += machine::kOperations[after.OpCode].mnemonic;
  out += "\",\"a\":";
  AppendNumber(out, after.AC);
  out += after.Z ? ",\"z\":true" : ",\"z\":false";
  if (after.OpCode == machine::kST) {
    out += ",\"write\":{\"address\":";
    AppendNumber(out, after.AddressField);
    out += ",\"old\":";
    AppendNumber(out, overwritten);
    out += ",\"new\":";
    // The step has already been executed, so memory holds the new word here; the old one has to
    // come from the caller.
    AppendNumber(out, after.Memory[after.AddressField]);
    out += "}}\n";
  } else {
    out += ",\"write\":null}\n";
  }
}

// `start` is a copy, so the replay leaves the caller's machine as it was.
platform::IoResult WriteTrace(TraceOutput& out, machine::MachineState start, uint64_t from,
                              uint64_t last) {
  machine::MachineState& m = start;
  uint64_t executed = 0;
  if (from > 1) {
    // With `from` 5, at most 4 instructions run here untraced, and the first line below is step 5.
    // A `from` of 0 or 1 traces from the first instruction.
    executed = RunProgram(m, std::nullopt, from - 1).executed;
    // A run that found its state repeating before `from` is stepped on to it.
    for (; executed + 1 < from && executed < last && !m.Halted; ++executed) machine::ExecuteInstruction(m);
  }
  while (executed < last && !m.Halted) {
    const uint16_t word = m.Memory[m.CP];
    // Read before the step, since an ST destroys this word.
    const uint16_t overwritten = m.Memory[machine::AddressOf(word)];
    machine::ExecuteInstruction(m);
    AppendTraceLine(out.pending, ++executed, m, overwritten);
    if (out.pending.size() >= kWriteEvery) {
      if (const platform::IoResult r = WritePending(out); r != platform::kIoOk) return r;
    }
  }
  return WritePending(out);
}

platform::IoResult CloseTrace(TraceOutput& out) {
  const platform::IoResult r = WritePending(out);
  if (out.standardOutput) return r;
  // Closing would put an incomplete trace in the old file's place, so the file is abandoned and
  // the write's error returned.
  if (r != platform::kIoOk) {
    platform::AbandonRecordFile(out.file);
    return r;
  }
  return platform::CloseRecordFile(out.file);
}

// Lines already sent to the standard output stay there; only the pending ones are dropped.
void AbandonTrace(TraceOutput& out) {
  out.pending.clear();
  if (!out.standardOutput) platform::AbandonRecordFile(out.file);
}

}  // namespace tools
