// test-label: painting
// The cache thread trimming while the main thread uses, edits, creates and frees resources. Meant
// to run under the thread sanitizer as well (a build with -DVISTREL_SANITIZE_THREAD=ON, then
// ctest -R ResourceThreadStress).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

struct TTracked {
  std::unique_ptr<TdtpBitmapResource> Resource;
  gr32::TColor32 Colour = 0;
};

TEST(ResourceThreadStress, ConcurrentTrimAndAccess) {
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
    tracked[k].Resource = std::make_unique<TdtpBitmapResource>();
    tracked[k].Resource->SetDocument(&document);
    tracked[k].Resource->SetStorage(kinds[k % 3]);
    tracked[k].Colour = 0xFF000000u | uint32_t(k * 977);
    paint(*tracked[k].Resource, tracked[k].Colour);
  }

  int32_t foundDropped = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int32_t round = 0;
  for (; round < 20000 && (foundDropped < 40 || round < 2000); ++round) {
    if (std::chrono::steady_clock::now() > deadline) break;
    TTracked& t = tracked[random() % tracked.size()];
    switch (random() % 8) {
      case 0:
        t.Colour = 0xFF000000u | uint32_t(random() & 0xFFFFFF);
        paint(*t.Resource, t.Colour);
        break;
      case 1: {
        // Replace the resource: its destruction races the trim.
        const TdtpResourceStorage kind = t.Resource->GetStorage();
        t.Resource = std::make_unique<TdtpBitmapResource>();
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
        if (t.Resource->GetContentLevel() < 2) ++foundDropped;
        TdtpResourceAccess access(*t.Resource);
        TBitmap32* b = t.Resource->GetBitmap();
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->GetPixel(15, 11), t.Colour) << "round " << round;
        break;
      }
    }
    if (round % 64 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  StopResourceThread();
  EXPECT_GT(foundDropped, 0) << "the cache thread never trimmed in " << round << " rounds";
  for (TTracked& t : tracked) {
    TdtpResourceAccess access(*t.Resource);
    ASSERT_NE(t.Resource->GetBitmap(), nullptr);
    EXPECT_EQ(t.Resource->GetBitmap()->GetPixel(0, 0), t.Colour);
  }
}

}  // namespace
}  // namespace vistrel
