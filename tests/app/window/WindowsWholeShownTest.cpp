// test-label: windowswhole
// What the main window shows as a user reads it: the creator's font for a blank design, the style
// and gradient Save As dialogs listing the saved files, the Layers panel's dots against their rows
// and its header's pictures in every skin, the spin boxes' text room and arrows in every skin, the
// colour fields' six digits in Office 2007 with Ctrl+A, the colour dialog's values whole and its
// palette named in every skin and language, the left panel's side buttons, the retouch preview
// without the red-eye selection's tint after Apply and Undo, the import wizard's captions whole,
// and the Polish names of the shipped folders, the picture filter, the shipped paper formats and
// the shipped calendars.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStyleOptionSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <cmath>

#include "app/AppState.h"
#include "app/browser/BrowserListing.h"
#include "app/browser/DesignBrowser.h"
#include "app/contacts/ExchangeDialogs.h"
#include "app/contacts/ExchangeSteps.h"
#include "app/settings/SettingsTab.h"
#include "app/window/Creator.h"
#include "app/window/FrameHosting.h"
#include "app/window/Layers.h"
#include "app/window/MainCommands.h"
#include "app/window/MainWindow.h"
#include "app/window/MainWiring.h"
#include "docengine/document/dtpDocument.h"
#include "editors/colour/ColorDialogForm.h"
#include "editors/colour/ColorPanel.h"
#include "editors/gradients/GradientSources.h"
#include "editors/pictures/PictureFrame.h"
#include "editors/retouch/RetouchPathHost.h"
#include "editors/retouch/RetouchWorkshop.h"
#include "editors/text/TextFrameRules.h"
#include "platform/lang/LangManager.h"
#include "platform/rtl/SysUtils.h"
#include "shapes/text/dtpTextShape.h"
#include "tests/app/window/BrowserAnswer.h"
#include "tests/app/window/CaptionChecks.h"
#include "tests/app/window/ModalAnswer.h"
#include "tests/app/window/PictureCard.h"
#include "tests/app/window/ProgramRun.h"
#include "tests/app/window/TextCardFixture.h"
#include "tests/app/window/WindowWaits.h"
#include "tests/editors/retouch/RetouchInput.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

namespace fs = std::filesystem;

// Runs events for the full 30 ms, because SettleFor's condition never answers true. Tests call it
// after a click, a tab change or a new selection, so the widgets have reacted before their state
// or pixels are read.
void settle() { test::SettleFor(30); }

// The design browser's folder names, once it shows and has listed them; then it is closed.
void ReadBrowserFolders(QStringList* folders) {
  // Polls by arming itself again every 20 ms until the browser is visible and has finished
  // listing, so it has to be started before the call that opens the browser. The names go through
  // the pointer from a later event, so the list must outlive the timer.
  QTimer::singleShot(20, [folders] {
    TForm11& browser = Form11();
    if (!browser.isVisible() || browser.IsListing()) return ReadBrowserFolders(folders);
    for (int row = 0; row < browser.lsf->count(); ++row) *folders << browser.lsf->item(row)->text();
    browser.reject();
  });
}

// Relative luminance contrast of two colours, as the accessibility guidelines measure it.
double contrast(const QColor& a, const QColor& b) {
  // Undoes the sRGB gamma of each channel, then weights the channels by how bright the eye finds
  // them; the three weights add up to 1, so white gives 1 and black 0.
  const auto lum = [](const QColor& c) {
    const auto ch = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
  };
  // The brighter colour goes on top, so the order of the arguments doesn't matter. Equal colours
  // give 1, the lowest result, and black against white gives (1 + 0.05) / (0 + 0.05) = 21.
  const double x = lum(a), y = lum(b);
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The width the edit's text has, as QLineEdit lays it out.
int TextRoom(QLineEdit& edit) {
  // Rebuilds the style option a line edit uses for its own layout and asks the current style for
  // the contents rectangle, so padding added by a skin counts as lost room. A contents area 60 px
  // wide without text margins leaves 60 - 2 * 2 = 56 px.
  QStyleOptionFrame option;
  option.initFrom(&edit);
  option.rect = edit.rect();
  // An edit without a frame must pass a line width of 0, or the style would subtract a border that
  // isn't drawn.
  option.lineWidth = edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit) : 0;
  const QRect area = edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit).marginsRemoved(edit.textMargins());
  const int kInnerMargin = 2;  // QLineEdit's own margin each side of the text
  return area.width() - 2 * kInnerMargin;
}

