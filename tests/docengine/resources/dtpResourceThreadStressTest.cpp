// test-label: painting
// The cache thread trimming while the main thread uses, edits, creates and frees resources. Meant
// to run under the thread sanitizer as well (a build with -DVISTREL_SANITIZE_THREAD=ON, then
// ctest -R ResourceThreadStress).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "docengine/resources/dtpBitmapResource.h"
#include "docengine/resources/dtpResource.h"
#include "docengine/storage/sdStorage.h"

namespace vistrel {
namespace {

using gr32::TBitmap32;

class TFakeDocument : public IdtpResourceDocument {
 public:
  TsdStorage* GetResourceArchive() override { return &Archive; }
  TsdStorage Archive;
};

// Counts the drops the cache thread asks for.
class TCountedResource : public TdtpBitmapResource {
 public:
  static inline std::atomic<int> ThreadDrops{0};
  static inline std::thread::id MainThread;
  // Out of the cache before this class goes, or a trim might reach it half destroyed.
  ~TCountedResource() override { RemoveFromCache(); }
  void Drop() override {
    if (std::this_thread::get_id() != MainThread) ++ThreadDrops;
    TdtpBitmapResource::Drop();
  }
};

struct TTracked {
  std::unique_ptr<TCountedResource> Resource;
  gr32::TColor32 Colour = 0;
};

TEST(ResourceThreadStress, ConcurrentTrimAndAccess) {
  TCountedResource::ThreadDrops = 0;
  TCountedResource::MainThread = std::this_thread::get_id();
  TFakeDocument document;
  // Every reading of the clock is 3 s later, so each poll with enough moves trims.
  std::atomic<uint32_t> clock{0};
  StartResourceThread([&clock] { return clock.fetch_add(3000) + 3000; });

  std::mt19937 random(1234);
  const TdtpResourceStorage kinds[] = {rsNone, rsArchive, rsEmbedded};
  auto paint = [](TdtpBitmapResource& r, gr32::TColor32 c) {
    TBitmap32 b(16, 12);
    b.Clear(c);
    r.SetBitmap(&b);
  };
  std::vector<TTracked> tracked(24);
  for (size_t k = 0; k < tracked.size(); ++k) {
    tracked[k].Resource = std::make_unique<TCountedResource>();
    tracked[k].Resource->SetDocument(&document);
    tracked[k].Resource->SetStorage(kinds[k % 3]);
    tracked[k].Colour = 0xFF000000u | uint32_t(k * 977);
    paint(*tracked[k].Resource, tracked[k].Colour);
  }

  TdtpResourceThread* thread = ResourceThread();
  for (int32_t round = 0; round < 4000; ++round) {
    TTracked& t = tracked[random() % tracked.size()];
    switch (random() % 8) {
      case 0:
        t.Colour = 0xFF000000u | uint32_t(random() & 0xFFFFFF);
        paint(*t.Resource, t.Colour);
        break;
      case 1: {
        // Replace the resource: its destruction races the trim.
        const TdtpResourceStorage kind = t.Resource->GetStorage();
        t.Resource = std::make_unique<TCountedResource>();
        t.Resource->SetDocument(&document);
        t.Resource->SetStorage(kind);
        paint(*t.Resource, t.Colour);
        break;
      }
      case 2: {
        TdtpResourceAccess access(*t.Resource);
        TBitmap32* b = t.Resource->GetBitmap();
        ASSERT_NE(b, nullptr);
        t.Colour = 0xFF000000u | uint32_t(random() & 0xFFFFFF);
        b->Clear(t.Colour);
        t.Resource->BitmapChanged();
        break;
      }
      default: {
        TdtpResourceAccess access(*t.Resource);
        TBitmap32* b = t.Resource->GetBitmap();
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->GetPixel(15, 11), t.Colour) << "round " << round;
        break;
      }
    }
    // Besides its own rounds, which meet the main thread's work where they happen to fall, the
    // thread runs one here. The random picks move far more than the 21 resources a trim needs
    // between two of these, so a trim comes at the latest with this round: either the moves are
    // still counted, or a trim since has reset them.
    if (round % 128 == 127) thread->WaitForPass();
  }
  EXPECT_GT(TCountedResource::ThreadDrops.load(), 0);
  // A last trim, then every picture decodes to what was last drawn, the dropped ones included.
  TrimResources();
  for (int32_t i = TdtpResourceThread::kKeptResources; i < thread->GetResourceCount(); ++i)
    EXPECT_LT(thread->GetResources(i)->GetContentLevel(), 2) << i;
  StopResourceThread();
  for (TTracked& t : tracked) {
    TdtpResourceAccess access(*t.Resource);
    ASSERT_NE(t.Resource->GetBitmap(), nullptr);
    EXPECT_EQ(t.Resource->GetBitmap()->GetPixel(0, 0), t.Colour);
  }
}

}  // namespace
}  // namespace vistrel
