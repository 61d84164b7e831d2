// test-label: windowswhole
// The main window as a user types into it: the shape frame's fields applied by Enter, by Tab and
// by a click on another field, decimals kept while typing, the aspect ratio followed, a refused
// value put back with the program's box; the window's last hooks (the page size showing the
// project settings, the selection cleared before a language switch, a minimised window restored
// as it was, the settings guard), the "Add" note and the kit's own notes in the program's box in
// both languages; the page fitted again when a panel widens, every undo and redo repainted whole,
// a new projective text at its 24 points, a design's own format and bleed through Save and Open,
// the sheet gauge.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <cmath>
#include <functional>

#include "app/dialogs/LangDialogs.h"
#include "app/settings/SettingsTab.h"
#include "app/window/FrameHosting.h"
#include "app/window/MainActions.h"
#include "app/window/MainCommands.h"
#include "app/window/MainWindow.h"
#include "app/window/MainWiring.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpCommand.h"
#include "editors/geometry/EffectStackFrame.h"
#include "editors/geometry/GeometryFrames.h"
#include "editors/ShapeFrame.h"
#include "editors/text/TextFrames.h"
#include "platform/qt/QtControlHost.h"
#include "platform/lang/LangManager.h"
#include "printing/paper/MainPaper.h"
#include "printing/paper/PaperSettingsWidgets.h"
#include "printing/print/PrintPreview.h"
#include "printing/sheets/PreviewSheets.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "shapes/text/dtpProjectiveText.h"
#include "tests/app/window/ProgramRun.h"
#include "tests/app/window/WindowWaits.h"
#include "tests/support/QtInput.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

using editors::TShapeEdit;

// What one message box showed.
struct TBoxSeen {
  bool Program = false;  // the program's own box, not Qt's
  QString Caption;
  QString Text;
  QStringList Buttons;
};

// Answers every modal box shown while it lives with the box's default button, and keeps what
// each one showed.
class TBoxWatch {
 public:
  TBoxWatch() {
    FTimer.setInterval(10);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { poll(); });
    FTimer.start();
  }
  std::vector<TBoxSeen> Seen;

 private:
  void poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* form = dynamic_cast<TMessageForm*>(modal)) {
      TBoxSeen seen{true, form->windowTitle(), {}, {}};
      if (auto* message = form->findChild<QLabel*>("Message")) seen.Text = message->text();
      for (QPushButton* button : form->findChildren<QPushButton*>()) seen.Buttons << button->objectName();
      Seen.push_back(seen);
      if (form->GetDefaultButton())
        form->GetDefaultButton()->click();
      else
        form->reject();
    } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      Seen.push_back({false, box->windowTitle(), box->text(), {}});
      box->reject();
    }
  }
  QTimer FTimer;
};

int32_t steps(const TdtpDocument& doc) {
  int32_t n = 0;
  for (int32_t i = 0; i < doc.GetUndoCount(); ++i)
    if (!doc.GetUndos(i)->GetIncludePrev()) ++n;
  return n;
}

void settle() { test::SettleFor(30); }

class WindowsWhole : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("home")));
    design = dir.file("card.vsl");
    test::MakeDesign(design, 0x0000FF);
    window = test::OpenMainWindowOn(design, data, state);
    ASSERT_TRUE(window);
    window->activateWindow();
  }
  void TearDown() override {
    if (window) test::CloseWindowUnsaved(window);
    lang::LangManager().LoadLanguage(VISTREL_SOURCE_DIR "/resources/lang/english.lng");
    qunsetenv("VISTREL_HOME");
  }
  TdtpDocument& doc() { return window->Document(); }
  TdtpRectangleShape& selectRectangle() {
    auto* rect = dynamic_cast<TdtpRectangleShape*>(doc().GetShapes(0));
    EXPECT_NE(rect, nullptr);
    window->EditPanel().setCurrentWidget(&window->ShapeTab());
    doc().ClearSelection();
    doc().AddToSelection(rect);
    test::WaitForEvents([&] { return window->Frames().ShapeFrame() != nullptr; });
    settle();
    return *rect;
  }
  editors::TfrPolygonShape& frame() {
    auto* found = dynamic_cast<editors::TfrPolygonShape*>(window->Frames().ShapeFrame());
    EXPECT_NE(found, nullptr);
    return *found;
  }
  QLineEdit& field(TShapeEdit edit) { return frame().Edit(edit).LineEdit(); }
  // The field's text replaced by typing, as a user selects it and types.
  void typeInto(QWidget& widget, const std::string& text) {
    widget.setFocus();
    if (auto* line = qobject_cast<QLineEdit*>(&widget)) line->selectAll();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(&widget)) spin->selectAll();
    for (char c : text) {
      const int key = c == '.' ? Qt::Key_Period : Qt::Key_0 + (c - '0');
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(QChar(c)));
      QApplication::sendEvent(&widget, &press);
      QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(QChar(c)));
      QApplication::sendEvent(&widget, &release);
      // What a write after each key would ask for, as between a person's keys.
      QApplication::processEvents();
    }
  }
  void clickOn(QWidget& widget) {
    const QPoint at = widget.rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&widget, &release);
  }
  TSettingsTab& settings() { return *window->findChild<TSettingsTab*>("tsSettings"); }
  void chooseLanguage(const QString& name) {
    QComboBox& languages = *settings().cbLanguage;
    const int index = languages.findText(name);
    ASSERT_GE(index, 0) << name.toStdString();
    languages.setCurrentIndex(index);
    emit languages.activated(index);
    settle();
  }

  test::TempDir dir;
  std::string design;
  TAppState state;
  TDataModule data;
  std::unique_ptr<TfrmMain> window;
};

