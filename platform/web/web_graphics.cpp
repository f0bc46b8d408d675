// The data path picture in the browser: the surface drawn on a canvas laid over the text page,
// its keys from the console's queue.
#include <string>
#include <vector>

#include "platform/web/web_backend.h"

namespace platform {
namespace {

std::vector<Rgba> gPicture(static_cast<size_t>(kGraphicsPixels));

void WebShow(const GraphicsSurface& g) {
  for (size_t i = 0; i < gPicture.size(); ++i) gPicture[i] = RgbaOf(g.pixels[i]);
  // The picture's texts too, one a line, for the page's reader (and tests).
  std::string texts;
  for (const SurfaceText& t : g.texts) texts += t.cp437 + '\n';
  tarkino_web_graphics_show(gPicture.data(), texts.data(), texts.size());
}

}  // namespace

GraphicsPresenter WebGraphicsPresenter() {
  GraphicsPresenter p;
  p.name = "web";
  p.open = tarkino_web_graphics_open;
  p.show = WebShow;
  p.readKey = ReadKey;
  // The text page lay under the picture all along and is as it was.
  p.close = tarkino_web_graphics_close;
  return p;
}

}  // namespace platform
