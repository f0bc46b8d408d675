// tarkino-run: loads one assembled program as the simulator does and runs it from the command
// line, to HALT, to an address or for a number of instructions, and prints the machine after
// the run, as text or as one JSON object. Exit code 0 halted or at the address, 2 usage,
// 3 a file failure, 4 the step limit came first, 5 an endless loop.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/execution_menu.h"
#include "machine/machine.h"
#include "machine/run.h"
#include "machine/word_text.h"
#include "platform/files.h"
#include "program/fatal_io.h"
#include "program/program_files.h"
#include "program/program_name.h"
#include "tools/tool_names.h"

namespace {

constexpr int kFinished = 0;
constexpr int kUsage = 2;
constexpr int kFileFailure = 3;
constexpr int kStepLimit = 4;
constexpr int kEndlessLoop = 5;

constexpr std::string_view kUsageLine =
    "uso: tarkino-run NOMBRE [--max-steps N] [--until DIRECCION] [--dump DESDE-HASTA]... [--json]\n";
constexpr std::string_view kHelpText =
    "Carga NOMBRE.OBJ como el simulador y lo ejecuta hasta HALT; después muestra CP, A, Z,\n"
    "si se detuvo, las instrucciones ejecutadas y el resultado.\n"
    "  --max-steps N        ejecuta como mucho N instrucciones\n"
    "  --until DIRECCION    se para cuando CP llega a DIRECCION (0-511)\n"
    "  --dump DESDE-HASTA   muestra esas palabras de memoria, en decimal y en octal\n"
    "  --json               la misma información como un objeto JSON\n"
    "El nombre se corta en su primer \".\" y se toman sus 8 primeros caracteres.\n"
    "Salida: 0 detenido o dirección alcanzada, 2 uso, 3 fallo de fichero,\n"
    "4 límite de pasos, 5 bucle sin fin.\n";
constexpr std::string_view kToolPrefix = "tarkino-run: ";

// Texts of the problems with the command line.
constexpr std::string_view kNoName = "falta el NOMBRE del programa";
constexpr std::string_view kExtraArgument = "sobra el argumento ";
constexpr std::string_view kUnknownOption = "opción desconocida ";
constexpr std::string_view kMissingValue = "falta el valor de ";
constexpr std::string_view kRepeatedOption = "opción repetida ";
constexpr std::string_view kBadMaxSteps = "--max-steps necesita un número entero positivo";
constexpr std::string_view kBadUntil = "--until necesita una dirección de 0 a 511";
constexpr std::string_view kBadDump =
    "--dump necesita DESDE-HASTA, direcciones de 0 a 511 con DESDE no mayor que HASTA";

// Labels of the report.
constexpr std::string_view kCpLabel = "CP: ";
constexpr std::string_view kALabel = "A: ";
constexpr std::string_view kZLabel = "Z: ";
constexpr std::string_view kHaltedLabel = "Detenido: ";
constexpr std::string_view kExecutedLabel = "Instrucciones: ";
constexpr std::string_view kOutcomeLabel = "Resultado: ";
constexpr std::string_view kYes = "sí";
constexpr std::string_view kNo = "no";
constexpr std::string_view kHaltedOutcome = "HALT";
constexpr std::string_view kReachedOutcome = "dirección alcanzada";
constexpr std::string_view kStepLimitOutcome = "límite de pasos";

constexpr uint64_t kLargestAddress = machine::kMemoryWords - 1;

// The engine is asked to stop this many instructions before a step limit; the rest is
// stepped one instruction at a time, so that the limit is exact although the engine's polls
// come only about every kPollEvery instructions.
constexpr uint64_t kPollEvery = 1024;
constexpr uint64_t kLimitMargin = 4096;

void Print(FILE* to, std::string_view text) { fwrite(text.data(), 1, text.size(), to); }


struct AddressRange {
  uint16_t from = 0;
  uint16_t to = 0;
};

struct Options {
  std::string name;
  std::optional<uint64_t> maxSteps;
  std::optional<uint16_t> until;
  std::vector<AddressRange> dumps;
  bool json = false;
};

enum class Parsed { Run, Help, Usage };

// Decimal digits only, at most `largest`.
std::optional<uint64_t> ParseNumber(std::string_view text, uint64_t largest) {
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (largest - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// FROM-TO, or one address alone.
std::optional<AddressRange> ParseRange(std::string_view text) {
  const size_t dash = text.find('-');
  const auto from = ParseNumber(text.substr(0, dash), kLargestAddress);
  const auto to = dash == std::string_view::npos ? from
                                                 : ParseNumber(text.substr(dash + 1), kLargestAddress);
  if (!from || !to || *from > *to) return std::nullopt;
  return AddressRange{static_cast<uint16_t>(*from), static_cast<uint16_t>(*to)};
}

// Options take their value as the next argument or after "="; "--" ends the options.
Parsed ParseArguments(int argc, char** argv, Options& options, std::string& problem) {
  bool haveName = false;
  bool optionsEnded = false;
  for (int k = 1; k < argc; ++k) {
    const std::string_view argument = argv[k];
    if (optionsEnded || argument.empty() || argument[0] != '-') {
      if (haveName) {
        problem = std::string(kExtraArgument) + tools::Echoed(argument);
        return Parsed::Usage;
      }
      options.name = argument;
      haveName = true;
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (argument == "-h" || argument == "--help") return Parsed::Help;
    const size_t equals = argument.find('=');
    const std::string_view option = argument.substr(0, equals);
    if (option == "--json" && equals == std::string_view::npos) {
      options.json = true;
      continue;
    }
    if (option != "--max-steps" && option != "--until" && option != "--dump") {
      problem = std::string(kUnknownOption) + tools::Echoed(argument);
      return Parsed::Usage;
    }
    std::string_view value;
    if (equals != std::string_view::npos) {
      value = argument.substr(equals + 1);
    } else if (k + 1 < argc) {
      value = argv[++k];
    } else {
      problem = std::string(kMissingValue) + std::string(option);
      return Parsed::Usage;
    }
    if (option == "--max-steps") {
      const auto steps = ParseNumber(value, UINT64_MAX);
      if (options.maxSteps) problem = std::string(kRepeatedOption) + std::string(option);
      else if (!steps || *steps == 0) problem = kBadMaxSteps;
      else options.maxSteps = steps;
    } else if (option == "--until") {
      const auto address = ParseNumber(value, kLargestAddress);
      if (options.until) problem = std::string(kRepeatedOption) + std::string(option);
      else if (!address) problem = kBadUntil;
      else options.until = static_cast<uint16_t>(*address);
    } else {
      const auto range = ParseRange(value);
      if (!range) problem = kBadDump;
      else options.dumps.push_back(*range);
    }
    if (!problem.empty()) return Parsed::Usage;
  }
  if (!haveName) {
    problem = kNoName;
    return Parsed::Usage;
  }
  return Parsed::Run;
}


enum class Outcome { Halted, ReachedAddress, StepLimit, EndlessLoop };

struct RunReport {
  Outcome outcome = Outcome::Halted;
  uint64_t executed = 0;
};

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

// Runs the freshly loaded machine. Without a limit the engine's verdict is the answer. With
// one, the engine runs to just before the limit and single steps finish it; an engine that
// went past the limit before its poll came is undone and the whole run is stepped instead.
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

std::string_view OutcomeText(Outcome outcome) {
  switch (outcome) {
    case Outcome::Halted: return kHaltedOutcome;
    case Outcome::ReachedAddress: return kReachedOutcome;
    case Outcome::StepLimit: return kStepLimitOutcome;
    case Outcome::EndlessLoop: break;
  }
  // The simulator's notice, without the blanks of its box.
  std::string_view loop = console::run_text::kEndlessLoop;
  loop.remove_prefix(loop.find_first_not_of(' '));
  loop.remove_suffix(loop.size() - 1 - loop.find_last_not_of(' '));
  return loop;
}

std::string_view OutcomeKey(Outcome outcome) {
  switch (outcome) {
    case Outcome::Halted: return "halted";
    case Outcome::ReachedAddress: return "reached_address";
    case Outcome::StepLimit: return "step_limit";
    case Outcome::EndlessLoop: break;
  }
  return "endless_loop";
}

int ExitCodeOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::Halted:
    case Outcome::ReachedAddress: return kFinished;
    case Outcome::StepLimit: return kStepLimit;
    case Outcome::EndlessLoop: break;
  }
  return kEndlessLoop;
}

// A value in decimal and in the machine's octal, as the register line shows it.
std::string WithOctal(uint16_t value) {
  return std::to_string(value) + " (" + machine::OctalText(value) + ")";
}

std::string PaddedLeft(const std::string& text, size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

std::string PlainReport(const machine::MachineState& m, const RunReport& run,
                        const std::vector<AddressRange>& dumps) {
  std::string out;
  out += std::string(kCpLabel) + WithOctal(m.CP) + "\n";
  out += std::string(kALabel) + WithOctal(m.AC) + "\n";
  out += std::string(kZLabel) + (m.Z ? "1" : "0") + "\n";
  out += std::string(kHaltedLabel) + std::string(m.Halted ? kYes : kNo) + "\n";
  out += std::string(kExecutedLabel) + std::to_string(run.executed) + "\n";
  out += std::string(kOutcomeLabel) + std::string(OutcomeText(run.outcome)) + "\n";
  for (const AddressRange& range : dumps) {
    for (uint32_t a = range.from; a <= range.to; ++a) {
      const uint16_t word = m.Memory[a];
      out += '[';
      out += PaddedLeft(std::to_string(a), 3);
      out += "] ";
      out += PaddedLeft(std::to_string(word), 5);
      out += ' ';
      out += machine::OctalText(word);
      out += '\n';
    }
  }
  return out;
}

std::string JsonReport(const machine::MachineState& m, const RunReport& run,
                       const std::vector<AddressRange>& dumps) {
  std::string out = "{\"cp\":" + std::to_string(m.CP) + ",\"a\":" + std::to_string(m.AC) +
                    ",\"z\":" + (m.Z ? "true" : "false") +
                    ",\"halted\":" + (m.Halted ? "true" : "false") + ",\"outcome\":\"" +
                    std::string(OutcomeKey(run.outcome)) +
                    "\",\"executed\":" + std::to_string(run.executed) + ",\"memory\":[";
  bool first = true;
  for (const AddressRange& range : dumps) {
    for (uint32_t a = range.from; a <= range.to; ++a) {
      const uint16_t word = m.Memory[a];
      if (!first) out += ",";
      first = false;
      out += "{\"address\":" + std::to_string(a) + ",\"value\":" + std::to_string(word) +
             ",\"octal\":\"" + machine::OctalText(word) + "\"}";
    }
  }
  out += "]}\n";
  return out;
}

int Usage(std::string_view problem) {
  Print(stderr, std::string(kToolPrefix) + std::string(problem) + "\n");
  Print(stderr, kUsageLine);
  return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string problem;
  switch (ParseArguments(argc, argv, options, problem)) {
    case Parsed::Help:
      Print(stdout, kUsageLine);
      Print(stdout, kHelpText);
      return kFinished;
    case Parsed::Usage: return Usage(problem);
    case Parsed::Run: break;
  }
  const std::string base = tools::BaseNameOf(options.name);
  if (program::BaseName().empty()) return Usage(kNoName);

  // As the simulator loads a program: the image into memory, CP 0, then the registers reset.
  machine::MachineState m;
  const std::string object = base + ".OBJ";
  const platform::IoResult loaded = program::ReadObjectImage(object, m.Memory);
  if (loaded == platform::kIoFileNotFound || loaded == platform::kIoPathNotFound) {
    Print(stderr, std::string(tools::kNoSuchFileText) + tools::Echoed(object) + "\n");
    return kFileFailure;
  }
  if (loaded != platform::kIoOk) {
    Print(stderr, std::string(program::FatalIoMessage(loaded)) + "\n");
    return kFileFailure;
  }
  m.CP = 0;
  machine::ResetRegisters(m);

  const RunReport run = RunProgram(m, options.until, options.maxSteps);
  Print(stdout, options.json ? JsonReport(m, run, options.dumps) : PlainReport(m, run, options.dumps));
  // A report that did not reach its file (a full disk) is a file failure, not a result.
  if (fflush(stdout) != 0 || ferror(stdout)) {
    const int error = errno != 0 ? errno : EIO;
    Print(stderr, std::string(program::FatalIoMessage(platform::IoResultFromErrno(error))) + "\n");
    return kFileFailure;
  }
  return ExitCodeOf(run.outcome);
}
