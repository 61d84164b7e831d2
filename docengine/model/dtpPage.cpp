#include "docengine/model/dtpPage.h"

#include <algorithm>
#include <cmath>

#include "docengine/document/dtpDocument.h"
#include "docengine/print/dtpPrint.h"
#include "docengine/view/dtpRsRuler.h"
#include "docengine/raster/dtpStretch.h"
#include "docengine/raster/dtpUtil.h"
#include "platform/print/Printers.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Canvas.h"
#include "platform/xml/NativeXml.h"

namespace vistrel {

const std::array<TPaperSizeInfoRec, 9> DefaultPaperSizes = {{
    {"A3", 297, 420},
    {"A4", 210, 297},
    {"A5", 148, 210},
    {"Letter", 215.9f, 279.4f},
    {"SRA3", 320, 450},
    {"SRA3+", 330, 480},
    {"Executive", 184.1f, 266.7f},
    {"SingleBC", 91, 55},
    {"Custom", 210, 297},
}};

int32_t DefaultPageIndexFromName(std::string_view name) {
  for (int32_t i = 0; i < 8; ++i)
    if (name == DefaultPaperSizes[static_cast<size_t>(i)].Name) return i;
  return 8;
}

VISTREL_SHAPE_CLASS_IMPL(TdtpPage, TdtpShape)

namespace {
const bool pageRegistered = (RegisterShapeClass(TdtpPage::StaticClass()), true);
}  // namespace

TdtpPage::TdtpPage() : FPageGuides(std::make_unique<TdtpPageGuides>(this)) {
  (void)pageRegistered;
  SetDocWidth(210);
  SetDocHeight(297);
}

TdtpPage::~TdtpPage() {
  // The rulers must not call a page that is gone.
  if (FConnectedToRulers) ConnectPageToRulers(false);
}

// --- default-page rule -----------------------------------------------------------------------

float TdtpPage::ruleFloat(float own, float (TdtpDocument::*def)() const) {
  return GetIsDefaultPage() && FDocument ? (FDocument->*def)() : own;
}

TColor TdtpPage::ruleColor(TColor own, TColor (TdtpDocument::*def)() const) {
  return GetIsDefaultPage() && FDocument ? (FDocument->*def)() : own;
}

float TdtpPage::GetMarginLeft() { return ruleFloat(FMarginLeft, &TdtpDocument::GetDefaultMarginLeft); }
float TdtpPage::GetMarginTop() { return ruleFloat(FMarginTop, &TdtpDocument::GetDefaultMarginTop); }
float TdtpPage::GetMarginRight() { return ruleFloat(FMarginRight, &TdtpDocument::GetDefaultMarginRight); }
float TdtpPage::GetMarginBottom() { return ruleFloat(FMarginBottom, &TdtpDocument::GetDefaultMarginBottom); }
float TdtpPage::GetGridSize() { return ruleFloat(FGridSize, &TdtpDocument::GetDefaultGridSize); }
TColor TdtpPage::GetGridColor() { return ruleColor(FGridColor, &TdtpDocument::GetDefaultGridColor); }
TColor TdtpPage::GetPageColor() { return ruleColor(FPageColor, &TdtpDocument::GetDefaultPageColor); }

template <class T>
void TdtpPage::setOwn(T& field, T current, T value) {
  if (value == current) return;
  // Leaving the defaults copies all seven of them first, so the others keep what the page showed.
  SetIsDefaultPage(false);
  field = value;
  Refresh();
  Changed();
}

void TdtpPage::SetMarginLeft(float v) { setOwn(FMarginLeft, GetMarginLeft(), v); }
void TdtpPage::SetMarginTop(float v) { setOwn(FMarginTop, GetMarginTop(), v); }
void TdtpPage::SetMarginRight(float v) { setOwn(FMarginRight, GetMarginRight(), v); }
void TdtpPage::SetMarginBottom(float v) { setOwn(FMarginBottom, GetMarginBottom(), v); }
void TdtpPage::SetGridSize(float v) { setOwn(FGridSize, GetGridSize(), v); }
void TdtpPage::SetGridColor(TColor v) { setOwn(FGridColor, GetGridColor(), v); }
void TdtpPage::SetPageColor(TColor v) { setOwn(FPageColor, GetPageColor(), v); }

bool TdtpPage::GetIsDefaultPage() {
  LoadPageAsNeeded();
  return FIsDefaultPage;
}

void TdtpPage::SetIsDefaultPage(bool value) {
  if (!FDocument || value == GetIsDefaultPage()) return;
  if (!value) {
    FMarginLeft = FDocument->GetDefaultMarginLeft();
    FMarginTop = FDocument->GetDefaultMarginTop();
    FMarginRight = FDocument->GetDefaultMarginRight();
    FMarginBottom = FDocument->GetDefaultMarginBottom();
    FGridSize = FDocument->GetDefaultGridSize();
    FGridColor = FDocument->GetDefaultGridColor();
    FPageColor = FDocument->GetDefaultPageColor();
    FIsDefaultPage = false;
    return;
  }
  FIsDefaultPage = true;
  SetDocWidth(FDocument->GetDefaultPageWidth());
  SetDocHeight(FDocument->GetDefaultPageHeight());
  FDocument->Invalidate();
  Changed();
}

// --- document views ------------------------------------------------------------------------------

int32_t TdtpPage::GetPageIndex() const { return FDocument ? FDocument->PageIndexOf(this) : -1; }

TdtpHelperMethodType TdtpPage::GetHelperMethod() const {
  return FDocument ? FDocument->GetHelperMethod() : hmNone;
}

bool TdtpPage::GetShowMargins() const { return FDocument && FDocument->GetShowMargins(); }

TdtpViewStyleType TdtpPage::GetViewStyle() const { return FDocument ? FDocument->GetViewStyle() : vsNormal; }

void TdtpPage::AdjustLeftTop(float left, float top) {
  FDocLeft = left;
  FDocTop = top;
}

void TdtpPage::LoadPageAsNeeded() {
  if (FIsLoaded || !FDocument) return;
  FDocument->LoadPage(GetPageIndex());
}

void TdtpPage::UpdateThumbnail() {
  GetThumbnail();
  if (FDocument) FDocument->DoPageChanged(this);
}

TFloatRect TdtpPage::MarginRect() {
  return TFloatRect{GetMarginLeft(), GetMarginTop(), GetDocWidth() - GetMarginRight(),
                    GetDocHeight() - GetMarginBottom()};
}

void TdtpPage::DeleteAllGuides() {
  FPageGuides->DeleteAllGuides();
  SetModified(true);
}

void TdtpPage::setScreenTransform() {
  if (!FDocument) return;
  const TFloatPoint origin = ShapeToScreen({0, 0});
  const double dpm = FDocument->GetScreenDpm();
  TdtpTransform t;
  t.Scale(dpm, dpm);
  t.Translate(origin.X, origin.Y);
  SetTransformMatrix(t.GetMatrix());
}

bool TdtpPage::StartGuideMove(TFloatPoint point) {
  int32_t index = -1;
  if (const TdtpGuide* guide = FPageGuides->GuideByPoint(point, index)) {
    if (FDocument) FDocument->SetScreenCursor(guide->IsHorizontal() ? crDtpHorizGuide : crDtpVertGuide);
    FSelectedGuideIndex = index;
    FSelectedGuideIsMoving = true;
  }
  return FSelectedGuideIsMoving;
}

void TdtpPage::MoveSelectedGuide(TFloatPoint point) {
  if (FSelectedGuideIndex == -1) return;
  TdtpGuide* guide = FPageGuides->GuideByIndex(FSelectedGuideIndex);
  if (!guide) return;
  const bool horizontal = guide->IsHorizontal();
  const TFloatPoint start = horizontal ? TFloatPoint{0, point.Y} : TFloatPoint{point.X, 0};
  const TFloatPoint end =
      horizontal ? TFloatPoint{GetPageWidth(), point.Y} : TFloatPoint{point.X, GetPageHeight()};
  if (!FDocument) {
    FPageGuides->UpdateGuide(guide, start, end);
    return;
  }
  // Exclusive-or lines: the first drawing takes the old line away.
  setScreenTransform();
  vcl::TCanvas& canvas = FDocument->GetCanvas();
  FPageGuides->PaintDraggedGuide(canvas, guide);
  FPageGuides->UpdateGuide(guide, start, end);
  FPageGuides->PaintDraggedGuide(canvas, guide);
  FDocument->SurfaceChanged(FDocument->GetClientRect());
}

void TdtpPage::FinishGuideMove(TFloatPoint point) {
  (void)point;  // the guide stays where the last move put it
  if (FSelectedGuideIndex != -1) {
    if (TdtpGuide* guide = FPageGuides->GuideByIndex(FSelectedGuideIndex)) {
      const bool offPage = guide->IsHorizontal()
                               ? guide->StartPoint.Y < 0 || guide->StartPoint.Y > GetPageHeight()
                               : guide->StartPoint.X < 0 || guide->StartPoint.X > GetPageWidth();
      if (offPage) FPageGuides->DeleteGuide(guide);
    }
    SetModified(true);
    if (FDocument) FDocument->Invalidate();
    FSelectedGuideIndex = -1;
  }
  FSelectedGuideIsMoving = false;
}

void TdtpPage::ConnectPageToRulers(bool connect) {
  if (!FDocument) return;
  for (TdtpRsRuler* ruler : {FDocument->GetRulerLeft(), FDocument->GetRulerTop()}) {
    if (!ruler) continue;
    if (connect)
      ruler->OnRulerEvent = [this](TdtpRsRuler* sender, vcl::TMessage& msg) { RulerEvent(sender, msg); };
    else
      ruler->OnRulerEvent = nullptr;
  }
  FConnectedToRulers = connect;
}

void TdtpPage::RulerEvent(TdtpRsRuler* sender, vcl::TMessage& msg) {
  if (!sender || !FDocument) return;
  // Ruler pixels to the document control's client pixels: the rulers lie against its top and
  // left edges.
  TPoint p = vcl::LParamToPoint(msg.LParam);
  const bool top = sender->GetDirection() == TRulerDir::rdTop;
  if (top)
    p.Y -= sender->GetHeight();
  else
    p.X -= sender->GetWidth();
  switch (msg.Msg) {
    case vcl::WM_MOUSEMOVE: {
      MoveSelectedGuide(ScreenToShape(p));
      if (TdtpRsRuler* left = FDocument->GetRulerLeft()) left->SetHairLinePos(p.Y);
      if (TdtpRsRuler* upper = FDocument->GetRulerTop()) upper->SetHairLinePos(p.X);
      if (FDocument->OnMouseMove) {
        // The button and modifier bits of a mouse message.
        vcl::TShiftState shift = 0;
        if (msg.WParam & 0x0001) shift |= vcl::ssLeft;
        if (msg.WParam & 0x0002) shift |= vcl::ssRight;
        if (msg.WParam & 0x0004) shift |= vcl::ssShift;
        if (msg.WParam & 0x0008) shift |= vcl::ssCtrl;
        if (msg.WParam & 0x0010) shift |= vcl::ssMiddle;
        FDocument->OnMouseMove(sender, shift, p.X, p.Y);
      }
      break;
    }
    case vcl::WM_LBUTTONDOWN:
      FDocument->SetScreenCursor(top ? crDtpHorizGuide : crDtpVertGuide);
      FSelectedGuideIndex = FPageGuides->AddGuide(top);
      StartGuideMove(ScreenToShape(p));
      break;
    case vcl::WM_LBUTTONUP:
      FinishGuideMove(ScreenToShape(p));
      break;
    default:
      break;
  }
}

// --- shape overrides -------------------------------------------------------------------------------

std::string TdtpPage::GetName() const {
  if (!FName.empty()) return FName;
  return rtl::Format("Page %d", GetPageIndex() + 1);
}

TFloatPoint TdtpPage::AdjustToGrid(TFloatPoint p) {
  const float g = GetGridSize();
  if (!(g > 0)) return p;
  return TFloatPoint{static_cast<float>(std::nearbyint(p.X / g) * g),
                     static_cast<float>(std::nearbyint(p.Y / g) * g)};
}

void TdtpPage::SetDocWidth(float value) {
  TdtpShape::SetDocWidth(value);
  FPageGuides->UpdateAllGuides(GetPageWidth(), GetPageHeight());
}

void TdtpPage::SetDocHeight(float value) {
  TdtpShape::SetDocHeight(value);
  FPageGuides->UpdateAllGuides(GetPageWidth(), GetPageHeight());
}

void TdtpPage::SetDocBoundsAndAngle(float left, float top, float width, float height, float angle) {
  TdtpShape::SetDocBoundsAndAngle(left, top, width, height, angle);
  if (FDocument && FDocument->GetCurrentPage() == this && !FDocument->GetIsPrinting())
    FDocument->AdjustScrollArea();
}

void TdtpPage::SetModified(bool value) {
  TdtpShape::SetModified(value);
  if (value) FIsThumbnailModified = true;
}

void TdtpPage::SaveToXml(xml::TXmlNode* node) {
  if (!node) return;
  node->WriteBool("IsDefaultPage", FIsDefaultPage, true);
  if (!FIsDefaultPage) {
    node->WriteFloat("MarginLeft", FMarginLeft);
    node->WriteFloat("MarginTop", FMarginTop);
    node->WriteFloat("MarginRight", FMarginRight);
    node->WriteFloat("MarginBottom", FMarginBottom);
    node->WriteFloat("GridSize", FGridSize);
    node->WriteColor("GridColor", FGridColor, 0xFFFFC0);
    node->WriteColor("PageColor", FPageColor, 0xFFFFFF);
    node->WriteFloat("PageWidth", GetPageWidth());
    node->WriteFloat("PageHeight", GetPageHeight());
  }
  if (FPageGuides->GetGuideCount() > 0) {
    xml::TXmlNode* guides = node->NodeNew("PageGuides");
    guides->WriteInteger("Cnt", FPageGuides->GetGuideCount());
    for (int32_t i = 0; i < FPageGuides->GetGuideCount(); ++i) {
      const TdtpGuide* g = FPageGuides->GuideByIndex(i);
      xml::TXmlNode* item = guides->NodeNew(rtl::IntToStr(i));
      item->WriteFloat("SPX", g->StartPoint.X);
      item->WriteFloat("SPY", g->StartPoint.Y);
      item->WriteFloat("EPX", g->EndPoint.X);
      item->WriteFloat("EPY", g->EndPoint.Y);
    }
  }
  TdtpShape::SaveToXml(node);
}

void TdtpPage::LoadFromXml(xml::TXmlNode* node) {
  TdtpShape::LoadFromXml(node);
  FIsDefaultPage = node->ReadBool("IsDefaultPage", true);
  if (!FIsDefaultPage) {
    FMarginLeft = static_cast<float>(node->ReadFloat("MarginLeft", 0));
    FMarginTop = static_cast<float>(node->ReadFloat("MarginTop", 0));
    FMarginRight = static_cast<float>(node->ReadFloat("MarginRight", 0));
    FMarginBottom = static_cast<float>(node->ReadFloat("MarginBottom", 0));
    FGridSize = static_cast<float>(node->ReadFloat("GridSize", 0));
    FGridColor = node->ReadColor("GridColor", 0xFFFFC0);
    FPageColor = node->ReadColor("PageColor", 0xFFFFFF);
    SetPageWidth(static_cast<float>(node->ReadFloat("PageWidth", 0)));
    SetPageHeight(static_cast<float>(node->ReadFloat("PageHeight", 0)));
  }
  if (xml::TXmlNode* guides = node->NodeByName("PageGuides")) {
    // The count is the file's word only: never ask for more guides than there are elements.
    int32_t present = 0;
    for (int32_t i = 0; i < guides->NodeCount(); ++i) present += guides->Nodes(i)->GetName() != "Cnt";
    const int32_t count = std::min(std::max(guides->ReadInteger("Cnt", 0), 0), present);
    for (int32_t i = 0; i < count; ++i) {
      const xml::TXmlNode* item = guides->NodeByName(rtl::IntToStr(i));
      if (!item) continue;
      const int32_t index = FPageGuides->AddGuide(false);
      FPageGuides->UpdateGuideByIndex(index,
                                      TFloatPoint{static_cast<float>(item->ReadFloat("SPX", 0)),
                                                  static_cast<float>(item->ReadFloat("SPY", 0))},
                                      TFloatPoint{static_cast<float>(item->ReadFloat("EPX", 0)),
                                                  static_cast<float>(item->ReadFloat("EPY", 0))});
    }
  }
  if (FDocument) FPageGuides->SetGuideColor(FDocument->GetGuideColor());
  FIsThumbnailModified = false;
}

// ---------------------------------------------------------------------------------------------
// Painting

namespace {

// The device of the last page background drawn; the foreground of the same render reads it.
TDeviceContext gLastPageDevice;

// Lines whose pixels cycle through a colour pattern, blended in; the position advances by step
// pattern entries a pixel, and between entries the colours are mixed.
class TStippleLine {
 public:
  TStippleLine(std::initializer_list<gr32::TColor32> pattern, double step) : FPattern(pattern), FStep(step) {}

