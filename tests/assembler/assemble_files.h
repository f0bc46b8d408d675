// An assembly of base.TRK through its files, as the editor's F3 and tarkino-asm run it: the
// source's lines read from the file, the assembly in memory, the link map and object image
// written beside the source.
#pragma once

#include <string>
#include <vector>

#include "assembler/assembler.h"
#include "formats/assembly_files.h"
#include "formats/file_names.h"
#include "formats/source_text.h"

namespace assembler_check {

inline platform::IoResult AssembleFiles(const std::string& base, assembler::Assembly& out) {
  out = assembler::Assembly{};
  std::vector<std::string> lines;
  const platform::IoResult r = formats::ReadStatementLines(formats::SourceFileOf(base), assembler::kLineKeep, lines);
  if (r != platform::kIoOk) return r;
  out = assembler::Assemble(lines);
  return formats::WriteAssemblyFiles(base, out.LinkMap, !out.PassTwoRan, out.Errors.empty() ? &out.Image : nullptr);
}

}  // namespace assembler_check
