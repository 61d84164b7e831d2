// test-label: makecard
// A card made as a new user makes it, over the real main window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QMessageBox>
#include <QTimer>

#include "app/contacts/ContactsPanel.h"
#include "app/contacts/DataModule.h"
#include "app/dialogs/LangDialogs.h"
#include "app/window/MainActions.h"
#include "app/window/MainWiring.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpCommand.h"
#include "docengine/model/dtpPage.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtControlHost.h"
#include "platform/rtl/SysUtils.h"
#include "shapes/text/dtpProjectiveText.h"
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
        } else if (auto* form = dynamic_cast<TMessageForm*>(w); form && form->isVisible()) {
          auto* text = form->findChild<QLabel*>("Message");
          messages.push_back(text ? text->text().toStdString() : std::string());
          if (auto* yes = form->findChild<QPushButton*>("Yes")) yes->click(); else form->reject();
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
  // A held arrow key: the press, the repeats, the release.
  void nudge(int key, int repeats) {
    window->PageView().setFocus();
    QKeyEvent first(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&window->PageView(), &first);
    for (int i = 0; i < repeats; ++i) {
      QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, QString(), true);
      QCoreApplication::sendEvent(&window->PageView(), &up);
      QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
      QCoreApplication::sendEvent(&window->PageView(), &down);
    }
    QKeyEvent last(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&window->PageView(), &last);
    test::SettleFor(30);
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

// What the user sees of the pages: every shape's kind, name, place, size, turn and children.
std::string shapeText(TdtpShape& s) {
  std::string t = rtl::Format("%s %s %.2f %.2f %.2f %.2f %.1f [", s.ClassName().c_str(), s.GetName().c_str(),
                              double(s.GetDocLeft()), double(s.GetDocTop()), double(s.GetDocWidth()),
                              double(s.GetDocHeight()), double(s.GetDocAngle()));
  for (int32_t i = 0; i < s.GetShapeCount(); ++i) t += shapeText(*s.GetShapes(i));
  return t + "] ";
}

std::string pageText(TdtpDocument& d) {
  std::string all;
  for (int32_t i = 0; i < d.GetPageCount(); ++i) all += shapeText(*d.GetPages(i)) + "\n";
  return all;
}

TEST_F(MakeCard, DISABLED_Explore) {
  const std::string card = dir.file("photo.vsl");
  test::MakePictureCard(card, 40, 30, 5, 5, 30, 20);
  open({card});
  doc().UndoClear();
  struct TStep { std::string name; std::function<void()> act; };
  std::vector<std::string> snaps{pageText(doc())};
  auto selectAll = [&] { doc().ClearSelection(); for (int32_t i = 0; i < doc().GetShapeCount(); ++i) doc().AddToSelection(doc().GetShapes(i)); };
  auto click = [&](float x, float y) { drag(x, y, x, y); };
  std::vector<TStep> chain = {
    {"rect", [&] { run("acShapeAddRectangle"); drag(50, 10, 80, 40); }},
    {"ellipse", [&] { run("acShapeAddEllipse"); drag(40, 30, 60, 45); }},
    {"text", [&] { run("acShapeAddPolygonText"); click(10, 30); }},
    {"memo", [&] { run("acShapeAddMemo"); click(20, 35); }},
    {"curved", [&] { run("acShapeAddCurvedText"); click(30, 5); }},
    {"wavy", [&] { run("acShapeAddWavyText"); click(30, 15); }},
    {"proj", [&] { run("acShapeAddProjectiveText"); click(5, 5); }},
    {"line", [&] { run("acShapeAddLine"); drag(5, 45, 40, 48); }},
    {"star", [&] { run("acShapeAddStar"); drag(70, 5, 85, 20); }},
    {"tri", [&] { run("acShapeAddTriangle"); drag(60, 30, 70, 40); }},
    {"round", [&] { run("acShapeAddRoundRect"); drag(10, 10, 20, 20); }},
    {"colourbg", [&] { run("addcolorbackground"); }},
    {"group", [&] { selectAll(); doc().GetShapes(0)->SetSelected(false); run("acGroup"); }},
    {"ungroup", [&] { run("acUngroup"); }},
    {"back", [&] { doc().ClearSelection(); doc().AddToSelection(doc().GetShapes(5)); run("acMoveBack"); }},
    {"fwd", [&] { run("acMoveFwd"); }},
    {"alignl", [&] { selectAll(); doc().GetShapes(0)->SetSelected(false); run("acAlignLft"); }},
    {"aligntop", [&] { run("acAlignTop"); }},
    {"tobg", [&] { doc().ClearSelection(); doc().AddToSelection(doc().GetShapes(8)); run("acMoveToBg"); }},
    {"tofg", [&] { run("acMoveToFg"); }},
    {"nudge", [&] { nudge(Qt::Key_Right, 4); }},
    {"delete", [&] { run("acShapeDelete"); }},
    {"delete2", [&] { doc().ClearSelection(); doc().AddToSelection(doc().GetShapes(3)); doc().AddToSelection(doc().GetShapes(4)); run("acShapeDelete"); }},
    {"paste", [&] { doc().ClearSelection(); doc().AddToSelection(doc().GetShapes(1)); run("acCopy"); run("acPaste"); }},
    {"cut", [&] { doc().ClearSelection(); doc().AddToSelection(doc().GetShapes(1)); run("acCut"); }},
  };
  for (auto& step : chain) {
    const int32_t before = steps();
    step.act();
    snaps.push_back(pageText(doc()));
    std::cerr << step.name << ": steps +" << steps() - before << " shapes " << doc().GetShapeCount() << " msgs " << messages.size() << "\n";
  }
  for (size_t k = chain.size(); k > 0; --k) {
    run("acUndo");
    std::cerr << "undo " << chain[k - 1].name << (pageText(doc()) == snaps[k - 1] ? " same" : " DIFFERENT") << " msgs " << messages.size() << "\n";
    if (pageText(doc()) != snaps[k - 1]) {
      const std::string a = pageText(doc()), b = snaps[k - 1];
      size_t at = 0; while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
      const size_t from = at > 300 ? at - 300 : 0;
      std::cerr << "NOW: " << a.substr(from, 500) << "\nWANT: " << b.substr(from, 500) << "\n";
      break;
    }
  }
  for (size_t k = 0; k < chain.size(); ++k) {
    if (chain[k].name == "group") dump("before redo group");
    run("acRedo");
    std::cerr << "redo " << chain[k].name << (pageText(doc()) == snaps[k + 1] ? " same" : " DIFFERENT") << " msgs " << messages.size() << "\n";
    if (pageText(doc()) != snaps[k + 1]) {
      const std::string a = pageText(doc()), b = snaps[k + 1];
      size_t at = 0; while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
      const size_t from = at > 300 ? at - 300 : 0;
      std::cerr << "NOW: " << a.substr(from, 500) << "\nWANT: " << b.substr(from, 500) << "\n";
      break;
    }
  }
}

TEST_F(MakeCard, DISABLED_ExploreProjective) {
  open();
  run("acShapeAddProjectiveText");
  drag(10, 10, 10, 10);
  auto* p = dynamic_cast<TdtpProjectiveText*>(doc().GetShapes(doc().GetShapeCount() - 1));
  ASSERT_NE(p, nullptr);
  std::cerr << "proj " << p->GetDocLeft() << " " << p->GetDocTop() << " " << p->GetDocWidth() << " x " << p->GetDocHeight() << " sel " << p->GetSelected() << "\n";
  const TFloatPoint c1 = p->ShapeToParent(p->GetPoints(1));
  std::cerr << "corner1 " << c1.X << " " << c1.Y << "\n";
  TdtpPage* page = doc().GetCurrentPage();
  {
    const TFloatPoint sc = doc().DocToScreen({c1.X + page->GetDocLeft(), c1.Y + page->GetDocTop()});
    THitTestInfo hit; TdtpShape* who = nullptr;
    doc().GetHitTestInfoAt(TPoint{int(sc.X), int(sc.Y)}, hit, who);
    std::cerr << "hit " << int(hit) << " who " << (who ? who->ClassName() : "-") << " handle " << (who ? who->GetDragHandle() : -9) << " allowresize " << p->GetAllowResize() << " handles " << p->GetHandlePainter()->GetHandleCount() << "\n";
  }
  {
    const TFloatPoint a = doc().DocToScreen({c1.X + page->GetDocLeft(), c1.Y + page->GetDocTop()});
    doc().MouseDown(vcl::TMouseButton::mbLeft, vcl::ssLeft, int(a.X), int(a.Y));
    std::cerr << "after down handle " << p->GetDragHandle() << " state " << int(doc().GetState()) << " sel " << p->GetSelected() << "\n";
    doc().MouseMove(vcl::ssLeft, int(a.X), int(a.Y) - 20);
    std::cerr << "after move1 handle " << p->GetDragHandle() << " state " << int(doc().GetState()) << " top " << p->GetDocTop() << "\n";
    doc().MouseMove(vcl::ssLeft, int(a.X), int(a.Y) - 60);
    std::cerr << "after move2 handle " << p->GetDragHandle() << " state " << int(doc().GetState()) << " top " << p->GetDocTop() << "\n";
    doc().MouseUp(vcl::TMouseButton::mbLeft, 0, int(a.X), int(a.Y) - 60);
  }
  std::cerr << "proj " << p->GetDocLeft() << " " << p->GetDocTop() << " " << p->GetDocWidth() << " x " << p->GetDocHeight() << "\n";
  for (int i = 0; i < 4; ++i) { auto q = p->ShapeToParent(p->GetPoints(i)); std::cerr << " c" << i << " " << q.X << "," << q.Y; }
  std::cerr << "\n";
}

TEST_F(MakeCard, ExploreModified) {
  const std::string card = dir.file("card.vsl");
  test::MakeDesign(card, 0x0000FF);
  open({card});
  std::cerr << "MOD at open " << doc().GetModified() << "\n";
  run("acPageNext");
  std::cerr << "MOD after next " << doc().GetModified() << "\n";
  run("acPagePrev");
  std::cerr << "MOD after prev " << doc().GetModified() << "\n";
  doc().SetModified(false);
  window->ContactsPanel().ssc1Click();
  test::SettleFor(50);
  std::cerr << "MOD after connect " << doc().GetModified() << " connected " << window->ContactsPanel().Connected() << "\n";
}

TEST(MakeCardTool, DISABLED_WriteCard) { test::MakeDesign("/tmp/mc_home/card.vsl", 0x0000FF); }

}  // namespace
}  // namespace vistrel::app
