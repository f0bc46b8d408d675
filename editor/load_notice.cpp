// The opening notice's lines for a file converted on loading.
#include "editor/load_notice.h"

#include <string_view>

namespace editor {
namespace {

// `one` is a complete line with its number already in it, while `many` begins with the blank that
// follows the number: n = 3 gives " 3 caracteres ...". Zero would take the plural form, so callers
// test for it first.
std::string Counted(size_t n, std::string_view one, std::string_view many) {
  if (n == 1) return std::string(one);
  // Appended, not added up: GCC 12 warns falsely on a literal plus a temporary string.
  std::string text(" ");
  return text.append(std::to_string(n)).append(many);
}

}  // namespace

void AppendConversionNotice(const LoadReport& loaded, std::vector<std::string>& lines) {
  // The last line below is appended unconditionally, so without this return an unconverted file
  // would get it too.
  if (!loaded.Converted()) return;
  if (loaded.Utf8) {
    lines.emplace_back(loaded.Bom ? " Texto en UTF-8 con BOM: convertido al código del programa, sin el BOM. "
                                  : " Texto en UTF-8: convertido al código del programa. ");
  }
  // The counts are tested independently, so one file can add several of these lines, in this fixed
  // order.
  if (loaded.Replaced > 0) {
    lines.push_back(Counted(loaded.Replaced, " 1 carácter (blanco, comilla, guion) en su forma simple. ",
                            " caracteres (blancos, comillas, guiones) en su forma simple. "));
  }
  if (loaded.Unmapped > 0) {
    lines.push_back(Counted(loaded.Unmapped, " 1 carácter sin equivalente en el código: se ve como ?. ",
                            " caracteres sin equivalente en el código: se ven como ?. "));
  }
  if (loaded.TabLines > 0) {
    lines.push_back(Counted(loaded.TabLines, " 1 línea con TAB: blancos hasta la columna múltiplo de 8 siguiente. ",
                            " líneas con TAB: blancos hasta la columna múltiplo de 8 siguiente. "));
  }
  lines.emplace_back(" Al salvar se escribe en el código del programa, con CR LF. ");
}

}  // namespace editor
