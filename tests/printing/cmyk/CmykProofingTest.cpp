// test-label: export
#include "printing/cmyk/CmykProofing.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "shapes/effects/dtpCMYKEffect.h"
#include "shapes/effects/dtpShadowEffect.h"
#include "shapes/figures/dtpPolygonShape.h"

namespace vistrel::printing {
namespace {

// The reference stays valid after the move, since moving the unique_ptr hands over the pointer and
// leaves the shape where it is. From then on the page owns it.
TdtpRectangleShape& addBox(TdtpPage& page, const char* name = "") {
  auto box = std::make_unique<TdtpRectangleShape>();
  TdtpRectangleShape& b = *box;
  b.SetDocBounds(5, 5, 20, 10);
  b.SetName(name);
  page.ShapeAdd(std::move(box));
  return b;
}

std::vector<TdtpCMYKEffect*> proofingOf(TdtpEffectShape& shape) {
  std::vector<TdtpCMYKEffect*> out;
  for (int32_t i = 0; i < shape.GetEffectCount(); ++i)
    if (auto* e = dynamic_cast<TdtpCMYKEffect*>(shape.GetEffects(i))) out.push_back(e);
  return out;
}

// Intent 2 and both switches on make settings that were not passed through easy to notice. The
// profile paths need not lead to files, as these tests compare settings and no colours.
const TProofingSettings kOn{true, 2, "/p/rgb.icc", "/p/cmyk.icc", true};

void expectSettings(const TdtpCMYKEffect& e, const TProofingSettings& s) {
  EXPECT_EQ(e.GetIntentProfile(), std::to_string(s.Intent));
  EXPECT_EQ(e.GetSrcProfile(), s.RgbProfile);
  EXPECT_EQ(e.GetDestProfile(), s.CmykProfile);
  EXPECT_EQ(e.GetBlackComp(), s.BlackPoint);
  EXPECT_EQ(e.GetEnabled(), s.Proofing);
}

class ProofingTest : public ::testing::Test {
 protected:
  TdtpDocument doc;
  // Bound once, when the fixture is built, and declared after doc because its initializer uses it.
  // It goes on naming the first page even when a test changes the current one.
  TdtpPage& page = *doc.GetCurrentPage();
  std::vector<int32_t> positions;
  TProofingProgress progress = [this](int32_t position, int32_t maximum) {
    positions.push_back(position);
    EXPECT_EQ(maximum, 3 * page.GetShapeCount());
  };
};

TEST_F(ProofingTest, EffectsGetTheSettingsAndOthersStayUntouched) {
  TdtpRectangleShape& plain = addBox(page);
  TdtpRectangleShape& shadowed = addBox(page);
  shadowed.EffectAddClass(TdtpCMYKEffect::StaticClass(), false);
  auto* shadow = dynamic_cast<TdtpShadowEffect*>(shadowed.EffectAddClass(TdtpShadowEffect::StaticClass(), true));
  shadow->SetColor(0x123456);
  TdtpRectangleShape& twice = addBox(page);
  twice.EffectAddClass(TdtpCMYKEffect::StaticClass(), false);
  twice.EffectAddClass(TdtpCMYKEffect::StaticClass(), false);
  TdtpRectangleShape& outline = addBox(page, "obwdnow");
  const int32_t undos = doc.GetUndoCount();

  // Four shapes cover the cases: no effect yet, one beside a shadow, two at once, and the shape
  // named "obwdnow", which must get none. Existing effects are updated in place, so the shadow
  // keeps its index and its colour.
  ApplyProofing(doc, kOn, true, progress);
  ASSERT_EQ(proofingOf(plain).size(), 1u);  // added at the end
  expectSettings(*proofingOf(plain)[0], kOn);
  ASSERT_EQ(shadowed.GetEffectCount(), 2);
  expectSettings(*proofingOf(shadowed)[0], kOn);
  EXPECT_EQ(shadowed.GetEffects(1), shadow);
  EXPECT_EQ(shadow->GetColor(), 0x123456u);
  ASSERT_EQ(proofingOf(twice).size(), 2u);
  for (TdtpCMYKEffect* e : proofingOf(twice)) expectSettings(*e, kOn);
  EXPECT_EQ(outline.GetEffectCount(), 0);
  EXPECT_EQ(doc.GetUndoCount(), undos);
  EXPECT_TRUE(doc.GetUndoEnabled());
  // Three steps for each of four shapes give 0 to 11, and -1 marks the end. The "obwdnow" shape
  // takes its three steps too, though it gets no effect.
  EXPECT_EQ(positions, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, -1}));

  // Switched off: every effect disabled, none added or removed.
  TProofingSettings off = kOn;
  off.Proofing = false;
  ProofingSettingChanged(doc, off, true);
  for (TdtpCMYKEffect* e : proofingOf(twice)) EXPECT_FALSE(e->GetEnabled());
  EXPECT_EQ(plain.GetEffectCount(), 1);
}

TEST_F(ProofingTest, UpdatingAddsNothingAndAChangeWhileOffWaits) {
  TdtpRectangleShape& plain = addBox(page);
  // With false as third argument existing effects may be updated but none is added.
  // ProofingAfterLoad below takes no such flag and does add the missing effect.
  ApplyProofing(doc, kOn, false);
  EXPECT_EQ(plain.GetEffectCount(), 0);
  TProofingSettings off = kOn;
  off.Proofing = false;
  ProofingSettingChanged(doc, off, false);  // the intent changed while proofing is off
  EXPECT_EQ(plain.GetEffectCount(), 0);
  ProofingAfterLoad(doc, kOn);
  EXPECT_EQ(plain.GetEffectCount(), 1);
}

TEST_F(ProofingTest, OnlyTheOutlineShapeAdvancesTwice) {
  addBox(page, "obwdnow");
  ApplyProofing(doc, kOn, true, progress);
  EXPECT_EQ(positions, (std::vector<int32_t>{0, 1, 2, -1}));
}

// Proofing works on the current page alone: the box on the second page gets its effect only after
// that page has become current.
TEST_F(ProofingTest, TheBackPageKeepsItsState) {
  doc.SetPageCount(2);
  TdtpRectangleShape& back = addBox(*doc.GetPages(1));
  ApplyProofing(doc, kOn, true);
  EXPECT_EQ(back.GetEffectCount(), 0);
  doc.SetCurrentPageIndex(1);
  ApplyProofing(doc, kOn, true);
  EXPECT_EQ(back.GetEffectCount(), 1);
}

}  // namespace
}  // namespace vistrel::printing
