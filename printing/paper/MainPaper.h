// The main window's paper settings without their widgets: applying the current paper format
// (with its fall-back), the labels and the sheet preview, the bleed spin edit, the unit radio
// buttons, the page size of the design and the paper information its files carry. The main
// window owns one and shows it through the widgets of printing/paper/PaperSettingsWidgets.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/vcl/Controls.h"
#include "printing/paper/PaperState.h"
#include "printing/paper/LayoutPreview.h"
#include "printing/paper/PaperTables.h"

namespace vistrel {
class TdtpDocument;
namespace xml {
class TXmlNode;
}
}  // namespace vistrel

namespace vistrel::printing {

// The bleed spin edit: the exact value in the display unit; only its text is rounded.
struct TBleedSpin {
  double Value = 0;
  double MinValue = 0;
  double MaxValue = 5.0;
  double Increment = 0.5;
  int32_t Decimals = 3;
  std::string Text(char decimalSeparator = '.') const;
};

class TfrmMainPaper {
 public:
  TfrmMainPaper(TPaperState& state, Tdatamod& data);

  // The design the settings act on (nil: none); its paper-information events are connected.
  void SetDocument(TdtpDocument* document);
  TdtpDocument* GetDocument() const { return FDocument; }

  // --- Format application and preview ---
  // Applies CurrentVendor / CurrentPaperModel / CurrentPaperPrint; falls back once to the standard
  // format; refreshes the labels and the preview in any case.
  void sdblselectClick();
  void ShowLayoutPreview();
  void RemoveLayoutPreview();
  // Narrows the format names to the vendor (what sdblselect lists).
  void cbbDefaultPageSizeChange(const std::string& vendor);

  // --- Page size, bleed, units ---
  void ApplyPageSize();
  // The change event of the spin edit: after code or the user set spinbleed.Value.
  void spinbleedChange();
  // The user typed a value (in the display unit).
  void SetBleedText(const std::string& text);
  void BleedSpinUpClick();
  void BleedSpinDownClick();
  void spinbleedExit();
  void spinbleedKeyDown(int32_t key);
  void sRadioButton1Click();  // inch
  void sRadioButton2Click();  // mm
  void sRadioButton3Click();  // cm
  void sCheckBox4Click(bool checked);  // "Show Bleed"
  void snaroza1Click(bool checked);    // the bleed outline's rounded corners

  // --- Design files ---
  void DocumentSaveAdditionalInfo(xml::TXmlNode* node);
  void DocumentLoadAdditionalInfo(xml::TXmlNode* node);

  // --- What the widgets show ---
  std::string svendor, spaper;             // vendor and format name
  std::string smanuf1, sfmtname1;          // the "Format" group
  std::string sbuswidth1, sbusheight1;     // card size with bleed
  std::string sLayout1Hint = "Layout";     // the group's translated caption
  std::string sLayout1Caption = "Layout";  // with the sheet type
  int32_t sLayout1Width = 230, sLayout1Height = 170;
  bool stentcard1 = false;
  bool snaroza1 = false;
  bool sCheckBox4 = false;
  bool sRadioButton1 = false, sRadioButton2 = true, sRadioButton3 = false;
  TBleedSpin spinbleed;
  std::optional<TLayoutPreview> scpanelvl;
  double SheetWidth = 0, SheetHeight = 0;
  char DecimalSeparator = '.';
  bool FUpdating = false;
  // The last problem worth telling the user (a refused format); empty when none.
  std::string LastMessage;

  // Raised after the labels or the preview changed, and when the settings tab should show.
  std::function<void()> OnChanged;
  std::function<void()> OnShowSettingsTab;
  // A problem the user must be told of: a design's format that could not be added, so that the
  // design now shows another.
  std::function<void(const std::string& text)> OnMessage;

 private:
  bool applyCurrentFormat();
  void selectUnit(TDisplayUnit unit);
  std::string sizeLabel(double mm, double factor) const;
  void changed();

  TPaperState& FState;
  Tdatamod& FData;
  TdtpDocument* FDocument = nullptr;
  // Why the design just read could not keep its format; told when the format is applied.
  std::string FReadRefusal;
};

}  // namespace vistrel::printing
