/*
 * Shows one contact at a time in a row of edits and feeds their texts to the bound shapes of the
 * open document. Typing goes from an edit to the cursor; when the cursor reports a data change,
 * the edits are refilled first and the binder then reads the shapes' texts from the edits.
 * Connecting and disconnecting share one toggle: the search edit's enabled state decides its
 * direction, and the Disconnect button's width and visibility tell the rest of the code whether
 * the panel is connected. Layout is computed by hand and also moves the red frame along with the
 * edit it marks.
 */
#include "app/contacts/ContactsPanel.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

#include "app/contacts/DataModule.h"
#include "app/dialogs/LangDialogs.h"
#include "app/dialogs/PictureOpenDialog.h"
#include "docengine/document/dtpDocument.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtStrings.h"

namespace vistrel::app {
namespace {

using qt::qs;

// Row n starts at 6 + 25 * n, so the logo and navigator row (n = 7) is at 181 and the search row
// (n = 8) at 206.
constexpr int32_t kRowTop = 6;
constexpr int32_t kRowStep = 25;
constexpr int32_t kRowHeight = 21;
constexpr int32_t kLeftLabel = 4;
constexpr int32_t kLeftEdit = 70;
constexpr int32_t kLabelWidth = 64;
constexpr int32_t kConnectWidth = 83;  // ssc2 while connected
constexpr int32_t kFrameMargin = 2;    // rama1 around its edit

// The keys serve as object names and as language keys for the tooltips. Their order has to match
// the glyphs below and the actions array in the constructor, since the three are joined by index
// alone.
const char* const kNavigatorKeys[] = {"navFirst", "navPrior", "navNext", "navLast",
                                      "navInsert", "navDelete", "navPost", "navCancel"};
const char* const kNavigatorGlyphs[] = {"|◀", "◀", "▶", "▶|", "+", "−", "✔", "✖"};

}  // namespace

// The callback captures this panel, so it is dropped before the panel goes. FData is held by
// reference and has to outlive the panel.
TContactsPanel::~TContactsPanel() { FData.OnContactsReplaced = nullptr; }

// Builds the widgets, then hooks up the cursor and the data module, and lays out and fills the
// panel last, because those steps touch the widgets made before.
TContactsPanel::TContactsPanel(TDataModule& data, QWidget* parent) : QFrame(parent), FData(data), FCursor(data) {
  setObjectName("Panel3");
  setFrameShape(QFrame::StyledPanel);
  // Drawn first, so the edit it marks lies over it.
  rama1 = new QFrame(this);
  rama1->setObjectName("rama1");
  rama1->setAutoFillBackground(true);
  QPalette red = rama1->palette();
  red.setColor(QPalette::Window, Qt::red);
  rama1->setPalette(red);
  rama1->hide();

  // Sized up front because edits and labels are stored by number - 1, whatever order ContactEdits
  // lists them in.
  FEdits.resize(ContactEditCount);
  FLabels.resize(ContactEditCount);
  for (const TContactEditInfo& e : ContactEdits()) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(qs(ContactEditName(e.Number)));
    edit->setMaxLength(ContactFieldSize);
    const int32_t number = e.Number;
    // textEdited comes from the user's typing and not from setText, so filling the edits does not
    // write back to the cursor; FShowing guards the same rule a second time.
    connect(edit, &QLineEdit::textEdited, this, [this, number](const QString& text) {
      if (!FShowing) FCursor.SetFieldText(number, text.toStdString());
    });
    FEdits[static_cast<size_t>(e.Number - 1)] = edit;
    auto* label = new QLabel(this);
    label->setObjectName(e.Label);
    FLabels[static_cast<size_t>(e.Number - 1)] = label;
  }
  sBitBtn3 = new QToolButton(this);
  sBitBtn3->setObjectName("sBitBtn3");
  sBitBtn3->setText("...");
  connect(sBitBtn3, &QToolButton::clicked, this, [this] { sBitBtn3Click(); });

