/*
 * Shows one kit control inside a Qt widget and carries traffic both ways: Qt's input and resize
 * events become calls on the control, and the control's requests for repaints, scroll bars,
 * timers, messages, hints and dialogs are met with Qt's means. Painting takes two steps:
 * invalidated areas gather in FDirty and the control paints them into its own surface, which is
 * then copied to the screen. Handlers can destroy the control, which turns FControl null, or the
 * host itself, so several methods check again after calling out. Kit coordinates start inside the
 * border, widget coordinates at its outer edge.
 */
#include "platform/qt/QtControlHost.h"

#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <qdrawutil.h>
#include <cmath>

#include "platform/qt/QtCursors.h"
#include "platform/qt/QtMessages.h"

namespace vistrel::qt {
namespace {

// QRect's right() and bottom() name the last pixel inside, the kit's Right and Bottom the first
// one outside, hence the + 1: QRect(10, 20, 30, 40) has right() 39 and becomes 10, 20, 40, 60.
vcl::TRect toRect(const QRect& r) { return vcl::TRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1}; }

QRect toQRect(const vcl::TRect& r) { return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top); }

// False for a button the kit does not know, such as the back button of a mouse; result is then
// left unset and must not be read.
bool mouseButton(Qt::MouseButton button, vcl::TMouseButton& result) {
  switch (button) {
    case Qt::LeftButton:
      result = vcl::TMouseButton::mbLeft;
      return true;
    case Qt::RightButton:
      result = vcl::TMouseButton::mbRight;
      return true;
    case Qt::MiddleButton:
      result = vcl::TMouseButton::mbMiddle;
      return true;
    default:
      return false;
  }
}

// Client pixels of an event position; a fractional position belongs to the pixel it lies in.
vcl::TPoint clientPoint(const QPointF& p) {
  // Floor and not a plain cast, which rounds toward zero: -0.5 lies in pixel -1, outside the
  // client area, but a cast would put it in pixel 0.
  return vcl::TPoint{static_cast<int32_t>(std::floor(p.x())), static_cast<int32_t>(std::floor(p.y()))};
}

}  // namespace

vcl::TShiftState ShiftStateFromQt(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  vcl::TShiftState s = 0;
  if (modifiers & Qt::ShiftModifier) s |= vcl::ssShift;
  if (modifiers & Qt::ControlModifier) s |= vcl::ssCtrl;
  if (modifiers & Qt::AltModifier) s |= vcl::ssAlt;
  if (buttons & Qt::LeftButton) s |= vcl::ssLeft;
  if (buttons & Qt::RightButton) s |= vcl::ssRight;
  if (buttons & Qt::MiddleButton) s |= vcl::ssMiddle;
  return s;
}

