// test-label: graphics
#include "docengine/raster/dtpRowWorkers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vistrel {
namespace {

class RowWorkers : public ::testing::Test {
 protected:
  void TearDown() override { SetRowWorkerCount(0); }
};

TEST_F(RowWorkers, EveryRowOnceWhateverTheWorkerCount) {
  EXPECT_GE(GetProcessorCount(), 1);
  for (const int32_t workers : {1, 2, 3, 8, 16}) {
    SetRowWorkerCount(workers);
    EXPECT_EQ(GetRowWorkerCount(), workers);
    std::vector<std::atomic<int>> hits(1000);
    TMoveRasterizerData data;
    RunRowWorkers(data, 5, 1000, [&](int32_t y) { hits[size_t(y)]++; });
    for (int32_t y = 0; y < 1000; ++y)
      ASSERT_EQ(hits[size_t(y)].load(), y >= 5 ? 1 : 0) << workers << " " << y;
    EXPECT_GE(data.ScanLine.load(), 1000);
  }
  SetRowWorkerCount(0);
  EXPECT_EQ(GetRowWorkerCount(), GetProcessorCount());
}

// The first row waits until a row runs on another thread, which only happens when the workers
// really run side by side. The time limit only keeps a broken pool from hanging the suite.
TEST_F(RowWorkers, SeveralThreadsRunRows) {
  SetRowWorkerCount(4);
  std::mutex lock;
  std::condition_variable arrived;
  std::set<std::thread::id> ids;
  bool metAnother = true;
  RunRowWorkers(0, 8, [&](int32_t y) {
    std::unique_lock<std::mutex> g(lock);
    ids.insert(std::this_thread::get_id());
    arrived.notify_all();
    if (y == 0 && !arrived.wait_for(g, std::chrono::seconds(30), [&] { return ids.size() > 1; }))
      metAnother = false;
  });
  EXPECT_TRUE(metAnother);
  EXPECT_GT(ids.size(), 1u);
}

TEST_F(RowWorkers, EmptyRangeEndsAtOnce) {
  SetRowWorkerCount(8);
  int calls = 0;
  TMoveRasterizerData data;
  RunRowWorkers(data, 10, 10, [&](int32_t) { ++calls; });
  RunRowWorkers(data, 10, 3, [&](int32_t) { ++calls; });
  EXPECT_EQ(calls, 0);
}

TEST_F(RowWorkers, FirstErrorReachesTheCallerAndThePoolStaysUsable) {
  SetRowWorkerCount(8);
  EXPECT_THROW(RunRowWorkers(0, 100000,
                             [](int32_t y) {
                               if (y == 50) throw std::runtime_error("row failed");
                             }),
               std::runtime_error);
  std::atomic<int> sum{0};
  RunRowWorkers(0, 100, [&](int32_t y) {
    // A nested run inside a row works on the calling worker.
    RunRowWorkers(0, 3, [&](int32_t) { sum += y; });
  });
  EXPECT_EQ(sum.load(), 3 * 4950);
}

}  // namespace
}  // namespace vistrel
