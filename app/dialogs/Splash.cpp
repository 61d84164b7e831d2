/*
 * Shows one dialog that serves as the start-up splash or as the About box. FState holds the logic
 * and reaches the dialog through callbacks: OnProgress moves the bar, and the function given at
 * construction closes the dialog. Its time comes from the clock passed in or, without one, from a
 * Qt timer clock made here. The constructor builds the widgets and starts FState, the first
 * showEvent asks it what to display, and done informs it of the closing.
 */
#include "app/dialogs/Splash.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/lang/LangManager.h"
#include "platform/qt/QtStrings.h"
#include "platform/rtl/WebAddress.h"

namespace vistrel::app {

namespace {

using qt::qs;

// FOwner is the context of each callback, so once it is destroyed a pending tick or delayed call
// is dropped instead of run.
class TQtSplashClock : public ISplashClock {
 public:
  // owner becomes the parent of FTimer, which is also a member here. The clock must therefore go
  // before owner, or owner would delete the timer itself.
  explicit TQtSplashClock(QObject* owner) : FTimer(owner), FOwner(owner) {}
  void StartTimer(int32_t intervalMs, std::function<void()> tick) override {
    // Without this a second StartTimer would add its tick to the earlier one, and each timeout
    // would run both.
    QObject::disconnect(&FTimer, nullptr, nullptr, nullptr);
    QObject::connect(&FTimer, &QTimer::timeout, FOwner, [tick] { tick(); });
    FTimer.start(intervalMs);
  }
  void StopTimer() override { FTimer.stop(); }
  void CallAfter(int32_t ms, std::function<void()> done) override { QTimer::singleShot(ms, FOwner, [done] { done(); }); }

 private:
  QTimer FTimer;
  QObject* FOwner;
};

// The splash's bar in the palette's colours. The style's own bar, drawn with gradients and rounded
// ends at each of the splash's 25 steps, was a sixth of the start's CPU.
class TSplashGauge final : public QProgressBar {
 public:
  // Qt no longer clears the area before painting, so paintEvent must cover it all, as its first
  // fillRect does.
  explicit TSplashGauge(QWidget* parent) : QProgressBar(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QRect whole = rect();
    p.fillRect(whole, palette().color(QPalette::Base));
    const int span = maximum() - minimum();
    // The product is taken in 64 bits before the division; width 300, range 0 to 100 and value 50
    // give 150. An empty range gives no filled part and avoids dividing by zero.
    const int done = span > 0 ? static_cast<int>(int64_t(whole.width()) * (value() - minimum()) / span) : 0;
    p.fillRect(QRect(0, 0, done, whole.height()), palette().color(QPalette::Highlight));
    p.setPen(palette().color(QPalette::Mid));
    // A one-pixel outline reaches one pixel past the rectangle's width and height, hence the
    // shrinking by 1.
    p.drawRect(whole.adjusted(0, 0, -1, -1));
  }
};

void showLink(QLabel* label, const TSplashLink& link) {
  if (link.Target.empty()) {
    // Not a web address: shown as it stands, opening nothing.
    label->setTextFormat(Qt::PlainText);
    label->setText(qs(link.Text));
    return;
  }
  label->setTextFormat(Qt::RichText);
  // Both parts are escaped, since a quote in Target would end the attribute and a "<" in Text
  // would start a tag. The two-argument arg fills both in one pass, so "%20" in an address is not
  // taken for a placeholder.
  label->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(qs(link.Target).toHtmlEscaped(), qs(link.Text).toHtmlEscaped()));
}

}  // namespace

QPixmap SplashPicture() {
  QPixmap pixmap(kSplashWidth, kSplashPictureHeight);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, kSplashWidth, kSplashPictureHeight);
  sky.setColorAt(0, QColor(0x16, 0x2c, 0x4f));
  sky.setColorAt(1, QColor(0x2f, 0x6d, 0x9e));
  painter.fillRect(pixmap.rect(), sky);
  // Three cards fanned out on the right.
  const QColor cards[] = {QColor(0xf2, 0xc1, 0x4e), QColor(0xe9, 0xee, 0xf3), QColor(0xff, 0xff, 0xff)};
  for (int i = 0; i < 3; ++i) {
    painter.save();
    painter.translate(322, 64);
    // The cards turn by -18, -6 and 6 degrees about (322, 64), the last on top; save and restore
    // keep the turns from adding up.
    painter.rotate(-18 + 12 * i);
    painter.setPen(QPen(QColor(0, 0, 0, 60), 1));
    painter.setBrush(cards[i]);
    painter.drawRoundedRect(QRectF(-54, -30, 108, 60), 4, 4);
    painter.restore();
  }
  painter.setPen(QColor(0x2f, 0x6d, 0x9e));
  painter.drawLine(QPointF(296, 70), QPointF(350, 80));
  painter.drawLine(QPointF(298, 79), QPointF(338, 86));
  QFont title = painter.font();
  title.setPixelSize(40);
  title.setBold(true);
  painter.setFont(title);
  painter.setPen(Qt::white);
  painter.drawText(QRect(24, 30, 240, 52), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Vistrel"));
  painter.end();
  return pixmap;
}

