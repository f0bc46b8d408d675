// Fuzz target: any contents and lengths of the three files of a program, as the simulator
// finds them. The probes tell exactly which files exist; a load either fills memory, the
// link map and the listing exactly from the bytes, or (for a file too short for what it
// must hold) ends the program through the fatal box with the short-read message.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "formats/link_map.h"
#include "formats/object_image.h"
#include "fuzz/fuzz_input.h"
#include "machine/machine.h"
#include "platform/model/console.h"
#include "platform/model/cp437.h"
#include "tests/doubles/fault_plan.h"
#include "platform/system/files.h"
#include "tests/doubles/headless.h"
#include "platform/system/process.h"
#include "program/fatal_io.h"
#include "program/program_files.h"
#include "program/program_name.h"
#include "toolkit/toolkit.h"

namespace {

constexpr const char* kTarget = "fuzz_program_files";
constexpr size_t kImageBytes = machine::kMemoryWords * formats::kObjectWordBytes;
constexpr int kNotTheBox = 3;
constexpr int kEndedThroughTheBox = 41;
bool gBoxSeen = false;

// The program and machine of one input.
struct Loaded {
  machine::MachineState machine;
  program::Program program;
};
Loaded gLoaded;

void LoadObject() { program::LoadObjectImage(gLoaded.program, gLoaded.machine); }
void LoadMap() { program::LoadLinkMap(gLoaded.program); }

void ResetProgram() {
  platform::ResetConsole();
  platform::UseHeadless();
  platform::ClearFaults();
  toolkit::ResetToolkit();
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

// Runs a load that must be fatal in a child: it must show the short-read message in the
// fatal box, take its key and end the program.
void ExpectFatalShortRead(void (*load)(), const char* what) {
  const pid_t child = fork();
  if (child < 0) fuzz_input::Fail(kTarget, "fork failed");
  if (child == 0) {
    // The box is on the screen when its key is read; the screen is cleared after it.
    platform::ConsoleBackend backend = platform::HeadlessBackend();
    backend.readKey = +[]() -> uint8_t {
      const std::string message(program::FatalIoMessage(platform::kIoShortRead));
      if (platform::RowText(13).find(message) == std::string::npos) _exit(kNotTheBox);
      gBoxSeen = true;
      return 'x';
    };
    backend.waitForKey = +[] {};
    platform::SetConsoleBackend(backend);
    // The program's end, reached through the box: ended here, since libFuzzer takes a
    // normal exit for a failure of its own.
    platform::AddShutdownHook(+[] { _exit(gBoxSeen ? kEndedThroughTheBox : kNotTheBox); });
    load();
    _exit(0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != kEndedThroughTheBox) {
    fuzz_input::Fail(kTarget, std::string(what) + ": a short file did not end in the fatal box (status " +
                                  std::to_string(status) + ")");
  }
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
  // One time for all three, so that the files count as one assembly of the text.
  const timespec sameTime[2] = {{1700000000, 0}, {1700000000, 0}};
  for (const char* name : {"P.OBJ", "P.LNK", "P.TRK"}) utimensat(AT_FDCWD, name, sameTime, 0);

  ResetProgram();
  program::CheckSourceExists(gLoaded.program);
  if (gLoaded.program.flags.SourceExists != hasSource) fuzz_input::Fail(kTarget, "source probe is wrong");
  program::CheckAssembled(gLoaded.program);
  if (gLoaded.program.flags.IsAssembled != (hasObject && hasLink)) fuzz_input::Fail(kTarget, "assembled probe is wrong");

  if (hasObject) {
    if (object.size() < kImageBytes) {
      ExpectFatalShortRead(LoadObject, "object image");
    } else {
      gLoaded.machine.CP = 77;
      program::LoadObjectImage(gLoaded.program, gLoaded.machine);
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
      ExpectFatalShortRead(LoadMap, "link map");
    } else {
      program::LoadLinkMap(gLoaded.program);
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
    program::LoadSourceListing(gLoaded.program);
    if (gLoaded.program.files.SourceListing != ExpectedLines(source, program::kListingLineLength)) {
      fuzz_input::Fail(kTarget, "the listing is not the file's lines");
    }
  }
  program::ResetProgramFiles(gLoaded.program.files);
  return 0;
}
