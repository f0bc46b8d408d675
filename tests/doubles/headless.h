// The headless console backend for tests: keys come from a script, nothing is shown.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/model/console.h"
#include "platform/model/graphics.h"

namespace platform {

ConsoleBackend HeadlessBackend();
// Makes the headless backend current, with an empty script.
void UseHeadless();

// Appends keys that the program gets when it reads a key. They are not "waiting" for
// KeyPressed, so a run that polls the keyboard is not stopped by them.
void HeadlessKeys(std::string_view keys);
// Appends keys that are already typed: KeyPressed sees them.
void HeadlessTypeAhead(std::string_view keys);
// The two bytes of an extended key.
std::string ExtendedKey(uint8_t scanCode);
// Appends a paste of this text: queued for TakePaste, announced by its key in the script.
void HeadlessPaste(std::string_view utf8);

// Called when the program asks for a key (reads, waits for or tests one) and the script is
// empty; it may append keys. A script still empty after it ends the run as before. Fuzz
// runs use it to close whatever the program has open with keys that always lead out.
using HeadlessRefill = void (*)();
void HeadlessWhenScriptEnds(HeadlessRefill refill);

size_t HeadlessKeysLeft();
size_t HeadlessKeysRead();

// The headless presenter: keeps every picture it is asked to show and takes its keys from the
// console. Each one made starts with no picture kept.
GraphicsPresenter HeadlessPresenter();
// Every picture the headless presenter showed since it was made, in order.
const std::vector<std::array<uint8_t, kGraphicsPixels>>& ShownPictures();

}  // namespace platform