TEST_F(WindowsWhole, TypedFieldsApplyByEnterTabOrAClickAwayAsOneStepEach) {
  TdtpRectangleShape& rect = selectRectangle();
  doc().UndoClear();
  TBoxWatch boxes;

  // Left by Tab: written, one step, shown with its decimals.
  typeInto(field(TShapeEdit::seLeft), "2.5");
  EXPECT_EQ(field(TShapeEdit::seLeft).text(), "2.5");
  EXPECT_FLOAT_EQ(rect.GetDocLeft(), 0);
  test::PressKey(field(TShapeEdit::seLeft), Qt::Key_Tab);
  test::LeaveFocus(field(TShapeEdit::seLeft));
  settle();
  EXPECT_FLOAT_EQ(rect.GetDocLeft(), 2.5f);
  EXPECT_EQ(field(TShapeEdit::seLeft).text(), "2.50");
  EXPECT_EQ(steps(doc()), 1);

  // Top by a click on another field.
  typeInto(field(TShapeEdit::seTop), "7.25");
  clickOn(field(TShapeEdit::seWidth));
  test::LeaveFocus(field(TShapeEdit::seTop));
  settle();
  EXPECT_FLOAT_EQ(rect.GetDocTop(), 7.25f);
  EXPECT_EQ(steps(doc()), 2);

  // The angle shows its decimals as the lengths do.
  typeInto(field(TShapeEdit::seAngle), "30.5");
  test::PressKey(field(TShapeEdit::seAngle), Qt::Key_Return);
  settle();
  EXPECT_FLOAT_EQ(rect.GetDocAngle(), 30.5f);
  EXPECT_EQ(field(TShapeEdit::seAngle).text(), "30.50");
  EXPECT_EQ(steps(doc()), 3);

  // The outline width keeps the decimals being typed.
  typeInto(frame().OutlineWidth(), "2.5");
  test::PressKey(frame().OutlineWidth(), Qt::Key_Return);
  settle();
  EXPECT_FLOAT_EQ(rect.GetOutlineWidth(), 2.5f);
  EXPECT_EQ(steps(doc()), 4);

  // A value refused comes back as the shape holds it, with the program's box. (The turn has
  // moved the left edge.)
  const float left = rect.GetDocLeft();
  const QString shown = field(TShapeEdit::seLeft).text();
  typeInto(field(TShapeEdit::seLeft), "1000");
  test::PressKey(field(TShapeEdit::seLeft), Qt::Key_Return);
  test::WaitForEvents([&] { return !boxes.Seen.empty(); });
  settle();
  EXPECT_FLOAT_EQ(rect.GetDocLeft(), left);
  EXPECT_EQ(field(TShapeEdit::seLeft).text(), shown);
  ASSERT_EQ(boxes.Seen.size(), 1u);
  EXPECT_TRUE(boxes.Seen[0].Program);
  EXPECT_EQ(boxes.Seen[0].Caption, "Warning");
  EXPECT_TRUE(boxes.Seen[0].Text.contains("1000")) << boxes.Seen[0].Text.toStdString();
  EXPECT_EQ(steps(doc()), 4);
}

