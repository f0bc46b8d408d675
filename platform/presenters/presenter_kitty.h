// The picture inside terminals that speak the kitty graphics protocol (kitty, WezTerm, Ghostty, ...).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/model/graphics.h"

namespace platform {

// The image number the program's picture has in the terminal.
constexpr int kKittyImageId = 7301;

// Commands that show a PNG at the cursor, replacing the picture shown before, without
// moving the cursor; the payload is sent in chunks as the protocol asks.
std::string KittyShowCommands(const std::vector<uint8_t>& png);
// The command that removes the picture and frees it in the terminal.
std::string KittyDeleteCommand();
std::string Base64(const std::vector<uint8_t>& bytes);
GraphicsPresenter KittyPresenter();

}  // namespace platform
