// test-label: windowswhole
// The main window as a user types into it: the shape frame's fields applied by Enter, by Tab and
// by a click on another field, decimals kept while typing, the aspect ratio followed, a refused
// value put back with the program's box; the window's last hooks (the page size showing the
// project settings, the selection cleared before a language switch, a minimised window restored
// as it was, the settings guard) and the "Add" note in the program's box in both languages.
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
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include "app/dialogs/LangDialogs.h"
#include "app/settings/SettingsTab.h"
#include "app/window/FrameHosting.h"
#include "app/window/MainCommands.h"
#include "app/window/MainWindow.h"
#include "app/window/MainWiring.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpCommand.h"
#include "editors/geometry/EffectStackFrame.h"
#include "editors/geometry/GeometryFrames.h"
#include "editors/ShapeFrame.h"
#include "platform/lang/LangManager.h"
#include "printing/paper/MainPaper.h"
#include "printing/paper/PaperSettingsWidgets.h"
#include "shapes/figures/dtpPolygonShape.h"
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

}  // namespace
}  // namespace vistrel::app
