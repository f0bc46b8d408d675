// The picture in any terminal: the braille rendering of the surface written over the text page.
#pragma once

#include "platform/model/braille.h"
#include "platform/model/graphics.h"

namespace platform {

GraphicsPresenter BraillePresenter();

}  // namespace platform
