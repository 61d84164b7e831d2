// The program's start without the welcome, on a fresh profile and on one an earlier start left,
// without a file and with a shipped template: the CPU time
// (user and system) to the window shown and to its first painted frame after the fade-in, and the
// shared libraries mapped then, the readers' of other programs' files, libcups, Qt Network and the TIFF, JPEG 2000
// and GIF pictures' among them
// (none is the aim). Each repetition starts the built program once (offscreen, its events on a pipe).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
                                        "libzip", "libminizip", "libcups", "libQt6Network",
                                        "libtiff", "libLerc", "libjbig", "libopenjp2", "libgif"};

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

struct TStart {
  double ShownMs = 0, PaintedMs = 0;
  size_t All = 0, Readers = 0;
};

// One start of the built program with home as its profile and file (when not empty) to open;
// false when it did not show its window.
bool startOnce(const std::string& home, const std::string& file, TStart& start) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return false;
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
    if (file.empty())
      ::execl(VISTREL_BINARY_DIR "/vistrel", "vistrel", static_cast<char*>(nullptr));
    else
      ::execl(VISTREL_BINARY_DIR "/vistrel", "vistrel", file.c_str(), static_cast<char*>(nullptr));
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
      start.ShownMs += cpuMs(pid);
      libraries(pid, start.All, start.Readers);
    } else if (event == "faded in\n") {
      painted = true;
      start.PaintedMs += cpuMs(pid);
    }
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  std::fclose(events);
  return painted;
}

// fresh: every start on a new profile (the first start's copies and checks included); else on
// the profile an earlier start left, as every later start of a user is. file: a design to open.
void startBench(benchmark::State& state, bool fresh, const std::string& file) {
  const std::string home = (fs::temp_directory_path() / "vistrel-startup-bench").string();
  fs::remove_all(home);
  TStart start;
  if (!fresh && !startOnce(home, {}, start)) {
    state.SkipWithError("the program did not show its window");
    return;
  }
  start = {};
  for (auto _ : state) {
    if (fresh) fs::remove_all(home);
    if (!startOnce(home, file, start)) {
      state.SkipWithError("the program did not show its window");
      return;
    }
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["cpu_ms_shown"] = start.ShownMs / runs;
  state.counters["cpu_ms_painted"] = start.PaintedMs / runs;
  state.counters["libraries"] = static_cast<double>(start.All);
  state.counters["reader_libraries"] = static_cast<double>(start.Readers);
  fs::remove_all(home);
}

// The first shipped template of the content tree's, in name order.
std::string shippedTemplate() {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(VISTREL_BINARY_DIR "/resources", ec))
    if (entry.path().extension() == ".vsl") found.push_back(entry.path().string());
  std::sort(found.begin(), found.end());
  return found.empty() ? std::string() : found.front();
}

void BM_StartToFirstWindow(benchmark::State& state) { startBench(state, true, {}); }
void BM_StartAgainToFirstWindow(benchmark::State& state) { startBench(state, false, {}); }
void BM_StartWithShippedTemplate(benchmark::State& state) {
  const std::string file = shippedTemplate();
  if (file.empty()) {
    state.SkipWithError("no shipped template in the content tree");
    return;
  }
  startBench(state, false, file);
}
BENCHMARK(BM_StartToFirstWindow)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_StartAgainToFirstWindow)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_StartWithShippedTemplate)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
