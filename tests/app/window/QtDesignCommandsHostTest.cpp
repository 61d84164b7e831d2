// test-label: shell
#include "app/window/QtDesignCommandsHost.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QTimer>

#include "platform/lang/LangManager.h"
#include "tests/app/files/DesignFixture.h"

namespace vistrel::app {
namespace {

TEST(QtDesignCommandsHost, FilterTexts) {
  EXPECT_EQ(QtFileFilter(DesignFileFilter), "Vistrel   (*.vsl)");
  EXPECT_EQ(QtFileFilter("A (*.a)|*.a|B (*.b)|*.b"), "A (*.a);;B (*.b)");
  EXPECT_EQ(QtFileFilter(""), "");
}

// The save question as the user sees it (kept as a picture beside the test program), answered No.
TEST(QtDesignCommandsHost, TheSaveQuestionShowsItsThreeButtons) {
  lang::LangManager().Open(VISTREL_SOURCE_DIR "/resources/lang");
  TdtpDocument doc;
  TAppState state;
  TDesignFiles files(doc, state);
  files.SetFileName("/cards/summer.vsl");
  TQtDesignCommandsHost host(nullptr);
  TDesignCommands commands(files, host);
  std::string shown;
  QTimer::singleShot(0, [&shown] {
    QWidget* form = QApplication::activeModalWidget();
    ASSERT_TRUE(form);
    QDir().mkpath(VISTREL_BINARY_DIR "/artefacts");
    form->grab().save(VISTREL_BINARY_DIR "/artefacts/DesignSaveQuestion.png");
    for (const char* name : {"Yes", "No", "Cancel"}) EXPECT_TRUE(form->findChild<QPushButton*>(name)) << name;
    shown = form->windowTitle().toStdString();
    form->findChild<QPushButton*>("No")->click();
  });
  EXPECT_EQ(commands.AskSaveChanges(), AnswerNo);
  EXPECT_EQ(shown, "Warning");
}

// The Save As dialog takes the request: title, filter, the preset file, and its answer.
TEST(QtDesignCommandsHost, TheSaveDialogTakesTheRequest) {
  test::TempDir dir;
  TQtDesignCommandsHost host(nullptr);
  TSaveDialogRequest request{"Save As...", DesignFileFilter, ".vsl", dir.path().string(), ""};
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Save As...");
    // Qt folds the runs of spaces.
    EXPECT_EQ(dialog->nameFilters().join(";;").toStdString(), "Vistrel (*.vsl)");
    EXPECT_EQ(dialog->defaultSuffix().toStdString(), "vsl");
    dialog->selectFile(QString::fromStdString(dir.file("card")));
    static_cast<QDialog*>(dialog)->accept();
  });
  std::string chosen;
  ASSERT_TRUE(host.PickFileToSave(request, chosen));
  EXPECT_EQ(chosen, dir.file("card.vsl"));
}

}  // namespace
}  // namespace vistrel::app
