/*
 * Creates the main window's commands as named QActions and hangs the same action objects on the
 * menu bar, tool bar, left panel and edit popup, so enabling or renaming one shows wherever it
 * appears. The constructor makes the actions first, and the builders then fetch them by name, in
 * an order that matters because later ones reuse menus of earlier ones. A triggered action calls
 * into the commands object or the clipboard exchange. State flows back through ApplyStates,
 * captions through Retranslate, sizes through ApplyLayout and skin changes through RefreshGlyphs.
 * Pictures come from a table of small drawing functions keyed by the action names.
 */
#include "app/window/MainActions.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string_view>

#include "app/settings/AppLanguages.h"
#include "app/window/ActionStates.h"
#include "app/window/ClipboardExchange.h"
#include "app/window/MainCommands.h"
#include "app/window/TestEvents.h"
#include "platform/qt/LazyIcon.h"
#include "platform/qt/QtStrings.h"
#include "platform/rtl/SysUtils.h"
#include "docengine/document/dtpDocument.h"
#include "platform/lang/LangManager.h"

namespace vistrel::app {
namespace {

using qt::qs;

// These strings serve twice: as the menus' object names, which MainMenu searches for, and, with
// ".Caption" added, as language keys in Retranslate. Changing one here alone breaks both lookups.
const char* menuName(TMainMenu menu) {
  switch (menu) {
    case TMainMenu::mmFile: return "File1";
    case TMainMenu::mmInsert: return "Insert1";
    case TMainMenu::mmEdit: return "Edit1";
    case TMainMenu::mmShape: return "Shape1";
    case TMainMenu::mmSide: return "Page1";
    case TMainMenu::mmTools: return "Tools1";
    case TMainMenu::mmDatabase: return "Database1";
    case TMainMenu::mmView: return "View1";
    case TMainMenu::mmInfo: return "Info1";
  }
  return "";
}

// The left-to-right order on the menu bar. buildMenus creates menus only for entries of this list
// and later dereferences them, so a menu that is to receive commands has to be listed.
constexpr TMainMenu kMenuOrder[] = {TMainMenu::mmFile,  TMainMenu::mmInsert,   TMainMenu::mmEdit,
                                    TMainMenu::mmShape, TMainMenu::mmSide,     TMainMenu::mmTools,
                                    TMainMenu::mmDatabase, TMainMenu::mmView, TMainMenu::mmInfo};

// The pictures of the commands, drawn: the program ships no icon files. Each draws on 24 x 24 with
// the skin's ink as pen and a light blue fill as brush.
using TGlyphDraw = void (*)(QPainter& p, const QColor& ink, std::string_view name);
// The side of the drawing grid. The drawing functions use literal coordinates on it, so another
// value would not scale the pictures; glyphTurn also mirrors about this width.
constexpr int kGlyphSide = 24;

// Goes round the centre in points * 2 steps, taking the outer radius 10.5 on even steps and the
// inner 4.5 on odd ones. Five points give ten corners 36 degrees apart.
void glyphStar(QPainter& p, int points) {
  QPolygonF poly;
  for (int i = 0; i < points * 2; ++i) {
    // M_PI * i comes first, which makes the division by the integer points a floating one. The
    // quarter turn taken off puts corner 0 at the top, as y grows downwards: (12, 12.5 - 10.5) =
    // (12, 2).
    const double r = i % 2 ? 4.5 : 10.5, a = M_PI * i / points - M_PI / 2;
    poly << QPointF(12 + r * std::cos(a), 12.5 + r * std::sin(a));
  }
  p.drawPolygon(poly);
}

// One bar means a single step, two mean all the way. For up the bars lie at y 4 and 7, for down at
// 20 and 17, so the second bar touches the tip of the head, which is drawn over it.
void glyphArrow(QPainter& p, bool up, int bars) {
  for (int i = 0; i < bars; ++i) p.drawLine(5, up ? 4 + 3 * i : 20 - 3 * i, 19, up ? 4 + 3 * i : 20 - 3 * i);
  QPolygonF head;
  if (up)
    head << QPointF(12, 7) << QPointF(6, 15) << QPointF(18, 15);
  else
    head << QPointF(12, 17) << QPointF(6, 9) << QPointF(18, 9);
  p.drawPolygon(head);
}

// The size is in pixels, not points, so the letter fills the same part of the 24-pixel box
// whatever the screen's resolution. Text takes the pen's colour; the light blue brush has no part
// in it.
void glyphLetter(QPainter& p, const QString& text, int size) {
  QFont font = p.font();
  font.setBold(true);
  font.setPixelSize(size);
  p.setFont(font);
  p.drawText(QRect(0, 0, 24, 24), Qt::AlignCenter, text);
}

// The frame is filled with the brush the caller set, which becomes the sky behind the hills. The
// brush is left changed on return, which does no harm because each picture gets a painter of its
// own.
void glyphPicture(QPainter& p, bool sun) {
  p.drawRect(3, 4, 18, 16);
  p.setBrush(QColor(90, 160, 90));
  p.drawPolygon(QPolygonF() << QPointF(4, 19) << QPointF(10, 11) << QPointF(14, 16) << QPointF(17, 13) << QPointF(20, 19));
  if (sun) {
    p.setBrush(QColor(240, 200, 60));
    p.drawEllipse(14, 6, 5, 5);
  }
}

void glyphGroup(QPainter& p, const QColor& ink, bool framed) {
  p.drawRect(3, 3, 11, 11);
  p.drawEllipse(10, 10, 11, 11);
  if (framed) {
    p.setPen(QPen(ink, 1, Qt::DashLine));
    // Without this the dashed frame, drawn last, would be filled and cover the two shapes inside
    // it.
    p.setBrush(Qt::NoBrush);
    p.drawRect(1, 1, 22, 22);
  }
}

// Undo's arrow: a bow from the lower right to a head on the left; redo draws it mirrored.
void glyphTurn(QPainter& p, const QColor& ink, bool back) {
  // The translation has to come before the scaling: x then lands on 24 - x, and the arrow's tip
  // moves from 3 to 21. The other way round x would become -(x + 24), outside the pixmap.
  if (!back) {
    p.translate(kGlyphSide, 0);
    p.scale(-1, 1);
  }
  QPainterPath bow;
  bow.moveTo(19, 19);
  bow.cubicTo(20, 10, 14, 8, 8, 9.5);
  // drawPath fills an open path as if it were closed, so the bow needs an empty brush to remain a
  // line. The head after it is filled with the ink.
  p.setBrush(Qt::NoBrush);
  p.drawPath(bow);
  p.setBrush(ink);
  p.drawPolygon(QPolygonF() << QPointF(3, 9.5) << QPointF(9, 5) << QPointF(9, 14));
}

// One function for seven commands: the name decides whether the guide line stands or lies, and
// where. Two bars of different length are then set against the line, which is what tells the
// alignment.
void glyphAlign(QPainter& p, const QColor&, std::string_view name) {
  const bool vertical = name == "acAlignTop" || name == "acAlignMid" || name == "acAlignBtm";
  int at = 12;
  // 3 is the left or top edge, 21 the right or bottom one, and 12, the starting value, the middle.
  // The plain acAlign is drawn like acAlignLft.
  if (name == "acAlignLft" || name == "acAlignTop" || name == "acAlign") at = 3;
  if (name == "acAlignRgt" || name == "acAlignBtm") at = 21;
  if (!vertical) {
    p.drawLine(at, 2, at, 22);
    const int w1 = 14, w2 = 9;
    // The bars begin at the line, end at it or straddle it. For at = 21 they start at 7 and 12 and
    // both end at 21; for at = 12 they start at 5 and 8, the halves being whole numbers (9 / 2 is
    // 4).
    const int x1 = at == 3 ? 3 : at == 21 ? 21 - w1 : 12 - w1 / 2, x2 = at == 3 ? 3 : at == 21 ? 21 - w2 : 12 - w2 / 2;
    p.drawRect(x1, 5, w1, 5);
    p.drawRect(x2, 14, w2, 5);
  } else {
    p.drawLine(2, at, 22, at);
    const int h1 = 14, h2 = 9;
    // The same reckoning with the axes exchanged: acAlignBtm gives tops at 7 and 12, and both bars
    // stand on y 21.
    const int y1 = at == 3 ? 3 : at == 21 ? 21 - h1 : 12 - h1 / 2, y2 = at == 3 ? 3 : at == 21 ? 21 - h2 : 12 - h2 / 2;
    p.drawRect(5, y1, 5, h1);
    p.drawRect(14, y2, 5, h2);
  }
}

// The lens always holds the horizontal stroke, which alone is the minus; acZoomPlus adds the
// upright one across it.
void glyphZoom(QPainter& p, const QColor&, std::string_view name) {
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(3, 3, 13, 13);
  p.drawLine(14, 14, 21, 21);
  p.drawLine(6, 9, 13, 9);
  if (name == "acZoomPlus") p.drawLine(9, 6, 9, 13);
}

// Built on the first call and kept for the run. The keys are compared with their case, so
// "acshapeaddbackground" must be spelt here exactly as in the make call. A command without an
// entry, such as acCut or acRulers, simply gets no picture from here. The lambdas capture nothing,
// which is what lets them convert to the plain function pointer TGlyphDraw.
const std::map<std::string, TGlyphDraw, std::less<>>& glyphTable() {
  static const std::map<std::string, TGlyphDraw, std::less<>> table = {
      {"acShapeAddEllipse", [](QPainter& p, const QColor&, std::string_view) { p.drawEllipse(3, 5, 18, 14); }},
      {"acShapeAddRectangle", [](QPainter& p, const QColor&, std::string_view) { p.drawRect(3, 5, 18, 14); }},
      {"acShapeAddRoundRect", [](QPainter& p, const QColor&, std::string_view) { p.drawRoundedRect(3, 5, 18, 14, 5, 5); }},
      {"acShapeAddTriangle",
       [](QPainter& p, const QColor&, std::string_view) {
         p.drawPolygon(QPolygonF() << QPointF(12, 3) << QPointF(21, 20) << QPointF(3, 20));
       }},
      {"acShapeAddStar", [](QPainter& p, const QColor&, std::string_view) { glyphStar(p, 5); }},
      {"acShapeAddLine", [](QPainter& p, const QColor&, std::string_view) { p.drawLine(4, 20, 20, 4); }},
      {"acShapeAddPolygonText", [](QPainter& p, const QColor&, std::string_view) { glyphLetter(p, "T", 20); }},
      {"acShapeAddCurvedText", [](QPainter& p, const QColor&, std::string_view) { glyphLetter(p, "~T", 14); }},
      {"acShapeAddWavyText", [](QPainter& p, const QColor&, std::string_view) { glyphLetter(p, "≈", 20); }},
      {"acShapeAddProjectiveText", [](QPainter& p, const QColor&, std::string_view) { glyphLetter(p, "/T", 14); }},
      {"acShapeAddMemo",
       [](QPainter& p, const QColor&, std::string_view) {
         p.drawRect(4, 3, 16, 18);
         for (int y = 7; y <= 17; y += 4) p.drawLine(7, y, 17, y);
       }},
      {"acShapeAddBitmap", [](QPainter& p, const QColor&, std::string_view) { glyphPicture(p, false); }},
      {"acshapeaddbackground", [](QPainter& p, const QColor&, std::string_view) { glyphPicture(p, true); }},
      {"addcolorbackground",
       [](QPainter& p, const QColor&, std::string_view) {
         p.setBrush(QColor(230, 120, 60));
         p.drawRect(3, 4, 18, 16);
       }},
      {"acInsertCalendar",
       [](QPainter& p, const QColor& ink, std::string_view) {
         p.drawRect(3, 5, 18, 16);
         p.setBrush(ink);
         // A second rectangle over the first one's top edge, filled with ink, forms the calendar's
         // heading band.
         p.drawRect(3, 5, 18, 4);
         // Eight day dots: x 6, 10, 14 and 18 in two rows at y 13 and 17, clear of the band above.
         for (int r = 0; r < 2; ++r)
           for (int c = 0; c < 4; ++c) p.drawPoint(6 + 4 * c, 13 + 4 * r);
       }},
      {"acMoveBack", [](QPainter& p, const QColor&, std::string_view) { glyphArrow(p, false, 1); }},
      {"acMoveFwd", [](QPainter& p, const QColor&, std::string_view) { glyphArrow(p, true, 1); }},
      {"acMoveToBg", [](QPainter& p, const QColor&, std::string_view) { glyphArrow(p, false, 2); }},
      {"acMoveToFg", [](QPainter& p, const QColor&, std::string_view) { glyphArrow(p, true, 2); }},
      {"acGroup", [](QPainter& p, const QColor& ink, std::string_view) { glyphGroup(p, ink, true); }},
      {"acUngroup", [](QPainter& p, const QColor& ink, std::string_view) { glyphGroup(p, ink, false); }},
      {"acAlign", glyphAlign},
      {"acAlignLft", glyphAlign},
      {"acAlignCtr", glyphAlign},
      {"acAlignRgt", glyphAlign},
      {"acAlignTop", glyphAlign},
      {"acAlignMid", glyphAlign},
      {"acAlignBtm", glyphAlign},
      {"acZoomWidth",
       [](QPainter& p, const QColor&, std::string_view) {
         p.drawRect(3, 7, 18, 10);
         p.drawLine(5, 12, 19, 12);
       }},
      {"acZoomPage", [](QPainter& p, const QColor&, std::string_view) { p.drawRect(5, 3, 14, 18); }},
      {"acZoomPlus", glyphZoom},
      {"acZoomMinus", glyphZoom},
      {"acShapeDelete",
       [](QPainter& p, const QColor&, std::string_view) {
         // Replaces the skin's ink with a fixed red, so this cross looks the same on light and
         // dark skins.
         p.setPen(QPen(QColor(190, 40, 40), 2.4));
         p.drawLine(5, 5, 19, 19);
         p.drawLine(19, 5, 5, 19);
       }},
      {"acPagePrev", [](QPainter& p, const QColor&, std::string_view) { glyphLetter(p, "1", 16); }},
      {"acPageNext", [](QPainter& p, const QColor&, std::string_view) { glyphLetter(p, "2", 16); }},
      {"acAdd", [](QPainter& p, const QColor&, std::string_view) { glyphLetter(p, "+", 22); }},
      {"acFileNew",
       [](QPainter& p, const QColor&, std::string_view) {
         p.setBrush(Qt::white);
         p.drawPolygon(QPolygonF() << QPointF(5, 2) << QPointF(14, 2) << QPointF(19, 7) << QPointF(19, 22) << QPointF(5, 22));
         p.setBrush(Qt::NoBrush);
         p.drawPolyline(QPolygonF() << QPointF(14, 2) << QPointF(14, 7) << QPointF(19, 7));
       }},
      {"acFileOpen",
       [](QPainter& p, const QColor&, std::string_view) {
         p.drawPolygon(QPolygonF() << QPointF(2, 5) << QPointF(9, 5) << QPointF(11, 7) << QPointF(20, 7) << QPointF(20, 20)
                                   << QPointF(2, 20));
         p.setBrush(QColor(240, 200, 90));
         p.drawPolygon(QPolygonF() << QPointF(2, 20) << QPointF(6, 11) << QPointF(23, 11) << QPointF(20, 20));
       }},
      {"acFileSave",
       [](QPainter& p, const QColor&, std::string_view) {
         p.drawRect(3, 3, 18, 18);
         p.setBrush(Qt::white);
         p.drawRect(7, 3, 10, 6);
         p.drawRect(6, 13, 12, 8);
       }},
      {"acUndo", [](QPainter& p, const QColor& ink, std::string_view) { glyphTurn(p, ink, true); }},
      {"acRedo", [](QPainter& p, const QColor& ink, std::string_view) { glyphTurn(p, ink, false); }},
      {"acprintpreview",
       [](QPainter& p, const QColor&, std::string_view) {
         p.drawRect(6, 3, 12, 7);
         p.drawRect(2, 9, 20, 9);
         p.setBrush(Qt::white);
         p.drawRect(6, 14, 12, 7);
       }},
  };
  return table;
}

// The pixmap has to be as large as the drawing grid, since the painter is given no scale.
constexpr int kGlyphSize = kGlyphSide;

// A command's picture is drawn the first time something shows it: most commands sit in menus that a
// start never opens. The ink is the skin's of that moment; a skin change sets new icons.
QIcon glyph(const std::string& name) {
  const auto& table = glyphTable();
  const auto found = table.find(name);
  // A null icon means "no picture for this name". make and RefreshGlyphs test for it and then
  // leave the action's icon as it is.
  if (found == table.end()) return QIcon();
  const TGlyphDraw draw = found->second;
  // The lambda runs long after this function has returned, so it holds the drawing function and
  // the name by value; a reference to name would dangle by then.
  return qt::LazyIcon({{QSize(kGlyphSize, kGlyphSize), [draw, name] {
                          QPixmap pixmap(kGlyphSize, kGlyphSize);
                          // A new pixmap has undefined contents, so it is cleared before the
                          // painter starts; the parts not drawn on then show the button behind.
                          pixmap.fill(Qt::transparent);
                          QPainter p(&pixmap);
                          p.setRenderHint(QPainter::Antialiasing);
                          // Dark lines on a light skin, light ones on a dark skin.
                          const bool darkSkin = QApplication::palette().color(QPalette::Window).lightness() < 128;
                          const QColor ink = darkSkin ? QColor(200, 220, 250) : QColor(40, 60, 110);
                          p.setPen(QPen(ink, 1.6));
                          p.setBrush(QColor(120, 170, 230));
                          draw(p, ink, name);
                          return pixmap;
                        }}});
}

// The actions with a hint of their own; the others show their caption.
const std::set<std::string> kHinted = {"acDelete",   "acMoveBack", "acMoveFwd",  "acMoveToBg", "acMoveToFg",
                                       "acGroup",    "acUngroup",  "acAlignLft", "acAlignCtr", "acAlignRgt",
                                       "acAlignTop", "acAlignMid", "acAlignBtm", "acPagePrev", "acPageNext",
                                       "acZoomWidth", "acZoomPage"};

}  // namespace

// Finds the menu by object name among the direct children of the menu bar. The result is null when
// no such menu exists yet or when it hangs under another parent; buildMenus gives its own menus
// this parent and name for that reason.
QMenu* MainMenu(QMainWindow& window, TMainMenu menu) {
  return window.menuBar()->findChild<QMenu*>(menuName(menu), Qt::FindDirectChildrenOnly);
}

// Hands the action back in every case, so a call can be chained. When the menu is not found the
// action is placed nowhere, and the caller is not told.
QAction* AddMainMenuEntry(QMainWindow& window, TMainMenu menu, QAction* action) {
  QMenu* target = MainMenu(window, menu);
  if (!target || !action) return action;
  if (menu == TMainMenu::mmFile) {
    // Above the separator that comes before Exit.
    const QList<QAction*> entries = target->actions();
    // Searches from the end for the last separator. With Open, separator, Save, separator, Exit it
    // stops at index 3, and the new entry goes between Save and that separator. Repeated calls
    // therefore keep their order, each entry below the one before. The index is signed so that an
    // empty menu starts at -1 and skips the loop; without a separator the entry is appended below.
    for (qsizetype i = entries.size() - 1; i >= 0; --i)
      if (entries[i]->isSeparator()) {
        target->insertAction(entries[i], action);
        return action;
      }
  }
  target->addAction(action);
  return action;
}

// The window becomes the QObject parent and so owns this object. The other arguments are kept as
// references, and the handlers use them on each trigger, so they have to outlive it.
TMainActions::TMainActions(QMainWindow& window, TdtpDocument& doc, TMainCommands& commands,
                           TClipboardExchange& clipboard, QMenu& fileMenu, QWidget& pageView)
    : QObject(&window), FWindow(window), FDoc(doc), FCommands(commands), FClipboard(clipboard), FPageView(pageView) {
  // Capturing c by reference binds to the commands object itself, not to this local name, so the
  // lambdas stay valid after the constructor ends.
  TMainCommands& c = commands;
  make("acUndo", [&c] { c.acUndoExecute(); }, "Ctrl+Z");
  make("acRedo", [&c] { c.acRedoExecute(); }, "Ctrl+Shift+Z");
  // Both redo keys Linux programs use.
  Action("acRedo")->setShortcuts({QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")});
  // Cut, copy and paste get no shortcut of their own. The page view carries Ctrl+X, Ctrl+C and
  // Ctrl+V further down, and a window-wide shortcut on the same keys would compete with those.
  make("acCut", [this] { FClipboard.Cut(); });
  make("acCopy", [this] { FClipboard.Copy(); });
  make("acPaste", [this] { FClipboard.Paste(); });
  // Two actions run the same deletion: acDelete sits in the Edit menu and the popup, acShapeDelete
  // in the Shape menu and on the tool bar, with the key. ApplyStates enables them together.
  make("acDelete", [&c] { c.acShapeDeleteExecute(); });
  make("acShapeDelete", [&c] { c.acShapeDeleteExecute(); });
  Action("acShapeDelete")->setShortcuts({QKeySequence("Shift+Del")});
  make("acMoveBack", [&c] { c.acMoveBackExecute(); });
  make("acMoveFwd", [&c] { c.acMoveFwdExecute(); });
  make("acMoveToBg", [&c] { c.acMoveToBgExecute(); });
  make("acMoveToFg", [&c] { c.acMoveToFgExecute(); });
  // setShortcuts replaces the whole list, so both keys go in one call. Action is dereferenced
  // straight away, which is why these lines stand after the make calls.
  Action("acMoveBack")->setShortcuts({QKeySequence("Ctrl+["), QKeySequence("Ctrl+PgDown")});
  Action("acMoveFwd")->setShortcuts({QKeySequence("Ctrl+]"), QKeySequence("Ctrl+PgUp")});
  Action("acMoveToBg")->setShortcuts({QKeySequence("Ctrl+Shift+["), QKeySequence("Ctrl+End")});
  Action("acMoveToFg")->setShortcuts({QKeySequence("Ctrl+Shift+]"), QKeySequence("Ctrl+Home")});
  make("acGroup", [&c] { c.acGroupExecute(); }, "Ctrl+G");
  make("acUngroup", [&c] { c.acUngroupExecute(); }, "Ctrl+Shift+G");
  make("acAlignLft", [&c] { c.Align(TAlignCommand::acAlignLft); }, "Ctrl+Shift+L");
  make("acAlignCtr", [&c] { c.Align(TAlignCommand::acAlignCtr); }, "Ctrl+Shift+E");
  make("acAlignRgt", [&c] { c.Align(TAlignCommand::acAlignRgt); }, "Ctrl+Shift+R");
  make("acAlignTop", [&c] { c.Align(TAlignCommand::acAlignTop); }, "Ctrl+Shift+T");
  make("acAlignMid", [&c] { c.Align(TAlignCommand::acAlignMid); }, "Ctrl+Shift+C");
  make("acAlignBtm", [&c] { c.Align(TAlignCommand::acAlignBtm); }, "Ctrl+Shift+B");
  make("acAlign", [&c] { c.acAlignExecute(); });
  make("acPagePrev", [&c] { c.acPagePrevExecute(); });
  make("acPageNext", [&c] { c.acPageNextExecute(); });
  make("acZoomWidth", [&c] { c.acZoomWidthExecute(); });
  make("acZoomPage", [&c] { c.acZoomPageExecute(); }, "Ctrl+0");
  make("acZoomPlus", [&c] { c.acZoomPlusExecute(); }, "Ctrl+=");
  make("acZoomMinus", [&c] { c.acZoomMinusExecute(); }, "Ctrl+-");
  make("acRulers", [&c] { c.acRulersExecute(); });
  make("acHandlesW2K3", [&c] { c.acHandlesW2K3Execute(); });
  make("acHelpersGrid", [&c] { c.acHelpersGridExecute(); });
  make("acSnapToGrid", [&c] { c.acSnapToGridExecute(); });
  // Qt flips the mark of a checkable action on a click, before triggered is sent. For the grid,
  // snap and page actions ApplyStates later sets the mark again from the real state.
  for (const char* name : {"acRulers", "acHandlesW2K3", "acHelpersGrid", "acSnapToGrid", "acPagePrev", "acPageNext"})
    Action(name)->setCheckable(true);
  // ApplyStates leaves these two marks alone, so they start from the commands' values here and
  // afterwards follow the flip that each click makes.
  Action("acRulers")->setChecked(c.RulersShown());
  Action("acHandlesW2K3")->setChecked(c.HandlesW2K3());
  make("acShapeAddPolygonText", [&c] { c.InsertText(TTextInsert::acShapeAddPolygonText); });
  make("acShapeAddCurvedText", [&c] { c.InsertText(TTextInsert::acShapeAddCurvedText); });
  make("acShapeAddWavyText", [&c] { c.InsertText(TTextInsert::acShapeAddWavyText); });
  make("acShapeAddProjectiveText", [&c] { c.InsertText(TTextInsert::acShapeAddProjectiveText); });
  make("acShapeAddMemo", [&c] { c.InsertText(TTextInsert::acShapeAddMemo); });
  make("acShapeAddBitmap", [&c] { c.acShapeAddBitmapExecute(); });
  make("acShapeAddLine", [&c] { c.acShapeAddLineExecute(); });
  make("acShapeAddEllipse", [&c] { c.InsertShape(TShapeInsert::acShapeAddEllipse); });
  make("acShapeAddRectangle", [&c] { c.InsertShape(TShapeInsert::acShapeAddRectangle); });
  make("acShapeAddRoundRect", [&c] { c.InsertShape(TShapeInsert::acShapeAddRoundRect); });
  make("acShapeAddTriangle", [&c] { c.InsertShape(TShapeInsert::acShapeAddTriangle); });
  make("acShapeAddStar", [&c] { c.InsertShape(TShapeInsert::acShapeAddStar); });
  make("acShape", [&c] { c.acShapeExecute(); });
  make("acshapeaddbackground", [&c] { c.acshapeaddbackgroundExecute(); });
  make("addcolorbackground", [&c] { c.addcolorbackgroundExecute(); });
  make("acInsertCalendar", [&c] { c.acInsertCalendarExecute(); });
  make("acToolHistogram", [&c] { c.acToolHistogramExecute(); });
  make("acToolAutoLevels", [&c] { c.acToolAutoLevelsExecute(); });
  make("acHelpContents", [&c] { c.acHelpContentsExecute(); });
  make("acAbout", [&c] { c.acAboutExecute(); });
  moretemplates1 = make("moretemplates1", [&c] { c.moretemplates1Click(); });
  Checkupdate1 = make("Checkupdate1", [&c] { c.Checkupdate1Click(); });
  Action("acShapeDelete")->setIcon(glyph("acShapeDelete"));

  // The page view's own keys for the clipboard: the system's clipboard, not only the kit's.
  for (const auto& [key, text] : {std::pair<char16_t, const char*>{vcl::chCtrlC, "Ctrl+C"},
                                  {vcl::chCtrlX, "Ctrl+X"},
                                  {vcl::chCtrlV, "Ctrl+V"}}) {
    // A separate action owned by the page view, not acCut, acCopy or acPaste. The enabled state
    // that ApplyStates gives those three does not hold for it; keyCommand makes its own checks
    // instead.
    auto* shortcut = new QAction(&FPageView);
    shortcut->setShortcut(QKeySequence(text));
    // The key works only while the page view itself has the focus, so a text field elsewhere in
    // the window keeps its own Ctrl+C.
    shortcut->setShortcutContext(Qt::WidgetShortcut);
    // The key is copied under its own name because the lambda outlives the loop, and a structured
    // binding could not be captured directly before C++20.
    connect(shortcut, &QAction::triggered, this, [this, key = key] { keyCommand(key); });
    FPageView.addAction(shortcut);
  }

  // The order counts. buildMenus fills FMenus and makes FAlignMenu, which the tool bar and the
  // popup both use, and Retranslate touches widgets from all four builders, so it comes last.
  buildMenus(fileMenu);
  buildToolBar();
  buildLeftPanel();
  buildPopup();
  Retranslate();
}

// Called for the page view's three clipboard keys. During in-place editing the key goes to the
// document and the clipboard commands are not run; otherwise any key that is neither copy nor cut
// is taken as paste.
void TMainActions::keyCommand(char16_t key) {
  // Text edited in place takes its own keys.
  if (FDoc.GetState() == vsEdit) {
    char16_t k = key;
    FDoc.KeyPress(k);
    return;
  }
  // Focus on "tlo" blocks copy and paste only together with a selection. With nothing selected,
  // Ctrl+V goes on to Paste even if that shape has the focus.
  const TdtpShape* focused = FDoc.GetFocusedShape();
  // The background is neither copied nor pasted over by key.
  if (FDoc.HasSelection() && focused && focused->GetName() == "tlo" && key != vcl::chCtrlX) return;
  if (key == vcl::chCtrlC) {
    FClipboard.Copy();
    ReportTestEvent("copied");
  } else if (key == vcl::chCtrlX) {
    FClipboard.Cut();
  } else {
    FClipboard.Paste();
    ReportInserted("pasted", FDoc);
  }
}

// The name is used four ways: as object name, as key in FActions, as key of the picture and as the
// stem of the language keys in Retranslate. It must be unique, because a second action of the same
// name would take the first one's place in the map while both stayed on the window.
QAction* TMainActions::make(const char* name, std::function<void()> run, const QString& shortcut) {
  auto* action = new QAction(&FWindow);
  action->setObjectName(name);
  if (!shortcut.isEmpty()) action->setShortcut(QKeySequence(shortcut));
  const QIcon icon = glyph(name);
  if (!icon.isNull()) action->setIcon(icon);
  // Giving this as the context ends the connection when this object is destroyed. The lambda takes
  // no argument, so the checked flag that triggered sends is dropped.
  connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
  // Qt serves a shortcut only for an action attached to a widget. Adding it to the window makes
  // the key work throughout the window, whatever menus or bars hold the action.
  FWindow.addAction(action);
  FActions[name] = action;
  return action;
}

// Returns null for an unknown name. The callers here use the result unchecked, so a name has to go
// through make before it appears in a menu list or a state.
QAction* TMainActions::Action(const std::string& name) const {
  const auto found = FActions.find(name);
  return found == FActions.end() ? nullptr : found->second;
}

// Uses find because [] would insert a null menu for a missing key, and is not allowed on a map in
// a const method.
QMenu* TMainActions::Menu(TMainMenu menu) const {
  const auto found = FMenus.find(menu);
  return found == FMenus.end() ? nullptr : found->second;
}

// Takes the File menu from the caller and a Database menu that is already on the bar, if there is
// one, and creates the others empty before filling them. The adopted menus keep the entries they
// have.
void TMainActions::buildMenus(QMenu& fileMenu) {
  QMenuBar& bar = *FWindow.menuBar();
  FMenus[TMainMenu::mmFile] = &fileMenu;
  if (auto* database = bar.findChild<QMenu*>("Database1", Qt::FindDirectChildrenOnly))
    FMenus[TMainMenu::mmDatabase] = database;
  for (TMainMenu m : kMenuOrder) {
    if (FMenus.count(m)) continue;
    auto* menu = new QMenu(&bar);
    menu->setObjectName(menuName(m));
    FMenus[m] = menu;
  }
  // The menus in their order, those of other modules included.
  for (TMainMenu m : kMenuOrder) bar.removeAction(FMenus[m]->menuAction());
  // Each listed menu is appended at the end of the bar, so a menu that is not in kMenuOrder ends
  // up to the left of these.
  for (TMainMenu m : kMenuOrder) bar.addMenu(FMenus[m]);

  // Adds commands by name to one menu; a name of no characters becomes a separator. The actions
  // are shared and not copied, and the menu does not own them.
  auto add = [this](TMainMenu m, std::initializer_list<const char*> names) {
    for (const char* name : names) {
      if (!*name)
        FMenus[m]->addSeparator();
      else
        FMenus[m]->addAction(Action(name));
    }
  };
  add(TMainMenu::mmInsert, {"acShapeAddPolygonText", "acShapeAddCurvedText", "acShapeAddWavyText",
                            "acShapeAddProjectiveText", "acShapeAddMemo", "", "acShapeAddBitmap", "acShapeAddLine",
                            "acShapeAddEllipse", "acShapeAddRectangle", "acShapeAddRoundRect", "acShapeAddTriangle",
                            "acShapeAddStar", "", "acshapeaddbackground", "addcolorbackground", "acInsertCalendar"});
  add(TMainMenu::mmEdit, {"acUndo", "acRedo", "", "acCut", "acCopy", "acPaste", "acDelete"});
  add(TMainMenu::mmShape, {"acShapeDelete", "", "acMoveBack", "acMoveFwd", "acMoveToBg", "acMoveToFg", "",
                           "acGroup", "acUngroup", ""});
  // Created without a title, which Retranslate sets. The tool bar's align button opens this same
  // menu, and buildPopup copies its entries.
  FAlignMenu = FMenus[TMainMenu::mmShape]->addMenu(QString());
  FAlignMenu->setObjectName("Align1");
  for (const char* name : {"acAlignLft", "acAlignCtr", "acAlignRgt", "acAlignTop", "acAlignMid", "acAlignBtm"})
    FAlignMenu->addAction(Action(name));
  add(TMainMenu::mmSide, {"acPagePrev", "acPageNext"});
  add(TMainMenu::mmTools, {"acToolHistogram", "acToolAutoLevels"});
  add(TMainMenu::mmView, {"acRulers", "acHandlesW2K3", "acHelpersGrid", "acSnapToGrid", "", "acZoomWidth",
                          "acZoomPage", "acZoomPlus", "acZoomMinus"});
  add(TMainMenu::mmInfo, {"acHelpContents", "moretemplates1", "Checkupdate1", "", "acAbout"});
}

// Reads the File menu's actions by object name, so the window must have filled that menu before
// this object is constructed. A command that is absent there is left out of the bar.
void TMainActions::buildToolBar() {
  FToolBar = FWindow.addToolBar(QString());
  FToolBar->setObjectName("ToolBar1");
  FToolBar->setMovable(false);
  FToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  QMenu& file = *FMenus[TMainMenu::mmFile];
  // The file commands the window already has, by their names.
  for (const char* name : {"acFileNew", "acFileOpen", "acFileSave"})
    for (QAction* a : file.actions())
      if (a->objectName() == name) {
        // A picture the window has already given its command is kept; the drawn one only fills a
        // gap.
        if (a->icon().isNull()) a->setIcon(glyph(name));
        FToolBar->addAction(a);
      }
  FToolBar->addSeparator();
  FToolBar->addAction(Action("acUndo"));
  FToolBar->addAction(Action("acRedo"));
  FToolBar->addSeparator();
  pmShapeAdd = new QMenu(FToolBar);
  pmShapeAdd->setObjectName("pmShapeAdd");
  for (const char* name : {"acShapeAddPolygonText", "acShapeAddCurvedText", "acShapeAddWavyText",
                           "acShapeAddProjectiveText", "acShapeAddMemo", "acShapeAddBitmap", "acShapeAddLine",
                           "acShapeAddEllipse", "acShapeAddRectangle", "acShapeAddRoundRect", "acShapeAddTriangle",
                           "acShapeAddStar", "acInsertCalendar"})
    pmShapeAdd->addAction(Action(name));
  // This button has no default action behind it, so its picture, caption and hint do not follow
  // one: RefreshGlyphs and Retranslate set them directly. With InstantPopup a press opens the menu
  // and runs no command.
  tbAdd = new QToolButton(FToolBar);
  tbAdd->setObjectName("tbAdd");
  tbAdd->setIcon(glyph("acAdd"));
  tbAdd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  tbAdd->setPopupMode(QToolButton::InstantPopup);
  tbAdd->setMenu(pmShapeAdd);
  FToolBar->addWidget(tbAdd);
  FToolBar->addAction(Action("acShapeDelete"));
  FToolBar->addSeparator();
  for (const char* name : {"acMoveBack", "acMoveFwd", "acMoveToBg", "acMoveToFg", "acGroup", "acUngroup"}) {
    FToolBar->addAction(Action(name));
    // The bar creates the button for a plain action itself, and this is the way to reach it. The
    // style overrides the bar's text-beside-icon, and ApplyLayout later records it as the button's
    // wide style, so these buttons show pictures only on large screens as well.
    if (auto* button = qobject_cast<QToolButton*>(FToolBar->widgetForAction(Action(name))))
      button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  }
  FToolBar->addSeparator();
  auto* align = new QToolButton(FToolBar);
  align->setObjectName("tbAlign");
  align->setDefaultAction(Action("acAlign"));
  align->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // The button's face runs acAlign, and only the arrow opens the menu. The face takes its picture
  // and hint from acAlign, which ApplyStates keeps in step with the last alignment.
  align->setPopupMode(QToolButton::MenuButtonPopup);
  align->setMenu(FAlignMenu);
  FToolBar->addWidget(align);
  FToolBar->addSeparator();
  for (const char* name : {"acZoomWidth", "acZoomPage", "acZoomPlus", "acZoomMinus"}) {
    FToolBar->addAction(Action(name));
    if (auto* button = qobject_cast<QToolButton*>(FToolBar->widgetForAction(Action(name))))
      button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  }
  // If the File menu has no such action, neither print button is made; RefreshGlyphs and
  // ApplyLayout test their pointers for that case.
  for (QAction* a : file.actions())
    if (a->objectName() == "acprintpreview") {
      FToolBar->addSeparator();
      FPrintAction = a;
      if (a->icon().isNull()) a->setIcon(glyph("acprintpreview"));
      // Two buttons of one command: the layout shows one of them.
      auto* tool = new QToolButton(FToolBar);
      tool->setObjectName("ToolButton21");
      tool->setDefaultAction(a);
      tool->setToolButtonStyle(Qt::ToolButtonIconOnly);
      // Keeps the action that addWidget returns, not the button: a widget placed on a tool bar is
      // shown and hidden through that action, as ApplyLayout does.
      ToolButton21 = FToolBar->addWidget(tool);
      auto* print = new QToolButton(FToolBar);
      print->setObjectName("sprintbuton");
      print->setDefaultAction(a);
      print->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
      sprintbuton = FToolBar->addWidget(print);
    }
}

void TMainActions::buildLeftPanel() {
  FLeftPanel = new QToolBar(&FWindow);
  FLeftPanel->setObjectName("LeftPanel");
  FLeftPanel->setMovable(false);
  FLeftPanel->setOrientation(Qt::Vertical);
  FLeftPanel->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  FWindow.addToolBar(Qt::LeftToolBarArea, FLeftPanel);
  // Builds one captioned button over an existing action. With a menu it gets a separate arrow,
  // while the face still runs the action; without one it is a plain button.
  auto dropButton = [this](const char* name, const char* action, QMenu* menu) {
    auto* button = new QToolButton(FLeftPanel);
    button->setObjectName(name);
    button->setDefaultAction(Action(action));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    if (menu) {
      button->setMenu(menu);
      button->setPopupMode(QToolButton::MenuButtonPopup);
    }
    // Keyed by the button's name, which ApplyLayout uses to find and size it. The two page buttons
    // are stored here as well, not only the insert buttons.
    FLeftInsertActions[name] = FLeftPanel->addWidget(button);
    return button;
  };
  FTextDrop = new QMenu(FLeftPanel);
  for (const char* name : {"acShapeAddPolygonText", "acShapeAddCurvedText", "acShapeAddWavyText", "acShapeAddProjectiveText"})
    FTextDrop->addAction(Action(name));
  dropButton("slmen1", "acShapeAddPolygonText", FTextDrop);
  dropButton("slmen2", "acShapeAddMemo", nullptr);
  dropButton("slmen3", "acShapeAddBitmap", nullptr);
  // The panel's order is that of these calls, not of the numbers in the names: slmen5 stands
  // before slmen4.
  dropButton("slmen5", "acShapeAddLine", nullptr);
  FShapeDrop = new QMenu(FLeftPanel);
  for (const char* name : {"acShapeAddEllipse", "acShapeAddRectangle", "acShapeAddRoundRect", "acShapeAddTriangle",
                           "acShapeAddStar"})
    FShapeDrop->addAction(Action(name));
  // acShape has no picture in the glyph table; ApplyStates lends it the icon and caption of the
  // last shape inserted, so this button changes its face.
  dropButton("slmen4", "acShape", FShapeDrop);
  FBackgroundDrop = new QMenu(FLeftPanel);
  FBackgroundDrop->addAction(Action("acshapeaddbackground"));
  FBackgroundDrop->addAction(Action("addcolorbackground"));
  dropButton("slmen6", "acshapeaddbackground", FBackgroundDrop);
  dropButton("slmen7", "acInsertCalendar", nullptr);
  FLeftPanel->addSeparator();
  dropButton("slfront", "acPagePrev", nullptr);
  dropButton("slback", "acPageNext", nullptr);
}

void TMainActions::buildPopup() {
  FPopupEdit = new QMenu(&FWindow);
  FPopupEdit->setObjectName("PopupEdit");
  for (const char* name : {"acUndo", "acRedo", "", "acCopy", "acCut", "acPaste", "acDelete", "", "acMoveBack",
                           "acMoveFwd", "acMoveToBg", "acMoveToFg", "", "acGroup", "acUngroup", ""}) {
    if (!*name)
      FPopupEdit->addSeparator();
    else
      FPopupEdit->addAction(Action(name));
  }
  FPopupAlign = FPopupEdit->addMenu(QString());
  FPopupAlign->setObjectName("PopupAlign");
  // Puts the same six actions in a second submenu, so FAlignMenu has to be filled by now.
  for (QAction* a : FAlignMenu->actions()) FPopupAlign->addAction(a);
}

// Only ever disables. The actions are shared, so cut and copy go grey in the Edit menu too, and
// they stay so until the next ApplyStates sets them from the selection.
void TMainActions::PopupEditChange() {
  const TdtpShape* focused = FDoc.GetFocusedShape();
  if (focused && focused->GetName() == "tlo") {
    Action("acCut")->setEnabled(false);
    Action("acCopy")->setEnabled(false);
  }
}

// The check comes right before showing, so that it sees the shape focused now. popup returns at
// once and does not wait for a choice.
void TMainActions::ShowPopupEdit(const QPoint& globalPos) {
  PopupEditChange();
  FPopupEdit->popup(globalPos);
}

void TMainActions::ApplyStates(const TActionStates& s) {
  // Kept so that RefreshGlyphs can apply the same states again; in that call s is FLastStates
  // itself.
  FLastStates = s;
  auto on = [this](const char* name, bool value) { Action(name)->setEnabled(value); };
  on("acPageNext", s.PageNext);
  on("acPagePrev", s.PagePrev);
  // The side buttons mark the side shown: the back once there is a page before it.
  Action("acPagePrev")->setChecked(!s.PagePrev);
  // Exactly one of the two is marked. On the first page PagePrev is false, so acPagePrev is
  // marked; once there is a page before, the mark moves to acPageNext.
  Action("acPageNext")->setChecked(s.PagePrev);
  on("acUndo", s.Undo);
  on("acRedo", s.Redo);
  Action("acHelpersGrid")->setChecked(s.HelpersGridChecked);
  Action("acSnapToGrid")->setChecked(s.SnapToGridChecked);
  on("acGroup", s.Group);
  on("acUngroup", s.Ungroup);
  // One flag covers both the single step and the move right to the bottom, since a shape that
  // cannot go one step back cannot go further; the forward pair works alike.
  on("acMoveBack", s.MoveBack);
  on("acMoveToBg", s.MoveBack);
  on("acMoveFwd", s.MoveFwd);
  on("acMoveToFg", s.MoveFwd);
  for (const char* name : {"acAlignLft", "acAlignRgt", "acAlignTop", "acAlignBtm"}) on(name, s.AlignSides);
  // acAlign follows the flag for centring, even when the alignment it shows is one to a side.
  for (const char* name : {"acAlignCtr", "acAlignMid", "acAlign"}) on(name, s.AlignCentre);
  for (const char* name : {"acCut", "acCopy", "acShapeDelete", "acDelete", "acToolHistogram", "acToolAutoLevels"})
    on(name, s.Selection);
  on("acPaste", s.Paste);
  // The shape and align buttons show their last command.
  const char* shape = "acShapeAddRectangle";
  // Before any shape has been inserted the rectangle stands in. The switch only picks a name; icon
  // and caption are then copied from that shape's own action, so those have to be up to date
  // first.
  switch (FCommands.LastShape().value_or(TShapeInsert::acShapeAddRectangle)) {
    case TShapeInsert::acShapeAddEllipse: shape = "acShapeAddEllipse"; break;
    case TShapeInsert::acShapeAddRectangle: shape = "acShapeAddRectangle"; break;
    case TShapeInsert::acShapeAddRoundRect: shape = "acShapeAddRoundRect"; break;
    case TShapeInsert::acShapeAddTriangle: shape = "acShapeAddTriangle"; break;
    case TShapeInsert::acShapeAddStar: shape = "acShapeAddStar"; break;
  }
  QAction* acShape = Action("acShape");
  acShape->setIcon(Action(shape)->icon());
  acShape->setText(Action(shape)->text());
  acShape->setToolTip(Action(shape)->text());
  const char* align = "acAlignLft";
  switch (FCommands.LastAlign().value_or(TAlignCommand::acAlignLft)) {
    case TAlignCommand::acAlignLft: align = "acAlignLft"; break;
    case TAlignCommand::acAlignCtr: align = "acAlignCtr"; break;
    case TAlignCommand::acAlignRgt: align = "acAlignRgt"; break;
    case TAlignCommand::acAlignTop: align = "acAlignTop"; break;
    case TAlignCommand::acAlignMid: align = "acAlignMid"; break;
    case TAlignCommand::acAlignBtm: align = "acAlignBtm"; break;
  }
  QAction* acAlign = Action("acAlign");
  // Only the picture and the hint are borrowed. acAlign keeps the caption that Retranslate gives
  // it, unlike acShape above.
  acAlign->setIcon(Action(align)->icon());
  acAlign->setToolTip(Action(align)->toolTip());
}

// Gives the actions new icons, whose ink is then taken from the new skin when they are first
// drawn. The final ApplyStates is needed: the loop puts the left-aligned picture back on acAlign
// and passes over acShape, and both then copy the fresh icon of their last command.
void TMainActions::RefreshGlyphs() {
  for (const auto& [name, action] : FActions) {
    const QIcon icon = glyph(name);
    if (!icon.isNull()) action->setIcon(icon);
  }
  // The window's own file commands on the tool bar.
  for (QAction* a : FToolBar->actions()) {
    // Actions that wrap a widget on the bar are met here too. They have no picture in the table
    // and are passed by.
    const std::string name = a->objectName().toStdString();
    if (FActions.count(name) == 0)
      if (const QIcon icon = glyph(name); !icon.isNull()) a->setIcon(icon);
  }
  tbAdd->setIcon(glyph("acAdd"));
  // The print command is not in the bar's own action list, because the bar holds only the wrappers
  // of its two buttons, so the loop above misses it.
  if (FPrintAction) FPrintAction->setIcon(glyph("acprintpreview"));
  ApplyStates(FLastStates);
}

// May be called again whenever the layout changes: each call works from the remembered wide styles
// and sets the limits anew, so going compact and back restores the buttons.
void TMainActions::ApplyLayout(const TMainLayout& layout) {
  FToolBar->setIconSize(QSize(layout.ImageSize, layout.ImageSize));
  FLeftPanel->setIconSize(QSize(layout.ImageSize, layout.ImageSize));
  FToolBar->setFixedHeight(layout.BarHeight);
  for (QToolButton* button : FToolBar->findChildren<QToolButton*>()) {
    if (button->objectName() == "qt_toolbar_ext_button") continue;
    // A small screen keeps the pictures only, but for the captioned print button.
    if (!button->property("wideStyle").isValid()) button->setProperty("wideStyle", int(button->toolButtonStyle()));
    // The style the button had on the first call. Were the current style read each time, one
    // compact pass would make picture-only the normal state for good.
    const auto wide = Qt::ToolButtonStyle(button->property("wideStyle").toInt());
    // A button without an icon keeps its text on a small screen, as it would otherwise be blank.
    const bool pictureOnly = button->objectName() != "sprintbuton" && !button->icon().isNull();
    button->setToolButtonStyle(layout.Compact && pictureOnly ? Qt::ToolButtonIconOnly : wide);
    button->setFixedHeight(layout.ButtonHeight);
    if (button->toolButtonStyle() == Qt::ToolButtonIconOnly) {
      button->setFixedWidth(layout.ButtonWidth);
    } else {
      // setFixedWidth in an earlier compact pass set both limits, so both must be released before
      // the button can grow to fit its caption.
      button->setMinimumWidth(0);
      button->setMaximumWidth(QWIDGETSIZE_MAX);
    }
  }
  if (ToolButton21) ToolButton21->setVisible(layout.PrintToolButtonVisible);
  if (sprintbuton) sprintbuton->setVisible(layout.PrintButtonVisible);
  // at throws for a missing name, so buildLeftPanel must have made slmen7.
  FLeftInsertActions.at("slmen7")->setVisible(layout.CalendarButtonVisible);
  // A small screen leaves the page its room: the left panel's pictures only, captions as hints.
  for (const auto& [name, action] : FLeftInsertActions)
    if (auto* button = qobject_cast<QToolButton*>(FLeftPanel->widgetForAction(action)))
      button->setToolButtonStyle(layout.Compact && !button->icon().isNull() ? Qt::ToolButtonIconOnly
                                                                            : Qt::ToolButtonTextUnderIcon);
  // Runs after the styles are set, because the height a button needs depends on whether it shows a
  // caption. The layout's height is a lower bound: with 40 asked and 52 needed, the button gets
  // 52. The page buttons are not in the list and keep their natural height.
  for (const char* name : {"slmen1", "slmen2", "slmen3", "slmen4", "slmen5", "slmen6", "slmen7"})
    if (auto* button = qobject_cast<QToolButton*>(FLeftPanel->widgetForAction(FLeftInsertActions.at(name))))
      button->setFixedHeight(std::max(layout.InsertButtonHeight, button->minimumSizeHint().height()));
  FLeftPanel->layout()->setSpacing(layout.InsertButtonSpacing);
  // Measured last, when icon sizes and styles are final, since both change the width.
  fixLeftPanelWidth();
}

// Gives the panel's buttons one common width, that of the widest. It has to be run again after
// anything that alters captions, styles or icon sizes, as ApplyLayout and Retranslate do.
void TMainActions::fixLeftPanelWidth() {
  if (!FLeftPanel) return;
  int32_t widest = 0;
  for (QToolButton* button : FLeftPanel->findChildren<QToolButton*>()) {
    if (button->objectName() == "qt_toolbar_ext_button") continue;
    widest = std::max(widest, button->sizeHint().width());
    if (button->objectName() != "slmen4") continue;
    // The shape button takes the caption of the last shape inserted.
    const QString shown = button->text();
    for (const char* name : {"acShapeAddEllipse", "acShapeAddRectangle", "acShapeAddRoundRect", "acShapeAddTriangle",
                             "acShapeAddStar"}) {
      // Each caption is tried on the button itself, not on the action, and the shown one is put
      // back afterwards. If the current caption needs 60 and the longest 95, the panel takes 95 at
      // once and does not jump when another shape is inserted.
      button->setText(Action(name)->text());
      widest = std::max(widest, button->sizeHint().width());
    }
    button->setText(shown);
  }
  // A second pass, as the maximum is known only now. The size hint does not depend on a fixed
  // width set earlier, so the panel can also become narrower after a change of language.
  for (QToolButton* button : FLeftPanel->findChildren<QToolButton*>())
    if (button->objectName() != "qt_toolbar_ext_button") button->setFixedWidth(widest);
}

// Sets the texts from the language table under keys such as "acUndo.Caption". It needs the
// finished menus and bars. afterSwitch only affects the caption of the help entry.
void TMainActions::Retranslate(bool afterSwitch) {
  for (const auto& [name, action] : FActions) {
    // This caption belongs to ApplyStates, which copies it from the last shape's action; setting
    // it here would wipe that out.
    if (name == "acShape") continue;
    action->setText(qs(lang::LangConstant(name + ".Caption")));
    // Only the names in kHinted are looked up under ".Hint"; the others reuse the caption. The &
    // that marks a menu's access key would show as a character in a hint, so "&Group" becomes
    // "Group".
    const std::string hint = kHinted.count(name) ? lang::LangConstant(name + ".Hint") : lang::LangConstant(name + ".Caption");
    action->setToolTip(qs(hint).remove('&'));
    action->setStatusTip(action->toolTip());
  }
  for (TMainMenu m : kMenuOrder) {
    // These two menus can come from outside this class, so their titles are not touched here.
    if (m == TMainMenu::mmFile || m == TMainMenu::mmDatabase) continue;
    FMenus[m]->setTitle(qs(lang::LangConstant(std::string(menuName(m)) + ".Caption")));
  }
  FAlignMenu->setTitle(qs(lang::LangConstant("Align1.Caption")));
  FPopupAlign->setTitle(FAlignMenu->title());
  tbAdd->setText(qs(lang::LangConstant("tbAdd.Caption")));
  tbAdd->setToolTip(tbAdd->text());
  FToolBar->setWindowTitle(qs(lang::LangConstant("ToolBar1.Caption")));
  FLeftPanel->setWindowTitle(qs(lang::LangConstant("LeftPanel.Caption")));
  const QString shape = Action("acShape")->text();
  // Fills the caption only until ApplyStates has supplied one, so that the button is not blank
  // when the panel is first measured.
  if (shape.isEmpty()) Action("acShape")->setText(qs(lang::LangConstant("acShape.Caption")));
  // No value means there is no help entry to offer, and the action is then hidden.
  const std::optional<std::string> help =
      HelpContentsCaption(lang::LangManager().LanguageId(), lang::LangConstant("Help1.Caption"), afterSwitch);
  Action("acHelpContents")->setVisible(help.has_value());
  if (help) Action("acHelpContents")->setText(qs(*help));
  // New captions have new widths, so the left panel is measured again after all the texts are set.
  fixLeftPanelWidth();
}

}  // namespace vistrel::app
