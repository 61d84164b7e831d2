/*
 * Shows the design wizard as a modal dialog over a state object that holds the choices and the
 * logic. Widget handlers write the user's choice into the state and call its matching method; the
 * state answers through OnChanged, and refresh() copies everything back into the widgets.
 * FUpdating marks that copying, so changes made by the program are not taken for the user's. The
 * wizard object turns the pages through small adapters around the stacked widget and the buttons.
 * At the end of the file, a host class connects the state to the main window, and CreatorOf keeps
 * one dialog per window for reuse.
 */
#include "app/window/Creator.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTableWidget>

#include "app/AppState.h"
#include "app/browser/DesignBrowser.h"
#include "app/contacts/ContactsPanel.h"
#include "app/contacts/DataModule.h"
#include "app/dialogs/LangDialogs.h"
#include "app/files/DesignFiles.h"
#include "app/window/MainSeams.h"
#include "app/wizard/QtWizard.h"
#include "docengine/document/dtpDocument.h"
#include "editors/text/TextFrameRules.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtControlHost.h"
#include "platform/qt/QtFontFamilies.h"
#include "platform/qt/QtStrings.h"
#include "printing/paper/MainPaper.h"
#include "printing/paper/PaperTables.h"
#include "printing/paper/PaperSettingsWidgets.h"

