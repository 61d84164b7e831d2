#include "platform/rtl/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

// Under a sanitizer the child drops the parent's death callback (a fuzzer's, which would take the
// child's fault for its own).
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define VISTREL_CHILD_SANITIZED 1
#endif
#endif
#if !defined(VISTREL_CHILD_SANITIZED) && (defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__))
#define VISTREL_CHILD_SANITIZED 1
#endif
#ifndef VISTREL_CHILD_SANITIZED
#define VISTREL_CHILD_SANITIZED 0
#endif
#if VISTREL_CHILD_SANITIZED
extern "C" void __sanitizer_set_death_callback(void (*callback)(void));
#endif

namespace vistrel::rtl {

void EnterLimitedChild(uint64_t room) {
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::close(null);
  }
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  for (const int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE, SIGTRAP, SIGSYS, SIGALRM, SIGXFSZ, SIGXCPU,
                        SIGINT, SIGTERM, SIGUSR1, SIGUSR2, SIGPIPE})
    ::signal(sig, SIG_DFL);
#if VISTREL_CHILD_SANITIZED
  __sanitizer_set_death_callback(nullptr);
#endif
  long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  if (pages <= 0) ::_exit(3);  // no cap, no reading
  const rlim_t space = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + room;
  const rlimit cap{space, space};
  if (::setrlimit(RLIMIT_AS, &cap) != 0) ::_exit(3);
}

bool CollectChildAnswer(pid_t pid, int fd, size_t most, std::chrono::steady_clock::time_point deadline,
                        std::string& answer) {
  const auto left = [&] {
    const auto ms =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return static_cast<int>(std::clamp<int64_t>(ms, 0, INT32_MAX));
  };
  answer.clear();
  bool cut = false;
  char buffer[65536];
  while (true) {
    pollfd p{fd, POLLIN, 0};
    const int wait = left();
    const int ready = wait > 0 ? ::poll(&p, 1, wait) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      cut = true;
      break;
    }
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    answer.append(buffer, static_cast<size_t>(n));
    if (answer.size() > most) {
      cut = true;
      break;
    }
  }
  ::close(fd);
  // A child that closed its end still has until the deadline to end; then it is killed. Either way
  // it is reaped here.
  int status = 0;
  pid_t ended = 0;
  while (!cut) {
    ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid || (ended < 0 && errno != EINTR)) break;
    if (left() == 0) {
      cut = true;
      break;
    }
    ::usleep(1000);
  }
  if (cut) {
    ::kill(pid, SIGKILL);
    while ((ended = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
  }
  return !cut && ended == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace vistrel::rtl
