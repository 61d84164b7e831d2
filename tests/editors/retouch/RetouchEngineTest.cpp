// test-label: retouch
// The retouch engine: paint step and transparence, strokes in the engine modes (painted once per
// stroke, restore, clone with and without a source), erase Apply's undo, undo and redo over the
// whole store, and the row workers.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "docengine/raster/dtpRowWorkers.h"
#include "editors/retouch/RetouchEngine.h"
#include "platform/lang/LangManager.h"

namespace vistrel::editors {
namespace {

using namespace gr32;

// A picture whose every pixel differs from its neighbours, half transparent in its last rows.
void pattern(TBitmap32& b, int32_t w, int32_t h) {
  b.SetSize(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      b.SetPixel(
          x, y,
          Color32(uint8_t(x * 7 + y), uint8_t(y * 5 + 3 * x), uint8_t((x + y) * 3), y >= h - 4 ? 128 : 255));
}

std::vector<TColor32> pixels(const TBitmap32& b) {
  return std::vector<TColor32>(b.GetBits(),
                               b.GetBits() + std::size_t(b.GetWidth()) * std::size_t(b.GetHeight()));
}

// The path needs at least one point, as front() is read unchecked; a single point gives a stroke
// of one dab. ASSERT_EQ leaves only this helper, so the calling test carries on after a refused
// start.
void stroke(TRetouchEngine& e, std::vector<TPoint> path) {
  ASSERT_EQ(e.BeginStroke(path.front()), TRetouchEngine::TStrokeResult::Painted);
  for (std::size_t i = 1; i < path.size(); ++i) e.StrokeTo(path[i]);
  e.EndStroke();
}

TEST(RetouchEngine, PaintStepAndTransparence) {
  struct StepCase {
    int32_t radius;
    bool large;
    int32_t step;
  };
  // The small steps fit 15% of the radius, rounded and never below 1: 20 gives 3, 150 gives 22.5
  // and so 23, 3 gives 0.45 and so 1. Large steps are the full diameter, 2 x 20 = 40.
  for (const StepCase c : {StepCase{20, false, 3},
                           {1, false, 1},
                           {20, true, 40},
                           {3, false, 1},
                           {150, false, 23},
                           {10, false, 2},
                           {1, true, 2}})
    EXPECT_EQ(PaintStep(c.radius, c.large), c.step) << c.radius << " " << c.large;
  struct OpacityCase {
    int32_t opacity, transparence;
  };
  // Opacity in percent turns into its opposite on a scale of 255, cut to a whole number: 33 gives
  // 255 x 67 / 100 = 170.85, so 170. Values outside 0 to 100 are held to the ends.
  for (const OpacityCase c : {OpacityCase{100, 0}, {0, 255}, {33, 170}, {50, 127}, {-5, 255}, {140, 0}})
    EXPECT_EQ(Transparence(c.opacity), c.transparence) << c.opacity;
}

TEST(RetouchEngine, CloneWithoutASourceAsksForOneAndPaintsNothing) {
  TBitmap32 picture;
  pattern(picture, 40, 30);
  TRetouchEngine e(picture);
  int changes = 0;
  e.OnChanged = [&](const TRect&) { ++changes; };
  e.Brush().Mode = pemclone;
  EXPECT_EQ(e.BeginStroke({10, 10}), TRetouchEngine::TStrokeResult::NeedsCloneSource);
  // A refused start leaves no stroke running, so these two calls must do nothing: no pixels, no
  // undo step, no OnChanged.
  e.StrokeTo({30, 20});
  e.EndStroke();
  EXPECT_EQ(pixels(e.Layer()), pixels(picture));
  EXPECT_FALSE(e.CanUndo());
  EXPECT_EQ(changes, 0);
  lang::LangManager().SetNoteSink([](const std::string&) {});
  ASSERT_TRUE(lang::LangManager().Open(VISTREL_SOURCE_DIR "/resources/lang/"));
  EXPECT_EQ(CloneSourceMessage(), "Choose the source point first:\r\nhold Ctrl and click the picture.");
}

TEST(RetouchEngine, ACloneSourceOffThePicturePaintsOnlyWhereItsSourceLies) {
  TBitmap32 picture;
  pattern(picture, 40, 30);
  TRetouchEngine e(picture);
  e.Brush().Mode = pemclone;
  e.Brush().Feather = 0;
  e.SetCloneSource({-10, 5});  // the offset becomes (15, 0): columns below 15 have no source
  stroke(e, {{5, 5}, {20, 25}});
  bool changed = false;
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x) {
      // The source of column x is x - 15: column 15 reads column 0, while column 14 would read -1
      // and must stay. From 15 on just the changed pixels are compared, since the stroke does not
      // have to reach them all.
      if (x < 15) {
        EXPECT_EQ(e.Layer().GetPixel(x, y), picture.GetPixel(x, y)) << x << "," << y;
      } else if (e.Layer().GetPixel(x, y) != picture.GetPixel(x, y)) {
        changed = true;
        EXPECT_EQ(e.Layer().GetPixel(x, y), picture.GetPixel(x - 15, y)) << x << "," << y;
      }
    }
  EXPECT_TRUE(changed);
  // Entirely off: nothing at all, and the next stroke keeps the offset of the first.
  TRetouchEngine far(picture);
  far.Brush().Mode = pemclone;
  far.SetCloneSource({-500, -500});
  // This stroke sets the offset to 10 + 500 = 510 both ways, so even column 39 would read column
  // -471.
  stroke(far, {{10, 10}, {30, 20}});
  stroke(far, {{0, 0}, {39, 29}});
  EXPECT_EQ(pixels(far.Layer()), pixels(picture));
  // Points at the ends of the number range neither overflow nor paint.
  far.SetCloneSource({INT32_MIN, INT32_MAX});
  // The offset across would be INT32_MAX - INT32_MIN = 4294967295, more than a signed 32-bit
  // number holds.
  stroke(far, {{INT32_MAX, 0}, {5, 5}});
  EXPECT_EQ(pixels(far.Layer()), pixels(picture));
}

TEST(RetouchEngine, RestoreGivesBackTheOriginalUnderTheDabExactly) {
  TBitmap32 picture;
  pattern(picture, 60, 50);
  TRetouchEngine e(picture);
  e.Brush().Radius = 6;
  e.Brush().Feather = 0;
  e.SetPaintColor(clBlue32);
  stroke(e, {{5, 5}, {55, 45}});
  e.Brush().Mode = pemEraseLayer;
  stroke(e, {{55, 5}, {5, 45}});
  e.Brush().Mode = pemblur;
  stroke(e, {{30, 0}, {30, 49}});
  e.Brush().Mode = pemhistory;
  e.Brush().Radius = 8;
  // A single dab of radius 8 at (30, 25) covers x 22 to 38 and y 17 to 33; the loop below checks
  // the points within that distance, 64 being the radius squared. Feather is still 0, so the
  // restore has full strength and equality can be exact.
  stroke(e, {{30, 25}});
  for (int32_t y = 17; y <= 33; ++y)
    for (int32_t x = 22; x <= 38; ++x)
      if ((x - 30) * (x - 30) + (y - 25) * (y - 25) <= 64) {
        EXPECT_EQ(e.Layer().GetPixel(x, y), picture.GetPixel(x, y)) << x << "," << y;
      }
  EXPECT_NE(e.Layer().GetPixel(5, 5), picture.GetPixel(5, 5));  // beyond the dab the strokes stay
}

TEST(RetouchEngine, AStrokeCrossingItselfIsNoDarkerAtTheCrossing) {
  TBitmap32 white(80, 80);
  white.Clear(clWhite32);
  for (const int32_t mode : {pemcolor, pemEraseLayer, pemburn}) {
    TRetouchEngine e(white);
    e.Brush().Mode = mode;
    e.Brush().Radius = 5;
    e.Brush().Opacity = 40;
    e.SetPaintColor(clBlack32);
    // Out along a diagonal, around, and back across it, many dabs overlapping everywhere.
    stroke(e, {{10, 10}, {70, 70}, {70, 10}, {10, 70}, {40, 40}, {40, 20}});
    const TColor32 once = e.Layer().GetPixel(20, 20);  // on the first leg only
    const TColor32 crossing = e.Layer().GetPixel(40, 40);
    EXPECT_NE(once, clWhite32) << mode;
    EXPECT_EQ(crossing, once) << mode;
  }
}

TEST(RetouchEngine, EraseApplyHasNoUndoStepOfItsOwn) {
  TBitmap32 picture;
  pattern(picture, 200, 150);  // several tiles, so the erase reaches tiles the stroke did not
  TRetouchEngine e(picture);
  e.Brush().Radius = 4;
  stroke(e, {{10, 10}, {30, 10}});
  const std::vector<TColor32> beforeSecond = pixels(e.Layer());
  stroke(e, {{100, 100}, {120, 110}});
  // The selection holds the second stroke and also (150, 30), in a tile that stroke did not touch.
  // Undoing the stroke must bring back such tiles too, which is why the whole layer is compared
  // afterwards.
  e.Selection().Rectangle({50, 20, 190, 140});
  e.EraseApply();
  EXPECT_EQ(e.Layer().GetPixel(150, 30) >> 24, 0u);
  EXPECT_EQ(e.UndoStore().UndoCount(), 2u);
  e.Undo();
  EXPECT_EQ(pixels(e.Layer()), beforeSecond);
  e.Undo();
  EXPECT_EQ(pixels(e.Layer()), pixels(picture));
  EXPECT_FALSE(e.CanUndo());
  // With no stroke before it, the erase cannot be undone at all.
  TRetouchEngine fresh(picture);
  fresh.Selection().Rectangle({0, 0, 10, 10});
  fresh.EraseApply();
  EXPECT_EQ(fresh.Layer().GetPixel(5, 5) >> 24, 0u);
  EXPECT_FALSE(fresh.CanUndo());
}

TEST(RetouchEngine, UndoAndRedoOverFiftyStrokesGiveBackEveryState) {
  TBitmap32 picture;
  pattern(picture, 150, 100);
  TRetouchEngine e(picture);
  // states[i] is the layer after i strokes, so states[0] is the untouched picture.
  std::vector<std::vector<TColor32>> states{pixels(e.Layer())};
  const int32_t modes[] = {pemcolor, pemEraseLayer, pemblur,    pemSharpen,
                           pemdodge, pemburn,       pemLighten, pemDarken};
  for (int i = 0; i < 51; ++i) {
    e.Brush().Mode = modes[i % 8];
    e.Brush().BlendMode = i % 8;
    e.Brush().Radius = 3 + i % 9;
    // The remainders keep both ends inside the picture: for i = 5 the stroke runs from (35, 15) to
    // (5, 75).
    stroke(e, {{(i * 37) % 150, (i * 23) % 100}, {(i * 53 + 40) % 150, (i * 31 + 20) % 100}});
    states.push_back(pixels(e.Layer()));
  }
  // 51 strokes: the oldest fell out of the 50 steps.
  for (int i = 51; i >= 2; --i) {
    // Undoing stroke i must give states[i - 1]. The loop ends at 2 because the first stroke's step
    // has been dropped, so states[1] is as far back as undo goes.
    ASSERT_TRUE(e.CanUndo()) << i;
    e.Undo();
    ASSERT_EQ(pixels(e.Layer()), states[std::size_t(i - 1)]) << i;
  }
  EXPECT_FALSE(e.CanUndo());
  for (int i = 2; i <= 51; ++i) {
    ASSERT_TRUE(e.CanRedo()) << i;
    e.Redo();
    ASSERT_EQ(pixels(e.Layer()), states[std::size_t(i)]) << i;
  }
  EXPECT_FALSE(e.CanRedo());
  // A new stroke empties the redo list.
  e.Undo();
  stroke(e, {{1, 1}});
  EXPECT_FALSE(e.CanRedo());
}

TEST(RetouchEngine, TheStoreKeepsToItsByteCapAndHoldsOnlyChangedTiles) {
  TBitmap32 picture;
  pattern(picture, 640, 640);  // 100 tiles
  const std::size_t tile = std::size_t(RetouchTileSize) * RetouchTileSize * sizeof(TColor32);
  TRetouchEngine e(picture, 10 * tile);
  e.Brush().Radius = 3;
  stroke(e, {{32, 32}});  // inside one tile
  EXPECT_EQ(e.UndoBytes(), tile);
  // Each stroke stays inside one tile: 10 - 3 = 7 to 50 + 3 = 53 within the tile's 64 pixels. With
  // the stroke before, 21 steps of one tile each compete for room for 10, so the newest 10 remain.
  for (int i = 0; i < 20; ++i)
    stroke(e, {{10 + 64 * (i % 10), 10 + 64 * (i / 10)}, {50 + 64 * (i % 10), 50 + 64 * (i / 10)}});
  EXPECT_LE(e.UndoBytes(), 10 * tile);
  EXPECT_EQ(e.UndoStore().UndoCount(), 10u);
  // A stroke larger than the cap alone is still kept, so it can be undone.
  e.Brush().Radius = 150;
  e.Brush().LargeSteps = true;
  const std::vector<TColor32> before = pixels(e.Layer());
  stroke(e, {{0, 0}, {640, 0}, {640, 640}, {0, 640}, {320, 320}});
  // The older ten steps all give way to the big one, which stays although it exceeds the cap by
  // itself.
  EXPECT_EQ(e.UndoStore().UndoCount(), 1u);
  e.Undo();
  EXPECT_EQ(pixels(e.Layer()), before);
}

TEST(RetouchEngine, OneAndEightRowWorkersGiveTheSamePixels) {
  TBitmap32 picture;
  pattern(picture, 300, 260);
  SetRowWorkerCount(8);
  // Radius 150: dabs large enough that every mode hands its rows to the workers.
  TRetouchEngine one(picture), eight(picture);
  one.SetRowWorkers(1);
  eight.SetRowWorkers(8);
  for (TRetouchEngine* e : {&one, &eight}) {
    e->Brush().Radius = 150;
    e->SetCloneSource({150, 130});
    int32_t i = 0;
    for (const int32_t mode :
         {pemcolor, pemclone, pemEraseLayer, pemblur, pemSharpen, pemdodge, pemhistory}) {
      e->Brush().Mode = mode;
      e->Brush().BlendMode = i % 8;
      stroke(*e, {{20 + 30 * i, 40}, {280 - 20 * i, 220}, {40, 200}});
      ++i;
    }
    e->Selection().Circle({40, 40, 200, 180});
    e->RedEye();
    e->EraseApply();
  }
  // The worker count is set by a free function and not on an engine, so it is put back for the
  // tests that follow.
  SetRowWorkerCount(0);
  EXPECT_EQ(pixels(one.Layer()), pixels(eight.Layer()));
}

TEST(RetouchEngine, TheRetouchModesUnderAFullDab) {
  // Grey 100 with one pixel of 190 at (10, 10); one dab of full strength over all of it.
  TBitmap32 picture(21, 21);
  picture.Clear(Gray32(100));
  picture.SetPixel(10, 10, Gray32(190));
  struct Case {
    int32_t mode;
    uint8_t centre, beside;
  };
  // Blur is the mean of 3 x 3 pixels: (8 x 100 + 190) / 9 = 110, at the centre and beside it.
  // Sharpen adds 0.8 of the distance from that mean: 190 + 64 = 254 and 100 - 8 = 92. Dodge lifts
  // the darker grey more (48 against 20), burn lowers the lighter one more (60 against 32), and
  // lighten and darken shift both by 20.
  for (const Case c : {Case{pemblur, 110, 110},
                       {pemSharpen, 254, 92},
                       {pemdodge, 210, 148},
                       {pemburn, 130, 68},
                       {pemLighten, 210, 120},
                       {pemDarken, 170, 80}}) {
    TRetouchEngine e(picture);
    e.Brush().Mode = c.mode;
    e.Brush().Radius = 40;
    e.Brush().Feather = 0;
    stroke(e, {{10, 10}});
    EXPECT_EQ(e.Layer().GetPixel(10, 10), Gray32(c.centre)) << c.mode;
    EXPECT_EQ(e.Layer().GetPixel(11, 10), Gray32(c.beside)) << c.mode;
    // The corner has neighbours of 100 alone, so blur and sharpen leave it. The other modes look
    // at the pixel's own value, so it must match (11, 10), which was 100 too.
    EXPECT_EQ(e.Layer().GetPixel(0, 20),
              c.mode == pemblur || c.mode == pemSharpen ? Gray32(100) : e.Layer().GetPixel(11, 10))
        << c.mode;
  }
}

TEST(RetouchEngine, BlurIsTheAlphaWeightedMeanOfTheNeighboursAcrossTiles) {
  TBitmap32 picture;
  pattern(picture, 150, 100);  // three tiles across, two down, transparent-ish bottom rows
  // Fully transparent white: its colour must not leak into the blur, which a mean not weighted by
  // alpha would let happen.
  for (int32_t x = 0; x < 150; x += 7) picture.SetPixel(x, 40, Color32(255, 255, 255, 0));
  TRetouchEngine e(picture);
  e.Brush().Mode = pemblur;
  e.Brush().Radius = 150;
  e.Brush().Feather = 0;
  stroke(e, {{75, 50}, {80, 52}});  // the second dab must read the picture before the first
  for (int32_t y = 0; y < 100; ++y)
    for (int32_t x = 0; x < 150; ++x) {
      uint32_t sa = 0, sr = 0, sg = 0, sb = 0;
      for (int32_t j = -1; j <= 1; ++j)
        for (int32_t i = -1; i <= 1; ++i) {
          // Beyond the border the nearest edge pixel counts again, so the sum has nine pixels even
          // in a corner.
          const TColor32 c = picture.GetPixel(std::clamp(x + i, 0, 149), std::clamp(y + j, 0, 99));
          sa += AlphaComponent(c);
          sr += RedComponent(c) * AlphaComponent(c);
          sg += GreenComponent(c) * AlphaComponent(c);
          sb += BlueComponent(c) * AlphaComponent(c);
        }
      // Adding half the divisor rounds to nearest: sa / 2 for the colours, 4 for the nine alphas.
      // sa is not 0 here, as the transparent pixels lie in row 40 alone and each block also takes
      // in other rows.
      const TColor32 expected = Color32(uint8_t((sr + sa / 2) / sa), uint8_t((sg + sa / 2) / sa),
                                        uint8_t((sb + sa / 2) / sa), uint8_t((sa + 4) / 9));
      ASSERT_EQ(e.Layer().GetPixel(x, y), expected) << x << "," << y;
    }
}

TEST(RetouchEngine, ApplySelectionFeathersAndAutoApplyErases) {
  TBitmap32 picture(40, 40);
  picture.Clear(clGreen32);
  TRetouchEngine e(picture);
  e.Selection().Rectangle({10, 10, 30, 30});
  e.ApplySelection();  // feather 1, no Auto Apply: the mask softens, the picture stays
  EXPECT_EQ(pixels(e.Layer()), pixels(picture));
  // The softened edge widens the mask by 2 pixels on each side, from 10 to 8 and from 30 to 32.
  EXPECT_EQ(e.Selection().Bounds(), (TRect{8, 8, 32, 32}));
  e.Selection().Feather = 0;
  e.Selection().AutoApply = true;
  e.Selection().Rectangle({10, 10, 30, 30});
  e.ApplySelection();
  // Erasing clears the alpha and keeps the colour. With feather 0 the edge is hard, so column 9,
  // one pixel outside, is untouched.
  EXPECT_EQ(e.Layer().GetPixel(10, 10), SetAlpha(clGreen32, 0));
  EXPECT_EQ(e.Layer().GetPixel(9, 10), clGreen32);
}

TEST(RetouchEngine, RedEyeCalmsRedOnlyInsideTheSelection) {
  TBitmap32 picture(20, 10);
  picture.Clear(Color32(220, 40, 60));
  TRetouchEngine e(picture);
  e.RedEye();  // no selection: nothing
  EXPECT_EQ(pixels(e.Layer()), pixels(picture));
  EXPECT_FALSE(e.CanUndo());
  e.Selection().Rectangle({0, 0, 10, 10});
  e.RedEye();
  // Red falls to the mean of the other two channels, (40 + 60) / 2 = 50, while green and blue
  // stay.
  EXPECT_EQ(e.Layer().GetPixel(5, 5), Color32(50, 40, 60));
  EXPECT_EQ(e.Layer().GetPixel(15, 5), Color32(220, 40, 60));
  // Unlike EraseApply, RedEye makes an undo step of its own, so it can be taken back without a
  // stroke.
  e.Undo();
  EXPECT_EQ(pixels(e.Layer()), pixels(picture));
}

TEST(RetouchEngine, AStrokeDoesNotStartWhileOneRuns) {
  TBitmap32 picture;
  pattern(picture, 30, 30);
  TRetouchEngine e(picture);
  ASSERT_EQ(e.BeginStroke({5, 5}), TRetouchEngine::TStrokeResult::Painted);
  // The refused start must neither paint at (20, 20) nor disturb the running stroke, which still
  // ends as one undo step.
  EXPECT_EQ(e.BeginStroke({20, 20}), TRetouchEngine::TStrokeResult::Busy);
  EXPECT_FALSE(e.CanUndo());  // not while the stroke runs
  e.EndStroke();
  EXPECT_EQ(e.UndoStore().UndoCount(), 1u);
  EXPECT_EQ(e.Layer().GetPixel(20, 20), picture.GetPixel(20, 20));
}

}  // namespace
}  // namespace vistrel::editors
