// The contacts panel Panel3 below the page view: the fifteen field edits with their labels, the
// logo chooser, the navigator, the search with its field choice, Connect/Disconnect and the red
// frame rama1; it is the frames' contacts panel. Its rules are TContactCursor and TContactBinder.
#pragma once

#include <QFrame>
#include <functional>
#include <string>
#include <vector>

#include "app/contacts/ContactRecords.h"
#include "app/contacts/ContactsColumns.h"
#include "editors/IContactsPanel.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace vistrel {
class TdtpDocument;
}

namespace vistrel::app {

class TDataModule;

class TContactsPanel : public QFrame, public editors::IContactsPanel {
 public:
  TContactsPanel(TDataModule& data, QWidget* parent = nullptr);
  ~TContactsPanel() override;

  void SetDocument(TdtpDocument* document) { FDocument = document; }
  TContactCursor& Cursor() { return FCursor; }
  TContactBinder& Binder() { return FBinder; }

  // daneztabeli: the bound shapes of the current page from the edits, while connected and the
  // main window is enabled.
  void daneztabeli();
  // ssc1Click: connects a disconnected panel and disconnects a connected one.
  void ssc1Click();
  // The stored setting at start and the Settings tab's check box: ticked connects.
  void ApplyConnectSetting(bool connect);
  // The navigator's Delete: asks, and deletes on Yes.
  void DeleteCurrent();
  // The Database menu's "Delete all records": asks, then empties the table.
  void Deleteallrecords1Click();
  // sBitBtn3Click: the logo file through the picture open dialog.
  void sBitBtn3Click();
  // The property frames' variant of the columns (the window-height rule).
  void SetNarrow(bool narrow);
  const TContactsColumns& Columns() const { return FColumns; }

  QLineEdit& Edit(int32_t number) const;
  QLabel& Label(int32_t number) const;
  QLineEdit& SearchEdit() const { return *sEdit1; }
  QComboBox& SearchField() const { return *spole; }
  QPushButton& ConnectButton() const { return *ssc1; }
  QPushButton& DisconnectButton() const { return *ssc2; }
  QToolButton& NavigatorButton(int32_t index) const { return *FNavigator.at(static_cast<size_t>(index)); }
  QWidget& Navigator() const { return *sDBNavigator1; }
  QFrame& Frame() const { return *rama1; }
  void Retranslate();

  // --- editors::IContactsPanel ---
  bool Connected() const override;
  std::string FieldText(int32_t number) const override;
  gr32::TRect FieldRect(int32_t number) const override;
  void Highlight(const gr32::TRect& rect) override;

  // The questions (6 Yes, 7 No); LangMessageDlg unless set (tests).
  std::function<int32_t(const std::string& question)> OnAsk;
  // Messages for the user (the status bar for logo problems, a box for the rest).
  std::function<void(const std::string& text)> OnStatus;
  std::function<void(const std::string& text)> OnMessage;
  // The main window's parts of the data change: the selection cleared, the layer rows rebuilt
  // when their tab is active, whether the window takes input, the focused shape re-selected.
  std::function<void()> OnClearSelection;
  std::function<void()> OnRebuildLayers;
  std::function<bool()> OnWindowEnabled;
  std::function<void()> OnReselectFocused;
  std::function<int32_t()> OnImageDpiDivisor;
  // The logo dialog (tests answer a file; empty means cancelled).
  std::function<std::string()> OnChooseLogo;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void DataSource1DataChange();
  void showRecord();
  void layoutColumns();
  void setPanelEnabled(bool enabled);
  int32_t ask(const std::string& question);
  void placeFrameAround(int32_t editNumber);

  TDataModule& FData;
  TContactCursor FCursor;
  TContactBinder FBinder;
  TdtpDocument* FDocument = nullptr;
  TContactsColumns FColumns;
  bool FNarrow = false;
  bool FShowing = false;  // the edits are being filled from the record

  std::vector<QLineEdit*> FEdits;   // by number - 1
  std::vector<QLabel*> FLabels;     // by number - 1
  QToolButton* sBitBtn3 = nullptr;
  QWidget* sDBNavigator1 = nullptr;
  std::vector<QToolButton*> FNavigator;
  QLineEdit* sEdit1 = nullptr;
  QComboBox* spole = nullptr;
  QPushButton* ssc1 = nullptr;
  QPushButton* ssc2 = nullptr;
  QFrame* rama1 = nullptr;
  int32_t FFramedEdit = 0;
  // Connect and Disconnect with their captions whole.
  int32_t ConnectWidth() const;  // the edit rama1 marks, 0 for none
};

}  // namespace vistrel::app
