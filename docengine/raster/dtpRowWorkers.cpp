/*
 * Runs a row callback over a range of rows on the calling thread and on helper threads that sleep
 * between jobs. RunRowWorkers builds a Job on its stack and either works it off alone or hands it
 * to the pool, which publishes it under FLock, wakes the helpers and joins in. Workers coordinate
 * through the row counter, the failure flag and the first stored exception. Because the Job is a
 * local, the pool must wait for its helpers before returning.
 */
#include "docengine/raster/dtpRowWorkers.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vistrel {

namespace {

int32_t readProcessorCount() {
  static const int32_t count = int32_t(std::max(1u, std::thread::hardware_concurrency()));
  return count;
}
// Read at start-up; through the function so that other units' start-up code may ask first.
const int32_t kProcessorCountAtStartUp = readProcessorCount();
std::atomic<int32_t> gForcedCount{0};

// Set while this thread works off a job. A nested call that entered the pool would wait for
// FJobLock, which the outer job holds until its own rows end.
thread_local bool tInsideRow = false;

struct Job {
  TMoveRasterizerData* data = nullptr;
  int32_t bottom = 0;
  const TRowProc* row = nullptr;
  std::atomic<bool> failed{false};
  std::mutex errorLock;
  std::exception_ptr error;

  void work() {
    tInsideRow = true;
    for (;;) {
      if (failed.load(std::memory_order_relaxed)) break;
      // fetch_add returns the old value, so ScanLine at top - 1 makes the first claim top. Relaxed
      // order suffices to hand out distinct rows; FLock orders the results.
      const int32_t y = data->ScanLine.fetch_add(1, std::memory_order_relaxed) + 1;
      if (y >= bottom) break;
      try {
        (*row)(y);
      } catch (...) {
        std::lock_guard<std::mutex> g(errorLock);
        if (!error) error = std::current_exception();
        failed = true;
      }
    }
    tInsideRow = false;
  }
};

// The caller works as one of the workers; the pool holds the others, started on first use and
// kept until the program ends.
class RowPool {
 public:
  ~RowPool() {
    {
      std::lock_guard<std::mutex> g(FLock);
      FStopping = true;
    }
    FStart.notify_all();
    for (auto& t : FThreads) t.join();
  }

  void run(Job& job, int32_t workers) {
    std::lock_guard<std::mutex> one(FJobLock);  // one job at a time, from any thread
    const int32_t helpers = workers - 1;
    {
      std::unique_lock<std::mutex> g(FLock);
      while (int32_t(FThreads.size()) < helpers) {
        const int32_t index = int32_t(FThreads.size());
        FThreads.emplace_back([this, index] { loop(index); });
      }
      FJob = &job;
      FHelpers = helpers;
      FFinished = 0;
      ++FGeneration;
    }
    if (helpers > 0) FStart.notify_all();
    job.work();
    std::unique_lock<std::mutex> g(FLock);
    FDone.wait(g, [&] { return FFinished == FHelpers; });
    FJob = nullptr;
  }

 private:
  void loop(int32_t index) {
    // The generation is already at least 1 when a new thread first gets FLock, so starting from 0
    // makes it join the job it was created for.
    uint64_t seen = 0;
    for (;;) {
      Job* job;
      {
        std::unique_lock<std::mutex> g(FLock);
        FStart.wait(g, [&] { return FStopping || FGeneration != seen; });
        if (FStopping) return;
        seen = FGeneration;
        // With 4 workers FHelpers is 3, so threads 0 to 2 work and later ones wait again without
        // counting in FFinished.
        if (index >= FHelpers) continue;  // not needed for this job
        job = FJob;
      }
      job->work();
      {
        std::lock_guard<std::mutex> g(FLock);
        ++FFinished;
      }
      FDone.notify_one();
    }
  }

  std::mutex FJobLock;
  std::mutex FLock;
  std::condition_variable FStart, FDone;
  std::vector<std::thread> FThreads;
  Job* FJob = nullptr;
  int32_t FHelpers = 0;
  int32_t FFinished = 0;
  uint64_t FGeneration = 0;
  bool FStopping = false;
};

RowPool& pool() {
  static RowPool p;
  return p;
}

}  // namespace

int32_t GetProcessorCount() { return readProcessorCount(); }

void SetRowWorkerCount(int32_t count) { gForcedCount = std::max(count, 0); }

int32_t GetRowWorkerCount() {
  const int32_t forced = gForcedCount.load();
  return forced > 0 ? forced : readProcessorCount();
}

void RunRowWorkers(TMoveRasterizerData& data, int32_t top, int32_t bottom, const TRowProc& row) {
  data.ScanLine = top - 1;
  Job job;
  job.data = &data;
  job.bottom = bottom;
  job.row = &row;
  const int32_t rows = bottom > top ? bottom - top : 0;
  const int32_t workers = std::min(GetRowWorkerCount(), std::max(rows, 1));
  if (tInsideRow || workers <= 1) {
    // work() clears the flag when it ends, so a nested call must put it back for the rest of the
    // outer row.
    const bool outer = tInsideRow;
    job.work();
    tInsideRow = outer;
  } else {
    pool().run(job, workers);
  }
  if (job.error) std::rethrow_exception(job.error);
}

void RunRowWorkers(int32_t top, int32_t bottom, const TRowProc& row) {
  TMoveRasterizerData data;
  RunRowWorkers(data, top, bottom, row);
}

}  // namespace vistrel