  void Vert(gr32::TBitmap32& b, int32_t x, int32_t y1, int32_t y2) {
    FCounter = 0;
    for (int32_t y = y1; y <= y2; ++y) b.SetPixelTS(x, y, next());
  }
  void Horz(gr32::TBitmap32& b, int32_t x1, int32_t x2, int32_t y) {
    FCounter = 0;
    for (int32_t x = x1; x <= x2; ++x) b.SetPixelTS(x, y, next());
  }
  // The outline of the pixels (x1, y1) to (x2, y2), the pattern running on round the corners.
  void Frame(gr32::TBitmap32& b, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    FCounter = 0;
    for (int32_t x = x1; x < x2; ++x) b.SetPixelTS(x, y1, next());
    for (int32_t y = y1; y < y2; ++y) b.SetPixelTS(x2, y, next());
    for (int32_t x = x2; x > x1; --x) b.SetPixelTS(x, y2, next());
    for (int32_t y = y2; y > y1; --y) b.SetPixelTS(x1, y, next());
  }

 private:
  gr32::TColor32 next() {
    const size_t n = FPattern.size();
    const size_t i = static_cast<size_t>(FCounter);
    const double frac = FCounter - std::floor(FCounter);
    const gr32::TColor32 a = FPattern[i % n], c = FPattern[(i + 1) % n];
    gr32::TColor32 result = a;
    if (frac > 0) {
      result = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        const double v = ((a >> shift) & 0xFF) * (1 - frac) + ((c >> shift) & 0xFF) * frac;
        result |= static_cast<gr32::TColor32>(std::nearbyint(v)) << shift;
      }
    }
    FCounter = std::fmod(FCounter + FStep, static_cast<double>(n));
    return result;
  }