// FOwnClock must be declared before FState in the class, because members are built in that order
// and FState takes a reference to the clock. A clock passed in is not owned and must outlive the
// dialog.
Tspls::Tspls(int32_t height, ISplashClock* clock, QWidget* parent)
    : QDialog(parent),
      FOwnClock(clock ? nullptr : std::make_unique<TQtSplashClock>(this)),
      FState(height, clock ? *clock : *FOwnClock, [this] { reject(); }) {
  setObjectName("spls");
  setWindowTitle(QStringLiteral("Vistrel"));
  setFixedSize(kSplashWidth, height);
  setModal(true);
  if (!FState.IsAbout()) setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  else setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

  Image1 = new QLabel(this);
  Image1->setGeometry(0, 0, kSplashWidth, kSplashPictureHeight);
  Image1->setPixmap(SplashPicture());
  Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  pgb1 = new TSplashGauge(this);
  pgb1->setRange(0, 100);
  pgb1->setTextVisible(false);
  pgb1->setGeometry(16, 128, kSplashWidth - 32, 8);

  stranslated1 = new QLabel(this);
  stranslated1->setObjectName("stranslated1");
  stranslated1->setText(qs(lang::LangConstant("spls.stranslated1.Caption")));

  FAboutPanel = new QWidget(this);
  FAboutPanel->setGeometry(0, kAboutPictureHeight, kSplashWidth, kAboutHeight - kAboutPictureHeight);
  auto* column = new QVBoxLayout(FAboutPanel);
  column->setContentsMargins(12, 8, 12, 10);
  sLabelFX3 = new QLabel(qs(lang::LangConstant("spls.sLabelFX3.Caption")));
  QFont heading = sLabelFX3->font();
  heading.setBold(true);
  sLabelFX3->setFont(heading);
  column->addWidget(sLabelFX3);
  auto* links = new QGridLayout;
  sLabel6 = new QLabel;
  sWebLabel1 = new QLabel;
  sLabel7 = new QLabel;
  sWebLabel2 = new QLabel;
  for (QLabel* link : {sWebLabel1, sWebLabel2}) {
    // With this off, a click emits linkActivated instead of opening the address, so it passes
    // through openLink's check.
    link->setOpenExternalLinks(false);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(link, &QLabel::linkActivated, this, [this](const QString& address) { openLink(address); });
  }
  links->addWidget(sLabel6, 0, 0);
  links->addWidget(sWebLabel1, 0, 1);
  links->addWidget(sLabel7, 1, 0);
  links->addWidget(sWebLabel2, 1, 1);
  links->setColumnStretch(1, 1);
  column->addLayout(links);
  sMemo1 = new QPlainTextEdit;
  sMemo1->setReadOnly(true);
  sMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  sMemo1->setPlainText(qs(lang::LangConstant("spls.sMemo1.Text")));
  column->addWidget(sMemo1, 1);
  auto* bottom = new QHBoxLayout;
  sBitBtn1 = new QPushButton(qs(lang::LangConstant("dlgok")));
  sBitBtn1->setDefault(true);
  connect(sBitBtn1, &QPushButton::clicked, this, &QDialog::accept);
  bottom->addWidget(stranslated1);
  bottom->addStretch(1);
  bottom->addWidget(sBitBtn1);
  column->addLayout(bottom);

  if (!FState.IsAbout()) {
    // The splash has no room below the picture: the credit sits over its lower edge.
    FAboutPanel->hide();
    // The layout made this label a child of the panel just hidden, so it must return to the dialog
    // to be seen. setParent also hides it until FormShow sets its visibility.
    stranslated1->setParent(this);
    stranslated1->setGeometry(16, 142, kSplashWidth - 32, 20);
    stranslated1->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
  }
  OpenAddress = [](const std::string& address) { QDesktopServices::openUrl(QUrl(qs(address))); };
  // Set before Start, so that progress reported from then on finds its receiver.
  FState.OnProgress = [this](int32_t value) { pgb1->setValue(value); };
  FState.Start();
}

Tspls::~Tspls() = default;

int Tspls::Execute(int32_t height) {
  Tspls form(height);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    form.move(area.center() - QPoint(kSplashWidth / 2, height / 2));
  }
  return form.exec();
}

// Qt sends this event at each later show too; FShown makes FormShow run only at the first.
void Tspls::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!FShown) FormShow();
  FShown = true;
}

void Tspls::FormShow() {
  const TSplashView view = FState.FormShow(stranslated1->text().toStdString());
  stranslated1->setVisible(view.TranslatedVisible);
  // The picture is aligned to the top, so a smaller height cuts off its lower part without scaling
  // it.
  Image1->setFixedHeight(view.PictureHeight);
  pgb1->setVisible(view.ProgressVisible);
  if (!FState.IsAbout()) return;
  sLabel6->setText(qs(view.Templates.Caption));
  showLink(sWebLabel1, view.Templates);
  sLabel7->setText(qs(view.Update.Caption));
  showLink(sWebLabel2, view.Update);
  sBitBtn1->setFocus();
}

// An address that IsWebAddress refuses, or an empty OpenAddress, makes the click do nothing.
void Tspls::openLink(const QString& address) {
  const std::string target = address.toStdString();
  if (rtl::IsWebAddress(target) && OpenAddress) OpenAddress(target);
}

// accept, reject and the close box all end here, so FState hears of each closing before exec
// returns. Its own closing callback comes this way too, so FormCloseQuery can run while a call
// from FState is still in progress.
void Tspls::done(int result) {
  FState.FormCloseQuery();
  QDialog::done(result);
}

}  // namespace vistrel::app
