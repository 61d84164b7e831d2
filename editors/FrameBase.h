// The Qt frames every property panel is built from: TfrBase (title bar, scroll box, binding to
// the selection through TFrameBinding) and TfrEffectBase (Mirrored and Flipped, the effect tab's
// frame for shapes without an effect list). Built in code; captions from the language layer.
#pragma once

#include <QWidget>

#include <functional>
#include <string>

#include "editors/FrameBinding.h"
#include "editors/FrameHost.h"

class QCheckBox;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace vistrel::editors {

// The frames' and inlays' scroll box "sPanel1" under their title bar: no horizontal scroll bar,
// its content one column of controls (content) over a stretch.
QScrollArea* MakeFrameScrollBox(QWidget* parent, QVBoxLayout*& content);
// The frames' and inlays' title bar: 25 pixels high in the palette's mid colour.
void MakeFrameTitleBar(QWidget& bar, const char* name);

class TDecimalSpinEdit;

class TfrBase : public QWidget {
 public:
  TfrBase(IFrameHost& host, QWidget* parent = nullptr);
  ~TfrBase() override;

  // Binds the frame to the document's selection and refreshes it (see TFrameBinding). A refresh
  // that throws reaches the caller with the hold off.
  void SetDocument(TdtpDocument* document);
  TdtpDocument* Document() const { return FBinding.Document(); }
  int32_t ShapeCount() const { return FBinding.ShapeCount(); }
  TdtpShape* GetShapes(int32_t index) const { return FBinding.GetShapes(index); }
  TFrameBinding& Binding() { return FBinding; }
  IFrameHost& Host() { return FHost; }

  QLabel& Title() { return *lblTitle; }
  QScrollArea& ScrollBox() { return *sPanel1; }

  // A field of the frame applied what the user typed over the text before: once the window has
  // re-bound the frame to the change, the frame shows what the shapes hold, formatted, and a
  // typed value they did not take at all gets the program's message.
  void FieldApplied(TDecimalSpinEdit& field, const std::string& typed, const std::string& before);

 protected:
  // Loads the controls from the bound shapes; descendants call the inherited one first.
  virtual void UpdateFromShapes() {}
  // Sets the captions of the current language; descendants call the inherited one first.
  virtual void Retranslate() {}
  // False for a field whose refused text the frame marks its own way.
  virtual bool PutsBackApplied(const TDecimalSpinEdit& field) const {
    (void)field;
    return true;
  }
  // Where descendants put their controls, one below the other.
  QVBoxLayout& Content() { return *FContent; }
  // Runs a handler; a failure goes to the host, never into Qt's event loop.
  void Guarded(const std::function<void()>& handler);
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void sPanel1Resize();

  IFrameHost& FHost;
  TFrameBinding FBinding;
  QWidget* pnlTitle = nullptr;
  QLabel* lblTitle = nullptr;
  QScrollArea* sPanel1 = nullptr;
  QVBoxLayout* FContent = nullptr;
  bool dntch = false;
};

class TfrEffectBase : public TfrBase {
 public:
  TfrEffectBase(IFrameHost& host, QWidget* parent = nullptr);

  QCheckBox& Mirrored() { return *chbMirrored; }
  QCheckBox& Flipped() { return *chbFlipped; }
  void chbMirroredClick();
  void chbFlippedClick();

 protected:
  void UpdateFromShapes() override;
  void Retranslate() override;

 private:
  QCheckBox* chbMirrored = nullptr;
  QCheckBox* chbFlipped = nullptr;
};

}  // namespace vistrel::editors
