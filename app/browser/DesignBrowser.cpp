/*
 * Fills a modal window with a folder list and thumbnail tiles, and leaves the user's choice in
 * result strings that the caller reads after exec(). A show runs FormShow, which reads the folder
 * list, picks a row and calls DirectoryListBox1Change to build one tile and one caption per entry.
 * That loop pumps events, so FListing and FListBound keep a second listing from starting inside
 * the first. Tiles and captions are found again by object name, which lets str1Change lay them out
 * anew without reloading pictures. A tile click goes through clicker to accept(), and done() keeps
 * geometry and zoom for the next show.
 */
#include "app/browser/DesignBrowser.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <functional>

#include "app/AppState.h"
#include "app/files/DesignFiles.h"
#include "app/files/DesignThumbnail.h"
#include "app/dialogs/LangDialogs.h"
#include "app/dialogs/PathDialogEx.h"
#include "app/dialogs/PictureOpenDialog.h"
#include "app/files/RecentFolders.h"
#include "docengine/storage/sdStorage.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtStrings.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace vistrel::app {
namespace {

// Width of the left column in pixels. The folder list takes 136 of them (144 - 8), and both the
// scroll box and the row of buttons start at this x.
constexpr int32_t kTileAreaLeft = 144;

// Set by the constructor and reset by the destructor if it still points at that form, so Form11()
// never returns a destroyed one.
TForm11* gForm11 = nullptr;


// The soft shadow drawn under a large tile (its lower 12 pixels).
QImage makeShadow() {
  // The size fits a tile 136 wide and 82 high: paintEvent draws the strip at y 70, and 70 + 12
  // reaches the tile's bottom edge.
  QImage shadow(136, 12, QImage::Format_ARGB32_Premultiplied);
  shadow.fill(Qt::transparent);
  QPainter p(&shadow);
  QLinearGradient g(0, 0, 0, 12);
  g.setColorAt(0, QColor(0, 0, 0, 90));
  g.setColorAt(1, QColor(0, 0, 0, 0));
  // Inset by 4 pixels on both sides (4 + 128 + 4 = 136), so the shadow is narrower than the tile
  // that casts it.
  p.fillRect(QRect(4, 0, 128, 12), g);
  return shadow;
}

// A turning ring of dots, shown while the tiles are being built.
class TBusyIndicator : public QWidget {
 public:
  // The timer is only configured here. showEvent and hideEvent start and stop it, so a hidden
  // indicator costs no wake-ups.
  explicit TBusyIndicator(QWidget* parent) : QWidget(parent), FTimer(new QTimer(this)) {
    setFixedSize(32, 32);
    FTimer->setInterval(80);
    connect(FTimer, &QTimer::timeout, this, [this] {
      FStep = (FStep + 1) % 8;
      update();
    });
  }

 protected:
  void showEvent(QShowEvent*) override { FTimer->start(); }
  void hideEvent(QHideEvent*) override { FTimer->stop(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(16, 16);
    for (int i = 0; i < 8; ++i) {
      // Steps since dot i was the leading one; the + 8 keeps the remainder from going negative.
      // With FStep 2, dot 2 has age 0 and alpha 255, while dot 3 has age 7 and alpha 255 - 196 =
      // 59.
      const int age = (FStep - i + 8) % 8;
      p.setBrush(QColor(70, 110, 170, 255 - age * 28));
      p.setPen(Qt::NoPen);
      // Each dot is drawn at the same spot above the centre; the rotation after it turns the
      // painter by 45 degrees, so eight dots close the circle.
      p.drawEllipse(QPointF(0, -11), 3.2, 3.2);
      p.rotate(45);
    }
  }

 private:
  QTimer* FTimer;
  int FStep = 0;
};

// The zoom buttons' pictures: one large or three small tiles.
QIcon zoomIcon(int tiles) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(QColor(80, 80, 80));
  p.setBrush(QColor(200, 215, 235));
  if (tiles == 1) {
    p.drawRect(1, 3, 13, 9);
  } else {
    // Any count other than 1 gives this grid, with columns at x 1, 6 and 11 and rows at y 3 and 8.
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) p.drawRect(1 + x * 5, 3 + y * 5, 3, 3);
  }
  return QIcon(pm);
}

}  // namespace

// --- tbi_thumb ---

