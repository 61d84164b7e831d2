// test-label: pictures
#include "shapes/dtpAppServices.h"

#include <gtest/gtest.h>

#include "docengine/document/dtpDocument.h"
#include "platform/gr32/GR32.h"

namespace vistrel {
namespace {

// Checks the hooks an application can install for the App* functions: what they answer with
// nothing installed, while a scope holds a set of hooks, and after that scope ends. The installed
// set is shared state that outlives a test, so each test starts with ResetAppServices. The last
// test follows the divisor hook into PictureLoadDpi.
TEST(AppServices, WithoutHooksTheKitRunsWindowFree) {
  ResetAppServices();
  EXPECT_EQ(AppDocument(), nullptr);
  EXPECT_EQ(AppBackgroundsFolder(), "");
  EXPECT_EQ(AppImageDpiDivisor(), 1);
  EXPECT_FALSE(AppOpenPicture("/tmp").has_value());
  gr32::TBitmap32 picture;
  picture.SetSize(4, 4);
  TdtpCropDialogRequest request;
  // With a picture given, the empty result can only come from the missing hook; a request without
  // one is refused even when a hook is installed.
  request.Picture = &picture;
  EXPECT_FALSE(AppCropPicture(request).has_value());
}

TEST(AppServices, ScopeInstallsHooksAndPutsThePreviousOnesBack) {
  ResetAppServices();
  std::string asked;
  {
    TdtpAppServices services;
    services.BackgroundsFolder = [] { return std::string("/data/backgrounds"); };
    services.ImageDpiDivisor = [] { return 9; };
    services.OpenPicture = [&](const std::string& folder) {
      asked = folder;
      return std::optional<std::string>("/data/backgrounds/a.png");
    };
    services.CropPicture = [](const TdtpCropDialogRequest& r) {
      // Left + 1 shows that the request reached the hook and its answer came back: 2 goes in, 3
      // comes out.
      return std::optional<gr32::TRect>(gr32::TRect{r.CropRect.Left + 1, 0, 5, 5});
    };
    TdtpAppServicesScope scope(services);
    EXPECT_EQ(AppBackgroundsFolder(), "/data/backgrounds");
    EXPECT_EQ(AppImageDpiDivisor(), 4) << "held to 1..4";
    EXPECT_EQ(AppOpenPicture("/x").value_or(""), "/data/backgrounds/a.png");
    EXPECT_EQ(asked, "/x");
    gr32::TBitmap32 picture;
    picture.SetSize(4, 4);
    TdtpCropDialogRequest request;
    request.CropRect = {2, 0, 4, 4};
    EXPECT_FALSE(AppCropPicture(request).has_value()) << "no picture, no dialog";
    request.Picture = &picture;
    EXPECT_EQ(AppCropPicture(request).value_or(gr32::TRect{}), (gr32::TRect{3, 0, 5, 5}));
  }
  EXPECT_EQ(AppBackgroundsFolder(), "");
  EXPECT_FALSE(AppOpenPicture("/x").has_value());
}

// Every load divides the same render dpi the document gives, so a picture is sized alike whether
// the window, a frame or the contacts panel loads it.
TEST(AppServices, PictureLoadDpiDividesTheRenderDpiByTheDivisorAtLeastOne) {
  ResetAppServices();
  TdtpDocument doc;
  doc.SetRenderDPI(600);
  // Expected values derive from the dpi the document reports, not from the 600 set above.
  const float render = doc.GetRenderDPI();
  struct Case {
    bool withDocument;
    int divisor;
    float dpi;
  };
  // Divisors of 0 and -5 count as 1. Without a document the base is 300, so 2 gives 150.
  const Case cases[] = {
      {true, 1, render},     {true, 2, render / 2}, {true, 3, render / 3},
      {true, 4, render / 4}, {true, 0, render},     {true, -5, render},
      {false, 1, 300.0f},    {false, 2, 150.0f},    {false, 0, 300.0f},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PictureLoadDpi(c.withDocument ? &doc : nullptr, c.divisor), c.dpi)
        << (c.withDocument ? "document" : "none") << " / " << c.divisor;

  EXPECT_EQ(PictureLoadDpi(&doc), render) << "no hook: divisor 1";
  TdtpAppServices services;
  int installed = 3;
  // Captured by reference, so assigning installed later changes the hook's answer without
  // installing again.
  services.ImageDpiDivisor = [&] { return installed; };
  TdtpAppServicesScope scope(services);
  EXPECT_EQ(PictureLoadDpi(&doc), render / 3);
  EXPECT_EQ(PictureLoadDpi(nullptr), 100.0f);
  installed = 9;
  EXPECT_EQ(PictureLoadDpi(&doc), render / 4) << "the hook is held to 1..4";
}

}  // namespace
}  // namespace vistrel
