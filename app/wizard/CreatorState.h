// The rules of the card creator `Tcreator`: four steps over the wizard pager (a design from the
// browser, its paper format, its contact texts and font, finish), a read-only preview document,
// and the hand-over to the main window. Toolkit-free: the window shows what the fields say and
// the main window answers through ICreatorHost.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/wizard/CreatorRules.h"
#include "app/wizard/Wizard.h"

namespace vistrel {
class TdtpDocument;
class TdtpShape;
namespace xml {
class TXmlNode;
}
namespace printing {
class Tdatamod;
}
namespace vcl {
class TCanvas;
}
}  // namespace vistrel

namespace vistrel::app {

class TAppState;
class IProofingSettings;

// The creator has edits for the contact fields 1 to 14; field 15 (the logo) has none.
inline constexpr int32_t kCreatorEditCount = 14;

// What the creator asks of the main window.
class ICreatorHost {
 public:
  virtual ~ICreatorHost() = default;
  virtual void SetMainEnabled(bool enabled) = 0;
  // The main window's vendor and format labels.
  virtual std::string MainVendorLabel() const = 0;
  virtual std::string MainFormatLabel() const = 0;
  // Gives "dataname" back the main window's vendor selection.
  virtual void RestoreVendorFilter() = 0;
  // Shows the design browser in AppState's BrowserMode; the chosen file, empty for none.
  virtual std::string ChooseDesign() = 0;
  // The program's message boxes (information with OK; an error).
  virtual void ShowInformation(const std::string& text) = 0;
  virtual void ShowError(const std::string& text) = 0;
  // The hint of the main window's Open tool button.
  virtual std::string OpenHint() const = 0;
  // The main window's LoadTemplates and sdblselectClick.
  virtual bool LoadTemplates(const std::string& fileName) = 0;
  virtual void ApplyMainPaper() = 0;
  virtual TdtpDocument& MainDocument() = 0;
  // The main window shows the design the creator handed over, with the creator's texts: the
  // contacts panel stays as the user left it.
  virtual void ShowFinishedDesign() = 0;
  // The contacts table: its records, moving to one (1 based), and what the main window's contact
  // edit of that number shows for the current record.
  virtual int32_t ContactCount() const = 0;
  virtual void MoveToContact(int32_t recNo) = 0;
  virtual std::string ContactFieldText(int32_t edit) const = 0;
  // The main window's CMYK proofing choices; nil when there are none.
  virtual const IProofingSettings* Proofing() const = 0;
  virtual char DecimalSeparator() const { return '.'; }
};

// A list control of the form: its items and the selected one (-1 for none).
struct TCreatorList {
  std::vector<std::string> Items;
  int32_t Index = -1;
  std::string Selected() const;
  // Selects the item equal to text; false (selection kept) when there is none.
  bool Select(const std::string& text);
};

class TCreatorState {
 public:
  // All are borrowed and must outlive the state; the preview is set up here.
  TCreatorState(TAppState& state, printing::Tdatamod& paper, TdtpDocument& preview, ICreatorHost& host);
  ~TCreatorState();
  TCreatorState(const TCreatorState&) = delete;
  TCreatorState& operator=(const TCreatorState&) = delete;

  TWizard& Wizard() { return Wizard1; }
  TdtpDocument& Preview() { return FPreview; }

  // --- handlers ---
  void FormCreate();
  void FormShow();
  // Every way of closing; closing is allowed.
  bool FormCloseQuery();
  // Step 1: a template (sBitBtn4Click) or a blank design (sBitBtn5Click).
  void sBitBtn4Click();
  void sBitBtn5Click();
  // Reads the design into the preview; false (with the reader's error shown and the preview
  // hidden, the design still chosen) when it cannot be read.
  bool LoadDocument(const std::string& fileName);
  // Step 2: the vendor combo, the format list and the paper list.
  void cbbDefaultPageSizeChange();
  void sdblselectClick();
  void spapernam1Click();
  // Step 3.
  void sTabSheet2Show();
  void sDBEdit1Change(int32_t edit, const std::string& text);
  void datafromtableClick();
  // A click in the contacts grid or another current record (1 based).
  void DBGrid1CellClick(int32_t recNo);
  void cbbFontNameChange(const std::string& fontName);
  // Finish and Cancel; each ends with OnClose.
  void sBitBtn7Click();
  void sBitBtn3Click();
  // The preview's paper-information reader and its frame.
  void dtpDocument1LoadAdditionalInfo(xml::TXmlNode* node);
  void dtpDocument1PaintForeground(vcl::TCanvas& canvas, const gr32::TRect& pageRect);

  // --- what the form shows ---
  std::string CreatorDesignFile;
  TCreatorList cbbDefaultPageSize;  // vendors
  TCreatorList sdblselect;          // format names
  TCreatorList spapernam1;          // sheet names
  std::string svendor, spaper, edDefaultPageWidth, lblCaption;
  std::string FontName;  // cbbFontName's text
  // Edit n (1..14) is sDBEdits[n - 1]; it and its label show while sDBEditShown[n - 1].
  std::array<std::string, kCreatorEditCount> sDBEdits{};
  std::array<bool, kCreatorEditCount> sDBEditShown{};
  bool datafromtableEnabled = false;
  bool datafromtableDown = false;  // the grid panel shows while it is down
  bool PreviewVisible = false;
  TCreatorPreviewPlace PreviewPlace = CreatorPreviewPlace(0);
  bool FUpdating = false;

  // After the fields changed (the form refreshes its controls); when the form is to close.
  std::function<void()> OnChanged;
  std::function<void()> OnClose;

 private:
  void Wizard1BeforeNext(int32_t pageIndex, bool& canJump);
  void afterMove();
  void fillVendors();
  // The vendor combo on the vendor label, its formats listed and the format applied.
  void selectLabelledFormat();
  void chooseDesign(const char* mode, bool clearFirst);
  // The shapes of the preview's current page.
  std::vector<TdtpShape*> shapes() const;
  void deleteOutlines();
  void changed();
  // A page of the creator's size, hidden; the view settings of a read-only preview.
  void resetPreview();
  void showReadOnly();

  TAppState& FState;
  printing::Tdatamod& FPaper;
  TdtpDocument& FPreview;
  ICreatorHost& FHost;
  TWizard Wizard1;
};

}  // namespace vistrel::app
