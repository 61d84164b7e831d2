// test-label: roundtrip
// What the main window saves opens again as it was: an effect stack filled through the effect
// frame's Add up to the bound its reader holds (the next Add told in the program's box, in the
// user's language), documents of many pages, a memo pasted with every kind of line break, and
// lines drawn along and across the page.
#include "app/window/MainWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/files/DesignFiles.h"
#include "app/settings/SettingsTab.h"
#include "app/window/FrameHosting.h"
#include "app/window/MainActions.h"
#include "app/window/MainWiring.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpEffectShape.h"
#include "docengine/model/dtpPage.h"
#include "editors/geometry/EffectStackFrame.h"
#include "editors/geometry/GeometryFrames.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtControlHost.h"
#include "shapes/effects/dtpColorEffects.h"
#include "shapes/figures/dtpLineShape.h"
#include "shapes/text/dtpPolygonText.h"
#include "tests/app/window/BoxWatch.h"
#include "tests/app/window/PageMouse.h"
#include "tests/app/window/TextCardFixture.h"
#include "tests/app/window/WindowWaits.h"
#include "tests/support/QtInput.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

using test::BoxWatch;

class RoundTripWindow : public ::testing::Test {
 protected:
  void SetUp() override { qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("home"))); }
  void TearDown() override {
    if (window) window->Document().SetModified(false);
    window.reset();
    lang::LangManager().LoadLanguage(VISTREL_SOURCE_DIR "/resources/lang/english.lng");
    qunsetenv("VISTREL_HOME");
  }
  // The window on the design, as a start with its name opens it.
  void openOn(const std::string& design) {
    if (window) window->Document().SetModified(false);
    window.reset();
    window = test::OpenMainWindow({design}, data, state);
    ASSERT_TRUE(window->FadedIn());
  }
  void save() {
    test::SettleFor(20);
    QAction* action = window->findChild<QAction*>("acFileSave");
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(action->isEnabled());
    action->trigger();
    test::SettleFor(20);
    EXPECT_FALSE(window->Document().GetModified());
  }
  void chooseLanguage(const QString& name) {
    QComboBox& languages = *window->findChild<TSettingsTab*>("tsSettings")->cbLanguage;
    const int index = languages.findText(name);
    ASSERT_GE(index, 0) << name.toStdString();
    languages.setCurrentIndex(index);
    emit languages.activated(index);
    test::SettleFor(20);
  }

  test::TempDir dir;
  TAppState state;
  TDataModule data;
  std::unique_ptr<TfrmMain> window;
};

// The effect frame of the window, with Sepia (one cheap pass, so the shape's own bound is the one
// met) chosen in its list of effects.
editors::TfrEffect* effectFrameWithSepia(TfrmMain& window) {
  auto* frame = dynamic_cast<editors::TfrEffect*>(window.Frames().EffectFrame());
  if (!frame) return nullptr;
  QListWidget& available = frame->Available();
  for (int row = 0; row < available.count(); ++row)
    if (available.item(row)->data(Qt::UserRole).value<quintptr>() ==
        reinterpret_cast<quintptr>(TdtpSepiaEffect::StaticClass()))
      available.setCurrentRow(row);
  return available.currentRow() >= 0 ? frame : nullptr;
}

