// The program's start on a fresh profile, without a file and without the welcome: the CPU time
// (user and system) to the window shown and to its first painted frame after the fade-in, and the
// shared libraries mapped then, the readers' of other programs' files among them (none is the
// aim). Each repetition starts the built program once (offscreen, its events on a pipe).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char* const kReaderLibraries[] = {"libwv", "libgsf", "libpst", "libmdb", "libwps", "librevenge", "libpx.",
                                        "libreadstat", "libodbc", "libxml2", "libfreexl", "libxlsxwriter",
                                        "libzip", "libminizip"};

// The process's CPU time, user and system, in milliseconds.
double cpuMs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;  // state .. cmajflt
  double user = 0, system = 0;
  fields >> user >> system;
  return (user + system) * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The shared libraries mapped, and those of them the readers need.
void libraries(pid_t pid, size_t& all, size_t& readers) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::set<std::string> names;
  for (std::string line; std::getline(maps, line);) {
    const size_t slash = line.rfind('/');
    if (slash != std::string::npos && line.find(".so", slash) != std::string::npos) names.insert(line.substr(slash + 1));
  }
  all = names.size();
  readers = 0;
  for (const std::string& name : names)
    for (const char* library : kReaderLibraries)
      if (name.rfind(library, 0) == 0) ++readers;
}

void BM_StartToFirstWindow(benchmark::State& state) {
  const std::string home = (fs::temp_directory_path() / "vistrel-startup-bench").string();
  double shownMs = 0, paintedMs = 0;
  size_t all = 0, readers = 0;
  for (auto _ : state) {
    fs::remove_all(home);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
      state.SkipWithError("no pipe");
      return;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDERR_FILENO);
      ::setenv("VISTREL_HOME", home.c_str(), 1);
      ::setenv("VISTREL_DATA_DIR", VISTREL_BINARY_DIR "/resources", 1);
      ::setenv("VISTREL_TEST_EVENTS", "1", 1);
      ::setenv("VISTREL_TEST_NO_WELCOME", "1", 1);
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      ::execl(VISTREL_BINARY_DIR "/vistrel", "vistrel", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    FILE* events = ::fdopen(out[0], "r");
    char line[4096];
    bool shown = false, painted = false;
    while (!painted && std::fgets(line, sizeof line, events)) {
      const std::string event(line);
      if (!shown && event == "shown\n") {
        shown = true;
        shownMs += cpuMs(pid);
        libraries(pid, all, readers);
      } else if (event == "faded in\n") {
        painted = true;
        paintedMs += cpuMs(pid);
      }
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    std::fclose(events);
    if (!painted) {
      state.SkipWithError("the program did not show its window");
      return;
    }
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["cpu_ms_shown"] = shownMs / runs;
  state.counters["cpu_ms_painted"] = paintedMs / runs;
  state.counters["libraries"] = static_cast<double>(all);
  state.counters["reader_libraries"] = static_cast<double>(readers);
  fs::remove_all(home);
}
BENCHMARK(BM_StartToFirstWindow)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
