// `Tspls`: the start-up splash (174 pixels high, a progress bar that fills in about 2.6 seconds)
// and the About box (397 pixels high: the picture cut short, the templates and update links, the
// credits and an Ok button). One form; only its height says which it is.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

#include "app/dialogs/SplashState.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QWidget;

namespace vistrel::app {

// The picture at the top of the form, 419 x 178, drawn by us.
QPixmap SplashPicture();

class Tspls : public QDialog {
 public:
  // clock nil: a Qt timer drives the splash. A given clock is borrowed and must outlive the form.
  explicit Tspls(int32_t height, ISplashClock* clock = nullptr, QWidget* parent = nullptr);
  ~Tspls() override;

  // Makes the form with height, shows it modally and frees it; returns the modal result.
  static int Execute(int32_t height);

  // Opens a link's address; the desktop's browser unless replaced (tests). Only web addresses
  // ever reach it.
  std::function<void(const std::string&)> OpenAddress;

  const TSplashState& State() const { return FState; }
  // For the tests and the screenshots.
  QLabel* Picture() const { return Image1; }
  QProgressBar* Progress() const { return pgb1; }
  QLabel* TranslatedLabel() const { return stranslated1; }
  QLabel* TemplatesLink() const { return sWebLabel1; }
  QLabel* UpdateLink() const { return sWebLabel2; }
  QPlainTextEdit* Credits() const { return sMemo1; }
  QPushButton* OkButton() const { return sBitBtn1; }

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
  void openLink(const QString& address);

  std::unique_ptr<ISplashClock> FOwnClock;
  TSplashState FState;
  bool FShown = false;
  QLabel* Image1;
  QProgressBar* pgb1;
  QLabel* stranslated1;
  QWidget* FAboutPanel;
  QLabel* sLabelFX3;
  QLabel* sLabel6;
  QLabel* sWebLabel1;
  QLabel* sLabel7;
  QLabel* sWebLabel2;
  QPlainTextEdit* sMemo1;
  QPushButton* sBitBtn1;
};

}  // namespace vistrel::app
