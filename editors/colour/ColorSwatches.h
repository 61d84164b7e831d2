// TColorSwatches: a swatch panel over TSwatchGrid; a click selects a swatch and raises OnChange.
#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "editors/colour/SwatchGrid.h"

namespace vistrel::editors {

class TColorSwatches : public QWidget {
 public:
  TColorSwatches(int32_t columns, int32_t rows, int32_t swatchWidth, int32_t swatchHeight, int32_t margin,
                 QWidget* parent = nullptr);

  TSwatchGrid& Grid() { return FGrid; }
  const TSwatchGrid& Grid() const { return FGrid; }
  // See TSwatchGrid::SetColors; repaints.
  void SetColors(const std::vector<std::string>& lines);
  int32_t Selected() const { return FGrid.Selected(); }
  vcl::TColor SelectedColor() const { return FGrid.ColorOf(FGrid.Selected()); }
  // Selects a swatch as a click would, without OnChange.
  void Select(int32_t index);
  void ClearSelection();
  // Deselects a selected swatch of another colour.
  void DeselectUnless(vcl::TColor color);

  // The user chose a swatch.
  std::function<void()> OnChange;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void choose(int32_t index);

  TSwatchGrid FGrid;
};

}  // namespace vistrel::editors
