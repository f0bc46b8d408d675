// A headless console that keeps the page as it was at every key read and every key test,
// so that a test can look at what the program showed while it waited.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/model/console.h"
#include "tests/doubles/headless.h"

namespace testing_support {

struct RecordedScreens {
  std::vector<std::vector<std::string>> atRead;  // rows 1..25 (index 0 unused)
  std::vector<std::vector<std::string>> atPoll;
  std::vector<uint8_t> keysRead;
};

inline RecordedScreens& Recorded() {
  static RecordedScreens screens;
  return screens;
}
inline platform::ConsoleBackend& PlainHeadless() {
  static platform::ConsoleBackend backend;
  return backend;
}

inline std::vector<std::string> PageRows() {
  std::vector<std::string> rows(1);
  for (int r = 1; r <= platform::kRows; ++r) rows.push_back(platform::RowText(r));
  return rows;
}

// Headless with an empty key script, recording.
inline void UseRecordingConsole() {
  platform::ResetConsole();
  platform::UseHeadless();
  Recorded() = {};
  PlainHeadless() = platform::HeadlessBackend();
  platform::ConsoleBackend b = PlainHeadless();
  b.readKey = +[]() -> uint8_t {
    Recorded().atRead.push_back(PageRows());
    const uint8_t k = PlainHeadless().readKey();
    Recorded().keysRead.push_back(k);
    return k;
  };
  b.keyPressed = +[]() -> bool {
    Recorded().atPoll.push_back(PageRows());
    return PlainHeadless().keyPressed();
  };
  platform::SetConsoleBackend(b);
}

inline bool RowContains(const std::string& row, const std::string& text) {
  return row.find(text) != std::string::npos;
}
inline bool PageContains(const std::vector<std::string>& page, const std::string& text) {
  for (const std::string& row : page) {
    if (RowContains(row, text)) return true;
  }
  return false;
}

}  // namespace testing_support
