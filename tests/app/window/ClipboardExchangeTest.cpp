// test-label: commands
// Cut, Copy and Paste with other programs, and shapes dragged to the other page, over Qt's
// clipboard (offscreen, in the test's own process).
#include "app/window/ClipboardExchange.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include "app/AppState.h"
#include "app/window/CanvasEvents.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtClipboard.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "shapes/pictures/dtpCropBitmap.h"
#include "shapes/text/dtpMemoShape.h"
#include "shapes/text/dtpPolygonText.h"
#include "tests/app/window/TwoSidedCard.h"
#include "tests/support/QtTestApp.h"

namespace vistrel::app {
namespace {

// Checks what a clipboard exchange and a page-to-page drag do to a two-sided card held in memory.
// The fixture joins one document to its canvas events and its exchange, and both report into one
// status string. Some tests hand a QMimeData straight to PasteFrom, others go through Qt's
// application clipboard with Cut and Paste. The drag test drives the canvas events alone and uses
// the clipboard's text as a witness that it was not touched.
struct QuietFrames : IMainFrames {
  void RequestRebind() override {}
  void UpdateActions() override {}
  void RefreshWindow() override {}
  void ShowShapeTab() override {}
  bool LayersTabActive() const override { return false; }
};

// Members are destroyed in reverse order of declaration, so the exchange goes before the events,
// and both go before the document and the other objects they were constructed with. Keep that
// order when adding a member.
class Exchange : public ::testing::Test {
 protected:
  void SetUp() override {
    test::MakeTwoSidedCard(doc);
    TCanvasHost host;
    host.SetStatusText = [this](const std::string& t) { status = t; };
    events = std::make_unique<TCanvasEvents>(doc, state, frames, layers, contact, proofing, nullptr, host);
    // The exchange is given *events, so the events must already exist. Its callback writes to the
    // same string as the host's, so a test sees the latest message from either.
    clipboard = std::make_unique<TClipboardExchange>(doc, *events, frames, [this](const std::string& t) { status = t; });
    // Drops any undo steps left by building the card, so that one Undo in a test takes back the
    // test's own action.
    doc.UndoClear();
  }

  // The plain pointer is taken before the move, because the document owns the shape from ShapeAdd
  // on. The numbers are left, top, width and height in millimetres.
  TdtpShape* rect(float l, float t, float w, float h) {
    auto owned = std::make_unique<TdtpRectangleShape>();
    TdtpShape* s = owned.get();
    doc.ShapeAdd(std::move(owned));
    s->SetDocBounds(l, t, w, h);
    return s;
  }
  TdtpPolygonText* text(const std::u16string& value) {
    auto owned = std::make_unique<TdtpPolygonText>();
    TdtpPolygonText* s = owned.get();
    doc.ShapeAdd(std::move(owned));
    s->SetText(value);
    s->Regenerate();
    return s;
  }

