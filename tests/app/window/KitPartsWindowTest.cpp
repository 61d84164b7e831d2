// test-label: kitparts
// The page view and its shapes in the main window, driven as a user drives them: a slow turn of
// the rotation handle with snapping, insert commands and Escape, the rulers' mouse line, the
// scroll bars of a zoomed page, the crop pictures' rules, the wavy and the projective texts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>
#include <cmath>
#include <numbers>

#include "app/contacts/DataModule.h"
#include "app/files/DesignFiles.h"
#include "app/window/FrameHosting.h"
#include "app/window/MainActions.h"
#include "app/window/MainWindow.h"
#include "app/window/MainWiring.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpHandles.h"
#include "docengine/model/dtpPage.h"
#include "docengine/view/dtpRsRuler.h"
#include "editors/ShapeFrame.h"
#include "editors/text/TextVariantFrames.h"
#include "platform/qt/QtControlHost.h"
#include "platform/qt/QtTextRenderer.h"
#include "shapes/pictures/dtpCropBitmap.h"
#include "shapes/text/dtpPolygonText.h"
#include "shapes/text/dtpProjectiveText.h"
#include "tests/editors/pictures/PictureTestSupport.h"
#include "tests/support/QtInput.h"
#include "tests/app/window/ProgramRun.h"
#include "tests/app/window/TextCardFixture.h"
#include "tests/app/window/WindowWaits.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

class KitPartsWindow : public ::testing::Test {
 protected:
  void SetUp() override { qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("home"))); }
  void TearDown() override {
    if (window) test::CloseWindowUnsaved(window);
    qunsetenv("VISTREL_HOME");
  }
  void openOn(const std::string& design) {
    window = test::OpenMainWindowOn(design, data, state);
    ASSERT_TRUE(window);
  }
  TdtpDocument& doc() { return window->Document(); }
  qt::TQtControlHost& view() { return window->PageView(); }
  void run(const char* action) {
    window->Wiring().Actions().Action(action)->trigger();
    test::SettleFor(30);
  }
  void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(type, at, view().mapToGlobal(at), button, buttons, modifiers);
    QApplication::sendEvent(&view(), &event);
  }
  QPoint screenOf(const TdtpShape& s, TFloatPoint p) const {
    const TFloatPoint at = s.ShapeToScreen(p);
    return QPoint(int(std::lround(at.X)), int(std::lround(at.Y)));
  }
  QPoint screenOfDoc(TFloatPoint p) {
    const TFloatPoint at = doc().DocToScreen(p);
    return QPoint(int(std::lround(at.X)), int(std::lround(at.Y)));
  }
  // Presses the handle of s that hit names (the index-th of that kind), moves the pointer to
  // `to` in three moves and lets go.
  void dragHandle(TdtpShape& s, THitTestInfo hit, QPoint to, int index = 0) {
    doc().ClearSelection();
    doc().AddToSelection(&s);
    test::SettleFor(20);
    s.CreateHandles();
    TdtpHandlePainter& handles = *s.GetHandlePainter();
    for (int32_t i = 0; i < handles.GetHandleCount(); ++i)
      if (handles.GetHandles(i)->HitTest == hit && index-- == 0) {
        const QPoint from = screenOf(s, handles.GetHandles(i)->Pos);
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        for (int step = 1; step <= 3; ++step)
          mouse(QEvent::MouseMove, from + (to - from) * step / 3, Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        test::SettleFor(30);
        return;
      }
    ADD_FAILURE() << "no such handle";
  }
  // The page view's pixels as they show now.
  const gr32::TBitmap32& shown() {
    view().repaint();
    return doc().GetSurface();
  }
  int32_t steps() const {
    int32_t n = 0;
    for (int32_t i = 0; i < window->Document().GetUndoCount(); ++i)
      if (!window->Document().GetUndos(i)->GetIncludePrev()) ++n;
    return n;
  }

  template <class T>
  T& child(const char* name) {
    T* found = window->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return *found;
  }

  test::TempDir dir;
  TAppState state;
  TDataModule data;
  std::unique_ptr<TfrmMain> window;
};

// --- Rotation ---------------------------------------------------------------------------------------

