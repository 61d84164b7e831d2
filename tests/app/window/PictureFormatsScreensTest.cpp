// test-label: pictureformats
// A PDF logo and an EPS logo placed on a card through Add Image, and the open dialog with the list
// of kinds it reads open and its preview of a camera's raw file, in English and Polish. The
// pictures stay in the build tree (test-artefacts/pictureformats/) to be looked at. Run on an X
// server with a window manager (QT_QPA_PLATFORM=xcb), they are of the whole screen, as the user
// sees it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QMouseEvent>
#include <QProcess>
#include <QTimer>

#include "app/contacts/DataModule.h"
#include "app/window/MainActions.h"
#include "app/window/MainWindow.h"
#include "app/window/MainWiring.h"
#include "docengine/document/dtpDocument.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtControlHost.h"
#include "tests/app/window/ProgramRun.h"
#include "tests/app/window/WindowWaits.h"
#include "tests/platform/imaging/PictureFormatFiles.h"
#include "tests/support/QtInput.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

std::string artefact(const std::string& name) { return test::ArtefactFile("pictureformats", name); }

void shoot(QWidget& widget, const std::string& name) {
  if (QGuiApplication::platformName() != "xcb") {
    widget.grab().save(QString::fromStdString(artefact(name)));
    return;
  }
  test::SettleFor(700);
  QProcess import;
  import.start("import", {"-window", "root", QString::fromStdString(artefact(name))});
  EXPECT_TRUE(import.waitForFinished(30000));
}

void mouse(QWidget& w, QEvent::Type type, gr32::TFloatPoint at, Qt::MouseButtons buttons) {
  const QPointF p(at.X, at.Y);
  QMouseEvent e(type, p, w.mapToGlobal(p), Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(&w, &e);
}

TEST(PictureFormatsScreens, PdfAndEpsLogosOnACardAndTheOpenDialogsKindsInEnglishAndPolish) {
  vistrel::test::TempDir dir;
  qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("home")));
  const std::string folder = dir.path().string();
  ASSERT_TRUE(imaging::test::MakeFormatFile(folder, imaging::test::FormatFile("logo.pdf")));
  ASSERT_TRUE(imaging::test::MakeFormatFile(folder, imaging::test::CameraRawFile("photo.nef", "900 600")));
  const std::string design = dir.file("card.vsl");
  test::MakeDesign(design, 0xF0E0D0);
  TAppState state;
  TDataModule data;
  auto window = test::OpenMainWindowOn(design, data, state);
  ASSERT_TRUE(window);
  TdtpDocument& doc = window->Document();
  for (const char* language : {"english", "polish"}) {
    SCOPED_TRACE(language);
    if (std::string(language) == "polish") {
      ASSERT_TRUE(test::SwitchLanguage(VISTREL_SOURCE_DIR "/resources/lang/polish.lng"));
    }
    test::SettleFor(300);
    const std::string suffix = std::string("-") + language + ".png";
    // The EPS logo at the card's top left, the PDF one below it, each dragged out 36 x 18 mm.
    for (const auto& [name, top] : {std::pair{"logo.eps", 4.0f}, std::pair{"logo.pdf", 26.0f}}) {
      QTimer::singleShot(0, [&, name = name] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(QString::fromStdString(dir.file(name)));
        if (std::string(name) == "logo.eps") {
          auto* kinds = dialog->findChild<QComboBox*>("fileTypeCombo");
          ASSERT_NE(kinds, nullptr);
          kinds->showPopup();
          shoot(*dialog, "open-dialog" + suffix);
          kinds->hidePopup();
          // A camera's raw file previewed at half size.
          dialog->selectFile(QString::fromStdString(dir.file("photo.nef")));
          emit dialog->currentChanged(QString::fromStdString(dir.file("photo.nef")));
          shoot(*dialog, "raw-preview" + suffix);
          dialog->selectFile(QString::fromStdString(dir.file(name)));
        }
        static_cast<QDialog*>(dialog)->accept();
      });
      window->Wiring().Actions().Action("acShapeAddBitmap")->trigger();
      ASSERT_NE(doc.GetInsertShape(), nullptr);
      QWidget& view = window->PageView();
      const float left = std::string(language) == "english" ? 4.0f : 48.0f;
      mouse(view, QEvent::MouseButtonPress, doc.DocToScreen({left, top}), Qt::LeftButton);
      mouse(view, QEvent::MouseMove, doc.DocToScreen({left + 18, top + 9}), Qt::LeftButton);
      mouse(view, QEvent::MouseMove, doc.DocToScreen({left + 36, top + 18}), Qt::LeftButton);
      mouse(view, QEvent::MouseButtonRelease, doc.DocToScreen({left + 36, top + 18}), Qt::NoButton);
      test::SettleFor(300);
    }
    doc.ClearSelection();
    test::SettleFor(300);
    shoot(*window, "logos-on-card" + suffix);
  }
  EXPECT_EQ(doc.GetShapeCount(), 1 + 4);
  ASSERT_TRUE(lang::LangManager().Open(VISTREL_SOURCE_DIR "/resources/lang/"));
  test::CloseWindowUnsaved(window);
}

}  // namespace
}  // namespace vistrel::app
