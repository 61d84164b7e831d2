// The crop dialog: the picture in a layered view with a rubber band the user drags to choose the
// crop rectangle, the outside faded and the inside showing the shape's mask, OK and Cancel.
#pragma once

#include <QDialog>

#include <cstdint>
#include <memory>

#include "platform/gr32/GR32.h"
#include "platform/gr32/GR32Layers.h"
#include "platform/vcl/ImgView32.h"

class QFrame;
class QPushButton;

namespace vistrel {
class TdtpMaskEffect;
}
namespace vistrel::qt {
class TQtControlHost;
}

namespace vistrel::app {

class TfrmCropBitmap : public QDialog {
 public:
  // Client area 664 x 477 pixels: the view above a 72-pixel button panel. Captions come from the
  // localised constants "strselcrop", "dlgok" and "dlgcancel".
  explicit TfrmCropBitmap(QWidget* parent = nullptr);
  ~TfrmCropBitmap() override;

  // Shows a copy of bitmap at 70 % of the size that fits the view, with the band at cropRect
  // (picture pixels). Any earlier band goes.
  void AssignBitmap(const gr32::TBitmap32& bitmap, const gr32::TRect& cropRect);
  // The margin in picture pixels by which the band may leave the picture on every side.
  int32_t GetScale() const { return FScale; }
  void SetScale(int32_t value) { FScale = value < 0 ? 0 : value; }
  // Borrowed; nil shows the band's inside unchanged. The effect must outlive the dialog's showing.
  TdtpMaskEffect* GetMask() const { return FMask; }
  void SetMask(TdtpMaskEffect* value);
  // The chosen crop rectangle in picture pixels.
  gr32::TRect GetCropBox() const;

  // Modal; answers mrOk (1) for OK, mrCancel (2) otherwise.
  int32_t ShowModal();

  // For the tests and the screenshot: the view, its host widget, the band (nil before
  // AssignBitmap) and the buttons.
  vcl::TImgView32& View() { return *FView; }
  qt::TQtControlHost& ViewHost() { return *FViewHost; }
  gr32::TRubberbandLayer* Band() const { return FBand; }
  QPushButton* OkButton() const { return btnOK; }
  QPushButton* CancelButton() const { return btnCancel; }

 protected:
  // Escape cancels the dialog even while the picture view, which takes every key, has the focus.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::unique_ptr<vcl::TImgView32> FView;
  qt::TQtControlHost* FViewHost = nullptr;
  QFrame* pnlButtons = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  gr32::TRubberbandLayer* FBand = nullptr;
  int32_t FScale = 0;
  TdtpMaskEffect* FMask = nullptr;
};

}  // namespace vistrel::app