// Whether the edit's text (or text) fits its text area unscrolled.
bool WholeTextShown(QLineEdit& edit, const QString& text = QString()) {
  // An empty text argument means the edit's present text. Passing another text lets a caller test
  // the widest value without changing the field. A text exactly as wide as the room still fits.
  return edit.fontMetrics().horizontalAdvance(text.isEmpty() ? edit.text() : text) <= TextRoom(edit);
}

// Gives each test its own folder, design file and window. A test has to call open() before doc(),
// settings(), the choose functions or selectFirst(), since all of these go through window, which
// is null until then.
class WindowsWholeShown : public ::testing::Test {
 protected:
  // The environment variables are set here, before open() builds a window, so that the window's
  // start already finds the test's own folders instead of the user's.
  void SetUp() override {
    qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("home")));
    // The first start copies the shipped templates here, where File > Open looks.
    qputenv("XDG_DOCUMENTS_DIR", QByteArray::fromStdString(dir.file("Documents")));
    design = dir.file("card.vsl");
    test::MakeDesign(design, 0x0000FF);
  }
  void open(const std::string& file) {
    window = test::OpenMainWindowOn(file, data, state);
    ASSERT_TRUE(window);
    // Keyboard focus given with setFocus() takes effect in an active window, which the Ctrl+A
    // checks depend on.
    window->activateWindow();
  }
  // Skin and language outlive the window, so both are put back for the next test. The skin goes
  // first because its combo box is reached through the window. The language is loaded directly
  // from its file, which also works when no window was opened.
  void TearDown() override {
    if (window) {
      chooseSkin("Standard");
      test::CloseWindowUnsaved(window);
    }
    lang::LangManager().LoadLanguage(VISTREL_SOURCE_DIR "/resources/lang/english.lng");
    // CloseWindowUnsaved has already cleared this variable when there was a window; this call
    // covers a test whose window never opened.
    qunsetenv("VISTREL_HOME");
    qunsetenv("XDG_DOCUMENTS_DIR");
  }
  TdtpDocument& doc() { return window->Document(); }
  TSettingsTab& settings() { return *window->findChild<TSettingsTab*>("tsSettings"); }
  // Chooses an entry as a user would. setCurrentIndex() alone doesn't send activated(), which Qt
  // keeps for a user's choice, so the signal is emitted by hand. A name missing from the list
  // fails before anything is changed.
  void choose(QComboBox& combo, const QString& name) {
    const int index = combo.findText(name);
    ASSERT_GE(index, 0) << name.toStdString();
    combo.setCurrentIndex(index);
    emit combo.activated(index);
    test::SettleFor(50);
  }
  void chooseSkin(const QString& name) { choose(*settings().swgl, name); }
  void chooseLanguage(const QString& name) { choose(*settings().cbLanguage, name); }
  // Shows the shape tab, selects the document's first shape and waits until the frame for it
  // exists, so callers can go on to search that frame. The document must hold at least one shape.
  void selectFirst() {
    window->EditPanel().setCurrentWidget(&window->ShapeTab());
    doc().ClearSelection();
    doc().AddToSelection(doc().GetShapes(0));
    test::WaitForEvents([&] { return window->Frames().ShapeFrame() != nullptr; });
    settle();
  }

  test::TempDir dir;
  std::string design;
  // The design browser is one for the program and serves the program's state.
  TAppState& state = AppState();
  TDataModule data;
  // Declared last and therefore destroyed first, while the data module and the folder it was
  // opened with still exist.
  std::unique_ptr<TfrmMain> window;
};

