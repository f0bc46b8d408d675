// The simulator's fixed screen: frame, panel titles, headings and the command menu.
#pragma once

namespace console {

void DrawMainScreen();

}  // namespace console
