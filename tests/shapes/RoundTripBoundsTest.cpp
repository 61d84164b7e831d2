// test-label: roundtrip
// The bounds a design is read with are the bounds it is built with: effects added, inserted and
// pasted, pages added, inserted and copied, and a save never writes what the reader refuses; every
// line break of a text reads back as it was written.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpEffectShape.h"
#include "docengine/model/dtpPage.h"
#include "platform/lang/LangManager.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/NativeXml.h"
#include "shapes/effects/dtpColorEffects.h"
#include "shapes/effects/dtpFilterEffects.h"
#include "shapes/effects/dtpFrameEffect.h"
#include "shapes/effects/dtpGradientEffects.h"
#include "shapes/effects/dtpShadowEffect.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "shapes/text/dtpMemoShape.h"
#include "shapes/text/dtpTextShape.h"

namespace vistrel {
namespace {

// Drives documents up to the limits the reader enforces and one step beyond, then saves and
// reopens them to show that what was accepted can be read. Refusals arrive as EVistrelError, and
// this helper turns them into their message, with an empty string meaning that the action went
// through; other exceptions pass on and fail the test. Most tests build a small card document,
// fill it to a limit, compare the refusal's text, and check that the refused step left the counts
// or values as they were. The line break tests use the same save and reopen path for text, and the
// XML reader and writer directly.
std::string errorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EVistrelError& e) {
    return e.what();
  }
  return {};
}

// The document owns the rectangle after ShapeAdd; the returned pointer is only for use while the
// shape stays in it.
TdtpRectangleShape* addRect(TdtpDocument& doc, float w, float h) {
  auto owned = std::make_unique<TdtpRectangleShape>();
  TdtpRectangleShape* r = owned.get();
  owned->SetDocBounds(0, 0, w, h);
  doc.ShapeAdd(std::move(owned));
  return r;
}

void cardDocument(TdtpDocument& doc) {
  doc.SetPageCount(1);
  doc.GetCurrentPage()->SetDocWidth(90);
  doc.GetCurrentPage()->SetDocHeight(50);
}

// Saving happens outside errorOf, so a refused save is thrown to the caller, and only errors of
// reading come back as text. The stream must be rewound first, as saving leaves it at its end.
// Every page is then made current in turn, so that an error raised only on turning to a page is
// caught too.
std::string reopenError(TdtpDocument& doc, TdtpDocument& opened) {
  rtl::TMemoryStream file;
  doc.SaveToStream(file);
  file.SetPosition(0);
  return errorOf([&] {
    opened.LoadFromStream(file);
    for (int32_t i = 0; i < opened.GetPageCount(); ++i) opened.SetCurrentPageIndex(i);
  });
}

TEST(RoundTripBounds, AShapeTakesEffectsUpToTheBoundItIsReadWithAndNoMore) {
  TdtpDocument doc;
  cardDocument(doc);
  TdtpRectangleShape* r = addRect(doc, 10, 10);
  // Fills the shape to exactly 64. Adding and inserting by class must then throw, while
  // EffectAddIfRoom answers with null instead.
  for (int32_t i = 0; i < TdtpEffectShape::MaxStoredEffects; ++i) r->EffectAddClass(TdtpSepiaEffect::StaticClass(), true);
  const std::string full = "The effect cannot be added: a shape may have at most 64 effects";
  EXPECT_EQ(errorOf([&] { r->EffectAddClass(TdtpSepiaEffect::StaticClass(), true); }), full);
  EXPECT_EQ(errorOf([&] { r->EffectInsertClass(0, TdtpSepiaEffect::StaticClass(), true); }), full);
  EXPECT_EQ(r->EffectAddIfRoom(std::make_unique<TdtpSepiaEffect>()), nullptr);
  EXPECT_EQ(r->GetEffectCount(), TdtpEffectShape::MaxStoredEffects);
  // An undone deletion puts back what was there.
  doc.UndoClear();
  // Takes the shape to 63 and back to 64: the undo has to be able to refill the last place,
  // although one more effect would be refused.
  r->EffectDelete(3);
  doc.Undo();
  EXPECT_EQ(r->GetEffectCount(), TdtpEffectShape::MaxStoredEffects);
  TdtpDocument opened;
  ASSERT_EQ(reopenError(doc, opened), "");
  EXPECT_EQ(static_cast<TdtpEffectShape*>(opened.GetShapes(0))->GetEffectCount(), TdtpEffectShape::MaxStoredEffects);
}

