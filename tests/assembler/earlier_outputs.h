// What the assembler gave, through its files and through tarkino-asm --symbols, for every
// example and fuzz corpus source before it worked in memory: one line a source with its
// exit code and the 64-bit FNV-1a digests of the tool's output, of the .OBJ and of the .LNK
// ("-" where there was no file). The assembly must give the same bytes for ever.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace assembler_check {

inline std::string Digest(const std::optional<std::string>& bytes) {
  if (!bytes) return "-";
  uint64_t h = 0xcbf29ce484222325ull;
  for (const char c : *bytes) {
    h ^= static_cast<uint8_t>(c);
    h *= 0x100000001b3ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

struct EarlierOutput {
  std::string source;  // its path from the source root
  int exitCode = 0;
  std::string out, object, link;
};

inline std::vector<EarlierOutput> EarlierOutputs(const std::string& root) {
  std::vector<EarlierOutput> all;
  std::ifstream in(root + "/tests/assembler/earlier_outputs.txt");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    EarlierOutput e;
    if (fields >> e.source >> e.exitCode >> e.out >> e.object >> e.link) all.push_back(e);
  }
  return all;
}

}  // namespace assembler_check