TEST_F(WindowsWhole, WithTheAspectKeptEnterOnTheWidthResizesBothSidesAndTheFrameShowsThem) {
  TdtpRectangleShape& rect = selectRectangle();
  frame().PreserveAspect().click();
  settle();
  ASSERT_TRUE(rect.GetPreserveAspect());
  doc().UndoClear();
  typeInto(field(TShapeEdit::seWidth), "36");
  test::PressKey(field(TShapeEdit::seWidth), Qt::Key_Return);
  settle();
  EXPECT_FLOAT_EQ(rect.GetDocWidth(), 36);
  EXPECT_NEAR(rect.GetDocHeight(), 40, 1e-3);
  EXPECT_EQ(field(TShapeEdit::seHeight).text(), "40.00");
  EXPECT_TRUE(window->SaveAction().isEnabled());
  EXPECT_EQ(steps(doc()), 1);
}

TEST_F(WindowsWhole, AGroupCountsItsMembersAndAfterUngroupTheFrameShowsTheFormerMembers) {
  auto second = std::make_unique<TdtpEllipseShape>();
  second->SetDocBounds(50, 10, 20, 20);
  doc().ShapeAdd(std::move(second));
  window->EditPanel().setCurrentWidget(&window->ShapeTab());
  doc().ClearSelection();
  doc().AddToSelection(doc().GetShapes(0));
  doc().AddToSelection(doc().GetShapes(1));
  settle();
  window->Wiring().Commands().acGroupExecute();
  test::WaitForEvents([&] { return window->Frames().ShapeFrame() != nullptr; });
  settle();
  ASSERT_EQ(doc().GetShapeCount(), 1);
  ASSERT_NE(window->Frames().ShapeFrame(), nullptr);
  EXPECT_EQ(window->Frames().ShapeFrame()->Title().text(), "Shape (2 items)");

  window->Wiring().Commands().acUngroupExecute();
  settle();
  ASSERT_EQ(doc().GetShapeCount(), 2);
  EXPECT_EQ(doc().GetSelectionCount(), 2);
  ASSERT_NE(window->Frames().ShapeFrame(), nullptr);
  EXPECT_EQ(window->Frames().ShapeFrame()->ShapeCount(), 2);
  EXPECT_TRUE(window->Frames().ShapeFrame()->isVisible());
}

TEST_F(WindowsWhole, TheWindowsHooksAreInstalledAndDoWhatTheyAreFor) {
  // Applying the page size shows the project settings.
  window->EditPanel().setCurrentWidget(&window->ShapeTab());
  window->Paper().sRadioButton3Click();
  settle();
  EXPECT_EQ(window->EditPanel().currentWidget(), window->findChild<QWidget*>("tsUser"));
  QWidget* pages = window->PaperPage().parentWidget();
  while (pages && !qobject_cast<QTabWidget*>(pages)) pages = pages->parentWidget();
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(qobject_cast<QTabWidget*>(pages)->currentWidget(), &window->PaperPage());

  // The settings guard of the background commands is the Settings tab's own.
  ASSERT_TRUE(static_cast<bool>(window->Wiring().Commands().LoadingSettings));
  EXPECT_FALSE(window->Wiring().Commands().LoadingSettings());

  // A language switch clears the selection first.
  selectRectangle();
  ASSERT_EQ(doc().GetSelectionCount(), 1);
  chooseLanguage("Polski");
  EXPECT_EQ(doc().GetSelectionCount(), 0);
  chooseLanguage("English");

  // A second start brings a minimised window back as it was.
  window->showMaximized();
  settle();
  window->showMinimized();
  settle();
  window->WMActivateInstance();
  settle();
  EXPECT_FALSE(window->isMinimized());
  EXPECT_TRUE(window->isMaximized());
}

