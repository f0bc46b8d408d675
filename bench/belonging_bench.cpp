// Whether an object image belongs to its text, as the simulator and the tools check it at
// every load: for a 50-line and a 100,000-line program whose files all carry the same whole
// second (the text is assembled in memory and compared with both files), and the same large
// program with the text older than its files (the times answer alone).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assembler/assembler.h"
#include "formats/assembly_files.h"
#include "program/program_files.h"

namespace {

// `lines` lines: as many words as memory takes (DATA), the rest comments between them.
std::vector<std::string> ProgramOf(size_t lines) {
  std::vector<std::string> text;
  const size_t words = std::min<size_t>(lines - 1, 500);
  for (size_t k = 0; k + 1 < lines; ++k) {
    const bool word = k * words / (lines - 1) != (k + 1) * words / (lines - 1);
    text.push_back(word ? "        DATA " + std::to_string(k % 4096) : "; comentario de la linea " + std::to_string(k));
  }
  text.push_back("        END");
  return text;
}

struct Files {
  std::string dir, base;
};

// The program assembled into a folder of its own; every file gets the time `textSecond` for
// the text and `fileSecond` for the image and its link map.
Files Assembled(size_t lines, time_t textSecond, time_t fileSecond) {
  char tmpl[] = "/tmp/tarkino-bench-XXXXXX";
  const char* dir = mkdtemp(tmpl);
  Files f{dir ? dir : "/tmp", ""};
  f.base = f.dir + "/P";
  const std::vector<std::string> text = ProgramOf(lines);
  std::string source;
  for (const std::string& line : text) source += line + "\r\n";
  std::ofstream(f.base + ".TRK", std::ios::binary) << source;
  const assembler::Assembly a = assembler::Assemble(text);
  if (!a.Errors.empty() || formats::WriteAssemblyFiles(f.base, a.LinkMap, false, &a.Image) != platform::kIoOk) return {};
  for (const char* ext : {".TRK", ".OBJ", ".LNK"}) {
    const time_t second = std::string(ext) == ".TRK" ? textSecond : fileSecond;
    const timespec times[2] = {{second, 0}, {second, 0}};
    utimensat(AT_FDCWD, (f.base + ext).c_str(), times, 0);
  }
  return f;
}

void Check(benchmark::State& state, size_t lines, bool textOlder) {
  const Files f = Assembled(lines, textOlder ? 1000 : 2000, 2000);
  if (f.base.empty()) {
    state.SkipWithError("the program did not assemble");
    return;
  }
  for (auto _ : state) {
    const program::Belonging b = program::ImageBelongsToText(f.base + ".TRK", f.base + ".OBJ", f.base + ".LNK");
    if (!b.belongs) state.SkipWithError("the image was not taken as the text's own");
    benchmark::DoNotOptimize(b);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines));
  std::filesystem::remove_all(f.dir);
}

void BM_BelongsSameSecond50Lines(benchmark::State& state) { Check(state, 50, false); }
void BM_BelongsSameSecond100000Lines(benchmark::State& state) { Check(state, 100000, false); }
void BM_BelongsTextOlder100000Lines(benchmark::State& state) { Check(state, 100000, true); }

}  // namespace

BENCHMARK(BM_BelongsSameSecond50Lines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BelongsSameSecond100000Lines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BelongsTextOlder100000Lines)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