// The shape's angle in (-180, 180].
float signedAngle(const TdtpShape& s) { return std::remainder(s.GetDocAngle(), 360.0f); }

class KitPartsRotation : public KitPartsWindow {
 protected:
  // Selects s alone, presses its rotation handle and turns the pointer round the shape's centre
  // against the clock one degree a move, then lets go. The shape's angle after each move.
  std::vector<float> turn(TdtpShape& s, int degrees, Qt::KeyboardModifiers mods) {
    doc().ClearSelection();
    doc().AddToSelection(&s);
    test::SettleFor(20);
    s.CreateHandles();
    TdtpHandlePainter& handles = *s.GetHandlePainter();
    TdtpHandle* rotate = nullptr;
    for (int32_t i = 0; i < handles.GetHandleCount(); ++i)
      if (handles.GetHandles(i)->HitTest == htRotate) rotate = handles.GetHandles(i);
    EXPECT_NE(rotate, nullptr);
    if (!rotate) return {};
    const TFloatPoint centre = s.ShapeToScreen({s.GetDocWidth() / 2, s.GetDocHeight() / 2});
    const TFloatPoint grip = s.ShapeToScreen(rotate->Pos);
    const double radius = std::hypot(grip.X - centre.X, grip.Y - centre.Y);
    const double start = std::atan2(grip.Y - centre.Y, grip.X - centre.X);
    // On screen y grows downwards: a turn against the clock raises the angle.
    const auto at = [&](int degree) {
      const double a = start - degree * std::numbers::pi / 180;
      return QPointF(centre.X + radius * std::cos(a), centre.Y + radius * std::sin(a));
    };
    mouse(QEvent::MouseButtonPress, at(0), Qt::LeftButton, Qt::LeftButton, mods);
    std::vector<float> seen;
    for (int degree = 1; degree <= degrees; ++degree) {
      mouse(QEvent::MouseMove, at(degree), Qt::NoButton, Qt::LeftButton, mods);
      seen.push_back(signedAngle(s));
    }
    mouse(QEvent::MouseButtonRelease, at(degrees), Qt::LeftButton, Qt::NoButton, mods);
    test::SettleFor(20);
    return seen;
  }
};

TEST_F(KitPartsRotation, ASlowSnappedTurnOfTheHandleTurnsTheShapeStepByStepInOneUndoStep) {
  const std::string design = dir.file("card.vsl");
  test::MakeDesign(design, 0xFF0000);
  openOn(design);
  TdtpShape& rect = *doc().GetShapes(0);
  // Alt snaps to 5 degrees where the document has no step, and turns a document's step off.
  struct Case {
    const char* name;
    float step;
    Qt::KeyboardModifiers mods;
    float snap;
  };
  for (const Case& c : {Case{"Alt, no step", 0, Qt::AltModifier, 5}, Case{"a 15 degree step", 15, Qt::NoModifier, 15},
                        Case{"Alt with a step", 15, Qt::AltModifier, 0}}) {
    SCOPED_TRACE(c.name);
    rect.DocRotate(0);
    doc().SetStepAngle(c.step);
    doc().UndoClear();
    const std::vector<float> seen = turn(rect, 40, c.mods);
    ASSERT_EQ(seen.size(), 40u);
    if (c.snap == 15) {
      EXPECT_NEAR(signedAngle(rect), 45, 1e-3);
      // The nearest step as the pointer passes: 0 up to 7 degrees, 15 from 8 to 22, 30 from 23 to 37.
      for (const auto& [degree, angle] : {std::pair{6, 0}, {9, 15}, {21, 15}, {24, 30}, {36, 30}})
        EXPECT_NEAR(seen[size_t(degree - 1)], angle, 1e-3) << degree;
    } else if (c.snap == 5) {
      EXPECT_NEAR(signedAngle(rect), 40, 1e-3);
      EXPECT_NEAR(seen[11 - 1], 10, 1e-3);
    } else {
      EXPECT_NEAR(signedAngle(rect), 40, 1.0);
    }
    EXPECT_EQ(steps(), 1);
    doc().Undo();
    EXPECT_NEAR(signedAngle(rect), 0, 1e-3);
  }
}

// --- Inserting -------------------------------------------------------------------------------------

