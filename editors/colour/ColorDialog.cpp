#include "editors/colour/ColorDialog.h"

#include <QColorDialog>

#include "editors/colour/ColorConverter.h"
#include "platform/qt/QtCursors.h"

namespace vistrel::editors {
namespace {

std::shared_ptr<IColorConverter>& defaultConverter() {
  static std::shared_ptr<IColorConverter> converter;
  return converter;
}

}  // namespace

std::shared_ptr<IColorConverter> DefaultColorConverter() { return defaultConverter(); }
void SetDefaultColorConverter(std::shared_ptr<IColorConverter> converter) {
  defaultConverter() = std::move(converter);
}

std::string& DialogPaletteName() {
  static std::string name;
  return name;
}

bool& DialogEditingHex() {
  static bool editing = false;
  return editing;
}

std::string PaletteFolder() { return (qt::ResourceFolder() + "/palettes").toStdString(); }

std::string PaletteFileName(const std::string& paletteName) { return PaletteFolder() + "/" + paletteName + ".pal"; }

TsColorDialogEx::TsColorDialogEx() = default;
TsColorDialogEx::~TsColorDialogEx() = default;

std::shared_ptr<IColorConverter> TsColorDialogEx::Converter() const {
  return FConverter ? FConverter : DefaultColorConverter();
}

bool TsColorDialogEx::Execute(QWidget* parent) {
  const vcl::TColor rgb = vcl::ColorToRGB(FColor);
  const QColor picked = QColorDialog::getColor(QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF), parent);
  if (!picked.isValid()) return false;
  FColor = static_cast<vcl::TColor>(picked.red() | picked.green() << 8 | picked.blue() << 16);
  return true;
}

}  // namespace vistrel::editors
