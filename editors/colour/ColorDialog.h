// TsColorDialogEx: the colour dialog every colour of the program is chosen in (HSV field with hue
// bar, palette swatches, H/S/B, R/G/B, C/M/Y/K and hex edits, screen picker). Execute shows it
// modally; the form exists only while it runs.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/Graphics.h"

class QIcon;
class QWidget;

namespace vistrel::editors {

class IColorConverter;
class TsColorDialogFormEx;

struct TColorDialogOptions {
  bool FullOpen = true;   // cdFullOpen
  bool ShowHelp = false;  // cdShowHelp: the Help button shows
};

class TsColorDialogEx {
 public:
  TsColorDialogEx();
  ~TsColorDialogEx();
  TsColorDialogEx(const TsColorDialogEx&) = delete;
  TsColorDialogEx& operator=(const TsColorDialogEx&) = delete;

  // In and out; on OK the chosen colour, never a system colour.
  vcl::TColor GetColor() const { return FColor; }
  void SetColor(vcl::TColor color) { FColor = color; }
  // Swatch lines: the hidden custom colours (in and out) and a first main palette (replaced by the
  // palette loaded when the dialog shows).
  std::vector<std::string> CustomColors;
  std::vector<std::string> MainColors;
  // Qt's own colour dialog instead of ours.
  bool StandardDlg = false;
  TColorDialogOptions Options;
  int32_t HelpContext = 0;
  // The CMYK conversion; DefaultColorConverter() when not set.
  void SetConverter(std::shared_ptr<IColorConverter> converter) { FConverter = std::move(converter); }
  std::shared_ptr<IColorConverter> Converter() const;

  // True when closed with OK; Color then holds the choice.
  bool Execute(QWidget* parent = nullptr);

  // The form has shown (its controls in step with Color); the form closed; Help was pressed.
  std::function<void(TsColorDialogFormEx& form)> OnShow;
  std::function<void()> OnClose;
  std::function<void(int32_t helpContext)> OnHelp;

 private:
  vcl::TColor FColor = vcl::clBlack;
  std::shared_ptr<IColorConverter> FConverter;
};

// Shared by every colour dialog and panel for the whole run: the palette last chosen (without
// ".pal"; "HuesAndBrightnesses" when unset or not found).
std::string& DialogPaletteName();
inline constexpr const char* kDefaultPaletteName = "HuesAndBrightnesses";
// True while the hex edit of a dialog is the source of the running change.
bool& DialogEditingHex();

// The program's palette folder ("palettes" in the resource folder).
std::string PaletteFolder();
// The user's own palettes ("palettes" in the user's data folder); none until the application
// sets it.
void SetUserPaletteFolder(const std::string& folder);
// The palettes of both folders, the program's first, each name once.
std::vector<std::string> PaletteNames();
// What the palette box shows for a palette: the shipped ones in the user's language.
std::string ShownPaletteName(const std::string& name);
// A palette's file: the program's, else the user's; the program's path when neither exists.
std::string PaletteFileName(const std::string& paletteName);
// The screen picker's button picture (the pipette of the picker's cursor).
QIcon PickerIcon();

}  // namespace vistrel::editors
