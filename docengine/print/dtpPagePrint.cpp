#include "docengine/model/dtpPage.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "docengine/print/dtpPrint.h"
#include "docengine/print/dtpPrintDocument.h"
#include "docengine/raster/dtpStretch.h"
#include "docengine/raster/dtpRenderLimits.h"
#include "platform/print/Printers.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Canvas.h"

// Printing of a page: it needs the document's progress and print bracket (dtpPrintDocument.h),
// so it lives with printing rather than with the page.
namespace vistrel {

namespace {

constexpr int32_t cOwnContentTag = 20121004;  // a sheet cell that carries content of its own

int32_t roundPx(double v) { return RoundPixel(v); }

// The document control a page prints for; nil without one.
IdtpPrintDocument* DocumentOf(const TdtpShape& shape) {
  return dynamic_cast<IdtpPrintDocument*>(shape.GetDocument());
}

bool printerRunning() {
  const print::TPrinter& printer = print::Printer();
  return printer.GetPrinting() && !printer.GetAborted();
}

struct TPrintBalance {
  IdtpPrintDocument& Doc;
  explicit TPrintBalance(IdtpPrintDocument& doc) : Doc(doc) { Doc.BeginPrinting(); }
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
  TdtpClipScratch Scratch;  // the job's, freed with it
  gr32::TBitmap32 Work;     // reused by every region
  const TRect* Clip = nullptr;  // a band of the target: only what falls inside is rendered
  const TRect* Rows = nullptr;  // with Clip, the rows of the band drawn by this print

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
    IdtpPrintDocument& doc = *DocumentOf(Page);
    Device.DeviceType = dtPrinter;
    Device.ClipScratch = &Scratch;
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

  // Renders source (pixels at Resolution from the page's corner) into target, cleared first.
  void RenderInto(gr32::TBitmap32& target, const TRect& s) {
    target.Clear(Device.Background);
    const TFloatRect area{s.Left / Resolution, s.Top / Resolution, s.Right / Resolution, s.Bottom / Resolution};
    Page.PaintTo(target, area, Device, true);
  }
  // Renders source into Work, a bitmap of width x height.
  void Render(const TRect& s, int32_t width, int32_t height) {
    Work.SetSize(width, height);
    RenderInto(Work, s);
    TransformPrintBitmap(Work, Rotation, Mirrored, Flipped);
  }

  bool OutsideClip(const TRect& d) const {
    const TRect* c = Rows ? Rows : Clip;
    return c && (d.Right <= c->Left || d.Left >= c->Right || d.Bottom <= c->Top || d.Top >= c->Bottom);
  }

  // The part of the band a region of source s and destination d replaces; empty for none.
  TRect BandPart(const TRect& s, const TRect& d) const {
    if (!Clip || s.Right <= s.Left || s.Bottom <= s.Top || d.Right <= d.Left || d.Bottom <= d.Top) return {};
    const TRect c{std::max(d.Left, Clip->Left), std::max(d.Top, Clip->Top), std::min(d.Right, Clip->Right),
                  std::min(d.Bottom, Clip->Bottom)};
    return c.Right <= c.Left || c.Bottom <= c.Top ? TRect{} : c;
  }

