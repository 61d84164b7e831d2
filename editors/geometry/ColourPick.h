// The colour button the geometry frames and the inlays use until the skinned colour panel is in
// place: a swatch that opens the colour dialog. It reports a chosen colour, and when a pick
// starts and ends (whichever way the dialog closed).
#pragma once

#include <QPushButton>

#include <functional>
#include <optional>

#include "platform/vcl/Graphics.h"

namespace vistrel::editors {

// A Windows colour value (0x00BBGGRR) as Qt's colour and back.
QColor ToQColor(vcl::TColor color);
vcl::TColor FromQColor(const QColor& color);

class TColourPick : public QPushButton {
 public:
  explicit TColourPick(QWidget* parent = nullptr);

  // Shows the colour; no event.
  void SetColor(vcl::TColor color);
  vcl::TColor GetColor() const { return FColor; }
  // As if the user chose the colour: shows it and reports it.
  void Choose(vcl::TColor color);
  // Opens the dialog (the button's click).
  void Pick();

  std::function<void(vcl::TColor color)> OnChange;
  std::function<void()> OnPickStarted;
  std::function<void()> OnPickEnded;
  // The dialog; tests put their own answer here. Empty: the pick was cancelled.
  std::function<std::optional<vcl::TColor>(vcl::TColor current)> Dialog;

 private:
  vcl::TColor FColor = 0;
};

}  // namespace vistrel::editors
