// V in the simulator: the program checked against the teacher's cases file beside its source,
// and the first failing case loaded into the machine to be stepped through.
#pragma once

#include "console/execution_menu.h"

namespace console {

// Texts of the check's box.
namespace check_text {
inline constexpr const char* kTitle = " COMPROBACION CON LOS CASOS DE ";
inline constexpr const char* kNoCases = " No hay fichero de casos para este programa. Se busca en:";
inline constexpr const char* kCasesProblems = " El fichero de casos tiene errores:";
inline constexpr const char* kLineLead = "línea ";
inline constexpr const char* kNoSource = " No se puede leer el programa fuente ";
inline constexpr const char* kSourceErrors = " El programa fuente tiene errores: ensámblelo (E) antes.";
inline constexpr const char* kMore = " ... y otros ";
inline constexpr const char* kLoadOrLeave = " <RC> carga el primer caso que falla.  <ESC> vuelve al menú.";
inline constexpr const char* kLeave = " Pulse <ESC> para volver al menú.";
}  // namespace check_text

// Shows the check; on Enter the first failing case the student may see is loaded: the
// program's image, CP 0 and the case's inputs. Otherwise the machine is left as it was.
void CheckWithCases(Simulator& s);

}  // namespace console
