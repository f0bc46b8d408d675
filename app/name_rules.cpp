// Name rules of the prompt: the program's base as its source is spelled on disk, and the
// files that a name cannot stand for.
#include "app/name_rules.h"

#include <string_view>

#include "formats/file_names.h"
#include "platform/system/files.h"

namespace app {
namespace {

constexpr std::string_view kIsFolder = " es una carpeta, no un fichero de programa.";
constexpr std::string_view kNotAFile = " no es un fichero normal (tubería o dispositivo).";
constexpr std::string_view kNoFolder = "La carpeta de ";
constexpr std::string_view kNoFolderTail = " no existe.";
constexpr std::string_view kUnreachable = "No se puede acceder a ";

// The file part of a name as it shows in a box: typed names hold printable characters only.
std::string Shown(const std::string& name) {
  std::string shown;
  for (char c : name) shown += (c >= 33 && c <= 126) ? c : '?';
  return shown;
}

}  // namespace

std::string OtherCaseBase(const std::string& base) {
  const platform::FoundName found =
      platform::FindIgnoringCase(formats::SpelledFileOf(base, formats::kSourceSuffix));
  if (found.match != platform::CaseMatch::OtherCase) return {};
  return found.path.substr(0, found.path.size() - formats::kSourceSuffix.size());
}

std::string NameProblem(const std::string& base) {
  for (const std::string& file : {formats::SourceFileOf(base), formats::ObjectFileOf(base), formats::LinkFileOf(base)}) {
    switch (platform::KindOfPath(file)) {
      case platform::PathKind::Folder: return Shown(file) + std::string(kIsFolder);
      case platform::PathKind::Other: return Shown(file) + std::string(kNotAFile);
      case platform::PathKind::MissingFolder: return std::string(kNoFolder) + Shown(file) + std::string(kNoFolderTail);
      case platform::PathKind::Unreachable: return std::string(kUnreachable) + Shown(file) + ".";
      case platform::PathKind::Missing:
      case platform::PathKind::RegularFile: break;
    }
  }
  return {};
}

}  // namespace app