TEST_F(WindowsWholeShown, TheCreatorNamesAFontTheUserKnowsForABlankDesign) {
  open(design);
  std::string blank;
  // Keeps whichever .vsl file the directory iteration gives last. The order is unspecified, so the
  // test must hold for any of the blank designs.
  for (const auto& entry : fs::directory_iterator(ShippedContent(state.AppFolder, "newblank") + "Blank cards"))
    if (entry.path().extension() == ".vsl") blank = entry.path().string();
  ASSERT_FALSE(blank.empty());
  Tcreator& creator = window->Creator();
  creator.show();
  creator.State().LoadDocument(blank);
  creator.sBitBtn2->click();
  // The second click brings the creator to page index 2, which the next check confirms before the
  // font box is read.
  creator.sBitBtn2->click();
  ASSERT_EQ(creator.sPageControl1->currentIndex(), 2);
  // The family the system gives for the new texts' font, not the list's first family.
  const QString expected = QFontInfo(QFont(QString::fromStdString(editors::NewTextFontName))).family();
  EXPECT_EQ(creator.cbbFontName->currentText().toStdString(), expected.toStdString());
  EXPECT_NE(creator.cbbFontName->currentText().toStdString(), "C059");
  creator.reject();
}

// Puts one file with the wanted extension and one .txt file in a fresh folder, so the listing
// shows both that saved files appear and that the filter keeps others out. The same SaveFileName
// hook is asked for both extensions.
TEST_F(WindowsWholeShown, TheStyleAndGradientSaveAsDialogsListTheFilesSavedBefore) {
  open(design);
  for (const std::string extension : {"vsy", "vsg"}) {
    SCOPED_TRACE(extension);
    const std::string folder = dir.file("saved-" + extension);
    fs::create_directories(folder);
    std::ofstream(folder + "/mine." + extension) << "x";
    std::ofstream(folder + "/other.txt") << "x";
    QStringList filters, listed;
    // The answer is set up before SaveFileName is called, because that call doesn't return until
    // the dialog closes. The handler copies what it sees into the outer lists, which are compared
    // after the dialog has gone.
    test::AnswerModal<QFileDialog>([&](QFileDialog& dialog) {
      filters = dialog.nameFilters();
      auto* model = dialog.findChild<QFileSystemModel*>();
      // "listView" is the object name inside Qt's own file dialog. Its file system model fills in
      // the background, hence the wait for a first row. If the view isn't found, nothing is listed
      // and the comparison below fails.
      auto* view = dialog.findChild<QAbstractItemView*>("listView");
      // A folder this small is listed at once; an empty list stays empty.
      test::RunEventsUntil([&] { return model && view && view->model()->rowCount(view->rootIndex()) > 0; }, 3000);
      if (view)
        for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
          listed << view->model()->index(row, 0, view->rootIndex()).data().toString();
      dialog.reject();
    });
    ASSERT_TRUE(static_cast<bool>(editors::GradientSources().SaveFileName));
    // A rejected dialog must come back as an empty name, not as the folder or a default file.
    EXPECT_EQ(editors::GradientSources().SaveFileName("*." + extension, folder, extension), "");
    ASSERT_EQ(filters.size(), 1);
    EXPECT_EQ(filters[0].toStdString(),
              lang::LangConstant(extension == "vsy" ? "styleFiles" : "gradientFiles") + " (*." + extension + ")");
    EXPECT_EQ(listed.join("|").toStdString(), "mine." + extension);
  }
}

TEST_F(WindowsWholeShown, TheLayersDotsStandOutFromTheirRowsInGraphite) {
  open(design);
  // A second shape gives the panel two rows. With only shape 1 selected, the loop measures the
  // dots on a selected row as well as on an unselected one.
  auto second = std::make_unique<TdtpEllipseShape>();
  second->SetDocBounds(50, 10, 20, 20);
  doc().ShapeAdd(std::move(second));
  chooseSkin("Graphite");
  window->EditPanel().setCurrentWidget(&window->LayerTab());
  doc().ClearSelection();
  doc().AddToSelection(doc().GetShapes(1));
  settle();
  TLayers& layers = window->LayersPanel();
  ASSERT_EQ(layers.NodeCount(), 2);
  for (int32_t n = 0; n < 2; ++n) {
    TLayerNode& node = layers.Node(n);
    SCOPED_TRACE(n);
    const QImage row = node.grab().toImage();
    // The row's ground: its commonest colour.
    std::map<QRgb, int> counts;
    for (int y = 0; y < row.height(); ++y)
      for (int x = 0; x < row.width(); ++x) ++counts[row.pixel(x, y)];
    const QColor ground(std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first);
    for (auto toggle : {TLayersBinding::TToggle::tLocked, TLayersBinding::TToggle::tMoveLocked}) {
      QLabel& dot = node.Toggle(toggle);
      // The dot's rectangle is moved into the row's coordinates, because the picture was grabbed
      // from the row. Widget coordinates serve as pixel positions, which holds at a device pixel
      // ratio of 1.
      const QRect r(dot.mapTo(&node, QPoint(0, 0)), dot.size());
      // Starts at 1, the lowest contrast there is, and keeps the best pixel. A dot is small with
      // softened edges, so one pixel reaching 4.5 is enough.
      double best = 1;
      for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) best = std::max(best, contrast(row.pixelColor(x, y), ground));
      EXPECT_GE(best, 4.5) << dot.objectName().toStdString() << " on " << ground.name().toStdString();
    }
  }
}