tbi_thumb::tbi_thumb(QWidget* owner) : QFrame(owner) {
  setFrameShape(QFrame::NoFrame);
  setCursor(Qt::PointingHandCursor);
}

// Changes the picture but not the tile's size; the caller sets the geometry, and paintEvent scales
// the picture to it.
void tbi_thumb::SetPic(const QImage& picture) {
  fmypic = picture;
  update();
}

void tbi_thumb::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QRect r = rect();
  // A height of exactly 82 marks a large tile. The picture then gets the upper 76 rows and covers
  // the first 6 rows of the shadow, leaving the last 6 visible below it. A change to the large
  // tile's height in the layout has to be matched here.
  if (height() == 82) {
    // Made at the first large tile painted and shared by all later ones.
    static const QImage shadow = makeShadow();
    p.drawImage(0, 70, shadow);
    r.setHeight(r.height() - 6);
  }
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (!fmypic.isNull()) p.drawImage(r, fmypic);
  p.setPen(QColor(0x80, 0x80, 0x80));
  p.setBrush(Qt::NoBrush);
  // A one pixel outline drawn with drawRect reaches one pixel past the rectangle's width and
  // height, so both are reduced to keep the right and bottom edges inside.
  p.drawRect(r.adjusted(0, 0, -1, -1));
}

void tbi_thumb::mouseReleaseEvent(QMouseEvent* event) {
  // Acts on release, and only if the pointer is still over the tile, so a press can be cancelled
  // by dragging away before letting go.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick) OnClick(*this);
}

void tbi_thumb::contextMenuEvent(QContextMenuEvent* event) {
  if (OnPopup) OnPopup(*this, event->globalPos());
}

// --- TForm11 ---

TForm11::TForm11(QWidget* parent, TAppState* state) : QDialog(parent), FState(state ? *state : AppState()) {
  setObjectName(QStringLiteral("Form11"));
  setModal(true);
  resize(800, 560);

  lsf = new QListWidget(this);
  lsf->setObjectName(QStringLiteral("lsf"));
  lsf->setSelectionMode(QAbstractItemView::SingleSelection);
  lsf->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lsf->setContextMenuPolicy(Qt::NoContextMenu);
  // Lets eventFilter see the list's key releases, which is how a folder chosen with the keyboard
  // gets listed.
  lsf->installEventFilter(this);
  // Bound to clicks rather than to changes of the current row, so rows selected by code start no
  // listing, while a click on the current row lists its folder again.
  connect(lsf, &QListWidget::itemClicked, this, [this] {
    if (FListBound) DirectoryListBox1Change();
  });

  Image4 = new TBusyIndicator(this);
  Image4->setObjectName(QStringLiteral("Image4"));

  ScrollBox1 = new QScrollArea(this);
  ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
  // A permanent bar keeps the viewport width independent of the content height; otherwise the tile
  // columns could shift as soon as the listing grew past one page.
  ScrollBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The tile area keeps the size the layout code gives it, and that size sets the scroll range.
  ScrollBox1->setWidgetResizable(false);
  // Made without a parent because setWidget below hands its ownership to the scroll box.
  TileArea = new QWidget;
  TileArea->setObjectName(QStringLiteral("TileArea"));
  ScrollBox1->setWidget(TileArea);

  str1 = new QSlider(Qt::Horizontal, this);
  str1->setObjectName(QStringLiteral("str1"));
  str1->setRange(1, 3);
  str1->setPageStep(1);
  str1->setValue(1);
  connect(str1, &QSlider::valueChanged, this, [this] { str1Change(true); });
  Image2 = new QToolButton(this);
  Image2->setObjectName(QStringLiteral("Image2"));
  Image2->setIcon(zoomIcon(1));
  Image2->setAutoRaise(true);
  connect(Image2, &QToolButton::clicked, this, [this] { Image2Click(); });
  Image3 = new QToolButton(this);
  Image3->setObjectName(QStringLiteral("Image3"));
  Image3->setIcon(zoomIcon(3));
  Image3->setAutoRaise(true);
  connect(Image3, &QToolButton::clicked, this, [this] { Image3Click(); });

  lsb1 = new QPushButton(this);
  lsb1->setObjectName(QStringLiteral("lsb1"));
  lsb1->setFlat(true);
  connect(lsb1, &QPushButton::clicked, this, [this] { lsb1Click(); });
  sChangeFolder1 = new QPushButton(this);
  sChangeFolder1->setObjectName(QStringLiteral("sChangeFolder1"));
  connect(sChangeFolder1, &QPushButton::clicked, this, [this] { sChangeFolder1Click(); });
  sButton1 = new QPushButton(this);
  sButton1->setObjectName(QStringLiteral("sButton1"));
  connect(sButton1, &QPushButton::clicked, this, [this] { reject(); });
  sWebLabel1 = new QLabel(this);
  sWebLabel1->setObjectName(QStringLiteral("sWebLabel1"));
  sWebLabel1->setOpenExternalLinks(true);

  popclick = new QMenu(this);
  popclick->setObjectName(QStringLiteral("popclick"));
  QAction* deleteFile = popclick->addAction(QString());
  deleteFile->setObjectName(QStringLiteral("Deletefile1"));
  // The menu does not know which tile it was opened on; the tile's OnPopup handler stores the
  // number in FPopupTile first. -1 means no menu has been opened yet.
  connect(deleteFile, &QAction::triggered, this, [this] {
    if (FPopupTile >= 0) Deletefile1Click(FPopupTile);
  });

  Timer1 = new QTimer(this);
  // One shot, started at the end of a listing to swap the busy picture for the finished tiles.
  Timer1->setSingleShot(true);
  Timer1->setInterval(10);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

  // If the language files cannot supply the warning's index, the exception is swallowed and row 0
  // is used, so the question is still asked.
  OnConfirmDelete = [](const std::string& text) {
    int32_t row = 0;
    try {
      row = lang::LangWarningIndex();
    } catch (const EVistrelError&) {
    }
    return LangMessageDlg(text, mtConfirmation, mbYesNoCancel, 0, row);
  };
  OnPickDesignFile = [this](const std::string& filter, const std::string& folder) {
    TOpenImageEnDialog dialog(this);
    dialog.SetAutoSetFilter(false);
    dialog.SetFilter(filter);
    dialog.SetInitialDir(folder);
    return dialog.Execute() ? dialog.GetFileName() : std::string();
  };
  OnExecPathDialog = [](TPathDialogFormEx& dialog) { return dialog.exec(); };
  // Has to come after the controls and the menu action are made: it writes their captions and then
  // positions them.
  Retranslate();
  gForm11 = this;
}

