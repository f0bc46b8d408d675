// Start-up: the main screen and the welcome box.
#pragma once

namespace program {

void StartUp();
void ShowWelcome();

}  // namespace program
