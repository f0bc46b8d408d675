// A paste into the editor: the key decoder taking a bracketed paste in reads of 512 bytes, as
// the terminal backend reads it, and the editor inserting it, undoing and redoing it, for a
// file of 7.5 KB (some 470 lines of course notes) and for the largest paste one key carries
// (1 MiB, some 58,000 lines).
#include <benchmark/benchmark.h>

#include <string>

#include "editor/paste.h"
#include "editor/text_buffer.h"
#include "platform/model/console.h"
#include "platform/model/keys.h"

namespace {

// Lines as course notes have them, TABs between the fields, until `bytes` are reached.
std::string Notes(size_t bytes) {
  std::string text;
  for (int i = 0; text.size() < bytes; ++i) {
    const std::string n = std::to_string(i);
    if (i % 3 == 0) {
      text.append("X").append(n).append("\tDATA\t5\r\n");
    } else {
      text.append("\tADD\t/Y").append(n).append("\t; suma\n");
    }
  }
  text.resize(bytes);
  return text;
}

size_t Bytes(const benchmark::State& state) { return state.range(0) == 0 ? 300 * 25 : platform::kPasteLimit; }

void BM_DecodePaste(benchmark::State& state) {
  std::string bytes = "\x1b[200~";
  bytes.append(Notes(Bytes(state))).append("\x1b[201~");
  for (auto _ : state) {
    platform::KeyDecoder decoder;
    std::string keys;
    for (size_t at = 0; at < bytes.size(); at += 512) {
      platform::DecodeKeys(decoder, std::string_view(bytes).substr(at, 512), 0, keys);
    }
    benchmark::DoNotOptimize(decoder.pastes.back().utf8.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_DecodePaste)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_InsertPaste(benchmark::State& state) {
  const std::string text = Notes(Bytes(state));
  for (auto _ : state) {
    editor::Editor e;
    e.Text.Lines = {"; antes", "; despues"};
    e.State.CurrentLineNo = 2;
    e.State.CursorRow = 3;
    const editor::PasteOutcome out = editor::InsertPaste(e, text);
    benchmark::DoNotOptimize(out.splitLines);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_InsertPaste)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Ctrl-Z and Ctrl-Y on the whole paste, one after the other.
void BM_UndoRedoPaste(benchmark::State& state) {
  editor::Editor e;
  e.Text.Lines = {"; antes", "; despues"};
  e.State.CurrentLineNo = 2;
  e.State.CursorRow = 3;
  editor::InsertPaste(e, Notes(Bytes(state)));
  for (auto _ : state) {
    editor::Undo(e);
    editor::Redo(e);
  }
  state.counters["lines"] = static_cast<double>(e.Text.Lines.size());
}
BENCHMARK(BM_UndoRedoPaste)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