TEST_F(RoundTripWindow, AnEffectStackFilledToTheBoundThroughAddIsSavedAndOpensWhole) {
  const std::string design = dir.file("card.vsl");
  test::MakeTextCard(design);
  openOn(design);
  test::SelectOnly(window->Document(), test::tcPolygon);
  auto* shape = dynamic_cast<TdtpEffectShape*>(window->Document().GetShapes(test::tcPolygon));
  ASSERT_NE(shape, nullptr);
  editors::TfrEffect* frame = effectFrameWithSepia(*window);
  ASSERT_NE(frame, nullptr);
  BoxWatch boxes;
  while (shape->GetEffectCount() < TdtpEffectShape::MaxStoredEffects) {
    const int32_t before = shape->GetEffectCount();
    frame->AddButton().click();
    ASSERT_EQ(shape->GetEffectCount(), before + 1);
  }
  test::SettleFor(20);
  ASSERT_TRUE(boxes.Texts.empty());
  // One more, in each language: refused, in the program's box, in the user's language.
  const struct {
    QString Language;
    const char *Title, *Text, *Shot;
  } languages[] = {
      {"English", "Warning", "A shape may have at most 64 effects: remove one before adding another.",
       "effects-full-en.png"},
      {"Polski", "Uwaga", "Kształt może mieć najwyżej 64 efektów: usuń jeden, zanim dodasz następny.",
       "effects-full-pl.png"}};
  for (const auto& l : languages) {
    chooseLanguage(l.Language);
    test::SelectOnly(window->Document(), test::tcPolygon);
    frame = effectFrameWithSepia(*window);
    ASSERT_NE(frame, nullptr);
    boxes.ShotName = l.Shot;
    const size_t told = boxes.Texts.size();
    frame->AddButton().click();
    test::WaitForEvents([&] { return boxes.Texts.size() > told; });
    EXPECT_EQ(shape->GetEffectCount(), TdtpEffectShape::MaxStoredEffects);
    ASSERT_EQ(boxes.Texts.size(), told + 1);
    EXPECT_EQ(boxes.Texts.back(), l.Text);
    EXPECT_EQ(boxes.Titles.back(), l.Title);
    window->grab().save(QString::fromStdString(test::ArtefactFile("roundtrip", std::string("stack-") + l.Shot)));
  }

  const size_t told = boxes.Texts.size();
  save();
  EXPECT_EQ(boxes.Texts.size(), told);
  openOn(design);
  auto* read = dynamic_cast<TdtpEffectShape*>(window->Document().GetShapes(test::tcPolygon));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetEffectCount(), TdtpEffectShape::MaxStoredEffects);
  for (int32_t i = 0; i < read->GetEffectCount(); ++i) EXPECT_EQ(read->GetEffects(i)->ClassName(), "TdtpSepiaEffect");
}

// The pages a test looks at: the first, the 26th and the last.
std::vector<int32_t> markedPages(int32_t n) {
  if (n - 1 == 25) return {0, 25};
  return {0, 25, n - 1};
}

// A design of n pages, the marked ones holding a text that names them.
void makePages(const std::string& fileName, int32_t n) {
  TdtpDocument doc;
  doc.SetBounds(0, 0, 400, 300);
  doc.New();
  doc.SetPageCount(1);
  while (doc.GetPageCount() < n) doc.PageAdd(nullptr);
  for (const int32_t i : markedPages(n)) {
    doc.SetCurrentPageIndex(i);
    auto text = std::make_unique<TdtpPolygonText>();
    text->SetDocBounds(5, 5, 40, 8);
    text->SetText(rtl::Utf8ToUtf16("page " + std::to_string(i + 1)));
    doc.ShapeAdd(std::move(text));
  }
  WriteDesignFile(doc, fileName);
}

TEST_F(RoundTripWindow, DocumentsOfManyPagesSavedThroughTheWindowOpenWithEveryPage) {
  // Past the old limit of 25; the bound itself is saved and opened by the kit's own test, a
  // thousand pages through the window taking too long for a test.
  for (const int32_t n : {26, 30}) {
    const std::string design = dir.file("pages" + std::to_string(n) + ".vsl");
    makePages(design, n);
    openOn(design);
    TdtpDocument& doc = window->Document();
    ASSERT_EQ(doc.GetPageCount(), n);
    // A change on the last page, so that the save writes it again.
    doc.SetCurrentPageIndex(n - 1);
    doc.GetShapes(0)->SetLeft(7);
    save();
    openOn(design);
    TdtpDocument& reopened = window->Document();
    ASSERT_EQ(reopened.GetPageCount(), n);
    for (const int32_t i : markedPages(n)) {
      reopened.SetCurrentPageIndex(i);
      ASSERT_EQ(reopened.GetShapeCount(), 1) << i;
      auto* text = dynamic_cast<TdtpTextBaseShape*>(reopened.GetShapes(0));
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(rtl::Utf16ToUtf8(text->GetText()), "page " + std::to_string(i + 1));
    }
    EXPECT_NEAR(reopened.GetShapes(0)->GetLeft(), 7.0f, 1e-4);
  }
}