  sDBNavigator1 = new QWidget(this);
  sDBNavigator1->setObjectName("sDBNavigator1");
  const std::function<void()> actions[] = {[this] { FCursor.First(); },  [this] { FCursor.Prior(); },
                                           [this] { FCursor.Next(); },   [this] { FCursor.Last(); },
                                           [this] { FCursor.Insert(); }, [this] { DeleteCurrent(); },
                                           [this] { FCursor.Post(); },   [this] { FCursor.Cancel(); }};
  for (size_t i = 0; i < 8; ++i) {
    auto* button = new QToolButton(sDBNavigator1);
    button->setObjectName(kNavigatorKeys[i]);
    button->setText(QString::fromUtf8(kNavigatorGlyphs[i]));
    // Copied for the lambda, because the actions array ends with the constructor while the button
    // lives on.
    const std::function<void()> run = actions[i];
    // Cursor errors are caught here, since an exception must not travel through Qt's signal
    // delivery.
    connect(button, &QToolButton::clicked, this, [this, run] {
      try {
        run();
      } catch (const EVistrelError& e) {
        if (OnMessage) OnMessage(e.what());
      }
    });
    FNavigator.push_back(button);
  }

  sEdit1 = new QLineEdit(this);
  sEdit1->setObjectName("sEdit1");
  sEdit1->setClearButtonEnabled(true);
  // The second argument is true when the name entry (index 1) is chosen and false for the company
  // entry (index 0).
  connect(sEdit1, &QLineEdit::textChanged, this,
          [this](const QString& text) { FCursor.Search(text.toStdString(), spole->currentIndex() == 1); });
  spole = new QComboBox(this);
  spole->setObjectName("spole");
  spole->addItems({QString(), QString()});
  spole->setCurrentIndex(0);
  // Connected after the entries are added and the index is set, so setting up the box starts no
  // search. With no search text, changing the field has nothing to search again.
  connect(spole, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!sEdit1->text().isEmpty()) FCursor.Search(sEdit1->text().toStdString(), index == 1);
  });
  ssc1 = new QPushButton(this);
  ssc1->setObjectName("ssc1");
  ssc2 = new QPushButton(this);
  ssc2->setObjectName("ssc2");
  // Both buttons run the same toggle, because ssc2 lies over ssc1 while connected.
  for (QPushButton* b : {ssc1, ssc2}) connect(b, &QPushButton::clicked, this, [this] { ssc1Click(); });

  FCursor.OnDataChange = [this] { DataSource1DataChange(); };
  FData.OnContactsReplaced = [this] {
    // A pending edit belongs to a record of the replaced contacts, so it is dropped before the
    // cursor starts over on the new ones.
    if (FCursor.Editing()) FCursor.Cancel();
    FCursor.Reopened();
  };
  Retranslate();
  // Nine rows and a small bottom margin: 6 + 9 * 25 + 4 = 235 pixels.
  setMinimumHeight(kRowTop + 9 * kRowStep + 4);
  // Disconnected until the setting or the user connects.
  setPanelEnabled(false);
  sEdit1->setEnabled(false);
  layoutColumns();
  showRecord();
}

// Numbers start at 1. One outside the range makes at() throw std::out_of_range, so callers with
// unchecked numbers use FieldText or FieldRect, which test it first.
QLineEdit& TContactsPanel::Edit(int32_t number) const { return *FEdits.at(static_cast<size_t>(number - 1)); }
QLabel& TContactsPanel::Label(int32_t number) const { return *FLabels.at(static_cast<size_t>(number - 1)); }

// Runs from the constructor and again on a language change, so a new widget with a text needs its
// line here.
void TContactsPanel::Retranslate() {
  for (const TContactEditInfo& e : ContactEdits())
    Label(e.Number).setText(qs(lang::LangConstant(std::string(e.Label) + ".Caption")));
  for (size_t i = 0; i < FNavigator.size(); ++i) FNavigator[i]->setToolTip(qs(lang::LangConstant(kNavigatorKeys[i])));
  sBitBtn3->setToolTip(qs(lang::LangConstant("sBitBtn3.Hint")));
  sEdit1->setPlaceholderText(qs(lang::LangConstant("sEdit1.Hint")));
  spole->setItemText(0, qs(lang::LangConstant("spoleCompany")));
  spole->setItemText(1, qs(lang::LangConstant("spoleName")));
  ssc1->setText(qs(lang::LangConstant("ssc1.Caption")));
  ssc2->setText(qs(lang::LangConstant("ssc2.Caption")));
}

void TContactsPanel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) Retranslate();
  QFrame::changeEvent(event);
}

void TContactsPanel::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  layoutColumns();
}

void TContactsPanel::SetNarrow(bool narrow) {
  FNarrow = narrow;
  layoutColumns();
}

