/*
 * Builds and runs the start dialog over TWelcomeState, and gives that state its view of the main
 * window. Each showing goes through FormShow, which has the state gather the designs, copies the
 * main window's lists, takes the skin's look and then fills the thumbnails and the history. FOpen
 * marks the time between a showing and its close, so the state's closing rules run once however
 * the dialog is closed. A choice closes the dialog first and only then calls the owner's callback.
 */
#include "app/wizard/Welcome.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSpacerItem>
#include <QSignalBlocker>
#include <QUrl>
#include <QVBoxLayout>

#include "app/AppState.h"
#include "app/browser/BrowserListing.h"
#include "app/browser/DesignBrowser.h"
#include "app/dialogs/Splash.h"
#include "app/files/HistoryFiles.h"
#include "app/settings/SettingsTab.h"
#include "app/settings/SkinManager.h"
#include "docengine/storage/sdStorage.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtStrings.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace vistrel::app {

namespace {

using qt::qs;

constexpr int kBorder = 8;
// Four thumbnails a row, two rows: the eight fit without scrolling.
constexpr int kCellWidth = kWelcomeThumbWidth + 2 * kBorder;
// The caption goes under the picture, in the kBorder + 22 = 30 pixels that a cell is taller than
// its thumbnail.
constexpr int kCellHeight = kWelcomeThumbHeight + kBorder + 22;
constexpr int kViewWidth = 4 * kCellWidth + 6;
constexpr int kViewHeight = 2 * kCellHeight + kBorder + 6;
// The 24 is the column layout's left and right margins, 12 each, so the view fills the width
// between them.
constexpr int kWelcomeWidth = kViewWidth + 24;

// The thumbnail as the view shows it: the picture fitted into 174 x 115, framed by an inner
// border in the skin's font colour.
QPixmap thumbnailPixmap(const QImage& picture, const TThumbnailLook& look) {
  QPixmap pixmap(kWelcomeThumbWidth, kWelcomeThumbHeight);
  pixmap.fill(look.Background);
  QPainter painter(&pixmap);
  if (!picture.isNull()) {
    // Fitted into two pixels less each way, which leaves one pixel on every side for the frame.
    // Where the proportions differ, the look's background shows beside the centred picture; a null
    // picture gives only the framed background.
    const QImage fitted =
        picture.scaled(kWelcomeThumbWidth - 2, kWelcomeThumbHeight - 2, Qt::KeepAspectRatio, look.Resample);
    painter.drawImage((kWelcomeThumbWidth - fitted.width()) / 2, (kWelcomeThumbHeight - fitted.height()) / 2, fitted);
  }
  painter.setPen(look.ThumbnailBorder);
  // drawRect with a one-pixel pen covers one pixel more than the width and height it is given,
  // hence the - 1 to keep the right and bottom edges inside the pixmap.
  painter.drawRect(0, 0, kWelcomeThumbWidth - 1, kWelcomeThumbHeight - 1);
  return pixmap;
}

QPixmap globePicture() {
  QPixmap pixmap(44, 44);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(0x2f, 0x6d, 0x9e));
  painter.setPen(QPen(QColor(0x16, 0x2c, 0x4f), 1.5));
  painter.drawEllipse(QRectF(3, 3, 38, 38));
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Qt::white, 1.5));
  painter.drawEllipse(QRectF(13, 3, 18, 38));
  painter.drawLine(QPointF(22, 3), QPointF(22, 41));
  painter.drawLine(QPointF(3, 22), QPointF(41, 22));
  painter.drawLine(QPointF(7, 12), QPointF(37, 12));
  // The disc spans 3 to 41, so its centre is 22 and its radius 19. Ten pixels above or below the
  // centre it reaches about 16 to each side (the root of 361 - 100), so lines from 7 to 37 stay
  // inside it.
  painter.drawLine(QPointF(7, 32), QPointF(37, 32));
  return pixmap;
}

}  // namespace

// --- The main window's side ---

void TMainWelcomeHost::SetMainEnabled(bool enabled) { FMain.setEnabled(enabled); }

std::vector<std::string> TMainWelcomeHost::RecentFiles() const { return FHistory.Items(); }

