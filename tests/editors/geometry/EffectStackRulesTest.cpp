// test-label: effectframes
// The effect stack editor's rules over real effect lists: the shown rows wherever the hidden
// effects stand, adding before a last CMYK effect, moving, removing and switching, each one step.
#include "editors/geometry/EffectStackRules.h"

#include <gtest/gtest.h>

#include "shapes/effects/dtpCMYKEffect.h"
#include "shapes/effects/dtpColorEffects.h"
#include "shapes/effects/dtpFilterEffects.h"
#include "shapes/effects/dtpImageEnEffect.h"
#include "shapes/effects/dtpMaskEffects.h"
#include "shapes/effects/dtpShadowEffect.h"
#include "shapes/effects/dtpTransparentEffect.h"
#include "tests/editors/FrameFixture.h"

namespace vistrel::editors {
namespace {

struct TStackFixture : test::TFrameFixture {
  TdtpRectangleShape* shape = add("R");
  TFrameBinding binding{[this] { rules.Refresh(); }};
  TEffectStackRules rules{binding};

  // Effects by a letter each: i recipe, t transparent, s shadow, c CMYK, b blur, m mask, p sepia.
  void effects(const std::string& letters) {
    for (char l : letters) {
      TdtpEffectClass c = l == 'i'   ? TdtpImageEnEffect::StaticClass()
                          : l == 't' ? TdtpTransparentEffect::StaticClass()
                          : l == 's' ? TdtpShadowEffect::StaticClass()
                          : l == 'c' ? TdtpCMYKEffect::StaticClass()
                          : l == 'b' ? TdtpBlurEffect::StaticClass()
                          : l == 'm' ? TdtpMaskEffect::StaticClass()
                                     : TdtpSepiaEffect::StaticClass();
      shape->EffectAddClass(c, true);
    }
    clearUndo();
    binding.SetDocument(&doc);
  }
  std::string classes() const {
    std::string s;
    for (int32_t i = 0; i < shape->GetEffectCount(); ++i) s += shape->GetEffects(i)->EffectName() + ";";
    return s;
  }
  std::string labels() const {
    std::string s;
    for (const TEffectRow& r : rules.Rows()) s += r.Label + ";";
    return s;
  }
};

TEST(EffectStackRules, HiddenEffectsAreLeftOutWhereverTheyStand) {
  struct TCase {
    const char* effects;
    const char* labels;
    std::vector<int32_t> indexes;
  } cases[] = {
      {"ittsc", "Shadow;", {3}},
      {"iitsc", "Shadow;", {3}},        // two recipes are two hidden effects
      {"stbc", "Shadow;Blur;", {0, 2}},  // transparency after the shadow
      {"scb", "Shadow;effect 1;Blur;", {0, 1, 2}},  // a CMYK effect not at the end is listed
      {"m", "Mask;", {0}},
      {"", "", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.effects);
    TStackFixture f;
    f.effects(c.effects);
    EXPECT_EQ(f.labels(), c.labels);
    std::vector<int32_t> indexes;
    for (const TEffectRow& r : f.rules.Rows()) indexes.push_back(r.Index);
    EXPECT_EQ(indexes, c.indexes);
    EXPECT_EQ(f.rules.CanRemove(), !c.indexes.empty());
    EXPECT_EQ(f.rules.CanMove(), c.indexes.size() >= 2);
  }
}

TEST(EffectStackRules, RowsActOnTheEffectsTheyShow) {
  TStackFixture f;
  f.effects("stbc");
  f.rules.SelectRow(1);
  EXPECT_EQ(f.rules.CurrentEffect()->EffectName(), "Blur");
  // Up exchanges the blur with the shadow, not with the transparency between them.
  EXPECT_TRUE(f.rules.MoveUp(1));
  EXPECT_EQ(f.classes(), "Blur;Transparent;Shadow;CMYK;");
  EXPECT_EQ(f.rules.SelectedRow(), 0);
  EXPECT_FALSE(f.rules.MoveUp(0));
  EXPECT_FALSE(f.rules.MoveDown(1));
  EXPECT_EQ(f.classes(), "Blur;Transparent;Shadow;CMYK;");
  f.rules.SetChecks({true, false});
  EXPECT_TRUE(f.shape->GetEffects(1)->GetEnabled());
  EXPECT_FALSE(f.shape->GetEffects(2)->GetEnabled());
  f.rules.Remove(1);
  EXPECT_EQ(f.classes(), "Blur;Transparent;CMYK;");
  EXPECT_EQ(f.steps(), 3);  // move, switch, remove
  f.doc.Undo();
  f.doc.Undo();
  f.doc.Undo();
  EXPECT_EQ(f.classes(), "Shadow;Transparent;Blur;CMYK;");
  EXPECT_TRUE(f.shape->GetEffects(0)->GetEnabled());
}

TEST(EffectStackRules, RemovingTheOnlyListedRowDeletesTheRightEffect) {
  TStackFixture f;
  f.effects("ittsc");
  f.rules.Remove(0);
  EXPECT_EQ(f.classes(), "ImageEn;Transparent;Transparent;CMYK;");
}

TEST(EffectStackRules, AddLandsBeforeALastCmykEffectAndIsSelected) {
  TStackFixture f;
  f.effects("ittsc");
  EXPECT_EQ(f.rules.Add(nullptr), TEffectStackRules::TAdded::NoClass);
  EXPECT_EQ(f.shape->GetEffectCount(), 5);
  EXPECT_EQ(f.rules.Add(TdtpBlurEffect::StaticClass()), TEffectStackRules::TAdded::Added);
  EXPECT_EQ(f.classes(), "ImageEn;Transparent;Transparent;Shadow;Blur;CMYK;");
  EXPECT_EQ(f.labels(), "Shadow;Blur;");
  EXPECT_EQ(f.rules.SelectedRow(), 1);
  EXPECT_EQ(InlayKindOf(f.rules.CurrentEffect()), TInlayKind::ikBlur);
  EXPECT_EQ(f.steps(), 1);
  // Without a CMYK effect it goes to the end.
  TStackFixture g;
  g.effects("s");
  g.rules.Add(TdtpSepiaEffect::StaticClass());
  EXPECT_EQ(g.classes(), "Shadow;Sepia;");
}

TEST(EffectStackRules, TheSelectedIndexSurvivesRebinding) {
  TStackFixture f;
  f.effects("sbp");
  f.rules.SelectRow(2);
  f.binding.SetDocument(&f.doc);
  EXPECT_EQ(f.rules.SelectedRow(), 2);
  f.rules.Remove(2);
  EXPECT_EQ(f.rules.SelectedRow(), -1);
  EXPECT_EQ(f.rules.CurrentEffect(), nullptr);
}

TEST(EffectStackRules, AvailableEffectsAreThePublishedOnes) {
  const auto available = TEffectStackRules::AvailableEffects();
  ASSERT_EQ(available.size(), 14u);
  EXPECT_EQ(available.front().Label, "Brightness/Contrast");
  EXPECT_EQ(available.back().Label, "Sharpen");
  for (const TAvailableEffect& a : available) {
    EXPECT_NE(a.Label, "Mask");
    EXPECT_NE(a.Label, "AlphaToColor");
  }
  EXPECT_EQ(EffectLabel("Unknown", 4), "effect 4");
}

}  // namespace
}  // namespace vistrel::editors
