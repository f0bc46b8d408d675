// The drawing of the machine's data path on the graphics surface: registers, UAL, SECUENCIADOR,
// memory, buses and control signals, each drawn inactive (thin) or active (thick), the values
// in the register boxes and the status line.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/model/graphics.h"

namespace datapath {

// The parts of the drawing that are drawn either inactive or active.
enum class DataPathElement : uint8_t {
  BusA, BusC, BusD,
  incp, ecp, scp, ccp, eac, sac, pac, era, eri, sri, lec, esc, sum, dec1, tra2,
};
constexpr int kElementCount = 18;
// The name of an element as the drawing labels it ("BUS A", "incp", ...).
std::string_view ElementName(DataPathElement e);

// The boxes that values are written into.
enum class ValueBox : uint8_t { AC, CP, RA, RI, MP };
constexpr int kValueBoxCount = 5;

// The view's texts, as they stand on the status line.
inline constexpr std::string_view kEstadoLabel = "ESTADO : ";
inline constexpr std::string_view kInstruccionLabel = "INSTRUCCION : ";
inline constexpr std::string_view kNextCyclePrompt = "<RC>- Ciclo siguiente";

// Opens the one graphics surface with the drawing defaults (white, solid dark grey fill,
// horizontal 8 x 8 text); closing gives the screen back to the text page.
void OpenDataPathGraphics();
void CloseDataPathGraphics();

// The parts that never change: figures, labels, slots of the SECUENCIADOR, fixed paths.
void DrawStaticLayer(platform::GraphicsSurface& g);
// The whole picture from a cleared surface, every element inactive, the address lines thick.
void DrawDataPath(platform::GraphicsSurface& g);
// One element, thin or thick; nothing is erased, so an active drawing stays on top.
void DrawElement(platform::GraphicsSurface& g, DataPathElement e, bool active);
// The value in octal in its box.
void ShowValue(platform::GraphicsSurface& g, ValueBox box, uint16_t value);
// Exactly `digits` octal digits of the value's low bits, leading zeros kept.
std::string OctalField(uint16_t value, int digits);
// The status line: the phase text, the operation, the prompt. Texts are UTF-8.
void ShowEstado(platform::GraphicsSurface& g, std::string_view utf8);
void ShowInstruccion(platform::GraphicsSurface& g, uint8_t opCode);
void ShowNextCyclePrompt(platform::GraphicsSurface& g);

}  // namespace datapath