// Ctrl with a letter types its control character (Ctrl+C is 3, Ctrl+V 22, Ctrl+X 24), whatever
// text the platform reports for it: some report the letter.
std::u16string KeyPressText(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text) {
  // Ctrl together with Alt is left to the platform's text, since on many keyboard layouts that
  // pair types ordinary characters.
  const bool ctrlOnly = (modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier);
  if (ctrlOnly && qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
    return std::u16string(1, static_cast<char16_t>(qtKey - Qt::Key_A + 1));
  return text.toStdU16String();
}

// Returns 0 for a key without a code here; keyPressEvent then sends no KeyDown but still passes on
// the text the key types. The keypad flag parts keys that Qt gives the same name: 5 is 0x35 on the
// main block and 0x65 on the keypad.
vcl::TKey VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers) {
  const bool keypad = modifiers & Qt::KeypadModifier;
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return static_cast<vcl::TKey>('A' + (qtKey - Qt::Key_A));
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
    return static_cast<vcl::TKey>((keypad ? 0x60 : '0') + (qtKey - Qt::Key_0));
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
    return static_cast<vcl::TKey>(vcl::VK_F1 + (qtKey - Qt::Key_F1));
  switch (qtKey) {
    case Qt::Key_Backspace:
      return vcl::VK_BACK;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as a key of its own; the kit gets Tab, with ssShift in the shift state.
    case Qt::Key_Backtab:
      return vcl::VK_TAB;
    case Qt::Key_Clear:
      return 0x0C;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return vcl::VK_RETURN;
    case Qt::Key_Shift:
      return 0x10;
    case Qt::Key_Control:
      return 0x11;
    case Qt::Key_Alt:
      return 0x12;
    case Qt::Key_Pause:
      return 0x13;
    case Qt::Key_CapsLock:
      return 0x14;
    case Qt::Key_Escape:
      return vcl::VK_ESCAPE;
    case Qt::Key_Space:
      return vcl::VK_SPACE;
    case Qt::Key_PageUp:
      return 0x21;
    case Qt::Key_PageDown:
      return 0x22;
    case Qt::Key_End:
      return vcl::VK_END;
    case Qt::Key_Home:
      return vcl::VK_HOME;
    case Qt::Key_Left:
      return vcl::VK_LEFT;
    case Qt::Key_Up:
      return vcl::VK_UP;
    case Qt::Key_Right:
      return vcl::VK_RIGHT;
    case Qt::Key_Down:
      return vcl::VK_DOWN;
    case Qt::Key_Print:
      return 0x2C;
    case Qt::Key_Insert:
      return 0x2D;
    case Qt::Key_Delete:
      return vcl::VK_DELETE;
    case Qt::Key_Menu:
      return 0x5D;
    case Qt::Key_Asterisk:
      return keypad ? 0x6A : 0;
    case Qt::Key_Plus:
      return keypad ? 0x6B : 0xBB;
    case Qt::Key_Minus:
      return keypad ? 0x6D : 0xBD;
    case Qt::Key_Period:
      return keypad ? 0x6E : 0xBE;
    case Qt::Key_Slash:
      return keypad ? 0x6F : 0xBF;
    case Qt::Key_Equal:
      return 0xBB;
    case Qt::Key_Comma:
      return 0xBC;
    case Qt::Key_Semicolon:
      return 0xBA;
    case Qt::Key_QuoteLeft:
      return 0xC0;
    case Qt::Key_BracketLeft:
      return 0xDB;
    case Qt::Key_Backslash:
      return 0xDC;
    case Qt::Key_BracketRight:
      return 0xDD;
    case Qt::Key_Apostrophe:
      return 0xDE;
    case Qt::Key_NumLock:
      return 0x90;
    case Qt::Key_ScrollLock:
      return 0x91;
    default:
      return 0;
  }
}

// Turns the kit's list of description and pattern pairs into Qt's form:
// "Pictures|*.bmp;*.png|All|*.*" becomes "Pictures (*.bmp *.png);;All (*.*)". A last description
// without patterns is dropped.
QString FileFilterToQt(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split('|');
  QStringList entries;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');
    // Qt takes the patterns from the last parentheses: a description that shows them already keeps
    // them, and the real ones follow.
    entries << parts[i] + " (" + patterns.simplified() + ")";
  }
  return entries.join(";;");
}

