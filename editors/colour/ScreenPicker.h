// The screen picker: a frozen copy of the screen shown full screen, a preview lying over the
// caller's swatch that follows the pixel under the pointer, a press taking that pixel, a release
// or Escape closing. Wayland lets no program copy the screen: there the desktop portal's colour
// picker is asked, and when none answers the user is told in plain words.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>

#include "platform/vcl/Graphics.h"

class QLabel;

namespace vistrel::editors {

// The picker's hint, "RGB(%r, %g, %b)" and "Hex: %h" as the language gives it, filled in.
std::string PickerHintText(const std::string& format, vcl::TColor color);

// The full-screen window of one pick. Registers the pipette as cursor 13 "PickerCursor"; the
// picker shows the cross cursor over it.
class TScreenForm : public QWidget {
 public:
  // shot: the frozen screen in device pixels; preview: where the preview lies, in this window's
  // coordinates (the screen's), and its starting colour.
  TScreenForm(QImage shot, QRect preview, vcl::TColor start);

  // The colour of the frozen pixel under a point of the window; black outside the copy.
  vcl::TColor ColorAt(QPoint at) const;
  QWidget* Preview() const { return FPreview; }
  bool Taken() const { return FTaken; }

  std::function<void(vcl::TColor)> OnMove;
  std::function<void(vcl::TColor)> OnPress;
  std::function<void()> OnClose;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void showColor(vcl::TColor color, QPoint at);

  QImage FShot;
  QWidget* FPreview = nullptr;
  QLabel* FHint = nullptr;
  std::string FHintFormat;
  bool FTaken = false;
  bool FPressed = false;
};

class TScreenPicker {
 public:
  // The window system's name; QGuiApplication::platformName() when empty (tests give "wayland").
  QString PlatformName;
  // Where a message for the user goes; a message box when not set.
  std::function<void(const QString& text)> OnMessage;
  // Called once the window shows, with it (tests drive it from here).
  std::function<void(TScreenForm&)> OnShown;

  std::function<void(vcl::TColor)> OnMove;
  std::function<void(vcl::TColor)> OnPress;

  // Runs one pick and returns when it closes: true when a colour was taken (OnPress ran).
  // preview: the swatch to lie over, in global coordinates.
  bool Run(QRect preview, vcl::TColor current, QWidget* parent);
  bool IsRunning() const { return FRunning; }

 private:
  bool runPortal(QWidget* parent);
  void tell(QWidget* parent, const char* constant);

  bool FRunning = false;
};

}  // namespace vistrel::editors
