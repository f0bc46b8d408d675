// tarkino-run: loads one assembled program as the simulator does and runs it from the command
// line, to HALT, to an address or for a number of instructions, with words and registers set
// beforehand, and prints the machine after the run, as text or as one JSON object; it can
// also write the trace of the run, one JSON line per instruction. Exit code
// 0 halted or at the address, 2 usage, 3 a file failure, 4 the step limit came first, 5 an
// endless loop.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/file_names.h"
#include "formats/object_image.h"
#include "machine/machine.h"
#include "machine/word_text.h"
#include "platform/system/files.h"
#include "program/io_messages.h"
#include "program/program_files.h"
#include "program/program_name.h"
#include "program/run_text.h"
#include "tools/tool_names.h"
#include "tools/run_trace.h"
#include "tools/tool_support.h"

namespace {

using tools::Outcome;
using tools::Place;
using tools::RunReport;

// Usage and file failures have the same numbers as in tarkino-asm. A script can tell a program
// that ended from one stopped by the step limit or caught in a loop without reading the report.
constexpr int kFinished = 0;
constexpr int kUsage = 2;
constexpr int kFileFailure = 3;
constexpr int kStepLimit = 4;
constexpr int kEndlessLoop = 5;

constexpr std::string_view kUsageLine =
    "uso: tarkino-run NOMBRE [--max-steps N] [--until DIRECCION] [--set DESTINO=VALOR]...\n"
    "       [--ac VALOR] [--cp DIRECCION] [--dump DESDE-HASTA|ETIQUETA[+N]]... [--json]\n"
    "       [--trace FICHERO [--trace-from N]]\n";
constexpr std::string_view kHelpText =
    "Carga NOMBRE.OBJ como el simulador y lo ejecuta hasta HALT; después muestra CP, A, Z,\n"
    "si se detuvo, las instrucciones ejecutadas y el resultado.\n"
    "  --max-steps N          ejecuta como mucho N instrucciones\n"
    "  --until DIRECCION      se para cuando CP llega a DIRECCION (0-511 o una etiqueta)\n"
    "  --set DESTINO=VALOR    antes de ejecutar pone VALOR (0-4095) en la palabra DESTINO:\n"
    "                         una dirección, una ETIQUETA o ETIQUETA+N\n"
    "  --ac VALOR             A al empezar (Z no cambia, como en el simulador)\n"
    "  --cp DIRECCION         CP al empezar\n"
    "  --dump DESDE-HASTA     muestra esas palabras de memoria, en decimal y en octal;\n"
    "  --dump ETIQUETA[+N]    o la palabra de la etiqueta (o N palabras después)\n"
    "  --json                 la misma información como un objeto JSON\n"
    "  --trace FICHERO        escribe en FICHERO una línea JSON por instrucción ejecutada:\n"
    "                         paso, CP, palabra, A, Z y la palabra escrita con su valor\n"
    "                         anterior; \"-\" es la salida estándar, antes del resultado\n"
    "  --trace-from N         la traza empieza en la instrucción N (la primera es la 1)\n"
    "Los valores y las direcciones van en decimal, o en octal con una \"o\" al final (0014o).\n"
    "Las etiquetas salen de NOMBRE.TRK, ensamblado en memoria; no se escribe nada.\n"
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
constexpr std::string_view kBadUntil = "--until necesita una dirección de 0 a 511 o una etiqueta";
constexpr std::string_view kBadDump =
    "--dump necesita DESDE-HASTA, direcciones de 0 a 511 con DESDE no mayor que HASTA, "
    "o ETIQUETA[+N]";
constexpr std::string_view kBadSet =
    "--set necesita DESTINO=VALOR: una dirección de 0 a 511, una ETIQUETA o ETIQUETA+N, "
    "y un valor de 0 a 4095";
constexpr std::string_view kBadAc = "--ac necesita un valor de 0 a 4095";
constexpr std::string_view kBadCp = "--cp necesita una dirección de 0 a 511 o una etiqueta";
constexpr std::string_view kBadTrace = "--trace necesita un FICHERO, o \"-\" para la salida estándar";
constexpr std::string_view kBadTraceFrom = "--trace-from necesita un número entero positivo";
constexpr std::string_view kTraceFromAlone = "--trace-from va con --trace";
constexpr std::string_view kTraceOverProgram = "--trace no puede escribir sobre ";
constexpr std::string_view kLabelLead = "la etiqueta ";
constexpr std::string_view kUndefinedLabel = " no está definida en ";
constexpr std::string_view kOutsideMemory = " queda fuera de la memoria (0-511)";

// Texts of the problems with the program's files; a name that is no file at all is refused
// as a folder is, with the access message.
constexpr std::string_view kSourceHasErrors = " tiene errores: ensámblelo con tarkino-asm";
constexpr std::string_view kObjectOlder = " es anterior a ";
constexpr std::string_view kAssembleAgain = ": ensámblelo de nuevo con tarkino-asm";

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

// These bounds come from the machine, while the texts above spell out 511 and 4095; a change in
// the machine's size has to reach both.
constexpr uint64_t kLargestAddress = machine::kMemoryWords - 1;
constexpr uint64_t kLargestWord = machine::kWordMask;

void Print(FILE* to, std::string_view text) { fwrite(text.data(), 1, text.size(), to); }

// Words to show: a range of addresses, or the one word a place names.
struct DumpRequest {
  Place from;
  Place to;
};

// The place stays unresolved until the labels are known; ResolvePlaces turns it into an address.
// ParseSetting has already kept value within one machine word.
struct Setting {
  Place place;
  uint16_t value = 0;
};

struct Options {
  std::string name;
  std::optional<uint64_t> maxSteps;
  std::optional<Place> until;
  std::vector<Setting> settings;
  std::optional<uint16_t> ac;
  std::optional<Place> cp;
  std::vector<DumpRequest> dumps;
  bool json = false;
  std::optional<std::string> trace;
  std::optional<uint64_t> traceFrom;
};

enum class Parsed { Run, Help, Usage };

// FROM-TO, or one address alone, or one label's word.
std::optional<DumpRequest> ParseDump(std::string_view text) {
  // The first character decides: a digit starts an address or a range, anything else goes to
  // ParsePlace as a label. A label's dump is one word, so the place serves as both ends.
  if (!text.empty() && (text[0] < '0' || text[0] > '9')) {
    const auto place = tools::ParsePlace(text);
    if (!place) return std::nullopt;
    return DumpRequest{*place, *place};
  }
  // "8-10" gives words 8, 9 and 10, and so does "0010o-0012o" in octal. Without a dash, to is a
  // copy of from and one word is shown. A range whose start is above its end is refused, not
  // swapped.
  const size_t dash = text.find('-');
  const auto from = tools::ParseValue(text.substr(0, dash), kLargestAddress);
  const auto to = dash == std::string_view::npos
                      ? from
                      : tools::ParseValue(text.substr(dash + 1), kLargestAddress);
  if (!from || !to || *from > *to) return std::nullopt;
  return DumpRequest{Place{"", *from}, Place{"", *to}};
}

std::optional<Setting> ParseSetting(std::string_view text) {
  // The first "=" splits the text: "TABLA+2=0014o" puts 12 in the word two after TABLA. The limit
  // passed to ParseValue is the largest word, which is why the narrowing below loses nothing.
  const size_t equals = text.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  const auto place = tools::ParsePlace(text.substr(0, equals));
  const auto value = tools::ParseValue(text.substr(equals + 1), kLargestWord);
  if (!place || !value) return std::nullopt;
  return Setting{*place, static_cast<uint16_t>(*value)};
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
    if (option != "--max-steps" && option != "--until" && option != "--dump" && option != "--set" &&
        option != "--ac" && option != "--cp" && option != "--trace" && option != "--trace-from") {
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
    const std::string repeated = std::string(kRepeatedOption) + std::string(option);
    if (option == "--max-steps") {
      const auto steps = tools::ParseDecimal(value, UINT64_MAX);
      if (options.maxSteps) problem = repeated;
      else if (!steps || *steps == 0) problem = kBadMaxSteps;
      else options.maxSteps = steps;
    } else if (option == "--until") {
      const auto place = tools::ParsePlace(value);
      if (options.until) problem = repeated;
      else if (!place) problem = kBadUntil;
      else options.until = place;
    } else if (option == "--set") {
      const auto setting = ParseSetting(value);
      if (!setting) problem = kBadSet;
      else options.settings.push_back(*setting);
    } else if (option == "--ac") {
      const auto ac = tools::ParseValue(value, kLargestWord);
      if (options.ac) problem = repeated;
      else if (!ac) problem = kBadAc;
      else options.ac = static_cast<uint16_t>(*ac);
    } else if (option == "--cp") {
      const auto place = tools::ParsePlace(value);
      if (options.cp) problem = repeated;
      else if (!place) problem = kBadCp;
      else options.cp = place;
    } else if (option == "--trace") {
      if (options.trace) problem = repeated;
      else if (value.empty()) problem = kBadTrace;
      else options.trace = std::string(value);
    } else if (option == "--trace-from") {
      const auto from = tools::ParseDecimal(value, UINT64_MAX);
      if (options.traceFrom) problem = repeated;
      else if (!from || *from == 0) problem = kBadTraceFrom;
      else options.traceFrom = from;
    } else {
      const auto dump = ParseDump(value);
      if (!dump) problem = kBadDump;
      else options.dumps.push_back(*dump);
    }
    if (!problem.empty()) return Parsed::Usage;
  }
  if (!haveName) {
    problem = kNoName;
    return Parsed::Usage;
  }
  if (options.traceFrom && !options.trace) {
    problem = kTraceFromAlone;
    return Parsed::Usage;
  }
  return Parsed::Run;
}

// Decides whether main reads and assembles the source at all: with plain addresses alone, the
// object file is enough.
bool NamesALabel(const Options& o) {
  auto labelled = [](const Place& p) { return !p.label.empty(); };
  for (const Setting& s : o.settings) {
    if (labelled(s.place)) return true;
  }
  for (const DumpRequest& d : o.dumps) {
    // Looking at from suffices, because a labelled dump has the same place at both ends.
    if (labelled(d.from)) return true;
  }
  return (o.until && labelled(*o.until)) || (o.cp && labelled(*o.cp));
}

std::string PlaceText(const Place& p) {
  if (p.label.empty()) return std::to_string(p.offset);
  return p.offset == 0 ? p.label : p.label + "+" + std::to_string(p.offset);
}

// The options with their places resolved. Each until and cp stays empty when its option was not
// given, and main then leaves the run without a stop address or CP at 0.
struct Addresses {
  std::optional<uint16_t> until;
  std::optional<uint16_t> cp;
  std::vector<std::pair<uint16_t, uint16_t>> settings;  // address, value
  std::vector<std::pair<uint16_t, uint16_t>> dumps;     // from, to
};

// Every place of the command line as an address; the first that names none is the problem.
bool ResolvePlaces(const Options& o, const assembler::Assembly* symbols,
                   const std::string& source, Addresses& out, std::string& problem) {
  auto resolve = [&](const Place& p, uint16_t& address) {
    const auto found = tools::AddressOf(p, symbols);
    if (found) {
      address = *found;
      return true;
    }
    // A defined label whose value is no address (EQU 4000) lies outside memory.
    if (!p.label.empty() && (symbols == nullptr || !assembler::SymbolValue(*symbols, p.label))) {
      problem = std::string(kLabelLead) + p.label + std::string(kUndefinedLabel) + tools::Echoed(source);
    } else {
      problem = PlaceText(p) + std::string(kOutsideMemory);
    }
    return false;
  };
  uint16_t a = 0;
  uint16_t b = 0;
  for (const Setting& s : o.settings) {
    if (!resolve(s.place, a)) return false;
    out.settings.emplace_back(a, s.value);
  }
  for (const DumpRequest& d : o.dumps) {
    if (!resolve(d.from, a) || !resolve(d.to, b)) return false;
    out.dumps.emplace_back(a, b);
  }
  if (o.until) {
    if (!resolve(*o.until, a)) return false;
    out.until = a;
  }
  if (o.cp) {
    if (!resolve(*o.cp, a)) return false;
    out.cp = a;
  }
  return true;
}

std::string_view OutcomeText(Outcome outcome) {
  switch (outcome) {
    case Outcome::Halted: return kHaltedOutcome;
    case Outcome::ReachedAddress: return kReachedOutcome;
    case Outcome::StepLimit: return kStepLimitOutcome;
    case Outcome::EndlessLoop: break;
  }
  // The simulator's notice, without the blanks of its box.
  std::string_view loop = program::run_text::kEndlessLoop;
  loop.remove_prefix(loop.find_first_not_of(' '));
  loop.remove_suffix(loop.size() - 1 - loop.find_last_not_of(' '));
  return loop;
}

// Fixed English keys for programs that read the JSON, kept apart from the Spanish texts of
// OutcomeText so that rewording those does not break a reader.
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

// Text already as wide as asked comes back whole; nothing is cut.
std::string PaddedLeft(const std::string& text, size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

using Ranges = std::vector<std::pair<uint16_t, uint16_t>>;

// Shows the machine as RunProgram left it, then one line per dumped word. Ranges are printed in
// the order given, and a word in two ranges appears twice.
std::string PlainReport(const machine::MachineState& m, const RunReport& run, const Ranges& dumps) {
  std::string out;
  out += std::string(kCpLabel) + WithOctal(m.CP) + "\n";
  out += std::string(kALabel) + WithOctal(m.AC) + "\n";
  out += std::string(kZLabel) + (m.Z ? "1" : "0") + "\n";
  out += std::string(kHaltedLabel) + std::string(m.Halted ? kYes : kNo) + "\n";
  out += std::string(kExecutedLabel) + std::to_string(run.executed) + "\n";
  out += std::string(kOutcomeLabel) + std::string(OutcomeText(run.outcome)) + "\n";
  for (const auto& [from, to] : dumps) {
    // The counter is wider than the addresses, so the inclusive test ends for whatever to holds; a
    // 16-bit counter would wrap round at 65535.
    for (uint32_t a = from; a <= to; ++a) {
      const uint16_t word = m.Memory[a];
      out += '[';
      // Three columns fit the largest address, 511, and five are more than the four digits of
      // 4095, so the columns line up: address 12 is shown as "[ 12]".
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

// No text from the command line goes into the object, just numbers, booleans, fixed keys and
// OctalText's output, which is why nothing is escaped. A label's dump appears under its address.
std::string JsonReport(const machine::MachineState& m, const RunReport& run, const Ranges& dumps) {
  std::string out = "{\"cp\":" + std::to_string(m.CP) + ",\"a\":" + std::to_string(m.AC) +
                    ",\"z\":" + (m.Z ? "true" : "false") +
                    ",\"halted\":" + (m.Halted ? "true" : "false") + ",\"outcome\":\"" +
                    std::string(OutcomeKey(run.outcome)) +
                    "\",\"executed\":" + std::to_string(run.executed) + ",\"memory\":[";
  // Shared by the ranges, so that a comma also separates the last word of one from the first of
  // the next.
  bool first = true;
  for (const auto& [from, to] : dumps) {
    for (uint32_t a = from; a <= to; ++a) {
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

// Prints the message without the tool's name, unlike Usage, and returns the exit code so that
// callers can end with it.
int FileFailure(std::string_view message) {
  Print(stderr, std::string(message) + "\n");
  return kFileFailure;
}

int FileFailure(platform::IoResult code) { return FileFailure(program::FatalIoMessage(code)); }

int TraceFailure(const std::string& name, platform::IoResult code) {
  if (name == tools::kStandardOutputName) return FileFailure(code);
  return FileFailure(tools::Echoed(name) + ": " + std::string(program::FatalIoMessage(code)));
}

// A trace written over one of the program's own files would destroy it: the name is compared
// as the program's files are found, whatever the letter case.
std::optional<std::string> ProgramFileNamed(const std::string& trace, const std::string& base) {
  const std::string traced = platform::FileIgnoringCase(trace);
  for (const std::string& file :
       {formats::ObjectFileOf(base), formats::SourceFileOf(base), formats::LinkFileOf(base)}) {
    if (platform::NameOneFile(traced, platform::FileIgnoringCase(file))) return file;
  }
  return std::nullopt;
}

// A program file that is not there, or is no file at all (a folder, a FIFO, a device), is
// refused before it is opened: nothing can make the tool wait on it.
std::optional<int> RefusedFile(const std::string& path, const tools::FileProbe& probe) {
  switch (probe.kind) {
    case tools::FileKind::Regular: return std::nullopt;
    case tools::FileKind::Missing: return FileFailure(std::string(tools::kNoSuchFileText) + tools::Echoed(path));
    case tools::FileKind::NotAFile: return FileFailure(platform::kIoAccessDenied);
    case tools::FileKind::Unreadable: break;
  }
  return FileFailure(probe.code);
}

}  // namespace

int main(int argc, char** argv) {
  tools::StartTool(kToolPrefix);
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
  if (tools::NamesNoProgram(base)) return Usage(kNoName);

  const std::string object = formats::ObjectFileOf(base);
  const tools::FileProbe objectProbe = tools::ProbeFile(object);
  if (const auto refused = RefusedFile(object, objectProbe)) return *refused;

  // Labels come from the source, read through the assembler in memory; they name the words
  // of the object image only while that image is the source's own.
  tools::SourceSymbols symbols;
  const bool labelled = NamesALabel(options);
  if (labelled) {
    const std::string source = formats::SourceFileOf(base);
    const tools::FileProbe sourceProbe = tools::ProbeFile(source);
    if (const auto refused = RefusedFile(source, sourceProbe)) return *refused;
    tools::ReadSourceSymbols(source, symbols);
    if (symbols.read != platform::kIoOk) return FileFailure(symbols.read);
    // Errors of pass 1 only: the names are all there once it has none.
    if (!symbols.assembly.PassTwoRan) return FileFailure(tools::Echoed(source) + std::string(kSourceHasErrors));
    // The rule the simulator loads by: the image must be what the text assembles to.
    const program::Belonging belonging =
        program::ImageBelongsToText(source, object, formats::LinkFileOf(base));
    if (belonging.failure != platform::kIoOk) return FileFailure(belonging.failure);
    if (!belonging.belongs) {
      return FileFailure(tools::Echoed(object) + std::string(kObjectOlder) + tools::Echoed(source) +
                         std::string(kAssembleAgain));
    }
  }
  Addresses at;
  if (!ResolvePlaces(options, labelled ? &symbols.assembly : nullptr, formats::SourceFileOf(base), at, problem)) {
    return Usage(problem);
  }

  // As the simulator loads a program: the image into memory, CP 0, then the registers reset;
  // then what the command line sets, as the simulator's commands would set it.
  machine::MachineState m;
  const platform::IoResult loaded = formats::ReadObjectImage(object, m.Memory);
  if (formats::Absent(loaded)) {
    return FileFailure(std::string(tools::kNoSuchFileText) + tools::Echoed(object));
  }
  if (loaded != platform::kIoOk) return FileFailure(loaded);
  m.CP = 0;
  machine::ResetRegisters(m);
  for (const auto& [address, value] : at.settings) m.Memory[address] = value;
  if (options.ac) m.AC = *options.ac;
  if (at.cp) m.CP = *at.cp;

  // The trace's file is opened before the run, so that a name that cannot be written fails
  // at once; the trace itself replays the run, whose report stays what it is without one.
  tools::TraceOutput trace;
  if (options.trace) {
    if (*options.trace != tools::kStandardOutputName) {
      if (const auto own = ProgramFileNamed(*options.trace, base)) {
        return Usage(std::string(kTraceOverProgram) + tools::Echoed(*own));
      }
    }
    if (const platform::IoResult r = tools::OpenTrace(*options.trace, trace); r != platform::kIoOk) {
      return TraceFailure(*options.trace, r);
    }
  }
  const machine::MachineState start = m;
  const RunReport run = tools::RunProgram(m, at.until, options.maxSteps);
  if (options.trace) {
    platform::IoResult r = tools::WriteTrace(trace, start, options.traceFrom.value_or(1), run.executed);
    if (r == platform::kIoOk) r = tools::CloseTrace(trace);
    else tools::AbandonTrace(trace);
    if (r != platform::kIoOk) return TraceFailure(*options.trace, r);
  }
  Print(stdout, options.json ? JsonReport(m, run, at.dumps) : PlainReport(m, run, at.dumps));
  // A report that did not reach its file (a full disk) is a file failure, not a result.
  if (fflush(stdout) != 0 || ferror(stdout)) {
    const int error = errno != 0 ? errno : EIO;
    return FileFailure(platform::IoResultFromErrno(error));
  }
  return ExitCodeOf(run.outcome);
}