void TMainWelcomeHost::RemoveRecent(int32_t) {
  // The menu's rebuild leaves out every file that is gone, so the list loses them all at once.
  try {
    // The index is not used. An EVistrelError from the rebuild ends here, so the caller gets no
    // sign of it.
    FHistory.UpdateParentMenu();
  } catch (const EVistrelError&) {
  }
}

int32_t TMainWelcomeHost::MainLanguageIndex() const { return FSettings.cbLanguage->currentIndex(); }

void TMainWelcomeHost::SetMainLanguage(int32_t index) {
  {
    // The box's own signals are held while the index moves, and the handler is called once the
    // block has ended. It thus runs exactly once from here, even when the index was already
    // current and Qt would have signalled nothing.
    const QSignalBlocker hold(FSettings.cbLanguage);
    FSettings.cbLanguage->setCurrentIndex(index);
  }
  FSettings.cbLanguageChange();
}

int32_t TMainWelcomeHost::MainSkinIndex() const { return FSettings.swgl->currentIndex(); }

int32_t TMainWelcomeHost::SkinCount() const { return FSettings.swgl->count(); }

void TMainWelcomeHost::SetMainSkin(int32_t index) {
  {
    // Held for the same reason as in SetMainLanguage: the explicit swglChange below is the one
    // that applies the skin.
    const QSignalBlocker hold(FSettings.swgl);
    FSettings.swgl->setCurrentIndex(index);
  }
  FSettings.swglChange();
}

bool TMainWelcomeHost::CurrentSkinIsPacked() const {
  // Every skin but the built-in one comes from a skin file.
  return !rtl::SameText(FSkins.GetSkinName(), kBuiltInSkinName);
}

bool TMainWelcomeHost::SkinningOn() const { return FSkins.IsActive(); }

void TMainWelcomeHost::SetSkinningOn() { FSkins.Activate(); }

// --- The dialog ---

