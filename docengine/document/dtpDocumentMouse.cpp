// The document control's viewer state machine: mouse and keyboard input, selection by click and
// rubber band, dragging, insertion of new shapes, in-place edit hand-over and shape hints.
#include "docengine/document/dtpDocument.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "docengine/view/dtpRsRuler.h"
#include "platform/vcl/Canvas.h"

namespace vistrel {

// Wraps each call into the edited shape. While FShapeHandlerDepth is above zero,
// RunAfterShapeHandler queues its actions instead of running them, so work that might close or
// remove the shape waits until the shape's own method has returned. When the outermost call is
// done, the queue is run.
template <class Call>
void TdtpDocument::callEditedShape(Call&& call) {
  struct Depth {
    int32_t& Count;
    explicit Depth(int32_t& count) : Count(count) { ++Count; }
    ~Depth() { --Count; }
  };
  {
    // The inner block ends before the depth is tested, otherwise the count would still include
    // this call. The destructor also lowers it when the call throws.
    Depth depth(FShapeHandlerDepth);
    call();
  }
  if (FShapeHandlerDepth == 0) RunAfterShapeHandler(nullptr);
}

namespace {

using vcl::TCursor;
using vcl::TShiftState;

// Relies on the eight resize handles being one unbroken run of values from htLT to htTop.
// CursorForHitInfo steps round the same run.
bool isResize(THitTestInfo h) { return h >= htLT && h <= htTop; }

TShiftState buttonState(vcl::TMouseButton button) {
  switch (button) {
    case vcl::TMouseButton::mbLeft:
      return vcl::ssLeft;
    case vcl::TMouseButton::mbRight:
      return vcl::ssRight;
    case vcl::TMouseButton::mbMiddle:
      return vcl::ssMiddle;
  }
  return 0;
}

// What OnMouseDown and OnMouseUp report: the button, Shift and Ctrl; never Alt or the double click.
TShiftState reportedShift(vcl::TMouseButton button, const TdtpDocument::TMouseInput& in) {
  TShiftState s = buttonState(button);
  if (in.Shift) s |= vcl::ssShift;
  if (in.Ctrl) s |= vcl::ssCtrl;
  return s;
}

// A snapped turn of the rotation handle snaps the angle of the whole drag: each shape keeps the
// degrees the pointer has turned past the angle the snapping gave it (its lag), and every move is
// measured from where the handle would stand had the shape taken the whole turn. One drag runs at
// a time; a new one starts afresh.
struct TSnappedTurns {
  const TdtpDocument* Doc = nullptr;
  // Shapes serve as keys here, compared by address and not dereferenced. StartDrag empties the
  // list, so an entry left from an earlier drag cannot match a new shape.
  std::vector<std::pair<const TdtpShape*, float>> Lags;
};

// One instance serves all documents, created at first use; turnLag starts it afresh when another
// document asks.
TSnappedTurns& snappedTurns() {
  static TSnappedTurns turns;
  return turns;
}

// Finds the shape's lag, or adds one of 0 degrees. The reference points into the vector, so it
// holds until the next call, which may add an entry and move the storage.
float& turnLag(const TdtpDocument& doc, const TdtpShape& shape) {
  TSnappedTurns& turns = snappedTurns();
  if (turns.Doc != &doc) turns = TSnappedTurns{&doc, {}};
  for (auto& [s, lag] : turns.Lags)
    if (s == &shape) return lag;
  return turns.Lags.emplace_back(&shape, 0.0f).second;
}

// The move handed to the shape, which measures the turn from its dragged handle: from the handle
// to where the pointer stands after delta, the lag put back. turn becomes the whole unsnapped
// turn in degrees, lag included.
TFloatPoint turnDelta(TdtpShape& shape, TFloatPoint delta, float lag, float& turn) {
  turn = lag;
  TdtpHandlePainter* handles = shape.GetHandlePainter();
  const TdtpHandle* handle = handles ? handles->GetHandles(shape.GetDragHandle()) : nullptr;
  // Without a dragged handle there is nothing to measure: the move goes through unchanged and turn
  // stays at the old lag.
  if (!handle) return delta;
  const double cx = shape.GetDocWidth() / 2.0, cy = shape.GetDocHeight() / 2.0;
  const double radius = std::hypot(handle->Pos.X - cx, handle->Pos.Y - cy);
  // A turn raises the angle as the pointer's angle in the shape's own space falls.
  const double before = std::atan2(handle->Pos.Y - cy, handle->Pos.X - cx) - lag * std::numbers::pi / 180;
  const TFloatPoint was{float(cx + radius * std::cos(before)), float(cy + radius * std::sin(before))};
  const TFloatPoint d = shape.DocToShapeMove(delta);
  const double after = std::atan2(was.Y + d.Y - cy, was.X + d.X - cx);
  // The remainder brings the difference into half a turn either way, so crossing the ±180 degree
  // line causes no jump. With before at -170 and after at 175 degrees the raw difference is -345,
  // which becomes a turn of 15.
  turn = lag + float(std::remainder(before - after, 2 * std::numbers::pi) * 180 / std::numbers::pi);
  // The shape will measure from where its handle really is, not from the lagged position, so the
  // gap between the two is added to the move in document space.
  const TFloatPoint from = shape.ShapeToDoc(handle->Pos), to = shape.ShapeToDoc(was);
  return TFloatPoint{delta.X + to.X - from.X, delta.Y + to.Y - from.Y};
}

TRect normalized(const TRect& r) {
  return TRect{std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right),
               std::max(r.Top, r.Bottom)};
}

TRect inflated(const TRect& r, int32_t by) {
  return TRect{r.Left - by, r.Top - by, r.Right + by, r.Bottom + by};
}

bool isZero(TFloatPoint p) { return p.X == 0 && p.Y == 0; }

int32_t signOf(double v) { return (v > 0) - (v < 0); }

// Tries the top-level shapes from the last to the first: the first accepted one whose probe hits
// wins. A probe may name another shape (a child) as the one found.
template <class Accept, class Probe>
bool firstHit(TdtpPage& page, Accept accept, Probe probe, THitTestInfo& hit, TdtpShape*& shape) {
  for (int32_t i = page.GetShapeCount() - 1; i >= 0; --i) {
    TdtpShape* s = page.GetShapes(i);
    if (!accept(s)) continue;
    TdtpShape* found = s;
    const THitTestInfo h = probe(s, found);
    // A probe that clears found counts as a miss whatever code it returns. On a miss hit and shape
    // stay untouched, so callers set them to htNone and null beforehand.
    if (h != htNone && found) {
      hit = h;
      shape = found;
      return true;
    }
  }
  return false;
}

// The first pass of every hit test: the handles of the accepted shapes.
template <class Accept>
bool handleHit(TdtpPage& page, TPoint pos, Accept accept, THitTestInfo& hit, TdtpShape*& shape) {
  return firstHit(page, accept, [pos](TdtpShape* s, TdtpShape*&) { return s->HitTestHandles(pos); }, hit, shape);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// State

void TdtpDocument::SetState(TdtpViewerStateType value) {
  // Leaving a drag, a rubber band or an insertion this way abandons it. The closing methods test
  // FState and reset it to vsNone themselves, so they must run before the new value is stored. An
  // open edit is not closed here; that is the work of DoEditClose.
  if (value == FState) return;
  HideShapeHint();
  const TdtpViewerStateType old = FState;
  if (old == vsDrag) DoDragClose(false);
  if (old == vsSelect) EndSelect(false);
  if (old == vsInsert) DoInsertClose(false);
  // A shape waiting for its click would otherwise stay held with no way to place it.
  if (old == vsBeforeInsert && value != vsInsert) DoInsertClose(false);
  FState = value;
}

TdtpDocument::TMouseInput TdtpDocument::DecodeMouseMessage(TShiftState shift, int32_t x, int32_t y) const {
  TMouseInput in;
  in.Left = (shift & vcl::ssLeft) != 0;
  in.Middle = (shift & vcl::ssMiddle) != 0;
  in.Right = (shift & vcl::ssRight) != 0;
  in.Shift = (shift & vcl::ssShift) != 0;
  in.Ctrl = (shift & vcl::ssCtrl) != 0;
  in.Alt = (shift & vcl::ssAlt) != 0;
  in.X = x;
  in.Y = y;
  return in;
}

// Client pixels to page coordinates, which the guides use; without a current page the document
// position is returned.
TFloatPoint TdtpDocument::clientToPage(int32_t x, int32_t y) const {
  const TFloatPoint d = ScreenToDoc(TFloatPoint{static_cast<float>(x), static_cast<float>(y)});
  const TdtpPage* page = GetCurrentPage();
  if (!page) return d;
  return TFloatPoint{d.X - page->GetDocLeft(), d.Y - page->GetDocTop()};
}

// The grid belongs to the page, so the page origin is taken off before snapping and put back at
// the end. On a press, with FSnapAnchorPending set, the result also carries the offset of the
// dragged corner or side from the grid, so that later moves bring that edge onto the grid and not
// just the pointer.
TFloatPoint TdtpDocument::SnapDocPoint(TFloatPoint p, bool snap) const {
  TdtpPage* page = GetCurrentPage();
  if (!page || !snap) return p;
  const TFloatPoint origin{page->GetDocLeft(), page->GetDocTop()};
  const TFloatPoint q{p.X - origin.X, p.Y - origin.Y};
  TFloatPoint result = page->AdjustToGrid(q);
  // A shape waiting to be inserted has no dragged shape at the press, so just the pointer itself
  // is snapped.
  if (FSnapAnchorPending && FDraggedShape) {
    const TFloatRect b = FDraggedShape->ParentRect(false);
    bool useX = true, useY = true;
    TFloatPoint a{b.Left, b.Top};
    switch (FHitInfo) {
      case htShape:
      case htLT:
        break;
      case htLB:
        a = {b.Left, b.Bottom};
        break;
      case htRB:
        a = {b.Right, b.Bottom};
        break;
      case htRT:
        a = {b.Right, b.Top};
        break;
      case htLeft:
        // A side handle moves along one axis, so the other axis gets no correction.
        useY = false;
        break;
      case htRight:
        a = {b.Right, b.Top};
        useY = false;
        break;
      case htTop:
        useX = false;
        break;
      case htBottom:
        a = {b.Left, b.Bottom};
        useX = false;
        break;
      case htPoint:
        // The corner on the pointer's side of the shape's middle.
        if ((b.Left + b.Right) / 2 < q.X) a = {b.Right, b.Bottom};
        break;
      default:
        // Other hits, the rotation handle among them, have no edge to align.
        useX = useY = false;
        break;
    }
    if (useX || useY) {
      // Suppose the page lies at 0, the shape's left edge at 12 and the press at 21, and the grid
      // turns these into 10 and 20. The drag then starts at 20 - (10 - 12) = 22. When the pointer
      // later snaps to 30, the delta is 8 and the edge lands on 20.
      const TFloatPoint snapped = page->AdjustToGrid(a);
      if (useX) result.X -= snapped.X - a.X;
      if (useY) result.Y -= snapped.Y - a.Y;
    }
  }
  return TFloatPoint{result.X + origin.X, result.Y + origin.Y};
}

// ---------------------------------------------------------------------------------------------
// Mouse

void TdtpDocument::MouseDown(vcl::TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  const TMouseInput in = DecodeMouseMessage(shift, x, y);
  // Kept as a field because PaintDragBorders needs the Alt key but receives no shift state.
  FAltState = in.Alt;
  if (button != vcl::TMouseButton::mbLeft) {
    // The right button ends a drawing; its shape hears of it.
    if (button == vcl::TMouseButton::mbRight && FState == vsEdit && FEditedShape &&
        FEditedShape->InheritsFrom("TdtpFreehandShape")) {
      // A local copy, since the call may end the editing and change FEditedShape while the lambda
      // still uses the pointer.
      TdtpShape* edited = FEditedShape;
      callEditedShape([&] { edited->MouseDown(false, true, in.Shift, in.Ctrl, in.X, in.Y); });
      return;
    }
    TsdBufferScrollbox::MouseDown(button, reportedShift(button, in), x, y);
    return;
  }
  // The second press of a double click goes its own way and does not pass through leftButtonDown.
  if (shift & vcl::ssDouble) {
    leftDoubleClick(in);
    return;
  }
  leftButtonDown(in, reportedShift(button, in));
}

// Offers the press to its takers in order: a guide, the mouse-down handlers of the base class, the
// edited shape, a waiting insertion, and at last selection and dragging. The drag itself does not
// start here but in MouseMove, once the pointer has moved far enough.
void TdtpDocument::leftButtonDown(const TMouseInput& in, TShiftState reported) {
  FIsUndoing = false;
  TdtpPage* page = GetCurrentPage();
  if (FGuidesVisible && page && page->StartGuideMove(clientToPage(in.X, in.Y))) return;
  TsdBufferScrollbox::MouseDown(vcl::TMouseButton::mbLeft, reported, in.X, in.Y);
  // While a rectangle is being drawn, a further press changes nothing; the release decides.
  if (FState == vsInsert) return;

  const TPoint pos{in.X, in.Y};
  const TFloatPoint doc = ScreenToDoc(TFloatPoint{static_cast<float>(in.X), static_cast<float>(in.Y)});
  FDragDeltaDoc = TFloatPoint{0, 0};
  FDragDropStarted = false;
  // A shape waiting for its rectangle keeps the corner code its insertion set, so that the
  // rectangle snaps the same wherever the press lands.
  if (FState == vsBeforeInsert) {
    FDraggedShape = nullptr;
  } else {
    GetHitTestInfoAt(pos, FHitInfo, FDraggedShape);
  }
  FSnapAnchorPending = true;
  // Alt reverses the grid setting for as long as it is held: with snapping on it gives a free
  // move, with snapping off a snapped one.
  FDragPosDoc = SnapDocPoint(doc, FSnapToGrid != in.Alt);
  FSnapAnchorPending = false;
  // Two origins are kept: FDragStartDoc stays at the press for the one-axis rule, while
  // FDragPosDoc follows the shapes during a live drag.
  FDragStartDoc = FDragPosDoc;
  auto useUnsnappedOrigin = [&] { FDragPosDoc = FDragStartDoc = doc; };

  if (FState == vsEdit && FEditedShape) {
    TdtpShape* edited = FEditedShape;
    callEditedShape([&] { edited->MouseDown(in.Left, in.Right, in.Shift, in.Ctrl, in.X, in.Y); });
    // The edited shape has already dealt with a press on itself. A press on something else goes on
    // to the normal handling below.
    if (FDraggedShape == FEditedShape) return;
    // A drawing takes every press as the start of a stroke, wherever it lands.
    if (FEditedShape == edited && edited->InheritsFrom("TdtpFreehandShape")) return;
  }
  if (FState == vsBeforeInsert) {
    if (FInsertMode == imBySingleClick) {
      DoInsertClose(true);
    } else {
      // The first outline is drawn with a zero delta, so that the first move has one to erase.
      // Going from vsBeforeInsert to vsInsert is the one change of state that keeps the waiting
      // shape.
      DrawInsertRect(FDragDeltaDoc);
      SetState(vsInsert);
    }
    return;
  }
  if (FMode != vmEdit) return;

  if (in.Ctrl && FMultiSelectMethod == msmCtrl) {
    SetState(vsSelect);
    useUnsnappedOrigin();
    DrawSelectRect(FDragDeltaDoc);
    return;
  }
  if (FDraggedShape) {
    if (in.Shift) {
      // Shift leaves the selected shapes selected and adds the one pressed.
      AddToSelection(FDraggedShape);
    } else if (!(FHitInfo == htShape && FDraggedShape->GetSelected())) {
      // A click inside a selected shape keeps a multiple selection for dragging.
      TUpdateGuard update(*this);
      ClearSelection();
      SetFocusedShape(FDraggedShape);
      FDraggedShape->SetSelected(true);
    }
  }
  FDragCursor = CursorForHitInfo(FDraggedShape, FHitInfo);
  TCursor cursor = GetCursor();
  if (FHitInfo == htShape) {
    cursor = GetCursor();
  } else if (isResize(FHitInfo)) {
    cursor = FDragCursor;
  } else if (FHitInfo == htRotate) {
    // Rotation measures angles, so it uses the raw pointer position at the press, and MouseMove
    // does not snap it either.
    useUnsnappedOrigin();
    cursor = crRotation;
  } else if (FHitInfo == htPoint) {
    cursor = vcl::crSizeAll;
  } else {
    // A press on empty ground either opens a rubber band, where the old selection stays until the
    // release, or clears the selection at once.
    if (FMultiSelectMethod == msmSimple) {
      SetState(vsSelect);
      useUnsnappedOrigin();
      DrawSelectRect(FDragDeltaDoc);
    } else {
      ClearSelection();
    }
    SetFocusedShape(nullptr);
    cursor = GetCursor();
  }
  SetWindowsCursor(cursor);
}

// Turns pointer movement into one step of whatever is under way: guide, edited shape, insertion,
// hover, rubber band or drag. Moves and resizes are applied live, step by step; with Ctrl held
// just the outlines follow the pointer.
void TdtpDocument::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  TsdBufferScrollbox::MouseMove(shift, x, y);
  // FHotzoneActive keeps a scrolling step that is already running from starting another one.
  if (FHotzoneScrolling != hzsNoScroll && !FHotzoneActive) HotzoneStep();
  const TMouseInput in = DecodeMouseMessage(shift, x, y);
  FAltState = in.Alt;
  TdtpPage* page = GetCurrentPage();
  const bool guideMoving = in.Left && FGuidesVisible && page && page->GetSelectedGuideIsMoving();
  if (guideMoving) page->MoveSelectedGuide(clientToPage(x, y));
  // The rulers measure from the control's outer edge (UpdateRulers), and a line at position v
  // lights the column before v's: the line stands in the pointer's column.
  const int32_t toRuler = GetBorderWidth() + 1;
  if (FRulerTop) FRulerTop->SetHairLinePos(x + toRuler);
  if (FRulerLeft) FRulerLeft->SetHairLinePos(y + toRuler);
  if (guideMoving) return;

  if (FState == vsEdit && FEditedShape) {
    TdtpShape* edited = FEditedShape;
    callEditedShape([&] { edited->MouseMove(in.Left, in.Right, in.Shift, in.Ctrl, x, y); });
    return;
  }
  if (FState == vsBeforeInsert) {
    // Before the press there is no outline yet, so a move just shows the waiting shape's cursor.
    if (!in.Left && FInsertShape) SetWindowsCursor(FInsertShape->GetInsertCursor());
    return;
  }

  const TFloatPoint doc = ScreenToDoc(TFloatPoint{static_cast<float>(x), static_cast<float>(y)});
  const bool snapped = in.Left && (FHitInfo == htShape || isResize(FHitInfo) || FHitInfo == htPoint);
  const TFloatPoint point = snapped ? SnapDocPoint(doc, FSnapToGrid != in.Alt) : doc;
  const TFloatPoint previous = FDragDeltaDoc;
  // The one-axis rule looks at the whole movement since the press, so that a live drag, whose
  // origin follows the shapes, cannot creep along the other axis step by step.
  TFloatPoint total{point.X - FDragStartDoc.X, point.Y - FDragStartDoc.Y};
  // Shift keeps the longer axis: a movement of (8, 3) becomes (8, 0). When both are equal, the
  // vertical one stays.
  if (in.Shift && FHitInfo == htShape) {
    if (std::fabs(total.X) <= std::fabs(total.Y))
      total.X = 0;
    else
      total.Y = 0;
  }
  // Converts the movement since the press into the part not yet applied. With the press at 10,
  // shapes already carried to 14 and the pointer at 17, the delta is 10 + 7 - 14 = 3.
  FDragDeltaDoc =
      TFloatPoint{FDragStartDoc.X + total.X - FDragPosDoc.X, FDragStartDoc.Y + total.Y - FDragPosDoc.Y};
  const bool changed = !(FDragDeltaDoc == previous);

  if (FState == vsInsert) {
    if (changed) {
      // Drawing at the old delta removes the outline, drawing at the new one shows it again, so
      // the two calls must stay a pair. The rubber band below works the same way.
      DrawInsertRect(previous);
      DrawInsertRect(FDragDeltaDoc);
    }
    if (FInsertShape) SetWindowsCursor(FInsertShape->GetInsertCursor());
    return;
  }

  if (!in.Left) {
    hover(in);
    return;
  }
  if (FState == vsSelect) {
    SetWindowsCursor(GetCursor());
    if (changed) {
      DrawSelectRect(previous);
      DrawSelectRect(FDragDeltaDoc);
    }
    return;
  }

  bool resize = false;
  if (FState != vsDrag) {
    // Only the edit mode moves shapes; the others hover.
    if (FMode != vmEdit) return;
    // The distance is compared in screen dots and squared. One dot on both axes gives 2 and is
    // still a click; two dots along one axis give 4 and start the drag.
    const double dx = static_cast<double>(FDragDeltaDoc.X) * FScreenDpm;
    const double dy = static_cast<double>(FDragDeltaDoc.Y) * FScreenDpm;
    if (dx * dx + dy * dy > 3) {
      StartDrag(previous);
      if (FHitInfo == htShape) SetWindowsCursor(vcl::crSizeAll);
      resize = isResize(FHitInfo);
    }
    // StartDrag may have refused the drag, in which case nothing moves.
    if (FState != vsDrag) return;
  }

  if (FHitInfo == htShape && (x < 0 || x > GetWidth() || y < 0 || y > GetHeight())) {
    // Leaving the control with a moved shape reports the start of a drag once per press;
    // leftButtonDown resets the flag.
    if (!FDragDropStarted) {
      FDragDropStarted = true;
      BeginDrag(true);
    }
    resize = false;
  }
  // A point handle too: the corner of a rounded rectangle or a projective text, a line's point.
  if (FHitInfo == htRotate || FHitInfo == htSwap || FHitInfo == htPoint || isResize(FHitInfo)) {
    openDragUndo();
    // Set on each step, not just the first, so the preview below also applies when the drag was
    // already running.
    if (isResize(FHitInfo)) resize = true;
  }
  if (FHitInfo == htShape) {
    if (in.Ctrl) {
      SetWindowsCursor(crSizeCopy);
    } else {
      SetWindowsCursor(vcl::crSizeAll);
      openDragUndo();
    }
  }
  if (!changed) return;
  // With Ctrl held the shapes stay in place and the outline moves. FDragPosDoc stays put as well,
  // so FDragDeltaDoc still holds the whole offset when leftButtonUp places the copy.
  if (in.Ctrl) {
    PaintDragBorders(previous);
    PaintDragBorders(FDragDeltaDoc);
    return;
  }
  if (resize && FDraggedShape && !FDraggedShape->GetPreview()) {
    // A shape being resized is shown as a preview. FIsRegenerate tells closeDragUndo to end that,
    // and it must be set after openDragUndo, which clears it.
    FDraggedShape->SetPreview(true);
    FIsRegenerate = true;
  }
  if (!FDragBordersDrawn) FAltKeyDown = in.Alt;
  if (page) {
    // Alt reverses the angle snapping, just as it does the grid.
    const bool snappedTurn = FHitInfo == htRotate && (GetStepAngle() > 0) != FAltKeyDown;
    for (int32_t i = 0; i < page->GetShapeCount(); ++i) {
      TdtpShape* s = page->GetShapes(i);
      if (!s->GetSelected() || !s->GetAllowSelect() || !s->GetVisible()) continue;
      TdtpShape::TUpdateGuard batch(*s);
      TdtpMatrix matrix;
      if (!snappedTurn) {
        // Without angle snapping the shape takes the step at once, so no lag is needed.
        s->ComputeDragTransform(FDragDeltaDoc, FAltKeyDown, matrix, FHitInfo);
        s->AcceptDragBorder();
        continue;
      }
      float& lag = turnLag(*this, *s);
      float turn = 0;
      const float angle = s->GetDocAngle();
      s->ComputeDragTransform(turnDelta(*s, FDragDeltaDoc, lag, turn), FAltKeyDown, matrix, FHitInfo);
      s->AcceptDragBorder();
      // What the shape did not take of the turn is carried over. If the pointer has turned 10
      // degrees and the shape took none, the lag is 10; after 8 more the turn is 18, and if the
      // shape now takes 15, a lag of 3 remains.
      lag = turn - std::remainder(s->GetDocAngle() - angle, 360.0f);
    }
  }
  // The shapes are where the pointer is: the next delta counts from here, and a repeat of the
  // same step is a change again.
  FDragPosDoc = TFloatPoint{FDragPosDoc.X + FDragDeltaDoc.X, FDragPosDoc.Y + FDragDeltaDoc.Y};
  FDragDeltaDoc = TFloatPoint{0, 0};
}

// Runs on moves without the left button: picks the cursor for what lies under the pointer and arms
// the shape's hint. It drops FDraggedShape, so a later drag needs a new press.
void TdtpDocument::hover(const TMouseInput& in) {
  FDraggedShape = nullptr;
  if (in.Right) return;
  TdtpShape* shape = nullptr;
  GetHitTestInfoAt(TPoint{in.X, in.Y}, FHitInfo, shape);
  TCursor cursor = GetCursor();
  if (FHitInfo == htShape)
    cursor = vcl::crHandPoint;
  else if (isResize(FHitInfo))
    cursor = CursorForHitInfo(shape, FHitInfo);
  else if (FHitInfo == htRotate)
    cursor = crRotation;
  else if (FHitInfo == htPoint)
    cursor = vcl::crSizeAll;
  SetWindowsCursor(cursor);
  if (FHitInfo == htShape) {
    // FHintShape is kept after a hint has gone, so a hint that timed out does not come back until
    // the pointer has left the shape.
    if (shape == FHintShape) return;
    // While the timer still runs, for a pending or a shown hint, the next shape's hint comes after
    // the shorter pause.
    const bool pending = FHintTimer && FHintTimer->GetEnabled();
    StartShapeHint(TPoint{in.X, in.Y}, shape, pending ? FHintShortPause : FHintPause);
  } else {
    FHintShape = nullptr;
    HideShapeHint();
  }
}

void TdtpDocument::MouseUp(vcl::TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  const TMouseInput in = DecodeMouseMessage(shift, x, y);
  FAltState = in.Alt;
  if (button != vcl::TMouseButton::mbLeft) {
    TsdBufferScrollbox::MouseUp(button, reportedShift(button, in), x, y);
    return;
  }
  leftButtonUp(in, reportedShift(button, in));
}

// Completes what the press began. Releases that belong to a double click or to a guide return
// early, before the base class hears of them.
void TdtpDocument::leftButtonUp(const TMouseInput& in, TShiftState reported) {
  // This release belongs to the double click, and must not be taken for the end of a drag.
  if (FWasDoubleClicking) {
    FWasDoubleClicking = false;
    DoDragClose(false);
    return;
  }
  TdtpPage* page = GetCurrentPage();
  if (FGuidesVisible && page && page->GetSelectedGuideIsMoving()) {
    page->FinishGuideMove(clientToPage(in.X, in.Y));
    return;
  }
  switch (FState) {
    case vsEdit:
      if (TdtpShape* edited = FEditedShape)
        callEditedShape([&] { edited->MouseUp(in.Left, in.Right, in.Shift, in.Ctrl, in.X, in.Y); });
      break;
    case vsInsert:
      // A release without movement leaves the insertion open. The outline then follows the pointer
      // with the button up, and the next release after a movement places the shape.
      if (!isZero(FDragDeltaDoc)) DoInsertClose(true);
      break;
    case vsSelect:
      // Cleared before the band is evaluated, so a plain click on empty ground ends with nothing
      // selected.
      ClearSelection();
      EndSelect(true);
      break;
    case vsDrag: {
      if (FHitInfo == htShape && in.Ctrl) {
        // The offset is saved first. Closing the drag without accepting it then leaves the
        // original shapes where they are.
        const TFloatPoint delta = FDragDeltaDoc;
        DoDragClose(false);
        // The copy is one step to undo.
        TUndoGuard step(*this);
        // The copy goes through XML text. The loop below moves whatever is selected afterwards, so
        // SelectionFromXmlString has to leave the new shapes selected; it ends at the first null.
        const std::string text = SelectionToXmlString();
        ClearSelection();
        SelectionFromXmlString(text);
        for (int32_t i = 0; TdtpShape* s = GetSelection(i); ++i) {
          s->SetLeft(s->GetLeft() + delta.X);
          s->SetTop(s->GetTop() + delta.Y);
        }
      } else {
        // In a live drag the shapes already stand at their final place, so there is just the drag
        // state to tidy up.
        FHitInfo = htNone;
        FDraggedShape = nullptr;
      }
      closeDragUndo();
      SetState(vsNone);
      if (TdtpShape* focused = GetFocusedShape()) DoShapeChanged(focused);
      break;
    }
    default:
      break;
  }
  TsdBufferScrollbox::MouseUp(vcl::TMouseButton::mbLeft, reported, in.X, in.Y);
}

// Editable shapes open for editing; others get their DblClick call. The mark set first makes
// leftButtonUp swallow the release that follows.
void TdtpDocument::leftDoubleClick(const TMouseInput& in) {
  FWasDoubleClicking = true;
  if (FState == vsEdit && FEditedShape) {
    TdtpShape* edited = FEditedShape;
    callEditedShape([&] { edited->MouseDblClick(in.Left, in.Right, in.Shift, in.Ctrl, in.X, in.Y); });
    return;
  }
  TdtpShape* shape = nullptr;
  GetHitTestInfoDblClickAt(TPoint{in.X, in.Y}, FHitInfo, shape);
  FDraggedShape = shape;
  if (!shape) return;
  if (!shape->GetAllowEdit() || FReadOnly) {
    shape->DblClick();
    FDraggedShape = nullptr;
  } else {
    StartEdit(shape);
  }
}

// Does no more than raise OnStartDrag; the argument has no effect.
void TdtpDocument::BeginDrag(bool immediate) {
  (void)immediate;
  if (OnStartDrag) OnStartDrag(this);
}

// ---------------------------------------------------------------------------------------------
// Dragging

void TdtpDocument::openDragUndo() {
  // Called on each drag step; the first call opens the undo step and later ones return at once, so
  // a whole drag is undone in one go.
  if (FIsUndoing) return;
  FIsUndoing = true;
  FIsRegenerate = false;
  BeginUndo();
}

void TdtpDocument::closeDragUndo() {
  if (!FIsUndoing) return;
  FIsUndoing = false;
  // MouseMove set the preview on the dragged shape, which is also the focused one because
  // StartDrag gives it the focus for handle drags. The preview ends before EndUndo, while the step
  // is still open.
  if (FIsRegenerate) {
    if (TdtpShape* focused = GetFocusedShape()) {
      focused->DropCacheDIB();
      focused->SetPreview(false);
    }
    FIsRegenerate = false;
  }
  EndUndo();
}

// One fixed shape is enough to hold back the whole selection, for dragging and for the arrow keys
// alike, so that shapes selected together do not drift apart.
bool TdtpDocument::selectionHasImmovable() const {
  const TdtpPage* page = GetCurrentPage();
  if (!page) return false;
  for (int32_t i = 0; i < page->GetShapeCount(); ++i) {
    const TdtpShape* s = page->GetShapes(i);
    if (s->GetSelected() && !s->GetAllowMove()) return true;
  }
  return false;
}

// Enters the drag state unless a move would involve a fixed shape; the caller has to test FState
// afterwards.
void TdtpDocument::StartDrag(TFloatPoint previousDelta) {
  if (FHitInfo != htShape) SetFocusedShape(FDraggedShape);
  if (FHitInfo == htShape && selectionHasImmovable()) {
    FHitInfo = htNone;
    return;
  }
  SetState(vsDrag);
  // Clears the lags of the previous drag, which would otherwise offset the first turn of this one.
  snappedTurns() = TSnappedTurns{this, {}};
  // The outline is drawn at the delta before the current move, because MouseMove erases it at
  // exactly that delta when Ctrl is held.
  PaintDragBorders(previousDelta);
}

// Draws the outlines in XOR mode, so a second call with the same delta removes them;
// FDragBordersDrawn records which of the two states holds.
void TdtpDocument::PaintDragBorders(TFloatPoint delta) {
  // Alt is sampled when an outline is about to appear and kept until it is erased. If the key
  // changed in between, the second drawing would not match the first.
  if (!FDragBordersDrawn) FAltKeyDown = FAltState;
  FDragBordersDrawn = !FDragBordersDrawn;
  TdtpPage* page = GetCurrentPage();
  if (!page) return;
  vcl::TCanvas& canvas = GetCanvas();
  bool any = false;
  for (int32_t i = 0; i < page->GetShapeCount(); ++i) {
    TdtpShape* s = page->GetShapes(i);
    if (!s->GetSelected() || !s->GetAllowSelect() || !s->GetVisible()) continue;
    TdtpMatrix matrix;
    s->ComputeDragTransform(delta, FAltKeyDown, matrix, FHitInfo);
    // Stored in the shape, where AcceptDragBorder can later apply it.
    s->SetDragTrans(matrix);
    canvas.GetPen().SetMode(vcl::pmXor);
    canvas.GetBrush().SetStyle(vcl::bsClear);
    s->PaintDragBorder(canvas);
    any = true;
  }
  if (any) SurfaceChanged(GetClientRect());
}

void TdtpDocument::AcceptDragBorders() {
  TdtpPage* page = GetCurrentPage();
  if (!page) return;
  for (int32_t i = 0; i < page->GetShapeCount(); ++i) {
    TdtpShape* s = page->GetShapes(i);
    if (s->GetSelected()) s->AcceptDragBorder();
  }
}

void TdtpDocument::DoDragClose(bool accept) {
  if (FState != vsDrag) return;
  // Reset first, so a nested call returns at the test above. FHitInfo, however, must last until
  // the outline has been erased, because the outline's shape depends on it.
  FState = vsNone;
  if (FDragBordersDrawn) PaintDragBorders(FDragDeltaDoc);
  if (accept) AcceptDragBorders();
  // A drag given up half-way (Escape, a state change) still closes its undo step.
  closeDragUndo();
  FHitInfo = htNone;
  FDraggedShape = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Rubber band

void TdtpDocument::DrawSelectRect(TFloatPoint delta) {
  // XOR again: a second call with the same delta wipes the band.
  const TRect r = DocRectToScreen(FDragPosDoc, delta);
  vcl::TCanvas& canvas = GetCanvas();
  canvas.GetPen().SetColor(FHandleColor);
  canvas.GetPen().SetStyle(vcl::psDot);
  canvas.GetPen().SetWidth(1);
  canvas.GetPen().SetMode(vcl::pmXor);
  canvas.GetBrush().SetStyle(vcl::bsClear);
  canvas.Rectangle(r);
  SurfaceChanged(inflated(normalized(r), 1));
}

// Removes the band and, if accepted, selects by it. The product of both sides must differ from
// zero, so a click or a band without width or height selects nothing.
void TdtpDocument::EndSelect(bool accept) {
  if (FState == vsSelect) DrawSelectRect(FDragDeltaDoc);
  FState = vsNone;
  if (accept && FDragDeltaDoc.X * FDragDeltaDoc.Y != 0) SelectByRect();
}

void TdtpDocument::SelectByRect() {
  TdtpPage* page = GetCurrentPage();
  if (!page) return;
  // The band may have been drawn in any direction.
  const TRect r = normalized(DocRectToScreen(FDragPosDoc, FDragDeltaDoc));
  TUpdateGuard update(*this);
  for (int32_t i = 0; i < page->GetShapeCount(); ++i) {
    TdtpShape* s = page->GetShapes(i);
    // Sets the state both ways: shapes the band does not touch are deselected.
    if (s->GetAllowSelect() && s->GetVisible()) s->SetSelected(s->IntersectWithRect(r));
  }
  // With nothing selected this passes null and so takes the focus away.
  SetFocusedShape(GetSelection(0));
}

// ---------------------------------------------------------------------------------------------
// Insertion

// The keys that follow an insert command (Escape, the arrows) are the page view's.
void TdtpDocument::InsertShapeByClick(std::unique_ptr<TdtpShape> shape) {
  SetFocus();
  StartInsert(std::move(shape), imBySingleClick);
}

void TdtpDocument::InsertShapeByDrag(std::unique_ptr<TdtpShape> shape) {
  SetFocus();
  StartInsert(std::move(shape), imByRectangle);
}

// Takes ownership of the shape and waits for the press that places it. An open edit is accepted
// and an earlier waiting shape dropped, even if the new shape is null.
void TdtpDocument::StartInsert(std::unique_ptr<TdtpShape> shape, TdtpInsertModeType mode) {
  CheckNotWorking();
  if (FState == vsEdit) DoEditClose(true);
  if (FInsertShape) DoInsertClose(false);
  if (!shape) return;
  // The holder owns the shape and FInsertShape is a plain pointer to it, so the two must be set
  // and cleared together.
  FInsertShapeHolder = std::move(shape);
  FInsertShape = FInsertShapeHolder.get();
  ClearSelection();
  SetState(vsBeforeInsert);
  FInsertMode = mode;
  // Makes MouseMove snap the pointer like a dragged bottom right corner. It must follow SetState,
  // since closing a running drag there resets FHitInfo.
  FHitInfo = htRB;
  if (OnShapeInsertStart) OnShapeInsertStart(this, FInsertShape);
}

void TdtpDocument::DrawInsertRect(TFloatPoint delta) {
  if (!FInsertShape) return;
  TRect r = DocRectToScreen(FDragPosDoc, delta);
  const float w = FInsertShape->GetDocWidth(), h = FInsertShape->GetDocHeight();
  if (FInsertShape->GetPreserveAspect() && w != 0 && h != 0) {
    const double width = r.Right - r.Left, height = r.Bottom - r.Top;
    // The smaller scale fits the shape inside the band. A 40 by 20 shape in a band of 100 by 30
    // dots has scales 2.5 and 1.5 and is drawn 60 by 30; the signs keep the direction of the drag.
    const double s = std::min(std::fabs(width / w), std::fabs(height / h));
    r.Right = r.Left + signOf(width) * static_cast<int32_t>(std::nearbyint(s * w));
    r.Bottom = r.Top + signOf(height) * static_cast<int32_t>(std::nearbyint(s * h));
  }
  FInsertShape->PaintInsertBorder(GetCanvas(), r, FHandleColor);
  SurfaceChanged(inflated(normalized(r), 2));
}

// Hands the shape its place in page coordinates. Without a movement it keeps its own size with the
// top left corner at the press, otherwise the dragged rectangle is used.
void TdtpDocument::ApplyInsertRect() {
  if (!FInsertShape) return;
  const TdtpPage* page = GetCurrentPage();
  const float left = FDragPosDoc.X - (page ? page->GetDocLeft() : 0);
  const float top = FDragPosDoc.Y - (page ? page->GetDocTop() : 0);
  TFloatRect rect{left, top, left + FInsertShape->GetDocWidth(), top + FInsertShape->GetDocHeight()};
  if (!isZero(FDragDeltaDoc)) rect = TFloatRect{left, top, left + FDragDeltaDoc.X, top + FDragDeltaDoc.Y};
  FInsertShape->AcceptInsertBorder(rect);
}

// Ends an insertion. An accepted shape goes to the document, a refused one is reported and freed;
// accepting without a current page counts as refusing.
void TdtpDocument::DoInsertClose(bool accept) {
  if (FState == vsInsert) DrawInsertRect(FDragDeltaDoc);
  if (FState == vsInsert || FState == vsBeforeInsert) FState = vsNone;
  TdtpPage* page = GetCurrentPage();
  if (FInsertShape && accept && page) {
    ApplyInsertRect();
    TdtpShape* shape = FInsertShape;
    // Cleared before ShapeAdd and the handlers run, so that an insertion they start is not
    // mistaken for this one.
    FInsertShape = nullptr;
    // A drawing and its insertion are one undo step: the group opened here is continued by the
    // one the drawing's editing opens, which closes it when the editing ends.
    const bool drawing = shape->InheritsFrom("TdtpFreehandShape");
    std::optional<TUndoGuard> step;
    if (drawing) step.emplace(*this);
    ShapeAdd(std::move(FInsertShapeHolder));
    DoShapeInsertClosed(shape);
    // The handler may have taken the shape away again.
    if (page == GetCurrentPage() && page->ShapeIndexOf(shape) >= 0) {
      shape->Regenerate();
      shape->SetSelected(true);
      if (drawing) StartEdit(shape);
    }
  } else if (FInsertShape) {
    // Held in a local variable, so the shape lives through both notifications and is freed at the
    // end of the block. The null passed to the first says that nothing was inserted.
    std::unique_ptr<TdtpShape> shape = std::move(FInsertShapeHolder);
    FInsertShape = nullptr;
    DoShapeInsertClosed(nullptr);
    DoShapeDestroy(shape.get());
  }
  FDraggedShape = nullptr;
}

// ---------------------------------------------------------------------------------------------
// In-place editing

void TdtpDocument::RunAfterShapeHandler(std::function<void()> action) {
  // Runs the action now, or after the edited shape's running method has returned. A null action
  // adds nothing and just works off the queue, which is how callEditedShape uses it.
  if (action) FAfterShapeHandler.push_back(std::move(action));
  if (FShapeHandlerDepth > 0) return;
  while (!FAfterShapeHandler.empty()) {
    // The batch is taken out before it runs, so an action that queues another one does not change
    // the vector being walked; the outer loop picks up what was added.
    std::vector<std::function<void()>> due = std::move(FAfterShapeHandler);
    FAfterShapeHandler.clear();
    for (auto& f : due) f();
  }
}

// Null just forgets the edited shape. Otherwise the state is set before Edit is called, so the
// shape opens its editor with the document already in vsEdit.
void TdtpDocument::StartEdit(TdtpShape* shape) {
  FEditedShape = shape;
  if (!shape) return;
  SetState(vsEdit);
  shape->Edit();
  if (OnShapeEditStart) OnShapeEditStart(this, shape);
}

void TdtpDocument::DoEditClose(bool accept) {
  // The state goes back first, so neither the handler nor the shape's closing code finds the
  // document still editing.
  if (FState == vsEdit) SetState(vsNone);
  TdtpShape* shape = FEditedShape;
  if (!shape) return;
  // Cleared first: a shape closing its editor may call back here.
  FEditedShape = nullptr;
  DoShapeEditClosed(shape);
  shape->EditClose(accept);
}

// ---------------------------------------------------------------------------------------------
// Hit tests and cursors

void TdtpDocument::GetHitTestInfoAt(TPoint pos, THitTestInfo& hit, TdtpShape*& shape) {
  // Handles of selected shapes are tried before the bodies, so a handle stays within reach even
  // where another shape lies over it. In a read-only document nothing is hit.
  hit = htNone;
  shape = nullptr;
  TdtpPage* page = GetCurrentPage();
  if (FReadOnly || !page) return;
  const auto shown = [](const TdtpShape* s) { return s->GetAllowSelect() && s->GetVisible(); };
  if (handleHit(*page, pos, [&](const TdtpShape* s) { return s->GetSelected() && shown(s); }, hit, shape))
    return;
  firstHit(*page, shown, [&](TdtpShape* s, TdtpShape*&) { return s->GetHitTestInfoAt(pos); }, hit, shape);
}

void TdtpDocument::GetHitTestInfoDblClickAt(TPoint pos, THitTestInfo& hit, TdtpShape*& shape) {
  hit = htNone;
  shape = nullptr;
  TdtpPage* page = GetCurrentPage();
  if (FReadOnly || !page) return;
  if (handleHit(*page, pos, [](const TdtpShape* s) { return s->GetSelected(); }, hit, shape)) return;
  firstHit(
      *page, [](const TdtpShape* s) { return s->GetAllowSelect(); },
      [&](TdtpShape* s, TdtpShape*& found) {
        // Cleared so that the probe has to name the shape itself, which may be a child; if it
        // names none, the search goes on.
        found = nullptr;
        return s->GetHitTestInfoDblClickAt(pos, found);
      },
      hit, shape);
}

// Like GetHitTestInfoAt, except that the second pass also tries shapes that cannot be selected or
// are not visible.
void TdtpDocument::GetHitTestInfoAtNew(TPoint pos, THitTestInfo& hit, TdtpShape*& shape) {
  hit = htNone;
  shape = nullptr;
  TdtpPage* page = GetCurrentPage();
  if (FReadOnly || !page) return;
  if (handleHit(*page, pos, [](const TdtpShape* s) { return s->GetSelected(); }, hit, shape)) return;
  firstHit(
      *page, [](const TdtpShape*) { return true; },
      [&](TdtpShape* s, TdtpShape*&) { return s->GetHitTestInfoAt(pos); }, hit, shape);
}

TCursor TdtpDocument::CursorForHitInfo(const TdtpShape* shape, THitTestInfo hit) const {
  if (shape && isResize(hit)) {
    // Integer division towards zero, as the handle cycle is counted.
    const int32_t steps = static_cast<int32_t>(std::nearbyint(shape->GetDocAngle() + 22.5)) / 45 % 8;
    // Steps round the eight handles by the shape's rotation in eighths of a turn: 90 degrees gives
    // 112 / 45 = 2 steps. A negative angle can make the first remainder negative; adding 8 before
    // the second one turns -1 into 7.
    const int32_t index = ((static_cast<int32_t>(hit) - static_cast<int32_t>(htLT) + steps) % 8 + 8) % 8;
    hit = static_cast<THitTestInfo>(static_cast<int32_t>(htLT) + index);
  }
  switch (hit) {
    case htLT:
    case htRB:
      return vcl::crSizeNWSE;
    case htLeft:
    case htRight:
      return vcl::crSizeWE;
    case htLB:
    case htRT:
      return vcl::crSizeNESW;
    case htBottom:
    case htTop:
      return vcl::crSizeNS;
    default:
      return GetCursor();
  }
}

// ---------------------------------------------------------------------------------------------
// Hints

void TdtpDocument::StartShapeHint(TPoint pos, TdtpShape* shape, int32_t delay) {
  // Stops the previous hint and arms the timer for this shape; a shape that has no hint to show
  // leaves the timer off.
  HideShapeHint();
  if (!shape || !shape->GetShowHint() || shape->GetHint().empty()) return;
  FHintShape = shape;
  FHintPos = pos;
  if (!FHintTimer) {
    FHintTimer = std::make_unique<vcl::TTimer>(*this);
    FHintTimer->SetEnabled(false);
    // One timer serves the pending and the shown hint; a tick never frees the timer it runs on.
    FHintTimer->OnTimer = [this](vcl::TTimer*) {
      // The first tick shows the hint and ShowShapeHint sets the time it may stay; the second tick
      // hides it and stops the timer.
      if (FHintShown)
        HideShapeHint();
      else
        ShowShapeHint();
    };
  }
  FHintShown = false;
  // At least 1, because an interval of 0 would keep the timer from firing and a negative delay
  // would become a huge unsigned number.
  FHintTimer->SetInterval(static_cast<uint32_t>(std::max(delay, 1)));
  FHintTimer->SetEnabled(true);
}

void TdtpDocument::ShowShapeHint() {
  if (!FHintShape || !FHintTimer || !FHintTimer->GetEnabled()) return;
  // Placed a little below the pointer, so that the pointer does not cover the text.
  ActivateHint(FHintShape->GetHint(), TPoint{FHintPos.X, FHintPos.Y + 24});
  FHintShown = true;
  FHintTimer->SetInterval(static_cast<uint32_t>(std::max(FHintHidePause, 1)));
}

// Leaves FHintShape alone, because hover uses it to recognise the shape it has already served.
void TdtpDocument::HideShapeHint() {
  if (FHintShown) CancelHint();
  FHintShown = false;
  if (FHintTimer) FHintTimer->SetEnabled(false);
}

// ---------------------------------------------------------------------------------------------
// Keys

void TdtpDocument::cancelInsertByKey() {
  // Goes further than its name: SetState also abandons a drag or a rubber band, and KeyDown comes
  // here for Escape whenever no shape is being edited. The second step drops a shape still held in
  // another state.
  SetState(vsNone);
  if (FInsertShape) DoInsertClose(false);
  SetWindowsCursor(vcl::crDefault);
}

// The edited shape gets the key first and alone. Without FAllowKeyInput, Escape still cancels a
// waiting insertion, and the keys go on to the base class.
void TdtpDocument::KeyDown(vcl::TKey& key, TShiftState shift) {
  if (FAllowKeyInput) {
    if (FState == vsEdit && FEditedShape) {
      TdtpShape* edited = FEditedShape;
      callEditedShape([&] { edited->KeyDown(key, shift); });
      return;
    }
    if (key == vcl::VK_ESCAPE) {
      cancelInsertByKey();
    } else if (key == vcl::VK_F2) {
      // A shape that may not be edited stays closed, as it does for a double click.
      TdtpShape* first = GetSelection(0);
      if (first && first->GetAllowEdit() && !FReadOnly) StartEdit(first);
    } else if (key == vcl::VK_F5) {
      if (TdtpPage* page = GetCurrentPage()) page->Regenerate();
    } else if (key >= vcl::VK_LEFT && key <= vcl::VK_DOWN) {
      // The four arrow keys have consecutive codes from left to down. With a fixed shape selected
      // they end here and do not reach the base class.
      if (selectionHasImmovable()) return;
    }
  } else if (key == vcl::VK_ESCAPE && FState == vsBeforeInsert) {
    cancelInsertByKey();
  }
  TsdBufferScrollbox::KeyDown(key, shift);
}

void TdtpDocument::KeyPress(char16_t& key) {
  if (FAllowKeyInput) {
    if (FState == vsEdit && FEditedShape) {
      TdtpShape* edited = FEditedShape;
      callEditedShape([&] { edited->KeyPress(key); });
      return;
    }
    if (key == vcl::chCtrlC || key == vcl::chCtrlV || key == vcl::chCtrlX) {
      const char16_t k = key;
      // Zero marks the key as used, so the control character is not handled a second time.
      key = 0;
      if (k == vcl::chCtrlC)
        Copy();
      else if (k == vcl::chCtrlV)
        Paste();
      else
        Cut();
      return;
    }
  }
  TsdBufferScrollbox::KeyPress(key);
}

void TdtpDocument::KeyUp(vcl::TKey& key, TShiftState shift) {
  if (FAllowKeyInput && FState == vsEdit && FEditedShape) {
    TdtpShape* edited = FEditedShape;
    callEditedShape([&] { edited->KeyUp(key, shift); });
    return;
  }
  TsdBufferScrollbox::KeyUp(key, shift);
}

// Delivers the left button release that a modal window kept from the control. No modifier keys are
// passed, so a pending drag ends as a plain move and not as a Ctrl copy.
void TdtpDocument::ReleasePressAfterModal() {
  gr32::TPoint at;
  if (GetClientCursorPos(at)) MouseUp(vcl::TMouseButton::mbLeft, 0, at.X, at.Y);
}

// ---------------------------------------------------------------------------------------------
// Posted messages

void TdtpDocument::PostAutoDeleteShape(TdtpShape* shape) {
  // Posts a request to remove the shape later, so that the shape's own code can finish first. The
  // message carries the session number and not a pointer: if the shape is gone by then, the search
  // finds nothing.
  if (!shape || shape->GetDocument() != this || shape->GetSessionRef() <= 0) return;
  PostMessage(cAutoDeleteShapeMessage, static_cast<uintptr_t>(shape->GetSessionRef()), 0);
}

void TdtpDocument::WndProc(vcl::TMessage& msg) {
  if (msg.Msg == cAutoDeleteShapeMessage) {
    WMAutoDeleteShape(msg);
    return;
  }
  TsdBufferScrollbox::WndProc(msg);
}

void TdtpDocument::WMAutoDeleteShape(vcl::TMessage& msg) {
  // The setting is tested when the message arrives, so switching it off also stops requests
  // already posted.
  if (!FAutoDeleteShape) return;
  // The parameter is as wide as a pointer; a value above the 32-bit range would be cut by the cast
  // and could match another shape.
  if (msg.WParam == 0 || msg.WParam > static_cast<uintptr_t>(INT32_MAX)) return;
  const auto ref = static_cast<int32_t>(msg.WParam);
  TdtpPage* page = GetCurrentPage();
  if (!page) return;
  for (int32_t i = 0; i < page->GetShapeCount(); ++i) {
    TdtpShape* s = page->GetShapes(i);
    if (s->GetSessionRef() == ref) {
      ShapeRemove(s);
      // Leaves at once, because the removal has changed the list the loop is walking.
      return;
    }
  }
}

}  // namespace vistrel
