#include "printing/print/PrintProgress.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/lang/LangManager.h"
#include "platform/print/Printers.h"
#include "platform/qt/QtProgressWindows.h"
#include "platform/qt/QtStrings.h"

namespace vistrel::printing {

Tstats::Tstats(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("stats");
  setFixedWidth(360);
  auto* column = new QVBoxLayout(this);
  auto* caption = new QLabel(this);
  caption->setObjectName("Caption");
  QFont bold = caption->font();
  bold.setBold(true);
  caption->setFont(bold);
  column->addWidget(caption);
  sg12 = new QProgressBar(this);
  sg12->setObjectName("sg12");
  column->addWidget(sg12);
  sg2 = new QProgressBar(this);
  sg2->setObjectName("sg2");
  sg2->setTextVisible(false);
  column->addWidget(sg2);
  sBitBtn1 = new QPushButton(this);
  sBitBtn1->setObjectName("sBitBtn1");
  column->addWidget(sBitBtn1, 0, Qt::AlignHCenter);
  connect(sBitBtn1, &QPushButton::clicked, this, [this] { sBitBtn1Click(); });
  // Borderless: a frame of its own keeps it apart from the window under it.
  setStyleSheet("#stats { border: 1px solid palette(dark); }");
  qt::HideWhenAModalWindowShows(*this);
}

void Tstats::Start() {
  const QString title = qt::lc("psCaption");
  setWindowTitle(title);
  findChild<QLabel*>("Caption")->setText(title);
  sBitBtn1->setText(qt::lc("dlgabort"));
  FAborted = false;
  sg12->setRange(0, 100);
  sg12->setValue(0);
  sg12->show();
  // Busy until the file printing reports a maximum.
  sg2->setRange(0, 0);
  adjustSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  show();
  raise();
  QCoreApplication::processEvents();
}

void Tstats::Progress(bool marquee, int32_t total, float percent) {
  TPrintGauge gauge;
  if (!FeedPrintGauge(gauge, total, percent)) return;
  QProgressBar* bar = marquee ? sg2 : sg12;
  bar->setRange(0, gauge.Maximum);
  bar->setValue(gauge.Position);
  sg12Change();
}

void Tstats::sg12Change() {
  // The job renders on this thread: let the window repaint and Abort be pressed.
  QCoreApplication::processEvents();
}

void Tstats::sBitBtn1Click() {
  FAborted = true;
  hide();
  if (print::Printer().GetPrinting()) print::Printer().Abort();
}

void Tstats::closeEvent(QCloseEvent* event) {
  // Only Abort and the end of the job close it.
  if (print::Printer().GetPrinting()) event->ignore();
  else QDialog::closeEvent(event);
}

}  // namespace vistrel::printing