namespace {

// One reporter for all hosts, empty until SetErrorReporter fills it. The function-local static is
// built at the first call, so it does not depend on the order in which other globals are built.
std::function<void(const std::string&)>& errorReporter() {
  static std::function<void(const std::string&)> reporter;
  return reporter;
}

// Runs fn; an error it throws is reported after the running event, never passed to Qt.
template <class Fn>
bool guarded(Fn&& fn) {
  std::string message;
  try {
    fn();
    return true;
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    message = "Unknown error";
  }
  // A reporter that has been set is called right here, within the running event; only the message
  // box is queued. It runs outside the try above, so it must not throw.
  if (const auto& reporter = errorReporter()) {
    reporter(message);
  } else {
    // A box opened at once would run an event loop of its own in the middle of the paint or mouse
    // event that failed. The call is queued on the application, not on a host, so it still comes
    // when the host is gone by then.
    QMetaObject::invokeMethod(
        qApp,
        [message] {
          QMessageBox::critical(nullptr, QApplication::applicationName(), QString::fromStdString(message));
        },
        Qt::QueuedConnection);
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TQtControlHost::TQtControlHost(vcl::TCustomControl& control, QWidget* parent)
    : QWidget(parent), FControl(&control) {
  // Qt does not clear the widget before a paint, so paintEvent has to cover every pixel of the
  // area it is given.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking Qt sends moves only while a button is held, and the control would miss plain
  // hovering.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  const int32_t b = control.GetBorderWidth();
  // A control that already has a size sets the host's, with the border added on both sides:
  // 300x200 with a border of 2 makes a host of 304x204. Otherwise the host keeps its own size and
  // placeControl fits the control into it.
  if (control.GetWidth() > 0 && control.GetHeight() > 0)
    resize(control.GetWidth() + 2 * b, control.GetHeight() + 2 * b);
  placeControl();
  control.SetHost(this);
  setCursor(CursorForId(control.GetCursor()));
}

TQtControlHost::~TQtControlHost() {
  // The control may outlive the host, so it must let go of the pointer first.
  if (FControl) FControl->SetHost(nullptr);
  for (auto& [timer, running] : FTimers) delete running.timer;
  FTimers.clear();
  // The override cursor belongs to the whole application and would stay after the host is gone.
  if (FOverrideCursor) QApplication::restoreOverrideCursor();
}

void TQtControlHost::InvalidateRect(vcl::TControl& control, const vcl::TRect& rect, bool erase) {
  (void)erase;  // every paint covers its whole rectangle
  if (&control != FControl) return;
  // Clipping to the client area also means that an invalidation wholly outside it costs no paint.
  const QRect r = toQRect(rect).intersected(clientRect());
  if (r.isEmpty()) return;
  // Both records are needed: FDirty tells the control what to paint, update makes Qt call
  // paintEvent. The first is in client pixels, the second in widget pixels, shifted by the border.
  FDirty += r;  // client pixels
  update(r.translated(border(), border()));
}

void TQtControlHost::SurfaceScrolled(vcl::TControl& control, int32_t dx, int32_t dy) {
  (void)dx, (void)dy;
  // FDirty is left alone, so the control is not asked to paint: the next paintEvent just copies
  // its surface again.
  if (&control == FControl) update();
}

int32_t TQtControlHost::border() const { return FControl ? std::max(FControl->GetBorderWidth(), 0) : 0; }

// Index 0 is the horizontal bar, 1 the vertical one. The answer comes from the control's last
// report and not from the bar's isVisible, which is false as long as the host itself is hidden.
bool TQtControlHost::barShown(int index) const { return FBars[index] && FBarInfo[index].Shown(); }

// The room left for the control, with its origin at (0, 0) inside the border. A host 200 wide with
// a border of 2 and a vertical bar of 16 leaves 200 - 4 - 16 = 180. A host too small for its
// border and bars gives 0, never a negative size.
QRect TQtControlHost::clientRect() const {
  const int32_t b = border();
  const int32_t right = barShown(1) ? FBars[1]->sizeHint().width() : 0;
  const int32_t bottom = barShown(0) ? FBars[0]->sizeHint().height() : 0;
  return QRect(0, 0, std::max(width() - 2 * b - right, 0), std::max(height() - 2 * b - bottom, 0));
}

vcl::TPoint TQtControlHost::toClient(const QPointF& p) const {
  const int32_t b = border();
  return clientPoint(p - QPointF(b, b));
}

// Lays out the bars along the right and bottom edges of the client area, inside the border, and
// gives the control the rest. The bars are placed even without a control.
void TQtControlHost::placeControl() {
  const QRect r = clientRect();
  const int32_t b = border();
  for (int i = 0; i < 2; ++i) {
    if (!FBars[i]) continue;
    FBars[i]->setVisible(barShown(i));
    if (i == 0)
      FBars[i]->setGeometry(b, b + r.height(), r.width(), FBars[i]->sizeHint().height());
    else
      FBars[i]->setGeometry(b + r.width(), b, FBars[i]->sizeHint().width(), r.height());
  }
  if (!FControl) return;
  // Last, because the new size can make the control report its scroll bars again, through
  // ScrollBarChanged.
  FControl->SetBounds(0, 0, r.width(), r.height());
}

void TQtControlHost::placeBars() {
  // Cleared before placeControl, so that a bar that appears or goes during this layout can queue
  // another one.
  FBarsQueued = false;
  const QRect before = clientRect();
  placeControl();
  if (clientRect() != before) update();
}

void TQtControlHost::ScrollBarChanged(vcl::TControl& control, vcl::TScrollBarKind kind, const vcl::TScrollInfo& info) {
  if (&control != FControl) return;
  const int i = barIndex(kind);
  if (!FBars[i]) {
    // A bar is created only when it is first needed; until then a report of a hidden bar has
    // nothing to change.
    if (!info.Shown()) return;
    FBars[i] = new QScrollBar(kind == vcl::TScrollBarKind::sbHorizontal ? Qt::Horizontal : Qt::Vertical, this);
    FBars[i]->setObjectName(kind == vcl::TScrollBarKind::sbHorizontal ? "HorzScrollBar" : "VertScrollBar");
    // A click on the bar must not take the keyboard focus away from the host.
    FBars[i]->setFocusPolicy(Qt::NoFocus);
    // Hidden until placeBars has given it a place.
    FBars[i]->hide();
    QScrollBar* bar = FBars[i];
    connect(bar, &QAbstractSlider::actionTriggered, this, [this, kind](int action) { barAction(kind, action); });
    // Letting go of the thumb sends its final position and then the end of the scroll. The first
    // message may take the control or the handler away, so both are checked again for the second.
    connect(bar, &QAbstractSlider::sliderReleased, this, [this, kind, bar] {
      guarded([&] {
        if (!FControl || !OnScrollMessage) return;
        OnScrollMessage(kind, vcl::TScrollCode::scPosition, bar->sliderPosition());
        if (FControl && OnScrollMessage) OnScrollMessage(kind, vcl::TScrollCode::scEndScroll, 0);
      });
    });
  }
  // Has to be read before FBarInfo is replaced, as barShown answers from it.
  const bool wasShown = barShown(i);
  FBarInfo[i] = info;
  QScrollBar& bar = *FBars[i];
  {
    // The control already knows these values; no signal about them goes out.
    const QSignalBlocker quiet(bar);
    // The thumb's last position leaves a page minus one of the range, as the window system's does.
    bar.setRange(info.Min, std::max(info.Min, info.Max - std::max(info.Page - 1, 0)));
    bar.setPageStep(std::max(info.Page, 1));
    // A thumb being dragged is not pulled from under the pointer by the control's reports.
    if (!bar.isSliderDown()) bar.setValue(info.Pos);
  }
  // The bar takes room from the control, which resizes it and may report again: later, not
  // inside the control's own update.
  if (barShown(i) != wasShown && !FBarsQueued) {
    FBarsQueued = true;
    QMetaObject::invokeMethod(this, [this] { placeBars(); }, Qt::QueuedConnection);
  }
}

void TQtControlHost::barAction(vcl::TScrollBarKind kind, int action) {
  using A = QAbstractSlider::SliderAction;
  vcl::TScrollCode code;
  switch (action) {
    case A::SliderSingleStepSub: code = vcl::TScrollCode::scLineUp; break;
    case A::SliderSingleStepAdd: code = vcl::TScrollCode::scLineDown; break;
    case A::SliderPageStepSub: code = vcl::TScrollCode::scPageUp; break;
    case A::SliderPageStepAdd: code = vcl::TScrollCode::scPageDown; break;
    case A::SliderToMinimum: code = vcl::TScrollCode::scTop; break;
    case A::SliderToMaximum: code = vcl::TScrollCode::scBottom; break;
    case A::SliderMove: code = vcl::TScrollCode::scTrack; break;
    default: return;
  }
  QScrollBar* bar = FBars[barIndex(kind)];
  // When actionTriggered arrives, Qt has already moved the slider position by the action but has
  // not yet made it the bar's value. That is why the position can still be replaced below.
  const int position = bar->sliderPosition();
  guarded([&] {
    if (FControl && OnScrollMessage) OnScrollMessage(kind, code, position);
  });
  // The control decides where the thumb goes; a dragged thumb stays under the pointer.
  if (code != vcl::TScrollCode::scTrack) bar->setSliderPosition(FBarInfo[barIndex(kind)].Pos);
}

void TQtControlHost::SurfaceChanged(vcl::TControl& control, const vcl::TRect& rect) {
  // As in SurfaceScrolled, the surface is only copied again and the control does not paint.
  if (&control == FControl) update(toQRect(rect).translated(border(), border()));
}

// Qt stacks override cursors. The host keeps at most one entry there, which FOverrideCursor
// records: a further cursor replaces that entry and does not add one, so a single restore brings
// the former cursor back.
void TQtControlHost::SetScreenCursor(vcl::TCursor cursor) {
  if (cursor == vcl::crDefault) {
    if (FOverrideCursor) QApplication::restoreOverrideCursor();
    FOverrideCursor = false;
    return;
  }
  if (FOverrideCursor)
    QApplication::changeOverrideCursor(CursorForId(cursor));
  else
    QApplication::setOverrideCursor(CursorForId(cursor));
  FOverrideCursor = true;
}

void TQtControlHost::ControlCursorChanged(vcl::TControl& control) {
  if (&control == FControl) setCursor(CursorForId(control.GetCursor()));
}

void TQtControlHost::ShowHint(vcl::TControl& control, const std::string& text, vcl::TPoint clientPos) {
  if (&control != FControl) return;
  // Made at the first hint and kept for later ones; as a child of the host it is deleted with it.
  if (!FHintWindow) {
    FHintWindow = new QLabel(this, Qt::ToolTip | Qt::FramelessWindowHint);
    FHintWindow->setObjectName("HintWindow");
    FHintWindow->setWordWrap(true);
    FHintWindow->setMargin(2);
    FHintWindow->setFrameShape(QFrame::Box);
    // The kit's hint colour, $E0FFFF: a pale yellow.
    QPalette palette = FHintWindow->palette();
    palette.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xE0));
    palette.setColor(QPalette::WindowText, Qt::black);
    FHintWindow->setPalette(palette);
    FHintWindow->setAutoFillBackground(true);
  }
  const QPoint at = mapToGlobal(QPoint(clientPos.X + border(), clientPos.Y + border()));
  const QScreen* screen = QGuiApplication::screenAt(at);
  // A point that lies on no screen falls back to the host's own screen, and without one the limit
  // is 640.
  if (!screen) screen = this->screen();
  // At most half the screen wide; a longer text wraps.
  const int most = std::max(screen ? screen->geometry().width() / 2 : 640, 1);
  FHintWindow->setText(QString::fromStdString(text));
  FHintWindow->setMaximumWidth(most);
  // Needs the text and the width limit set before it, since the size is worked out from both.
  FHintWindow->adjustSize();
  FHintWindow->move(at);
  FHintWindow->show();
  FHintWindow->raise();
}

void TQtControlHost::HideHint(vcl::TControl& control) {
  if (&control == FControl && FHintWindow) FHintWindow->hide();
}


// Applies to every host. An empty function brings the message box back.
void TQtControlHost::SetErrorReporter(std::function<void(const std::string& message)> reporter) {
  errorReporter() = std::move(reporter);
}

// Events for this widget pass through here, so an error thrown in a handler below ends in guarded
// and does not unwind through Qt. An event that failed counts as handled.
bool TQtControlHost::event(QEvent* event) {
  bool handled = false;
  if (!guarded([&] { handled = QWidget::event(event); })) return true;
  return handled;
}

// Starting a timer that already runs restarts the same QTimer with the current interval. The kit's
// timer is held by its bare address, so it must be stopped, or its owner reported to
// ControlDestroyed, before it goes away.
void TQtControlHost::StartTimer(vcl::TTimer& timer) {
  auto it = FTimers.find(&timer);
  if (it == FTimers.end()) {
    auto* qtimer = new QTimer(this);
    vcl::TTimer* kitTimer = &timer;
    connect(qtimer, &QTimer::timeout, this, [kitTimer] { guarded([kitTimer] { kitTimer->Fire(); }); });
    it = FTimers.emplace(&timer, TRunningTimer{&timer.Owner(), qtimer}).first;
  }
  // The kit's interval is unsigned and Qt's is an int: 3000000000 is cut to 2147483647 and does
  // not turn negative.
  it->second.timer->start(static_cast<int>(std::min<uint32_t>(timer.GetInterval(), INT32_MAX)));
}

void TQtControlHost::StopTimer(vcl::TTimer& timer) {
  const auto it = FTimers.find(&timer);
  if (it == FTimers.end()) return;
  // The timer may be stopped from inside its own tick: the QTimer goes later.
  QTimer* qtimer = it->second.timer;
  qtimer->stop();
  qtimer->disconnect();
  qtimer->deleteLater();
  // With the entry gone, a StartTimer from inside the same tick makes a new QTimer and does not
  // revive the one about to be deleted.
  FTimers.erase(it);
}

void TQtControlHost::PostMessage(vcl::TControl& control, const vcl::TMessage& msg) {
  // Control and message wait here until the event loop turns; one queued call delivers the whole
  // batch, however many are posted before it.
  FPosted.push_back(TPosted{&control, msg});
  if (FDeliveryQueued) return;
  FDeliveryQueued = true;
  QMetaObject::invokeMethod(
      this, [this] { DeliverPosted(); }, Qt::QueuedConnection);
}

void TQtControlHost::DeliverPosted() {
  // Cleared first, so that a message posted by a handler queues a delivery of its own.
  FDeliveryQueued = false;
  // Messages posted while these are handled wait for the next turn of the loop.
  size_t count = FPosted.size();
  const QPointer<TQtControlHost> self(this);
  // The queue can shrink while a handler runs, as ControlDestroyed removes the messages of a dying
  // control; the count alone would not do.
  while (count-- > 0 && !FPosted.empty()) {
    TPosted posted = FPosted.front();
    // Taken out before it is handled, because the handler may post, remove messages or run the
    // event loop and so change the queue.
    FPosted.pop_front();
    // Each message is guarded by itself: one that throws is reported and the next is still
    // delivered.
    guarded([&posted] { posted.control->Dispatch(posted.msg); });
    // The handler deleted the host and FPosted with it.
    if (!self) return;
  }
}

void TQtControlHost::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

int TQtControlHost::MessageDlg(const std::string& text, vcl::TMsgDlgType type, vcl::TMsgDlgButtons buttons) {
  // The kit's notes and questions in the program's box, in the user's language, where it has the buttons.
  const bool yesNo = buttons == (vcl::mbYes | vcl::mbNo), okOnly = buttons == vcl::mbOK;
  if ((yesNo || okOnly) && type != vcl::TMsgDlgType::mtCustom) {
    const TMessageKind kind = type == vcl::TMsgDlgType::mtError         ? TMessageKind::mkError
                              : type == vcl::TMsgDlgType::mtInformation  ? TMessageKind::mkInformation
                              : type == vcl::TMsgDlgType::mtConfirmation ? TMessageKind::mkConfirmation
                                                                          : TMessageKind::mkWarning;
    const bool yes = ProgramMessage(this, kind, yesNo ? TMessageButtons::mbYesNo : TMessageButtons::mbOK, text);
    return yesNo ? (yes ? vcl::mrYes : vcl::mrNo) : (yes ? vcl::mrOk : vcl::mrCancel);
  }
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString title = QApplication::applicationName();
  switch (type) {
    case vcl::TMsgDlgType::mtWarning:
      icon = QMessageBox::Warning, title = "Warning";
      break;
    case vcl::TMsgDlgType::mtError:
      icon = QMessageBox::Critical, title = "Error";
      break;
    case vcl::TMsgDlgType::mtInformation:
      icon = QMessageBox::Information, title = "Information";
      break;
    case vcl::TMsgDlgType::mtConfirmation:
      icon = QMessageBox::Question, title = "Confirm";
      break;
    case vcl::TMsgDlgType::mtCustom:
      break;
  }
  QMessageBox::StandardButtons qtButtons;
  if (buttons & vcl::mbYes) qtButtons |= QMessageBox::Yes;
  if (buttons & vcl::mbNo) qtButtons |= QMessageBox::No;
  if (buttons & vcl::mbOK) qtButtons |= QMessageBox::Ok;
  if (buttons & vcl::mbCancel) qtButtons |= QMessageBox::Cancel;
  // A set with none of the four known buttons still gets one to close the box with.
  if (!qtButtons) qtButtons = QMessageBox::Ok;
  QMessageBox box(icon, title, QString::fromStdString(text), qtButtons, this);
  switch (box.exec()) {
    case QMessageBox::Yes:
      return vcl::mrYes;
    case QMessageBox::No:
      return vcl::mrNo;
    case QMessageBox::Ok:
      return vcl::mrOk;
    case QMessageBox::Cancel:
      return vcl::mrCancel;
    default:
      return vcl::mrCancel;  // closed without a button
  }
}

// fileName goes in as the dialog's starting point and is changed only when a file is chosen.
bool TQtControlHost::OpenPictureDialog(const std::string& filter, std::string& fileName) {
  const QString chosen =
      QFileDialog::getOpenFileName(this, "Open", QString::fromStdString(fileName), FileFilterToQt(filter));
  if (chosen.isEmpty()) return false;
  fileName = chosen.toStdString();
  return true;
}

// Timers and messages are cleared for whichever control is named, because they may belong to one
// other than FControl. Left behind, they would later call into a destroyed object.
void TQtControlHost::ControlDestroyed(vcl::TControl& control) {
  for (auto it = FTimers.begin(); it != FTimers.end();) {
    if (it->second.owner == &control) {
      it->second.timer->stop();
      it->second.timer->disconnect();
      // The control may be destroyed from inside a tick of this very timer, so the QTimer is
      // deleted later, as in StopTimer.
      it->second.timer->deleteLater();
      it = FTimers.erase(it);
    } else {
      ++it;
    }
  }
  std::erase_if(FPosted, [&](const TPosted& p) { return p.control == &control; });
  if (&control == FControl) {
    FControl = nullptr;
    FDirty = QRegion();
    update();
  }
}

// On return the control's surface is up to date; the screen follows with the next paintEvent,
// which update asks for.
void TQtControlHost::UpdateNow(vcl::TControl& control) {
  if (&control != FControl) return;
  PaintDirty();
  update();
}

bool TQtControlHost::GetCursorPos(vcl::TControl& control, vcl::TPoint& clientPos) {
  if (&control != FControl) return false;
  const QPoint p = mapFromGlobal(QCursor::pos());
  // Not clipped: left of or above the client area the result is negative.
  clientPos = vcl::TPoint{p.x() - border(), p.y() - border()};
  return true;
}

int32_t TQtControlHost::WheelScrollLines() { return QApplication::wheelScrollLines(); }

void TQtControlHost::SetFocus(vcl::TControl& control) {
  if (&control == FControl) setFocus(Qt::OtherFocusReason);
}

void TQtControlHost::PaintDirty() {
  if (!FControl || FDirty.isEmpty()) return;
  // The region is copied and cleared before painting starts, so an area the control invalidates
  // while it paints goes into the new FDirty and is kept for the next round.
  const QRegion dirty = FDirty;
  FDirty = QRegion();
  for (const QRect& r : dirty) {
    if (!FControl) return;  // a paint took the control away
    FControl->PaintWindow(toRect(r));
  }
}

// ---------------------------------------------------------------------------------------------
// Qt events

void TQtControlHost::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  if (!FControl) {
    painter.fillRect(event->rect(), palette().window());
    return;
  }
  // Before the surface is looked at, because painting fills it and may also take the control away.
  PaintDirty();
  if (!FControl) return;  // the paint took the control away
  gr32::TBitmap32& surface = FControl->GetSurface();
  const int w = surface.GetWidth();
  const int h = surface.GetHeight();
  const int b = border();
  const QRect client(b, b, w, h);
  if (w > 0 && h > 0) {
    // The screen ignores the surface's alpha, as the window system does with a 32-bit surface
    // (copying pen modes leave it 0), so the bytes are shown as RGB32.
    const QImage image(reinterpret_cast<const uchar*>(surface.GetBits()), w, h, w * 4, QImage::Format_RGB32);
    // The image wraps the surface's bytes without copying them. Widget and image pixels differ by
    // the border: with a border of 2, widget pixel (12, 7) shows image pixel (10, 5).
    for (const QRect& r : event->region().intersected(client))
      painter.drawImage(r.topLeft(), image, r.translated(-b, -b));
  }
  // Whatever the surface does not cover, such as the corner between two bars, gets the window
  // colour; the border's frame is drawn over that.
  const QRegion outside = event->region().subtracted(client);
  for (const QRect& r : outside) painter.fillRect(r, palette().window());
  if (b > 0) qDrawShadePanel(&painter, rect(), palette(), true, b);
}