TEST_F(WindowsWhole, AddWithNoEffectChosenAsksInTheProgramsInformationBoxInBothLanguages) {
  for (const QString& language : {QString("English"), QString("Polski")}) {
    SCOPED_TRACE(language.toStdString());
    chooseLanguage(language);
    selectRectangle();
    window->EditPanel().setCurrentWidget(&window->EffectTab());
    settle();
    auto* effects = dynamic_cast<editors::TfrEffect*>(window->Frames().EffectFrame());
    ASSERT_NE(effects, nullptr);
    effects->Available().setCurrentRow(-1);
    effects->Available().clearSelection();
    TBoxWatch boxes;
    effects->AddButton().click();
    test::WaitForEvents([&] { return !boxes.Seen.empty(); });
    ASSERT_EQ(boxes.Seen.size(), 1u);
    EXPECT_TRUE(boxes.Seen[0].Program);
    EXPECT_EQ(boxes.Seen[0].Caption, language == "English" ? "Information" : "Informacja");
    EXPECT_EQ(boxes.Seen[0].Buttons, QStringList{"Yes"});
    EXPECT_EQ(boxes.Seen[0].Text.toStdString(), lang::LangConstant("efects"));
  }
}


TEST_F(WindowsWhole, TheKitsNotesShowInTheProgramsBoxInBothLanguages) {
  for (const QString& language : {QString("English"), QString("Polski")}) {
    SCOPED_TRACE(language.toStdString());
    chooseLanguage(language);
    // A step whose shape has gone: the kit says it cannot undo it.
    TdtpCommand lost(cmdSetProp, 987654, "Left", "1");
    TBoxWatch boxes;
    EXPECT_FALSE(doc().PerformCommand(&lost));
    test::WaitForEvents([&] { return !boxes.Seen.empty(); });
    ASSERT_EQ(boxes.Seen.size(), 1u);
    EXPECT_TRUE(boxes.Seen[0].Program);
    EXPECT_EQ(boxes.Seen[0].Caption, language == "English" ? "Error" : "Błąd");
    EXPECT_EQ(boxes.Seen[0].Buttons, QStringList{"OK"});
  }
}

// --- The view ------------------------------------------------------------------------------------

// Where the page lies in the page view, in the view's pixels.
QRect pageOnScreen(TdtpDocument& doc) {
  TdtpPage* page = doc.GetCurrentPage();
  const TFloatPoint a = doc.DocToScreen({page->GetDocLeft(), page->GetDocTop()});
  const TFloatPoint b = doc.DocToScreen({page->GetDocRight(), page->GetDocBottom()});
  return QRect(QPoint(int(std::lround(a.X)), int(std::lround(a.Y))),
               QPoint(int(std::lround(b.X)) - 1, int(std::lround(b.Y)) - 1));
}

TEST_F(WindowsWhole, APanelThatWidensWithTheLanguageFitsThePageAgain) {
  qt::TQtControlHost& view = window->PageView();
  // At full size the left panel's buttons carry their captions, longer in Polish.
  window->resize(1600, 1000);
  settle();
  const int widthBefore = view.width();
  chooseLanguage("Polski");
  ASSERT_LT(view.width(), widthBefore) << "the longer captions took room from the page view";
  const QRect placed = pageOnScreen(doc());
  EXPECT_LE(placed.right(), view.width()) << "the card runs under the property panel";
  // Where Zoom Page puts it.
  window->Wiring().Actions().Action("acZoomPage")->trigger();
  settle();
  EXPECT_EQ(placed, pageOnScreen(doc()));
}

// The page view's pixels as the window shows them.
QImage shown(qt::TQtControlHost& view) {
  settle();
  return view.grab().toImage();
}

TEST_F(WindowsWhole, EveryUndoAndRedoRepaintsWhatItChangedInTheWindowsPixels) {
  window->resize(1600, 1000);
  settle();
  qt::TQtControlHost& view = window->PageView();
  TMainActions& actions = window->Wiring().Actions();
  auto run = [&](const char* action) {
    actions.Action(action)->trigger();
    settle();
  };
  auto selectAll = [&] {
    doc().ClearSelection();
    for (int32_t i = 0; i < doc().GetShapeCount(); ++i)
      if (doc().GetShapes(i)->GetName() != "tlo") doc().AddToSelection(doc().GetShapes(i));
    settle();
  };
  {
    auto second = std::make_unique<TdtpEllipseShape>();
    second->SetDocBounds(50, 10, 20, 20);
    doc().ShapeAdd(std::move(second));
  }
  struct TCase {
    const char* name;
    std::function<void()> act;
  } cases[] = {
      {"a colour background undone", [&] { run("addcolorbackground"); run("acUndo"); }},
      {"a Delete undone", [&] { selectAll(); run("acShapeDelete"); run("acUndo"); }},
      {"a group undone", [&] { selectAll(); run("acGroup"); run("acUndo"); }},
      {"a group redone", [&] { run("acRedo"); }},
      {"a colour background redone", [&] { run("acUndo"); run("addcolorbackground"); run("acUndo"); run("acRedo"); }},
  };
  TBoxWatch boxes;  // Yes to the question of deleting two shapes
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.act();
    const QImage after = shown(view);
    doc().Invalidate();
    const QImage whole = shown(view);
    ASSERT_EQ(after.size(), whole.size());
    // A pixel painted again may take the edge's smoothing a level or two apart; what was left
    // from before the step differs by far more.
    QRect stale;
    for (int y = 0; y < whole.height(); ++y)
      for (int x = 0; x < whole.width(); ++x) {
        const QRgb a = after.pixel(x, y), b = whole.pixel(x, y);
        const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        if (d > 48) stale |= QRect(x, y, 1, 1);
      }
    EXPECT_TRUE(stale.isEmpty()) << "pixels left from before the step in " << stale.x() << "," << stale.y() << " "
                                 << stale.width() << "x" << stale.height() << " of the page at "
                                 << pageOnScreen(doc()).x() << "," << pageOnScreen(doc()).y() << " "
                                 << pageOnScreen(doc()).width() << "x" << pageOnScreen(doc()).height();
  }
}

