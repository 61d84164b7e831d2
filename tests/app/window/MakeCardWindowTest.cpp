// test-label: makecard
// A card made as a new user makes it, over the real main window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

#include "app/contacts/DataModule.h"
#include "app/window/MainActions.h"
#include "app/window/MainWiring.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpCommand.h"
#include "docengine/model/dtpPage.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtControlHost.h"
#include "tests/app/window/PictureCard.h"
#include "tests/app/window/WindowWaits.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

class MakeCard : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("home")));
    // Every message box is counted and closed.
    boxes.setInterval(5);
    QObject::connect(&boxes, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
          messages.push_back(box->text().toStdString());
          box->reject();
        }
    });
    boxes.start();
  }
  void TearDown() override {
    boxes.stop();
    if (window) test::CloseWindowUnsaved(window);
    qunsetenv("VISTREL_HOME");
  }
  void open(std::vector<std::string> args = {}) {
    window = test::OpenMainWindow(std::move(args), data, state);
    ASSERT_TRUE(window->FadedIn());
  }
  TdtpDocument& doc() { return window->Document(); }
  void run(const char* action) {
    window->Wiring().Actions().Action(action)->trigger();
    test::SettleFor(30);
  }
  // Drags from (x, y) mm to (x2, y2) mm on the page view, as the mouse does.
  void drag(float x, float y, float x2, float y2) {
    TdtpPage* page = doc().GetCurrentPage();
    const TFloatPoint a = doc().DocToScreen({page->GetDocLeft() + x, page->GetDocTop() + y});
    const TFloatPoint b = doc().DocToScreen({page->GetDocLeft() + x2, page->GetDocTop() + y2});
    doc().MouseDown(vcl::TMouseButton::mbLeft, vcl::ssLeft, int(a.X), int(a.Y));
    doc().MouseMove(vcl::ssLeft, int((a.X + b.X) / 2), int((a.Y + b.Y) / 2));
    doc().MouseMove(vcl::ssLeft, int(b.X), int(b.Y));
    doc().MouseUp(vcl::TMouseButton::mbLeft, 0, int(b.X), int(b.Y));
    test::SettleFor(30);
  }
  void dump(const char* what) {
    TdtpDocument& d = doc();
    std::cerr << "== " << what << " shapes:";
    std::function<void(TdtpShape*)> tree = [&](TdtpShape* s) {
      std::cerr << " " << s->ClassName() << "#" << s->GetSessionRef() << "(";
      for (int32_t i = 0; i < s->GetShapeCount(); ++i) tree(s->GetShapes(i));
      std::cerr << ")";
    };
    for (int32_t i = 0; i < d.GetShapeCount(); ++i) tree(d.GetShapes(i));
    std::cerr << " page#" << d.GetCurrentPage()->GetSessionRef() << "\n";
    for (int32_t i = 0; i < d.GetUndoCount(); ++i) { auto* c = d.GetUndos(i); std::cerr << "  U " << int(c->GetCommand()) << " ref " << c->GetRef() << " " << c->GetProp() << "=" << c->GetValue().substr(0, 30) << (c->GetIncludePrev() ? " +" : "") << "\n"; }
    for (int32_t i = 0; i < d.GetRedoCount(); ++i) { auto* c = d.GetRedos(i); std::cerr << "  R " << int(c->GetCommand()) << " ref " << c->GetRef() << " " << c->GetProp() << "=" << c->GetValue().substr(0, 30) << (c->GetIncludePrev() ? " +" : "") << "\n"; }
  }
  int32_t steps() const {
    int32_t n = 0;
    for (int32_t i = 0; i < window->Document().GetUndoCount(); ++i)
      if (!window->Document().GetUndos(i)->GetIncludePrev()) ++n;
    return n;
  }

  test::TempDir dir;
  TAppState state;
  TDataModule data;
  std::unique_ptr<TfrmMain> window;
  QTimer boxes;
  std::vector<std::string> messages;
};

TEST_F(MakeCard, Explore) {
  const std::string card = dir.file("photo.vsl");
  test::MakePictureCard(card, 40, 30, 5, 5, 30, 20);
  open({card});
  ASSERT_EQ(doc().GetShapeCount(), 1);
  doc().UndoClear();
  run("acShapeAddRectangle");
  drag(50, 10, 80, 40);
  ASSERT_EQ(doc().GetShapeCount(), 2);
  std::cerr << "steps after insert " << steps() << "\n";
  doc().ClearSelection();
  doc().AddToSelection(doc().GetShapes(0));
  doc().AddToSelection(doc().GetShapes(1));
  dump("before group");
  run("acGroup");
  dump("after group");
  std::cerr << "count after group " << doc().GetShapeCount() << " steps " << steps() << "\n";
  run("acUndo");
  dump("after undo");
  std::cerr << "count after undo " << doc().GetShapeCount() << " steps " << steps() << " msgs " << messages.size() << "\n";
  run("acRedo");
  dump("after redo");
  std::cerr << "count after redo " << doc().GetShapeCount() << " steps " << steps() << " msgs " << messages.size() << "\n";
  run("acUndo");
  run("acUndo");
  std::cerr << "count after undo undo " << doc().GetShapeCount() << " msgs " << messages.size() << "\n";
  run("acRedo");
  run("acRedo");
  std::cerr << "count after redo redo " << doc().GetShapeCount() << " msgs " << messages.size() << "\n";
  for (auto& m : messages) std::cerr << m << "\n";
}

}  // namespace
}  // namespace vistrel::app