// The ink rows of a spin box's arrow button, top to bottom: how many pixels of each row stand out
// from the button's ground.
std::vector<int> ArrowRows(QAbstractSpinBox& box, QStyle::SubControl button) {
  // Asks the style where the button lies, trims its border so the frame isn't taken for ink, and
  // treats the commonest colour left as the ground. Rows without ink are dropped, so front() and
  // back() are the arrow's own first and last rows: an up arrow might give 1, 3, 5.
  QStyleOptionSpinBox option;
  option.initFrom(&box);
  option.subControls = QStyle::SC_All;
  option.buttonSymbols = box.buttonSymbols();
  const QRect r = box.style()->subControlRect(QStyle::CC_SpinBox, &option, button, &box).adjusted(2, 1, -2, -1);
  const QImage picture = box.grab().toImage();
  std::map<QRgb, int> counts;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) ++counts[picture.pixel(x, y)];
  const QColor ground(std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first);
  std::vector<int> rows;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    int ink = 0;
    for (int x = r.left(); x <= r.right(); ++x) ink += contrast(picture.pixelColor(x, y), ground) >= 3 ? 1 : 0;
    if (ink > 0) rows.push_back(ink);
  }
  return rows;
}

// The text room a spin box has at a given width, as fields of a fixed width are.
int TextRoomAtWidth(QAbstractSpinBox& box, int width) {
  // setFixedWidth() overwrites both the minimum and the maximum width, so the old limits are saved
  // and restored to leave the layout as it was for the boxes measured next. Events run in between
  // so the inner edit has its new size before it is measured.
  const QSize minimum = box.minimumSize(), maximum = box.maximumSize();
  box.setFixedWidth(width);
  QApplication::processEvents();
  const int room = TextRoom(*box.findChild<QLineEdit*>());
  box.setMinimumSize(minimum);
  box.setMaximumSize(maximum);
  return room;
}

TEST_F(WindowsWholeShown, EverySkinsSpinBoxesHaveTheStandardTextRoomAndArrowsThatPoint) {
  open(design);
  selectFirst();
  // Text room by object name, filled in the Standard pass. That skin must stay first in the list,
  // as the other two are compared with it.
  std::map<std::string, int> standard;
  for (const char* skin : {"Standard", "Graphite", "Office 2007"}) {
    chooseSkin(skin);
    // The shape frame's outline width and the project settings' bleed.
    for (QWidget* tab : {&window->ShapeTab(), window->findChild<QWidget*>("tsUser")}) {
      window->EditPanel().setCurrentWidget(tab);
      settle();
      for (QAbstractSpinBox* box : tab->findChildren<QAbstractSpinBox*>()) {
        // Hidden boxes have no settled layout to measure, and boxes without buttons have no
        // arrows.
        if (!box->isVisible() || box->buttonSymbols() == QAbstractSpinBox::NoButtons) continue;
        const std::string name = box->objectName().toStdString();
        SCOPED_TRACE(std::string(skin) + " " + name);
        EXPECT_TRUE(WholeTextShown(*box->findChild<QLineEdit*>()));
        // Every box is measured at the same 80 px, so a difference between skins comes from their
        // padding and buttons and not from the layout.
        const int room = TextRoomAtWidth(*box, 80);
        if (std::string(skin) == "Standard") {
          standard[name] = room;
          continue;
        }
        // A box seen in another skin but not in Standard fails here instead of being compared with
        // a default of 0.
        ASSERT_TRUE(standard.count(name));
        EXPECT_GE(room, standard[name]);
        // An up arrow widens downwards, a down arrow upwards; a bar is as wide at the top as below.
        const std::vector<int> up = ArrowRows(*box, QStyle::SC_SpinBoxUp);
        const std::vector<int> down = ArrowRows(*box, QStyle::SC_SpinBoxDown);
        ASSERT_GE(up.size(), 2u);
        ASSERT_GE(down.size(), 2u);
        // The one-pixel margin rejects near-even shapes: rows from 1 to 5 pass as 2 < 5, while a
        // bar of 4 and 4 fails as 5 < 4, and so does 4 and 5.
        EXPECT_LT(up.front() + 1, up.back()) << up.front() << " " << up.back();
        EXPECT_GT(down.front(), down.back() + 1) << down.front() << " " << down.back();
      }
    }
  }
  // Guards against passing because the loops found no boxes to check.
  EXPECT_GE(standard.size(), 2u);
}