namespace vistrel::app {
namespace {

// A control of the form, named as the language files and tests know it, at its place.
template <class T>
T* placed(QWidget* parent, const char* name, int left, int top, int width, int height) {
  // The parent owns the new widget, so the pointers kept in the form are not deleted one by one.
  auto* w = new T(parent);
  w->setObjectName(name);
  w->setGeometry(left, top, width, height);
  return w;
}

using qt::lc;
using qt::qs;

// The side columns span 8 to 170 and 570 to 732 of the 740 pixels, which leaves the middle to the
// preview. The preview is a child of the dialog and not of a page, so its top of 48 already
// includes the 40 above the pages.
constexpr int kFormWidth = 740, kFormHeight = 500;
constexpr int kPagesTop = 40;
constexpr int kPreviewTop = 48;
// The edits of step 3: two columns of seven slots beside the preview.
constexpr int kEditColumns[2] = {8, 570};
// Seven rows of 40 starting at 4 put the last edit's lower edge at 282, just above the contact
// grid's panel at 290.
constexpr int kEditWidth = 162, kEditRow = 40;

// Replaces the list's items when they differ and selects index. The paper formats' lists show the
// shipped names in the user's language; the rows stay the state's.
void showList(QListWidget* list, const TCreatorList& items) {
  // The items are compared first, so an unchanged list is not rebuilt at each refresh and keeps
  // its scroll position. Clearing and selecting both can emit currentRowChanged, so the caller
  // must have FUpdating set.
  QStringList wanted;
  for (const std::string& item : items.Items) wanted << qs(printing::ShownPaperName(item));
  QStringList shown;
  for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
  if (wanted != shown) {
    list->clear();
    list->addItems(wanted);
  }
  list->setCurrentRow(items.Index);
}

// Like showList, but the items are shown as they are, without the paper name translation. An index
// of -1 leaves the combo without a choice.
void showCombo(QComboBox* combo, const TCreatorList& items) {
  QStringList wanted;
  for (const std::string& item : items.Items) wanted << qs(item);
  QStringList shown;
  for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
  if (wanted != shown) {
    combo->clear();
    combo->addItems(wanted);
  }
  combo->setCurrentIndex(items.Index);
}

}  // namespace

// The order of the steps matters. The preview exists before the state that refers to it, the pages
// before Retranslate and the button adapters that use their widgets, and the callbacks before
// FormCreate, so that changes it reports already reach the form.
Tcreator::Tcreator(TAppState& state, printing::Tdatamod& paper, ICreatorHost& host,
                   ICreatorCaptions& captions, QWidget* parent)
    : QDialog(parent), FAppState(state), FCaptions(captions) {
  setObjectName("creator");
  setModal(true);
  setFixedSize(kFormWidth, kFormHeight);
  FPreview = std::make_unique<TdtpDocument>();
  FPreviewParent.SetBounds(0, 0, 4096, 4096);
  FPreview->SetBounds(0, 0, 371, 203);
  FState = std::make_unique<TCreatorState>(state, paper, *FPreview, host);

  lblCaption = placed<QLabel>(this, "lblCaption", 12, 8, 400, 24);
  QFont bold = lblCaption->font();
  bold.setBold(true);
  lblCaption->setFont(bold);

  sPageControl1 = placed<QStackedWidget>(this, "sPageControl1", 0, kPagesTop, kFormWidth, 404);
  buildPages();

  dtpDocument1 = new qt::TQtControlHost(*FPreview, this);
  dtpDocument1->setObjectName("dtpDocument1");
  FPreview->SetParent(&FPreviewParent);
  // The preview only shows the design.
  dtpDocument1->setEnabled(false);
  dtpDocument1->hide();

  auto button = [this](const char* name, int left) { return placed<QPushButton>(this, name, left, 456, 100, 30); };
  sBitBtn1 = button("sBitBtn1", 420);
  sBitBtn2 = button("sBitBtn2", 526);
  sBitBtn3 = button("sBitBtn3", 632);
  // Cancel alone is connected here. Back, Next and Finish reach the wizard through their adapters
  // below.
  connect(sBitBtn3, &QPushButton::clicked, this, [this] { FState->sBitBtn3Click(); });

  Retranslate();
  FPages = std::make_unique<TQtWizardPages>(sPageControl1);
  FBack = std::make_unique<TQtWizardButton>(sBitBtn1);
  FNext = std::make_unique<TQtWizardButton>(sBitBtn2);
  FFinish = std::make_unique<TQtWizardButton>(sBitBtn8);
  TWizard& wizard = FState->Wizard();
  wizard.SetPageCtrl(FPages.get());
  wizard.SetPrior(FBack.get());
  wizard.SetNext(FNext.get());
  wizard.SetFinish(FFinish.get());

  FState->OnChanged = [this] { refresh(); };
  // Closing through the state gives Accepted whatever led to it, so the dialog's result does not
  // tell a finished design from a cancelled one.
  FState->OnClose = [this] { done(QDialog::Accepted); };
  FPreview->OnPaintForeground = [this](TdtpDocument*, vcl::TCanvas& canvas, const TDeviceContext&,
                                       const gr32::TRect& page) {
    FState->dtpDocument1PaintForeground(canvas, page);
  };
  FState->FormCreate();
}

// Takes things apart against the order of construction. The wizard lets go of the adapters and the
// callbacks are cleared first, then the state goes, as it refers to the preview. The control host
// is deleted by hand because Qt would delete it only in the base destructor, after the preview it
// shows is gone.
Tcreator::~Tcreator() {
  TWizard& wizard = FState->Wizard();
  wizard.SetPageCtrl(nullptr);
  wizard.SetPrior(nullptr);
  wizard.SetNext(nullptr);
  wizard.SetFinish(nullptr);
  FState->OnChanged = nullptr;
  FPreview->OnPaintForeground = nullptr;
  FState.reset();
  delete dtpDocument1;
  FPreview.reset();
}

// Creates the widgets and connects them, but puts in no texts; Retranslate and refresh do that.
// The page widgets' numbers do not follow the order of the steps, which is set by the loop at the
// end.
void Tcreator::buildPages() {
  // Step 1: a template or a blank design.
  auto* sTabSheet1 = new QWidget(sPageControl1);
  sTabSheet1->setObjectName("sTabSheet1");
  sBitBtn4 = placed<QPushButton>(sTabSheet1, "sBitBtn4", 150, 70, 440, 100);
  sBitBtn5 = placed<QPushButton>(sTabSheet1, "sBitBtn5", 150, 200, 440, 100);
  connect(sBitBtn4, &QPushButton::clicked, this, [this] { FState->sBitBtn4Click(); });
  connect(sBitBtn5, &QPushButton::clicked, this, [this] { FState->sBitBtn5Click(); });

  // Step 2: the paper format.
  auto* sTabSheet4 = new QWidget(sPageControl1);
  sTabSheet4->setObjectName("sTabSheet4");
  sLabel15 = placed<QLabel>(sTabSheet4, "sLabel15", 8, 8, 175, 20);
  cbbDefaultPageSize = placed<QComboBox>(sTabSheet4, "cbbDefaultPageSize", 8, 30, 175, 26);
  sdblselect = placed<QListWidget>(sTabSheet4, "sdblselect", 8, 62, 175, 330);
  spapernam1 = placed<QListWidget>(sTabSheet4, "spapernam1", 570, 8, 162, 203);
  Label7 = placed<QLabel>(sTabSheet4, "Label7", 191, 222, 150, 20);
  edDefaultPageWidth = placed<QLabel>(sTabSheet4, "edDefaultPageWidth", 345, 222, 387, 20);
  svendor = placed<QLabel>(sTabSheet4, "svendor", 191, 248, 541, 20);
  spaper = placed<QLabel>(sTabSheet4, "spaper", 191, 272, 541, 20);
  // activated fires for the user's choice only, unlike the lists' currentRowChanged, which also
  // fires when the program changes the row.
  connect(cbbDefaultPageSize, &QComboBox::activated, this, [this](int index) {
    if (FUpdating) return;
    FState->cbbDefaultPageSize.Index = index;
    FState->cbbDefaultPageSizeChange();
  });
  // The row is -1 when the list loses its current item, for instance while it is cleared; that is
  // no choice and must not reach the state.
  connect(sdblselect, &QListWidget::currentRowChanged, this, [this](int row) {
    if (FUpdating || row < 0) return;
    FState->sdblselect.Index = row;
    FState->sdblselectClick();
  });
  connect(spapernam1, &QListWidget::currentRowChanged, this, [this](int row) {
    if (FUpdating || row < 0) return;
    FState->spapernam1.Index = row;
    FState->spapernam1Click();
  });

  // Step 3: the contact texts and the font.
  auto* sTabSheet2 = new QWidget(sPageControl1);
  sTabSheet2->setObjectName("sTabSheet2");
  // Edits are numbered from 1 in the state's calls and in the object names, but from 0 in the
  // arrays. They start hidden and without a place, since refresh() gives a slot only to those in
  // use.
  for (int32_t n = 1; n <= kCreatorEditCount; ++n) {
    auto* label = new QLabel(sTabSheet2);
    label->setObjectName(QStringLiteral("sLabel%1").arg(n));
    auto* edit = new QLineEdit(sTabSheet2);
    edit->setObjectName(QStringLiteral("sDBEdit%1").arg(n));
    label->hide();
    edit->hide();
    // textEdited reports typing only, so the setText in refresh() does not come back as a change
    // by the user. n is captured by value because the loop variable is gone when the handler runs.
    connect(edit, &QLineEdit::textEdited, this, [this, n](const QString& text) {
      if (!FUpdating) FState->sDBEdit1Change(n, text.toStdString());
    });
    sLabel[static_cast<size_t>(n - 1)] = label;
    sDBEdit[static_cast<size_t>(n - 1)] = edit;
  }
  datafromtable = new QPushButton(sTabSheet2);
  datafromtable->setObjectName("datafromtable");
  datafromtable->setCheckable(true);
  datafromtable->setGeometry(191, 218, 200, 28);
  // Qt has already flipped the checkable button by now, but the state decides: refresh() sets the
  // button again from datafromtableDown. The grid is read anew each time the table is opened, so
  // it shows the contacts as they are then.
  connect(datafromtable, &QPushButton::clicked, this, [this] {
    if (FUpdating) return;
    FState->datafromtableClick();
    if (FState->datafromtableDown) fillGrid();
  });
  sLabel17 = placed<QLabel>(sTabSheet2, "sLabel17", 191, 256, 70, 22);
  cbbFontName = placed<QComboBox>(sTabSheet2, "cbbFontName", 265, 254, 297, 26);
  cbbFontName->addItems(qt::FontFamilies());
  connect(cbbFontName, &QComboBox::activated, this, [this](int) {
    if (!FUpdating) FState->cbbFontNameChange(cbbFontName->currentText().toStdString());
  });
  sPanel1 = placed<QFrame>(sTabSheet2, "sPanel1", 191, 290, 541, 108);
  sPanel1->hide();
  DBGrid1 = new QTableWidget(0, 3, sPanel1);
  DBGrid1->setObjectName("DBGrid1");
  DBGrid1->setGeometry(0, 0, 541, 108);
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  DBGrid1->verticalHeader()->hide();
  DBGrid1->setColumnWidth(0, 200);
  DBGrid1->setColumnWidth(1, 200);
  DBGrid1->setColumnWidth(2, 155);
  // A click and another current record (the keys) both copy the contact in.
  connect(DBGrid1, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
    if (!FUpdating && row >= 0) FState->DBGrid1CellClick(row + 1);
  });
  // Needed beside the handler above, because a click on the cell that is already current changes
  // no cell and would otherwise do nothing.
  connect(DBGrid1, &QTableWidget::cellClicked, this, [this](int row, int) {
    if (!FUpdating && row >= 0) FState->DBGrid1CellClick(row + 1);
  });