TEST_F(KitPartsWindow, AnInsertCommandGivesThePageViewTheKeysSoEscapeCancelsIt) {
  const std::string design = dir.file("card.vsl");
  test::MakeDesign(design, 0xFF0000);
  openOn(design);
  doc().ClearSelection();
  doc().AddToSelection(doc().GetShapes(0));
  test::WaitForEvents([&] { return window->Frames().ShapeFrame() != nullptr; });
  auto* frame = dynamic_cast<editors::TfrShape*>(window->Frames().ShapeFrame());
  ASSERT_NE(frame, nullptr);
  QLineEdit& width = frame->Edit(editors::TShapeEdit::seWidth).LineEdit();
  width.setFocus();
  test::SettleFor(20);
  ASSERT_EQ(window->focusWidget(), &width);
  const int32_t count = doc().GetShapeCount();
  run("acShapeAddRectangle");
  EXPECT_EQ(window->focusWidget(), &view());
  ASSERT_EQ(doc().GetState(), TdtpViewerStateType::vsBeforeInsert);
  QWidget* keys = window->focusWidget();
  ASSERT_NE(keys, nullptr);
  test::PressKey(*keys, Qt::Key_Escape);
  test::SettleFor(20);
  EXPECT_NE(doc().GetState(), TdtpViewerStateType::vsBeforeInsert);
  EXPECT_EQ(doc().GetShapeCount(), count);
}

// --- Rulers ----------------------------------------------------------------------------------------

TEST_F(KitPartsWindow, BothRulersLineUpWithTheMouseOverThePageAndTheCornerNamesItsUnit) {
  const std::string design = dir.file("card.vsl");
  test::MakeDesign(design, 0xFF0000);
  openOn(design);
  TdtpRsRuler& top = *doc().GetRulerTop();
  TdtpRsRuler& left = *doc().GetRulerLeft();
  QWidget& topHost = child<QWidget>("rsrTop");
  QWidget& leftHost = child<QWidget>("rsrLeft");
  const auto settle = [&] {
    topHost.repaint();
    leftHost.repaint();
  };
  settle();
  // A pixel of each ruler's band in the column (row) where the pointer stands over the page view
  // at x (y), and the one `beside` it.
  const auto onRuler = [&](const QWidget& host, int x, int y) { return host.mapFromGlobal(view().mapToGlobal(QPoint(x, y))); };
  const auto topAt = [&](int x, int beside = 0) {
    return top.GetSurface().GetPixel(onRuler(topHost, x, 0).x() + beside, top.GetHeight() - 9);
  };
  const auto leftAt = [&](int y, int beside = 0) {
    return left.GetSurface().GetPixel(left.GetWidth() - 9, onRuler(leftHost, 0, y).y() + beside);
  };
  const gr32::TColor32 topBefore = topAt(120), leftBefore = leftAt(90);
  const gr32::TColor32 topBeside = topAt(120, -1), leftBeside = leftAt(90, -1);
  mouse(QEvent::MouseMove, QPoint(120, 90), Qt::NoButton, Qt::NoButton);
  settle();
  EXPECT_NE(topAt(120), topBefore);
  EXPECT_NE(leftAt(90), leftBefore);
  EXPECT_EQ(topAt(120, -1), topBeside) << "one pixel wide, in the pointer's column";
  EXPECT_EQ(leftAt(90, -1), leftBeside);
  mouse(QEvent::MouseMove, QPoint(160, 70), Qt::NoButton, Qt::NoButton);
  settle();
  EXPECT_EQ(topAt(120), topBefore) << "the old line goes";
  EXPECT_NE(topAt(160), topBefore);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&view(), &leave);
  test::SettleFor(20);
  settle();
  EXPECT_EQ(topAt(160), topBefore) << "gone when the mouse leaves the page view";
  EXPECT_EQ(leftAt(70), leftAt(200));

  // The corner's hint, in English and in Polish.
  QWidget& corner = child<QWidget>("rsrCorner");
  const auto hint = [&] {
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), corner.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&corner, &help);
    return QToolTip::text().toStdString();
  };
  EXPECT_EQ(hint(), "millimeter");
  ASSERT_TRUE(test::SwitchLanguage(VISTREL_SOURCE_DIR "/resources/lang/polish.lng"));
  EXPECT_EQ(hint(), "milimetr");
  ASSERT_TRUE(test::SwitchLanguage(VISTREL_SOURCE_DIR "/resources/lang/english.lng"));
  QToolTip::hideText();
}

