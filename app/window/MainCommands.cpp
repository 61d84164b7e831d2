/*
 * Carries out the commands of the main window on one document: undo, delete, order, align,
 * inserts, page turning, view and help. A command changes FDoc first and then tells the frames,
 * the layer rows or the host's callbacks what to refresh, so they see the finished state. Changes
 * made of several steps run inside a TUndoGuard, which makes them one undo step. The background is
 * the shape named "tlo" at index 0, and the order and background commands depend on both the name
 * and the place. The last align and shape commands are remembered so that their buttons can repeat
 * them.
 */
#include "app/window/MainCommands.h"

#include <cmath>

#include "app/AppState.h"
#include "app/window/CanvasEvents.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "platform/lang/LangManager.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WebAddress.h"
#include "platform/vcl/Controls.h"
#include "shapes/dtpAppServices.h"
#include "shapes/effects/dtpColorEffects.h"
#include "shapes/figures/dtpLineShape.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "shapes/metafile/dtpExposedMetafile.h"
#include "shapes/pictures/dtpCropBitmap.h"
#include "shapes/text/dtpMemoShape.h"
#include "shapes/text/dtpPolygonText.h"
#include "shapes/text/dtpProjectiveText.h"

namespace vistrel::app {
namespace {

// The name alone marks the background. A null shape answers false, so callers can pass a looked-up
// shape without testing it first.
bool isBackground(const TdtpShape* shape) { return shape && shape->GetName() == "tlo"; }

// The selected shapes of the current page from the bottom up.
std::vector<TdtpShape*> selectedShapes(const TdtpDocument& doc) {
  std::vector<TdtpShape*> shapes;
  for (int32_t i = 0; i < doc.GetShapeCount(); ++i)
    if (TdtpShape* s = doc.GetShapes(i); s && s->GetSelected()) shapes.push_back(s);
  return shapes;
}

}  // namespace

// Builds pairs of caption and pattern, parted by "|". The JPEG row, for example, adds "|JPEG
// (*.jpg;*.jpeg)|*.jpg;*.jpeg". A new kind needs a row in the table and its pattern in both halves
// of the first entry.
std::string BackgroundPictureFilter() {
  static const char* const kinds[][2] = {{"JPEG", "*.jpg;*.jpeg"}, {"PNG", "*.png"}, {"BMP", "*.bmp"},
                                         {"PDF", "*.pdf"},         {"GIF", "*.gif"}, {"TIFF", "*.tif;*.tiff"},
                                         {"DCX", "*.dcx"},         {"PCC", "*.pcc"}, {"PCX", "*.pcx"},
                                         {"AFI", "*.afi"},         {"VST", "*.vst"}, {"TGA", "*.tga"},
                                         {"PBM", "*.pbm"},         {"PGM", "*.pgm"}, {"PPM", "*.ppm"},
                                         {"VEZ", "*.vez"},         {"ICO", "*.ico"}};
  std::string filter =
      "All Files (*.jpg;*.png;*.bmp;*.pdf;*.gif;*.tif;*.dcx;*.pcc;*.pcx;*.afi;*.vst;*.tga;*.pbm;*.pgm;*.ppm;*.vez;*.ico)"
      "|*.jpg;*.png;*.bmp;*.pdf;*.gif;*.tif;*.dcx;*.pcc;*.pcx;*.afi;*.vst;*.tga;*.pbm;*.pgm;*.ppm;*.vez;*.ico";
  for (const auto& kind : kinds) filter += std::string("|") + kind[0] + " (" + kind[1] + ")|" + kind[1];
  return filter;
}

// The host's callbacks are optional: each is tested before it is called, and a command whose
// callback is not set leaves that part out.
TMainCommands::TMainCommands(TdtpDocument& doc, TAppState& state, IMainFrames& frames, ILayerRows& layers,
                             TCanvasEvents& events, TCommandHost host)
    : FDoc(doc), FState(state), FFrames(frames), FLayers(layers), FEvents(events), FHost(std::move(host)) {}

// --- Edit ------------------------------------------------------------------------------------------

void TMainCommands::acUndoExecute() {
  // A running nudge is ended before the history is stepped, so that the two do not overlap.
  FEvents.EndNudge();
  FDoc.Undo();
  // Undo can add and remove shapes, so the frames are asked to bind again before the states of the
  // actions are computed.
  FFrames.RequestRebind();
  FFrames.UpdateActions();
}

void TMainCommands::acRedoExecute() {
  FEvents.EndNudge();
  FDoc.Redo();
  FFrames.RequestRebind();
  FFrames.UpdateActions();
}

// One shape goes without a question, two or more only after a Yes. Without a ConfirmDelete
// callback several shapes are not deleted at all.
void TMainCommands::ConfirmDeleteShapes() {
  const int32_t n = FDoc.GetSelectionCount();
  if (n < 2) {
    FDoc.DeleteSelectedShapes();
    return;
  }
  const std::string question = lang::LangFormat("deleter", {int64_t(n)});
  if (FHost.ConfirmDelete && FHost.ConfirmDelete(question) == vcl::mrYes) {
    // The guard lives to the end of this block, so one Undo brings back the whole selection.
    TdtpDocument::TUndoGuard step(FDoc);
    FDoc.DeleteSelectedShapes();
  }
}

void TMainCommands::acShapeDeleteExecute() {
  // Read before the deletion and the refresh, so that the tab open when the command started
  // decides whether the rows are rebuilt.
  const bool layers = FFrames.LayersTabActive();
  ConfirmDeleteShapes();
  FFrames.RefreshWindow();
  if (layers) FLayers.Rebuild();
}

// True with nothing focused as well. Only the focused shape counts, not the rest of the selection.
bool TMainCommands::CanCopyFocused() const { return !isBackground(FDoc.GetFocusedShape()); }

// --- Order -----------------------------------------------------------------------------------------

void TMainCommands::afterOrder() {
  // The rows mirror the stacking order, so they are rebuilt after it changes, but only while their
  // tab is open.
  if (FFrames.LayersTabActive()) FLayers.Rebuild();
  FFrames.UpdateActions();
}

void TMainCommands::acMoveBackExecute() {
  FDoc.MoveBack();
  afterOrder();
}

void TMainCommands::acMoveFwdExecute() {
  FDoc.MoveFront();
  afterOrder();
}

void TMainCommands::acMoveToBgExecute() {
  TdtpPage* page = FDoc.GetCurrentPage();
  if (!page) return;
  {
    TdtpDocument::TUndoGuard step(FDoc);
    // The lowest place a moved shape may take: 1 above a background, otherwise 0. Walking upwards
    // keeps the selected shapes in their own order. With tlo, A, B, C and B and C selected, B
    // swaps 2 with 1, then C swaps 3 with 2, giving tlo, B, C, A.
    int32_t free = isBackground(FDoc.GetShapes(0)) ? 1 : 0;
    const int32_t count = FDoc.GetShapeCount();
    for (int32_t i = 0; i < count; ++i) {
      TdtpShape* shape = FDoc.GetShapes(i);
      // The background keeps its place whatever is selected with it.
      if (!shape || !shape->GetSelected() || isBackground(shape)) continue;
      for (int32_t j = i; j > free; --j) {
        // Moving by neighbouring swaps shifts the shapes in between by one place each. A swap is
        // its own inverse, so the recorded pair, such as "1,2", serves for undoing it.
        page->AddUndoString(cmdShapeExchange, "", rtl::IntToStr(j - 1) + "," + rtl::IntToStr(j));
        FDoc.ShapeExchange(j - 1, j);
      }
      // The place is used up even if the shape already stood there and no swap was needed.
      ++free;
    }
  }
  afterOrder();
}

void TMainCommands::acMoveToFgExecute() {
  TdtpPage* page = FDoc.GetCurrentPage();
  if (!page) return;
  {
    TdtpDocument::TUndoGuard step(FDoc);
    int32_t free = FDoc.GetShapeCount() - 1;
    // The mirror of acMoveToBgExecute, walking down from the top so that swaps do not disturb the
    // indexes still to be visited. With tlo, A, B, C and A and B selected, B goes from 2 to 3,
    // then A from 1 to 2, giving tlo, C, A, B.
    for (int32_t i = FDoc.GetShapeCount() - 1; i >= 0; --i) {
      TdtpShape* shape = FDoc.GetShapes(i);
      if (!shape || !shape->GetSelected() || isBackground(shape)) continue;
      for (int32_t j = i; j < free; ++j) {
        page->AddUndoString(cmdShapeExchange, "", rtl::IntToStr(j) + "," + rtl::IntToStr(j + 1));
        FDoc.ShapeExchange(j, j + 1);
      }
      --free;
    }
  }
  afterOrder();
}

void TMainCommands::acGroupExecute() {
  FDoc.Group();
  afterOrder();
}

void TMainCommands::acUngroupExecute() {
  FDoc.Ungroup();
  // The group had the focus: the frames follow its former members, which stay selected.
  const TdtpShape* focused = FDoc.GetFocusedShape();
  // A focus already on a selected shape stays. Otherwise the lowest selected shape gets it, and
  // with nothing selected the focus is left alone.
  if (!focused || !focused->GetSelected())
    for (int32_t i = 0; i < FDoc.GetShapeCount(); ++i)
      if (TdtpShape* shape = FDoc.GetShapes(i); shape && shape->GetSelected()) {
        FDoc.SetFocusedShape(shape);
        break;
      }
  afterOrder();
}

// --- Align -----------------------------------------------------------------------------------------

void TMainCommands::Align(TAlignCommand command) {
  // Remembered even if nothing moves, and set before UpdateActions at the end, so that
  // acAlignExecute repeats this command.
  FAlignAction = command;
  const std::vector<TdtpShape*> selected = selectedShapes(FDoc);
  switch (command) {
    case TAlignCommand::acAlignLft: FDoc.AlignLeft(); break;
    case TAlignCommand::acAlignRgt: FDoc.AlignRight(); break;
    case TAlignCommand::acAlignTop: FDoc.AlignTop(); break;
    case TAlignCommand::acAlignBtm: FDoc.AlignBottom(); break;
    case TAlignCommand::acAlignCtr:
      // A single shape has no others to align with, so it is centred on the page. On a page 90
      // wide a shape from 10 to 30 gets left 90 / 2 - 20 / 2 = 35 and so ends at 55. The four edge
      // commands make no such distinction.
      if (selected.size() == 1) {
        TdtpShape* s = selected.front();
        // A shape that may not be moved, such as the background, stays where it is.
        if (s->GetAllowMove()) s->SetLeft(FDoc.GetPageWidth() / 2 - (s->GetRight() - s->GetLeft()) / 2);
      } else {
        FDoc.AlignCenter();
      }
      break;
    case TAlignCommand::acAlignMid:
      // The same rule for the height: a shape 10 high on a page 50 high gets top 25 - 5 = 20.
      if (selected.size() == 1) {
        TdtpShape* s = selected.front();
        if (s->GetAllowMove()) s->SetTop(FDoc.GetPageHeight() / 2 - (s->GetBottom() - s->GetTop()) / 2);
      } else {
        FDoc.AlignMiddle();
      }
      break;
  }
  FFrames.UpdateActions();
}

// Before the first align command of the session the button aligns left.
void TMainCommands::acAlignExecute() { Align(FAlignAction.value_or(TAlignCommand::acAlignLft)); }

// --- Inserts ---------------------------------------------------------------------------------------

void TMainCommands::startInsert(std::unique_ptr<TdtpShape> shape, bool byDrag) {
  // Either way the document takes over the shape. Texts are placed by a click; figures, lines and
  // pictures are drawn out by a drag, which gives their size.
  if (byDrag)
    FDoc.InsertShapeByDrag(std::move(shape));
  else
    FDoc.InsertShapeByClick(std::move(shape));
}

void TMainCommands::InsertText(TTextInsert command) {
  FState.InsertingShape = true;
  const std::u16string text = rtl::Utf8ToUtf16(DefaultShapeText);
  auto style = [this](TdtpShape& s) {
    if (FHost.ApplyNewTextStyle) FHost.ApplyNewTextStyle(s);
  };
  std::unique_ptr<TdtpShape> made;
  // Each case keeps its own type while the setters special to it are called, and only then hands
  // the shape to the base pointer.
  switch (command) {
    case TTextInsert::acShapeAddPolygonText: {
      auto s = std::make_unique<TdtpPolygonText>();
      s->SetText(text);
      s->SetShowHint(false);
      style(*s);
      made = std::move(s);
      break;
    }
    case TTextInsert::acShapeAddCurvedText: {
      auto s = std::make_unique<TdtpCurvedText>();
      s->SetText(text);
      s->SetCurveAngle(10);
      style(*s);
      made = std::move(s);
      break;
    }
    case TTextInsert::acShapeAddWavyText: {
      auto s = std::make_unique<TdtpWavyText>();
      s->SetText(text);
      // Set before the style, so a size in the host's style replaces these 8 points.
      s->SetFontHeightPts(8);
      s->GetWaveX().SetWaveLength(20);
      s->GetWaveX().SetAmplitude(2);
      style(*s);
      made = std::move(s);
      break;
    }
    case TTextInsert::acShapeAddProjectiveText: {
      auto s = std::make_unique<TdtpProjectiveText>();
      s->SetText(text);
      // Here the style comes before the height, so the 24 points hold whatever size the style
      // brings.
      style(*s);
      // The font height scales the box and its corners with it.
      s->SetFontHeightPts(24);
      made = std::move(s);
      break;
    }
    case TTextInsert::acShapeAddMemo: {
      auto s = std::make_unique<TdtpPolygonMemo>();
      s->SetFontHeightPts(8);
      s->SetText(rtl::Utf8ToUtf16(DefaultMemoText));
      s->SetShowHint(false);
      // Memos have their own style callback and default text; the style shared by the other texts
      // is not applied to them.
      if (FHost.ApplyNewMemoStyle) FHost.ApplyNewMemoStyle(*s);
      made = std::move(s);
      break;
    }
  }
  startInsert(std::move(made), false);
}

void TMainCommands::InsertShape(TShapeInsert command) {
  FState.InsertingShape = true;
  // Held by the common polygon base, so that the style and the outline can be set below whichever
  // figure was made.
  std::unique_ptr<TdtpPolygonShape> made;
  switch (command) {
    case TShapeInsert::acShapeAddEllipse: made = std::make_unique<TdtpEllipseShape>(); break;
    case TShapeInsert::acShapeAddRectangle: made = std::make_unique<TdtpRectangleShape>(); break;
    case TShapeInsert::acShapeAddTriangle: made = std::make_unique<TdtpTriangleShape>(); break;
    case TShapeInsert::acShapeAddRoundRect: {
      auto s = std::make_unique<TdtpRoundRectShape>();
      s->SetCornerWidth(3);
      s->SetCornerHeight(3);
      made = std::move(s);
      break;
    }
    case TShapeInsert::acShapeAddStar: {
      auto s = std::make_unique<TdtpStarShape>();
      // Equal sides together with the kept aspect fix the ratio at 1 to 1, so the drag cannot
      // stretch the star.
      s->SetDocWidth(1);
      s->SetDocHeight(1);
      s->SetPreserveAspect(true);
      made = std::move(s);
      break;
    }
  }
  if (FHost.ApplyNewPolygonStyle) FHost.ApplyNewPolygonStyle(*made);
  // Must follow the style, which could otherwise switch the star's outline on again.
  if (command == TShapeInsert::acShapeAddStar) made->SetUseOutline(false);
  // Stored before UpdateActions, so that the shape button can show this figure and acShapeExecute
  // repeats it.
  FShapeAction = command;
  FFrames.UpdateActions();
  startInsert(std::move(made), true);
}

void TMainCommands::acShapeAddLineExecute() {
  FState.InsertingShape = true;
  startInsert(std::make_unique<TdtpLineShape>(), true);
}

void TMainCommands::acShapeExecute() { InsertShape(FShapeAction.value_or(TShapeInsert::acShapeAddRectangle)); }

void TMainCommands::acShapeAddBitmapExecute() {
  FState.InsertingShape = true;
  if (!FHost.ChoosePicture) return;
  const std::string file = FHost.ChoosePicture(FState.ClipartsFolder, "");
  // An empty name means that nothing was chosen. The folder is stored only after this test, so a
  // cancelled choice keeps the old one.
  if (file.empty() || !rtl::FileExists(file)) return;
  FState.ClipartsFolder = rtl::IncludeTrailingPathDelimiter(rtl::ExtractFilePath(file));
  const float dpi = PictureLoadDpi(&FDoc, FState.ImageDpiDivisor);
  // Only the proportions of a picture matter: the drag gives the size.
  std::unique_ptr<TdtpShape> made;
  // Metafiles become a shape of their own kind, other files a crop picture. Only an EVistrelError
  // ends as a warning; other exceptions leave the command.
  try {
    made = IsMetafileName(file) ? std::unique_ptr<TdtpShape>(CreateShapeForDroppedFile(file))
                                : LoadCropPicture(file, FDoc.GetPageWidth(), FDoc.GetPageHeight(), dpi);
  } catch (const EVistrelError& e) {
    // A file that does not read is the user's to hear of, not a fault of the command.
    if (FHost.Warn) FHost.Warn(e.what());
    return;
  }
  // A reader may also answer no shape without raising an error; then no insert is started.
  if (made) startInsert(std::move(made), true);
}

void TMainCommands::PlaceBackground(std::unique_ptr<TdtpShape> background) {
  // Taken before the move below, which empties the pointer: the shape is still needed once the
  // document owns it.
  TdtpShape* shape = background.get();
  {
    TdtpDocument::TUndoGuard step(FDoc);
    // The old background goes in the same step as the new one comes, so one Undo swaps them back
    // and index 0 holds no second one.
    if (isBackground(FDoc.GetShapes(0))) FDoc.ShapeDelete(0);
    FDoc.ShapeInsert(0, std::move(background));
  }
  FDoc.ClearSelection();
  // Reported after the undo step is closed, with the shape already in its place on the page.
  FEvents.DocumentShapeInsertClosed(shape);
}

void TMainCommands::acshapeaddbackgroundExecute() {
  FState.InsertingShape = true;
  if (LoadingSettings && LoadingSettings()) return;
  FDoc.ClearSelection();
  if (!FHost.ChoosePicture) return;
  const std::string file = FHost.ChoosePicture(FState.BackgroundsFolder, BackgroundPictureFilter());
  if (file.empty()) return;
  const float w = FDoc.GetPageWidth(), h = FDoc.GetPageHeight();
  auto crop = std::make_unique<TdtpCropBitmap>();
  // The picture is loaded before PlaceBackground removes the old background, so a load that throws
  // leaves that one on the page.
  crop->LoadPictureFile(file, w, h, PictureLoadDpi(&FDoc, FState.ImageDpiDivisor));
  crop->SetDocBounds(0, 0, w, h);
  crop->SetCropRect(crop->GetDefaultCropRect());
  crop->FixAspectRatio();
  crop->SetPreserveAspect(true);
  // This name is what isBackground looks for. It keeps the shape out of the order commands and out
  // of Cut and Copy.
  crop->SetName("tlo");
  // The user can select the background, for instance to delete it, but cannot move, size or turn
  // it away from the page.
  crop->SetAllowSelect(true);
  crop->SetAllowResize(false);
  crop->SetAllowMove(false);
  crop->SetAllowRotate(false);
  FState.BackgroundsFolder = rtl::IncludeTrailingPathDelimiter(rtl::ExtractFilePath(file));
  PlaceBackground(std::move(crop));
}

void TMainCommands::addcolorbackgroundExecute() {
  if (LoadingSettings && LoadingSettings()) return;
  FState.InsertingShape = true;
  FDoc.ClearSelection();
  // A colour background is a plain rectangle over the whole page. Its colour is not set here, so
  // it starts with the fill a new rectangle has.
  auto rect = std::make_unique<TdtpRectangleShape>();
  rect->SetDocBounds(0, 0, FDoc.GetPageWidth(), FDoc.GetPageHeight());
  rect->SetName("tlo");
  rect->SetAllowSelect(true);
  rect->SetAllowResize(false);
  rect->SetAllowMove(false);
  rect->SetAllowRotate(false);
  // Width 0 and no outline keep a line from showing along the page's edge.
  rect->SetOutlineWidth(0);
  rect->SetUseOutline(false);
  PlaceBackground(std::move(rect));
}

void TMainCommands::acInsertCalendarExecute() {
  // Set before the chooser runs, so that it is in force while the user picks.
  FState.BrowserMode = "loadcal";
  const std::string file = FHost.ChooseCalendar ? FHost.ChooseCalendar() : std::string();
  if (file.empty()) return;
  InsertCalendarFile(file);
}

void TMainCommands::InsertCalendarFile(const std::string& fileName) {
  // Read first: a design that cannot be read changes nothing.
  TdtpDocument calendar;
  // A hidden scratch document that lives only during this call. Undo and page updates are switched
  // off before reading, as only the content of its first page is wanted.
  calendar.SetBounds(0, 0, 10, 10);
  calendar.SetVisible(false);
  calendar.DisableUndo();
  calendar.SetAutoPageUpdate(false);
  calendar.SetFontEmbedding(false);
  if (FHost.ReadDesign)
    FHost.ReadDesign(calendar, fileName);
  else
    calendar.LoadFromFile(fileName);
  // Up to here the user's design is untouched, so an empty calendar file has no effect.
  if (calendar.GetPageCount() == 0) return;
  TdtpPage* from = calendar.GetPages(0);

  // A design of one page gets its back side first, as a new design has it.
  if (FDoc.GetPageCount() < 2) {
    FDoc.SetPageCount(2);
    FDoc.GetPages(1)->SetName("Back");
  }
  // From the front, index 0, this reaches the back side at 1. From index 2 of four pages it
  // reaches 3, and the next line then goes to 1.
  acPageNextExecute();
  if (FDoc.GetCurrentPageIndex() != 1) GoToPage(1);
  TdtpPage* back = FDoc.GetPages(1);
  // The calls below delete shapes through FDoc, which works on the current page, but write through
  // back. Both must be the same page, or the wrong side would be emptied.
  if (!back || FDoc.GetCurrentPage() != back) return;
  // The calendar page takes the back side's size before it is turned into a string, so replacing
  // the page does not change the format of the design.
  from->SetPageWidth(back->GetPageWidth());
  from->SetPageHeight(back->GetPageHeight());
  const std::string page = from->GetAsBinaryString();
  {
    // One step: the old back side's shapes leave as recorded deletions, so Undo brings them
    // back; the calendar's page then comes whole (its colour, grid, guides and every shape,
    // locked ones too), the settings it replaced are recorded, and each of its shapes is
    // recorded as inserted.
    TdtpDocument::TUndoGuard step(FDoc);
    FDoc.ClearSelection();
    // From the top down, so that a deletion does not shift the indexes still to come: three shapes
    // go as 2, 1, 0.
    for (int32_t i = FDoc.GetShapeCount() - 1; i >= 0; --i) FDoc.ShapeDelete(i);
    // Must be read before the next line overwrites the page, or the old settings could not be
    // recorded.
    const std::string settings = back->GetSettingsText();
    back->SetAsBinaryString(page);
    if (back->GetSettingsText() != settings) back->AddUndoString(cmdSetProp, "PageSettings", settings);
    // The record names the command that takes the shape away again. Recorded as 0, 1, 2 and undone
    // in reverse as 2, 1, 0, each index still fits when its turn comes.
    for (int32_t i = 0; i < back->GetShapeCount(); ++i) back->AddUndoInteger(cmdShapeDelete, "", i);
  }
  FDoc.ClearSelection();
  // The page was replaced under the view: it is shown whole again.
  FDoc.ZoomPage();
  FFrames.RefreshWindow();
}

// --- Pages -----------------------------------------------------------------------------------------

void TMainCommands::GoToPage(int32_t index) {
  // Indexes outside the design and the current page are ignored, so the next and previous commands
  // do nothing at the ends.
  if (index < 0 || index >= FDoc.GetPageCount() || index == FDoc.GetCurrentPageIndex()) return;
  FEvents.EndNudge();
  // Turning to the other side is no change of the design, though the page takes the format
  // and the grid size again.
  const bool modified = FDoc.GetModified();
  FDoc.SetCurrentPageIndex(index);
  FDoc.ClearSelection();
  if (FHost.ApplyPageSize) FHost.ApplyPageSize();
  if (TdtpPage* page = FDoc.GetCurrentPage()) page->SetGridSize(FDoc.GetDefaultGridSize());
  // The flag is cleared only if it was clear on entry, so earlier unsaved changes still count. It
  // is settled before PageChanged and the refresh can read it.
  if (!modified && FDoc.GetModified()) FDoc.SetModified(false);
  if (FHost.PageChanged) FHost.PageChanged();
  FFrames.RefreshWindow();
}

void TMainCommands::acPageNextExecute() { GoToPage(FDoc.GetCurrentPageIndex() + 1); }

void TMainCommands::acPagePrevExecute() { GoToPage(FDoc.GetCurrentPageIndex() - 1); }

// --- View ------------------------------------------------------------------------------------------

void TMainCommands::acRulersExecute() {
  // The state is kept here and flips even when no callback shows the rulers.
  FRulers = !FRulers;
  if (FHost.ShowRulers) FHost.ShowRulers(FRulers);
}

void TMainCommands::acHandlesW2K3Execute() {
  FHandlesW2K3 = !FHandlesW2K3;
  FDoc.SetHandlePainter(FHandlesW2K3 ? hpW2K3Handle : hpStippleHandle);
  // The new painter is seen only once the page is drawn again.
  FDoc.Invalidate();
}

void TMainCommands::acHelpersGridExecute() {
  // Any helper other than the grid gives way to the grid. Switching the grid off leaves no helper;
  // an earlier one does not come back.
  const bool grid = FDoc.GetHelperMethod() != TdtpHelperMethodType::hmGrid;
  FDoc.SetHelperMethod(grid ? TdtpHelperMethodType::hmGrid : TdtpHelperMethodType::hmNone);
  FState.ShowGridOption = grid;
  FFrames.UpdateActions();
}

void TMainCommands::acSnapToGridExecute() {
  FDoc.SetSnapToGrid(!FDoc.GetSnapToGrid());
  // Read back from the document, so the stored option matches what the document really took.
  FState.SnapGridOption = FDoc.GetSnapToGrid();
  FFrames.UpdateActions();
}

// Steps from centimetres to inches to millimetres and back to centimetres. Any other unit also
// leads to centimetres.
void TMainCommands::rsrCornerClick() {
  TRulerUnit next = TRulerUnit::ruCenti;
  switch (FDoc.GetRulerUnits()) {
    case TRulerUnit::ruCenti: next = TRulerUnit::ruInch; break;
    case TRulerUnit::ruInch: next = TRulerUnit::ruMilli; break;
    default: next = TRulerUnit::ruCenti; break;
  }
  FDoc.SetRulerUnits(next);
  if (FHost.ChooseUnit) FHost.ChooseUnit(next);
}

void TMainCommands::acZoomWidthExecute() {
  TdtpPage* page = FDoc.GetCurrentPage();
  if (!page) return;
  // The page's two upper corners are turned into screen points; their distance is the width the
  // page has at the present zoom.
  const float left = FDoc.DocToScreen(TFloatPoint{page->GetDocLeft(), page->GetDocTop()}).X;
  const float right = FDoc.DocToScreen(TFloatPoint{page->GetDocRight(), page->GetDocTop()}).X;
  // The test below is written as a negation so that it also turns away NaN, and isfinite turns
  // away infinity. The division therefore has a finite divisor of at least 1.
  const double w = double(right) - left;
  // A minimised window shows the page nowhere wide: there is nothing to scale from.
  if (!(w >= 1.0) || !std::isfinite(w)) return;
  FDoc.SetZoomPercent(static_cast<float>(page->GetPageWidth() * 300.0 / 25.4 / w * 100.0));
  FDoc.SetZoomPercent(100);
}

void TMainCommands::acZoomPageExecute() { FDoc.ZoomPage(); }
void TMainCommands::acZoomPlusExecute() { FDoc.ZoomIn(); }
void TMainCommands::acZoomMinusExecute() { FDoc.ZoomOut(); }

// --- Tools and Info --------------------------------------------------------------------------------

void TMainCommands::acToolHistogramExecute() {
  if (TdtpShape* shape = FDoc.GetFocusedShape(); shape && FHost.ShowHistogram) FHost.ShowHistogram(*shape);
}

void TMainCommands::acToolAutoLevelsExecute() {
  TdtpShape* shape = FDoc.GetFocusedShape();
  // The cast serves only as a test: it fails for an empty focus as well as for a shape that
  // carries no effects.
  if (dynamic_cast<TdtpEffectShape*>(shape)) AutoLevels(shape);
}

void TMainCommands::acHelpContentsExecute() {
  // A help file that is named but not on the disk is passed over without a message.
  if (!FHost.HelpFile.empty() && rtl::FileExists(FHost.HelpFile) && FHost.OpenAddress) FHost.OpenAddress(FHost.HelpFile);
}

void TMainCommands::openAddress(const std::string& constant) {
  // The argument is the name of a language entry, not an address, so each language can lead to its
  // own page. Text that fails the test below is dropped silently.
  const std::string address = lang::LangConstant(constant);
  // The address comes from a language file anyone may edit: only a web page is opened.
  if (rtl::IsWebAddress(address) && FHost.OpenAddress) FHost.OpenAddress(address);
}

void TMainCommands::moretemplates1Click() { openAddress("template"); }
void TMainCommands::Checkupdate1Click() { openAddress("update"); }

void TMainCommands::acAboutExecute() {
  if (FHost.ShowAbout) FHost.ShowAbout();
}

void TMainCommands::acExitExecute() {
  // Closing is left to the host; this command itself neither saves nor asks about changes.
  if (FHost.CloseWindow) FHost.CloseWindow();
}

}  // namespace vistrel::app