// Places every widget from the column widths that ContactsColumnsFor gives for the current width.
// Edits take rows in the order of ContactEdits, with one counter for the left column and one for
// the right; the logo edit has a fixed row and advances neither.
void TContactsPanel::layoutColumns() {
  FColumns = ContactsColumnsFor(width(), FNarrow);
  int32_t left = 0, right = 0;
  for (const TContactEditInfo& e : ContactEdits()) {
    QLineEdit& edit = Edit(e.Number);
    QLabel& label = Label(e.Number);
    if (e.Number == LogoEdit) {
      const int32_t y = kRowTop + 7 * kRowStep;
      label.setGeometry(kLeftLabel, y, kLabelWidth, kRowHeight);
      edit.setGeometry(kLeftEdit, y, FColumns.Edit15Width, kRowHeight);
      // The button takes what the shortened edit leaves: Edit15Width + 3 + (EditWidth -
      // Edit15Width - 3) = EditWidth, so its right side lines up with the edits above.
      sBitBtn3->setGeometry(kLeftEdit + FColumns.Edit15Width + 3, y, FColumns.EditWidth - FColumns.Edit15Width - 3,
                            kRowHeight);
    } else if (e.RightColumn) {
      const int32_t y = kRowTop + right++ * kRowStep;
      label.setGeometry(FColumns.LabelLeft, y, FColumns.RightEditLeft - FColumns.LabelLeft - 4, kRowHeight);
      edit.setGeometry(FColumns.RightEditLeft, y, FColumns.EditWidth, kRowHeight);
    } else {
      const int32_t y = kRowTop + left++ * kRowStep;
      label.setGeometry(kLeftLabel, y, kLabelWidth, kRowHeight);
      edit.setGeometry(kLeftEdit, y, FColumns.EditWidth, kRowHeight);
    }
  }
  const int32_t navY = kRowTop + 7 * kRowStep;
  sDBNavigator1->setGeometry(FColumns.NavigatorLeft, navY, FColumns.NavigatorWidth, kRowHeight + 2);
  // Eight buttons of equal step, with the division's remainder left free at the end: a width of
  // 165 gives a step of 20 and 5 unused pixels. The minimum of 1 keeps the step positive in a very
  // narrow panel.
  const int32_t step = std::max(1, FColumns.NavigatorWidth / 8);
  for (size_t i = 0; i < FNavigator.size(); ++i)
    FNavigator[i]->setGeometry(static_cast<int32_t>(i) * step, 0, step - 1, kRowHeight + 2);
  const int32_t searchY = kRowTop + 8 * kRowStep;
  sEdit1->setGeometry(kLeftEdit, searchY, FColumns.EditWidth, kRowHeight + 2);
  // The captions whole, in every language, and inside the panel; the field choice ends before it.
  const int32_t connectWidth = ConnectWidth();
  // Prefers a place 26 pixels right of the second edit column, moves left when the button would
  // pass the panel's edge, and stops at 0.
  const int32_t connectLeft = std::max(0, std::min(FColumns.RightEditLeft + 26, width() - 4 - connectWidth));
  spole->setGeometry(FColumns.LabelLeft, searchY,
                     std::max(0, std::min(FColumns.RightEditLeft - FColumns.LabelLeft + 20, connectLeft - 4 - FColumns.LabelLeft)),
                     kRowHeight + 2);
  ssc1->setGeometry(connectLeft, searchY, connectWidth, kRowHeight + 2);
  // Connected() reads this very width, so the layout must carry the state over: a connected button
  // keeps a positive width and a disconnected one stays at 0.
  ssc2->setGeometry(connectLeft, searchY, Connected() ? connectWidth : 0, kRowHeight + 2);
  ssc2->setVisible(Connected());
  ssc2->raise();
  // A frame around a free rectangle has FFramedEdit 0 and stays where Highlight put it.
  if (FFramedEdit > 0 && rama1->isVisibleTo(this)) placeFrameAround(FFramedEdit);
}

// --- The record and the bound shapes ----------------------------------------------------------------

void TContactsPanel::showRecord() {
  // While this is set, changes to the edits are not taken for typing and do not go back to the
  // cursor.
  FShowing = true;
  for (const TContactEditInfo& e : ContactEdits()) {
    const QString value = qs(FCursor.FieldText(e.Number));
    QLineEdit& edit = Edit(e.Number);
    // setText moves the text cursor to the end and clears the undo history, so an edit that
    // already shows the value is left alone.
    if (edit.text() != value) edit.setText(value);
  }
  FShowing = false;
}

