/*
 * Lets the user take one colour from the screen. Run either shows TScreenForm over a copy of the
 * screen or, on Wayland, asks the desktop portal over D-Bus. Both ways wait in a local event loop,
 * so Run returns only when the pick is over, while other events of the program go on being
 * handled. A taken colour reaches the caller through OnPress, and the result only says whether
 * there was one.
 */
#include "editors/colour/ScreenPicker.h"

#include <QCloseEvent>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>

#include <cmath>

#include "editors/colour/ColorValues.h"
#include "editors/colour/HexEdit.h"
#include "editors/colour/PaletteFile.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtMessages.h"
#include "platform/qt/QtStrings.h"
#include "platform/vcl/Controls.h"

namespace vistrel::editors {
namespace {

constexpr vcl::TCursor kPickerCursor = 13;

using qt::lc;

void fillPreview(QWidget& preview, vcl::TColor color) {
  QPalette palette = preview.palette();
  palette.setColor(QPalette::Window, ToQColor(color));
  palette.setColor(QPalette::WindowText, Qt::black);  // the single border
  preview.setPalette(palette);
}

}  // namespace

// The portal answers a request with a signal on an object of its own.
class TPortalResponse : public QObject {
  Q_OBJECT

 public:
  // Anything but 0 means no colour; the portal sends 0 for success.
  uint Code = 2;
  bool Answered = false;
  vcl::TColor Color = vcl::clBlack;
  std::function<void()> OnAnswer;

 public Q_SLOTS:
  void response(uint code, const QVariantMap& results) {
    Code = code;
    Answered = true;
    const QVariant value = results.value("color");
    if (code == 0 && value.canConvert<QDBusArgument>()) {
      const QDBusArgument argument = value.value<QDBusArgument>();
      double r = 0, g = 0, b = 0;
      argument.beginStructure();
      // The colour comes as a structure of three doubles from 0 to 1, read in the order red,
      // green, blue; 0.2 becomes 51.
      argument >> r >> g >> b;
      argument.endStructure();
      auto byte = [](double v) { return static_cast<int>(std::nearbyint(std::clamp(v, 0.0, 1.0) * 255.0)); };
      Color = RgbColor(byte(r), byte(g), byte(b));
    } else if (code == 0) {
      Code = 2;  // an answer without a colour takes nothing
    }
    // Called last, since it ends the wait and runPortal then reads Code and Color.
    if (OnAnswer) OnAnswer();
  }
};

// Replaces the marks in one pass: red with "RGB(%r, %g, %b)" gives "RGB(255, 0, 0)". The extra ++i
// steps over the letter, and continue goes on with the outer loop. An unknown mark or a "%" at the
// end is copied as it stands.
std::string PickerHintText(const std::string& format, vcl::TColor color) {
  const vcl::TColor rgb = vcl::ColorToRGB(color);
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      switch (format[i + 1]) {
        case 'r':
          out += std::to_string(rgb & 0xFF), ++i;
          continue;
        case 'g':
          out += std::to_string((rgb >> 8) & 0xFF), ++i;
          continue;
        case 'b':
          out += std::to_string((rgb >> 16) & 0xFF), ++i;
          continue;
        case 'h':
          out += HexTextOf(rgb), ++i;
          continue;
        default:
          break;
      }
    }
    out += format[i];
  }
  return out;
}

TScreenForm::TScreenForm(QImage shot, QRect previewRect, vcl::TColor start)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      FShot(std::move(shot)) {
  setObjectName("ScreenForm");
  setWindowTitle(lc("colourPickCaption"));
  // paintEvent covers the window with the copy, so Qt need not erase the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setWindowModality(Qt::ApplicationModal);
  // Without tracking, moves would arrive only while a button is held, and the preview would not
  // follow the pointer.
  setMouseTracking(true);
  // The pipette is registered as the screen window's own cursor; a pick shows the cross over it.
  vcl::InstallScreenCursor(kPickerCursor, "PickerCursor");
  setCursor(Qt::CrossCursor);
  FHintFormat = lang::LangConstant("colourPickHint");

  auto* preview = new QFrame(this);
  preview->setObjectName("pickPreview");
  preview->setFrameShape(QFrame::Box);
  preview->setAutoFillBackground(true);
  preview->setGeometry(previewRect);
  FPreview = preview;
  fillPreview(*FPreview, start);

  FHint = new QLabel(this);
  FHint->setObjectName("pickHint");
  FHint->setAutoFillBackground(true);
  FHint->setFrameShape(QFrame::Box);
  FHint->setMargin(3);
  FHint->hide();
}

vcl::TColor TScreenForm::ColorAt(QPoint at) const {
  const qreal ratio = FShot.devicePixelRatio() > 0 ? FShot.devicePixelRatio() : 1.0;
  // Window points are logical while the copy is in device pixels: at a ratio of 1.5 the point
  // (100, 40) reads pixel (150, 60).
  const QPoint pixel(static_cast<int>(at.x() * ratio), static_cast<int>(at.y() * ratio));
  if (!FShot.valid(pixel)) return vcl::clBlack;
  const QRgb rgb = FShot.pixel(pixel);
  return RgbColor(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

void TScreenForm::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(QPoint(0, 0), FShot);
}

void TScreenForm::showColor(vcl::TColor color, QPoint at) {
  fillPreview(*FPreview, color);
  FHint->setText(QString::fromStdString(PickerHintText(FHintFormat, color)));
  FHint->adjustSize();
  // Beside the pointer, kept on the screen.
  QPoint place = at + QPoint(16, 16);
  // In a window 1920 wide, with the pointer at 1900 and a hint of 120, the right side would end at
  // 2036, so the hint moves to 1764, left of the pointer. The size must be settled by adjustSize
  // before this.
  if (place.x() + FHint->width() > width()) place.setX(at.x() - 16 - FHint->width());
  if (place.y() + FHint->height() > height()) place.setY(at.y() - 16 - FHint->height());
  FHint->move(place);
  FHint->show();
}

void TScreenForm::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const vcl::TColor color = ColorAt(at);
  showColor(color, at);
  if (OnMove) OnMove(color);
}