Twelcome::Twelcome(TAppState& state, IWelcomeHost& host, TSettingsTab& settings, QWidget* parent)
    : QDialog(parent), FAppState(state), FHost(host), FSettings(settings), FState(state, host) {
  setObjectName("welcome");
  // A fixed dialog: a caption and a close button, nothing to minimise or maximise.
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                 Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(false);
  setFixedSize(kWelcomeWidth, kWelcomeHeight);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 10, 12, 12);
  column->setSpacing(6);
  srecent1 = new QLabel(this);
  srecent1->setObjectName("srecent1");
  QFont heading = srecent1->font();
  heading.setBold(true);
  srecent1->setFont(heading);
  column->addWidget(srecent1);

  // The plain list and its picture lie under the thumbnails, as on the form. The view's parent is
  // the dialog itself: the skin's colour is taken from what its parent paints.
  FViewPlace = new QSpacerItem(kViewWidth, kViewHeight, QSizePolicy::Fixed, QSizePolicy::Fixed);
  history = new QListWidget(this);
  history->setObjectName("history");
  // Without tracking Qt reports mouse moves only while a button is held, and the hover picture
  // needs them all the time. The filter sits on the viewport because that is the widget which
  // receives the list's mouse events.
  history->setMouseTracking(true);
  history->viewport()->installEventFilter(this);
  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setAlignment(Qt::AlignCenter);
  ImageEnMView1 = new QListWidget(this);
  ImageEnMView1->setObjectName("ImageEnMView1");
  ImageEnMView1->setViewMode(QListView::IconMode);
  ImageEnMView1->setIconSize(QSize(kWelcomeThumbWidth, kWelcomeThumbHeight));
  ImageEnMView1->setGridSize(QSize(kCellWidth, kCellHeight));
  ImageEnMView1->setSpacing(0);
  ImageEnMView1->setMovement(QListView::Static);
  ImageEnMView1->setResizeMode(QListView::Adjust);
  ImageEnMView1->setWrapping(true);
  ImageEnMView1->setFlow(QListView::LeftToRight);
  ImageEnMView1->setUniformItemSizes(true);
  ImageEnMView1->setSelectionMode(QAbstractItemView::NoSelection);
  ImageEnMView1->setFrameShape(QFrame::StyledPanel);
  ImageEnMView1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ImageEnMView1->setCursor(Qt::PointingHandCursor);
  ImageEnMView1->raise();
  // Only the spacer is in the layout. The thumbnails, the history and the hover picture share its
  // rectangle, which a layout would not allow, so placeView sets their geometry by hand.
  column->addItem(FViewPlace);
  column->addStretch(1);

  auto* bottom = new QHBoxLayout;
  bottom->setSpacing(12);
  Image2 = new QLabel(this);
  Image2->setObjectName("Image2");
  Image2->setPixmap(SplashPicture().scaled(188, 80, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  Image3 = new QLabel(this);
  Image3->setObjectName("Image3");
  Image3->setPixmap(globePicture());
  for (QLabel* logo : {Image2, Image3}) {
    logo->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal, so eventFilter watches for the mouse release.
    logo->installEventFilter(this);
  }
  bottom->addWidget(Image2, 0, Qt::AlignVCenter);
  auto* lists = new QGridLayout;
  lists->setVerticalSpacing(8);
  sLabel18 = new QLabel(this);
  sLabel18->setObjectName("sLabel18");
  cbLanguage = new QComboBox(this);
  cbLanguage->setObjectName("cbLanguage");
  sLabel19 = new QLabel(this);
  sLabel19->setObjectName("sLabel19");
  swgl = new QComboBox(this);
  swgl->setObjectName("swgl");
  for (QComboBox* box : {cbLanguage, swgl}) box->setMinimumWidth(150);
  lists->addWidget(sLabel18, 0, 0);
  lists->addWidget(cbLanguage, 0, 1);
  lists->addWidget(sLabel19, 1, 0);
  lists->addWidget(swgl, 1, 1);
  bottom->addLayout(lists);
  bottom->addWidget(Image3, 0, Qt::AlignVCenter);
  bottom->addStretch(1);
  auto* buttons = new QVBoxLayout;
  buttons->setSpacing(4);
  sBitBtn1 = new QPushButton(this);
  sBitBtn1->setObjectName("sBitBtn1");
  sBitBtn2 = new QPushButton(this);
  sBitBtn2->setObjectName("sBitBtn2");
  sBitBtn3 = new QPushButton(this);
  sBitBtn3->setObjectName("sBitBtn3");
  for (QPushButton* button : {sBitBtn1, sBitBtn2, sBitBtn3}) {
    button->setMinimumWidth(200);
    // A focused auto-default button would take over the Enter key. With this off, Enter on any of
    // the three presses sBitBtn3, the default set below.
    button->setAutoDefault(false);
    buttons->addWidget(button);
  }
  sBitBtn3->setDefault(true);
  bottom->addLayout(buttons);
  column->addLayout(bottom);

  // A single click may raise both itemClicked and itemActivated, depending on the platform's
  // style. The second one finds FOpen already false in openEntry and does nothing.
  connect(ImageEnMView1, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { openEntry(FState.ThumbEntry(ImageEnMView1->row(item))); });
  connect(ImageEnMView1, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { openEntry(FState.ThumbEntry(ImageEnMView1->row(item))); });
  const auto historyOpen = [this] {
    // A line's row is its index in FHistoryEntries. A row outside the entries gives no file, and
    // openEntry then just closes the dialog.
    const int row = history->currentRow();
    openEntry(row >= 0 && row < static_cast<int>(FHistoryEntries.size())
                  ? std::optional<std::string>(FHistoryEntries[static_cast<size_t>(row)])
                  : std::nullopt);
  };
  connect(history, &QListWidget::itemClicked, this, historyOpen);
  connect(history, &QListWidget::itemDoubleClicked, this, historyOpen);
  connect(sBitBtn1, &QPushButton::clicked, this, [this] {
    // Closing first lets the state's FormCloseQuery finish before the callback starts its own work
    // on the main window.
    CloseDialog();
    if (OnCreator) OnCreator();
  });
  connect(sBitBtn2, &QPushButton::clicked, this, [this] {
    CloseDialog();
    if (OnOpen) OnOpen();
  });
  connect(sBitBtn3, &QPushButton::clicked, this, [this] { CloseDialog(); });
  // The activated signal comes only from the user's choice, not from setCurrentIndex, so copying
  // the main window's lists into these boxes never changes the language or skin.
  connect(cbLanguage, &QComboBox::activated, this, [this](int index) { cbLanguageChange(index); });
  connect(swgl, &QComboBox::activated, this, [this](int index) { swglChange(index); });
  OpenAddress = [](const std::string& address) { QDesktopServices::openUrl(QUrl(qs(address))); };

  copyLists();
  Retranslate();
  placeView();
}

void Twelcome::placeView() {
  // The spacer has no valid geometry until the layout has run, and this is also called from the
  // constructor, before the dialog is shown.
  layout()->activate();
  const QRect place = FViewPlace->geometry();
  ImageEnMView1->setGeometry(place);
  history->setGeometry(place.x(), place.y(), place.width() / 2, place.height());
  Image1->setGeometry(place.x() + place.width() / 2, place.y(), place.width() / 2, place.height());
}

Twelcome::~Twelcome() = default;

void Twelcome::copyLists() {
  const auto copy = [](QComboBox* from, QComboBox* to) {
    // Clearing and refilling would otherwise signal index changes for choices nobody made.
    const QSignalBlocker hold(to);
    to->clear();
    for (int i = 0; i < from->count(); ++i) to->addItem(from->itemText(i));
    // Set last, because addItem on an empty box selects its first line. An index of -1, no
    // selection, is carried over as well.
    to->setCurrentIndex(from->currentIndex());
  };
  copy(FSettings.cbLanguage, cbLanguage);
  copy(FSettings.swgl, swgl);
}

void Twelcome::Retranslate() {
  setWindowTitle(qs(lang::LangConstant("acFileNew.Hint")));
  srecent1->setText(qs(lang::LangConstant("strRecent")));
  sBitBtn1->setText(qs(lang::LangConstant("strDesignWizard")));
  sBitBtn2->setText(qs(lang::LangConstant("acFileOpen.Hint")));
  sBitBtn3->setText(qs(lang::LangConstant("strBackToEditor")));
  // These two captions are read from the Settings tab's labels, so those labels must already be in
  // the new language when this runs.
  sLabel18->setText(FSettings.sLabel18->text());
  sLabel19->setText(FSettings.sLabel19->text());
}

void Twelcome::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The window system's own showing (a restore) is no new showing.
  if (event->spontaneous()) return;
  // Set before FormShow, since openEntry and done treat the dialog as closed while this is false.
  FOpen = true;
  placeView();
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  FormShow();
}

