// The texts of the notices of a run, shared by the simulator's boxes and tarkino-run's report.
#pragma once

namespace program::run_text {

inline constexpr const char* kRunning = " Ejecutando...  Pulse una tecla para detenerlo. ";
inline constexpr const char* kExecutedLabel = " Instrucciones ejecutadas : ";
inline constexpr const char* kInterrupted =
    " Ejecución interrumpida. Pulse <ESC> para volver al menú. ";
inline constexpr const char* kEndlessLoop = "  Bucle sin fin: el programa no se detendrá nunca.  ";
inline constexpr const char* kEndlessLoopEsc = "        Pulse <ESC> para volver al menú.            ";

}  // namespace program::run_text