TEST_F(WindowsWholeShown, TheLayersHeaderPicturesStandOutFromTheHeaderInEverySkin) {
  open(design);
  window->EditPanel().setCurrentWidget(&window->LayerTab());
  // As many of each picture's pixels stand out from the header as on the standard light ground.
  std::map<std::string, int> standard;
  for (const char* skin : {"Standard", "Graphite", "Office 2007"}) {
    chooseSkin(skin);
    settle();
    TLayers& layers = window->LayersPanel();
    const QImage header = layers.grab().toImage();
    for (const char* name : {"BBEYE", "BBRECT", "BBLOCK"}) {
      SCOPED_TRACE(std::string(skin) + " " + name);
      auto* glyph = layers.findChild<QLabel*>(name);
      ASSERT_NE(glyph, nullptr);
      const QRect r(glyph->mapTo(&layers, QPoint(0, 0)), glyph->size());
      // The ground is sampled 3 px left of the picture at half its height, so the header's plain
      // background has to reach that far.
      const QColor ground = header.pixelColor(r.left() - 3, r.center().y());
      int standing = 0;
      for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) standing += contrast(header.pixelColor(x, y), ground) >= 3 ? 1 : 0;
      if (std::string(skin) == "Standard") standard[name] = standing;
      // Allows a tenth fewer standing pixels than in Standard: with 50 there, 45 are enough, as
      // 450 >= 450. In the Standard pass the count is compared with itself, so the check for more
      // than zero below is what tests that skin.
      EXPECT_GE(standing * 10, standard[name] * 9) << standing << " on " << ground.name().toStdString();
      EXPECT_GT(standing, 0);
    }
  }
}

TEST_F(WindowsWholeShown, TheColourFieldsShowSixDigitsInOffice2007AndTakeCtrlA) {
  open(design);
  chooseSkin("Office 2007");
  selectFirst();
  editors::TsColorPanel* found = nullptr;
  // Goes through all child widgets and keeps the first that is a colour panel; the panels after it
  // are ignored.
  for (QWidget* child : window->Frames().ShapeFrame()->findChildren<QWidget*>())
    if (!found) found = dynamic_cast<editors::TsColorPanel*>(child);
  ASSERT_NE(found, nullptr);
  editors::TsColorPanel& panel = *found;
  QLineEdit& hex = *panel.sEditHex();
  ASSERT_EQ(hex.text().size(), 6);
  hex.setText("0000FF");
  EXPECT_TRUE(WholeTextShown(hex)) << hex.width();

  // Returns what Ctrl+A selects. The selection is cleared after the focus is set, so one made by
  // gaining focus or left from before can't pass for the key's work. sendEvent() delivers at once,
  // so the result can be read straight away.
  const auto selectAll = [](QLineEdit& edit) {
    edit.setFocus();
    edit.deselect();
    // Control character 1 is the text a keyboard sends with Ctrl+A.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));
    QApplication::sendEvent(&edit, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));
    QApplication::sendEvent(&edit, &release);
    return edit.selectedText();
  };
  EXPECT_EQ(selectAll(hex), hex.text());

  // The handler records its findings here and the checks follow once the dialog has closed. shown
  // tells a dialog that never opened from one with wrong contents.
  bool shown = false, whole = false;
  QString selected, text;
  test::AnswerModal<editors::TsColorDialogFormEx>([&](editors::TsColorDialogFormEx& form) {
    shown = true;
    settle();
    text = form.sEditHex->text();
    whole = WholeTextShown(*form.sEditHex);
    selected = selectAll(*form.sEditHex);
    form.sBitBtn2->click();
  });
  panel.OpenColorDialog();
  ASSERT_TRUE(shown);
  EXPECT_EQ(text.size(), 6);
  EXPECT_TRUE(whole) << text.toStdString();
  EXPECT_EQ(selected, text);
}