  // Step 4: finish.
  auto* sTabSheet3 = new QWidget(sPageControl1);
  sTabSheet3->setObjectName("sTabSheet3");
  // Has no connection here: the constructor wraps it as the wizard's finish button, so this page
  // must be built before that.
  sBitBtn8 = placed<QPushButton>(sTabSheet3, "sBitBtn8", 8, 8, 225, 60);

  // The order in this list is the order of the steps: start, paper, contact texts, finish.
  for (QWidget* page : {sTabSheet1, sTabSheet4, sTabSheet2, sTabSheet3}) sPageControl1->addWidget(page);
}

// Runs at construction, on each fresh show and on a language change. It reads the wizard through
// FState, so both the state and the pages must exist by then.
void Tcreator::Retranslate() {
  setWindowTitle(lc("strDesignWizard"));
  sBitBtn1->setText(lc("strBtnBack"));
  sBitBtn2->setText(lc("strBtnNext"));
  sBitBtn3->setText(lc("strBtnCancel"));
  sBitBtn8->setText(lc("strExecute"));
  sLabel15->setText(lc("strProducent"));
  sLabel17->setText(lc("strFont"));
  datafromtable->setText(lc("strFromTable"));
  sBitBtn4->setText(lc("acFileOpen.Hint"));
  sBitBtn5->setText(qs(FCaptions.NewHint()));
  Label7->setText(lc("creator.Label7.Caption"));
  for (int32_t n = 1; n <= kCreatorEditCount; ++n)
    sLabel[static_cast<size_t>(n - 1)]->setText(qs(FCaptions.ContactLabel(n)));
  // Labels 1, 6 and 7 head the columns that ContactRows fills with COMPANY, NAME and POSI; the two
  // must be changed together.
  DBGrid1->setHorizontalHeaderLabels(
      {qs(FCaptions.ContactLabel(1)), qs(FCaptions.ContactLabel(6)), qs(FCaptions.ContactLabel(7))});
  // The caption is stored in the state as well, or the next refresh() would bring back the text in
  // the old language.
  FState->lblCaption = CreatorStepCaption(FState->Wizard().CurrIndex(), FState->Wizard().LastIndex);
  lblCaption->setText(qs(FState->lblCaption));
}