TEST(RoundTripBounds, APageTakesEffectsAndTheirWorkUpToItsBounds) {
  {
    TdtpDocument doc;
    cardDocument(doc);
    // 16 shapes with 64 effects each make 1024, the page's limit. The next shape is still empty,
    // so only the page's limit can refuse its first effect; the message gives the count that would
    // have resulted, 1025.
    for (int32_t s = 0; s < 16; ++s) {
      TdtpRectangleShape* r = addRect(doc, 2, 2);
      for (int32_t i = 0; i < 64; ++i) r->EffectAddClass(TdtpSepiaEffect::StaticClass(), true);
    }
    TdtpRectangleShape* last = addRect(doc, 2, 2);
    EXPECT_EQ(errorOf([&] { last->EffectAddClass(TdtpSepiaEffect::StaticClass(), true); }),
              "The effect cannot be added: a page holds 1025 effects, a page may have at most 1024");
    EXPECT_EQ(last->GetEffectCount(), 0);
  }
  {
    // A motion blur of 200 asks 51 passes: two over the whole card are 102 renders, three 153.
    TdtpDocument doc;
    cardDocument(doc);
    TdtpRectangleShape* r = addRect(doc, 90, 50);
    // Builds a new effect on each call, because EffectAdd takes ownership of the one it is given.
    const auto blur = [] {
      auto e = std::make_unique<TdtpMotionBlurEffect>();
      e->SetEnabled(true);
      e->SetBlur(200);
      return e;
    };
    r->EffectAdd(blur());
    r->EffectAdd(blur());
    const std::string refused = errorOf([&] { r->EffectAdd(blur()); });
    // rfind with position 0 tests only how the message begins; the amounts of work that follow are
    // not fixed here.
    EXPECT_EQ(refused.rfind("The effect cannot be added: the effects of a page ask the work of", 0), 0u) << refused;
    EXPECT_EQ(r->GetEffectCount(), 2);
    // Switched off, it asks nothing.
    auto off = blur();
    off->SetEnabled(false);
    // The result is the index of the new effect: two were kept, so the third gets 2.
    EXPECT_EQ(r->EffectAdd(std::move(off)), 2);

    // Work that grows by other roads (a longer blur) is refused by the save, before anything is
    // written: the file keeps what it held.
    TdtpDocument opened;
    ASSERT_EQ(reopenError(doc, opened), "");
    // Enabling an effect already on the shape does not pass through the check made when adding, so
    // the page now asks the work of three blurs and the save is the one to refuse it.
    static_cast<TdtpMotionBlurEffect*>(r->GetEffects(2))->SetEnabled(true);
    rtl::TMemoryStream file;
    const std::string unsaved = errorOf([&] { doc.SaveToStream(file); });
    EXPECT_EQ(unsaved.rfind("Page 1 cannot be saved: the effects of a page ask the work of", 0), 0u) << unsaved;
    // An empty stream shows that the check ran before the first byte went out; a later one would
    // leave half a file behind.
    EXPECT_EQ(file.GetSize(), 0);
  }
}

TEST(RoundTripBounds, APasteThatWouldPassThePagesBoundAddsNothing) {
  TdtpDocument doc;
  cardDocument(doc);
  doc.SetUseClipboard(false);
  TdtpRectangleShape* r = addRect(doc, 2, 2);
  for (int32_t i = 0; i < 64; ++i) r->EffectAddClass(TdtpSepiaEffect::StaticClass(), true);
  doc.AddToSelection(r);
  doc.Copy();
  // The original and 15 pastes make 16 shapes of 64 effects, exactly 1024. One more would make 17
  // * 64 = 1088, the number in the message.
  for (int32_t s = 1; s < 16; ++s) doc.Paste();
  ASSERT_EQ(doc.GetShapeCount(), 16);
  EXPECT_EQ(errorOf([&] { doc.Paste(); }), "The shapes cannot be pasted: a page holds 1088 effects, a page may have at most 1024");
  // A refused paste must not leave the shape behind without its effects, so the shape count is
  // checked as well as the error.
  EXPECT_EQ(doc.GetShapeCount(), 16);
  TdtpDocument opened;
  EXPECT_EQ(reopenError(doc, opened), "");
}