TEST_F(RoundTripWindow, AMemoPastedWithEveryKindOfLineBreakOpensWithEachBreakAndTheCaretWhereItWas) {
  const std::string design = dir.file("memo.vsl");
  test::MakeTextCard(design);
  openOn(design);
  const std::u16string pasted = u"one\ntwo\rthree\r\nfour";
  QGuiApplication::clipboard()->setText(QString::fromStdU16String(pasted));
  TdtpDocument& doc = window->Document();
  const int32_t before = doc.GetShapeCount();
  test::SettleFor(20);
  QAction* paste = window->Wiring().Actions().Action("acPaste");
  ASSERT_NE(paste, nullptr);
  ASSERT_TRUE(paste->isEnabled());
  paste->trigger();
  test::SettleFor(20);
  ASSERT_EQ(doc.GetShapeCount(), before + 1);
  auto* memo = dynamic_cast<TdtpTextBaseShape*>(doc.GetShapes(before));
  ASSERT_NE(memo, nullptr);
  ASSERT_EQ(memo->GetText(), pasted);
  // The caret at every place the text offers, as in-place editing lays it out.
  const auto carets = [](TdtpDocument& d, TdtpTextBaseShape& text) {
    d.StartEdit(&text);
    std::vector<std::pair<float, float>> at;
    for (int32_t i = 0; i <= static_cast<int32_t>(text.GetText().size()); ++i) {
      text.SetCaretIndex(i);
      const auto& positions = text.GetCaretPositions();
      const auto k = static_cast<size_t>(text.GetCaretIndex());
      at.emplace_back(k < positions.size() ? positions[k].X : -1, k < positions.size() ? positions[k].Y : -1);
    }
    d.DoEditClose(true);
    return at;
  };
  const auto caretsBefore = carets(doc, *memo);
  const int32_t spans = memo->GetSpanCount();
  EXPECT_EQ(spans, 4);
  save();

  openOn(design);
  TdtpDocument& reopened = window->Document();
  ASSERT_EQ(reopened.GetShapeCount(), before + 1);
  auto* read = dynamic_cast<TdtpTextBaseShape*>(reopened.GetShapes(before));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetText(), pasted);
  EXPECT_EQ(read->GetSpanCount(), spans);
  // Where the caret stands, to a micrometre: the file keeps six digits of each place.
  const auto caretsAfter = carets(reopened, *read);
  ASSERT_EQ(caretsAfter.size(), caretsBefore.size());
  for (size_t i = 0; i < caretsAfter.size(); ++i) {
    EXPECT_NEAR(caretsAfter[i].first, caretsBefore[i].first, 1e-3) << i;
    EXPECT_NEAR(caretsAfter[i].second, caretsBefore[i].second, 1e-3) << i;
  }
}

