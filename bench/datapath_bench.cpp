// The data path view's cost per phase: drawing the whole picture, and turning it into what
// each presenter sends (sixel, PNG for kitty, braille text).
#include <benchmark/benchmark.h>

#include "datapath/drawing.h"
#include "datapath/replay.h"
#include "platform/presenters/png.h"
#include "platform/presenters/presenter_braille.h"
#include "platform/presenters/presenter_sixel.h"

namespace {

// The addresses are octal: the ADD sits at 0100 (64) and its operand at 0200 (128). With AC at
// 07777 (4095) and the operand 1, the sum is 010000, one bit more than a twelve-bit word holds.
machine::MachineState AddExecuted() {
  machine::MachineState m;
  m.Memory[0100] = machine::MakeInstruction(machine::kADD, 0200);
  m.Memory[0200] = 1;
  m.CP = 0100;
  m.AC = 07777;
  machine::ExecuteInstruction(m);
  return m;
}

// Draws the fixed picture first and the phase over it. The state must already have executed its
// instruction, since the replay is asked for by the OpCode left in it; `i` is not checked against
// the number of phases.
platform::GraphicsSurface Phase(const machine::MachineState& m, size_t i) {
  platform::GraphicsSurface g;
  datapath::DrawDataPath(g);
  datapath::DrawPhase(g, datapath::ReplayPhases(m, m.OpCode)[i], m.OpCode);
  return g;
}

void BM_DrawPhase(benchmark::State& state) {
  const machine::MachineState m = AddExecuted();
  // Replayed once, outside the loop, so the timing covers drawing alone. The surface is reused
  // too, and each pass redraws the whole picture over the last.
  const std::vector<datapath::ReplayPhase> phases = datapath::ReplayPhases(m, m.OpCode);
  platform::GraphicsSurface g;
  for (auto _ : state) {
    datapath::DrawDataPath(g);
    datapath::DrawPhase(g, phases[3], m.OpCode);
    benchmark::DoNotOptimize(g.pixels.data());
  }
}
BENCHMARK(BM_DrawPhase)->Unit(benchmark::kMicrosecond);

void BM_Sixel(benchmark::State& state) {
  const platform::GraphicsSurface g = Phase(AddExecuted(), 3);
  // Factors 1, 2 and 3 give 640 x 350, 1280 x 700 and 1920 x 1050; scaling and encoding are timed
  // together.
  const int factor = static_cast<int>(state.range(0));
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string s = platform::EncodeSixel(platform::SixelPicture(g, 640 * factor, 350 * factor));
    bytes = s.size();
    benchmark::DoNotOptimize(s.data());
  }
  // The size of one encoded picture, not a sum over the iterations.
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Sixel)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// The picture shrunk to xterm's default text area (484 x 329, less its bottom row) in shades.
void BM_SixelShrunk(benchmark::State& state) {
  const platform::GraphicsSurface g = Phase(AddExecuted(), 3);
  int width = 0, height = 0;
  // Fills width and height before the timed loop starts.
  platform::SixelPictureSize(484, 329, width, height);
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string s = platform::EncodeSixel(platform::SixelPicture(g, width, height));
    bytes = s.size();
    benchmark::DoNotOptimize(s.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SixelShrunk)->Unit(benchmark::kMillisecond);

void BM_KittyPng(benchmark::State& state) {
  const platform::GraphicsSurface g = Phase(AddExecuted(), 3);
  size_t bytes = 0;
  for (auto _ : state) {
    // A fresh vector each pass, so its growth is part of the time.
    std::vector<uint8_t> png;
    platform::EncodeSurfacePng(g, png);
    bytes = png.size();
    benchmark::DoNotOptimize(png.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_KittyPng)->Unit(benchmark::kMillisecond);

void BM_Braille(benchmark::State& state) {
  const platform::GraphicsSurface g = Phase(AddExecuted(), 3);
  size_t bytes = 0;
  for (auto _ : state) {
    // Times both steps, the rendering to braille and the making of the bytes.
    const std::string s = platform::OverlayBytes(platform::RenderBraille(g));
    bytes = s.size();
    benchmark::DoNotOptimize(s.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Braille)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