TForm11::~TForm11() {
  if (gForm11 == this) gForm11 = nullptr;
}

TForm11& Form11() {
  // The pointer from new is not stored here because the constructor registers the form in gForm11
  // itself. The form has no parent, so no other widget owns it.
  if (!gForm11) new TForm11();
  return *gForm11;
}

std::string ChooseDesignInBrowser(TForm11& browser) {
  // The form outlives a single request, so a path left from an earlier choice would otherwise be
  // returned after a cancel.
  browser.SelectedDesignFile.clear();
  browser.exec();
  return rtl::FileExists(browser.SelectedDesignFile) ? browser.SelectedDesignFile : std::string();
}

tbi_thumb* TForm11::Tile(int32_t n) const {
  // Finds a tile by its name, "at0" for the first. The result is null if that tile has not been
  // made yet, as can happen during a listing.
  return TileArea->findChild<tbi_thumb*>(QStringLiteral("at%1").arg(n), Qt::FindDirectChildrenOnly);
}

QLabel* TForm11::Caption(int32_t n) const {
  return TileArea->findChild<QLabel*>(QStringLiteral("al%1").arg(n), Qt::FindDirectChildrenOnly);
}

void TForm11::Retranslate() {
  using qt::lc;
  lsb1->setText(lc("lsb1.Caption"));
  sChangeFolder1->setText(lc("sChangeFolder1.Caption"));
  sButton1->setText(lc("sButton1.Caption"));
  popclick->actions().front()->setText(lc("Deletefile1.Caption"));
  setWindowTitle(QString::fromStdString(pickingCaption()));
  // Button widths follow their captions, so new texts need a new layout.
  layoutControls();
}

std::string TForm11::templatesCaption() const {
  return FTemplatesCaption.empty() ? lang::LangConstant("Templates1.Caption") : FTemplatesCaption;
}

