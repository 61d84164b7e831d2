#include "printing/export/ExportImage.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "docengine/model/dtpShape.h"
#include "docengine/print/dtpPrint.h"
#include "platform/gr32/GR32.h"
#include "platform/imaging/ImageIO.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/VectorClones.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Canvas.h"
#include "printing/sheets/CutMarks.h"

namespace vistrel::printing {

int32_t ExportPixels(double mm, double dpi) { return static_cast<int32_t>(std::nearbyint(mm / 25.4 * dpi)); }

int32_t ExportPoints(double mm) { return ExportPixels(mm, 72); }

std::string ProposedExportName(const std::string& designFileName) {
  std::string name = rtl::ExtractFileName(designFileName);
  if (name.size() > 4 && rtl::LowerCase(name.substr(name.size() - 4)) == ".vsl") name.resize(name.size() - 4);
  return name;
}

// --- band rendering ---------------------------------------------------------------------------------

TPageBandRenderer::TPageBandRenderer(TdtpPage& page, int32_t width, int32_t height, int64_t bandPixels)
    : FPage(page), FWidth(std::max(width, 1)), FHeight(std::max(height, 1)) {
  FBandRows = static_cast<int32_t>(std::clamp<int64_t>(bandPixels / FWidth, 1, FHeight));
  FBand = std::make_unique<gr32::TBitmap32>();
  FPaper = gr32::Color32(page.GetPageColor());
  FRow.resize(static_cast<size_t>(FWidth) * 3);
  FRenderPass = NewRenderPass();
}

TPageBandRenderer::~TPageBandRenderer() = default;

namespace {

// The band as the print draws it, in the rows of the picture's bitmap that its row window gives:
// every drawing is copied in opaque, so the band is cleared to the transparent paper (where
// nothing is drawn the page's colour shows through) only when the first drawing leaves some of it
// uncovered; a page's background usually covers it whole, and a region of the whole picture is
// drawn straight into it.
class TBandSurface final : public TdtpPrintSurface {
 public:
  TBandSurface(gr32::TBitmap32& band, gr32::TColor32 paper) : FBand(band), FCanvas(&band), FPaper(paper) {}
  void StretchDraw(const TRect& dest, const gr32::TBitmap32& bitmap) override {
    if (!FReady && !(bitmap.GetWidth() > 0 && bitmap.GetHeight() > 0 && covers(dest))) Prepare();
    FReady = true;
    TdtpCanvasSurface(FCanvas).StretchDraw(dest, bitmap);
  }
  gr32::TBitmap32* DirectTarget(const TRect& dest) override {
    if (!(dest.Left == 0 && dest.Top == 0 && dest.Right == FBand.GetWidth() && dest.Bottom == FBand.GetHeight()))
      return nullptr;
    FReady = true;
    return &FBand;
  }
  // Clears the band when nothing has covered it yet.
  void Prepare() {
    if (!FReady) FBand.Clear(FPaper);
    FReady = true;
  }