TEST_F(WindowsWholeShown, TheColourDialogsValuesShowWholeAndItsPaletteIsNamedInEverySkinAndLanguage) {
  open(design);
  for (const char* language : {"English", "Polski"})
    for (const char* skin : {"Standard", "Graphite", "Office 2007"}) {
      chooseLanguage(language);
      chooseSkin(skin);
      // The language switch clears the selection and so the frame.
      selectFirst();
      editors::TsColorPanel* panel = nullptr;
      for (QWidget* child : window->Frames().ShapeFrame()->findChildren<QWidget*>())
        if (!panel) panel = dynamic_cast<editors::TsColorPanel*>(child);
      ASSERT_NE(panel, nullptr);
      const std::string where = std::string(language) + " " + skin;
      bool shown = false;
      QString palette;
      test::AnswerModal<editors::TsColorDialogFormEx>([&](editors::TsColorDialogFormEx& form) {
        shown = true;
        settle();
        palette = form.scpal->currentText();
        for (QSpinBox* field : form.findChildren<QSpinBox*>()) {
          if (!field->isVisible()) continue;
          // The widest value each field takes, with its unit.
          const QString widest = QString::number(field->maximum()) + (field->maximum() == 100 ? "%" : field->suffix());
          // Measures the widest value without entering it, so the colour doesn't change. A maximum
          // of 100 is measured as "100%" whatever suffix the field has; a maximum of 255 is
          // measured as "255" plus the field's own suffix.
          EXPECT_TRUE(WholeTextShown(*field->findChild<QLineEdit*>(), widest))
              << where << " " << field->objectName().toStdString() << " " << widest.toStdString() << " line "
              << field->findChild<QLineEdit*>()->width() << " field " << field->width() << " text "
              << field->fontMetrics().horizontalAdvance(widest) << " pt " << field->font().pointSizeF();
        }
        form.sBitBtn2->click();
      });
      panel->OpenColorDialog();
      ASSERT_TRUE(shown) << where;
      // The first check wants the name in the language chosen. The second rules out the internal
      // name, which the first would accept if the lookup handed it back unchanged.
      EXPECT_EQ(palette.toStdString(), lang::LangConstant("paletteHuesAndBrightnesses")) << where;
      EXPECT_NE(palette, "HuesAndBrightnesses") << where;
    }
}

TEST_F(WindowsWholeShown, TheLeftPanelsSideButtonsMarkTheSideShown) {
  open(design);
  ASSERT_EQ(doc().GetPageCount(), 2);
  auto& front = *window->findChild<QToolButton*>("slfront");
  auto& back = *window->findChild<QToolButton*>("slback");
  EXPECT_TRUE(front.isChecked());
  EXPECT_FALSE(back.isChecked());
  // The page index is asserted before the marks after each click, so the buttons are compared with
  // the side that is really current. Going back to the front shows that the marks follow in both
  // directions.
  back.click();
  settle();
  ASSERT_EQ(doc().GetCurrentPageIndex(), 1);
  EXPECT_TRUE(back.isChecked());
  EXPECT_FALSE(front.isChecked());
  front.click();
  settle();
  ASSERT_EQ(doc().GetCurrentPageIndex(), 0);
  EXPECT_TRUE(front.isChecked());
  EXPECT_FALSE(back.isChecked());
}

