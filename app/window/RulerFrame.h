// The page view with its rulers: the top ruler and the corner square above it, the left ruler
// beside it, attached to the document so that they follow its zoom and scroll position. Both
// ruler panels show or hide together; a click on the corner asks for the next unit, and its hint
// names the unit. Both rulers show a line where the mouse is while it is over the page view.
#pragma once

#include <QColor>
#include <QWidget>

#include "platform/qt/QtControlHost.h"

#include <array>
#include <functional>
#include <memory>

namespace vistrel {
class TdtpDocument;
class TdtpRsBaseRuler;
class TdtpRsRuler;
class TdtpRsRulerCorner;
}  // namespace vistrel

namespace vistrel::app {

class TMainCommands;

// How thick a ruler is, in pixels; the corner is as wide and as high.
inline constexpr int32_t kRulerThickness = 24;

class TRulerFrame final : public QWidget {
 public:
  // The page view is made here, over doc; the rulers are attached to doc until the frame goes.
  TRulerFrame(TdtpDocument& doc, QWidget* parent = nullptr);
  ~TRulerFrame() override;

  qt::TQtControlHost& PageView() const { return *FView; }
  TdtpRsRuler& TopRuler() const { return *FTop; }
  TdtpRsRuler& LeftRuler() const { return *FLeft; }
  TdtpRsRulerCorner& Corner() const { return *FCorner; }
  QWidget& TopPanel() const { return *FTopHost; }
  QWidget& LeftPanel() const { return *FLeftHost; }
  QWidget& CornerPanel() const { return *FCornerHost; }

  bool RulersShown() const { return FShown; }
  void ShowRulers(bool shown);
  // The rulers' and the corner's ground and scale in back, ticks and labels in ink.
  void SetColours(const QColor& back, const QColor& ink);

  // A left click on the corner square.
  std::function<void()> OnCornerClick;
  // The View menu's "Rulers" shows and hides them, the corner runs the unit cycle; the colours of
  // the application's palette until the skin's background is known.
  void Install(TMainCommands& commands);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();
  std::array<TdtpRsBaseRuler*, 3> rulers() const;

  TdtpDocument& FDoc;
  std::unique_ptr<TdtpRsRuler> FTop;
  std::unique_ptr<TdtpRsRuler> FLeft;
  std::unique_ptr<TdtpRsRulerCorner> FCorner;
  qt::TQtControlHost* FView = nullptr;
  qt::TQtControlHost* FTopHost = nullptr;
  qt::TQtControlHost* FLeftHost = nullptr;
  qt::TQtControlHost* FCornerHost = nullptr;
  bool FShown = true;
};

}  // namespace vistrel::app