void TQtControlHost::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeControl();
  // Called after placeControl, so the handler finds the control at its new size.
  if (OnResized && event->size() != event->oldSize()) OnResized();
}

// When this is false the handlers below pass the event to QWidget, whose mouse, wheel and key
// handlers ignore it, so that it goes on to the parent widget.
bool TQtControlHost::AcceptsInput() const {
  return FControl && FControl->GetEnabled() && FControl->GetVisible();
}

void TQtControlHost::mousePressEvent(QMouseEvent* event) {
  vcl::TMouseButton button;
  if (!AcceptsInput() || !mouseButton(event->button(), button)) return QWidget::mousePressEvent(event);
  const vcl::TPoint p = toClient(event->position());
  // At a press Qt's buttons() already holds the pressed button; at a release it no longer holds
  // the released one. The kit's shift state follows both.
  FControl->MouseDown(button, ShiftStateFromQt(event->modifiers(), event->buttons()), p.X, p.Y);
}

void TQtControlHost::mouseReleaseEvent(QMouseEvent* event) {
  vcl::TMouseButton button;
  if (!AcceptsInput() || !mouseButton(event->button(), button)) return QWidget::mouseReleaseEvent(event);
  const vcl::TPoint p = toClient(event->position());
  FControl->MouseUp(button, ShiftStateFromQt(event->modifiers(), event->buttons()), p.X, p.Y);
}