std::string TForm11::pickingCaption() const {
  // The title says what the browser picks.
  switch (BrowserRequestOf(FState.BrowserMode)) {
    case TBrowserRequest::rmTextures: return lang::LangConstant("browserPickTexture");
    case TBrowserRequest::rmStyle: return lang::LangConstant("browserPickStyle");
    default: return templatesCaption();
  }
}

void TForm11::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) Retranslate();
  QDialog::changeEvent(event);
}

void TForm11::layoutControls() {
  const int w = width(), h = height();
  // Keeps 44 pixels for the bottom row. At a height of 560 the list and tiles end at 516 and the
  // 28 pixel buttons run from 524 to 552.
  const int bottom = h - 44;
  lsf->setGeometry(4, 4, kTileAreaLeft - 8, bottom - 4);
  ScrollBox1->setGeometry(kTileAreaLeft, 4, std::max(160, w - kTileAreaLeft - 4), bottom - 4);
  Image4->move(ScrollBox1->x() + (ScrollBox1->width() - 32) / 2, ScrollBox1->y() + (ScrollBox1->height() - 32) / 2);
  // Keeps the indicator at the bottom of the stacking order, so the scroll box covers it whenever
  // that is visible.
  Image4->lower();
  const int row = bottom + 8;
  Image2->setGeometry(4, row + 2, 24, 24);
  str1->setGeometry(30, row + 4, 80, 20);
  Image3->setGeometry(112, row + 2, 24, 24);
  // The buttons are as wide as their captions need in the current language.
  const int loadWidth = std::max(130, lsb1->sizeHint().width());
  const int changeWidth = std::max(120, sChangeFolder1->sizeHint().width());
  const int closeWidth = std::max(88, sButton1->sizeHint().width());
  // Buttons are chained from the left, and the link gets what is left before the close button.
  // With width 800 and the minimum button widths, the folder button starts at 280, the link at 408
  // with 292 pixels, and the close button at 708.
  lsb1->setGeometry(kTileAreaLeft, row, loadWidth, 28);
  sChangeFolder1->setGeometry(kTileAreaLeft + loadWidth + 6, row, changeWidth, 28);
  const int linkLeft = kTileAreaLeft + loadWidth + changeWidth + 14;
  sWebLabel1->setGeometry(linkLeft, row, std::max(40, w - linkLeft - closeWidth - 12), 28);
  sButton1->setGeometry(w - closeWidth - 4, row, closeWidth, 28);
}

// Measured on the viewport, so the scroll bar's width is already taken off.
int32_t TForm11::tileAreaWidth() const { return ScrollBox1->viewport()->width(); }

// Exactly one of the two is shown: the tiles, or the busy picture in their place.
void TForm11::showTileArea(bool visible) {
  ScrollBox1->setVisible(visible);
  Image4->setVisible(!visible);
}

void TForm11::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, for instance when a minimized window is
  // restored; those must not reset the results and list the folder again.
  if (!event->spontaneous()) FormShow();
}

void TForm11::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  layoutControls();
  // Passing false relays the tiles without touching the busy picture, so resizing during a listing
  // does not reveal half-made tiles.
  str1Change(false);
}

// accept() and reject() both end here, so position, window state and zoom are kept however the
// window is closed.
void TForm11::done(int result) {
  FSavedGeometry = geometry();
  FSavedState = windowState();
  FSavedZoom = str1->value();
  Timer1->stop();
  QDialog::done(result);
}

bool TForm11::eventFilter(QObject* watched, QEvent* event) {
  // Any key release in the list counts, not just the arrows, so the current folder is listed again
  // even if the row did not move.
  if (watched == lsf && event->type() == QEvent::KeyRelease && FListBound) DirectoryListBox1Change();
  return QDialog::eventFilter(watched, event);
}

// While false, clicks and keys in the folder list are ignored. It is off while the list is being
// filled and while tiles are being made.
void TForm11::bindFolderList(bool bound) { FListBound = bound; }

