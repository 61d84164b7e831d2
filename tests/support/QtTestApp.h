// One QApplication for a whole test program, however many test files need it; it is gone before
// the program's own exit handlers run.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

namespace vistrel::test {

class TQtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "vistrel_tests";
    static char* argv[] = {name, nullptr};
    // ctest's environment for discovered tests keeps only its first variable, so the resource
    // folder is named here as well.
    if (qEnvironmentVariableIsEmpty("VISTREL_DATA_DIR"))
      qputenv("VISTREL_DATA_DIR", VISTREL_BINARY_DIR "/resources");
    FApp = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { FApp.reset(); }

 private:
  std::unique_ptr<QApplication> FApp;
};

// An inline variable: registered once per program, whichever files include this.
inline ::testing::Environment* const gQtEnvironment = ::testing::AddGlobalTestEnvironment(new TQtEnvironment);

}  // namespace vistrel::test