  // later: the band parts of the regions drawn after this one, which replace what this one draws
  // there.
  void Region(const TRect& s, const TRect& d, const std::vector<TRect>& later = {}) {
    const int32_t w = s.Right - s.Left, h = s.Bottom - s.Top;
    if (w <= 0 || h <= 0 || d.Right <= d.Left || d.Bottom <= d.Top) return;
    if (Clip) {
      // Only the band's part of the region, rendered pixel for pixel, so no band holds more
      // than its own rows.
      const TRect c = BandPart(s, d);
      if (c.Right <= c.Left || c.Bottom <= c.Top) return;
      // The rows drawn, from the top of c.
      int32_t top = 0, bottom = c.Bottom - c.Top;
      if (Rows) {
        top = std::max(Rows->Top, c.Top) - c.Top, bottom = std::min(Rows->Bottom, c.Bottom) - c.Top;
        if (top >= bottom || Rows->Right <= c.Left || Rows->Left >= c.Right) return;
      }
      const TRect source{c.Left - P.Left, c.Top - P.Top, c.Right - P.Left, c.Bottom - P.Top};
      gr32::TBitmap32* direct = Rotation == 0 && !Mirrored && !Flipped ? Canvas.DirectTarget(c) : nullptr;
      const bool intoBand =
          direct && direct->GetWidth() == c.Right - c.Left && direct->GetHeight() == c.Bottom - c.Top;
      if (!intoBand) {
        // A large region much taller than the rows drawn holds just those.
        const int64_t bytes = int64_t(c.Right - c.Left) * (c.Bottom - c.Top) * 4;
        if (Rows && bytes > (int64_t(4) << 20) && c.Bottom - c.Top > 2 * (bottom - top)) {
          Work.SetSizeSparse(c.Right - c.Left, c.Bottom - c.Top);
          Work.HoldRows(top, bottom);
        } else {
          Work.SetSize(c.Right - c.Left, c.Bottom - c.Top);
        }
      }
      gr32::TBitmap32& target = intoBand ? *direct : Work;
      const gr32::TRowWindowScope window(target, top, bottom);
      TdtpSkipArea skip{&target, {}};
      for (const TRect& k : later) {
        const TRect r{std::max(k.Left, c.Left) - c.Left, std::max(k.Top, c.Top) - c.Top,
                      std::min(k.Right, c.Right) - c.Left, std::min(k.Bottom, c.Bottom) - c.Top};
        if (r.Left < r.Right && r.Top < r.Bottom) skip.Rects.push_back(r);
      }
      struct TSkipGuard {
        TDeviceContext& Device;
        ~TSkipGuard() { Device.Skip = nullptr; }
      } guard{Device};
      if (!skip.Rects.empty()) Device.Skip = &skip;
      RenderInto(target, source);
      if (!intoBand) Canvas.StretchDraw(c, Work);
      return;
    }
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
    if (d.Right <= d.Left || d.Bottom <= d.Top || OutsideClip(d)) return;
    Render(s, w, h);
    Canvas.StretchDraw(PlacePrintRect(R, d, Rotation, Mirrored, Flipped), Work);
  }

