// Fuzz target: any contents and lengths of the three files of a program, as the simulator
// finds them. The probes tell exactly which files exist; a load either fills memory, the
// link map and the listing exactly from the bytes, or (for a file too short for what it
// must hold) comes back with the short-read result.
#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "formats/link_map.h"
#include "formats/object_image.h"
#include "formats/source_text.h"
#include "fuzz/fuzz_input.h"
#include "machine/machine.h"
#include "platform/model/console.h"
#include "platform/model/cp437.h"
#include "tests/doubles/fault_plan.h"
#include "platform/system/files.h"
#include "tests/doubles/headless.h"
#include "program/program_files.h"
#include "program/program_name.h"

namespace {

constexpr const char* kTarget = "fuzz_program_files";
constexpr size_t kImageBytes = machine::kMemoryWords * formats::kObjectWordBytes;

// The program and machine of one input.
struct Loaded {
  machine::MachineState machine;
  program::Program program;
};
Loaded gLoaded;


void ResetProgram() {
  platform::ResetConsole();
  platform::UseHeadless();
  platform::ClearFaults();
  gLoaded = Loaded{};
  gLoaded.program.ProgramName = "P";
}

// The lines a text file holds: a line ends at CR, CR LF or LF, Ctrl-Z ends the text, and
// a last line without its end counts; each line keeps its first `keep` bytes.
std::vector<std::string> ExpectedLines(const std::string& text, size_t keep) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\x1a') break;
    if (c == '\r' || c == '\n') {
      lines.push_back(line.substr(0, keep));
      line.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      continue;
    }
    line += c;
  }
  if (!line.empty() || lines.empty()) lines.push_back(line.substr(0, keep));
  return lines;
}

}  // namespace

TARKINO_FUZZ_ENTRY(FuzzProgramFiles) {
  fuzz_input::EnterScratchFolder("files-fuzz");
  fuzz_input::Reader in{data, size};
  const uint8_t present = in.Byte();  // bits 0, 1, 2: .OBJ, .LNK, .TRK on disk
  const std::string object = in.Part();
  const std::string link = in.Part();
  const std::string source = in.Rest();
  const bool hasObject = present & 1, hasLink = present & 2, hasSource = present & 4;
  for (const char* name : {"P.OBJ", "P.LNK", "P.TRK"}) std::remove(name);
  if (hasObject) fuzz_input::WriteFile("P.OBJ", object);
  if (hasLink) fuzz_input::WriteFile("P.LNK", link);
  if (hasSource) fuzz_input::WriteFile("P.TRK", source);
  // The text saved a second before the link map and image, so that the times show the files
  // as one assembly of the text whatever they hold.
  const timespec saved[2] = {{1700000000, 0}, {1700000000, 0}}, assembled[2] = {{1700000001, 0}, {1700000001, 0}};
  utimensat(AT_FDCWD, "P.TRK", saved, 0);
  for (const char* name : {"P.OBJ", "P.LNK"}) utimensat(AT_FDCWD, name, assembled, 0);

  ResetProgram();
  if (program::CheckSourceExists(gLoaded.program) != platform::kIoOk) fuzz_input::Fail(kTarget, "source probe failed");
  if (gLoaded.program.flags.SourceExists != hasSource) fuzz_input::Fail(kTarget, "source probe is wrong");
  if (program::CheckAssembled(gLoaded.program) != platform::kIoOk) fuzz_input::Fail(kTarget, "assembled probe failed");
  if (gLoaded.program.flags.IsAssembled != (hasObject && hasLink)) fuzz_input::Fail(kTarget, "assembled probe is wrong");

  if (hasObject) {
    if (object.size() < kImageBytes) {
      if (program::LoadObjectImage(gLoaded.program, gLoaded.machine) != platform::kIoShortRead) {
        fuzz_input::Fail(kTarget, "a short object image is not a short read");
      }
    } else {
      gLoaded.machine.CP = 77;
      if (program::LoadObjectImage(gLoaded.program, gLoaded.machine) != platform::kIoOk) {
        fuzz_input::Fail(kTarget, "a whole object image did not load");
      }
      const machine::MachineState& m = gLoaded.machine;
      if (m.CP != 0) fuzz_input::Fail(kTarget, "CP is not 0 after a load");
      for (size_t a = 0; a < machine::kMemoryWords; ++a) {
        const auto lo = static_cast<uint8_t>(object[2 * a]), hi = static_cast<uint8_t>(object[2 * a + 1]);
        if (m.Memory[a] != static_cast<uint16_t>(lo | (hi << 8))) {
          fuzz_input::Fail(kTarget, "word " + std::to_string(a) + " is not the file's");
        }
      }
    }
  }

  if (hasLink) {
    if (link.size() % formats::kLinkRecordBytes != 0) {
      if (program::LoadLinkMap(gLoaded.program) != platform::kIoShortRead) {
        fuzz_input::Fail(kTarget, "a link map of part records is not a short read");
      }
    } else {
      if (program::LoadLinkMap(gLoaded.program) != platform::kIoOk) fuzz_input::Fail(kTarget, "the link map did not load");
      const std::vector<formats::LinkRecord>& map = gLoaded.program.files.LinkMap;
      if (map.size() != link.size() / formats::kLinkRecordBytes) fuzz_input::Fail(kTarget, "link map size");
      for (size_t k = 0; k < map.size(); ++k) {
        const auto* b = reinterpret_cast<const uint8_t*>(link.data() + k * formats::kLinkRecordBytes);
        if (map[k].LineNo != (b[0] | (b[1] << 8)) || map[k].Address != (b[2] | (b[3] << 8)) ||
            map[k].HoldsWord != b[4]) {
          fuzz_input::Fail(kTarget, "link record " + std::to_string(k) + " is not the file's");
        }
      }
    }
  }

  if (hasSource) {
    if (program::LoadSourceListing(gLoaded.program) != platform::kIoOk) fuzz_input::Fail(kTarget, "the listing did not load");
    // The file's lines as read, then converted as every source is loaded (UTF-8, TABs) and cut.
    std::vector<std::string> expected = ExpectedLines(source, formats::RawKeep(program::kListingLineLength));
    formats::SourceReadReport converted;
    formats::ConvertSourceLines(expected, program::kListingLineLength, converted);
    if (gLoaded.program.files.SourceListing != expected) {
      fuzz_input::Fail(kTarget, "the listing is not the file's lines");
    }
  }
  program::ResetProgramFiles(gLoaded.program.files);
  return 0;
}