void TQtControlHost::mouseDoubleClickEvent(QMouseEvent* event) {
  vcl::TMouseButton button;
  if (!AcceptsInput() || !mouseButton(event->button(), button)) return QWidget::mouseDoubleClickEvent(event);
  // As on the window system: the second press of a double click is a press marked ssDouble,
  // preceded by DblClick for the left button.
  const vcl::TPoint p = toClient(event->position());
  const QPointer<TQtControlHost> self(this);
  if (button == vcl::TMouseButton::mbLeft) {
    FControl->DblClick();
    // DblClick may have closed the host or disabled the control; the press must then not follow.
    if (!self || !AcceptsInput()) return;
  }
  FControl->MouseDown(button, ShiftStateFromQt(event->modifiers(), event->buttons()) | vcl::ssDouble, p.X,
                      p.Y);
}

void TQtControlHost::mouseMoveEvent(QMouseEvent* event) {
  if (!AcceptsInput()) return QWidget::mouseMoveEvent(event);
  const vcl::TPoint p = toClient(event->position());
  FControl->MouseMove(ShiftStateFromQt(event->modifiers(), event->buttons()), p.X, p.Y);
}

void TQtControlHost::wheelEvent(QWheelEvent* event) {
  // Only vertical turning counts, 120 for one notch of a common wheel. A purely sideways turn has
  // a delta of 0 and is left to QWidget.
  const int delta = event->angleDelta().y();
  if (!AcceptsInput() || delta == 0) return QWidget::wheelEvent(event);
  const vcl::TPoint p = toClient(event->position());
  // A turn the control does not use is ignored, so that a scrolling parent can take it.
  if (FControl->DoMouseWheel(ShiftStateFromQt(event->modifiers(), event->buttons()), delta, p))
    event->accept();
  else
    event->ignore();
}