  std::vector<gr32::TColor32> FPattern;
  double FStep;
  double FCounter = 0;
};

// The document's canvas handlers see pixels they paint with alpha 0 made opaque.
template <class Call>
void withCanvas(gr32::TBitmap32& bitmap, bool invertAlpha, Call&& call) {
  if (invertAlpha) InvertAlpha(&bitmap);
  vcl::TCanvas canvas(&bitmap);
  call(canvas);
  if (invertAlpha) InvertAlpha(&bitmap);
}

}  // namespace

void TdtpPage::PaintDIB(gr32::TBitmap32& bitmap, const TDeviceContext& device) {
  TdtpShape::PaintDIB(bitmap, device);
  gLastPageDevice = device;
  const TPoint a = ShapeToPoint({0, 0});
  const TPoint b = ShapeToPoint({GetDocWidth(), GetDocHeight()});
  const TdtpHelperMethodType helper = GetHelperMethod();

  if (device.DeviceType == dtScreen && helper == hmPattern) {
    // 8-pixel squares anchored at the page's top-left corner, grey there.
    const int32_t x0 = std::max(a.X, 0), x1 = std::min(b.X, bitmap.GetWidth());
    const int32_t y0 = std::max(a.Y, 0), y1 = std::min(b.Y, bitmap.GetHeight());
    for (int32_t y = y0; y < y1; ++y) {
      gr32::TColor32* row = bitmap.GetScanLine(y);
      for (int32_t x = x0; x < x1; ++x)
        row[x] = ((((x - a.X) >> 3) + ((y - a.Y) >> 3)) & 1) == 0 ? 0xFFB0B0B0 : 0xFFFFFFFF;
    }
  } else if (device.DeviceType != dtTransparent) {
    bitmap.FillRectTS(a.X, a.Y, b.X, b.Y, gr32::SetAlpha(gr32::Color32(GetPageColor()), 255));
  }

  if (FDocument && FDocument->OnPaintBackground)
    withCanvas(bitmap, UseCanvasPainting(), [&](vcl::TCanvas& canvas) {
      FDocument->DoPaintBackground(canvas, device, TRect{a.X, a.Y, b.X, b.Y});
    });

  if (device.DeviceType != dtScreen) return;
  const float grid = GetGridSize();
  const gr32::TColor32 gridColor = gr32::SetAlpha(gr32::Color32(GetGridColor()), 255);
  if (helper == hmGrid && grid > 0) {
    const int32_t nx = static_cast<int32_t>(GetDocWidth() / grid),
                  ny = static_cast<int32_t>(GetDocHeight() / grid);
    for (int32_t i = 1; i <= nx - 1; ++i)
      bitmap.VertLineS(ShapeToPointX(i * grid), a.Y + 1, b.Y - 2, gridColor);
    for (int32_t i = 1; i <= ny - 1; ++i)
      bitmap.HorzLineS(a.X + 1, ShapeToPointY(i * grid), b.X - 2, gridColor);
  } else if (helper == hmDots && grid > 0) {
    const int32_t nx = static_cast<int32_t>(GetDocWidth() / grid),
                  ny = static_cast<int32_t>(GetDocHeight() / grid);
    for (int32_t i = 1; i <= nx; ++i)
      for (int32_t j = 1; j <= ny; ++j)
        bitmap.SetPixelS(ShapeToPointX(i * grid), ShapeToPointY(j * grid), gridColor);
  }
  if (GetShowMargins() && FDocument->GetName() == "dtpPrintPreview") {
    const TPoint m1 = ShapeToPoint({GetMarginLeft(), GetMarginTop()});
    const TPoint m2 = ShapeToPoint({GetDocWidth() - GetMarginRight(), GetDocHeight() - GetMarginBottom()});
    TStippleLine(std::initializer_list<gr32::TColor32>{gr32::clWhite32, gr32::clBlack32}, 0.5)
        .Frame(bitmap, m1.X, m1.Y, m2.X, m2.Y);
  }
  if (FDocument && FDocument->GetGuidesVisible() && !FDocument->GetGuidesToFront()) {
    withCanvas(bitmap, false, [&](vcl::TCanvas& canvas) { FPageGuides->PaintAllGuides(canvas); });
    FSelectedGuideIndex = -1;
  }
}