// The order matters: the binder reads the edits, so they must show the new record before
// daneztabeli runs, and the layer rows are rebuilt after the shapes have changed.
void TContactsPanel::DataSource1DataChange() {
  showRecord();
  if (OnClearSelection) OnClearSelection();
  daneztabeli();
  if (OnRebuildLayers) OnRebuildLayers();
}

void TContactsPanel::daneztabeli() {
  if (!FDocument) return;
  // An unset OnWindowEnabled counts as enabled.
  if (Connected() && (!OnWindowEnabled || OnWindowEnabled())) {
    // The binder asks for texts by edit number, so the shapes get what the panel displays,
    // including text not posted yet.
    const TBoundRefresh refresh = FBinder.Refresh(
        *FDocument, [this](int32_t n) { return Edit(n).text().toStdString(); },
        OnImageDpiDivisor ? OnImageDpiDivisor() : 2);
    if (refresh.HighlightEdit) placeFrameAround(refresh.HighlightEdit);
    if (!refresh.LogoProblem.empty() && OnStatus)
      OnStatus(lang::LangFormat("contactsLogoProblem", {refresh.LogoProblem}));
  }
  // With nothing selected there is no shape whose field the frame could mark, so it goes even if
  // it was placed just above.
  if (FDocument->GetSelectionCount() == 0) rama1->hide();
}

// The widest of the minimum and both captions, so that the button keeps its size when the panel
// toggles: hints of 75 and 96 give 96, hints of 60 and 70 give 83.
int32_t TContactsPanel::ConnectWidth() const {
  return std::max({kConnectWidth, ssc1->sizeHint().width(), ssc2->sizeHint().width()});
}

// Remembers the number so that layoutColumns can move the frame later. The frame is 2 pixels
// larger on each side: an edit at (70, 6) sized 100 x 21 gets a frame at (68, 4) sized 104 x 25.
// It is lowered so that only this border shows around the edit.
void TContactsPanel::placeFrameAround(int32_t editNumber) {
  FFramedEdit = editNumber;
  const QRect r = Edit(editNumber).geometry().adjusted(-kFrameMargin, -kFrameMargin, kFrameMargin, kFrameMargin);
  rama1->setGeometry(r);
  rama1->lower();
  rama1->show();
}

// --- Connecting -----------------------------------------------------------------------------------

bool TContactsPanel::Connected() const { return ssc2->width() > 0 && ssc2->isVisibleTo(this); }

// Sets the search edit too, and with it the direction of the next ssc1Click.
void TContactsPanel::setPanelEnabled(bool enabled) {
  for (QLineEdit* edit : FEdits) edit->setEnabled(enabled);
  sBitBtn3->setEnabled(enabled);
  sDBNavigator1->setEnabled(enabled);
  spole->setEnabled(enabled);
  sEdit1->setEnabled(enabled);
}

void TContactsPanel::ssc1Click() {
  // Connecting shows a contact in the design; it changes nothing the user made.
  const bool modified = FDocument && FDocument->GetModified();
  // Restores the flag in its destructor, so it works on every way out, including an exception from
  // a callback. A document that was already modified before the click is left modified.
  struct TKeepModified {
    TdtpDocument* Doc;
    bool Modified;
    ~TKeepModified() {
      if (Doc && !Modified && Doc->GetModified()) Doc->SetModified(false);
    }
  } keep{FDocument, modified};
  if (OnClearSelection) OnClearSelection();
  // An enabled search edit means connected, so this branch disconnects.
  if (sEdit1->isEnabled()) {
    ssc2->setFixedWidth(0);
    ssc2->hide();
    setPanelEnabled(false);
    // The selection it marked is gone.
    rama1->hide();
  } else {
    // Connected before the refresh, so that connecting shows the record at once.
    ssc2->setFixedWidth(ConnectWidth());
    // Both the width and the visibility must be set before daneztabeli, which does nothing unless
    // Connected() is true.
    ssc2->show();
    ssc2->raise();
    showRecord();
    daneztabeli();
    if (OnRebuildLayers) OnRebuildLayers();
    setPanelEnabled(true);
  }
  // Runs after either direction, because the selection was cleared at the start of the click.
  if (OnReselectFocused) OnReselectFocused();
}

// Puts the search edit in the state opposite to the wanted one, so that the toggle ends where
// connect says. For connect = true the edit is disabled and ssc1Click takes the connecting branch;
// a second call with true connects again instead of toggling back.
void TContactsPanel::ApplyConnectSetting(bool connect) {
  sEdit1->setEnabled(!connect);
  ssc1Click();
}