// --- Scroll bars -----------------------------------------------------------------------------------

TEST_F(KitPartsWindow, AZoomedPageHasScrollBarsThatMoveItAndTheRulersFollow) {
  const std::string design = dir.file("card.vsl");
  test::MakeDesign(design, 0xFF0000);
  openOn(design);
  const auto shown = [&](vcl::TScrollBarKind kind) {
    QScrollBar* bar = view().ScrollBar(kind);
    return bar && bar->isVisible();
  };
  EXPECT_FALSE(shown(vcl::TScrollBarKind::sbHorizontal)) << "the whole page fits";
  const int32_t clientWidth = doc().GetClientWidth(), clientHeight = doc().GetClientHeight();
  doc().SetZoomPercent(400);
  test::SettleFor(50);
  ASSERT_TRUE(shown(vcl::TScrollBarKind::sbHorizontal));
  ASSERT_TRUE(shown(vcl::TScrollBarKind::sbVertical));
  QScrollBar& h = *view().ScrollBar(vcl::TScrollBarKind::sbHorizontal);
  QScrollBar& v = *view().ScrollBar(vcl::TScrollBarKind::sbVertical);
  // The bars stand beside the page, not over it.
  EXPECT_EQ(doc().GetClientWidth(), clientWidth - v.width());
  EXPECT_EQ(doc().GetClientHeight(), clientHeight - h.height());
  const auto inStep = [&] {
    EXPECT_EQ(h.value(), doc().GetScrollInfo(vcl::TScrollBarKind::sbHorizontal).Pos);
    EXPECT_EQ(v.value(), doc().GetScrollInfo(vcl::TScrollBarKind::sbVertical).Pos);
  };
  TdtpRsRuler& ruler = *doc().GetRulerTop();
  h.triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(doc().GetScrollLeft(), 0);
  const double offset = ruler.GetOffset();
  h.triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(doc().GetScrollLeft(), 9) << "an arrow moves 9 pixels";
  EXPECT_NE(ruler.GetOffset(), offset) << "the ruler follows";
  inStep();
  h.triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(doc().GetScrollLeft(), 9 + doc().GetClientWidth()) << "the trough moves a page";
  inStep();
  // The thumb dragged: the page follows while it moves.
  h.setSliderDown(true);
  h.setSliderPosition(h.maximum() / 2);
  EXPECT_NEAR(doc().GetScrollLeft(), h.maximum() / 2 / doc().GetScrollScale(), 1.0);
  h.setSliderPosition(h.maximum() / 4);
  EXPECT_NEAR(doc().GetScrollLeft(), h.maximum() / 4 / doc().GetScrollScale(), 1.0);
  h.setSliderDown(false);
  inStep();
  v.triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(doc().GetScrollTop(), doc().GetScrollHeight() - doc().GetClientHeight()) << "End";
  inStep();
  // The wheel moves the page and the bar with it.
  const int top = doc().GetScrollTop();
  QWheelEvent wheel(QPointF(50, 50), view().mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&view(), &wheel);
  EXPECT_LT(doc().GetScrollTop(), top);
  inStep();
  run("acZoomPage");
  test::SettleFor(50);
  EXPECT_FALSE(shown(vcl::TScrollBarKind::sbHorizontal));
  EXPECT_FALSE(shown(vcl::TScrollBarKind::sbVertical));
  EXPECT_EQ(doc().GetClientWidth(), clientWidth);
}

// --- Hints and colours -----------------------------------------------------------------------------