void TdtpPage::RenderDIB(gr32::TBitmap32& bitmap, const TFloatRect& rect, const TDeviceContext& device) {
  TdtpShape::RenderDIB(bitmap, rect, device);
  if (FDocument && FDocument->GetGuidesVisible() && FDocument->GetGuidesToFront()) {
    withCanvas(bitmap, false, [&](vcl::TCanvas& canvas) { FPageGuides->PaintAllGuides(canvas); });
    FSelectedGuideIndex = -1;
  }
}

void TdtpPage::PaintForeground(gr32::TBitmap32& bitmap, const TDeviceContext& device) {
  if (!FDocument || !FDocument->OnPaintForeground) return;
  const TPoint a = ShapeToPoint({0, 0});
  const TPoint b = ShapeToPoint({GetDocWidth() - 0.1f, GetDocHeight() - 0.1f});
  if (gLastPageDevice.DeviceType == dtScreen) {
    const int32_t w = bitmap.GetWidth(), h = bitmap.GetHeight();
    const gr32::TColor32 shade = FDocument->GetColor() == 0 ? 0xFF606060 : 0xF5606060;
    bitmap.FillRectTS(0, 0, w, a.Y, shade);
    bitmap.FillRectTS(0, b.Y, w, h, shade);
    bitmap.FillRectTS(0, a.Y, a.X, b.Y, shade);
    bitmap.FillRectTS(b.X, a.Y, w, b.Y, shade);
    const float grid = GetGridSize();
    if (GetHelperMethod() == hmGrid && grid > 0) {
      TStippleLine stipple({0x99FFFFFF, 0x99000000}, 3);
      const int32_t nx = static_cast<int32_t>(GetDocWidth() / grid);
      const int32_t ny = static_cast<int32_t>(GetDocHeight() / grid);
      for (int32_t i = 1; i <= nx; ++i) stipple.Vert(bitmap, ShapeToPointX(i * grid), a.Y + 1, b.Y - 2);
      for (int32_t i = 1; i <= ny; ++i) stipple.Horz(bitmap, a.X + 1, b.X - 2, ShapeToPointY(i * grid));
    }
  }
  withCanvas(bitmap, UseCanvasPainting(), [&](vcl::TCanvas& canvas) {
    FDocument->DoPaintForeground(canvas, device, TRect{a.X, a.Y, b.X, b.Y});
  });
}

