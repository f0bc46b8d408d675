// Reading the longest link map a reader takes (20 MiB, four million records) and one of a
// 10,000-line program: the time a load of each costs, which bounds how long the simulator
// may wait on a link map before the bound refuses it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/link_map.h"

namespace {

std::string MakeLinkMap(size_t records) {
  char tmpl[] = "/tmp/tarkino-bench-XXXXXX";
  const char* dir = mkdtemp(tmpl);
  const std::string path = std::string(dir ? dir : "/tmp") + "/P.LNK";
  std::string bytes;
  bytes.reserve(records * formats::kLinkRecordBytes);
  for (size_t k = 0; k < records; ++k) {
    const auto r = formats::EncodeLinkRecord({static_cast<uint16_t>(k + 1), static_cast<uint16_t>(k % 512), 1});
    bytes.append(reinterpret_cast<const char*>(r.data()), r.size());
  }
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

void ReadLinkMapOf(benchmark::State& state, size_t records) {
  const std::string path = MakeLinkMap(records);
  std::vector<formats::LinkRecord> table;
  for (auto _ : state) {
    if (formats::ReadLinkMap(path, table) != platform::kIoOk) state.SkipWithError("the read failed");
    benchmark::DoNotOptimize(table.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * records));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * records * formats::kLinkRecordBytes));
  std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}

void BM_ReadLinkMapOfTenThousandLines(benchmark::State& state) { ReadLinkMapOf(state, 10000); }
void BM_ReadLongestLinkMap(benchmark::State& state) {
  ReadLinkMapOf(state, formats::kMostLinkMapBytes / formats::kLinkRecordBytes);
}

}  // namespace

BENCHMARK(BM_ReadLinkMapOfTenThousandLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadLongestLinkMap)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
