// Fuzz target: the terminal key decoder on any bytes. The keys and pastes it gives do not
// depend on where the reads cut the bytes: the bytes in one read, cut where the input says,
// and (for inputs of a few kilobytes) one byte a read all decode alike. Once the waits have
// passed nothing is left pending, and no extended key lacks its scan code.
//
// The input: a count of cuts (0-15) and their 16-bit places; a 16-bit count and a part that
// is repeated that many times (so that a short input can make a long answer); the part that
// comes before the repeats; then the rest, which comes after them.
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "platform/model/keys.h"

namespace {

constexpr const char* kTarget = "fuzz_key_decoder";
constexpr size_t kLongest = 1 << 16;    // the bytes decoded, at most
constexpr size_t kByteByByte = 8192;    // inputs up to this size are also fed one byte a read

struct Decoded {
  std::string keys;
  std::vector<std::string> pastes;
  std::vector<bool> cut;
};

// Decodes `bytes` in the reads that end at `ends` (ascending), all at one time, then lets
// every wait pass.
Decoded DecodeInReads(const std::string& bytes, const std::vector<size_t>& ends, const char* how) {
  platform::KeyDecoder d;
  Decoded out;
  size_t from = 0;
  for (const size_t end : ends) {
    platform::DecodeKeys(d, std::string_view(bytes).substr(from, end - from), 1000, out.keys);
    platform::DecodeTimeout(d, 1000, out.keys);
    from = end;
  }
  platform::DecodeKeys(d, std::string_view(bytes).substr(from), 1000, out.keys);
  platform::DecodeTimeout(d, 1000 + platform::kPasteIdleMs, out.keys);
  platform::DecodeTimeout(d, 1000 + 2 * platform::kPasteIdleMs, out.keys);
  if (!d.pending.empty() || d.inPaste || d.dropping != platform::Dropping::Nothing ||
      platform::MsUntilTimeout(d, 1000 + 2 * platform::kPasteIdleMs) != -1) {
    fuzz_input::Fail(kTarget, std::string(how) + ": something still pending after every wait");
  }
  for (size_t i = 0; i < out.keys.size(); ++i) {
    if (out.keys[i] != '\0') continue;
    if (++i >= out.keys.size()) fuzz_input::Fail(kTarget, std::string(how) + ": an extended key without its scan code");
  }
  for (const platform::Paste& p : d.pastes) {
    out.pastes.push_back(p.utf8);
    out.cut.push_back(p.cut);
  }
  return out;
}

void Same(const Decoded& a, const Decoded& b, const char* how) {
  if (a.keys != b.keys) {
    fuzz_input::Fail(kTarget, std::string(how) + ": " + std::to_string(b.keys.size()) + " key bytes, not " +
                                  std::to_string(a.keys.size()) + " as in one read");
  }
  if (a.pastes != b.pastes || a.cut != b.cut) fuzz_input::Fail(kTarget, std::string(how) + ": other pastes than in one read");
}

}  // namespace

TARKINO_FUZZ_ENTRY(FuzzKeyDecoder) {
  fuzz_input::Reader in{data, size};
  std::vector<size_t> cuts(in.Byte() & 15);
  for (size_t& c : cuts) c = in.Length16();
  const size_t repeat = in.Length16();
  const std::string part = in.Part();
  std::string bytes = in.Part();
  for (size_t k = 0; k < repeat && bytes.size() + part.size() <= kLongest; ++k) bytes += part;
  bytes += in.Rest();
  if (bytes.size() > kLongest) bytes.resize(kLongest);

  const Decoded whole = DecodeInReads(bytes, {}, "one read");
  std::vector<size_t> ends;
  for (const size_t c : cuts) ends.push_back(bytes.empty() ? 0 : c % (bytes.size() + 1));
  std::sort(ends.begin(), ends.end());
  Same(whole, DecodeInReads(bytes, ends, "cut reads"), "cut reads");
  if (bytes.size() <= kByteByByte) {
    std::vector<size_t> every;
    for (size_t i = 1; i < bytes.size(); ++i) every.push_back(i);
    Same(whole, DecodeInReads(bytes, every, "one byte a read"), "one byte a read");
  }
  return 0;
}
