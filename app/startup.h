// Start-up: the main screen and the welcome box.
#pragma once

namespace app {

void StartUp();
void ShowWelcome();
// Names the rescues in the state folder that no start has named yet, until Enter.
void ShowStateRescues();

}  // namespace app