void Twelcome::FormShow() {
  // When the application state has no design storage, a temporary one serves this call and is
  // freed at its end.
  std::unique_ptr<TsdStorage> own;
  TsdStorage* storage = FAppState.DesignStorage.get();
  if (!storage) {
    own = std::make_unique<TsdStorage>();
    storage = own.get();
  }
  FState.FormShow(*storage, PlaceholderPicture(FAppState));
  // Read after the state's FormShow, because the state can shorten the list through the host's
  // RemoveRecent. The history lines then match the entries that are left.
  FHistoryEntries = FHost.RecentFiles();
  copyLists();
  sPanel1Paint();
  Retranslate();
  sBitBtn1->setVisible(static_cast<bool>(OnCreator));
  FPictures.clear();
  // The pictures are kept unframed, so a change of skin only needs to frame them again and not to
  // load them.
  for (const TWelcomeThumb& thumb : FState.Thumbs()) FPictures.push_back(TilePictureImage(thumb.Picture.Bitmap));
  fillThumbnails();
  fillHistory();
}

void Twelcome::fillThumbnails() {
  ImageEnMView1->setUpdatesEnabled(false);
  ImageEnMView1->clear();
  const std::vector<TWelcomeThumb>& thumbs = FState.Thumbs();
  // FormShow calls sPanel1Paint before it renews FPictures, so the pictures of the previous
  // showing can meet the new thumbnails here. The loop stops at the shorter list, and FormShow
  // fills the view again once both match.
  for (size_t i = 0; i < thumbs.size() && i < FPictures.size(); ++i) {
    auto* item = new QListWidgetItem(QIcon(thumbnailPixmap(FPictures[i], FLook)), qs(thumbs[i].Caption));
    item->setToolTip(qs(thumbs[i].FileName));
    item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Items go in the order of Thumbs(), as the click handlers pass an item's row to ThumbEntry.
    ImageEnMView1->addItem(item);
  }
  ImageEnMView1->setUpdatesEnabled(true);
}

