// A suite run twice: with the widest code this processor takes, and with the portable code.
//   class MyDifferential : public test::TBothCodePaths {};
//   VISTREL_BOTH_CODE_PATHS(MyDifferential);
//   TEST_P(MyDifferential, ...) { ... }
#pragma once

#include <gtest/gtest.h>

#include "platform/rtl/CpuFeatures.h"

namespace vistrel::test {

class TBothCodePaths : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { rtl::UsePortableCodeOnly(GetParam()); }
  void TearDown() override { rtl::UsePortableCodeOnly(false); }
};

}  // namespace vistrel::test

#define VISTREL_BOTH_CODE_PATHS(Suite)                                         \
  INSTANTIATE_TEST_SUITE_P(Paths, Suite, ::testing::Values(false, true),       \
                           [](const ::testing::TestParamInfo<bool>& info) {    \
                             return std::string(info.param ? "Portable" : "Widest"); \
                           })
