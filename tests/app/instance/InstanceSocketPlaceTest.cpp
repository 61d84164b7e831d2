// test-label: hold
// Where the single-instance socket lives and whom it talks to: no other user can bind its name
// first, nor hand names to the running instance, nor be sent ours.
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "app/instance/InstanceHandOver.h"
#include "app/instance/SingleInstance.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

// Sets XDG_RUNTIME_DIR for one test and puts back what was there.
class TRuntimeDir {
 public:
  explicit TRuntimeDir(const std::string& folder) {
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) FOld = old, FHad = true;
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  }
  ~TRuntimeDir() {
    if (FHad)
      ::setenv("XDG_RUNTIME_DIR", FOld.c_str(), 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
  }

 private:
  std::string FOld;
  bool FHad = false;
};

std::string makeFolder(const test::TempDir& dir, const std::string& name, mode_t mode) {
  const std::string folder = dir.file(name);
  ::mkdir(folder.c_str(), 0700);
  ::chmod(folder.c_str(), mode);
  return folder;
}

uid_t nobody() {
  const passwd* user = ::getpwnam("nobody");
  return user ? user->pw_uid : 65534;
}

// Runs child() in a process of its own as the user nobody, serving Qt's events meanwhile; the child's
// exit code.
template <typename Child>
int asNobody(Child child) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgid(nobody()) != 0 || ::setuid(nobody()) != 0) ::_exit(90);
    ::_exit(child());
  }
  int status = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

sockaddr_un addressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  return address;
}

TEST(InstanceSocketPlace, TheSocketLivesInAPrivateFolderOfTheUser) {
  test::TempDir dir;
  const std::string profile = dir.file("profile") + "/";

  // A private runtime folder holds it.
  const std::string runtime = makeFolder(dir, "runtime", 0700);
  {
    TRuntimeDir set(runtime);
    TSingleInstance instance(profile);
    EXPECT_EQ(instance.SocketName().rfind(runtime + "/", 0), 0u) << instance.SocketName();
    ASSERT_TRUE(instance.Claim());
    struct stat info {};
    ASSERT_EQ(::stat(instance.SocketName().c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // A second start of the same profile still finds it.
    TSingleInstance second(profile);
    EXPECT_EQ(second.SocketName(), instance.SocketName());
  }

  // A runtime folder others can write to, or none: the profile's own folder, never a shared one.
  const std::string shared = makeFolder(dir, "shared", 0777);
  for (const char* value : {shared.c_str(), ""}) {
    TRuntimeDir set(value);
    const std::string name = InstanceSocketName(profile);
    EXPECT_EQ(name.rfind(dir.file("profile") + "/", 0), 0u) << value << ": " << name;
  }

  // A profile folder others can write to, with no runtime folder: no socket at all, rather than
  // one another user could put there first.
  const std::string open = makeFolder(dir, "open", 0777);
  TRuntimeDir none("");
  EXPECT_EQ(InstanceSocketName(open + "/"), "");
}

TEST(InstanceSocketPlace, AnotherUsersProcessIsNeitherServedNorSentTo) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
  test::TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  const std::string runtime = makeFolder(dir, "runtime", 0755);
  TRuntimeDir set(runtime);
  const std::string profile = dir.file("profile") + "/";
  const std::string design = dir.file("a.vsl");

  // The running instance, its socket opened up so that nobody's process can connect at all.
  bool requested = false;
  {
    TSingleInstance running(profile);
    running.OnRequest = [&](const THandOverRequest&) { return requested = true; };
    ASSERT_TRUE(running.Claim());
    ::chmod(running.SocketName().c_str(), 0777);
    const std::vector<uint8_t> frame = FrameMessage({CopyDataTag, EncodeCommandLine({design})});
    const std::string path = running.SocketName();
    // 0: connected and sent, and no answer came before the instance hung up.
    const int code = asNobody([&] {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      const sockaddr_un address = addressOf(path);
      if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return 91;
      if (::write(fd, frame.data(), frame.size()) != ssize_t(frame.size())) return 0;  // already gone
      char answer = 0;
      return ::read(fd, &answer, 1) == 1 ? 92 : 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(requested);
  }

  // A listener of nobody's on the socket's name: the start hears nothing from it and sends nothing.
  const std::string path = InstanceSocketName(profile);
  ::unlink(path.c_str());
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  const sockaddr_un address = addressOf(path);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Credentials are taken at listen(): the listener is nobody's.
    if (::setgid(nobody()) != 0 || ::setuid(nobody()) != 0 || ::listen(listener, 4) != 0) ::_exit(90);
    ::write(pipeFds[1], "L", 1);
    int received = 0;
    for (;;) {
      const int peer = ::accept(listener, nullptr, nullptr);
      if (peer < 0) break;
      char byte;
      while (::read(peer, &byte, 1) == 1) received++;
      ::close(peer);
      if (received) ::write(pipeFds[1], "R", 1);
    }
    ::_exit(0);
  }
  ::close(listener);
  char ready = 0;
  ASSERT_EQ(::read(pipeFds[0], &ready, 1), 1);
  ASSERT_EQ(ready, 'L');
  const auto start = std::chrono::steady_clock::now();
  TSingleInstance second(profile);
  EXPECT_TRUE(second.CanStart({design}));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ::close(pipeFds[1]);
  char byte = 0;
  EXPECT_NE(::read(pipeFds[0], &byte, 1), 1) << "the foreign listener was sent the names";
  ::close(pipeFds[0]);
  ::unlink(path.c_str());
}

}  // namespace
}  // namespace vistrel::app