TEST(RoundTripBounds, PagesAreAddedInsertedAndCopiedUpToTheBoundTheReaderHolds) {
  TdtpDocument doc;
  // Starts with one page and grows by PageAdd, since SetPageCount already refuses 26, as checked
  // further down.
  doc.SetPageCount(1);
  while (doc.GetPageCount() < TdtpDocument::MaxStoredPageCount) doc.PageAdd(nullptr);
  const std::string full = "A document holds at most 1000 pages";
  EXPECT_EQ(errorOf([&] { doc.PageAdd(nullptr); }), full);
  EXPECT_EQ(errorOf([&] { doc.PageInsert(0, nullptr); }), full);
  EXPECT_EQ(errorOf([&] { doc.PageCopy(0, 0); }), full);
  EXPECT_EQ(doc.GetPageCount(), TdtpDocument::MaxStoredPageCount);
  // PageCount keeps its own, smaller limit.
  EXPECT_EQ(errorOf([&] { doc.SetPageCount(26); }), "Invalid page count");
  TdtpDocument opened;
  ASSERT_EQ(reopenError(doc, opened), "");
  EXPECT_EQ(opened.GetPageCount(), TdtpDocument::MaxStoredPageCount);
}

// Covers LF, CR and CRLF alone, then mixed runs in which a CR next to a CRLF must not be merged
// with it, and a text that ends in a lone CR.
const std::u16string kBreaks[] = {u"one\ntwo", u"one\rtwo", u"one\r\ntwo", u"\n\r\r\n\n\r", u"a\r\r\nb\n\nc\r"};

TEST(RoundTripBreaks, EveryLineBreakOfATextReadsBackAsItWasWritten) {
  for (const std::u16string& text : kBreaks) {
    TdtpDocument doc;
    cardDocument(doc);
    // Both kinds of text are tried, as each may file its text in its own way. Ownership moves to
    // the document in the loop, which leaves these pointers null, so the texts are later read back
    // by index.
    std::unique_ptr<TdtpTextBaseShape> shapes[] = {std::make_unique<TdtpPolygonMemo>(),
                                                   std::make_unique<TdtpTextShape>()};
    for (std::unique_ptr<TdtpTextBaseShape>& shape : shapes) {
      shape->SetDocBounds(5, 5, 40, 20);
      shape->SetText(text);
      doc.ShapeAdd(std::move(shape));
    }
    TdtpDocument opened;
    ASSERT_EQ(reopenError(doc, opened), "");
    for (int32_t i = 0; i < 2; ++i)
      EXPECT_EQ(static_cast<TdtpTextBaseShape*>(opened.GetShapes(i))->GetText(), text) << i;

    // The clipboard's "Selection" text carries them the same way.
    for (int32_t i = 0; i < doc.GetShapeCount(); ++i) doc.AddToSelection(doc.GetShapes(i));
    const std::string selection = doc.SelectionToXmlString();
    TdtpDocument target;
    cardDocument(target);
    // The result is the number of shapes taken in, here both texts.
    ASSERT_EQ(target.SelectionFromXmlString(selection), 2);
    for (int32_t i = 0; i < 2; ++i)
      EXPECT_EQ(static_cast<TdtpTextBaseShape*>(target.GetShapes(i))->GetText(), text) << i;
  }
}

// Breaks typed into the file by another program are read as the XML reader folds them: one LF each.
TEST(RoundTripBreaks, ABreakWrittenInTheFilesOwnTextReadsAsOneLineFeed) {
  xml::TNativeXml doc;
  // Here the raw CR and CRLF stand in the markup itself, and element text and attribute value are
  // both folded to LF.
  doc.LoadFromString("<r><v>a\r\nb\rc\nd</v><w v=\"x\r\ny\"/></r>");
  EXPECT_EQ(doc.GetRoot()->ReadString("v"), "a\nb\nc\nd");
  EXPECT_EQ(doc.GetRoot()->NodeByName("w")->ReadAttributeString("v"), "x\ny");
  // What the writer writes, it reads back.
  xml::TNativeXml written("r");
  // A raw CR would come back as LF, as above, so the writer has to put it in a form the reader
  // does not fold, for elements and attributes alike.
  written.GetRoot()->WriteString("v", "a\r\nb\rc\nd");
  written.GetRoot()->NodeNew("w")->WriteAttributeString("v", "x\r\ny\r");
  xml::TNativeXml back;
  back.LoadFromString(written.SaveToString());
  EXPECT_EQ(back.GetRoot()->ReadString("v"), "a\r\nb\rc\nd");
  EXPECT_EQ(back.GetRoot()->NodeByName("w")->ReadAttributeString("v"), "x\r\ny\r");
}

