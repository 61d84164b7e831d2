/*
 * Lays out a document's page view with two rulers and a corner square, and wires them to the
 * document and the main commands. The frame owns the ruler controls, while Qt host widgets show
 * them and the document holds plain pointers to them, so construction attaches them and
 * destruction detaches them before they are freed. Layout runs from one method, on construction,
 * on resize and when the rulers show or hide. Tooltips and mouse-leave events of the child hosts
 * arrive through an event filter.
 */
#include "app/window/RulerFrame.h"

#include <QApplication>
#include <QHelpEvent>
#include <QResizeEvent>
#include <QToolTip>

#include <array>

#include "app/window/MainCommands.h"

#include "docengine/document/dtpDocument.h"
#include "docengine/view/dtpRsRuler.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtControlHost.h"

namespace vistrel::app {
namespace {

// Packs red into the lowest byte and blue into the third: red 255, green 128, blue 0 gives
// 0x0080FF.
vcl::TColor toColor(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

// The corner's hint in the current language: the unit's name.
QString unitHint(TRulerUnit unit) {
  switch (unit) {
    case TRulerUnit::ruCenti: return QString::fromStdString(lang::LangConstant("rulerCentimeter"));
    case TRulerUnit::ruMilli: return QString::fromStdString(lang::LangConstant("rulerMillimeter"));
    case TRulerUnit::ruInch: return QString::fromStdString(lang::LangConstant("rulerInch"));
    case TRulerUnit::ruPixel: return QString::fromStdString(lang::LangConstant("rulerPixel"));
    default: return {};
  }
}

}  // namespace

TRulerFrame::TRulerFrame(TdtpDocument& doc, QWidget* parent)
    : QWidget(parent),
      FDoc(doc),
      FTop(std::make_unique<TdtpRsRuler>()),
      FLeft(std::make_unique<TdtpRsRuler>()),
      FCorner(std::make_unique<TdtpRsRulerCorner>()) {
  setObjectName("RulerFrame");
  FTop->SetDirection(TRulerDir::rdTop);
  FLeft->SetDirection(TRulerDir::rdLeft);
  FCorner->SetPosition(TCornerPos::cpLeftTop);
  for (TdtpRsBaseRuler* r : rulers()) r->SetFlat(true);
  FTop->SetHairLineStyle(THairLineStyle::hlsLine);
  FLeft->SetHairLineStyle(THairLineStyle::hlsLine);
  FTop->SetHairLine(true);
  FLeft->SetHairLine(true);
  FView = new qt::TQtControlHost(doc, this);
  FView->setObjectName("Document");
  FView->OnScrollMessage = [&doc](vcl::TScrollBarKind kind, vcl::TScrollCode code, int32_t position) {
    doc.ScrollMessage(kind, code, position);
  };
  // The panels beside the page change its room (a language's longer captions widen them, the
  // rulers come and go): the page is fitted again, as after a resize of the window.
  FView->OnResized = [&doc] { doc.ZoomPage(); };
  FTopHost = new qt::TQtControlHost(*FTop, this);
  FTopHost->setObjectName("rsrTop");
  FLeftHost = new qt::TQtControlHost(*FLeft, this);
  FLeftHost->setObjectName("rsrLeft");
  FCornerHost = new qt::TQtControlHost(*FCorner, this);
  FCornerHost->setObjectName("rsrCorner");
  FCornerHost->installEventFilter(this);
  FView->installEventFilter(this);
  // A release outside the square is ignored, so dragging off the corner before letting go cancels
  // the click.
  FCorner->OnMouseUp = [this](vcl::TControl*, vcl::TMouseButton button, vcl::TShiftState, int32_t x, int32_t y) {
    if (button == vcl::TMouseButton::mbLeft && x >= 0 && y >= 0 && x < FCorner->GetWidth() &&
        y < FCorner->GetHeight() && OnCornerClick)
      OnCornerClick();
  };
  // The rulers are attached before the first layout, because place() ends by having the document
  // update them.
  FDoc.SetRulerTop(FTop.get());
  FDoc.SetRulerLeft(FLeft.get());
  FDoc.SetRulerCorner(FCorner.get());
  place();
}

// The document is borrowed and must not keep pointers to rulers about to be freed. The three hosts
// are deleted by hand because Qt would delete child widgets only in the QWidget destructor, after
// the unique_ptr members are gone. The page view's host can wait for that, as it shows the
// document and not a ruler.
TRulerFrame::~TRulerFrame() {
  FDoc.SetRulerTop(nullptr);
  FDoc.SetRulerLeft(nullptr);
  FDoc.SetRulerCorner(nullptr);
  // The hosts show the rulers: they go first.
  delete FCornerHost;
  delete FLeftHost;
  delete FTopHost;
}

// The two lambdas tie the objects together: the command host keeps this frame's address and the
// frame keeps a reference to commands, so neither may be called through after the other is gone.
// The current shown state is applied at once, since the hook reports only later changes.
void TRulerFrame::Install(TMainCommands& commands) {
  commands.Host().ShowRulers = [this](bool shown) { ShowRulers(shown); };
  OnCornerClick = [&commands] { commands.rsrCornerClick(); };
  ShowRulers(commands.RulersShown());
  const QPalette palette = QApplication::palette();
  SetColours(palette.color(QPalette::Window), palette.color(QPalette::WindowText));
}

void TRulerFrame::ShowRulers(bool shown) {
  if (shown == FShown) return;
  FShown = shown;
  place();
}

void TRulerFrame::SetColours(const QColor& back, const QColor& ink) {
  for (TdtpRsBaseRuler* r : rulers()) {
    r->SetColor(toColor(back));
    r->SetScaleColor(toColor(back));
    r->SetTickColor(toColor(ink));
    r->SetFontColor(toColor(ink));
    r->Invalidate();
  }
}

std::array<TdtpRsBaseRuler*, 3> TRulerFrame::rulers() const { return {FTop.get(), FLeft.get(), FCorner.get()}; }

void TRulerFrame::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

bool TRulerFrame::eventFilter(QObject* watched, QEvent* event) {
  // The tooltip event is consumed even when the unit has no name, so no default hint appears.
  // Leave events are passed on after the repaint.
  if (watched == FCornerHost && event->type() == QEvent::ToolTip) {
    const QString hint = unitHint(FCorner->GetUnits());
    if (hint.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), hint, FCornerHost);
    return true;
  }
  // The mouse lines go with the mouse: a repaint of the rulers takes them away.
  if (watched == FView && event->type() == QEvent::Leave) {
    FTop->Invalidate();
    FLeft->Invalidate();
  }
  return QWidget::eventFilter(watched, event);
}

void TRulerFrame::place() {
  const int32_t w = width(), h = height();
  FTopHost->setVisible(FShown);
  FLeftHost->setVisible(FShown);
  FCornerHost->setVisible(FShown);
  // With the rulers hidden the page view takes the whole frame, and the ruler geometry is left as
  // it was until they show again.
  if (!FShown) {
    FView->setGeometry(0, 0, w, h);
    return;
  }
  const int32_t t = kRulerThickness;
  // A ruler's scale starts cRulerShift pixels in from its start: that much of each lies under the
  // corner, so that its zero meets the page view's edge.
  const int32_t start = t - cRulerShift;
  FTopHost->setGeometry(start, 0, std::max(0, w - start), t);
  FLeftHost->setGeometry(0, start, t, std::max(0, h - start));
  FCornerHost->setGeometry(0, 0, t, t);
  // The starts of both rulers reach under the corner, so it has to lie on top of them.
  FCornerHost->raise();
  // In an 800 x 600 frame the view gets 776 x 576 at (24, 24). In a frame narrower than 24 the
  // width stops at 0 and does not go negative.
  FView->setGeometry(t, t, std::max(0, w - t), std::max(0, h - t));
  FDoc.UpdateRulers();
}

}  // namespace vistrel::app