TEST_F(WindowsWholeShown, TheRetouchPreviewShowsNoRedEyeTintAfterApplyOrUndo) {
  const std::string card = dir.file("picture.vsl");
  test::MakePictureCard(card, 160, 100, 10, 10, 64, 40);
  open(card);
  test::SelectOnly(doc(), 0);
  editors::TfrBitmapShape* frame = test::PictureFrameOf(*window);
  ASSERT_NE(frame, nullptr);
  ASSERT_NE(frame->RetouchGroup(), nullptr);
  bool driven = false;
  // The driver runs while the click near the end of the test is still being handled, so it must be
  // set before that click. driven proves that the workshop opened and the checks inside were
  // carried out.
  editors::SetRetouchWorkshopDriver([&](editors::TRDworkshop1& w) {
    driven = true;
    test::Settle();
    const auto shownNow = [&w] {
      w.Preview().repaint();
      return w.Preview().grab().toImage();
    };
    // Picks the tool anew and drags through three points, leaving a fresh selection to apply.
    const auto circle = [&w] {
      w.findChild<QToolButton*>("tbtn_1")->click();
      test::PreviewStroke(w, {{50, 30}, {70, 50}, {90, 70}});
    };
    // The reference picture must be taken before the first stroke; later grabs are compared with
    // it pixel by pixel.
    const QImage untouched = shownNow();
    auto* apply = w.findChild<QPushButton*>("sApply1");
    ASSERT_NE(apply, nullptr);

    circle();
    EXPECT_FALSE(shownNow() == untouched);  // the selection is tinted
    apply->click();
    // Undoing the applied change must bring back the exact first picture, so neither the
    // correction nor a leftover tint may remain.
    w.findChild<QPushButton*>("btn_undo")->click();
    EXPECT_TRUE(shownNow() == untouched);

    circle();
    apply->click();
    // Grabbed before the tool is picked again. A tint left over after Apply would be in this
    // picture and missing from the next one, and the two would differ.
    const QImage applied = shownNow();
    w.findChild<QToolButton*>("tbtn_1")->click();  // the tool anew: no selection for certain
    EXPECT_TRUE(applied == shownNow());
    w.reject();
  });
  frame->RetouchGroup()->findChild<QToolButton*>("tbtn_1")->click();
  // The driver refers to this test's local variables, so it must not stay set after the test ends.
  editors::SetRetouchWorkshopDriver(nullptr);
  EXPECT_TRUE(driven);
}

TEST_F(WindowsWholeShown, TheImportWizardsCaptionsAreWholeOnEveryStepInEverySkinAndLanguage) {
  open(design);
  const std::string file = dir.file("team.csv");
  std::ofstream(file, std::ios::binary) << "Name,Organization Name\r\nAnna,Alfa\r\n";
  // Answers the exchange messages with Yes, so no question box stops the walk through the wizard.
  // The hook stays set beyond this window and is cleared at the end.
  SetExchangeMessageHook([](const std::string&, auto, auto, bool) { return vcl::mrYes; });
  QAction* import = window->findChild<QAction*>("Import1");
  ASSERT_NE(import, nullptr);
  // Polish, the longer captions, in every skin; English in the skin with the widest padding.
  const std::pair<const char*, const char*> cases[] = {
      {"Polski", "Standard"}, {"Polski", "Graphite"}, {"Polski", "Office 2007"}, {"English", "Graphite"}};
  for (const auto& [language, skin] : cases) {
      chooseLanguage(language);
      chooseSkin(skin);
      const std::string where = std::string(language) + " " + skin;
      int32_t steps = 0, last = 0;
      // Queued before the import is triggered, so it runs inside the wizard's own modal event
      // loop. If no wizard is active it returns, last stays 0 and the check after the trigger
      // fails.
      QTimer::singleShot(0, [&] {
        auto* wizard = dynamic_cast<TImportWizard*>(QApplication::activeModalWidget());
        if (!wizard) return;
        wizard->SetFormat(TImportFormat::ifText);
        for (;;) {
          settle();
          test::ExpectWholeCaptions(*wizard, where + " step " + std::to_string(wizard->Step()));
          ++steps;
          last = wizard->Step();
          // Step 2 needs a file name before Next is pressed. The caption check comes first, so the
          // step is examined as it opens.
          if (wizard->Step() == 2) wizard->edFile->setText(QString::fromStdString(file));
          // Stops at the last step. The count of rounds also ends the loop if Next doesn't
          // advance, after ImportStepCount + 1 rounds.
          if (wizard->Step() >= ImportStepCount || steps > ImportStepCount) break;
          wizard->btnNextClick();
        }
        wizard->btnCancelClick();
      });
      import->trigger();
      EXPECT_EQ(last, ImportStepCount) << where;
    }
  SetExchangeMessageHook(nullptr);
}

