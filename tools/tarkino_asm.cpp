// tarkino-asm: assembles one program from the command line, as the editor's assemble command
// does, and prints its error list. Exit code 0 assembled, 1 errors in the source, 2 usage,
// 3 a file failure.
#include <cstdio>
#include <string>
#include <string_view>

#include "assembler/assembler.h"
#include "platform/files.h"
#include "program/fatal_io.h"
#include "program/program_name.h"
#include "tools/tool_names.h"

namespace {

constexpr int kAssembled = 0;
constexpr int kSourceErrors = 1;
constexpr int kUsage = 2;
constexpr int kFileFailure = 3;

constexpr std::string_view kUsageText =
    "uso: tarkino-asm NOMBRE\n"
    "Ensambla NOMBRE.TRK y escribe NOMBRE.OBJ y NOMBRE.LNK a su lado.\n"
    "El nombre se corta en su primer \".\" y se toman sus 8 primeros caracteres.\n";
constexpr std::string_view kErrorLead = "*** ERROR *** en linea nº ";
constexpr std::string_view kAssembledText = "Ensamblado correcto.";

void Print(FILE* to, std::string_view text) { fwrite(text.data(), 1, text.size(), to); }


int FileFailure(platform::IoResult code) {
  Print(stderr, program::FatalIoMessage(code));
  Print(stderr, "\n");
  return kFileFailure;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string_view(argv[1]) == "-h" || std::string_view(argv[1]) == "--help")) {
    Print(stdout, kUsageText);
    return kAssembled;
  }
  if (argc != 2 || argv[1][0] == '-') {
    Print(stderr, kUsageText);
    return kUsage;
  }
  const std::string base = tools::BaseNameOf(argv[1]);
  if (program::BaseName().empty()) {
    Print(stderr, kUsageText);
    return kUsage;
  }

  // A missing source leaves nothing behind: the assembly would create the link map first.
  const std::string source = base + ".TRK";
  platform::TextReader probe;
  const platform::IoResult opened = platform::OpenTextRead(source, probe);
  if (opened == platform::kIoFileNotFound || opened == platform::kIoPathNotFound) {
    Print(stderr, std::string(tools::kNoSuchFileText) + tools::Echoed(source) + "\n");
    return kFileFailure;
  }
  if (opened != platform::kIoOk) return FileFailure(opened);
  if (const platform::IoResult closed = platform::CloseTextRead(probe); closed != platform::kIoOk) {
    return FileFailure(closed);
  }

  const platform::IoResult result = assembler::AssembleProgram(base);
  if (result != platform::kIoOk) return FileFailure(result);
  const auto& errors = assembler::ErrorList();
  for (const assembler::ErrorEntry& e : errors) {
    Print(stdout, std::string(kErrorLead) + std::to_string(e.LineNo) + " : " +
                      std::string(assembler::ErrorMessage(e.Code)) + "\n");
  }
  if (!errors.empty()) return kSourceErrors;
  Print(stdout, std::string(kAssembledText) + "\n");
  return kAssembled;
}
