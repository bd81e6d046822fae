#pragma once

#include <gtest/gtest.h>

#include <string>

namespace vyn::test {

// Names a parameterised test after its case's `name` field, so ctest lists readable names.
struct CaseName {
  template <typename T>
  std::string operator()(const testing::TestParamInfo<T>& param_info) const {
    return std::string(param_info.param.name);
  }
};

}  // namespace vyn::test