TEST_F(WindowsWholeShown, PolishNamesTheShippedFoldersThePictureFilterThePaperFormatsAndTheCalendars) {
  open(design);
  chooseLanguage("Polski");
  // The design browser's folders.
  QStringList folders;
  // Started before the browser opens, as it must be waiting when the listing comes up; the wait
  // below ends once it has delivered some names.
  ReadBrowserFolders(&folders);
  window->acFileOpenExecute();
  test::WaitForEvents([&] { return !folders.isEmpty(); });
  EXPECT_TRUE(folders.contains(QString::fromStdString(lang::LangConstant("browserBusinessCards")))) << folders.join("|").toStdString();
  for (const char* english : {"Business cards", "calendars", "Blank cards"}) EXPECT_FALSE(folders.contains(english)) << english;

  // Add Image's filter.
  QStringList filters;
  test::AnswerModal<QFileDialog>([&](QFileDialog& dialog) {
    filters = dialog.nameFilters();
    dialog.reject();
  });
  window->Wiring().Commands().acShapeAddBitmapExecute();
  ASSERT_FALSE(filters.isEmpty());
  EXPECT_TRUE(filters.front().startsWith("Formaty graficzne")) << filters.front().toStdString();
  EXPECT_TRUE(filters.back().startsWith("Wszystkie formaty")) << filters.back().toStdString();

  // The creator's paper formats.
  Tcreator& creator = window->Creator();
  creator.show();
  test::AnswerBrowser(lang::LangConstant("browserBusinessCards"), "Contact card");
  creator.sBitBtn4->click();
  ASSERT_EQ(creator.sPageControl1->currentIndex(), 1);
  // Collects the entries that still hold an English phrase. Comparing the joined result with an
  // empty text makes a failure print the entries left untranslated.
  const auto englishLeft = [](QListWidget& list) {
    QStringList found;
    for (int row = 0; row < list.count(); ++row)
      if (list.item(row)->text().contains("per sheet") || list.item(row)->text().contains("tent card"))
        found << list.item(row)->text();
    return found;
  };
  // Selecting a design refills the paper list, so each is chosen in turn, up to the first 40 to
  // bound the running time. The check after the loop covers the names of all the designs.
  for (int row = 0; row < std::min(creator.sdblselect->count(), 40); ++row) {
    creator.sdblselect->setCurrentRow(row);
    settle();
    EXPECT_EQ(englishLeft(*creator.spapernam1).join("|").toStdString(), "") << creator.sdblselect->item(row)->text().toStdString();
  }
  EXPECT_EQ(englishLeft(*creator.sdblselect).join("|").toStdString(), "");
  creator.reject();

  // Insert > Calendar offers the calendars made in Polish.
  test::AnswerBrowser(lang::LangConstant("browserCalendars"), "Rok 2027");
  // Inserts the calendar chosen by the browser answer set up just before, then settles so its
  // shapes can be counted.
  window->Wiring().Commands().acInsertCalendarExecute();
  settle();
  std::vector<std::string> months;
  // Shapes that aren't text give a null pointer and are skipped. Names are gathered in document
  // order, so the first must be January, "Sty", and the last December, "Gru".
  for (int32_t i = 0; i < doc().GetShapeCount(); ++i)
    if (auto* text = dynamic_cast<TdtpTextShape*>(doc().GetShapes(i)); text && text->GetName() == "Month")
      months.push_back(rtl::Utf16ToUtf8(text->GetText()));
  ASSERT_EQ(months.size(), 12u);
  EXPECT_EQ(months.front(), "Sty");
  EXPECT_EQ(months.back(), "Gru");
}

}  // namespace
}  // namespace vistrel::app
