/*
 * Exchanges the selected shapes with other programs through the system clipboard. Copy and Cut let
 * the document fill its internal clipboard first, then MakeOffer packs that text, a PNG and the
 * plain texts into one offer. Paste hands what the clipboard holds to PasteFrom, which tries the
 * richest kind first and sends it down one of three insert paths. Pasted shapes finish in
 * afterPaste, while pictures and texts finish in the canvas events' insert handler. Exceptions
 * from the insert paths end in PasteFrom, which reports them as status text.
 */
#include "app/window/ClipboardExchange.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "app/window/CanvasEvents.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "docengine/raster/dtpRenderLimits.h"
#include "platform/lang/LangManager.h"
#include "platform/rtl/SysUtils.h"
#include "shapes/pictures/dtpBitmapShape.h"
#include "shapes/pictures/dtpCropBitmap.h"
#include "shapes/text/dtpMemoShape.h"
#include "shapes/text/dtpTextShape.h"

namespace vistrel::app {
namespace {

std::string errorText(const std::exception& e) {
  return lang::LangFormat("pasteerror", {std::string(e.what())});
}

}  // namespace

// Works in three passes: the union of the selected rectangles, the bitmap size from that union,
// then the shapes painted into it. The result is null when nothing is selected or the union has no
// area.
QImage RenderSelection(TdtpDocument& doc, double dpi) {
  TFloatRect box{0, 0, 0, 0};
  bool any = false;
  for (int32_t i = 0; TdtpShape* shape = doc.GetSelection(i); ++i) {
    const TFloatRect r{shape->GetLeft(), shape->GetTop(), shape->GetRight(), shape->GetBottom()};
    if (!any) {
      box = r;
      any = true;
    } else {
      box = TFloatRect{std::min(box.Left, r.Left), std::min(box.Top, r.Top), std::max(box.Right, r.Right),
                       std::max(box.Bottom, r.Bottom)};
    }
  }
  // Written as a negated greater-than, so a NaN width or height counts as empty too and does not
  // reach the pixel arithmetic.
  if (!any || !(box.Right > box.Left) || !(box.Bottom > box.Top)) return QImage();
  // Pixels per mm: 300 dpi gives 11.81, so a selection of 85 x 55 mm becomes 1004 x 650 pixels.
  double dpm = dpi / 25.4;
  const double w = (box.Right - box.Left) * dpm, h = (box.Bottom - box.Top) * dpm;
  // The fit scale may only shrink, and it goes into dpm itself, so the bitmap size and the
  // device's resolution below stay in step.
  dpm *= std::min(1.0, RenderFitScale(w, h));
  const int32_t pw = std::max(1, static_cast<int32_t>(std::lround((box.Right - box.Left) * dpm)));
  const int32_t ph = std::max(1, static_cast<int32_t>(std::lround((box.Bottom - box.Top) * dpm)));
  gr32::TBitmap32 bitmap(pw, ph);
  bitmap.Clear(0);
  TDeviceContext device;
  device.DeviceType = dtPrinter;
  device.ActualDpm = static_cast<float>(dpm);
  device.CacheDpm = static_cast<float>(dpm);
  device.Quality = dtpsfLinear;
  device.ForceResolution = true;
  device.DropCacheAfterRender = true;
  for (int32_t i = 0; TdtpShape* shape = doc.GetSelection(i); ++i) shape->PaintTo(bitmap, box, device, false);
  QImage image(pw, ph, QImage::Format_ARGB32);
  for (int32_t y = 0; y < ph; ++y)
    std::copy_n(bitmap.GetScanLine(y), pw, reinterpret_cast<gr32::TColor32*>(image.scanLine(y)));
  return image;
}

// Empty texts are skipped before the separator is added, so "Anna", "" and "Berlin" give two lines
// with no blank one between them.
std::string SelectedTexts(const TdtpDocument& doc) {
  std::string texts;
  for (int32_t i = 0; TdtpShape* shape = doc.GetSelection(i); ++i) {
    const auto* text = dynamic_cast<const TdtpTextBaseShape*>(shape);
    if (!text || text->GetText().empty()) continue;
    if (!texts.empty()) texts += "\n";
    texts += rtl::Utf16ToUtf8(text->GetText());
  }
  return texts;
}

// The document, events and frames are kept by reference and must outlive this object. The status
// function may be empty; it is tested before each call.
TClipboardExchange::TClipboardExchange(TdtpDocument& doc, TCanvasEvents& events, IMainFrames& frames,
                                       std::function<void(const std::string&)> status)
    : FDoc(doc), FEvents(events), FFrames(frames), FStatus(std::move(status)) {
  // The kit's own copies stay inside the program; the system's clipboard gets our offer.
  FDoc.SetUseClipboard(false);
}

// Our own format is read from the document's internal clipboard, not from the selection, so
// FDoc.Copy() must have run just before; otherwise that text could stem from an earlier copy than
// the picture. The caller owns the result until the clipboard takes it.
QMimeData* TClipboardExchange::MakeOffer() {
  const std::string selection = FDoc.GetInternalClipboard();
  if (selection.empty()) return nullptr;
  auto* offer = new QMimeData;
  offer->setData(kSelectionMimeType, QByteArray::fromStdString(selection));
  const QImage picture = RenderSelection(FDoc);
  if (!picture.isNull()) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    offer->setData("image/png", png);
  }
  const std::string texts = SelectedTexts(FDoc);
  if (!texts.empty()) offer->setText(QString::fromStdString(texts));
  return offer;
}

