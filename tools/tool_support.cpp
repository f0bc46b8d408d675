// The tools' file probe and labels read from a source.
#include "tools/tool_support.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "assembler/assembler.h"
#include "formats/source_text.h"
#include "platform/system/process.h"

namespace tools {
namespace {

// Written by the handler of exhausted memory, which may allocate nothing.
struct ToolState {
  char noMemoryLine[128] = {};
  size_t noMemoryLength = 0;
};
ToolState gTool;

void OutOfMemory() {
  fwrite(gTool.noMemoryLine, 1, gTool.noMemoryLength, stderr);
  fflush(stderr);
  std::_Exit(kNoMemoryExit);
}

}  // namespace

void StartTool(std::string_view prefix) {
  platform::WritesBeyondTheSizeLimitFail();
  // Ended from outside (a signal to the process group, a scheduler's limit), a tool leaves no
  // hidden file of a write it had not finished.
  platform::AddShutdownHook(platform::RemoveReplacementsInFlight);
  platform::EndOnOutsideSignals();
  const int n = std::snprintf(gTool.noMemoryLine, sizeof gTool.noMemoryLine, "%.*s%.*s\n",
                              static_cast<int>(prefix.size()), prefix.data(),
                              static_cast<int>(kNoMemoryText.size()), kNoMemoryText.data());
  gTool.noMemoryLength = n > 0 ? std::min(static_cast<size_t>(n), sizeof gTool.noMemoryLine - 1) : 0;
  std::set_new_handler(OutOfMemory);
}

FileProbe ProbeFile(const std::string& path) {
  const platform::FileProbe found = platform::ProbeFile(path);
  FileProbe probe;
  switch (found.kind) {
    case platform::ProbeKind::Missing: break;
    case platform::ProbeKind::Unreadable:
      probe.kind = FileKind::Unreadable;
      probe.code = platform::IoResultFromErrno(found.error);
      break;
    case platform::ProbeKind::Folder:
    case platform::ProbeKind::Other: probe.kind = FileKind::NotAFile; break;
    case platform::ProbeKind::Regular:
      probe.kind = FileKind::Regular;
      probe.modifiedNs = found.modifiedNs;
      break;
  }
  return probe;
}

void ReadSourceSymbols(const std::string& sourcePath, SourceSymbols& symbols) {
  std::vector<std::string> lines;
  symbols.read = formats::ReadSourceLines(sourcePath, formats::kSourceLineWidth, lines);
  symbols.assembly = symbols.read == platform::kIoOk ? assembler::Assemble(lines) : assembler::Assembly{};
}

}  // namespace tools
