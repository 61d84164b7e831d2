// test-label: shell
// The running instance and a second start in one process: the second start runs on a thread of
// its own, blocking on the socket as the program's own second start does.
#include "app/instance/SingleInstance.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "tests/app/instance/SecondStart.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

class SingleInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = dir.file("home") + "/";
    ASSERT_TRUE(running.Claim());
    running.OnRequest = [this](const THandOverRequest& request) {
      requests.push_back(request);
      return answer;
    };
  }

  // CanStart of a second start, while this thread serves the running instance.
  bool secondStart(const std::vector<std::string>& names) { return test::SecondStart(folder, names); }

  test::TempDir dir;
  std::string folder;
  TSingleInstance running{dir.file("home") + "/"};
  std::vector<THandOverRequest> requests;
  bool answer = true;
};

TEST_F(SingleInstance, ASecondStartHandsOverItsNamesThenActivates) {
  EXPECT_FALSE(secondStart({"a.vsl", "\xC5\x81\xC3\xB3\x64\xC5\xBA.vsl"}));
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Names, (std::vector<std::string>{"a.vsl", "\xC5\x81\xC3\xB3\x64\xC5\xBA.vsl"}));
  EXPECT_FALSE(requests[0].Activate);
  EXPECT_TRUE(requests[1].Activate);

  // No names: only the activation.
  requests.clear();
  EXPECT_FALSE(secondStart({}));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].Activate);
}

TEST_F(SingleInstance, ARefusedHandOverIsNotActivatedAndTheLockEndsTheStart) {
  answer = false;
  // Refused: the second start goes on, and the lock file stops it.
  EXPECT_TRUE(secondStart({"a.vsl"}));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_FALSE(requests[0].Activate);
  TSingleInstance late(folder);
  EXPECT_FALSE(late.Claim());
}

TEST_F(SingleInstance, AnotherProfileIsAnotherInstance) {
  EXPECT_NE(InstanceSocketName(folder), InstanceSocketName(dir.file("other") + "/"));
  TSingleInstance other(dir.file("other") + "/");
  EXPECT_TRUE(other.CanStart({"a.vsl"}));
  EXPECT_TRUE(other.Claim());
  EXPECT_TRUE(requests.empty());
}

}  // namespace
}  // namespace vistrel::app
