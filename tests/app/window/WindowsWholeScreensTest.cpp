// test-label: windowswhole
// Pictures of the main window to be looked at, in every skin and both languages: the shape frame
// after typing, the calendar insert, the window after a language switch, the colour dialog, the
// Layers panel and the import wizard's field mapping; and the contact card after undo and redo. Taken only when VISTREL_SHOTS names a folder (scripts/window_shots runs it
// under Xvfb with openbox at both window sizes); the screen is grabbed as the user sees it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "app/browser/BrowserListing.h"
#include "app/contacts/DataModule.h"
#include "app/contacts/ExchangeDialogs.h"
#include "app/contacts/ExchangeSteps.h"
#include "app/settings/SettingsTab.h"
#include "app/window/FrameHosting.h"
#include "app/window/MainCommands.h"
#include "app/window/MainWindow.h"
#include "app/window/MainWiring.h"
#include "docengine/document/dtpDocument.h"
#include "editors/ShapeFrame.h"
#include "editors/colour/ColorDialogForm.h"
#include "editors/colour/ColorPanel.h"
#include "editors/geometry/GeometryFrames.h"
#include "platform/lang/LangManager.h"
#include "tests/app/window/ModalAnswer.h"
#include "tests/app/window/ProgramRun.h"
#include "tests/app/window/WindowWaits.h"
#include "tests/support/QtInput.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

// Where scripts/window_shots wants the pictures, and at which window size; no folder, no pictures.
struct TShots {
  QString Folder = qEnvironmentVariable("VISTREL_SHOTS");
  QStringList Size = qEnvironmentVariable("VISTREL_SHOT_SIZE", "1600x1000").split('x');
  int Width = Size.value(0).toInt(), Height = Size.value(1).toInt();

  // Puts the main window at the screen's corner in the size asked for.
  void Place(QWidget& window) const {
    window.showNormal();
    window.resize(Width, Height);
    window.move(0, 0);
    test::SettleFor(300);
  }
  // The screen's picture of the window with its frame, saved under name and the size.
  void Take(const QString& name) const {
    test::SettleFor(400);
    QScreen* screen = QGuiApplication::primaryScreen();
    screen->grabWindow(0, 0, 0, std::min(Width + 40, screen->size().width()), std::min(Height + 60, screen->size().height()))
        .save(Folder + "/" + name + QStringLiteral("-%1x%2.png").arg(Width).arg(Height));
  }
};

