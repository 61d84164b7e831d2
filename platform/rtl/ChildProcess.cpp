#include "platform/rtl/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <functional>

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

void SilenceChild() {
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::close(null);
  }
  for (const int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE, SIGTRAP, SIGSYS, SIGALRM, SIGXFSZ, SIGXCPU,
                        SIGINT, SIGTERM, SIGUSR1, SIGUSR2, SIGPIPE})
    ::signal(sig, SIG_DFL);
#if VISTREL_CHILD_SANITIZED
  __sanitizer_set_death_callback(nullptr);
#endif
}

void EnterLimitedChild(pid_t parent, std::chrono::seconds cpu) {
  // The death signal is armed first and the parent checked after it: a parent that died in
  // between has left the child to another process, and the child ends here itself.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(126);
  const rlim_t seconds = static_cast<rlim_t>(std::max<int64_t>(1, cpu.count()));
  // The soft limit sends SIGXCPU, which ends the child; the hard one a second later kills it.
  const rlimit limit{seconds, seconds + 1};
  ::setrlimit(RLIMIT_CPU, &limit);
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
}

size_t AddressSpaceBytes() {
  long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  return pages > 0 ? static_cast<size_t>(pages) * static_cast<size_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

bool CapAddressSpace(size_t room) {
  const size_t now = AddressSpaceBytes();
  if (now == 0) return false;
  const rlim_t space = static_cast<rlim_t>(now) + room;
  // A child of a capped process (the reader program's own child) keeps the tighter cap it has.
  rlimit held{};
  if (::getrlimit(RLIMIT_AS, &held) == 0 && held.rlim_max != RLIM_INFINITY && held.rlim_max <= space) return true;
  const rlimit cap{space, space};
  return ::setrlimit(RLIMIT_AS, &cap) == 0;
}

bool AwaitChild(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  const auto left = [&] {
    const auto ms =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return static_cast<int>(std::clamp<int64_t>(ms, 0, INT32_MAX));
  };
  // A process descriptor is readable once the child has ended: no polling meanwhile.
  const int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  int status = 0;
  pid_t ended = 0;
  bool late = false;
  while (true) {
    ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid || (ended < 0 && errno != EINTR)) break;
    const int wait = left();
    if (wait == 0) {
      late = true;
      break;
    }
    if (handle >= 0) {
      pollfd p{handle, POLLIN, 0};
      ::poll(&p, 1, wait);
    } else {
      ::usleep(1000);
    }
  }
  if (handle >= 0) ::close(handle);
  if (late) {
    ::kill(pid, SIGKILL);
    while ((ended = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
  }
  return !late && ended == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::chrono::seconds CpuSecondsFor(std::chrono::milliseconds wall) {
  return std::max(std::chrono::seconds(1), std::chrono::ceil<std::chrono::seconds>(wall));
}

namespace {

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Feeds input to the child's standard input and collects its output until it ends, is past its
// time or says too much (then it is killed); reaps it. Takes the pipes' ends.
TChildRun collect(pid_t pid, int inFd, int outFd, std::string_view input, const TChildLimits& limits) {
  TChildRun run;
  // The input is written as the child takes it while its output is read, so neither side waits
  // on a full pipe. A child that stops reading makes a write fail with EPIPE: SIGPIPE is held
  // meanwhile.
  if (inFd >= 0) ::fcntl(inFd, F_SETFL, O_NONBLOCK);
  sigset_t pipeSet, oldSet;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipeSet, &oldSet);
  const auto deadline = std::chrono::steady_clock::now() + limits.WallTime;
  const auto left = [&] {
    const auto ms =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return static_cast<int>(std::clamp<int64_t>(ms, 0, INT32_MAX));
  };
  if (input.empty()) closeFd(inFd);
  bool stop = false;
  char buffer[65536];
  while (outFd >= 0 && !stop) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {inFd, POLLOUT, 0}};
    const int wait = left();
    const int ready = wait > 0 ? ::poll(fds, inFd >= 0 ? 2 : 1, wait) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      run.End = TChildRun::TEnd::TimedOut;
      stop = true;
      break;
    }
    if (inFd >= 0 && fds[1].revents) {
      const ssize_t n = ::write(inFd, input.data(), input.size());
      if (n > 0) input.remove_prefix(static_cast<size_t>(n));
      if ((n < 0 && errno != EINTR && errno != EAGAIN) || input.empty()) closeFd(inFd);
    }
    if (fds[0].revents) {
      const ssize_t n = ::read(outFd, buffer, sizeof buffer);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) break;
      run.Output.append(buffer, static_cast<size_t>(n));
      if (run.Output.size() > limits.MaxOutputBytes) {
        run.End = TChildRun::TEnd::OutputTooLong;
        stop = true;
      }
    }
  }
  closeFd(inFd);
  closeFd(outFd);
  // A SIGPIPE raised while it was blocked is taken here, not left to the thread.
  timespec zero{0, 0};
  while (::sigtimedwait(&pipeSet, nullptr, &zero) > 0) {
  }
  ::pthread_sigmask(SIG_SETMASK, &oldSet, nullptr);
  // A child that closed its output still has until the deadline to end; then it is killed.
  int status = 0;
  pid_t ended = 0;
  while (!stop) {
    ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid || (ended < 0 && errno != EINTR)) break;
    if (left() == 0) {
      run.End = TChildRun::TEnd::TimedOut;
      stop = true;
      break;
    }
    ::usleep(1000);
  }
  if (stop) {
    ::kill(pid, SIGKILL);
    while ((ended = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    return run;
  }
  if (ended == pid && WIFEXITED(status)) {
    run.End = TChildRun::TEnd::Exited;
    run.ExitCode = WEXITSTATUS(status);
  } else if (ended == pid && WIFSIGNALED(status)) {
    run.End = TChildRun::TEnd::Signalled;
    run.Signal = WTERMSIG(status);
  }
  return run;
}

// A program's argument vector, the program first, as exec takes it.
class TArgv {
 public:
  TArgv(const std::string& program, const std::vector<std::string>& args) : FWords{program} {
    FWords.insert(FWords.end(), args.begin(), args.end());
    for (std::string& w : FWords) FPointers.push_back(w.data());
    FPointers.push_back(nullptr);
  }
  char* const* data() { return FPointers.data(); }
  char* operator[](size_t i) { return FPointers[i]; }

 private:
  std::vector<std::string> FWords;
  std::vector<char*> FPointers;
};

}  // namespace

