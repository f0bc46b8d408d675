// The assembler on a large source: source lines per second for the whole assembly (both
// passes, in memory and through the files as the editor's F3 runs it), for the scanner alone,
// and for programs that outgrow memory, where every word past the last address is an error
// of pass 2: 25,000 and 250,000 lines of DATA 1, whose times grow as their lines do.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assembler/passes.h"
#include "formats/assembly_files.h"
#include "formats/source_text.h"

namespace {

constexpr int kLines = 10000;

// 10,000 lines in blocks of 20: one operation or DATA word, constants, labels on RES 0,
// comments and blank lines, as a long, well commented program looks. 500 words in all.
std::vector<std::string> MixedSource() {
  static const char* const kOps[] = {"LD  ", "ADD ", "ST  ", "BZ  ", "BR  "};
  std::vector<std::string> lines;
  for (int b = 0; lines.size() + 20 <= kLines - 1; ++b) {
    const std::string k = "K" + std::to_string(10000 + b);
    const std::string l = "L" + std::to_string(10000 + b);
    lines.push_back("; ---- bloque " + std::to_string(b) + " ------------------------------------------");
    lines.push_back(";");
    lines.push_back(k + "  EQU  " + std::to_string(b % 500) + "       ; constante del bloque");
    lines.push_back("");
    lines.push_back(l + "  RES  0          ; etiqueta del bloque");
    if (b % 4 == 3) {
      lines.push_back("        DATA " + std::to_string(b % 4096) + "        ; un dato");
    } else if (b % 4 == 2) {
      lines.push_back("        " + std::string(kOps[b % 5]) + " /L" + std::to_string(10000 + b + 1) + "   ; hacia delante");
    } else {
      lines.push_back("        " + std::string(kOps[b % 5]) + " /" + k + "      ; con la constante");
    }
    lines.push_back("        ; comentario sangrado");
    lines.push_back(k + "A EQU 7");
    lines.push_back("   ");
    lines.push_back("; una linea de comentario algo mas larga que las otras, para leer");
    for (int i = 0; i < 10; ++i) lines.push_back(i % 2 ? ";" : "");
  }
  lines.push_back("L" + std::to_string(10000 + static_cast<int>(lines.size()) / 20) + "  RES 0");
  while (static_cast<int>(lines.size()) < kLines - 1) lines.push_back(";");
  lines.push_back("        END");
  return lines;
}

// 10,000 words: all but the first 512 are errors of pass 2.
std::vector<std::string> OversizedSource() {
  std::vector<std::string> lines;
  for (int i = 0; i < kLines - 1; ++i) lines.push_back(i % 2 ? "        DATA 1" : "        LD   /0");
  lines.push_back("        END");
  return lines;
}

struct Folder {
  std::string path;
  Folder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tarkino-asm-bench-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) abort();
    path = tmpl;
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

std::string WriteSource(const Folder& folder, const std::vector<std::string>& lines) {
  const std::string base = folder.path + "/P";
  std::ofstream out(base + ".TRK", std::ios::binary);
  for (const std::string& line : lines) out << line << "\r\n";
  return base;
}

// Through the files: the source read back, the assembly, its link map and object image.
platform::IoResult AssembleFiles(const std::string& base, assembler::Assembly& a) {
  std::vector<std::string> lines;
  const platform::IoResult r = formats::ReadStatementLines(base + ".TRK", assembler::kLineKeep, lines);
  if (r != platform::kIoOk) return r;
  a = assembler::Assemble(lines);
  return formats::WriteAssemblyFiles(base, a.LinkMap, !a.PassTwoRan, a.Errors.empty() ? &a.Image : nullptr);
}

void AssembleWhole(benchmark::State& st, const std::vector<std::string>& lines, size_t expectedErrors) {
  Folder folder;
  const std::string base = WriteSource(folder, lines);
  assembler::Assembly a;
  for (auto _ : st) {
    if (AssembleFiles(base, a) != platform::kIoOk || a.Errors.size() != expectedErrors) {
      st.SkipWithError("the assembly did not give the expected result");
      break;
    }
    benchmark::DoNotOptimize(a.Image.data());
  }
  st.SetItemsProcessed(st.iterations() * static_cast<int64_t>(lines.size()));
  st.counters["errors"] = static_cast<double>(a.Errors.size());
}

void AssembleInMemory(benchmark::State& st, const std::vector<std::string>& lines, size_t expectedErrors) {
  size_t errors = 0;
  for (auto _ : st) {
    const assembler::Assembly a = assembler::Assemble(lines);
    errors = a.Errors.size();
    if (errors != expectedErrors) {
      st.SkipWithError("the assembly did not give the expected result");
      break;
    }
    benchmark::DoNotOptimize(a.Image.data());
  }
  st.SetItemsProcessed(st.iterations() * static_cast<int64_t>(lines.size()));
  st.counters["errors"] = static_cast<double>(errors);
}

void BM_AssembleMixedSource(benchmark::State& st) { AssembleWhole(st, MixedSource(), 0); }
BENCHMARK(BM_AssembleMixedSource)->Unit(benchmark::kMillisecond);

void BM_AssembleOversizedSource(benchmark::State& st) { AssembleWhole(st, OversizedSource(), kLines - 1 - 512); }
BENCHMARK(BM_AssembleOversizedSource)->Unit(benchmark::kMillisecond);

// `count` lines of DATA 1 and END: every word past address 511 is an error 15.
std::vector<std::string> DataOnes(size_t count) {
  std::vector<std::string> lines(count, "      DATA 1");
  lines.push_back("      END");
  return lines;
}

void BM_DataOnesInMemory(benchmark::State& st) {
  const auto count = static_cast<size_t>(st.range(0));
  AssembleInMemory(st, DataOnes(count), count - 512);
}
BENCHMARK(BM_DataOnesInMemory)->Arg(25000)->Arg(250000)->Unit(benchmark::kMillisecond);

void BM_DataOnesThroughFiles(benchmark::State& st) {
  const auto count = static_cast<size_t>(st.range(0));
  AssembleWhole(st, DataOnes(count), count - 512);
}
BENCHMARK(BM_DataOnesThroughFiles)->Arg(25000)->Arg(250000)->Unit(benchmark::kMillisecond);

// The scanner and the tables alone, without files.
void BM_ScanMixedSource(benchmark::State& st) {
  const std::vector<std::string> lines = MixedSource();
  assembler::AssemblerState s;
  for (auto _ : st) {
    assembler::ResetState(s);
    for (const std::string& line : lines) {
      assembler::ResetLine(s, line);
      assembler::ScanLine(s);
    }
    benchmark::DoNotOptimize(s.WordList.data());
  }
  st.SetItemsProcessed(st.iterations() * static_cast<int64_t>(lines.size()));
}
BENCHMARK(BM_ScanMixedSource)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