void TClipboardExchange::Copy() {
  if (!FDoc.HasSelection()) return;
  FDoc.Copy();
  // setMimeData takes ownership of the offer. Without an offer the system clipboard keeps what it
  // had.
  if (QMimeData* offer = MakeOffer()) QGuiApplication::clipboard()->setMimeData(offer);
  FFrames.UpdateActions();
}

void TClipboardExchange::Cut() {
  if (!FDoc.HasSelection()) return;
  // The offer is made while the shapes are still there to be drawn.
  FDoc.Copy();
  QMimeData* offer = MakeOffer();
  // The kit's own cut, so that pasting it back puts the shapes where they were.
  FDoc.Cut();
  if (offer) QGuiApplication::clipboard()->setMimeData(offer);
  FFrames.RefreshWindow();
}

// Must name the same three kinds PasteFrom tests. True does not promise an insert: an empty text
// still ends in false there.
bool TClipboardExchange::Offers(const QMimeData* data) {
  return data && (data->hasFormat(kSelectionMimeType) || data->hasImage() || data->hasText());
}

void TClipboardExchange::Paste() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data) return;
  PasteFrom(*data);
}

// The order of the tests matters: one offer can carry several formats, and testing text first
// would turn a copied text frame into a new memo. The selection is cleared even when nothing can
// be pasted.
bool TClipboardExchange::PasteFrom(const QMimeData& data) {
  FDoc.ClearSelection();
  try {
    if (data.hasFormat(kSelectionMimeType)) return pasteSelection(data.data(kSelectionMimeType).toStdString());
    if (data.hasImage()) return pastePicture(qvariant_cast<QImage>(data.imageData()));
    if (data.hasText()) return pasteText(data.text());
  } catch (const std::exception& e) {
    if (FStatus) FStatus(errorText(e));
    FFrames.RefreshWindow();
  }
  return false;
}

void TClipboardExchange::afterPaste() {
  // The last shape in the list is taken for the pasted one and gets the focus. The test of
  // GetSelected keeps it from being added to the selection a second time.
  const int32_t n = FDoc.GetShapeCount();
  if (n > 0) {
    TdtpShape* top = FDoc.GetShapes(n - 1);
    FDoc.SetFocusedShape(top);
    if (!top->GetSelected()) FDoc.AddToSelection(top);
  }
  FFrames.RequestRebind();
  FFrames.UpdateActions();
}

bool TClipboardExchange::pasteSelection(const std::string& text) {
  // Our own copy pastes through the kit, which shifts copies pasted onto the page they came from.
  if (!text.empty() && text == FDoc.GetInternalClipboard()) {
    // The shape count is compared around Paste, and an unchanged count is taken as nothing pasted.
    const int32_t before = FDoc.GetShapeCount();
    FDoc.Paste();
    if (FDoc.GetShapeCount() == before) return false;
  } else {
    TdtpDocument::TUndoGuard step(FDoc);
    // Damaged text raises before anything is added.
    if (FDoc.SelectionFromXmlString(text) == 0) {
      if (FStatus) FStatus(lang::LangConstant("pastenothing"));
      return false;
    }
  }
  afterPaste();
  return true;
}

