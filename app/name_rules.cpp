// Name rules of the prompt: the case-insensitive match of a program's source and the files
// that a name cannot stand for.
#include "app/name_rules.h"

#include <dirent.h>

#include <string_view>

#include "formats/file_names.h"
#include "platform/files.h"

namespace app {
namespace {

constexpr std::string_view kIsFolder = " es una carpeta, no un fichero de programa.";
constexpr std::string_view kNotAFile = " no es un fichero normal (tubería o dispositivo).";
constexpr std::string_view kNoFolder = "La carpeta de ";
constexpr std::string_view kNoFolderTail = " no existe.";
constexpr std::string_view kUnreachable = "No se puede acceder a ";

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// The file part of a name as it shows in a box: typed names hold printable characters only.
std::string Shown(const std::string& name) {
  std::string shown;
  for (char c : name) shown += (c >= 33 && c <= 126) ? c : '?';
  return shown;
}

}  // namespace

std::vector<std::string> OtherCaseBases(const std::string& base) {
  const size_t slash = base.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : base.substr(0, slash));
  const std::string prefix = slash == std::string::npos ? "" : base.substr(0, slash + 1);
  const std::string wanted = (slash == std::string::npos ? base : base.substr(slash + 1)) + std::string(formats::kSourceSuffix);
  std::vector<std::string> found;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return found;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    // The suffix as the program writes it, so that the files found are the ones it opens.
    if (name == wanted || !name.ends_with(formats::kSourceSuffix) || !SameIgnoringCase(name, wanted)) continue;
    const std::string candidate = prefix + std::string(name.substr(0, name.size() - formats::kSourceSuffix.size()));
    if (platform::KindOfPath(candidate + std::string(formats::kSourceSuffix)) == platform::PathKind::RegularFile) {
      found.push_back(candidate);
    }
  }
  ::closedir(dir);
  return found;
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