  qt::TQtClipboard kitClipboard;  // so the kit would reach the system's clipboard, if it went there
  TAppState state;
  TdtpDocument doc;
  QuietFrames frames;
  TNoLayerRows layers;
  TNoContactFrame contact;
  TNoProofing proofing;
  std::unique_ptr<TCanvasEvents> events;
  std::unique_ptr<TClipboardExchange> clipboard;
  std::string status;
};

TEST_F(Exchange, ALargePicturePastesAsACroppedPictureInsideTheCard) {
  // Twice as wide as high: at the limit of 80 the pasted picture is 40 high, and with its left at
  // 5 its right edge is at 85.
  QImage screenshot(2000, 1000, QImage::Format_RGB32);
  screenshot.fill(QColor(20, 120, 200));
  QMimeData offer;
  offer.setImageData(screenshot);
  ASSERT_TRUE(clipboard->PasteFrom(offer));
  ASSERT_EQ(doc.GetShapeCount(), 1);
  TdtpShape* picture = doc.GetShapes(0);
  EXPECT_EQ(picture->ClassType(), TdtpCropBitmap::StaticClass());
  EXPECT_NEAR(picture->GetDocLeft(), 5.0f, 1e-3);
  EXPECT_NEAR(picture->GetDocTop(), 5.0f, 1e-3);
  EXPECT_LE(picture->GetDocWidth(), 80.0f + 1e-3);
  EXPECT_NEAR(picture->GetDocWidth() / picture->GetDocHeight(), 2.0f, 1e-2) << "its proportions kept";
  EXPECT_TRUE(picture->GetSelected());
  doc.Undo();
  EXPECT_EQ(doc.GetShapeCount(), 0) << "the paste is one step";
}

TEST_F(Exchange, CopyOffersOurSelectionAPictureAt300DpiAndTheTexts) {
  TdtpShape* box = rect(10, 10, 20, 10);
  TdtpPolygonText* name = text(u"Anna Nowak");
  doc.AddToSelection(box);
  doc.AddToSelection(name);
  std::unique_ptr<QMimeData> offer;
  doc.Copy();
  // MakeOffer returns a plain pointer that the caller must delete, hence the unique_ptr.
  offer.reset(clipboard->MakeOffer());
  ASSERT_TRUE(offer);
  EXPECT_TRUE(offer->data(kSelectionMimeType).startsWith("<?xml"));
  EXPECT_EQ(offer->text(), "Anna Nowak");
  QImage png;
  ASSERT_TRUE(png.loadFromData(offer->data("image/png"), "PNG"));
  // The picture spans both shapes, from the leftmost edge to the rightmost. At 300 dots to 25.4 mm
  // a span of 20 mm would be about 236 pixels; the tolerance of 2 allows for rounding.
  const float w = std::max(box->GetRight(), name->GetRight()) - std::min(box->GetLeft(), name->GetLeft());
  EXPECT_NEAR(png.width(), w * 300 / 25.4, 2.0);
  // 5 mm is pixel 59 (59.05 truncated). A transparent background would give alpha 0 there.
  EXPECT_GT(qAlpha(png.pixel(int(5 * 300 / 25.4), int(5 * 300 / 25.4))), 0) << "the rectangle is drawn";

  // Into another design: the same shapes come back.
  TdtpDocument other;
  // The receiving design has to start without shapes for the count of 2 below to prove the paste.
  other.New();
  TCanvasEvents otherEvents(other, state, frames, layers, contact, proofing, nullptr, {});
  TClipboardExchange otherClipboard(other, otherEvents, frames, {});
  ASSERT_TRUE(otherClipboard.PasteFrom(*offer));
  EXPECT_EQ(other.GetShapeCount(), 2);
}

TEST_F(Exchange, CopyAndCutGoToTheSystemClipboardAndPasteTakesThemBack) {
  TdtpShape* box = rect(10, 10, 20, 10);
  doc.AddToSelection(box);
  clipboard->Cut();
  EXPECT_EQ(doc.GetShapeCount(), 0);
  // The clipboard owns this object, so it is only read here, before anything else changes the
  // clipboard.
  const QMimeData* offer = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(offer);
  EXPECT_TRUE(offer->hasFormat(kSelectionMimeType));
  EXPECT_TRUE(offer->hasFormat("image/png")) << "drawn before the shape went";
  clipboard->Paste();
  ASSERT_EQ(doc.GetShapeCount(), 1);
  EXPECT_NEAR(doc.GetShapes(0)->GetDocLeft(), 10.0f, 1e-3) << "a cut shape comes back where it was";
}

TEST_F(Exchange, DamagedOrEmptyOffersInsertNothingAndSayWhy) {
  QMimeData damaged;
  // The XML is well formed and names a class the document knows, so the refusal has to come from
  // the shape's contents.
  damaged.setData(kSelectionMimeType, "<?xml version=\"1.0\"?><Selection><shape ClassName=\"TdtpRectangleShape\">"
                                      "@@@</shape></Selection>");
  EXPECT_FALSE(clipboard->PasteFrom(damaged));
  EXPECT_EQ(doc.GetShapeCount(), 0);
  EXPECT_FALSE(status.empty());

  // Without this the message from the first offer would satisfy the check on the second.
  status.clear();
  QMimeData foreign;
  foreign.setData(kSelectionMimeType, "<html>not ours</html>");
  EXPECT_FALSE(clipboard->PasteFrom(foreign));
  EXPECT_FALSE(status.empty());

  QMimeData nothing;
  EXPECT_FALSE(clipboard->PasteFrom(nothing));
  EXPECT_EQ(doc.GetShapeCount(), 0);
}

TEST_F(Exchange, PlainTextPastesAsAMemo) {
  QMimeData offer;
  offer.setText("Ul. Krótka 5\n00-001 Warszawa");
  ASSERT_TRUE(clipboard->PasteFrom(offer));
  ASSERT_EQ(doc.GetShapeCount(), 1);
  auto* memo = dynamic_cast<TdtpPolygonMemo*>(doc.GetShapes(0));
  ASSERT_NE(memo, nullptr);
  EXPECT_EQ(memo->GetText(), u"Ul. Krótka 5\n00-001 Warszawa");
  EXPECT_NEAR(memo->GetFontHeightPts(), 16.0f, 1e-3);
}

TEST_F(Exchange, DraggingToTheOtherSideCopiesWithCtrlAndLeavesTheSystemClipboardAlone) {
  for (bool ctrl : {true, false}) {
    QGuiApplication::clipboard()->setText("what the user copied");
    // Each pass leaves a shape on page 1, and the Ctrl pass one on page 0 too, so both are
    // emptied. Page 0 comes last because the drag starts from the current page.
    doc.SetCurrentPageIndex(1);
    while (doc.GetShapeCount() > 0) doc.ShapeDelete(0);
    doc.SetCurrentPageIndex(0);
    while (doc.GetShapeCount() > 0) doc.ShapeDelete(0);
    TdtpShape* box = rect(10, 10, 20, 10);
    doc.AddToSelection(box);
    events->DocumentStartDrag();
    EXPECT_EQ(doc.GetDragCursor(), 102);
    doc.SetCurrentPageIndex(1);  // the page tab turned over during the drag
    // Starts at a value that is neither 101 (copy) nor 102 (move), so DocumentDragOver must set
    // it.
    vcl::TCursor cursor = 0;
    EXPECT_TRUE(events->DocumentDragOver(ctrl, cursor));
    EXPECT_EQ(cursor, ctrl ? 101 : 102);
    events->DocumentDragDrop(ctrl);
    EXPECT_FALSE(events->Dragging());
    EXPECT_EQ(doc.GetCurrentPageIndex(), 1);
    ASSERT_EQ(doc.GetShapeCount(), 1);
    EXPECT_NEAR(doc.GetShapes(0)->GetDocLeft(), 10.0f, 1e-3);
    // Page 1 is current now, so the source page is read by its index.
    EXPECT_EQ(doc.GetPages(0)->GetShapeCount(), ctrl ? 1 : 0) << (ctrl ? "copied" : "moved");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "what the user copied");
  }
}

TEST_F(Exchange, RenderSelectionIsNullWithoutASelection) {
  // The rectangle is left unselected, so the empty results come from the missing selection and not
  // from an empty page.
  rect(10, 10, 20, 10);
  EXPECT_TRUE(RenderSelection(doc).isNull());
  EXPECT_TRUE(SelectedTexts(doc).empty());
}

}  // namespace
}  // namespace vistrel::app
