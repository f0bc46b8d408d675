// The tools' file probe and labels read from a source.
#include "tools/tool_support.h"

#include <cerrno>

#include "assembler/assembler.h"
#include "formats/source_text.h"

namespace tools {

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
  symbols.read = formats::ReadStatementLines(sourcePath, assembler::kLineKeep, lines);
  symbols.assembly = symbols.read == platform::kIoOk ? assembler::Assemble(lines) : assembler::Assembly{};
}

}  // namespace tools