// A value refused where it enters is told in the user's language, the old value kept.
TEST(RoundTripBounds, ARefusedValueIsToldInTheUsersLanguage) {
  lang::TLangManager& languages = lang::LangManager();
  ASSERT_TRUE(languages.Open(VISTREL_SOURCE_DIR "/resources/lang"));
  TdtpDocument doc;
  cardDocument(doc);
  TdtpRectangleShape* box = addRect(doc, 20, 10);
  // The casts below hold because each effect is created from the very class it is cast to.
  auto* shadow = static_cast<TdtpShadowEffect*>(box->EffectAddClass(TdtpShadowEffect::StaticClass(), true));
  auto* blur = static_cast<TdtpBlurEffect*>(box->EffectAddClass(TdtpBlurEffect::StaticClass(), true));
  auto* frame = static_cast<TdtpFrameEffect*>(box->EffectAddClass(TdtpFrameEffect::StaticClass(), true));
  auto* gradient = static_cast<TdtpGradientEffect*>(box->EffectAddClass(TdtpGradientEffect::StaticClass(), true));
  auto owned = std::make_unique<TdtpTextShape>();
  TdtpTextShape* text = owned.get();
  doc.ShapeAdd(std::move(owned));
  const struct {
    const char* File;
    const char *Shadow, *Blur, *Alignment, *LineHeight, *FillAlpha, *Palette;
  } cases[] = {
      {"english.lng", "The shadow's blur must lie between 0 and 50.", "The blur may be at most 200.",
       "The alignment must lie between 0 and 2.", "The line height must lie between 0 and 100, 0 excluded.",
       "The frame's fill opacity must lie between 0 and 255.",
       "The gradient's kind of palette must lie between 0 and 3."},
      {"polish.lng", "Rozmycie cienia musi mieścić się między 0 a 50.", "Rozmycie może wynosić najwyżej 200.",
       "Wyrównanie musi mieścić się między 0 a 2.", "Wysokość wiersza musi mieścić się między 0 a 100, bez 0.",
       "Krycie wypełnienia ramki musi mieścić się między 0 a 255.",
       "Rodzaj palety gradientu musi mieścić się między 0 a 3."}};
  // The same setters are refused once per language, so the text must be looked up when the error
  // is raised, not once at the start.
  for (const auto& c : cases) {
    ASSERT_TRUE(languages.LoadLanguage(std::string(VISTREL_SOURCE_DIR "/resources/lang/") + c.File));
    // Each value lies just outside its range: 51 for 0 to 50, 256 for 0 to 255, and enum values of
    // 3 and 4 where the last valid ones are 2 and 3. The line height goes in by name as text, and
    // its 0 is the excluded lower end.
    EXPECT_EQ(errorOf([&] { shadow->SetBlur(51); }), c.Shadow);
    EXPECT_EQ(errorOf([&] { blur->SetBlur(cMaxStoredBlur + 1); }), c.Blur);
    EXPECT_EQ(errorOf([&] { text->SetAlignment(static_cast<TAlignment>(3)); }), c.Alignment);
    EXPECT_EQ(errorOf([&] { text->SetPropertyByName("LineHeight", "0"); }), c.LineHeight);
    EXPECT_EQ(errorOf([&] { frame->SetFillAlpha(256); }), c.FillAlpha);
    EXPECT_EQ(errorOf([&] { gradient->SetPaletteMethod(static_cast<TdtpPaletteMethodType>(4)); }), c.Palette);
  }
  // After both rounds of refusals, the values must still equal those of a newly made effect.
  EXPECT_EQ(frame->GetFillAlpha(), TdtpFrameEffect().GetFillAlpha());
  EXPECT_EQ(gradient->GetPaletteMethod(), TdtpGradientEffect().GetPaletteMethod());
  // The manager is shared, so English is loaded again; other tests here compare English messages.
  languages.LoadLanguage(VISTREL_SOURCE_DIR "/resources/lang/english.lng");
  EXPECT_NE(shadow->GetBlur(), 51);
  EXPECT_EQ(blur->GetBlur(), TdtpBlurEffect().GetBlur());
  EXPECT_EQ(text->GetAlignment(), taLeftJustify);
}

}  // namespace
}  // namespace vistrel
