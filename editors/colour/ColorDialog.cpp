/*
 * Holds the settings colour dialogs share for the whole run (default converter, last palette, user
 * palette folder) and runs one dialog at a time through Execute. Palettes come from two folders,
 * and both the listing and the file lookup let the program's folder win. Execute hands the swatch
 * lines to a form that lives on the stack, runs it modally and copies the results back before the
 * form goes.
 */
#include "editors/colour/ColorDialog.h"

#include <QColorDialog>
#include <QIcon>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "editors/colour/ColorConverter.h"
#include "editors/colour/ColorDialogForm.h"
#include "editors/colour/ColorSwatches.h"
#include "editors/colour/PaletteFile.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtCursors.h"

namespace vistrel::editors {
namespace {

// A static inside a function is built on first use, so code that runs during start-up may call
// this too.
std::string& userPaletteFolder() {
  static std::string folder;
  return folder;
}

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

void SetUserPaletteFolder(const std::string& folder) { userPaletteFolder() = folder; }

std::vector<std::string> PaletteNames() {
  std::vector<std::string> names = PaletteNamesIn(PaletteFolder());
  if (userPaletteFolder().empty()) return names;
  // A user palette named like a shipped one is left out, as PaletteFileName would open the shipped
  // file for that name anyway.
  for (const std::string& name : PaletteNamesIn(userPaletteFolder()))
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  return names;
}

std::string PaletteFileName(const std::string& paletteName) {
  const std::string own = PaletteFolder() + "/" + paletteName + ".pal";
  // With an error code the file test reports an unreadable path as "no file" instead of throwing.
  std::error_code error;
  if (userPaletteFolder().empty() || std::filesystem::is_regular_file(own, error)) return own;
  const std::string user = userPaletteFolder() + "/" + paletteName + ".pal";
  return std::filesystem::is_regular_file(user, error) ? user : own;
}

std::string ShownPaletteName(const std::string& name) {
  static const std::pair<const char*, const char*> kShipped[] = {{"HuesAndBrightnesses", "paletteHuesAndBrightnesses"},
                                                                 {"PanelColors", "palettePanelColors"},
                                                                 {"WebSafe", "paletteWebSafe"},
                                                                 {"Greys", "paletteGreys"},
                                                                 {"CmykTints", "paletteCmykTints"}};
  for (const auto& [file, constant] : kShipped)
    if (name == file) {
      const std::string shown = lang::LangConstant(constant);
      // A language without this text falls back to the file name, so the palette box has no blank
      // line.
      return shown.empty() ? name : shown;
    }
  return name;
}

QIcon PickerIcon() { return QIcon(qt::ResourceFolder() + "/cursors/PickerCursor.png"); }

TsColorDialogEx::TsColorDialogEx() = default;
TsColorDialogEx::~TsColorDialogEx() = default;

std::shared_ptr<IColorConverter> TsColorDialogEx::Converter() const {
  return FConverter ? FConverter : DefaultColorConverter();
}

bool TsColorDialogEx::Execute(QWidget* parent) {
  if (StandardDlg) {
    // TColor keeps red in the lowest byte: 0x0000FF is pure red.
    const vcl::TColor rgb = vcl::ColorToRGB(FColor);
    const QColor picked =
        QColorDialog::getColor(QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF), parent);
    // Cancel gives an invalid colour; FColor stays. This branch calls neither OnShow nor OnClose.
    if (!picked.isValid()) return false;
    FColor = static_cast<vcl::TColor>(picked.red() | picked.green() << 8 | picked.blue() << 16);
    return true;
  }
  TsColorDialogFormEx form(*this, parent);
  if (!CustomColors.empty()) form.AddPal->SetColors(CustomColors);
  if (!MainColors.empty()) form.MainPal->SetColors(MainColors);
  const bool ok = form.exec() == QDialog::Accepted;
  // Taken back after Cancel as well; only FColor depends on OK.
  CustomColors = form.AddPal->Grid().Texts();
  // Runs before FColor is written, so GetColor inside the callback still gives the old colour.
  if (OnClose) OnClose();
  if (ok) FColor = form.SelectedColor();
  return ok;
}

}  // namespace vistrel::editors
