// `Tcreator`, the card creator: a modal four-step wizard over TCreatorState (a template or a
// blank design from the design browser, its paper format, its contact texts and font, finish),
// with the design shown in a read-only preview. CreatorOf makes the main window's one from the
// window's parts.
#pragma once

#include <QDialog>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/wizard/CreatorState.h"
#include "platform/vcl/Controls.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTableWidget;

namespace vistrel {
class TdtpDocument;
namespace qt {
class TQtControlHost;
}
namespace printing {
class TfrmMainPaper;
class TPaperSettingsPage;
}  // namespace printing
}  // namespace vistrel

namespace vistrel::app {

class IProofingSettings;
class TContactsPanel;
class TDataModule;
class TQtWizardButton;
class TQtWizardPages;

// What the form shows of the main window besides ICreatorHost.
class ICreatorCaptions {
 public:
  virtual ~ICreatorCaptions() = default;
  // The hint of the main window's New tool button.
  virtual std::string NewHint() const = 0;
  // The caption of the main window's contact label for edit n.
  virtual std::string ContactLabel(int32_t edit) const = 0;
  // COMPANY, NAME and POSI of every contact, in the table's order.
  virtual std::vector<std::array<std::string, 3>> ContactRows() const = 0;
};

class Tcreator : public QDialog {
 public:
  // Everything is borrowed and must outlive the form.
  Tcreator(TAppState& state, printing::Tdatamod& paper, ICreatorHost& host, ICreatorCaptions& captions,
           QWidget* parent = nullptr);
  ~Tcreator() override;

  TCreatorState& State() { return *FState; }
  TdtpDocument& Preview() { return *FPreview; }

  // --- controls, named as on the form ---
  QLabel* lblCaption = nullptr;
  QStackedWidget* sPageControl1 = nullptr;
  QPushButton *sBitBtn1 = nullptr, *sBitBtn2 = nullptr, *sBitBtn3 = nullptr;  // Back, Next, Cancel
  QPushButton *sBitBtn4 = nullptr, *sBitBtn5 = nullptr, *sBitBtn8 = nullptr;  // template, blank, finish
  QComboBox* cbbDefaultPageSize = nullptr;
  QListWidget* sdblselect = nullptr;
  QListWidget* spapernam1 = nullptr;
  QLabel *svendor = nullptr, *spaper = nullptr, *Label7 = nullptr, *edDefaultPageWidth = nullptr,
         *sLabel15 = nullptr, *sLabel17 = nullptr;
  std::array<QLineEdit*, kCreatorEditCount> sDBEdit{};
  std::array<QLabel*, kCreatorEditCount> sLabel{};
  QPushButton* datafromtable = nullptr;
  QFrame* sPanel1 = nullptr;
  QTableWidget* DBGrid1 = nullptr;
  QComboBox* cbbFontName = nullptr;
  qt::TQtControlHost* dtpDocument1 = nullptr;

  void done(int result) override;
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void buildPages();
  void Retranslate();
  // The controls from the state's fields.
  void refresh();
  void fillGrid();

  TAppState& FAppState;
  ICreatorCaptions& FCaptions;
  vcl::TControl FPreviewParent;
  std::unique_ptr<TdtpDocument> FPreview;
  std::unique_ptr<TCreatorState> FState;
  std::unique_ptr<TQtWizardPages> FPages;
  std::unique_ptr<TQtWizardButton> FBack, FNext, FFinish;
  bool FUpdating = false;
  bool FClosing = false;
};

// The parts of the main window the creator reads and fills, all borrowed; they outlive it.
struct TCreatorParts {
  // The creator's owner, whose contents are disabled while it shows.
  QWidget& Window;
  TAppState& State;
  TDataModule& Data;
  TdtpDocument& Document;
  printing::TfrmMainPaper& Paper;
  printing::TPaperSettingsPage& PaperPage;
  TContactsPanel& Contacts;
  IProofingSettings& Proofing;
  // The window's own steps: RefreshWindow shows a new design with the current contact in it,
  // ShowDesign shows its page tabs, caption, commands and frames without touching its texts.
  std::function<bool(const std::string& fileName)> LoadTemplates;
  std::function<void()> RefreshWindow;
  std::function<void()> ShowDesign;
};

// The main window's creator, made now (owned by the window) when there is none yet.
Tcreator& CreatorOf(TCreatorParts parts);

}  // namespace vistrel::app