// The former value of FUpdating is put back instead of false, so the grid can also be filled in
// the middle of a refresh. Row r holds record r + 1, which the click handlers rely on.
void Tcreator::fillGrid() {
  const bool updating = FUpdating;
  FUpdating = true;
  const auto rows = FCaptions.ContactRows();
  DBGrid1->setRowCount(static_cast<int>(rows.size()));
  for (size_t r = 0; r < rows.size(); ++r)
    for (int c = 0; c < 3; ++c)
      DBGrid1->setItem(static_cast<int>(r), c, new QTableWidgetItem(qs(rows[r][static_cast<size_t>(c)])));
  FUpdating = updating;
}

// The only path from the state to the widgets. A call that arrives while one is running returns at
// once, as the widgets' signals could otherwise lead back here.
void Tcreator::refresh() {
  if (FUpdating) return;
  FUpdating = true;
  const TCreatorState& s = *FState;
  lblCaption->setText(qs(s.lblCaption));
  showCombo(cbbDefaultPageSize, s.cbbDefaultPageSize);
  showList(sdblselect, s.sdblselect);
  showList(spapernam1, s.spapernam1);
  svendor->setText(qs(s.svendor));
  spaper->setText(qs(printing::ShownPaperName(s.spaper)));
  edDefaultPageWidth->setText(qs(s.edDefaultPageWidth));
  int slot = 0;
  for (int32_t n = 1; n <= kCreatorEditCount; ++n) {
    const size_t i = static_cast<size_t>(n - 1);
    QLineEdit* edit = sDBEdit[i];
    // Set only when it differs, because setText moves the cursor to the end and would disturb
    // typing in the middle of a word.
    if (edit->text().toStdString() != s.sDBEdits[i]) edit->setText(qs(s.sDBEdits[i]));
    const bool shown = s.sDBEditShown[i];
    // The shown edits fill the slots in field order, the left column first.
    if (shown) {
      // The ninth shown edit has slot 8: 8 / 7 = 1 picks the right column at 570, and 8 % 7 = 1
      // gives the top 4 + 40 = 44. Two columns of seven hold 14 shown edits, so slot must stay
      // below 14.
      const int left = kEditColumns[slot / 7], top = 4 + (slot % 7) * kEditRow;
      sLabel[i]->setGeometry(left, top, kEditWidth, 16);
      edit->setGeometry(left, top + 16, kEditWidth, 22);
      ++slot;
    }
    sLabel[i]->setVisible(shown);
    edit->setVisible(shown);
  }
  datafromtable->setEnabled(s.datafromtableEnabled);
  datafromtable->setChecked(s.datafromtableDown);
  sPanel1->setVisible(s.datafromtableDown);
  // A design without texts names no font: the list shows the new texts' font, or the family the
  // system gives for it, not the first family in the list.
  const QString font = !s.FontName.empty() ? qs(s.FontName)
                                           : QFontInfo(QFont(qs(editors::NewTextFontName))).family();
  if (!font.isEmpty()) {
    // A design may name a font this system lacks. It is added to the list, since a combo that is
    // not editable can only show an item it has.
    if (cbbFontName->findText(font) < 0) cbbFontName->addItem(font);
    cbbFontName->setCurrentText(font);
  }
  const TCreatorPreviewPlace& place = s.PreviewPlace;
  if (s.PreviewVisible) {
    // The new size is set before ZoomPage, which fits the page to it. raise() is needed because
    // the preview and the stacked pages are siblings and overlap.
    dtpDocument1->setGeometry(place.Left, kPreviewTop, place.Width, place.Height);
    dtpDocument1->show();
    dtpDocument1->raise();
    FPreview->ZoomPage();
  } else {
    dtpDocument1->hide();
  }
  FUpdating = false;
}