TEST_F(KitPartsWindow, AShapesHintIsTheKitsPaleYellowWindowAndThePageLiesOnDarkGrey) {
  const std::string design = dir.file("card.vsl");
  test::MakeDesign(design, 0xFF0000);
  openOn(design);
  // Outside the page: the colour of the application's document controls.
  EXPECT_EQ(doc().GetColor(), 6316128);
  EXPECT_EQ(shown().GetPixel(2, 2) & 0xFFFFFF, 0x606060u);
  // A page's thumbnail shows it around the page, and follows it when it changes. The card is wider
  // than the thumbnail's proportions: its top rows lie above the page.
  TdtpPage& page = *doc().GetCurrentPage();
  const auto aboveThePage = [&] {
    const vcl::TBitmap& thumb = *page.GetThumbnail();
    return thumb.GetPixel32(thumb.GetWidth() / 2, 2) & 0xFFFFFF;
  };
  EXPECT_EQ(aboveThePage(), 0x606060u);
  doc().SetColor(0x102030);
  EXPECT_EQ(aboveThePage(), 0x302010u);
  doc().SetColor(6316128);

  TdtpShape& rect = *doc().GetShapes(0);
  rect.SetHint(std::string(400, 'w') + " a hint longer than half of any screen");
  rect.SetShowHint(true);
  doc().SetHintPause(1);
  doc().ClearSelection();
  const QPoint over = screenOf(rect, {rect.GetDocWidth() / 2, rect.GetDocHeight() / 2});
  mouse(QEvent::MouseMove, over, Qt::NoButton, Qt::NoButton);
  mouse(QEvent::MouseMove, over + QPoint(1, 0), Qt::NoButton, Qt::NoButton);
  test::WaitForEvents([&] { return view().HintWindow() && view().HintWindow()->isVisible(); });
  QLabel* tip = view().HintWindow();
  ASSERT_NE(tip, nullptr);
  ASSERT_TRUE(tip->isVisible());
  EXPECT_EQ(tip->palette().color(QPalette::Window), QColor(0xFF, 0xFF, 0xE0));
  EXPECT_LE(tip->width(), view().screen()->geometry().width() / 2);
  EXPECT_TRUE(tip->text().startsWith("wwww"));
  mouse(QEvent::MouseMove, QPoint(2, 2), Qt::NoButton, Qt::NoButton);
  test::SettleFor(20);
  EXPECT_FALSE(tip->isVisible());
}

// --- Crop pictures ---------------------------------------------------------------------------------

// A background "BackGr" locked to its proportions and a "Photo" showing part of its picture.
void makeCropCard(const std::string& fileName) {
  TdtpDocument doc;
  doc.SetBounds(0, 0, 400, 300);
  doc.New();
  doc.SetPageCount(1);
  doc.GetPages(0)->SetPageWidth(90);
  doc.GetPages(0)->SetPageHeight(50);
  const auto add = [&doc](const char* name, float left, float top, float width, float height) {
    auto crop = std::make_unique<TdtpCropBitmap>();
    TdtpCropBitmap* made = crop.get();
    doc.ShapeAdd(std::move(crop));
    made->SetName(name);
    test::GivePattern(*made, 80, 60);
    made->SetDocBounds(left, top, width, height);
    return made;
  };
  add("BackGr", 0, 0, 40, 30)->SetPreserveAspect(true);
  add("Photo", 50, 5, 30, 30)->SetCropRect({10, 10, 40, 40});
  app::WriteDesignFile(doc, fileName);
}

