// Whole-bitmap pixel work split by rows over one persistent pool of worker threads.
//
// Every worker claims the next row by an atomic increment of a shared counter, so fast workers
// take more rows and rows of unequal cost balance themselves; each row is done by exactly one
// worker. The caller waits until all rows are done.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace vistrel {

// The shared row record: ScanLine is the last row claimed by any worker.
struct TMoveRasterizerData {
  std::atomic<int32_t> ScanLine{0};
};
using TLineRasterizerData = TMoveRasterizerData;

// Processors of the machine, read once at start-up; at least 1.
int32_t GetProcessorCount();
// Workers that RunRowWorkers uses: the processor count unless forced (tests, benchmarks).
// A count of 0 or less restores the processor count.
void SetRowWorkerCount(int32_t count);
int32_t GetRowWorkerCount();

using TRowProc = std::function<void(int32_t y)>;

// Calls row(y) once for every y from top to bottom - 1 on the workers and returns when every row
// is done. data.ScanLine is set to top - 1 first; each worker takes y = ++ScanLine and ends once
// y >= bottom. row must touch only what belongs to its row. When a row throws, rows not yet
// claimed are skipped and the first exception is rethrown here. A call made from inside a row
// runs its rows on the calling worker alone.
void RunRowWorkers(TMoveRasterizerData& data, int32_t top, int32_t bottom, const TRowProc& row);
void RunRowWorkers(int32_t top, int32_t bottom, const TRowProc& row);

}  // namespace vistrel
