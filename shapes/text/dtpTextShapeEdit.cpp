// In-place editing of a text shape: the line editor bound to the text, caret and selection
// geometry, mouse placement, the blinking caret, the selection hatch and the dotted edit border.
#include "shapes/text/dtpTextShape.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "docengine/model/dtpShapeDocument.h"
#include "platform/vcl/Canvas.h"
#include "shapes/text/dtpBorderPainter.h"
#include "shapes/text/dtpLineEdit.h"

namespace vistrel {

namespace {

constexpr uint32_t cCaretInterval = 400;  // ms
constexpr vcl::TColor cCaretColor = 0x800000;  // navy
constexpr int32_t cCaretWidth = 2;
constexpr float cEditCurb = 2.0f;  // mm, room for the edit border outside the box

// Halves go to the even neighbour in the default rounding mode, so 2.5 gives 2 and 3.5 gives 4.
TPoint roundedPoint(TFloatPoint p) {
  return TPoint{static_cast<int32_t>(std::nearbyint(p.X)), static_cast<int32_t>(std::nearbyint(p.Y))};
}

// A value as a whole number the way caret positions are compared: the integer part, one more
// when the fraction is at least one half.
int64_t wholeNumber(double v) {
  // 2.5 gives 3 and 2.4 gives 2. Below zero the fraction v - t is negative and adds nothing, so
  // -1.7 gives -1.
  const double t = std::trunc(v);
  return static_cast<int64_t>(t) + (v - t >= 0.5 ? 1 : 0);
}

}  // namespace

// The value is stored unchecked; paintSelection tests the range against the text before it indexes
// anything.
void TdtpTextBaseShape::SetSelStart(int32_t value) {
  if (value == FSelStart) return;
  FSelStart = value;
  Invalidate();
}

void TdtpTextBaseShape::SetSelLength(int32_t value) {
  if (value == FSelLength) return;
  FSelLength = value;
  Invalidate();
}

void TdtpTextBaseShape::SetCaretIndex(int32_t value) {
  if (value == FCaretIndex) return;
  FCaretIndex = value;
  Invalidate();
}

// Replaces the editor's text from the shape's side. The caret is read first and set again last,
// after the handler is back, so a caret change the editor reports still reaches the shape.
void TdtpTextBaseShape::syncLineEditText() {
  if (!FLineEdit) return;
  const int32_t caret = FLineEdit->GetCaretIndex();
  auto changed = std::move(FLineEdit->OnChanged);
  // A moved-from std::function has an unspecified state, so it is emptied explicitly. While it is
  // empty, SetText below cannot come back through LineEditChanged into the shape's own SetText.
  FLineEdit->OnChanged = nullptr;
  FLineEdit->SetText(FText);
  FLineEdit->OnChanged = std::move(changed);
  FLineEdit->SetCaretIndex(caret);
}

void TdtpTextBaseShape::Edit() {
  // Taken before the permission check, so a cancel that follows a refused edit puts back the
  // current text and not that of an earlier edit.
  FBackupText = FText;
  IdtpShapeDocument* doc = GetDocument();
  if (!GetAllowEdit()) {
    if (doc) doc->DoEditClose(false);
    return;
  }
  UpdateCaretPositions();
  if (!FCaretTimer && doc) {
    FCaretTimer = doc->CreateTimer();
    FCaretTimer->SetInterval(cCaretInterval);
    FCaretTimer->OnTimer = [this](vcl::TTimer*) { CaretTimerTick(); };
    // A new timer starts with the caret hidden; the first tick, 400 ms later, shows it.
    FCaretBlinkState = false;
  }
  if (!FLineEdit) {
    FLineEdit = std::make_unique<TdtpLineEdit>();
    // Single-line texts get no hook, so LineEditCaretPosition serves multi-line texts alone.
    if (FMultiLine)
      FLineEdit->OnCaretPosition = [this](TdtpLineEdit* sender, int32_t a, vcl::TKey key) {
        return LineEditCaretPosition(sender, a, key);
      };
    FLineEdit->SetText(FText);
    // Bound after the text is filled in, so the filling cannot reach LineEditChanged, but before
    // SelectAll, so that a selection the editor reports does reach the shape.
    FLineEdit->OnChanged = [this](TdtpLineEdit* sender) { LineEditChanged(sender); };
    FLineEdit->SelectAll();
    FAllSelected = true;
  }
  Invalidate();
  if (doc) doc->SetFocus();
}

// Accepting needs no copy, because LineEditChanged has already written each reported change into
// the shape; only a cancel has to put the backup text back. Dropping the timer stops the blinking.
void TdtpTextBaseShape::EditClose(bool accept) {
  if (!accept) SetText(FBackupText);
  FCaretTimer.reset();
  FLineEdit.reset();
  Invalidate();
}

// Keys that end the edit go to the document rather than to EditClose directly, and the method
// returns at once, since the close may destroy the editor. Tab and Return accept here, so they
// never reach the editor's ProcessKeyDown.
void TdtpTextBaseShape::KeyDown(vcl::TKey& key, vcl::TShiftState shift) {
  IdtpShapeDocument* doc = GetDocument();
  switch (key) {
    case vcl::VK_CANCEL:
    case vcl::VK_ESCAPE:
      if (doc) doc->DoEditClose(false);
      return;
    case vcl::VK_TAB:
    case vcl::VK_RETURN:
    case vcl::VK_EXECUTE:
    case vcl::VK_F2:
      if (doc) doc->DoEditClose(true);
      return;
    default:
      if (FLineEdit) FLineEdit->ProcessKeyDown(key, shift);
  }
}

void TdtpTextBaseShape::KeyPress(char16_t& key) {
  if (FLineEdit) FLineEdit->ProcessKeyPress(key);
}

void TdtpTextBaseShape::KeyUp(vcl::TKey& key, vcl::TShiftState shift) {
  if (FLineEdit) FLineEdit->ProcessKeyUp(key, shift);
}

// The text goes first, so that selection and caret refer to the new characters. The caret points
// are rebuilt last, from the text that is then in place.
void TdtpTextBaseShape::LineEditChanged(TdtpLineEdit* sender) {
  SetText(sender->GetText());
  SetSelStart(sender->GetSelStart());
  SetSelLength(sender->GetSelLength());
  SetCaretIndex(sender->GetCaretIndex());
  UpdateCaretPositions();
}

// Gives the index of the line a 0-based caret position belongs to, or -1 outside the list.
// GetSpans turns -1 into nil, so callers need no range check of their own.
int32_t TdtpTextBaseShape::caretSpan(int32_t index) const {
  return index >= 0 && static_cast<size_t>(index) < FCaretSpans.size() ? FCaretSpans[static_cast<size_t>(index)] : -1;
}

int32_t TdtpTextBaseShape::LineEditCaretPosition(TdtpLineEdit* sender, int32_t a, vcl::TKey key) {
  (void)sender;
  const int32_t length = static_cast<int32_t>(FText.size());
  a = std::clamp(a, 0, length);
  const int32_t k = caretSpan(a);
  const TdtpTextSpan* s = GetSpans(k);
  switch (key) {
    case vcl::VK_END:
      // Spans count from 1 and the caret from 0, hence the - 1. A span at position 5 with 3
      // characters has its End at 4 + 3 = 7 and its Home at 4.
      return s ? s->GetCharPos() - 1 + s->GetCharCount() : a;
    case vcl::VK_HOME:
      return s ? s->GetCharPos() - 1 : a;
    case vcl::VK_LEFT:
      // After the single step, positions that belong to no line (a negative span) are passed over.
      // The walk stops at 0 here, and at the text's length for the right key, even if that
      // position has no line either.
      a = std::max(a - 1, 0);
      while (a > 0 && caretSpan(a) < 0) --a;
      return a;
    case vcl::VK_RIGHT:
      a = std::min(a + 1, length);
      while (a < length && caretSpan(a) < 0) ++a;
      return a;
    case vcl::VK_UP:
    case vcl::VK_DOWN: {
      // On the first line k - 1 is -1, and on the last k + 1 is past the list; both give nil and
      // the caret stays where it is.
      const TdtpTextSpan* next = s ? GetSpans(key == vcl::VK_UP ? k - 1 : k + 1) : nullptr;
      if (!next) return a;
      // A non-nil s means that a lies within FCaretSpans. Indexing the points with it relies on
      // FCaretPositions being as long as that list.
      const float x = FCaretPositions[static_cast<size_t>(a)].X;
      int32_t best = -1;
      float bestDistance = 0;
      const int32_t first = next->GetCharPos() - 1;
      // Runs one past the characters, so the point after the line's last one can be chosen too.
      // With equal distances the earlier position wins, because only a smaller distance replaces
      // it.
      for (int32_t i = first; i <= first + next->GetCharCount() && i <= length; ++i) {
        if (i < 0) continue;
        const float d = std::fabs(FCaretPositions[static_cast<size_t>(i)].X - x);
        if (best < 0 || d < bestDistance) {
          best = i;
          bestDistance = d;
        }
      }
      return best < 0 ? a : best;
    }
    default:
      return a;
  }
}

int32_t TdtpTextBaseShape::CharIndexAt(int32_t x, int32_t y) {
  if (!GetIsEditing()) return -1;
  const TFloatPoint p = ScreenToShape(TPoint{x, y});
  const float c = GetLineSpacing();
  const int32_t positions = static_cast<int32_t>(FCaretPositions.size());
  for (const auto& span : FSpans) {
    // Spans are tried in list order and the first whose lower edge lies below the point is taken,
    // so a point above the first line also lands on that line.
    if (!(span->GetTop() + c > p.Y)) continue;
    // The span's own first caret position, whatever breaks or blanks lie before it.
    const int32_t first = std::max(span->GetCharPos() - 1, 0);
    if (p.X > span->GetWidth()) return first + span->GetCharCount();
    int32_t i = first;
    // Moves at most one position per character, comparing whole mm. With carets at 0, 2.2 and 4.4
    // and the point at 2.4, the first step goes from 0 to 1; there both round to 2 and i stays.
    for (int32_t n = 0; n < span->GetCharCount(); ++n) {
      if (i < 0 || i >= positions) break;
      const int64_t caretX = wholeNumber(FCaretPositions[static_cast<size_t>(i)].X);
      const int64_t pointX = wholeNumber(p.X);
      if (pointX < caretX)
        i = std::max(i - 1, first);
      else if (pointX > caretX)
        ++i;
    }
    return i;
  }
  return -1;
}

void TdtpTextBaseShape::MouseDown(bool left, bool right, bool shift, bool ctrl, int32_t x, int32_t y) {
  (void)right, (void)shift, (void)ctrl;
  if (!GetIsEditing() || !FLineEdit) return;
  // Tested before the button, so a press of any button outside the shape accepts the edit. Nothing
  // touches the editor after that call, as it may be gone.
  if (GetHitTestInfoAt(TPoint{x, y}) == htNone) {
    if (IdtpShapeDocument* doc = GetDocument()) doc->DoEditClose(true);
    return;
  }
  if (!left) return;
  auto changed = std::move(FLineEdit->OnChanged);
  // The handler is off while text, selection and caret pass through intermediate states; the
  // single LineEditChanged call at the end hands the shape the final one.
  FLineEdit->OnChanged = nullptr;
  FLineEdit->SetText(FText);
  FLineEdit->SetSelStart(0);
  FLineEdit->SetSelLength(0);
  const int32_t length = static_cast<int32_t>(FLineEdit->GetText().size());
  // Below the last line CharIndexAt answers -1. The editor then keeps its own caret, and
  // LineEditChanged copies that over the -1 stored here.
  SetCaretIndex(std::min(CharIndexAt(x, y), length));
  if (FCaretIndex != -1) FLineEdit->SetCaretIndex(FCaretIndex);
  FLineEdit->OnChanged = std::move(changed);
  LineEditChanged(FLineEdit.get());
}

void TdtpTextBaseShape::MouseMove(bool left, bool right, bool shift, bool ctrl, int32_t x, int32_t y) {
  (void)right, (void)shift, (void)ctrl;
  IdtpShapeDocument* doc = GetDocument();
  if (!GetIsEditing() || !FLineEdit || !doc) return;
  if (GetHitTestInfoAt(TPoint{x, y}) == htNone) {
    doc->SetScreenCursor(vcl::crDefault);
  } else if (vcl::GetScreenCursor() != vcl::crIBeam) {
    doc->SetScreenCursor(vcl::crIBeam);
  }
  if (!left) return;
  // The select-all of a fresh edit survives the click that started it.
  if (FAllSelected) {
    // Only the first move with the left button held is dropped; the next one drags.
    FAllSelected = false;
    return;
  }
  const int32_t target = CharIndexAt(x, y);
  if (target >= 0) FLineEdit->MoveCaret(target, true);
}

void TdtpTextBaseShape::MouseDblClick(bool left, bool right, bool shift, bool ctrl, int32_t x, int32_t y) {
  (void)right, (void)shift, (void)ctrl, (void)x, (void)y;
  if (left && FLineEdit) FLineEdit->SelectAll();
}

bool TdtpTextBaseShape::caretLine(TPoint& from, TPoint& to) {
  if (FCaretIndex < 0 || static_cast<size_t>(FCaretIndex) >= FCaretPositions.size()) return false;
  TFloatPoint p = FCaretPositions[static_cast<size_t>(FCaretIndex)];
  // Caret points are kept unmirrored, so X is flipped within the width: at a width of 50 mm, 12
  // becomes 38. paintSelection does the same for its corners.
  if (GetMirrored()) p.X = FDocWidth - p.X;
  const float c = GetLineSpacing();
  from = roundedPoint(ShapeToScreen(p));
  to = roundedPoint(ShapeToScreen(TFloatPoint{p.X, p.Y + c}));
  return true;
}

void TdtpTextBaseShape::CaretTimerTick() {
  // The tick only flips the state and asks for a repaint; PaintSelectionBorder draws the caret
  // when the state is true.
  FCaretBlinkState = !FCaretBlinkState;
  TPoint a, b;
  IdtpShapeDocument* doc = GetDocument();
  if (!doc || !caretLine(a, b)) return;
  // The pen's width reaches past both ends of the line.
  const int32_t m = cCaretWidth;
  // A line from (100, 40) to (100, 60) repaints 98, 38, 103, 63. Minimum and maximum are needed
  // because the line may run in any direction on screen.
  doc->InvalidateScreenRect(
      TRect{std::min(a.X, b.X) - m, std::min(a.Y, b.Y) - m, std::max(a.X, b.X) + m + 1, std::max(a.Y, b.Y) + m + 1});
}

void TdtpTextBaseShape::paintCaret(vcl::TCanvas& canvas) {
  TPoint a, b;
  if (!caretLine(a, b)) return;
  vcl::TPen& pen = canvas.GetPen();
  // paintSelection may have left this pen clear and in copy mode, so each property is set again;
  // with a clear pen the caret would not show.
  pen.SetStyle(vcl::psSolid);
  // Over white, not-xor gives the pen's navy; over black it gives the inverse of navy, so the
  // caret shows on both.
  pen.SetMode(vcl::pmNotXor);
  pen.SetColor(cCaretColor);
  pen.SetWidth(cCaretWidth);
  canvas.MoveTo(a.X, a.Y);
  canvas.LineTo(b.X, b.Y);
}

void TdtpTextBaseShape::paintSelection(vcl::TCanvas& canvas) {
  const int32_t length = static_cast<int32_t>(FText.size());
  if (!(FSelStart >= 0 && FSelStart < length && FSelLength > 0 && FSelStart + FSelLength <= length)) return;
  // There must be a point for each character and one after the last, or the indexing below would
  // run past the list.
  if (FCaretPositions.size() < static_cast<size_t>(length) + 1) return;
  const float c = GetLineSpacing();
  vcl::TBrush& brush = canvas.GetBrush();
  brush.SetStyle(vcl::bsDiagCross);
  brush.SetColor(vcl::clGray);
  canvas.GetPen().SetStyle(vcl::psClear);
  canvas.GetPen().SetMode(vcl::pmCopy);
  const auto mirrored = [&](float x) { return GetMirrored() ? FDocWidth - x : x; };
  const int32_t last = FSelStart + FSelLength;
  int32_t runStart = FSelStart;
  // Cuts the selection into runs on one line and hatches each as a quad. With spans 0, 0, 0, 1, 1,
  // 1 and positions 0 to 5 selected, the runs are 0 to 2 and 3 to 5. The test of i == last comes
  // first, so i + 1 never passes the text's length.
  for (int32_t i = FSelStart; i <= last; ++i) {
    const bool runEnds = i == last || FCaretSpans[static_cast<size_t>(i + 1)] != FCaretSpans[static_cast<size_t>(runStart)];
    if (!runEnds) continue;
    const int32_t span = FCaretSpans[static_cast<size_t>(runStart)];
    // Skips runs without width, positions that belong to no line, and a run whose last character
    // is a CR.
    if (i - runStart >= 1 && span >= 0 && FText[static_cast<size_t>(i - 1)] != u'\r') {
      const TFloatPoint p0 = FCaretPositions[static_cast<size_t>(runStart)];
      const float x0 = mirrored(p0.X), x1 = mirrored(FCaretPositions[static_cast<size_t>(i)].X);
      const TPoint quad[4] = {roundedPoint(ShapeToScreen({x0, p0.Y})), roundedPoint(ShapeToScreen({x1, p0.Y})),
                              roundedPoint(ShapeToScreen({x1, p0.Y + c})), roundedPoint(ShapeToScreen({x0, p0.Y + c}))};
      canvas.Polygon(quad, 4);
    }
    runStart = i + 1;
  }
}

void TdtpTextBaseShape::PaintSelectionBorder(vcl::TCanvas& canvas) {
  if (!GetIsEditing()) {
    TdtpEffectShape::PaintSelectionBorder(canvas);
    return;
  }
  if (FPaintEditBorder) {
    if (!FEditBorder) CreateEditBorder();
    FEditBorder->PaintBorder(canvas);
  }
  paintSelection(canvas);
  // The caret blinks by its rectangle being painted again from the timer.
  if (FCaretBlinkState) paintCaret(canvas);
}

void TdtpTextBaseShape::CreateEditBorder() {
  if (!FEditBorder) {
    FEditBorder = std::make_unique<TdtpBorderPainter>();
    // A curb already wider than 2 mm is kept; a smaller one grows to make room for the border
    // outside the box.
    if (GetCurbLeft() < cEditCurb) SetCurbSize(cEditCurb);
    Invalidate();
    FEditBorder->SetShape(this);
  }
  FEditBorder->CreateCorners();
}

// Without a border object the curb was not widened for it, so only the flag changes. Switching off
// resets the curb only when it is exactly 2 mm; one of 3 mm stays.
void TdtpTextBaseShape::SetPaintEditBorder(bool value) {
  FPaintEditBorder = value;
  if (!FEditBorder) return;
  if (value && GetCurbLeft() < cEditCurb)
    SetCurbSize(cEditCurb);
  else if (!value && GetCurbLeft() == cEditCurb)
    SetCurbSize(0);
}

void TdtpTextBaseShape::SetDocument(IdtpShapeDocument* value) {
  // The caret's timer runs through the old document's control, which may go before this shape.
  if (value != GetDocument()) FCaretTimer.reset();
  // The comparison above has to come before this call, which changes what GetDocument answers. A
  // dropped timer is made again by the next Edit.
  TdtpEffectShape::SetDocument(value);
  if (value) FPaintEditBorder = value->GetPaintEditBorder();
}

void TdtpTextBaseShape::SetSelected(bool value) {
  const bool was = GetSelected();
  TdtpEffectShape::SetSelected(value);
  IdtpShapeDocument* doc = GetDocument();
  // Only a change from selected to deselected counts, and the state is read back from the base
  // rather than taken from value.
  if (was && !GetSelected() && FText.empty() && doc) doc->PostAutoDeleteShape(this);
}

}  // namespace vistrel