// --- New shapes and the files -------------------------------------------------------------------

TEST_F(WindowsWhole, ANewProjectiveTextComesInAtTwentyFourPointsAndItsFrameSaysSo) {
  window->Wiring().Actions().Action("acShapeAddProjectiveText")->trigger();
  settle();
  TdtpPage* page = doc().GetCurrentPage();
  const TFloatPoint at = doc().DocToScreen({page->GetDocLeft() + 10, page->GetDocTop() + 10});
  doc().MouseDown(vcl::TMouseButton::mbLeft, vcl::ssLeft, int(at.X), int(at.Y));
  doc().MouseUp(vcl::TMouseButton::mbLeft, 0, int(at.X), int(at.Y));
  window->EditPanel().setCurrentWidget(&window->ShapeTab());
  test::WaitForEvents([&] { return dynamic_cast<editors::TfrTextBaseShape*>(window->Frames().ShapeFrame()); });
  settle();
  auto* text = dynamic_cast<TdtpProjectiveText*>(doc().GetShapes(doc().GetShapeCount() - 1));
  ASSERT_NE(text, nullptr);
  EXPECT_NEAR(text->GetFontHeightPts(), 24, 0.01);
  auto* frame = dynamic_cast<editors::TfrTextBaseShape*>(window->Frames().ShapeFrame());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->TextEdit(editors::TTextEdit::teFontHeight).LineEdit().text(), "24.0");
}

// How many layouts of the paper table carry the model's name.
int32_t layoutsNamed(printing::Tdatamod& paper, const std::string& model) {
  paper.dbf12->ClearFilter();
  int32_t n = 0;
  for (paper.dbf12->First(); !paper.dbf12->Eof(); paper.dbf12->Next()) n += paper.dbf12->AsString("LOCNAME") == model;
  return n;
}