void Tcreator::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous event comes from the window system, such as restoring a minimised window, and
  // must not start the wizard over. A real show does, and clears FClosing, as the same dialog is
  // used again after it was closed.
  if (event->spontaneous()) return;
  FClosing = false;
  FState->FormShow();
  Retranslate();
}

void Tcreator::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) Retranslate();
  QDialog::changeEvent(event);
}

void Tcreator::reject() {
  // Closing the window is Cancel.
  if (!FClosing) FState->sBitBtn3Click();
}

// FClosing is set before FormCloseQuery, so a close requested from inside that call, or a second
// one later, returns at once and the query runs once for each show.
void Tcreator::done(int result) {
  if (FClosing) return;
  FClosing = true;
  FState->FormCloseQuery();
  QDialog::done(result);
}

namespace {

// The main window's side of the creator.
class TMainCreatorHost final : public ICreatorHost, public ICreatorCaptions {
 public:
  explicit TMainCreatorHost(TCreatorParts parts) : FParts(std::move(parts)) {}

  // Only direct children are switched, since Qt passes the disabled state on to theirs. The
  // isWindow test leaves out the creator itself, which is also a child of the window.
  void SetMainEnabled(bool enabled) override {
    // Its contents, not the window: Qt would disable the creator, a window it owns, with it.
    for (QObject* child : FParts.Window.children())
      if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow())
        widget->setEnabled(enabled);
  }
  std::string MainVendorLabel() const override { return FParts.Paper.svendor; }
  std::string MainFormatLabel() const override { return FParts.Paper.spaper; }
  // Runs the main paper page's vendor choice again with the text its combo shows now. If that page
  // has no combo yet, nothing happens.
  void RestoreVendorFilter() override {
    if (QComboBox* combo = FParts.PaperPage.cbbDefaultPageSize)
      FParts.Paper.cbbDefaultPageSizeChange(combo->currentText().toStdString());
  }
  std::string ChooseDesign() override { return ChooseDesignInBrowser(); }
  void ShowInformation(const std::string& text) override {
    LangMessageDlg(text, mtInformation, mbOKOnly, 0, lang::LangWarningIndex());
  }
  void ShowError(const std::string& text) override {
    LangMessageDlg(text, mtError, mbOKOnly, 0, lang::LangWarningIndex());
  }
  std::string OpenHint() const override { return lang::LangConstant("acFileOpen.Hint"); }
  bool LoadTemplates(const std::string& fileName) override { return FParts.LoadTemplates(fileName); }
  // The paper is applied first and the main page's vendor list filled after it, so the list is
  // built from the new choice.
  void ApplyMainPaper() override {
    FParts.Paper.sdblselectClick();
    FParts.PaperPage.FillVendors();
  }
  TdtpDocument& MainDocument() override { return FParts.Document; }
  void ShowFinishedDesign() override {
    // The card the creator showed is the card the user gets: a connected panel keeps its record
    // for the next change, and a disconnected one is not connected behind the user's back.
    if (!FParts.Contacts.Connected()) return FParts.RefreshWindow();
    FParts.ShowDesign();
  }
  int32_t ContactCount() const override { return FParts.Contacts.Cursor().RecordCount(); }
  void MoveToContact(int32_t recNo) override { FParts.Contacts.Cursor().MoveTo(recNo); }
  std::string ContactFieldText(int32_t edit) const override {
    return FParts.Contacts.Cursor().FieldText(edit);
  }
  const IProofingSettings* Proofing() const override { return &FParts.Proofing; }
  char DecimalSeparator() const override { return FParts.Paper.DecimalSeparator; }