void TdtpPage::PrintScreen(vcl::TCanvas& canvas, const TRect& rect, bool preserveAspect, float maxDpm) {
  if (!FDocument) return;
  LoadPageAsNeeded();
  TdtpDocument& doc = *FDocument;
  doc.BeginPrinting();
  struct EndGuard {
    TdtpDocument& d;
    ~EndGuard() { d.EndPrinting(); }
  } endGuard{doc};

  TDeviceContext device;
  device.DeviceType = dtPrinter;
  device.Background = gr32::SetAlpha(gr32::Color32(GetPageColor()), 0);
  device.ActualDpm = doc.GetScreenDpm();
  device.CacheDpm = std::min(maxDpm, doc.GetRenderDpm());
  device.Quality = doc.GetQuality();

  const int32_t w = static_cast<int32_t>(std::nearbyint(doc.GetRenderDpm() * GetDocWidth()));
  const int32_t h = static_cast<int32_t>(std::nearbyint(doc.GetRenderDpm() * GetDocHeight()));
  if (w <= 0 || h <= 0) return;
  TRect target{rect.Left, rect.Top, rect.Left + w, rect.Top + h};
  if (preserveAspect) {
    const double s = std::min(double(rect.Right - rect.Left) / w, double(rect.Bottom - rect.Top) / h);
    const int32_t tw = static_cast<int32_t>(std::nearbyint(w * s)),
                  th = static_cast<int32_t>(std::nearbyint(h * s));
    target.Left = rect.Left + (rect.Right - rect.Left - tw) / 2;
    target.Top = rect.Top + (rect.Bottom - rect.Top - th) / 2;
    target.Right = target.Left + tw;
    target.Bottom = target.Top + th;
  }
  doc.SetDevice(dtPrinter);

  gr32::TBitmap32 work(w, h);
  PaintTo(work, TFloatRect{0, 0, GetDocWidth(), GetDocHeight()}, device, true);

  gr32::TBitmap32* dest = canvas.GetBitmap();
  if (!dest || target.Right <= target.Left || target.Bottom <= target.Top) return;
  const TRect clip = canvas.GetClipRect();
  const TRect source = work.GetBoundsRect();
  if (int64_t(target.Right - target.Left) * (target.Bottom - target.Top) < int64_t(w) * h) {
    gr32::TBitmap32 small(target.Right - target.Left, target.Bottom - target.Top);
    small.SetResampler(work.GetResampler());
    StretchBitmap32(small, small.GetBoundsRect(), small.GetBoundsRect(), work, source, small.GetResampler(),
                    gr32::dmOpaque, nullptr);
    StretchBitmap32(*dest, target, clip, small, small.GetBoundsRect(), dest->GetResampler(), gr32::dmOpaque,
                    nullptr);
  } else {
    StretchBitmap32(*dest, target, clip, work, source, dest->GetResampler(), gr32::dmOpaque, nullptr);
  }
}