bool TClipboardExchange::pastePicture(const QImage& offered) {
  if (offered.isNull() || offered.width() <= 0 || offered.height() <= 0) {
    if (FStatus) FStatus(lang::LangConstant("pastenothing"));
    return false;
  }
  TdtpPage* page = FDoc.GetCurrentPage();
  if (!page) return false;
  // The picture over opaque white, as the kit's pictures are.
  QImage white(offered.size(), QImage::Format_ARGB32);
  white.fill(Qt::white);
  {
    QImage source = offered.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage over = white.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&over);
    painter.drawImage(0, 0, source);
    painter.end();
    white = over.convertToFormat(QImage::Format_ARGB32);
  }
  gr32::TBitmap32 bitmap(white.width(), white.height());
  for (int32_t y = 0; y < white.height(); ++y)
    std::copy_n(reinterpret_cast<const gr32::TColor32*>(white.constScanLine(y)), white.width(), bitmap.GetScanLine(y));

  TdtpShape* inserted = nullptr;
  try {
    TdtpDocument::TUndoGuard step(FDoc);
    auto shape = std::make_unique<TdtpBitmapShape>();
    shape->GetImage()->LoadFromBitmap(&bitmap, ".vez");
    shape->SetDocRect(shape->CurbedRect());
    shape->SetLeft(5);
    shape->SetTop(5);
    inserted = shape.get();
    FDoc.ShapeAdd(std::move(shape));
    {
      // Sizing and conversion belong to the insert, so they run with undo recording disabled
      // instead of adding steps of their own.
      TdtpDocument::TDisableUndoGuard quiet(FDoc);
      inserted->SetPreserveAspect(true);
      // Left is 5, so the page width less 10 leaves 5 free on the right as well: on a page 90 wide
      // the picture spans 5 to 85. The height is tested afterwards and so sees the height that the
      // new width left.
      if (inserted->GetDocWidth() > FDoc.GetPageWidth()) inserted->SetDocWidth(FDoc.GetPageWidth() - 10);
      if (inserted->GetDocHeight() > FDoc.GetPageHeight()) inserted->SetDocHeight(FDoc.GetPageHeight() - 10);
      ConvertBitmapShapesToCrop(FDoc);
    }
  } catch (...) {
    // Nothing half: a picture that did not make it is taken out again.
    if (inserted) {
      // The pointer is only compared with the list's entries here, not followed, so this works
      // even if the conversion has already removed the shape.
      TdtpDocument::TDisableUndoGuard quiet(FDoc);
      for (int32_t i = FDoc.GetShapeCount() - 1; i >= 0; --i)
        if (FDoc.GetShapes(i) == inserted) FDoc.ShapeDelete(i);
    }
    throw;
  }
  const int32_t n = FDoc.GetShapeCount();
  // Looked up afresh, so the insert handler gets the shape that stands in the list after the
  // conversion, whether or not it is still the one added above.
  TdtpShape* top = n > 0 ? FDoc.GetShapes(n - 1) : nullptr;
  if (top) {
    top->Regenerate();
    FEvents.DocumentShapeInsertClosed(top);
  }
  return top != nullptr;
}

bool TClipboardExchange::pasteText(const QString& offered) {
  std::string text = offered.toStdString();
  if (static_cast<int64_t>(text.size()) > kDroppedTextLimit) {
    // The limit counts UTF-8 bytes, so the cut can split a character. If a euro sign (E2 82 AC) is
    // cut after 82, the loop removes 82 and the line after it removes the lead byte E2.
    text.resize(static_cast<size_t>(kDroppedTextLimit));
    // Not in the middle of a character.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
    if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.pop_back();
    if (FStatus) FStatus(lang::LangFormat("droptextcut", {int64_t(1)}));
  }
  if (text.empty()) return false;
  auto memo = std::make_unique<TdtpPolygonMemo>();
  // The plain pointer is needed further down, as memo is empty once the document has taken the
  // shape.
  TdtpPolygonMemo* shape = memo.get();
  memo->SetText(rtl::Utf8ToUtf16(text));
  memo->SetFontHeightPts(16);
  memo->SetShowHint(true);
  // Applied after the defaults above, so the style has the last word on them.
  if (FEvents.Host().ApplyNewMemoStyle) FEvents.Host().ApplyNewMemoStyle(*memo);
  {
    TdtpDocument::TUndoGuard step(FDoc);
    FDoc.ShapeAdd(std::move(memo));
  }
  shape->Regenerate();
  FEvents.DocumentShapeInsertClosed(shape);
  return true;
}

}  // namespace vistrel::app
