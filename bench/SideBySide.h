// Ours and an anchor library timed in turns on the calling thread, for the benchmarks that compare
// the two.
//
// Every iteration runs ours and then the anchor, so both see the same load on a shared machine,
// and both are timed by the thread's CPU clock, which other processes taking turns on the core do
// not advance. The benchmark's time is ours; the counters are the anchor's time and the ratio
// ours / anchor (below 1 is faster), over all iterations ("ratio") and between the fastest
// iteration of each ("best ratio"), which a busy machine disturbs less. Register with
// UseManualTime().
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

#include <sys/resource.h>

namespace vistrel::bench {

inline double cpuSeconds(clockid_t clock) {
  timespec t;
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

inline double threadSeconds() { return cpuSeconds(CLOCK_THREAD_CPUTIME_ID); }

// Processor time of this process and of the children it has waited for (a tool run through
// std::system), every thread: what the work would take on one core.
inline double processAndChildrenSeconds() {
  rusage self{}, children{};
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
  return seconds(self.ru_utime) + seconds(self.ru_stime) + seconds(children.ru_utime) + seconds(children.ru_stime);
}

// As compare below, timed by now() (seconds).
template <class Ours, class Anchor, class Clock>
void compareBy(benchmark::State& state, const Ours& ours, const Anchor& anchor, double perOurs, const Clock& now) {
  double sumOurs = 0, sumAnchor = 0, bestOurs = 1e300, bestAnchor = 1e300;
  for (auto _ : state) {
    const double t0 = now();
    ours();
    const double t1 = now();
    anchor();
    const double t2 = now();
    const double a = t1 - t0, b = t2 - t1;
    sumOurs += a;
    sumAnchor += b;
    bestOurs = std::min(bestOurs, a);
    bestAnchor = std::min(bestAnchor, b);
    state.SetIterationTime(a);
  }
  const double n = double(state.iterations());
  state.counters["anchor ms"] = sumAnchor / n * 1e3;
  state.counters["ratio"] = sumOurs / perOurs / sumAnchor;
  state.counters["best ratio"] = bestOurs / perOurs / bestAnchor;
}

// perOurs divides our time (samples a pixel, for the oversampled sampler). Work that ours hands
// to other threads is timed with CLOCK_PROCESS_CPUTIME_ID: the processor time of every thread,
// what the work would take on one.
template <class Ours, class Anchor>
void compare(benchmark::State& state, const Ours& ours, const Anchor& anchor, double perOurs = 1,
             clockid_t clock = CLOCK_THREAD_CPUTIME_ID) {
  compareBy(state, ours, anchor, perOurs, [clock] { return cpuSeconds(clock); });
}

}  // namespace vistrel::bench
