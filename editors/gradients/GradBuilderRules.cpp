/*
 * Keeps a gradient in two forms, handles that the user moves and parts that are painted, and
 * derives either from the other. After an edit of the handles, ReCalcData rebuilds the parts;
 * after a change of the parts, Reinit rebuilds the handles and then the parts. LoadStops fills the
 * handles alone, so ReCalcData has to run before anything that calls Reinit. Once constructed,
 * each list holds at least its two ends, at indexes 0 and 1.
 */
#include "editors/gradients/GradBuilderRules.h"

#include <cmath>

#include "docengine/raster/dtpGraphics.h"
#include "platform/rtl/DecimalRound.h"

namespace vistrel::editors {

namespace {

constexpr int32_t kHandleShift = 3;  // Left = x + 3

vcl::TColor grey(int32_t level) { return vcl::TColor(level | (level << 8) | (level << 16)); }

// Each part from a handle to the nearest on its right, never past the right end.
void buildParts(const std::vector<TGradPoint>& handles, int32_t mode, TsGradArray& parts) {
  parts.clear();
  if (handles.size() < 2) return;
  size_t p = 0;
  // Walks from the left end, going to the right end unless a nearer handle lies between. Handles
  // at Left 3, 400 and 103 give lengths 100, 297 and then 0, the right end to itself. Each handle
  // adds a part, so those passed over by a tie or past the right end leave further zero-length
  // parts.
  for (size_t n = 0; n < handles.size(); ++n) {
    size_t q = 1;
    for (size_t j = 1; j < handles.size(); ++j)
      if (handles[j].Left > handles[p].Left && handles[j].Left <= handles[q].Left) q = j;
    parts.push_back({vcl::ColorToRGB(handles[p].Color), vcl::ColorToRGB(handles[q].Color),
                     handles[q].Left - handles[p].Left, mode, 0});
    p = q;
  }
}

}  // namespace

vcl::TColor OpacityGrey(int32_t opacity) {
  // Decimal rounding: 50 % is 127.5 exactly, which a double product misses.
  return grey(255 - int32_t(rtl::DecimalRound(opacity * 2.55L, 0)));
}

int32_t GreyOpacity(vcl::TColor greyColor) {
  // The three channels of an opacity grey are equal, so one is enough: 0xCCCCCC has level 204, 204
  // / 2.55 is 80, and the opacity is 20.
  const int32_t level = (vcl::ColorToRGB(greyColor) >> 16) & 0xFF;
  return 100 - int32_t(rtl::DecimalRound(level / 2.55L, 0));
}

TGradBuilderRules::TGradBuilderRules() {
  ensureEnds(TGradStrip::gsColor);
  ensureEnds(TGradStrip::gsOpacity);
}

void TGradBuilderRules::ensureEnds(TGradStrip strip) {
  std::vector<TGradPoint>& list = handles(strip);
  // The ends must be the first entries, because IsEnd goes by index; callers that want fresh ends
  // clear the list first.
  if (!list.empty()) return;
  const bool color = strip == TGradStrip::gsColor;
  list.push_back({"FirstPoint", 0 + kHandleShift, color ? vcl::clWhite : vcl::clBlack, 0});
  list.push_back({"LastPoint", StripRight + kHandleShift, vcl::clBlack, 1});
}

void TGradBuilderRules::Select(TGradStrip strip, int32_t index) {
  if (index < 0 || index >= int32_t(handles(strip).size())) return;
  FSelected = {strip, index};
  showSelected();
}

TGradPoint* TGradBuilderRules::selectedHandle() {
  if (!FSelected) return nullptr;
  std::vector<TGradPoint>& list = handles(FSelected->first);
  return FSelected->second < int32_t(list.size()) ? &list[size_t(FSelected->second)] : nullptr;
}

void TGradBuilderRules::newHandle(TGradStrip strip, int32_t x, vcl::TColor color, std::string name) {
  std::vector<TGradPoint>& list = handles(strip);
  list.push_back({std::move(name), x + kHandleShift, vcl::ColorToRGB(color), int32_t(list.size())});
  // While the model is not ready, as during loading, a new handle neither takes the selection nor
  // alters the controls.
  if (FReady) Select(strip, int32_t(list.size()) - 1);
}

void TGradBuilderRules::NewPoint(int32_t x, vcl::TColor color, std::string name) {
  newHandle(TGradStrip::gsColor, x, color, std::move(name));
}

void TGradBuilderRules::NewPointAlpha(int32_t x, vcl::TColor color, std::string name) {
  newHandle(TGradStrip::gsOpacity, x, color, std::move(name));
}

void TGradBuilderRules::ClickColorStrip(int32_t x) {
  NewPoint(x, vcl::clWhite);
  ReCalcData();
}

void TGradBuilderRules::ClickOpacityStrip(int32_t x) {
  NewPointAlpha(x, vcl::clBlack);
  ReCalcData();
}

void TGradBuilderRules::ReCalcData() {
  buildParts(a, 1, g);
  buildParts(ba, 2, ga);
}

void TGradBuilderRules::Reinit() {
  const auto rebuild = [&](TGradStrip strip, const TsGradArray parts) {
    std::vector<TGradPoint>& list = handles(strip);
    list.clear();
    // The stored index could name a different handle once the list is rebuilt.
    if (FSelected && FSelected->first == strip) FSelected.reset();
    ensureEnds(strip);
    if (parts.empty()) return;
    if (strip == TGradStrip::gsColor) {
      list[0].Color = parts.front().Color1;
      list[1].Color = parts.back().Color2;
    }  // the opacity ends stay opaque whatever the parts say
    int32_t x = 0;
    // The last part runs from the right end to itself, so it makes no handle. Lengths 100, 297 and
    // 0 give one middle handle at x 100, Left 103, with the second part's first colour.
    for (size_t i = 1; i + 1 < parts.size(); ++i) {
      x += parts[i - 1].Percent;
      newHandle(strip, x, parts[i].Color1, {});
    }
  };
  rebuild(TGradStrip::gsColor, g);
  rebuild(TGradStrip::gsOpacity, ga);
  showSelected();
  ReCalcData();
}

void TGradBuilderRules::showSelected() {
  if (!FSelected) return;
  if (FSelected->first == TGradStrip::gsColor)
    ReCalcControl();
  else
    ReCalcControlAlpha();
}

void TGradBuilderRules::ReCalcControl() {
  const TGradPoint* h = selectedHandle();
  if (!h || FSelected->first != TGradStrip::gsColor) return;
  const bool middle = !IsEnd(TGradStrip::gsColor, FSelected->second);
  FReady = false;
  FControls.ColorLocationEnabled = middle;
  FControls.ColorDeleteEnabled = middle;
  FControls.ColorEnabled = true;
  FControls.Color = h->Color;
  // The division drops the shift of 3: Left 103 shows 25, and SetLocation(25) gives 103 again; the
  // ends show 0 and 100.
  FControls.ColorLocation = h->Left / 4;
  FControls.OpacityLocationEnabled = FControls.OpacityEnabled = FControls.OpacityDeleteEnabled = false;
  FReady = true;
}

void TGradBuilderRules::ReCalcControlAlpha() {
  const TGradPoint* h = selectedHandle();
  if (!h || FSelected->first != TGradStrip::gsOpacity) return;
  const bool middle = !IsEnd(TGradStrip::gsOpacity, FSelected->second);
  FReady = false;
  FControls.Opacity = GreyOpacity(h->Color);
  FControls.OpacityEnabled = true;
  FControls.OpacityLocationEnabled = middle;
  FControls.OpacityDeleteEnabled = middle;
  if (middle) FControls.OpacityLocation = h->Left / 4;
  FControls.ColorLocationEnabled = FControls.ColorEnabled = FControls.ColorDeleteEnabled = false;
  FReady = true;
}

void TGradBuilderRules::BeginDrag(TGradStrip strip, int32_t index, int32_t screenX) {
  Select(strip, index);
  if (!FSelected || IsEnd(strip, index)) return;
  FDragging = true;
  FDragX = screenX;
}

void TGradBuilderRules::DragTo(int32_t screenX) {
  TGradPoint* h = selectedHandle();
  if (!FDragging || !h) return;
  // Adds the travel since the last event, so the grip within the handle stays: from 500 to 510 on
  // the screen, Left 103 becomes 113. FDragX must follow, or that travel would count again.
  h->Left += screenX - FDragX;
  FDragX = screenX;
  ReCalcData();
  showSelected();
}

void TGradBuilderRules::SetLocation(int32_t percent) {
  TGradPoint* h = selectedHandle();
  if (!FReady || !h || IsEnd(FSelected->first, FSelected->second)) return;
  h->Left = percent * 4 + kHandleShift;
  ReCalcData();
}

void TGradBuilderRules::SetColor(vcl::TColor color) {
  TGradPoint* h = selectedHandle();
  if (!FReady || !h) return;
  h->Color = vcl::ColorToRGB(color);
  ReCalcData();
}

void TGradBuilderRules::SetOpacity(int32_t opacity) {
  TGradPoint* h = selectedHandle();
  if (!FReady || !h || FSelected->first != TGradStrip::gsOpacity) return;
  h->Color = OpacityGrey(opacity);
  ReCalcData();
}

bool TGradBuilderRules::CanDelete() const {
  return FSelected && FSelected->second < int32_t(handles(FSelected->first).size()) &&
         !IsEnd(FSelected->first, FSelected->second);
}

void TGradBuilderRules::DeleteSelected() {
  if (!CanDelete()) return;
  std::vector<TGradPoint>& list = handles(FSelected->first);
  list.erase(list.begin() + FSelected->second);
  if (FSelected->first == TGradStrip::gsColor)
    FControls.ColorDeleteEnabled = false;
  else
    FControls.OpacityDeleteEnabled = false;
  // Cleared after its strip has been used above; erasing shifts later handles down, so the old
  // index would name another one.
  FSelected.reset();
  FDragging = false;
  ReCalcData();
}

std::string TGradBuilderRules::AsString() const {
  std::string s;
  // Colour parts alone are written. The starting white-to-black strip, once ReCalcData has run,
  // gives 16777215;0;397;1;0;0;0;0;1;0.
  for (const TsGradPie& p : g)
    s += std::to_string(vcl::ColorToRGB(p.Color1)) + ";" + std::to_string(vcl::ColorToRGB(p.Color2)) + ";" +
         std::to_string(p.Percent) + ";" + std::to_string(p.Mode1) + ";" + std::to_string(p.Mode2) + ";";
  if (!s.empty()) s.pop_back();
  return s;
}

void TGradBuilderRules::LoadFromArray(const TsGradArray& parts) {
  FCurrentArray = parts;
  // Fewer than two parts are just remembered as CurrentArray, and the strips stay as they are.
  if (parts.size() < 2) return;
  g = parts;
  SetDirection(parts.front().Mode1);
}

void TGradBuilderRules::SetDirection(int32_t value) {
  if (value == 0 || value == 1) {
    ensureEnds(TGradStrip::gsColor);
    ensureEnds(TGradStrip::gsOpacity);
  }
  for (TsGradPie& p : g) p.Mode1 = value;
  // Rebuilds the handles of both strips from the parts, so handle edits not yet passed through
  // ReCalcData are lost here.
  Reinit();
}

void TGradBuilderRules::LoadStops(const TdtpColorStopList& colors, const TdtpColorStopList& alphas) {
  const auto load = [&](TGradStrip strip, const TdtpColorStopList& stops) {
    std::vector<TGradPoint>& list = handles(strip);
    list.clear();
    ensureEnds(strip);
    const int32_t n = stops.GetCount();
    if (n == 0) return;
    list[0].Color = Color32ToColor(stops.GetItems(0)->Color);
    if (n > 1) {
      list[1].Name = "centrum1";
      list[1].Color = Color32ToColor(stops.GetItems(n - 1)->Color);
    }
    for (int32_t j = 1; j + 1 < n; ++j) {
      // Inner stops are placed by position, while the first and last ignore theirs: 0.5 gives x
      // 200 and Left 203.
      const double x = std::nearbyint(stops.GetItems(j)->Position * 400);
      // Positions far outside 0..1 would leave the integers.
      newHandle(strip, int32_t(std::clamp(x, -1e6, 1e6)), Color32ToColor(stops.GetItems(j)->Color),
                "centrum" + std::to_string(j + 1));
    }
  };
  const bool ready = FReady;
  FReady = false;
  FSelected.reset();
  load(TGradStrip::gsColor, colors);
  load(TGradStrip::gsOpacity, alphas);
  FReady = ready;
  FSelected = std::pair{TGradStrip::gsColor, 0};
}

void TGradBuilderRules::PartsToStops(const TsGradArray& parts, TdtpColorStopList& stops) {
  stops.Clear();
  int32_t position = 0;
  // Lengths 100, 297 and 0 give stops at 0, 0.25 and 0.9925; the zero-length last part is what
  // supplies the right end's colour.
  for (const TsGradPie& p : parts) {
    stops.AddStop(SetColor32Alpha(ColorToColor32(p.Color1), 255), position / 400.0);
    position += p.Percent;
  }
}

void TGradBuilderRules::PaintPreview(gr32::TBitmap32& preview) const {
  preview.SetSize(400, 50);
  // Painted from the parts, so a handle edit shows after ReCalcData; the colours go first, as the
  // opacity parts then act on them.
  PaintGradParts(preview, {0, 0, 400, 50}, g);
  PaintGradPartsIE(preview, {0, 0, 400, 50}, ga);
}

}  // namespace vistrel::editors
