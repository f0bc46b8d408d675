// tarkino-asm: assembles one program from the command line, as the editor's assemble command
// does, and prints its error list, and its symbol table when asked. Exit code 0 assembled,
// 1 errors in the source, 2 usage, 3 a file failure.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "assembler/assembler.h"
#include "assembler/diagnostics.h"
#include "formats/assembly_files.h"
#include "formats/file_names.h"
#include "formats/source_text.h"
#include "machine/word_text.h"
#include "platform/system/files.h"
#include "program/io_messages.h"
#include "program/program_name.h"
#include "tools/tool_names.h"
#include "tools/tool_support.h"

namespace {

constexpr int kAssembled = 0;
constexpr int kSourceErrors = 1;
constexpr int kUsage = 2;
constexpr int kFileFailure = 3;

constexpr std::string_view kUsageText =
    "uso: tarkino-asm [--symbols] [--gcc] [--] NOMBRE\n"
    "Ensambla NOMBRE.TRK y escribe NOMBRE.OBJ y NOMBRE.LNK a su lado.\n"
    "  --symbols   muestra además la tabla de símbolos: nombre, valor en decimal y en octal\n"
    "  --gcc       escribe además cada error en la salida de errores como FICHERO:LINEA: CODIGO mensaje\n"
    "El nombre se corta en su primer \".\" y se toman sus 8 primeros caracteres.\n"
    "Salida: 0 ensamblado, 1 errores en el programa, 2 uso, 3 fallo de fichero.\n";
constexpr std::string_view kErrorLead = "*** ERROR *** en linea nº ";
constexpr std::string_view kAssembledText = "Ensamblado correcto.";
constexpr std::string_view kSymbolsHeading = "SIMBOLO  DECIMAL OCTAL";

void Print(FILE* to, std::string_view text) { fwrite(text.data(), 1, text.size(), to); }

int FileFailure(platform::IoResult code) {
  Print(stderr, program::FatalIoMessage(code));
  Print(stderr, "\n");
  return kFileFailure;
}

std::string Padded(std::string text, size_t width, bool left) {
  if (text.size() >= width) return text;
  const std::string blanks(width - text.size(), ' ');
  return left ? blanks + text : text + blanks;
}

// Defined symbols in order of first appearance: labels with their address, EQU names with
// their value.
std::string SymbolTable(const assembler::Assembly& a) {
  std::string out = std::string(kSymbolsHeading) + "\n";
  for (const assembler::Symbol& e : a.Symbols) {
    if (!e.Defined) continue;
    const auto value = static_cast<uint16_t>(std::min<size_t>(e.Value, 65535));
    out += Padded(tools::Echoed(e.Name), 8, false) + " " +
           Padded(std::to_string(e.Value), 7, true) + " " + machine::OctalText(value) + "\n";
  }
  return out;
}

// The errors as compilers print them, which editors (VS Code's problem matchers, vim's
// quickfix, Emacs's compile mode) read to jump to the line: FILE:LINE: CODE message, the
// message naming the word the error is about, as the editor's legend does.
std::string EditorForm(const std::string& source, const std::vector<std::string>& lines,
                       const std::vector<assembler::ErrorEntry>& errors) {
  std::string out;
  for (const assembler::ErrorEntry& e : errors) {
    std::string_view line;
    if (e.LineNo >= 1 && e.LineNo <= lines.size()) line = lines[e.LineNo - 1];
    // The missing END of an empty source is on line 0, which no editor shows: line 1.
    const uint32_t shown = std::max<uint32_t>(e.LineNo, 1);
    out += tools::Echoed(source) + ":" + std::to_string(shown) + ": " + std::to_string(e.Code) + " " +
           assembler::DiagnoseLine(line, e.Code, e.FirstLine).Text + "\n";
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  tools::StartTool("tarkino-asm: ");
  bool symbols = false;
  bool editorForm = false;
  bool optionsEnded = false;
  const char* name = nullptr;
  for (int k = 1; k < argc; ++k) {
    const std::string_view argument = argv[k];
    if (!optionsEnded && (argument == "-h" || argument == "--help")) {
      Print(stdout, kUsageText);
      return kAssembled;
    }
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && argument == "--symbols") {
      symbols = true;
    } else if (!optionsEnded && argument == "--gcc") {
      editorForm = true;
    } else if (name == nullptr && (optionsEnded || argument.empty() || argument[0] != '-')) {
      name = argv[k];
    } else {
      Print(stderr, kUsageText);
      return kUsage;
    }
  }
  if (name == nullptr) {
    Print(stderr, kUsageText);
    return kUsage;
  }
  const std::string base = tools::BaseNameOf(name);
  if (tools::NamesNoProgram(base)) {
    Print(stderr, kUsageText);
    return kUsage;
  }

  // A name that is no file (a folder, a FIFO, a device) is refused before it is opened.
  const std::string source = formats::SourceFileOf(base);
  const tools::FileProbe probe = tools::ProbeFile(source);
  switch (probe.kind) {
    case tools::FileKind::Missing:
      Print(stderr, std::string(tools::kNoSuchFileText) + tools::Echoed(source) + "\n");
      return kFileFailure;
    case tools::FileKind::NotAFile: return FileFailure(platform::kIoAccessDenied);
    case tools::FileKind::Unreadable: return FileFailure(probe.code);
    case tools::FileKind::Regular: break;
  }
  // The source is read whole before anything is written: a missing one leaves nothing behind.
  std::vector<std::string> lines;
  const platform::IoResult read = formats::ReadSourceLines(source, formats::kSourceLineWidth, lines);
  if (formats::Absent(read)) {
    Print(stderr, std::string(tools::kNoSuchFileText) + tools::Echoed(source) + "\n");
    return kFileFailure;
  }
  if (read != platform::kIoOk) return FileFailure(read);

  const assembler::Assembly assembly = assembler::Assemble(lines);
  const platform::IoResult written = formats::WriteAssemblyFiles(
      base, assembly.LinkMap, !assembly.PassTwoRan, assembly.Errors.empty() ? &assembly.Image : nullptr);
  if (written != platform::kIoOk) return FileFailure(written);
  std::string out;
  for (const assembler::ErrorEntry& e : assembly.Errors) {
    out += std::string(kErrorLead) + std::to_string(e.LineNo) + " : " +
           std::string(assembler::ErrorMessage(e.Code)) + "\n";
  }
  if (assembly.Errors.empty()) out += std::string(kAssembledText) + "\n";
  if (symbols) out += SymbolTable(assembly);
  Print(stdout, out);
  if (editorForm) Print(stderr, EditorForm(source, lines, assembly.Errors));
  // What did not reach its file (a full disk) is a file failure, not a result.
  if (fflush(stdout) != 0 || ferror(stdout)) {
    return FileFailure(platform::IoResultFromErrno(errno != 0 ? errno : EIO));
  }
  return assembly.Errors.empty() ? kAssembled : kSourceErrors;
}