void TForm11::readFolderList() {
  const QSignalBlocker block(lsf);
  lsf->clear();
  const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
  const TBrowserModeInfo info = BrowserModeInfo(FState.BrowserMode, FState);
  // The shipped folders are named in the user's language; the user's own keep their names.
  static const std::pair<const char*, const char*> kShipped[] = {{"Business cards", "browserBusinessCards"},
                                                                 {"calendars", "browserCalendars"},
                                                                 {"Blank cards", "browserBlankCards"},
                                                                 {"Text styles", "browserTextStyles"}};
  for (const std::string& name : BrowserSubfolders(FRoot)) {
    QString shown = QString::fromStdString(name);
    for (const auto& [folder, constant] : kShipped)
      if (name == folder) shown = qt::lc(constant);
    auto* item = new QListWidgetItem(folderIcon, shown);
    // The folder path is stored only if the shown text differs from the real name. Items without
    // it are resolved later as root + text + "/", so a translated name must carry its path or the
    // wrong folder would be opened.
    if (shown.toStdString() != name) item->setData(Qt::UserRole, QString::fromStdString(info.Root + name + "/"));
    lsf->addItem(item);
  }
  // Save As puts designs into the root itself: it is listed when it holds any, under its own name.
  if (!FRoot.empty() && !ListBrowserEntries(FRoot, info.Extension).empty()) {
    // The trailing delimiter goes first, since the name after it would be empty: "D:/cards/"
    // becomes "D:/cards" and then "cards".
    auto* root = new QListWidgetItem(folderIcon, QString::fromStdString(rtl::ExtractFileName(rtl::ExcludeTrailingPathDelimiters(FRoot))));
    root->setData(Qt::UserRole, QString::fromStdString(FRoot));
    lsf->addItem(root);
  }
  // The user's own folder after the shipped ones, named in the user's language.
  if (!info.UserFolder.empty() && QDir(QString::fromStdString(info.UserFolder)).exists()) {
    auto* own = new QListWidgetItem(folderIcon, qt::lc("browserUserStyles"));
    own->setData(Qt::UserRole, QString::fromStdString(info.UserFolder));
    lsf->addItem(own);
  }
}

// Row -1 stands for no folder: the selection is cleared, and item() returns null so nothing is
// scrolled to.
void TForm11::selectSubfolder(int32_t row) {
  const QSignalBlocker block(lsf);
  lsf->setCurrentRow(row);
  if (row < 0) lsf->clearSelection();
  if (QListWidgetItem* item = lsf->item(row)) lsf->scrollToItem(item);
}

void TForm11::FormShow() {
  // Restores what done() kept. The slider is blocked because its signal would lay out the tiles
  // left from the previous show and make them visible.
  if (FSavedGeometry.width() > 0) {
    setWindowState(FSavedState);
    const QSignalBlocker block(str1);
    str1->setValue(FSavedZoom);
    setGeometry(FSavedGeometry);
  }
  showTileArea(false);
  // The texture and style results are emptied at each show because clicker writes them only when
  // it has a new value. SelectedDesignFile is left alone here; its caller empties it.
  SelectedTextureFile.clear();
  SelectedStyleFile.clear();
  bindFolderList(false);
  lsf->hide();
  Timer1->stop();

  const TBrowserModeInfo info = BrowserModeInfo(FState.BrowserMode, FState);
  lsb1->setVisible(info.LoadFromFile);
  // Must be set before readFolderList, which lists the subfolders of FRoot.
  FRoot = info.Root;
  readFolderList();
  std::vector<std::string> names;
  // The folders' own names, whatever language shows them.
  for (int i = 0; i < lsf->count(); ++i) {
    // Recovers the name on disk: the last part of the stored path if there is one, else the shown
    // text, which is then the same as the name. This keeps the choice of the first row independent
    // of the language.
    const QVariant path = lsf->item(i)->data(Qt::UserRole);
    names.push_back(path.isValid() ? rtl::ExtractFileName(rtl::ExcludeTrailingPathDelimiters(path.toString().toStdString()))
                                   : lsf->item(i)->text().toStdString());
  }
  selectSubfolder(InitialSubfolder(info.Request, names, FRemembered[static_cast<size_t>(info.Group)]));
  lsf->show();
  sChangeFolder1->setVisible(info.ChangeFolder);

  const std::string address = lang::LangConstant("template");
  // Both values go in through a single arg() call, so a "%2" inside the address is not taken for a
  // placeholder, and escaping keeps them from being read as markup.
  sWebLabel1->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                          .arg(QString::fromStdString(address).toHtmlEscaped(),
                               QString::fromStdString(templatesCaption() + ": " + address).toHtmlEscaped()));
  // The title depends on BrowserMode, which the caller may have changed since the last show.
  Retranslate();
  if (lsf->currentRow() < 0) {
    // No folder to list: the empty tile area, not the busy picture.
    clearTiles();
    showTileArea(true);
    bindFolderList(true);
    return;
  }
  DirectoryListBox1Change();
}