TEST_F(WindowsWhole, ADesignsOwnFormatAndBleedComeBackOnAFreshProfileThroughSaveAndOpen) {
  // Made on this profile for a format of its own, with a bleed of 2 mm, and saved with Save.
  printing::TPaperFormat f;
  f.Vendor = "Drukarnia Łódź";
  f.LocName = "Wizytówki 85x55";
  f.Name = "A5, 2 x 3";
  f.Paper = "A5";
  f.Units = "mm";
  f.DocW = 55;
  f.DocH = 85;
  f.MLeft = 14 * printing::EmuPerMillimetre;
  f.MTop = 10 * printing::EmuPerMillimetre;
  f.GX = 10 * printing::EmuPerMillimetre;
  f.GY = 2 * printing::EmuPerMillimetre;
  f.NumAcross = 2;
  f.NumDown = 2;
  f.LayoutGroup = "Business Cards";
  printing::Tdatamod& paper = window->Data().Paper;
  paper.dbf12->Insert(f.Fields());
  paper.dbvend->Insert({{"VENDOR", db::TFieldValue{f.Vendor}}});
  paper.dbname->Insert({{"LOCNAME", db::TFieldValue{f.LocName}}, {"VENDOR", db::TFieldValue{f.Vendor}}});
  state.CurrentVendor = f.Vendor;
  state.CurrentPaperModel = f.LocName;
  window->Paper().sdblselectClick();
  window->Paper().SetBleedText("2");
  settle();
  const float left = doc().GetShapes(0)->GetDocLeft();
  window->SaveAction().trigger();
  settle();
  ASSERT_FALSE(doc().GetModified());
  test::CloseWindowUnsaved(window);

  qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("fresh")));
  {
    TAppState freshState;
    TDataModule freshData;
    auto fresh = test::OpenMainWindowOn(design, freshData, freshState);
    ASSERT_TRUE(fresh);
    printing::TfrmMainPaper& read = fresh->Paper();
    TdtpDocument& opened = fresh->Document();
    EXPECT_EQ(read.LastMessage, "");
    EXPECT_EQ(freshState.CurrentVendor, "Drukarnia Łódź");
    EXPECT_EQ(read.spaper, "Wizytówki 85x55");
    EXPECT_FLOAT_EQ(freshState.BleedMm, 2);
    EXPECT_NEAR(read.spinbleed.Value * freshState.UnitFactor, 2, 1e-6);
    EXPECT_FLOAT_EQ(opened.GetPages(0)->GetPageWidth(), 59);
    EXPECT_FLOAT_EQ(opened.GetPages(1)->GetPageHeight(), 89);
    EXPECT_FLOAT_EQ(opened.GetPages(1)->GetMarginLeft(), 0);
    EXPECT_FALSE(opened.GetModified());
    ASSERT_TRUE(read.scpanelvl.has_value());
    EXPECT_EQ(read.scpanelvl->CellCount(), 4);
    // Opening with the bleed the design was made with moves nothing.
    EXPECT_FLOAT_EQ(opened.GetShapes(0)->GetDocLeft(), left);
    EXPECT_EQ(layoutsNamed(freshData.Paper, f.LocName), 1);
    test::CloseWindowUnsaved(fresh);
  }

  // Opened again on that profile: the format is not added twice.
  qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("fresh")));
  TAppState againState;
  TDataModule againData;
  auto again = test::OpenMainWindowOn(design, againData, againState);
  ASSERT_TRUE(again);
  EXPECT_EQ(layoutsNamed(againData.Paper, f.LocName), 1);
  test::CloseWindowUnsaved(again);
}

// --- The print preview ---------------------------------------------------------------------------

// Keeps the values the sheet gauge shows while it is shown.
class TGaugeWatch : public QObject {
 public:
  TGaugeWatch() { qApp->installEventFilter(this); }
  ~TGaugeWatch() override { qApp->removeEventFilter(this); }
  std::vector<std::pair<int, int>> Seen;  // value, maximum

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->objectName() == "sGaugeBuild")
      if (auto* gauge = qobject_cast<QProgressBar*>(watched); gauge && !FWatched.contains(gauge)) {
        FWatched.insert(gauge);
        QObject::connect(gauge, &QProgressBar::valueChanged, gauge,
                         [this, gauge](int value) { Seen.emplace_back(value, gauge->maximum()); });
      }
    return QObject::eventFilter(watched, event);
  }

 private:
  QSet<QProgressBar*> FWatched;
};

TEST_F(WindowsWhole, TheSheetGaugeShowsHowFarTheSheetsAreDrawn) {
  TGaugeWatch gauge;
  bool built = false;
  QTimer::singleShot(0, window.get(), [&] {
    printing::TfrmPrintPreview* preview = nullptr;
    test::WaitForEvents([&] {
      for (QDialog* d : window->findChildren<QDialog*>("frmPrintPreview"))
        if (d->isVisible()) preview = static_cast<printing::TfrmPrintPreview*>(d);
      return preview && preview->Sheets().ilepage[0] != 0 && !preview->Busy();
    });
    if (!preview) return;
    built = true;
    static_cast<QDialog*>(preview)->reject();
  });
  window->findChild<QAction*>("acprintpreview")->trigger();
  ASSERT_TRUE(built);
  ASSERT_FALSE(gauge.Seen.empty());
  bool between = false;
  for (const auto& [value, maximum] : gauge.Seen) {
    EXPECT_GT(maximum, 0) << "a bar without end";
    between |= value > 0 && value < maximum;
  }
  EXPECT_TRUE(between) << "the gauge jumped from empty to full";
  EXPECT_EQ(gauge.Seen.back().first, gauge.Seen.back().second);
}

}  // namespace
}  // namespace vistrel::app