void TScreenForm::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const vcl::TColor color = ColorAt(at);
  showColor(color, at);
  // The press takes the colour, but the window stays until the release, so that the release does
  // not reach whatever lies beneath.
  FTaken = true;
  FPressed = true;
  if (OnPress) OnPress(color);
}

void TScreenForm::mouseReleaseEvent(QMouseEvent*) {
  // A release without a press here, as from a button already down when the window opened, does not
  // close it.
  if (FPressed) close();
}

void TScreenForm::keyPressEvent(QKeyEvent* event) {
  // Escape leaves FTaken alone, so without an earlier press Run answers false.
  if (event->key() == Qt::Key_Escape)
    close();
  else
    QWidget::keyPressEvent(event);
}

void TScreenForm::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  // This ends the loop in Run, whichever way the window was closed.
  if (OnClose) OnClose();
}

// The constant names a language text, not the text itself; parent matters only for the message
// box.
void TScreenPicker::tell(QWidget* parent, const char* constant) {
  const QString text = lc(constant);
  if (OnMessage)
    OnMessage(text);
  else
    qt::ProgramInformation(parent, text.toStdString());
}

bool TScreenPicker::Run(QRect preview, vcl::TColor current, QWidget* parent) {
  // The local event loop lets the user reach the caller again during a pick; a second call is
  // turned away here.
  if (FRunning) return false;
  FRunning = true;
  // Resets FRunning on every return below, the early ones included.
  struct TRunningBack {
    bool& Running;
    ~TRunningBack() { Running = false; }
  } back{FRunning};

  const QString platform = PlatformName.isEmpty() ? QGuiApplication::platformName() : PlatformName;
  if (platform.startsWith("wayland")) return runPortal(parent);

  QScreen* screen = QGuiApplication::primaryScreen();
  QImage shot;
  // The copy must be taken before the form shows, or the form would be in it.
  if (screen) shot = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
  if (shot.isNull()) {
    tell(parent, "colourPickNoScreen");
    return false;
  }
  const QRect area = screen->geometry();
  // From global to window coordinates: on a screen starting at (1920, 0) a swatch at (2000, 100)
  // lies at (80, 100).
  TScreenForm form(shot, preview.translated(-area.topLeft()), current);
  form.OnMove = OnMove;
  form.OnPress = OnPress;
  QEventLoop loop;
  form.OnClose = [&loop] { loop.quit(); };
  form.setGeometry(area);
  form.showFullScreen();
  form.raise();
  form.activateWindow();
  form.grabKeyboard();
  // The zero timer fires only once the loop runs, so OnShown may close the form; with the form as
  // context it is dropped if the form goes first.
  if (OnShown) QTimer::singleShot(0, &form, [this, &form] { OnShown(form); });
  // If the form has already closed, its quit came before exec and would be lost, and the loop
  // would wait for ever.
  if (form.isVisible()) loop.exec();
  form.releaseKeyboard();
  return form.Taken();
}

bool TScreenPicker::runPortal(QWidget* parent) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  const QString service = "org.freedesktop.portal.Desktop";
  if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(service).value()) {
    tell(parent, "colourPickNotAllowed");
    return false;
  }
  // Subscribe before asking, on the path the portal will use, so that a quick answer is not lost.
  const QString token = QString("vistrel%1").arg(QRandomGenerator::global()->generate());
  // The portal builds its request path from the caller's bus name without the colon and with dots
  // as underscores: ":1.42" becomes "1_42".
  QString sender = bus.baseService().mid(1);
  sender.replace('.', '_');
  const QString requestPath = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
  TPortalResponse answer;
  QEventLoop loop;
  answer.OnAnswer = [&loop] { loop.quit(); };
  bus.connect(service, requestPath, "org.freedesktop.portal.Request", "Response", &answer,
              SLOT(response(uint, QVariantMap)));
  QDBusMessage call = QDBusMessage::createMethodCall(service, "/org/freedesktop/portal/desktop",
                                                     "org.freedesktop.portal.Screenshot", "PickColor");
  call << QString() << QVariantMap{{"handle_token", token}};
  // This reply brings only the request's path; the colour follows in the Response signal.
  const QDBusReply<QDBusObjectPath> reply = bus.call(call);
  if (!reply.isValid()) {
    tell(parent, "colourPickNotAllowed");
    return false;
  }
  // A portal may use a path of its own instead of the expected one, so that one is listened to as
  // well.
  if (reply.value().path() != requestPath)
    bus.connect(service, reply.value().path(), "org.freedesktop.portal.Request", "Response", &answer,
                SLOT(response(uint, QVariantMap)));
  // An answer already in has spent its quit, and exec would then wait for a second one.
  if (!answer.Answered) loop.exec();
  // A cancelled pick ends here without a message.
  if (answer.Code != 0) return false;
  if (OnPress) OnPress(answer.Color);
  return true;
}

}  // namespace vistrel::editors

#include "ScreenPicker.moc"