TEST_F(KitPartsWindow, ABackgroundTakesAnyProportionsAndAPhotoResizedByASideIsCroppedAnew) {
  const std::string design = dir.file("crops.vsl");
  makeCropCard(design);
  openOn(design);
  auto& back = dynamic_cast<TdtpCropBitmap&>(*doc().GetShapes(0));
  auto& photo = dynamic_cast<TdtpCropBitmap&>(*doc().GetShapes(1));
  ASSERT_TRUE(back.GetPreserveAspect());
  // The Shape frame: a width typed for the locked background unlocks it, so the next width
  // leaves its height.
  doc().ClearSelection();
  doc().AddToSelection(&back);
  test::WaitForEvents([&] { return dynamic_cast<editors::TfrShape*>(window->Frames().ShapeFrame()) != nullptr; });
  auto* frame = dynamic_cast<editors::TfrShape*>(window->Frames().ShapeFrame());
  ASSERT_NE(frame, nullptr);
  test::TypeAndEnter(frame->Edit(editors::TShapeEdit::seWidth).LineEdit(), "60");
  test::SettleFor(30);
  EXPECT_NEAR(back.GetDocWidth(), 60, 0.01);
  EXPECT_FALSE(back.GetPreserveAspect());
  const float height = back.GetDocHeight();
  test::TypeAndEnter(frame->Edit(editors::TShapeEdit::seWidth).LineEdit(), "80");
  test::SettleFor(30);
  EXPECT_NEAR(back.GetDocWidth(), 80, 0.01);
  EXPECT_NEAR(back.GetDocHeight(), height, 0.01);
  // By a handle too.
  back.SetPreserveAspect(true);
  dragHandle(back, htBottom, screenOf(back, {back.GetDocWidth() / 2, back.GetDocHeight() + 5}));
  EXPECT_FALSE(back.GetPreserveAspect());

  // A photo dragged by a corner keeps its crop rectangle; by a side it gets the default one of
  // its new box.
  const gr32::TRect chosen = photo.GetCropRect();
  dragHandle(photo, htRB, screenOf(photo, {photo.GetDocWidth() + 6, photo.GetDocHeight() + 6}));
  EXPECT_EQ(photo.GetCropRect(), chosen);
  dragHandle(photo, htRight, screenOf(photo, {photo.GetDocWidth() - 10, photo.GetDocHeight() / 2}));
  EXPECT_LT(photo.GetDocWidth(), photo.GetDocHeight());
  EXPECT_EQ(photo.GetCropRect(), photo.GetDefaultCropRect());
  EXPECT_NE(photo.GetCropRect(), chosen);
}

// --- Wavy and projective texts -------------------------------------------------------------------

// A curved text without a bend and a wavy text without waves of the same text and font.
void makeTwinCard(const std::string& fileName) {
  TdtpDocument doc;
  doc.SetBounds(0, 0, 400, 300);
  doc.New();
  doc.SetPageCount(1);
  doc.GetPages(0)->SetPageWidth(90);
  doc.GetPages(0)->SetPageHeight(50);
  const auto add = [&doc](std::unique_ptr<TdtpTextBaseShape> shape, float top) {
    shape->SetDocBounds(10, top, 40, 8);
    shape->SetFontName("DejaVu Sans");
    shape->SetFontHeightPts(20);
    shape->SetText(u"Waves");
    doc.ShapeAdd(std::move(shape));
  };
  add(std::make_unique<TdtpCurvedText>(), 5);
  add(std::make_unique<TdtpWavyText>(), 25);
  app::WriteDesignFile(doc, fileName);
}

TEST_F(KitPartsWindow, AWavyTextHasItsCurvedTwinsBoxAndPaintsItsWholeWave) {
  const std::string design = dir.file("twins.vsl");
  makeTwinCard(design);
  openOn(design);
  auto& curved = dynamic_cast<TdtpCurvedText&>(*doc().GetShapes(0));
  auto& wavy = dynamic_cast<TdtpWavyText&>(*doc().GetShapes(1));
  EXPECT_NEAR(wavy.GetDocWidth(), curved.GetDocWidth(), 0.01);
  EXPECT_NEAR(wavy.GetDocHeight(), curved.GetDocHeight(), 0.01);
  doc().ClearSelection();
  doc().AddToSelection(&wavy);
  test::WaitForEvents([&] { return dynamic_cast<editors::TfrWavyText*>(window->Frames().ShapeFrame()) != nullptr; });
  auto* frame = dynamic_cast<editors::TfrWavyText*>(window->Frames().ShapeFrame());
  ASSERT_NE(frame, nullptr);
  test::TypeAndEnter(frame->WaveEdit(editors::TWaveEdit::weXLen).LineEdit(), "20");
  test::TypeAndEnter(frame->WaveEdit(editors::TWaveEdit::weXAmp).LineEdit(), "6");
  test::SettleFor(50);
  ASSERT_FLOAT_EQ(wavy.GetWaveX().GetAmplitude(), 6);
  EXPECT_NEAR(wavy.GetDocHeight(), curved.GetDocHeight(), 0.01) << "the box stays the unbent text's";
  doc().ClearSelection();
  test::SettleFor(30);
  // The ink on screen reaches well beyond the box, above and below it.
  const gr32::TBitmap32& pixels = shown();
  const QPoint boxTop = screenOf(wavy, {0, 0}), boxBottom = screenOf(wavy, {wavy.GetDocWidth(), wavy.GetDocHeight()});
  int inkTop = INT32_MAX, inkBottom = -1;
  for (int y = 0; y < pixels.GetHeight(); ++y)
    for (int x = std::max(boxTop.x(), 0); x < std::min(boxBottom.x(), pixels.GetWidth()); ++x)
      if (((pixels.GetPixel(x, y) >> 8) & 0xFF) < 100) {
        inkTop = std::min(inkTop, y);
        inkBottom = std::max(inkBottom, y);
      }
  const double reach = 6 * doc().GetScreenDpm();
  EXPECT_LT(inkTop, boxTop.y() - reach / 2);
  EXPECT_GT(inkBottom, boxBottom.y() + reach / 2);
  // The card stays beside the test's pictures, to be opened in the program by hand.
  app::WriteDesignFile(doc(), test::ArtefactFile("kitparts", "wavy.vsl"));
}

