// Start-up: the main screen and the welcome box.
#pragma once

namespace app {

void StartUp();
void ShowWelcome();

}  // namespace app