  // The card of "vlx1", rendered once, into every visible untagged cell of the sheet.
  void StampCardCells(TdtpShape& card, const TRect& s, bool report) {
    const int32_t w = s.Right - s.Left, h = s.Bottom - s.Top;
    if (w <= 0 || h <= 0) return;
    auto skipped = [&](TdtpShape* cell) {
      return !cell->InheritsFrom("TdtpPage") || !cell->GetVisible() || cell->GetTag() == cOwnContentTag ||
             OutsideClip(Moved(ScaledBounds(*cell)));
    };
    if (Clip) {
      bool any = false;
      for (int32_t j = 0; j < Page.GetShapeCount() && !any; ++j) any = !skipped(Page.GetShapes(j));
      if (!any) return;
    }
    // Drawing some rows of the target, the card needs only those of its rows that the cells
    // there show, with a few more for a cell a pixel larger or smaller than the card.
    int32_t top = 0, bottom = h;
    const bool byRows = Rows && Rotation == 0 && !Mirrored && !Flipped;
    if (byRows) {
      top = h, bottom = 0;
      for (int32_t j = 0; j < Page.GetShapeCount(); ++j) {
        TdtpShape* cell = Page.GetShapes(j);
        if (skipped(cell)) continue;
        const TRect d = Moved(ScaledBounds(*cell));
        const int32_t a = std::max(d.Top, Rows->Top), b = std::min(d.Bottom, Rows->Bottom);
        if (a >= b || d.Bottom <= d.Top) continue;
        const double scale = double(h) / (d.Bottom - d.Top);
        top = std::min(top, int32_t(std::floor((a - d.Top) * scale)) - 3);
        bottom = std::max(bottom, int32_t(std::ceil((b - d.Top) * scale)) + 3);
      }
      top = std::max(top, 0), bottom = std::min(bottom, h);
      if (top >= bottom) return;
    }
    const bool wasVisible = card.GetVisible();
    card.SetVisible(true);
    try {
      Work.SetSize(w, h);
      const gr32::TRowWindowScope window(Work, top, bottom);
      Render(s, w, h);
    } catch (...) {
      card.SetVisible(wasVisible);
      throw;
    }
    card.SetVisible(wasVisible);
    IdtpPrintDocument& doc = *DocumentOf(Page);
    const int32_t n = Page.GetShapeCount();
    for (int32_t j = 0; j < n; ++j) {
      TdtpShape* cell = Page.GetShapes(j);
      if (skipped(cell)) continue;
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
        DocumentOf(Page)->DoProgress(TdtpProgressType::ptCreate, done, static_cast<int32_t>(total),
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
  printSheet({.Canvas = canvas,
              .Rect = rect,
              .Resolution = resolution,
              .Rotation = rotation,
              .Mirrored = mirrored,
              .Flipped = flipped});
}

void TdtpPage::PrintToFile(TdtpPrintSurface& canvas, const TRect& rect, float resolution, int32_t rotation,
                           bool mirrored, bool flipped) {
  printSheet({.Canvas = canvas,
              .Rect = rect,
              .Resolution = resolution,
              .Rotation = rotation,
              .Mirrored = mirrored,
              .Flipped = flipped,
              .ToFile = true});
}

void TdtpPage::Print(vcl::TCanvas& canvas, const TRect& rect, float resolution, int32_t rotation, bool mirrored,
                     bool flipped) {
  TdtpCanvasSurface surface(canvas);
  Print(surface, rect, resolution, rotation, mirrored, flipped);
}

void TdtpPage::PrintToFileBand(TdtpPrintSurface& canvas, const TRect& rect, float resolution,
                               const TRect& band, uint64_t renderPass, bool everyRegionWhole,
                               const TRect* rows) {
  printSheet({.Canvas = canvas,
              .Rect = rect,
              .Resolution = resolution,
              .ToFile = true,
              .Band = &band,
              .RenderPass = renderPass,
              .EveryRegionWhole = everyRegionWhole,
              .Rows = rows});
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
void TdtpPage::printSheet(const TSheetPrint& request) {
  const bool toFile = request.ToFile;
  const TRect* clip = request.Band;
  const uint64_t renderPass = request.RenderPass;
  LoadPageAsNeeded();
  IdtpPrintDocument* owner = DocumentOf(*this);
  if (!owner) return;
  IdtpPrintDocument& doc = *owner;
  TPrintBalance balance(doc);
  TPagePrint job(*this, request.Canvas);
  if (!job.Setup(request.Rect, request.Resolution, request.Rotation, request.Mirrored, request.Flipped, true))
    return;
  job.Clip = clip;
  job.Rows = clip ? request.Rows : nullptr;
  // A print job renders each shape once at the printer's resolution; kept, those caches would all
  // be resident at the job's peak and stay after it. A band keeps them for the next band, and a
  // picture made again at the same resolution (the sheet preview) for the next picture.
  job.Device.DropCacheAfterRender = !toFile;
  job.Device.RenderPass = renderPass;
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
  auto regionOf = [&](const TdtpShape& shape, TRect& s, TRect& d) {
    d = job.Moved(job.ScaledBounds(shape));
    // A cell of its own content is drawn pixel for pixel into its place, as the stamped cells
    // are; a pixel more of the sheet would squeeze it and leave a white seam at its far edges.
    const int32_t more = shape.InheritsFrom("TdtpPage") ? 0 : 1;
    s = TRect{roundPx(shape.GetDocLeft() * job.Resolution), roundPx(shape.GetDocTop() * job.Resolution),
              roundPx(shape.GetDocRight() * job.Resolution) + more,
              roundPx(shape.GetDocBottom() * job.Resolution) + more};
  };
  auto ownRegion = [&](const TdtpShape& shape) {
    return !(shape.InheritsFrom("TdtpPage") && shape.GetTag() != cOwnContentTag) && !isLayout(&shape);
  };
  // In a band, the band parts of the regions still to come: each replaces its part whole.
  std::vector<TRect> later;
  const bool leaveReplaced = clip && !request.EveryRegionWhole;
  if (leaveReplaced)
    for (int32_t i = n - 1; i >= 0; --i) {
      TRect s, d;
      regionOf(*GetShapes(i), s, d);
      const TRect c = ownRegion(*GetShapes(i)) ? job.BandPart(s, d) : TRect{};
      if (c.Right > c.Left && c.Bottom > c.Top) later.push_back(c);
    }
  for (int32_t i = 0; i < n; ++i) {
    TdtpShape* shape = GetShapes(i);
    if (shape->InheritsFrom("TdtpPage") && shape->GetTag() != cOwnContentTag) continue;
    TRect s, d;
    regionOf(*shape, s, d);
    if (leaveReplaced && ownRegion(*shape)) {
      const TRect c = job.BandPart(s, d);
      if (c.Right > c.Left && c.Bottom > c.Top) later.pop_back();
    }
    if (isLayout(shape)) {
      showLayout(true);
      if (mayDraw()) job.ThinRegion(s, d);
      const double step = 20.0 / n * i + 70;
      progress(roundPx(step), float(step));
    } else {
      showLayout(false);
      if (mayDraw()) job.Region(s, d, later);
      progress(90, 90.0f);
    }
  }
  // The bands of one pass run down the picture: a shape whose drawing ends above this band's
  // bottom is not drawn by a later band, so its caches go now rather than with the pass. A pixel
  // of margin keeps the rounding of the regions' edges on the safe side; a line is drawn whatever
  // the region, so it keeps its cache. A cache made a band at a time gives back the rows above
  // this band.
  if (clip && renderPass != 0) {
    const double passed =
        ((job.Rows ? job.Rows->Bottom : clip->Bottom) - job.P.Top - 1) / double(job.Resolution);
    for (int32_t i = 0; i < n; ++i) {
      TdtpShape* shape = GetShapes(i);
      if (!shape->InheritsFrom("TdtpLineShape") && shape->ParentRect(true).Bottom < passed)
        shape->CacheDrop();
      else
        shape->CacheTrimAbove(static_cast<float>(passed));
    }
  }
  progress(100, 100.0f);
}

void TdtpPage::printWhole(TdtpPrintSurface& canvas, const TRect& rect, float resolution, int32_t rotation,
                          bool mirrored, bool flipped, double bandFactor, bool reportProgress) {
  LoadPageAsNeeded();
  IdtpPrintDocument* owner = DocumentOf(*this);
  if (!owner) return;
  TPrintBalance balance(*owner);
  TPagePrint job(*this, canvas);
  if (!job.Setup(rect, resolution, rotation, mirrored, flipped, false)) return;
  const TRect s0{0, 0, roundPx(job.Resolution * GetDocWidth()), roundPx(job.Resolution * GetDocHeight())};
  const double total = double(s0.Right) * s0.Bottom;
  job.Bands(job.P, s0, 0, 1, job.Fit * job.Fit * bandFactor, total, reportProgress);
}

std::unique_ptr<vcl::TBitmap> TdtpPage::GetThumbNail24Bit(int32_t width, int32_t height) {
  (void)height;  // the page's proportions give the height
  try {
    if (width <= 0 || !(GetDocWidth() > 0)) return nullptr;
    const double h = std::nearbyint(double(GetDocHeight()) / GetDocWidth() * width);
    if (!(h >= 1) || h > 65536) return nullptr;
    gr32::TBitmap32 pixels(width, static_cast<int32_t>(h));
    pixels.Clear(gr32::clWhite32);
    vcl::TCanvas canvas(&pixels);
    Print(canvas, TRect{0, 0, pixels.GetWidth(), pixels.GetHeight()}, 0, 0, false, false);
    auto thumb = std::make_unique<vcl::TBitmap>();
    thumb->SetPixelFormat(vcl::pf24bit);
    thumb->SetSize(pixels.GetWidth(), pixels.GetHeight());
    for (int32_t y = 0; y < pixels.GetHeight(); ++y) {
      const gr32::TColor32* src = pixels.GetScanLine(y);
      uint32_t* dst = thumb->ScanLine(y);
      for (int32_t x = 0; x < pixels.GetWidth(); ++x) dst[x] = src[x] | 0xFF000000u;
    }
    return thumb;
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace vistrel