TEST(WindowsWholeScreens, EveryViewInEverySkinAndLanguage) {
  const TShots shots;
  if (shots.Folder.isEmpty()) GTEST_SKIP() << "VISTREL_SHOTS names no folder";
  test::TempDir dir;
  qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("home")));
  const std::string design = dir.file("card.vsl");
  test::MakeDesign(design, 0x0000FF);
  TAppState state;
  TDataModule data;
  auto window = test::OpenMainWindowOn(design, data, state);
  ASSERT_TRUE(window);
  shots.Place(*window);
  auto& settings = *window->findChild<TSettingsTab*>("tsSettings");
  const auto choose = [](QComboBox& combo, const QString& name) {
    const int index = combo.findText(name);
    ASSERT_GE(index, 0) << name.toStdString();
    combo.setCurrentIndex(index);
    emit combo.activated(index);
    test::SettleFor(300);
  };
  const auto shot = [&](const QString& name) { shots.Take(name); };
  TdtpDocument& doc = window->Document();
  const std::string contacts = dir.file("team.csv");
  std::ofstream(contacts, std::ios::binary) << "Name,Organization Name\r\nAnna,Alfa\r\n";
  SetExchangeMessageHook([](const std::string&, auto, auto, bool) { return vcl::mrYes; });
  // The first shipped calendar in the language shown.
  const auto calendar = [&state] {
    const std::string folder = FolderInLanguage(ShippedContent(state.AppFolder, "Vistrel templates") + "calendars/",
                                                lang::LangManager().LanguageName());
    const std::vector<TBrowserEntry> entries = ListBrowserEntries(folder, ".vsl");
    return entries.empty() ? std::string() : entries.front().File;
  };
  for (const QString skin : {"Standard", "Graphite", "Office 2007"}) {
    choose(*settings.swgl, skin);
    for (const QString language : {"English", "Polski"}) {
      choose(*settings.cbLanguage, language);
      const QString tag = QString(skin).remove(' ').toLower() + "-" + (language == "English" ? "en" : "pl");
      // The shape frame after a value typed and applied.
      window->EditPanel().setCurrentWidget(&window->ShapeTab());
      doc.ClearSelection();
      doc.AddToSelection(doc.GetShapes(0));
      test::WaitForEvents([&] { return window->Frames().ShapeFrame() != nullptr; });
      test::SettleFor(300);
      if (auto* frame = dynamic_cast<editors::TfrPolygonShape*>(window->Frames().ShapeFrame())) {
        QLineEdit& left = frame->Edit(editors::TShapeEdit::seLeft).LineEdit();
        left.setFocus();
        left.selectAll();
        test::TypeKeys(left, "12.5");
        test::PressKey(left, Qt::Key_Return);
      }
      shot("frame-" + tag);
      // The colour dialog over the window.
      editors::TsColorPanel* panel = nullptr;
      for (QWidget* child : window->Frames().ShapeFrame()->findChildren<QWidget*>())
        if (!panel) panel = dynamic_cast<editors::TsColorPanel*>(child);
      if (panel) {
        test::AnswerModal<editors::TsColorDialogFormEx>([&](editors::TsColorDialogFormEx& form) {
          shot("colour-" + tag);
          form.sBitBtn2->click();
        });
        panel->OpenColorDialog();
      }
      // The Layers panel.
      window->EditPanel().setCurrentWidget(&window->LayerTab());
      shot("layers-" + tag);
      // The import wizard's field mapping.
      QTimer::singleShot(0, [&] {
        auto* wizard = dynamic_cast<TImportWizard*>(QApplication::activeModalWidget());
        if (!wizard) return;
        wizard->SetFormat(TImportFormat::ifText);
        while (wizard->Step() < 7) {
          if (wizard->Step() == 2) wizard->edFile->setText(QString::fromStdString(contacts));
          wizard->btnNextClick();
        }
        shot("import-" + tag);
        wizard->btnCancelClick();
      });
      window->findChild<QAction*>("Import1")->trigger();
      // The calendar insert, then undone.
      window->EditPanel().setCurrentWidget(&window->ShapeTab());
      window->Wiring().Commands().InsertCalendarFile(calendar());
      shot("calendar-" + tag);
      while (doc.GetUndoCount() > 0) doc.Undo();
      doc.SetCurrentPageIndex(0);
      // The window after switching to the other language.
      choose(*settings.cbLanguage, language == "English" ? "Polski" : "English");
      shot("switch-" + tag);
    }
  }
  SetExchangeMessageHook(nullptr);
  // The skin is the application's: the next window starts from the standard one.
  choose(*settings.swgl, "Standard");
  window->Document().SetModified(false);
  window->close();
  window.reset();
  lang::LangManager().LoadLanguage(VISTREL_SOURCE_DIR "/resources/lang/english.lng");
  qunsetenv("VISTREL_HOME");
}

// The shipped contact card after undoing a Delete of every shape and after redoing a group, in
// every skin, where grey bars were once reported above and below the page.
TEST(WindowsWholeScreens, TheContactCardAfterUndoAndRedoInEverySkin) {
  const TShots shots;
  if (shots.Folder.isEmpty()) GTEST_SKIP() << "VISTREL_SHOTS names no folder";
  test::TempDir dir;
  qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("home")));
  TAppState state;
  TDataModule data;
  const std::string card = dir.file("Contact card.vsl");
  std::filesystem::copy_file(ShippedContent(ResolveAppFolders().AppFolder, "Vistrel templates") +
                                 "Business cards/Contact card.vsl",
                             card);
  auto window = test::OpenMainWindowOn(card, data, state);
  ASSERT_TRUE(window);
  shots.Place(*window);
  auto& settings = *window->findChild<TSettingsTab*>("tsSettings");
  TdtpDocument& doc = window->Document();
  TMainCommands& commands = window->Wiring().Commands();
  commands.Host().ConfirmDelete = [](const std::string&) { return vcl::mrYes; };
  const auto shot = [&](const QString& name) { shots.Take(name); };
  const auto selectAll = [&] {
    doc.ClearSelection();
    for (int32_t i = 0; i < doc.GetShapeCount(); ++i)
      if (doc.GetShapes(i)->GetName() != "tlo") doc.AddToSelection(doc.GetShapes(i));
  };
  for (const QString skin : {"Standard", "Graphite", "Office 2007"}) {
    const int index = settings.swgl->findText(skin);
    ASSERT_GE(index, 0);
    settings.swgl->setCurrentIndex(index);
    emit settings.swgl->activated(index);
    test::SettleFor(300);
    const QString tag = QString(skin).remove(' ').toLower();
    selectAll();
    commands.ConfirmDeleteShapes();
    test::SettleFor(100);
    commands.acUndoExecute();
    shot("undo-delete-" + tag);
    selectAll();
    commands.acGroupExecute();
    test::SettleFor(100);
    commands.acUndoExecute();
    test::SettleFor(100);
    commands.acRedoExecute();
    shot("redo-group-" + tag);
    while (doc.GetUndoCount() > 0) doc.Undo();
  }
  doc.SetModified(false);
  window->close();
  window.reset();
  qunsetenv("VISTREL_HOME");
}

}  // namespace
}  // namespace vistrel::app
