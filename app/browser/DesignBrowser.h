// The design browser: a modal window that shows the files of a folder as thumbnail tiles and hands
// the chosen one back to the window that opened it. The caller sets AppState().BrowserMode, clears
// the result it will read, runs exec() and reads the result (empty or missing: no choice).
#pragma once

#include <QDialog>
#include <QFrame>
#include <QImage>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/browser/BrowserListing.h"
#include "platform/imaging/IEBitmap.h"

class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QScrollArea;
class QSlider;
class QTimer;
class QToolButton;

namespace vistrel::app {

class TAppState;
class TPathDialogFormEx;

// A tile picture as Qt shows it (a null image for an empty bitmap).
QImage TilePictureImage(const imaging::TIEBitmap& bitmap);

// A tile: a bevel that shows one thumbnail. Its Tag is its number in the listing.
class tbi_thumb : public QFrame {
 public:
  explicit tbi_thumb(QWidget* owner);
  // The picture the tile shows (the "pic" property).
  void SetPic(const QImage& picture);
  const QImage& Pic() const { return fmypic; }
  int32_t Tag = 0;
  std::function<void(tbi_thumb&)> OnClick;
  std::function<void(tbi_thumb&, const QPoint& globalPos)> OnPopup;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  QImage fmypic;
};

class TForm11 : public QDialog {
 public:
  explicit TForm11(QWidget* parent = nullptr, TAppState* state = nullptr);
  ~TForm11() override;

  // --- results ---
  std::string SelectedDesignFile;
  std::string SelectedTextureFile;
  std::string SelectedStyleFile;
  std::string BrowserFolder;  // the folder whose tiles are shown, with "/"

  // The Templates menu item's caption: the window's caption and the start of the link's text
  // (until one is set, the language's "Templates").
  void SetTemplatesCaption(const std::string& caption) { FTemplatesCaption = caption; }

  // --- handlers ---
  void FormShow();
  void DirectoryListBox1Change();
  void clicker(int32_t n);
  void str1Change(bool fromTrackBar);
  void Image2Click();
  void Image3Click();
  void Deletefile1Click(int32_t n);
  void lsb1Click();
  void sChangeFolder1Click();
  void Timer1Timer();

  // --- seams (tests replace them) ---
  // Asks before a delete; the modal result (mrYes deletes). Default: the program's message box.
  std::function<int32_t(const std::string& text)> OnConfirmDelete;
  // Picks a design file for "Load from file..." (filter, initial folder); empty: none.
  std::function<std::string(const std::string& filter, const std::string& folder)> OnPickDesignFile;
  // Runs the folder chooser modally; its result (QDialog::Accepted or Rejected).
  std::function<int(TPathDialogFormEx& dialog)> OnExecPathDialog;

  // --- controls, named as on the form ---
  QListWidget* lsf = nullptr;
  QScrollArea* ScrollBox1 = nullptr;
  QWidget* TileArea = nullptr;  // the scroll box's contents: tiles "at"n and captions "al"n
  QSlider* str1 = nullptr;
  QToolButton* Image2 = nullptr;
  QToolButton* Image3 = nullptr;
  QWidget* Image4 = nullptr;  // busy indicator behind the tile area
  QPushButton* lsb1 = nullptr;
  QPushButton* sChangeFolder1 = nullptr;
  QPushButton* sButton1 = nullptr;
  QLabel* sWebLabel1 = nullptr;
  QTimer* Timer1 = nullptr;

  // The root of the folder list, with "/".
  const std::string& FolderListRoot() const { return FRoot; }
  // The entries of the last listing, in tile order.
  const std::vector<TBrowserEntry>& Entries() const { return FEntries; }
  tbi_thumb* Tile(int32_t n) const;
  // True while a folder is being listed (the tiles are not all there yet).
  bool IsListing() const { return FListing; }
  QLabel* Caption(int32_t n) const;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void done(int result) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void layoutControls();
  // The captions in the current language.
  void Retranslate();
  std::string pickingCaption() const;
  std::string templatesCaption() const;
  void readFolderList();
  void selectSubfolder(int32_t row);
  void bindFolderList(bool bound);
  void clearTiles();
  int32_t tileAreaWidth() const;
  void showTileArea(bool visible);
  QImage placeholderPicture() const;

  TAppState& FState;
  std::string FTemplatesCaption;  // empty: the language's own
  std::string FRoot;
  std::vector<TBrowserEntry> FEntries;
  std::array<int32_t, kBrowserGroupCount> FRemembered{};
  bool FListBound = false;
  bool FListing = false;
  // The geometry and zoom kept for the next show (width 0: none yet).
  QRect FSavedGeometry;
  Qt::WindowStates FSavedState;
  int32_t FSavedZoom = 1;
  QMenu* popclick = nullptr;
  int32_t FPopupTile = -1;
};

// The browser of the process (Form11): the last one made, else one made now without a parent.
TForm11& Form11();

// The request protocol for a caller that reads SelectedDesignFile: BrowserMode is set by the caller;
// the result is emptied, the browser shown modally, and the chosen file answered when it exists
// (empty otherwise).
std::string ChooseDesignInBrowser(TForm11& browser = Form11());

}  // namespace vistrel::app
