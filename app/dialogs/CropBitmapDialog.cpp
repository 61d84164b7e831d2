/*
 * Builds and runs a fixed-size modal dialog in which a rubber band over a scaled picture picks a
 * crop rectangle. The caller loads picture and band, may set margin and mask, runs the dialog,
 * then reads the rectangle while the dialog still exists. The band's paint and resize callbacks
 * read the mask and margin from the dialog each time they run, so both may be set after the
 * picture. Sizes are fixed pixels, with no layout manager.
 */
#include "app/dialogs/CropBitmapDialog.h"

#include <QFrame>
#include <QKeyEvent>
#include <QPushButton>

#include <algorithm>

#include "docengine/raster/dtpGraphics.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtControlHost.h"
#include "platform/qt/QtStrings.h"
#include "shapes/pictures/dtpCropBand.h"

namespace vistrel::app {

namespace {

constexpr int32_t kClientWidth = 664, kClientHeight = 477, kPanelHeight = 72;
constexpr int32_t kButtonWidth = 121, kButtonHeight = 41, kButtonTop = 16, kOkLeft = 272, kButtonGap = 16;

}  // namespace

// The view gets 477 - 72 = 405 pixels of height, and its host must have the same bounds. OK spans
// 272 to 393 and Cancel starts at 272 + 121 + 16 = 409. Both buttons end the dialog with the vcl
// codes that ShowModal compares.
TfrmCropBitmap::TfrmCropBitmap(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      FView(std::make_unique<vcl::TImgView32>()) {
  setWindowTitle(qt::lc("strselcrop"));
  setFixedSize(kClientWidth, kClientHeight);
  setModal(true);

  FView->SetBounds(0, 0, kClientWidth, kClientHeight - kPanelHeight);
  FViewHost = new qt::TQtControlHost(*FView, this);
  FViewHost->setGeometry(0, 0, kClientWidth, kClientHeight - kPanelHeight);
  FViewHost->installEventFilter(this);

  pnlButtons = new QFrame(this);
  pnlButtons->setFrameShape(QFrame::NoFrame);
  pnlButtons->setGeometry(0, kClientHeight - kPanelHeight, kClientWidth, kPanelHeight);
  btnOK = new QPushButton(qt::lc("dlgok"), pnlButtons);
  btnOK->setGeometry(kOkLeft, kButtonTop, kButtonWidth, kButtonHeight);
  btnOK->setDefault(true);
  btnCancel = new QPushButton(qt::lc("dlgcancel"), pnlButtons);
  btnCancel->setGeometry(kOkLeft + kButtonWidth + kButtonGap, kButtonTop, kButtonWidth, kButtonHeight);
  connect(btnOK, &QPushButton::clicked, this, [this] { done(vcl::mrOk); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { done(vcl::mrCancel); });
}

bool TfrmCropBitmap::eventFilter(QObject* watched, QEvent* event) {
  // Only a plain Escape is taken; with a modifier held, the key goes on to the view.
  if (watched == FViewHost && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
    done(vcl::mrCancel);
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

TfrmCropBitmap::~TfrmCropBitmap() {
  // The host widget goes with the dialog's children; it must let go of the view first.
  delete FViewHost;
  FViewHost = nullptr;
}

void TfrmCropBitmap::AssignBitmap(const gr32::TBitmap32& bitmap, const gr32::TRect& cropRect) {
  // Dropped before the layers are cleared, so it does not point at a removed band while the rest
  // is set up.
  FBand = nullptr;
  FView->ClearLayers();
  gr32::TBitmap32& shown = FView->GetBitmap();
  shown.Assign(bitmap);
  SetBitmapDrawMode(shown, gr32::dmBlend);
  // The picture fills 70 % of the fitting size, so the band can be pulled beyond it.
  const gr32::TRect vp = FView->GetViewportRect();
  // Stays 1 for an empty picture, whose zero sides must not be divided by. A 1328 x 405 picture in
  // a 664 x 405 viewport gives min(0.5, 1) = 0.5, then 0.35 after the 70 % step.
  float s = 1;
  if (!shown.Empty())
    s = std::min(float(vp.Width()) / float(shown.GetWidth()), float(vp.Height()) / float(shown.GetHeight()));
  FView->SetScale(s);
  FView->SetScale(0.7f * FView->GetScale());
  // Shrinking averages the picture's pixels (a draft box filter); enlarging interpolates.
  SetBitmapResampler(shown, FView->GetScale() < 1 ? 2 : 1);
  FView->BitmapChanged();

  gr32::TRubberbandLayer& band = FView->AddRubberband();
  band.SetLocation(IntRectToFloatRect(cropRect));
  band.OnPaint = [this](gr32::TRubberbandLayer& sender, gr32::TBitmap32& buffer) {
    BandPaint(buffer, sender.GetAdjustedLocation(), FMask);
  };
  SetRubberbandResizing(band, [this](gr32::TRubberbandLayer&, const gr32::TFloatRect& oldLocation,
                                     gr32::TFloatRect& newLocation, gr32::TRBDragState) {
    const gr32::TBitmap32& b = FView->GetBitmap();
    BandResizing(oldLocation, newLocation, FScale, b.GetWidth(), b.GetHeight());
  });
  FBand = &band;
}

// The band's paint callback picks up the new mask only when it next runs, hence the repaint.
void TfrmCropBitmap::SetMask(TdtpMaskEffect* value) {
  FMask = value;
  FView->Invalidate();
}

// Without a band the answer is a default rectangle; otherwise CropBox works from the band's place,
// the margin and the picture's size.
gr32::TRect TfrmCropBitmap::GetCropBox() const {
  if (!FBand) return gr32::TRect{};
  const gr32::TBitmap32& b = FView->GetBitmap();
  return CropBox(FBand->GetLocation(), FScale, b.GetWidth(), b.GetHeight());
}

// Folds other endings into mrCancel, such as the 0 that QDialog gives when its close box is used.
int32_t TfrmCropBitmap::ShowModal() { return exec() == vcl::mrOk ? vcl::mrOk : vcl::mrCancel; }

}  // namespace vistrel::app