void TQtControlHost::keyPressEvent(QKeyEvent* event) {
  if (!AcceptsInput()) return QWidget::keyPressEvent(event);
  const QPointer<TQtControlHost> self(this);
  vcl::TKey key = VirtualKeyFromQt(event->key(), event->modifiers());
  if (key != 0) {
    FControl->KeyDown(key, ShiftStateFromQt(event->modifiers(), Qt::NoButton));
    // After each call the host may be gone or the control disabled, and the rest of the key is
    // dropped.
    if (!self || !AcceptsInput()) return;
  }
  // One KeyPress for each UTF-16 unit: a character above U+FFFF comes as two calls, and a key
  // without text makes none.
  for (char16_t c : KeyPressText(event->key(), event->modifiers(), event->text())) {
    FControl->KeyPress(c);
    if (!self || !AcceptsInput()) return;
  }
  event->accept();
}

void TQtControlHost::keyReleaseEvent(QKeyEvent* event) {
  // A held key repeats its press only, as on the window system.
  if (!AcceptsInput() || event->isAutoRepeat()) return QWidget::keyReleaseEvent(event);
  vcl::TKey key = VirtualKeyFromQt(event->key(), event->modifiers());
  if (key != 0) FControl->KeyUp(key, ShiftStateFromQt(event->modifiers(), Qt::NoButton));
  event->accept();
}

void TQtControlHost::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  if (AcceptsInput()) FControl->MouseEnter();
}

void TQtControlHost::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  if (AcceptsInput()) FControl->MouseLeave();
}

// Refusing to move the focus makes Qt hand Tab and Shift+Tab to keyPressEvent, so the control gets
// them like other keys.
bool TQtControlHost::focusNextPrevChild(bool next) {
  (void)next;
  return false;
}

}  // namespace vistrel::qt
