// The braille presenter: the rendered overlay goes to the picture's terminal, whole, at each show.
#include "platform/presenters/presenter_braille.h"

#include "platform/model/braille.h"
#include "platform/presenters/presenter_output.h"

namespace platform {
namespace {

void BrailleDraw(const GraphicsSurface& g) { CurrentPictureTerminal().write(OverlayBytes(RenderBraille(g))); }
void BrailleShow(const GraphicsSurface& g) { ShowPicture(g, BrailleDraw); }
void BrailleResized(const GraphicsSurface& g) { ShowPictureAgain(g, BrailleDraw); }

}  // namespace

GraphicsPresenter BraillePresenter() {
  GraphicsPresenter p;
  p.name = "braille";
  p.open = [] { OpenPictureScreen(); };
  p.show = BrailleShow;
  p.readKey = PictureReadKey;
  p.close = [] { ClosePictureScreen(); };
  p.resized = BrailleResized;
  return p;
}

}  // namespace platform