void Twelcome::fillHistory() {
  // Filled on every showing, so that a line always stands for the entry it names.
  history->clear();
  for (size_t i = 0; i < FHistoryEntries.size(); ++i)
    history->addItem(QString::number(i + 1) + " " + qs(rtl::ExtractFileName(FHistoryEntries[i])));
  // The picture may belong to a line of the previous showing.
  Image1->clear();
}

void Twelcome::sPanel1Paint() {
  // A window without a parent does not always follow the application's palette when the skin's
  // style sheet is replaced with it.
  setPalette(QApplication::palette());
  // Comes after setPalette, because the look is taken from what the view's parent, this dialog,
  // paints.
  FLook = PaintBackground(*ImageEnMView1);
  QPalette palette = ImageEnMView1->palette();
  palette.setBrush(QPalette::Base, QBrush(FLook.Wallpaper));
  palette.setColor(QPalette::Text, FLook.ThumbnailBorder);
  ImageEnMView1->setPalette(palette);
  // Background and frame colour are drawn into each thumbnail, so existing ones must be made again
  // for the new look. On the first showing there are none yet.
  if (!FPictures.empty()) fillThumbnails();
  if (OnSkinColour) OnSkinColour(FLook);
}

void Twelcome::CloseDialog() { done(QDialog::Rejected); }

void Twelcome::done(int result) {
  // Escape and the window's close button reach this through QDialog's reject, and the buttons
  // through CloseDialog. FOpen is cleared before the state is told, so a nested or repeated close
  // does not run FormCloseQuery twice.
  if (FOpen) {
    FOpen = false;
    FState.FormCloseQuery();
  }
  QDialog::done(result);
}

void Twelcome::openEntry(const std::optional<std::string>& fileName) {
  // Drops the second signal of a click that has already closed the dialog. Without a file name the
  // dialog still closes, but nothing is opened.
  if (!FOpen) return;
  CloseDialog();
  if (fileName && OnOpenRecent) OnOpenRecent(*fileName);
}

void Twelcome::historyMouseMove(const QPoint& at) {
  const int row = history->indexAt(at).row();
  // Off the lines indexAt gives row -1, and the last picture stays as it is.
  if (row < 0 || row >= static_cast<int>(FHistoryEntries.size())) return;
  // An empty storage fills the loader's parameter. The path passed with it is the entry's with its
  // extension replaced, so card.dtp looks for card.jpg beside it.
  TsdStorage none;
  // Only the side-car picture: the design itself is not read for a hover.
  const TTilePicture picture =
      LoadTilePicture(none, rtl::ChangeFileExt(FHistoryEntries[static_cast<size_t>(row)], ".jpg"), {}, {});
  const QImage image = TilePictureImage(picture.Bitmap);
  // An entry without a usable picture clears the label, so that it does not keep showing another
  // design's.
  if (image.isNull()) {
    Image1->clear();
    return;
  }
  Image1->setPixmap(QPixmap::fromImage(image.scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void Twelcome::cbLanguageChange(int index) {
  // The state must change the language first, as the captions are looked up in the current one.
  // When it returns false the captions stay.
  if (FState.LanguageChange(index)) Retranslate();
}

void Twelcome::swglChange(int index) { FState.SkinChange(index); }

void Twelcome::openHomePage() {
  if (const std::optional<std::string> address = TWelcomeState::HomePage(); address && OpenAddress) OpenAddress(*address);
}

void Twelcome::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange && srecent1) Retranslate();
  QDialog::changeEvent(event);
}

bool Twelcome::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == Image2 || watched == Image3) && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    openHomePage();
    // The release is used up here, whereas a hover move below goes on to the base class so that
    // the list still handles it.
    return true;
  }
  if (watched == history->viewport() && event->type() == QEvent::MouseMove)
    historyMouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
  return QDialog::eventFilter(watched, event);
}

}  // namespace vistrel::app