vcl::TBitmap* TdtpPage::GetThumbnail() {
  if (FThumbnail && !FIsThumbnailModified) return FThumbnail.get();
  FThumbnail.reset();
  if (!FDocument) return nullptr;
  LoadPageAsNeeded();
  const int32_t w = FDocument->GetThumbnailWidth(), h = FDocument->GetThumbnailHeight();
  gr32::TBitmap32 pixels(std::max(w, 0), std::max(h, 0));
  pixels.Clear(gr32::SetAlpha(gr32::Color32(FDocument->GetColor()), 255));
  vcl::TCanvas canvas(&pixels);
  PrintScreen(canvas, TRect{1, 1, w - 1, h - 1}, true, 5.905512f);
  if (GetDocWidth() > 0 && GetDocHeight() > 0) {
    const double s = std::min(double(w) / GetDocWidth(), double(h) / GetDocHeight());
    const int32_t pw = static_cast<int32_t>(std::nearbyint(s * GetDocWidth()));
    const int32_t ph = static_cast<int32_t>(std::nearbyint(s * GetDocHeight()));
    const int32_t left = (w - pw) / 2, top = (h - ph) / 2;
    canvas.GetPen().SetColor(vcl::clBlack);
    canvas.GetPen().SetStyle(vcl::psSolid);
    canvas.GetPen().SetMode(vcl::pmCopy);
    canvas.GetPen().SetWidth(1);
    canvas.GetBrush().SetStyle(vcl::bsClear);
    canvas.Rectangle(left, top, left + pw, top + ph);
  }
  auto thumb = std::make_unique<vcl::TBitmap>();
  thumb->SetPixelFormat(vcl::pf24bit);
  thumb->SetSize(pixels.GetWidth(), pixels.GetHeight());
  for (int32_t y = 0; y < pixels.GetHeight(); ++y) {
    const gr32::TColor32* src = pixels.GetScanLine(y);
    uint32_t* dst = thumb->ScanLine(y);
    for (int32_t x = 0; x < pixels.GetWidth(); ++x) dst[x] = src[x] | 0xFF000000u;
  }
  FThumbnail = std::move(thumb);
  FIsThumbnailModified = false;
  return FThumbnail.get();
}

void TdtpPage::SetThumbnail(const vcl::TBitmap* value) {
  FThumbnail.reset();
  if (value) FThumbnail = std::make_unique<vcl::TBitmap>(*value);
  FIsThumbnailModified = false;
}

// --- printing -------------------------------------------------------------------------------------