TEST_F(RoundTripWindow, LinesMadeLevelOrUprightInTheShapeFrameOpenAsTheyWereMade) {
  const std::string design = dir.file("lines.vsl");
  test::MakeTextCard(design);
  openOn(design);
  TdtpDocument& doc = window->Document();
  const int32_t before = doc.GetShapeCount();
  // Drawn, then laid level (no height) or upright (no width) through the shape frame, as a user
  // types 0 there; one drawn right to left, one upwards, and a slanting one left as drawn.
  const struct {
    float X, Y, X2, Y2;
    std::optional<editors::TShapeEdit> Zeroed;
  } drawn[] = {{10, 20, 60, 22, editors::TShapeEdit::seHeight},
               {60, 30, 15, 33, editors::TShapeEdit::seHeight},
               {70, 40, 72, 5, editors::TShapeEdit::seWidth},
               {20, 35, 45, 45, std::nullopt}};
  window->EditPanel().setCurrentWidget(&window->ShapeTab());
  for (const auto& d : drawn) {
    window->Wiring().Actions().Action("acShapeAddLine")->trigger();
    test::SettleFor(30);
    test::DragOnPage(doc, d.X, d.Y, d.X2, d.Y2);
    ASSERT_NE(dynamic_cast<TdtpLineShape*>(doc.GetShapes(doc.GetShapeCount() - 1)), nullptr);
    if (!d.Zeroed) continue;
    test::WaitForEvents([&] { return dynamic_cast<editors::TfrLineShape*>(window->Frames().ShapeFrame()); });
    auto* frame = dynamic_cast<editors::TfrLineShape*>(window->Frames().ShapeFrame());
    ASSERT_NE(frame, nullptr);
    QLineEdit& edit = frame->Edit(*d.Zeroed).LineEdit();
    edit.setFocus();
    edit.selectAll();
    test::TypeKeys(edit, "0");
    test::PressKey(edit, Qt::Key_Return);
    test::SettleFor(20);
  }
  ASSERT_EQ(doc.GetShapeCount(), before + 4);
  struct TLine {
    float Left, Top, Width, Height;
    TFloatPoint From, To;
    bool Visible;
  };
  const auto lines = [](TdtpDocument& d, int32_t from) {
    std::vector<TLine> all;
    for (int32_t i = from; i < d.GetShapeCount(); ++i)
      if (auto* l = dynamic_cast<TdtpLineShape*>(d.GetShapes(i)))
        all.push_back({l->GetDocLeft(), l->GetDocTop(), l->GetDocWidth(), l->GetDocHeight(), l->GetPoints(0),
                       l->GetPoints(1), l->GetVisible()});
    return all;
  };
  const std::vector<TLine> made = lines(doc, before);
  ASSERT_EQ(made.size(), 4u);
  EXPECT_EQ(made[0].Height, 0);
  EXPECT_EQ(made[1].Height, 0);
  EXPECT_EQ(made[2].Width, 0);
  EXPECT_GT(made[3].Width * made[3].Height, 0);
  save();

  openOn(design);
  const std::vector<TLine> read = lines(window->Document(), before);
  ASSERT_EQ(read.size(), made.size());
  for (size_t i = 0; i < read.size(); ++i) {
    EXPECT_TRUE(read[i].Visible) << i;
    for (const auto& [wrote, back] : {std::pair{made[i].Left, read[i].Left}, std::pair{made[i].Top, read[i].Top},
                                      std::pair{made[i].Width, read[i].Width},
                                      std::pair{made[i].Height, read[i].Height},
                                      std::pair{made[i].From.X, read[i].From.X}, std::pair{made[i].From.Y, read[i].From.Y},
                                      std::pair{made[i].To.X, read[i].To.X}, std::pair{made[i].To.Y, read[i].To.Y}})
      EXPECT_NEAR(back, wrote, 1e-4) << "line " << i;
  }
  // Each drawn on the page: its middle is dark on the view.
  TdtpDocument& reopened = window->Document();
  test::SettleFor(50);
  const QImage view = window->PageView().grab().toImage();
  for (size_t i = 0; i < read.size(); ++i) {
    TdtpPage* page = reopened.GetCurrentPage();
    const TFloatPoint middle = reopened.DocToScreen({page->GetDocLeft() + (read[i].From.X + read[i].To.X) / 2,
                                                     page->GetDocTop() + (read[i].From.Y + read[i].To.Y) / 2});
    EXPECT_LT(qGray(view.pixel(int(middle.X), int(middle.Y))), 100) << "line " << i;
  }
  window->grab().save(QString::fromStdString(test::ArtefactFile("roundtrip", "lines-reopened.png")));
}

}  // namespace
}  // namespace vistrel::app
