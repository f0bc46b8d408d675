// Fuzz target: any bytes as a source file. The assembly must never fail a file operation,
// read or write out of bounds, or leave an error list, link map or object image that
// breaks their rules.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/assembler/assemble_files.h"
#include "tests/assembler/output_check.h"

namespace {

std::string gFolder;

void RemoveFolder() {
  std::error_code ec;
  std::filesystem::remove_all(gFolder, ec);
}

const std::string& Base() {
  static const std::string base = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tarkino-asm-fuzz-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) {
      perror("mkdtemp");
      abort();
    }
    gFolder = tmpl;
    atexit(RemoveFolder);
    return tmpl + "/P";
  }();
  return base;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& base = Base();
  std::remove((base + ".LNK").c_str());
  std::remove((base + ".OBJ").c_str());
  {
    std::ofstream out(base + ".TRK", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  assembler::Assembly assembly;
  const platform::IoResult r = assembler_check::AssembleFiles(base, assembly);
  const std::string fault = assembler_check::CheckAssemblyOutput(base, r, assembly.Errors);
  if (!fault.empty()) {
    fprintf(stderr, "inconsistent assembly: %s\n", fault.c_str());
    abort();
  }
  return 0;
}
