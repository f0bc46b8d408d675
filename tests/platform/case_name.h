// Names of the cases of parameterised tables, as ctest lists them.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace testing_support {

// A case's description as a test name: letters and digits kept, every other run of
// characters one underscore ("home csi H" is home_csi_H).
inline std::string CaseName(std::string_view what) {
  std::string name;
  for (char c : what) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      name += c;
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

// The name generator of a table whose cases carry their description in `name`.
struct NameOfCase {
  template <class Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
    return CaseName(info.param.name);
  }
};

}  // namespace testing_support
