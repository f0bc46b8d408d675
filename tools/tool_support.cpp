// The tools' shared numbers, file probe, exact run and labels.
#include "tools/tool_support.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "assembler/assembler.h"
#include "formats/source_text.h"
#include "machine/run.h"
#include "platform/system/process.h"

namespace tools {
namespace {

// The engine is asked to stop this many instructions before a step limit; the rest is
// stepped one instruction at a time, so that the limit is exact although the engine's polls
// come only about every kPollEvery instructions.
constexpr uint64_t kPollEvery = 1024;
constexpr uint64_t kLimitMargin = 4096;

std::optional<uint64_t> ParseDigits(std::string_view text, uint64_t base, uint64_t largest) {
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c >= static_cast<char>('0' + base)) return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (largest - digit) / base) return std::nullopt;
    value = value * base + digit;
  }
  return value;
}

Outcome OutcomeOf(machine::RunOutcome outcome) {
  switch (outcome) {
    case machine::RunOutcome::Halted: return Outcome::Halted;
    case machine::RunOutcome::ReachedAddress: return Outcome::ReachedAddress;
    case machine::RunOutcome::EndlessLoop: return Outcome::EndlessLoop;
    case machine::RunOutcome::Interrupted: break;
  }
  return Outcome::StepLimit;
}

// One instruction at a time from `executed` on, until HALT, the stop address or `limit`
// instructions in all. The address is tested before every instruction, so an address reached
// by the last allowed one counts as reached.
RunReport StepUpTo(machine::MachineState& m, std::optional<uint16_t> stop, uint64_t executed,
                   uint64_t limit) {
  for (;;) {
    if (stop && m.CP == *stop) return {Outcome::ReachedAddress, executed};
    if (executed >= limit) return {Outcome::StepLimit, executed};
    machine::ExecuteInstruction(m);
    ++executed;
    if (m.Halted) return {Outcome::Halted, executed};
  }
}

bool StopNearLimit(void* context, uint64_t executed) {
  return executed >= *static_cast<const uint64_t*>(context);
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Written by the handler of exhausted memory, which may allocate nothing.
struct ToolState {
  char noMemoryLine[128] = {};
  size_t noMemoryLength = 0;
};
ToolState gTool;

void OutOfMemory() {
  fwrite(gTool.noMemoryLine, 1, gTool.noMemoryLength, stderr);
  fflush(stderr);
  std::_Exit(kNoMemoryExit);
}

}  // namespace

void StartTool(std::string_view prefix) {
  platform::WritesBeyondTheSizeLimitFail();
  const int n = std::snprintf(gTool.noMemoryLine, sizeof gTool.noMemoryLine, "%.*s%.*s\n",
                              static_cast<int>(prefix.size()), prefix.data(),
                              static_cast<int>(kNoMemoryText.size()), kNoMemoryText.data());
  gTool.noMemoryLength = n > 0 ? std::min(static_cast<size_t>(n), sizeof gTool.noMemoryLine - 1) : 0;
  std::set_new_handler(OutOfMemory);
}

std::optional<uint64_t> ParseDecimal(std::string_view text, uint64_t largest) {
  return ParseDigits(text, 10, largest);
}

std::optional<uint64_t> ParseValue(std::string_view text, uint64_t largest) {
  if (!text.empty() && text.back() == 'o') return ParseDigits(text.substr(0, text.size() - 1), 8, largest);
  return ParseDigits(text, 10, largest);
}

FileProbe ProbeFile(const std::string& path) {
  const platform::FileProbe found = platform::ProbeFile(path);
  FileProbe probe;
  switch (found.kind) {
    case platform::ProbeKind::Missing: break;
    case platform::ProbeKind::Unreadable:
      probe.kind = FileKind::Unreadable;
      probe.code = platform::IoResultFromErrno(found.error);
      break;
    case platform::ProbeKind::Folder:
    case platform::ProbeKind::Other: probe.kind = FileKind::NotAFile; break;
    case platform::ProbeKind::Regular:
      probe.kind = FileKind::Regular;
      probe.modifiedNs = found.modifiedNs;
      break;
  }
  return probe;
}

// Without a limit the engine's verdict is the answer. With one, the engine runs to just before
// the limit and single steps finish it; an engine that went past the limit before its poll
// came is undone and the whole run is stepped instead.
RunReport RunProgram(machine::MachineState& m, std::optional<uint16_t> stop,
                     std::optional<uint64_t> maxSteps) {
  machine::RunControl control;
  control.stopAddress = stop;
  if (!maxSteps) {
    const machine::RunResult r = machine::Run(m, control);
    return {OutcomeOf(r.outcome), r.executed};
  }
  const uint64_t limit = *maxSteps;
  const machine::MachineState start = m;
  uint64_t stopAt = limit > kLimitMargin ? limit - kLimitMargin : 0;
  control.poll = StopNearLimit;
  control.pollContext = &stopAt;
  control.pollEvery = kPollEvery;
  const machine::RunResult r = machine::Run(m, control);
  if (r.executed <= limit) {
    if (r.outcome != machine::RunOutcome::Interrupted) return {OutcomeOf(r.outcome), r.executed};
    return StepUpTo(m, stop, r.executed, limit);
  }
  m = start;
  return StepUpTo(m, stop, 0, limit);
}

bool IsLabelText(std::string_view text) {
  if (text.empty() || !IsLetter(text[0])) return false;
  for (const char c : text) {
    if (!IsLetter(c) && !IsDigit(c) && c != '-') return false;
  }
  return true;
}

std::optional<Place> ParsePlace(std::string_view text) {
  if (!text.empty() && text[0] == '/') text.remove_prefix(1);
  Place place;
  if (!text.empty() && IsDigit(text[0])) {
    const auto address = ParseValue(text, machine::kMemoryWords - 1);
    if (!address) return std::nullopt;
    place.offset = *address;
    return place;
  }
  const size_t plus = text.find('+');
  place.label = std::string(text.substr(0, plus));
  if (!IsLabelText(place.label)) return std::nullopt;
  if (plus != std::string_view::npos) {
    const auto offset = ParseValue(text.substr(plus + 1), machine::kMemoryWords - 1);
    if (!offset) return std::nullopt;
    place.offset = *offset;
  }
  return place;
}

void ReadSourceSymbols(const std::string& sourcePath, SourceSymbols& symbols) {
  std::vector<std::string> lines;
  symbols.read = formats::ReadSourceLines(sourcePath, formats::kSourceLineWidth, lines);
  symbols.assembly = symbols.read == platform::kIoOk ? assembler::Assemble(lines) : assembler::Assembly{};
}

std::optional<uint16_t> AddressOf(const Place& place, const assembler::Assembly* symbols) {
  uint64_t address = place.offset;
  if (!place.label.empty()) {
    if (symbols == nullptr) return std::nullopt;
    const auto value = assembler::SymbolValue(*symbols, place.label);
    if (!value) return std::nullopt;
    address += *value;
  }
  if (address >= machine::kMemoryWords) return std::nullopt;
  return static_cast<uint16_t>(address);
}

}  // namespace tools