 private:
  bool covers(const TRect& dest) const {
    return dest.Left <= 0 && dest.Top <= FBand.GetWindowTop() && dest.Right >= FBand.GetWidth() &&
           dest.Bottom >= FBand.GetWindowBottom();
  }
  gr32::TBitmap32& FBand;
  vcl::TCanvas FCanvas;
  gr32::TColor32 FPaper;
  bool FReady = false;
};

}  // namespace

void TPageBandRenderer::renderBand(int32_t top) {
  const int32_t bottom = std::min(top + FBandRows, FHeight);
  // Made with the first band, so that a picture too large to be written maps nothing. Only the
  // band's rows of it are held.
  if (FBand->Empty()) FBand->SetSizeSparse(FWidth, FHeight);
  FBandTop = FBandBottom = -1;
  FBand->HoldRows(top, bottom);
  FBand->SetRowWindow(top, bottom);
  TBandSurface surface(*FBand, gr32::SetAlpha(FPaper, 0));
  const TRect whole{0, 0, FWidth, FHeight};
  const TRect rows{0, top, FWidth, bottom};
  FPage.PrintToFileBand(surface, whole, 0, whole, FRenderPass, false, &rows);
  surface.Prepare();
  FBandTop = top;
  FBandBottom = bottom;
  ++FBandsRendered;
  if (OnBand) OnBand(double(bottom) / FHeight);
}

namespace {

// Straight alpha over the paper, as RGB bytes; a = 255 keeps the colour exactly ((255 c + 127) div
// 255 = c), so the loop needs no branch and vectorises.
VISTREL_VECTOR_CLONES void overPaper(const gr32::TColor32* __restrict src, int32_t n, uint32_t pr, uint32_t pg,
                                     uint32_t pb, uint8_t* __restrict out) {
  for (int32_t x = 0; x < n; ++x) {
    const gr32::TColor32 c = src[x];
    const uint32_t a = c >> 24, na = 255 - a;
    out[3 * x] = uint8_t((((c >> 16) & 0xFF) * a + pr * na + 127) / 255);
    out[3 * x + 1] = uint8_t((((c >> 8) & 0xFF) * a + pg * na + 127) / 255);
    out[3 * x + 2] = uint8_t(((c & 0xFF) * a + pb * na + 127) / 255);
  }
}

}  // namespace

const uint8_t* TPageBandRenderer::Row(int32_t y) {
  y = std::clamp(y, 0, FHeight - 1);
  if (FBandTop < 0 || y < FBandTop || y >= FBandBottom) renderBand(y - y % FBandRows);
  overPaper(FBand->GetScanLine(y), FWidth, (FPaper >> 16) & 0xFF, (FPaper >> 8) & 0xFF, FPaper & 0xFF,
            FRow.data());
  return FRow.data();
}

float ExportRenderDpm(double dpi) { return static_cast<float>(dpi / 25.4); }

namespace {

// The document's own render resolution comes back when the picture is written or has failed.
class TRenderDpmKept {
 public:
  TRenderDpmKept(TdtpDocument& doc, float dpm) : FDoc(doc), FOwn(doc.GetRenderDpm()) {
    FDoc.SetRenderDpm(dpm);
  }
  ~TRenderDpmKept() { FDoc.SetRenderDpm(FOwn); }
  TRenderDpmKept(const TRenderDpmKept&) = delete;
  TRenderDpmKept& operator=(const TRenderDpmKept&) = delete;

