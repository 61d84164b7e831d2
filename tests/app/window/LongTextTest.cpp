// test-label: hold
// A text too long for a design file: the edit that would pass the reader's bound is refused with the
// program's message, what stays within it is written and read back, and a save never writes what
// its reader would refuse.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "app/AppState.h"
#include "app/contacts/DataModule.h"
#include "app/files/DesignFiles.h"
#include "app/window/FrameHosting.h"
#include "app/window/MainWindow.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpShape.h"
#include "editors/text/TextFrames.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "shapes/text/dtpTextShape.h"
#include "tests/app/window/TextCardFixture.h"
#include "tests/app/window/WindowWaits.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

std::u16string repeated(size_t count) { return std::u16string(count, u'W'); }

// As many letters as give a single line of about `mm` at the shape's font.
size_t lettersFor(TdtpTextBaseShape& text, float mm) {
  text.SetText(repeated(1000));
  const float perLetter = text.GetDocWidth() / 1000;
  EXPECT_GT(perLetter, 0.5f);
  return size_t(mm / perLetter);
}

TEST(LongText, WhatTheWriterWritesTheReaderReadsAndTheRestIsRefused) {
  test::TempDir dir;
  TdtpDocument doc;
  doc.SetBounds(0, 0, 400, 300);
  doc.New();
  doc.SetPageCount(1);
  auto made = std::make_unique<TdtpTextShape>();
  TdtpTextShape& text = *made;
  text.SetDocBounds(5, 5, 30, 8);
  text.SetFontName("DejaVu Sans");
  text.SetFontHeightPts(24);
  doc.ShapeAdd(std::move(made));
  std::vector<float> refused;
  doc.OnEditRefused = [&](TdtpDocument*, TdtpShape*, float extent) { refused.push_back(extent); };

  // Just within the bound: kept, written and read back whole.
  const size_t within = lettersFor(text, 0.97f * cMaxStoredShapeMm);
  text.SetText(repeated(within));
  EXPECT_TRUE(refused.empty());
  EXPECT_LE(text.GetDocWidth(), cMaxStoredShapeMm);
  const std::string file = dir.file("long.vsl");
  WriteDesignFile(doc, file);
  TdtpDocument read;
  read.SetBounds(0, 0, 400, 300);
  ReadDesignFile(read, file);
  ASSERT_EQ(read.GetShapeCount(), 1);
  EXPECT_TRUE(read.GetLoadErrors().empty()) << read.GetLoadErrors().front();
  EXPECT_EQ(static_cast<TdtpTextBaseShape*>(read.GetShapes(0))->GetText().size(), within);

  // Past it, by more letters or a larger font: the text stays as it was and the document hears it.
  const float width = text.GetDocWidth();
  text.SetText(repeated(within * 11 / 10));
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_GT(refused[0], cMaxStoredShapeMm);
  EXPECT_EQ(text.GetText().size(), within);
  EXPECT_EQ(text.GetDocWidth(), width);
  const float font = text.GetFontHeight();
  text.SetFontHeight(font * 1.2f);
  EXPECT_EQ(refused.size(), 2u);
  EXPECT_EQ(text.GetFontHeight(), font);
  // A smaller edit still goes in.
  text.SetText(u"Short");
  EXPECT_LT(text.GetDocWidth(), 100);
}

TEST(LongText, ASaveRefusesAShapeItsReaderWouldRefuseAndKeepsTheOldFile) {
  test::TempDir dir;
  TdtpDocument doc;
  doc.SetBounds(0, 0, 400, 300);
  doc.New();
  doc.SetPageCount(1);
  auto box = std::make_unique<TdtpRectangleShape>();
  box->SetName("far");
  box->SetDocBounds(10, 10, 20, 20);
  TdtpShape& shape = *box;
  doc.ShapeAdd(std::move(box));
  const std::string file = dir.file("card.vsl");
  WriteDesignFile(doc, file);
  const std::vector<uint8_t> before = test::ReadFileBytes(file);

  // The setters refuse such a size; the store beneath them is what is left to reach it.
  EXPECT_THROW(shape.SetDocBounds(10, 10, 2 * cMaxStoredShapeMm, 20), EVistrelError);
  EXPECT_EQ(shape.GetDocWidth(), 20);
  shape.SetDocWidthHeight(2 * cMaxStoredShapeMm, 20);
  try {
    WriteDesignFile(doc, file);
    FAIL() << "a shape of " << shape.GetDocWidth() << " mm was written";
  } catch (const EVistrelError& e) {
    EXPECT_NE(std::string(e.what()).find("\"far\""), std::string::npos) << e.what();
  }
  EXPECT_EQ(test::ReadFileBytes(file), before);
}

TEST(LongText, TheWindowTellsTheUserWhyTheTextStopped) {
  test::TempDir dir;
  qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("home")));
  const std::string design = dir.file("card.vsl");
  test::MakeTextCard(design);
  TAppState state;
  TDataModule data;
  auto window = test::OpenMainWindowOn(design, data, state);
  ASSERT_TRUE(window);
  auto& text = static_cast<TdtpTextBaseShape&>(*window->Document().GetShapes(test::tcText));
  const std::u16string before = text.GetText();
  const size_t tooMany = lettersFor(text, 1.2f * cMaxStoredShapeMm);
  text.SetText(before);

  QString shown;
  const auto closeBox = [&] {
    QWidget* box = QApplication::activeModalWidget();
    if (!box) return false;
    for (QLabel* label : box->findChildren<QLabel*>())
      if (label->objectName() == "Message") shown = label->text();
    box->close();
    return true;
  };
  // Pasted into the text frame's edit, as a user gives it.
  test::SelectOnly(window->Document(), test::tcText);
  test::WaitForEvents([&] { return dynamic_cast<editors::TfrTextShape*>(window->Frames().ShapeFrame()) != nullptr; });
  auto* frame = dynamic_cast<editors::TfrTextShape*>(window->Frames().ShapeFrame());
  ASSERT_NE(frame, nullptr);
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] { closeBox(); });
  poll.start(20);
  frame->Text().setText(QString::fromStdU16String(repeated(tooMany)));
  emit frame->Text().textEdited(frame->Text().text());
  emit frame->Text().editingFinished();
  for (int i = 0; i < 100 && shown.isEmpty(); ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
  poll.stop();
  test::Settle();
  EXPECT_EQ(text.GetText(), before);
  EXPECT_TRUE(shown.contains("The change was not made")) << shown.toStdString();
  // The frame shows the text the shape kept.
  frame = dynamic_cast<editors::TfrTextShape*>(window->Frames().ShapeFrame());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->Text().text().toStdU16String(), before);
}

}  // namespace
}  // namespace vistrel::app