void TForm11::clearTiles() {
  FEntries.clear();
  // Direct children only: deleting a widget also deletes whatever is inside it, so a nested one in
  // this list would be deleted twice.
  for (QWidget* child : TileArea->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
  TileArea->resize(tileAreaWidth(), 10);
}

QImage TForm11::placeholderPicture() const {
  QImage blank(82, 82, QImage::Format_RGB32);
  blank.fill(QColor(0xE0, 0xE0, 0xE0));
  return blank;
}

void TForm11::DirectoryListBox1Change() {
  const int32_t row = lsf->currentRow();
  // FListing stops re-entry through processEvents() below, which could otherwise clear the tiles
  // while the outer loop is still adding to them.
  if (FListing || row < 0 || row >= lsf->count()) return;
  FListing = true;
  showTileArea(false);
  // While the tiles are made the window answers input: nothing may start another listing or
  // change the folder under it.
  const auto enableChoices = [this](bool on) {
    lsf->setEnabled(on);
    lsb1->setEnabled(on);
    sChangeFolder1->setEnabled(on);
  };
  enableChoices(false);
  bindFolderList(false);
  // Undoes the locking in its destructor, so the list and buttons come back even if loading a
  // picture throws.
  struct TEndListing {
    TForm11& Form;
    std::function<void(bool)> Enable;
    ~TEndListing() {
      Form.bindFolderList(true);
      Enable(true);
      Form.FListing = false;
    }
  } endListing{*this, enableChoices};

  const TBrowserModeInfo info = BrowserModeInfo(FState.BrowserMode, FState);
  const QVariant own = lsf->item(row)->data(Qt::UserRole);
  // The stored path wins over the shown text, and the result is then exchanged for the folder that
  // fits the current language.
  BrowserFolder = FolderInLanguage(
      own.isValid() ? own.toString().toStdString() : info.Root + lsf->item(row)->text().toStdString() + "/",
      lang::LangManager().LanguageName());
  // Kept per group of modes, so FormShow can offer the same row the next time that group is
  // browsed.
  FRemembered[static_cast<size_t>(info.Group)] = row;
  clearTiles();
  FEntries = ListBrowserEntries(BrowserFolder, info.Extension);

  const bool shippedFolder = IsProgramContent(FState.AppFolder, BrowserFolder + ".");
  // Used only when the state has no storage of its own. It is declared outside the loop, so all
  // tiles share one.
  TsdStorage ownStorage;
  TsdStorage& storage = FState.DesignStorage ? *FState.DesignStorage : ownStorage;
  const std::string placeholder = PlaceholderPicture(FState);
  const int32_t zoom = str1->value();
  TTileLayout layout(tileAreaWidth(), zoom, TTileLayout::TPass::tpListing);
  int32_t bottom = 0;
  for (size_t i = 0; i < FEntries.size(); ++i) {
    const int32_t n = static_cast<int32_t>(i);
    const TBrowserEntry entry = FEntries[i];
    // For designs the file itself is passed on along with its picture file; other kinds pass an
    // empty path.
    const bool design = info.Extension == ".vsl";
    QImage picture = TilePictureImage(LoadTilePicture(storage, entry.PictureFile, design ? entry.File : std::string(),
                                              placeholder)
                                  .Bitmap);
    // A grey square stands in when neither the entry nor the placeholder file gives a picture, so
    // the entry can still be seen and clicked.
    if (picture.isNull()) picture = placeholderPicture();

    auto* tile = new tbi_thumb(TileArea);
    // The number in the name is the index into FEntries. Tile(), clicker and Deletefile1Click rely
    // on the two matching.
    tile->setObjectName(QStringLiteral("at%1").arg(n));
    tile->Tag = n;
    tile->SetPic(picture);
    // The layout object is stateful: each entry takes its tile slot first and its caption slot
    // after it, in listing order.
    const TTileRect r = layout.NextTile(ThumbShapeOf(picture.width(), picture.height()));
    tile->setGeometry(r.Left, r.Top, r.Width, r.Height);
    tile->OnClick = [this](tbi_thumb& t) { clicker(t.Tag); };
    // What the program ships stays: only the user's own files can be deleted.
    if (info.DeleteOnTiles && !shippedFolder) {
      tile->OnPopup = [this](tbi_thumb& t, const QPoint& at) {
        FPopupTile = t.Tag;
        popclick->popup(at);
      };
    }
    tile->show();

    auto* caption = new QLabel(QString::fromStdString(entry.Caption), TileArea);
    caption->setObjectName(QStringLiteral("al%1").arg(n));
    caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    const TTileRect c = layout.NextCaption();
    caption->setGeometry(c.Left, c.Top, c.Width, 16);
    caption->raise();
    caption->setVisible(zoom == 1);

    // Lowest edge so far; the caption counts only at zoom 1, where it is shown. A tile ending at
    // 92 with a caption at 94 gives 110, and the area becomes 115 high.
    bottom = std::max({bottom, r.Top + r.Height, zoom == 1 ? c.Top + 16 : 0});
    TileArea->resize(tileAreaWidth(), bottom + 5);
    // Keeps the busy picture turning and the window answering while the tiles are made.
    QCoreApplication::processEvents();
  }
  // The timer can fire only once control is back in the event loop. By then endListing has enabled
  // the list and buttons, so the tiles appear in a window ready for use.
  Timer1->start();
}

void TForm11::Timer1Timer() {
  Timer1->stop();
  showTileArea(true);
  // Gives the scroll box the keyboard, so the arrow and page keys move through the tiles.
  ScrollBox1->setFocus();
}

void TForm11::clicker(int32_t n) {
  if (n < 0 || n >= static_cast<int32_t>(FEntries.size())) return;
  const TBrowserResult result =
      BrowserChoice(BrowserRequestOf(FState.BrowserMode), BrowserFolder, FEntries[static_cast<size_t>(n)]);
  // Assigned even when empty, unlike the two below, so an earlier design path does not survive a
  // texture or style choice.
  SelectedDesignFile = result.SelectedDesignFile;
  if (!result.SelectedTextureFile.empty()) SelectedTextureFile = result.SelectedTextureFile;
  if (!result.SelectedStyleFile.empty()) SelectedStyleFile = result.SelectedStyleFile;
  accept();
}

void TForm11::str1Change(bool fromTrackBar) {
  if (!TileArea) return;
  if (fromTrackBar) showTileArea(false);
  // Goes back to the top because the rows move when zoom or width changes.
  ScrollBox1->verticalScrollBar()->setValue(0);
  const int32_t zoom = str1->value();
  TTileLayout layout(tileAreaWidth(), zoom, TTileLayout::TPass::tpRelayout);
  int32_t bottom = 0;
  for (size_t i = 0; i < FEntries.size(); ++i) {
    const int32_t n = static_cast<int32_t>(i);
    if (tbi_thumb* tile = Tile(n)) {
      // The shape is read from the tile's present size, not from its picture, so each relayout
      // starts from the sizes given by the pass before.
      const TTileRect r = layout.NextTile(ThumbShapeOf(tile->width(), tile->height()));
      tile->setGeometry(r.Left, r.Top, r.Width, r.Height);
      bottom = std::max(bottom, r.Top + r.Height);
    }
    if (QLabel* caption = Caption(n)) {
      if (zoom == 1) {
        const TTileRect c = layout.NextCaption();
        caption->setGeometry(c.Left, c.Top, c.Width, 16);
        caption->show();
        bottom = std::max(bottom, c.Top + 16);
      } else {
        caption->hide();
      }
    }
  }
  TileArea->resize(tileAreaWidth(), bottom + 5);
  // During a listing the busy picture stays, and Timer1 shows the tiles once all of them are made.
  if (fromTrackBar && !FListing) {
    showTileArea(true);
    ScrollBox1->setFocus();
  }
}

// Blocks the slider's signal and lays out once by hand. This also works when the slider is already
// at 1, where no change would be signalled.
void TForm11::Image2Click() {
  showTileArea(false);
  {
    const QSignalBlocker block(str1);
    str1->setValue(1);
  }
  str1Change(false);
  showTileArea(true);
}

void TForm11::Image3Click() {
  showTileArea(false);
  {
    const QSignalBlocker block(str1);
    str1->setValue(3);
  }
  str1Change(false);
  showTileArea(true);
}

void TForm11::Deletefile1Click(int32_t n) {
  // Checks the folder again although such tiles get no menu, because this method is public and can
  // be called directly.
  if (n < 0 || n >= static_cast<int32_t>(FEntries.size()) || IsProgramContent(FState.AppFolder, BrowserFolder + "."))
    return;
  // A copy, since the entry is still needed after the question, which may run its own event loop.
  const TBrowserEntry entry = FEntries[static_cast<size_t>(n)];
  const std::string text = lang::LangFormat("deletefile", {entry.Caption});
  if (OnConfirmDelete(text) != mrYes) return;
  DeleteBrowserEntry(BrowserFolder, entry);
  // Lists the folder again, which renumbers the remaining tiles to match the new FEntries.
  DirectoryListBox1Change();
}

void TForm11::lsb1Click() {
  const std::string file = OnPickDesignFile("Vistrel (*.vsl)|*.vsl", FState.TemplatesFolder);
  const int32_t row = lsf->currentRow();
  // The folder list is read again even after a cancel, as folders may have come or gone while the
  // dialog was open. The row is kept by number, or dropped if the list is now shorter.
  readFolderList();
  selectSubfolder(row < lsf->count() ? row : -1);
  if (!file.empty() && rtl::FileExists(file)) {
    // Returns the file directly, without BrowserChoice, as it need not belong to the listed
    // folder.
    SelectedDesignFile = file;
    accept();
  }
}

void TForm11::sChangeFolder1Click() {
  const std::string path = rtl::ExcludeTrailingPathDelimiters(FRoot);
  TPathDialogFormEx dialog(this);
  dialog.setWindowTitle(sChangeFolder1->text());
  dialog.sBitBtn1->setText(qt::lc("dlgok"));
  dialog.sBitBtn2->setText(qt::lc("dlgcancel"));
  dialog.sBitBtn3->hide();
  const std::string file = RecentFoldersFile(FState.LocalFolder);
  std::vector<std::string> lines = LoadRecentFolders(file, path);
  dialog.SetRecentFolders(lines);
  if (!path.empty() && rtl::DirectoryExists(path)) dialog.SetPath(path);
  if (OnExecPathDialog(dialog) == QDialog::Accepted) {
    const std::string chosen = dialog.SelectedPath();
    if (!chosen.empty() && rtl::DirectoryExists(chosen)) {
      // FRoot ends in a delimiter and the comparison is made without it, so choosing the same
      // folder again leaves FRoot as it is.
      if (rtl::ExcludeTrailingPathDelimiters(FRoot) != chosen) {
        FRoot = rtl::IncludeTrailingPathDelimiter(chosen);
      }
      lines = UpdateRecentFolders(std::move(lines), chosen,
                                  [](const std::string& p) { return rtl::DirectoryExists(p); });
      try {
        SaveRecentFolders(file, lines);
      } catch (const EVistrelError& e) {
        // The list is a convenience: the folder is changed all the same.
        qWarning("%s", e.what());
      }
    }
  }
  if (isVisible()) activateWindow();
  // Reached after a cancel too, with FRoot unchanged. It has to precede readFolderList, which
  // derives its mode information from FState; lsb1Click also opens its file dialog in this folder.
  FState.TemplatesFolder = FRoot;
  readFolderList();
  selectSubfolder(lsf->count() > 0 ? 0 : -1);
  DirectoryListBox1Change();
}

QImage TilePictureImage(const imaging::TIEBitmap& bitmap) {
  if (bitmap.IsEmpty()) return {};
  // This QImage only wraps the bitmap's pixel buffer. The conversion to another format makes a
  // copy, so the result stays valid after the bitmap is gone, as the listing needs when it passes
  // a temporary. The row size is given because rows may be padded.
  return QImage(bitmap.Pixels(), bitmap.GetWidth(), bitmap.GetHeight(),
                static_cast<qsizetype>(bitmap.GetRowBytes()), QImage::Format_BGR888)
      .convertToFormat(QImage::Format_RGB32);
}

}  // namespace vistrel::app