 private:
  TdtpDocument& FDoc;
  const float FOwn;
};

std::atomic<uint64_t> pageExports{0};

void exportPage(TdtpDocument& renderDoc, TdtpPage& page, int32_t dpi, const std::string& fileName,
                int32_t jpegQuality, const std::function<void(int32_t)>& progress = {}) {
  pageExports.fetch_add(1, std::memory_order_relaxed);
  TExportPicture picture;
  picture.Width = ExportPixels(page.GetDocWidth(), dpi);
  picture.Height = ExportPixels(page.GetDocHeight(), dpi);
  picture.Dpi = dpi;
  picture.JpegQuality = jpegQuality;
  picture.PageWidthPt = ExportPoints(page.GetDocWidth());
  picture.PageHeightPt = ExportPoints(page.GetDocHeight());
  const TExportFormat format = ExportFormatOfFile(fileName);
  TRenderDpmKept resolution(renderDoc, ExportRenderDpm(dpi));
  // Bands of a few rows keep the memory low; each band costs a pass over the page's shapes, so a
  // wide picture gets at least 64 rows.
  TPageBandRenderer bands(page, picture.Width, picture.Height,
                          std::max<int64_t>(int64_t(1) << 17, int64_t(64) * picture.Width));
  if (progress) bands.OnBand = [&](double done) { progress(static_cast<int32_t>(std::lround(done * 100))); };
  WriteExportPicture(fileName, format, picture, [&](int32_t y) { return bands.Row(y); });
}

}  // namespace

uint64_t PageExportsRendered() { return pageExports.load(std::memory_order_relaxed); }

void ExportPageToFile(TdtpDocument& renderDoc, TdtpPage& page, int32_t dpi, const std::string& fileName) {
  exportPage(renderDoc, page, dpi, fileName, 100);
}

// --- the export dialog's rules ---------------------------------------------------------------------

TExportImageModel::TExportImageModel(TdtpDocument& mainDoc, TExportImageHost host)
    : FMain(mainDoc), FHost(std::move(host)) {
  DocumentSave1 = std::make_unique<TdtpDocument>();
  TdtpDocument& d = *DocumentSave1;
  d.SetBounds(0, 0, 10, 10);
  d.SetDevice(dtPrinter);
  d.SetReadOnly(true);
  d.DisableUndo();
  d.SetUndoEnabled(false);
  d.SetShowMargins(false);
}

TExportImageModel::~TExportImageModel() = default;

void TExportImageModel::FormShow() {
  FPrevEnabled = FNextEnabled = false;
  TdtpDocument& d = *DocumentSave1;
  d.SetQuality(FMain.GetQuality());
  d.SetHandleEdgeColor(0xFFFFFF);
  d.SetRenderDpm(FMain.GetRenderDpm());
  d.SetShowMargins(false);
  d.SetOptimizedPrinting(true);
  {
    // The copy is not cleaned: every shape of the design reaches the picture.
    TdtpDocument::TUpdateGuard update(d);
    rtl::TMemoryStream copy;
    FMain.SaveToStream(copy);
    copy.SetPosition(0);
    d.LoadFromStream(copy);
  }
  d.SetUndoEnabled(false);
  d.ZoomPage();
  d.SetCurrentPageIndex(0);
  TdtpPage* back = d.GetPages(1);
  if (back) back->LoadPageAsNeeded();
  FPrevEnabled = false;
  FNextEnabled = back && back->GetShapeCount() > 0;
  prepare();
}

void TExportImageModel::FormClose() { DocumentSave1->Clear(); }

void TExportImageModel::prepare() {
  if (TdtpPage* page = DocumentSave1->GetCurrentPage())
    PrepareExportPage(*page, FHost.CardWidth, FHost.CardHeight, FHost.Bleed, FCutmarks);
}

void TExportImageModel::PreviousSide() {
  TdtpDocument& d = *DocumentSave1;
  if (d.GetCurrentPageIndex() <= 0) return;
  d.SetCurrentPageIndex(d.GetCurrentPageIndex() - 1);
  FPrevEnabled = false;
  FNextEnabled = true;
  d.ClearSelection();
  prepare();
}

void TExportImageModel::NextSide() {
  TdtpDocument& d = *DocumentSave1;
  if (d.GetCurrentPageIndex() + 1 >= d.GetPageCount()) return;
  d.SetCurrentPageIndex(d.GetCurrentPageIndex() + 1);
  FNextEnabled = false;
  FPrevEnabled = true;
  d.ClearSelection();
  prepare();
}

void TExportImageModel::SetCutmarks(bool value) {
  FCutmarks = value;
  prepare();
}

namespace {

void showNamed(TdtpPage& page, const char* name, bool visible) {
  for (int32_t i = 0; i < page.GetShapeCount(); ++i)
    if (page.GetShapes(i)->GetName() == name) page.GetShapes(i)->SetVisible(visible);
}

}  // namespace

bool TExportImageModel::Save() {
  TdtpPage* page = DocumentSave1->GetCurrentPage();
  if (!page) return false;
  struct TMarks {
    TdtpPage& Page;
    ~TMarks() {
      // The printing leaves the printed marks shown; the dialog shows the thin ones again.
      showNamed(Page, CutMarkName, false);
      showNamed(Page, ExportMarkName, true);
    }
  } marks{*page};
  showNamed(*page, ExportMarkName, false);
  return ExportCurrentPage(Dpi);
}

bool TExportImageModel::ExportCurrentPage(int32_t dpi) {
  TdtpPage* page = DocumentSave1->GetCurrentPage();
  if (!page) return false;
  struct TMainState {
    TExportImageHost& Host;
    TdtpDocument& Main;
    bool Bleed = false;
    TMainState(TExportImageHost& host, TdtpDocument& main) : Host(host), Main(main) {
      if (Host.GetShowBleed) Bleed = Host.GetShowBleed();
      if (Host.SetShowBleed) Host.SetShowBleed(false);
      Main.DisableUndo();
    }
    ~TMainState() {
      if (Host.SetShowBleed) Host.SetShowBleed(Bleed);
      Main.EnableUndo();
    }
  } state(FHost, FMain);

  TExportSaveRequest request;
  if (FHost.ExportFolder) request.Folder = *FHost.ExportFolder;
  request.ProposedName = ProposedExportName(FHost.DesignFileName);
  const std::string fileName = FHost.AskSaveFile ? FHost.AskSaveFile(request) : std::string();
  if (fileName.empty()) return false;
  if (FHost.ExportFolder) *FHost.ExportFolder = rtl::ExtractFilePath(fileName);
  if (FHost.Progress) FHost.Progress(0);
  exportPage(*DocumentSave1, *page, dpi, fileName, 100, FHost.Progress);
  if (FHost.Progress) FHost.Progress(0);
  return true;
}

bool ExportSheetAsImage(TdtpDocument& sheets, int32_t dpi,
                        const std::function<std::string(const TExportSaveRequest&)>& askSaveFile,
                        const std::string& exportFolder) {
  TdtpPage* page = sheets.GetCurrentPage();
  if (!page || !askSaveFile) return false;
  TExportSaveRequest request;
  request.Folder = exportFolder;
  const std::string fileName = askSaveFile(request);
  if (fileName.empty()) return false;
  // The image library's own JPEG quality: the preview sets none.
  exportPage(sheets, *page, dpi, fileName, imaging::TIOParams{}.JpegQuality);
  return true;
}

}  // namespace vistrel::printing