  std::string NewHint() const override { return lang::LangConstant("acFileNew.Hint"); }
  std::string ContactLabel(int32_t edit) const override {
    return FParts.Contacts.Label(edit).text().toStdString();
  }
  // Reading a row means making it the table's current record, so the record that was current is
  // noted first and restored at the end. Without a table the result is empty.
  std::vector<std::array<std::string, 3>> ContactRows() const override {
    std::vector<std::array<std::string, 3>> rows;
    db::TTable* table = FParts.Data.dbf1.get();
    if (!table) return rows;
    const int32_t current = table->GetRecNo();
    for (int32_t r = 1; r <= table->RecordCount(); ++r) {
      table->SetRecNo(r);
      rows.push_back({table->AsString("COMPANY"), table->AsString("NAME"), table->AsString("POSI")});
    }
    // A number of 0 or less means there was no current record to go back to.
    if (current > 0) table->SetRecNo(current);
    return rows;
  }

 private:
  TCreatorParts FParts;
};

// The creator the main window owns, with its side of the talk.
class TMainCreator final : public Tcreator {
 public:
  // Base classes are initialised before members, so *host is still valid when Tcreator receives
  // it. Moving the pointer into FHost afterwards does not move the object, and the references the
  // base keeps stay good.
  TMainCreator(TCreatorParts& parts, std::unique_ptr<TMainCreatorHost> host)
      : Tcreator(parts.State, parts.Data.Paper, *host, *host, &parts.Window), FHost(std::move(host)) {}

 private:
  std::unique_ptr<TMainCreatorHost> FHost;
};

}  // namespace

// The window owns the dialog as its child, so callers must not delete it. A later call finds that
// child and returns it unchanged: its own parts are ignored, and the first call's stay in use.
Tcreator& CreatorOf(TCreatorParts parts) {
  for (QObject* child : parts.Window.children())
    if (auto* creator = dynamic_cast<Tcreator*>(child)) return *creator;
  auto host = std::make_unique<TMainCreatorHost>(parts);
  return *new TMainCreator(parts, std::move(host));
}

}  // namespace vistrel::app