TEST_F(KitPartsWindow, AProjectiveCornerDraggedAcrossTheOppositeSideStaysWhereItIsDroppedAndPaintsTheMirror) {
  const std::string design = dir.file("projective.vsl");
  {
    TdtpDocument card;
    card.SetBounds(0, 0, 400, 300);
    card.New();
    card.SetPageCount(1);
    card.GetPages(0)->SetPageWidth(90);
    card.GetPages(0)->SetPageHeight(50);
    auto text = std::make_unique<TdtpProjectiveText>();
    text->SetFontName("DejaVu Sans");
    text->SetText(u"Mirror");
    TdtpProjectiveText* made = text.get();
    card.ShapeAdd(std::move(text));
    made->SetDocBounds(40, 10, 40, 30);
    app::WriteDesignFile(card, design);
  }
  openOn(design);
  auto& text = dynamic_cast<TdtpProjectiveText&>(*doc().GetShapes(0));
  const TFloatRect was = text.GetDocRect();
  const TFloatPoint page{doc().GetCurrentPage()->GetDocLeft(), doc().GetCurrentPage()->GetDocTop()};
  // The top-right corner over to 15 mm left of the left side, on the page.
  const TFloatPoint drop{page.X + was.Left - 15, page.Y + was.Top};
  doc().UndoClear();
  doc().ClearSelection();
  doc().AddToSelection(&text);
  test::SettleFor(20);
  const QPoint from = screenOf(text, text.GetPoints(1));
  const QPoint to = screenOfDoc(drop);
  mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  for (int step = 1; step <= 4; ++step)
    mouse(QEvent::MouseMove, from + (to - from) * step / 4, Qt::NoButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  test::SettleFor(30);
  // The corner is where it was dropped (the document's mm); the box takes it in; the other
  // corners stay.
  const TFloatPoint corner = text.ShapeToDoc(text.GetPoints(1));
  const double mm = 1.5 / doc().GetScreenDpm();
  EXPECT_NEAR(corner.X, drop.X, mm);
  EXPECT_NEAR(corner.Y, drop.Y, mm);
  EXPECT_NEAR(text.GetDocLeft(), was.Left - 15, mm);
  EXPECT_NEAR(text.ShapeToDoc(text.GetPoints(3)).X, page.X + was.Right, 0.01);
  EXPECT_EQ(steps(), 1);
  // The mirrored top of the text paints left of where the text began, where nothing was.
  doc().ClearSelection();
  test::SettleFor(30);
  const gr32::TBitmap32& pixels = shown();
  const QPoint a = screenOfDoc({page.X + was.Left - 14, page.Y + was.Top}),
               b = screenOfDoc({page.X + was.Left - 1, page.Y + was.Top + 8});
  int ink = 0;
  for (int y = std::max(a.y(), 0); y < std::min(b.y(), pixels.GetHeight()); ++y)
    for (int x = std::max(a.x(), 0); x < std::min(b.x(), pixels.GetWidth()); ++x)
      if (((pixels.GetPixel(x, y) >> 8) & 0xFF) < 100) ++ink;
  EXPECT_GT(ink, 5);
  app::WriteDesignFile(doc(), test::ArtefactFile("kitparts", "mirror.vsl"));
  run("acUndo");
  EXPECT_NEAR(text.GetDocLeft(), was.Left, 0.01);
  EXPECT_NEAR(text.ShapeToDoc(text.GetPoints(1)).X, page.X + was.Right, 0.01);
}

// --- Pictures to look at ------------------------------------------------------------------------

// With VISTREL_SHOTS naming a folder, and a real screen (QT_QPA_PLATFORM=xcb under Xvfb with a
// window manager), the maximised main window in English and Polish: a wavy text at the frame's
// largest amplitude beside its curved twin, a mirrored projective text on the second page, and the
// first page at 400 % with its scroll bars and the rulers' mouse line.
TEST_F(KitPartsWindow, PicturesToLookAt) {
  const QByteArray folder = qgetenv("VISTREL_SHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "VISTREL_SHOTS names no folder";
  // The rulers' figures, as the program's start installs it.
  qt::InstallQtTextRenderer();
  const std::string design = dir.file("shots.vsl");
  {
    TdtpDocument card;
    card.SetBounds(0, 0, 400, 300);
    card.New();
    card.SetPageCount(2);
    for (int32_t i = 0; i < 2; ++i) {
      card.GetPages(i)->SetPageWidth(90);
      card.GetPages(i)->SetPageHeight(50);
    }
    card.SetCurrentPageIndex(0);
    const auto text = [&card](std::unique_ptr<TdtpTextBaseShape> shape, float left, const char16_t* words) {
      TdtpTextBaseShape* made = shape.get();
      shape->SetDocBounds(left, 20, 38, 8);
      shape->SetFontName("DejaVu Sans");
      shape->SetFontHeightPts(20);
      shape->SetText(words);
      card.ShapeAdd(std::move(shape));
      return made;
    };
    text(std::make_unique<TdtpCurvedText>(), 4, u"Waves");
    auto* wavy = dynamic_cast<TdtpWavyText*>(text(std::make_unique<TdtpWavyText>(), 48, u"Waves"));
    wavy->GetWaveX().SetWaveLength(40);
    wavy->GetWaveX().SetAmplitude(100);
    card.SetCurrentPageIndex(1);
    auto* mirror = dynamic_cast<TdtpProjectiveText*>(text(std::make_unique<TdtpProjectiveText>(), 30, u"Mirror"));
    mirror->SetDocBounds(30, 10, 40, 30);
    // The right corners over to the left of the left ones: the box follows the corners.
    mirror->SetPoints(1, TFloatPoint{-20, 0});
    mirror->SetPoints(3, TFloatPoint{mirror->GetPoints(1).X, mirror->GetPoints(3).Y});
    card.SetCurrentPageIndex(0);
    app::WriteDesignFile(card, design);
  }
  openOn(design);
  window->showMaximized();
  test::SettleFor(800);
  QScreen& screen = *window->screen();
  const QString size = QStringLiteral("%1x%2").arg(screen.geometry().width()).arg(screen.geometry().height());
  const auto grab = [&](const std::string& language, const char* what) {
    test::SettleFor(300);
    screen.grabWindow(0).save(QString::fromUtf8(folder) +
                              QStringLiteral("/%1-%2-%3.png").arg(QString::fromStdString(language), size, what));
  };
  for (const std::string language : {"english", "polish"}) {
    ASSERT_TRUE(test::SwitchLanguage(VISTREL_SOURCE_DIR "/resources/lang/" + language + ".lng"));
    run("acZoomPage");
    grab(language, "texts");
    run("acPageNext");
    grab(language, "mirror");
    run("acPagePrev");
    for (int i = 0; i < 20 && doc().GetZoomPercent() < 400; ++i) run("acZoomPlus");
    // The pointer over the page, as the mouse would bring it.
    const QPoint over(view().width() / 2, view().height() / 3);
    QCursor::setPos(view().mapToGlobal(over));
    test::SettleFor(100);
    mouse(QEvent::MouseMove, over, Qt::NoButton, Qt::NoButton);
    grab(language, "zoomed");
  }
  ASSERT_TRUE(test::SwitchLanguage(VISTREL_SOURCE_DIR "/resources/lang/english.lng"));
}

}  // namespace
}  // namespace vistrel::app