// --- Deleting and the logo ------------------------------------------------------------------------

int32_t TContactsPanel::ask(const std::string& question) {
  if (OnAsk) return OnAsk(question);
  return LangMessageDlg(question, mtConfirmation, mbYesNo, 0, MessageLanguage());
}

void TContactsPanel::DeleteCurrent() {
  // A record still being inserted can be deleted even when the table holds none yet.
  if (!FCursor.Active() || (FCursor.RecordCount() == 0 && !FCursor.Inserting())) return;
  // The question names the contact by field 6, or by field 1 when that one is empty.
  std::string who = FCursor.FieldText(6);
  if (who.empty()) who = FCursor.FieldText(1);
  if (ask(lang::LangFormat("contactsDelete", {who})) != mrYes) return;
  FCursor.Delete();
}

void TContactsPanel::Deleteallrecords1Click() {
  if (!FCursor.Active()) return;
  if (ask(lang::LangFormat("contactsDeleteAll", {int64_t{FData.dbf1->RecordCount()}})) != mrYes) return;
  // An open edit is given up first, so that it cannot be posted into the emptied table.
  if (FCursor.Editing()) FCursor.Cancel();
  std::string note;
  try {
    // Every record, whatever the search shows.
    FData.dbf1->ClearFilter();
    // Both a note from the deletion and an error's text end up in note, so the user gets one
    // message and the cursor is reopened either way.
    note = DeleteAllContacts(FData);
  } catch (const EVistrelError& e) {
    note = e.what();
  }
  FCursor.Reopened();
  if (!note.empty() && OnMessage) OnMessage(note);
}

// Takes the file from OnChooseLogo when set, otherwise from the dialog, which starts at the
// present logo. An empty name means cancelled and leaves the record as it is.
void TContactsPanel::sBitBtn3Click() {
  std::string fileName;
  if (OnChooseLogo) {
    fileName = OnChooseLogo();
  } else {
    TOpenImageEnDialog dialog(window());
    dialog.SetShowAVI(false);
    dialog.SetMsgLanguage(MessageLanguage());
    dialog.SetFileName(Edit(LogoEdit).text().toStdString());
    if (dialog.Execute()) fileName = dialog.GetFileName();
  }
  if (fileName.empty()) return;
  // Goes through the cursor and posts at once, so the choice is stored without a press of the
  // navigator's Post button. That also posts other pending changes of the record.
  FCursor.SetFieldText(LogoEdit, fileName);
  FCursor.Post();
}

// --- editors::IContactsPanel ----------------------------------------------------------------------

std::string TContactsPanel::FieldText(int32_t number) const {
  if (number < 1 || number > ContactEditCount) return {};
  return Edit(number).text().toStdString();
}

// Gives the edit's rectangle in the coordinates of the top-level window, without the frame's
// margin. A number out of range gives an empty rectangle.
gr32::TRect TContactsPanel::FieldRect(int32_t number) const {
  if (number < 1 || number > ContactEditCount) return {};
  const QLineEdit& edit = Edit(number);
  const QPoint topLeft = edit.mapTo(window(), QPoint(0, 0));
  return {topLeft.x(), topLeft.y(), topLeft.x() + edit.width(), topLeft.y() + edit.height()};
}

// Takes window coordinates, as FieldRect returns them, and maps them back to the panel. An empty
// rectangle removes the frame.
void TContactsPanel::Highlight(const gr32::TRect& rect) {
  if (rect.IsEmpty()) {
    rama1->hide();
    return;
  }
  const QPoint topLeft = mapFrom(window(), QPoint(rect.Left, rect.Top));
  const QRect r(topLeft, QSize(rect.Width(), rect.Height()));
  // An edit's frame moves with the edit when the panel lays its columns out anew.
  FFramedEdit = 0;
  // Recognises an edit by its geometry grown by the 2-pixel margin, and the match must be exact.
  // Any other rectangle leaves FFramedEdit at 0 and is framed as it is.
  for (int32_t n = 1; n <= ContactEditCount; ++n)
    if (Edit(n).geometry().adjusted(-kFrameMargin, -kFrameMargin, kFrameMargin, kFrameMargin) == r) FFramedEdit = n;
  rama1->setGeometry(r);
  rama1->lower();
  rama1->show();
}

}  // namespace vistrel::app