namespace {

constexpr int32_t cOwnContentTag = 20121004;  // a sheet cell that carries content of its own

int32_t roundPx(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

bool printerRunning() {
  const print::TPrinter& printer = print::Printer();
  return printer.GetPrinting() && !printer.GetAborted();
}

struct TPrintBalance {
  TdtpDocument& Doc;
  explicit TPrintBalance(TdtpDocument& doc) : Doc(doc) { Doc.BeginPrinting(); }
  ~TPrintBalance() { Doc.EndPrinting(); }
  TPrintBalance(const TPrintBalance&) = delete;
  TPrintBalance& operator=(const TPrintBalance&) = delete;
};

// One print of a page: the fitted geometry, the render settings and the region steps.
struct TPagePrint {
  TdtpPage& Page;
  TdtpPrintSurface& Canvas;
  TRect R{};  // the target as the unturned page sees it
  TRect P{};  // the page fitted and centred in R
  float Resolution = 0;
  double Fit = 0;
  int32_t Rotation = 0;
  bool Mirrored = false, Flipped = false;
  TDeviceContext Device;
  gr32::TBitmap32 Work;  // reused by every region

  TPagePrint(TdtpPage& page, TdtpPrintSurface& canvas) : Page(page), Canvas(canvas) {}

  // False when the page has no area to print.
  bool Setup(const TRect& rect, float resolution, int32_t rotation, bool mirrored, bool flipped,
             bool forceResolution) {
    Page.SetDocAngle(0);
    Rotation = rotation;
    Mirrored = mirrored;
    Flipped = flipped;
    R = rect;
    if (rotation == 1 || rotation == 3) {
      R.Right = rect.Left + (rect.Bottom - rect.Top);
      R.Bottom = rect.Top + (rect.Right - rect.Left);
    }
    const double w = Page.GetDocWidth(), h = Page.GetDocHeight();
    if (!(w > 0) || !(h > 0)) return false;
    Fit = std::min((R.Right - R.Left) / w, (R.Bottom - R.Top) / h);
    Resolution = resolution == 0 ? static_cast<float>(Fit) : resolution;
    if (!(Resolution > 0)) return false;
    const int32_t pw = roundPx(Fit * w), ph = roundPx(Fit * h);
    P.Left = R.Left + (R.Right - R.Left - pw) / 2;
    P.Top = R.Top + (R.Bottom - R.Top - ph) / 2;
    P.Right = P.Left + pw;
    P.Bottom = P.Top + ph;
    TdtpDocument& doc = *Page.GetDocument();
    Device.DeviceType = dtPrinter;
    Device.Background = gr32::SetAlpha(gr32::Color32(Page.GetPageColor()), 0);
    Device.ActualDpm = Device.CacheDpm = Resolution;
    Device.Quality = doc.GetQuality();
    Device.DropCacheAfterRender = false;
    Device.ForceResolution = forceResolution;
    return true;
  }

  TRect ScaledBounds(const TdtpShape& s) const {
    return {roundPx(s.GetDocLeft() * Resolution), roundPx(s.GetDocTop() * Resolution),
            roundPx(s.GetDocRight() * Resolution), roundPx(s.GetDocBottom() * Resolution)};
  }
  TRect Moved(TRect r) const {
    r.Left += P.Left;
    r.Right += P.Left;
    r.Top += P.Top;
    r.Bottom += P.Top;
    return r;
  }

  // Renders source (pixels at Resolution from the page's corner) into a bitmap of width x height.
  void Render(const TRect& s, int32_t width, int32_t height) {
    Work.SetSize(width, height);
    Work.Clear(Device.Background);
    const TFloatRect area{s.Left / Resolution, s.Top / Resolution, s.Right / Resolution, s.Bottom / Resolution};
    Page.PaintTo(Work, area, Device, true);
    TransformPrintBitmap(Work, Rotation, Mirrored, Flipped);
  }

  void Region(const TRect& s, const TRect& d) {
    const int32_t w = s.Right - s.Left, h = s.Bottom - s.Top;
    if (w <= 0 || h <= 0 || d.Right <= d.Left || d.Bottom <= d.Top) return;
    Render(s, w, h);
    Canvas.StretchDraw(PlacePrintRect(R, d, Rotation, Mirrored, Flipped), Work);
  }

  // Cut marks: the smaller side becomes two device pixels whatever the resolution.
  void ThinRegion(const TRect& s, TRect d) {
    int32_t w = s.Right - s.Left, h = s.Bottom - s.Top;
    if (w <= 0 || h <= 0) return;
    if (w > h) {
      h = 2;
      d.Bottom = d.Top + 2;
    } else if (h > w) {
      w = 2;
      d.Right = d.Left + 2;
    }
    if (d.Right <= d.Left || d.Bottom <= d.Top) return;
    Render(s, w, h);
    Canvas.StretchDraw(PlacePrintRect(R, d, Rotation, Mirrored, Flipped), Work);
  }

  // The card of "vlx1", rendered once, into every visible untagged cell of the sheet.
  void StampCardCells(TdtpShape& card, const TRect& s, bool report) {
    const int32_t w = s.Right - s.Left, h = s.Bottom - s.Top;
    if (w <= 0 || h <= 0) return;
    const bool wasVisible = card.GetVisible();
    card.SetVisible(true);
    try {
      Render(s, w, h);
    } catch (...) {
      card.SetVisible(wasVisible);
      throw;
    }
    card.SetVisible(wasVisible);
    TdtpDocument& doc = *Page.GetDocument();
    const int32_t n = Page.GetShapeCount();
    for (int32_t j = 0; j < n; ++j) {
      TdtpShape* cell = Page.GetShapes(j);
      if (!cell->InheritsFrom("TdtpPage") || !cell->GetVisible() || cell->GetTag() == cOwnContentTag) continue;
      if (report && !printerRunning()) return;
      Canvas.StretchDraw(PlacePrintRect(R, Moved(ScaledBounds(*cell)), Rotation, Mirrored, Flipped), Work);
      if (report && doc.GetProgressTotal() > 0)
        doc.DoProgress(TdtpProgressType::ptPrint, j + 1, 1, float(j + 1) / float(n));
    }
  }

  // Halves the longer side until a band's area is at most limit, never below max(limit, 1).
  void Bands(const TRect& d, const TRect& s, double from, double to, double limit, double total, bool report) {
    const int64_t w = s.Right - s.Left, h = s.Bottom - s.Top;
    if (w <= 0 || h <= 0) return;
    if (double(w * h) <= std::max(limit, 1.0) || (w <= 1 && h <= 1)) {
      Region(s, d);
      if (report && total > 0) {
        const int32_t done = roundPx(total * to);
        Page.GetDocument()->DoProgress(TdtpProgressType::ptCreate, done, static_cast<int32_t>(total),
                                       float(done / total));
      }
      return;
    }
    TRect s1 = s, s2 = s, d1 = d, d2 = d;
    if (h < w) {
      s1.Right = s2.Left = s.Left + int32_t(w / 2);
      d1.Right = d2.Left = d.Left + (d.Right - d.Left) / 2;
    } else {
      s1.Bottom = s2.Top = s.Top + int32_t(h / 2);
      d1.Bottom = d2.Top = d.Top + (d.Bottom - d.Top) / 2;
    }
    const double mid = (from + to) / 2;
    Bands(d1, s1, from, mid, limit, total, report);
    Bands(d2, s2, mid, to, limit, total, report);
  }
};

}  // namespace

void TdtpPage::Print(TdtpPrintSurface& canvas, const TRect& rect, float resolution, int32_t rotation, bool mirrored,
                     bool flipped) {
  printSheet(canvas, rect, resolution, rotation, mirrored, flipped, false);
}

void TdtpPage::PrintToFile(TdtpPrintSurface& canvas, const TRect& rect, float resolution, int32_t rotation,
                           bool mirrored, bool flipped) {
  printSheet(canvas, rect, resolution, rotation, mirrored, flipped, true);
}

void TdtpPage::Print(vcl::TCanvas& canvas, const TRect& rect, float resolution, int32_t rotation, bool mirrored,
                     bool flipped) {
  TdtpCanvasSurface surface(canvas);
  Print(surface, rect, resolution, rotation, mirrored, flipped);
}

void TdtpPage::PrintToFile(vcl::TCanvas& canvas, const TRect& rect, float resolution, int32_t rotation,
                           bool mirrored, bool flipped) {
  TdtpCanvasSurface surface(canvas);
  PrintToFile(surface, rect, resolution, rotation, mirrored, flipped);
}

void TdtpPage::PrintFast(TdtpPrintSurface& canvas, const TRect& rect, int32_t rotation, bool mirrored,
                         bool flipped) {
  Print(canvas, rect, 5.905512f, rotation, mirrored, flipped);
}

void TdtpPage::PrintToFileS(TdtpPrintSurface& canvas, const TRect& rect, float resolution, int32_t rotation,
                            bool mirrored, bool flipped) {
  printWhole(canvas, rect, resolution, rotation, mirrored, flipped, 300000.0, false);
}

void TdtpPage::PrintToFilePDF(TdtpPrintSurface& canvas, const TRect& rect, float resolution, int32_t rotation,
                              bool mirrored, bool flipped) {
  printWhole(canvas, rect, resolution, rotation, mirrored, flipped, 50000000.0, true);
}

// The sheet rules work on this page's own shapes, so a back sheet prints its own cells even while
// the front is the current page.
void TdtpPage::printSheet(TdtpPrintSurface& canvas, const TRect& rect, float resolution, int32_t rotation,
                          bool mirrored, bool flipped, bool toFile) {
  LoadPageAsNeeded();
  if (!FDocument) return;
  TdtpDocument& doc = *FDocument;
  TPrintBalance balance(doc);
  TPagePrint job(*this, canvas);
  if (!job.Setup(rect, resolution, rotation, mirrored, flipped, true)) return;
  const bool report = !toFile;
  auto progress = [&](int32_t count, float percent) {
    if (report) doc.DoProgress(TdtpProgressType::ptPrint, count, 100, percent);
  };
  auto mayDraw = [&] { return toFile || printerRunning(); };
  auto isLayout = [&](const TdtpShape* s) {
    const std::string name = s->GetName();
    return name == "cutmarks" || (toFile && name == "margins");
  };
  auto showLayout = [&](bool visible) {
    for (int32_t i = 0; i < GetShapeCount(); ++i)
      if (isLayout(GetShapes(i))) GetShapes(i)->SetVisible(visible);
  };

  progress(20, 20.0f);
  for (int32_t i = 0; i < GetShapeCount(); ++i) {
    const std::string name = GetShapes(i)->GetName();
    if (name == "cutmarks" || name == "margins") GetShapes(i)->SetVisible(false);
  }
  progress(40, 40.0f);

  TdtpShape* card = nullptr;
  for (int32_t i = 0; i < GetShapeCount(); ++i)
    if (GetShapes(i)->GetName() == "vlx1") card = GetShapes(i);
  if (card && card->GetShapeCount() > 0 && mayDraw()) job.StampCardCells(*card, job.ScaledBounds(*card), report);
  progress(50, 50.0f);

  const int32_t n = GetShapeCount();
  for (int32_t i = 0; i < n; ++i) {
    TdtpShape* shape = GetShapes(i);
    if (shape->InheritsFrom("TdtpPage") && shape->GetTag() != cOwnContentTag) continue;
    const TRect d = job.Moved(job.ScaledBounds(*shape));
    const TRect s{roundPx(shape->GetDocLeft() * job.Resolution), roundPx(shape->GetDocTop() * job.Resolution),
                  roundPx(shape->GetDocRight() * job.Resolution) + 1,
                  roundPx(shape->GetDocBottom() * job.Resolution) + 1};
    if (isLayout(shape)) {
      showLayout(true);
      if (mayDraw()) job.ThinRegion(s, d);
      const double step = 20.0 / n * i + 70;
      progress(roundPx(step), float(step));
    } else {
      showLayout(false);
      if (mayDraw()) job.Region(s, d);
      progress(90, 90.0f);
    }
  }
  progress(100, 100.0f);
}

void TdtpPage::printWhole(TdtpPrintSurface& canvas, const TRect& rect, float resolution, int32_t rotation,
                          bool mirrored, bool flipped, double bandFactor, bool reportProgress) {
  LoadPageAsNeeded();
  if (!FDocument) return;
  TPrintBalance balance(*FDocument);
  TPagePrint job(*this, canvas);
  if (!job.Setup(rect, resolution, rotation, mirrored, flipped, false)) return;
  const TRect s0{0, 0, roundPx(job.Resolution * GetDocWidth()), roundPx(job.Resolution * GetDocHeight())};
  const double total = double(s0.Right) * s0.Bottom;
  job.Bands(job.P, s0, 0, 1, job.Fit * job.Fit * bandFactor, total, reportProgress);
}

}  // namespace vistrel
