// The fields of a window row in colours of their own, from the line classifier.
#include "editor/colours.h"

#include "platform/model/console.h"

namespace editor {

uint8_t ColourOf(SpanKind kind) {
  // Each readable on black and apart from the others with eight colours as with sixteen. A
  // symbol stays in the text's own colour: the line has few colour changes, so a typed key
  // costs few bytes more.
  switch (kind) {
    case SpanKind::Label: return platform::kLightCyan;
    case SpanKind::Operation: return platform::kYellow;
    case SpanKind::Symbol: return platform::kLightGrey;
    case SpanKind::Number: return platform::kLightMagenta;
    case SpanKind::Comment: return platform::kGreen;
  }
  return platform::kLightGrey;
}

void WriteRowInColours(std::string_view row) {
  size_t at = 0;
  // The blanks that pad the row are no field, whatever comes before them.
  const size_t used = row.find_last_not_of(' ') + 1;
  for (const Span& span : ClassifyLine(row.substr(0, used))) {
    if (ColourOf(span.Kind) == platform::kLightGrey) continue;  // written with the plain text
    if (span.First > at) platform::Write(row.substr(at, span.First - at));
    platform::TextColor(ColourOf(span.Kind));
    platform::Write(row.substr(span.First, span.Length));
    platform::NormalVideo();
    at = span.First + span.Length;
  }
  if (at < row.size()) platform::Write(row.substr(at));
}

}  // namespace editor