TChildRun RunChildProgram(const std::string& program, const std::vector<std::string>& args,
                          std::string_view input, const TChildLimits& limits) {
  // Everything the child needs is made before the fork: after it, only async-signal-safe calls.
  TArgv argv(program, args);
  int in[2] = {-1, -1}, out[2] = {-1, -1};
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0 || ::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
    for (int fd : {null, in[0], in[1], out[0], out[1]})
      if (fd >= 0) ::close(fd);
    return {};
  }
  const pid_t parent = ::getpid();
  const std::chrono::seconds cpu = limits.CpuTime;
  const pid_t pid = ::fork();
  if (pid == 0) {
    EnterLimitedChild(parent, cpu);
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    // What the program inherits of the parent's signal state: nothing blocked, nothing ignored.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &byDefault, nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(null);
  ::close(in[0]);
  ::close(out[1]);
  if (pid < 0) {
    ::close(in[1]);
    ::close(out[0]);
    return {};
  }
  return collect(pid, in[1], out[0], input, limits);
}

pid_t SpawnProgram(const std::string& program, const std::vector<std::string>& args, int io) {
  TArgv argv(program, args);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_adddup2(&actions, io, STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  if (::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), ::environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return pid;
}

TChildRun RunForkedChild(const std::function<void(int answer)>& child, const TChildLimits& limits) {
  int out[2] = {-1, -1};
  if (::pipe2(out, O_CLOEXEC) != 0) return {};
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    EnterLimitedChild(parent, limits.CpuTime);
    child(out[1]);
    ::_exit(0);
  }
  ::close(out[1]);
  if (pid < 0) {
    ::close(out[0]);
    return {};
  }
  return collect(pid, -1, out[0], {}, limits);
}

}  // namespace vistrel::rtl
