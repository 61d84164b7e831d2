// Export of a card side or a print sheet as a picture: the pixel and point sizes, the proposed file
// name, the page rendered band by band into a picture writer, and the rules of the export dialog
// (TExportImage) without its window: the uncleaned copy of the design, the side buttons, the
// border with cut marks and the save with "Show Bleed" and undo held off. Toolkit-free.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gr32/GR32.h"
#include "printing/export/ExportWriters.h"

namespace vistrel {
class TdtpDocument;
class TdtpPage;
}  // namespace vistrel

namespace vistrel::printing {

// mm at dpi in whole pixels: mm / 25.4 x dpi, halves to the even neighbour.
int32_t ExportPixels(double mm, double dpi);
// mm in whole points (1/72 inch), the same rounding.
int32_t ExportPoints(double mm);
// The file name a save dialog proposes for a design: without folder and without a ".vsl"
// extension (in any case); any other name stays whole. Empty for an untitled design.
std::string ProposedExportName(const std::string& designFileName);

// Renders a page of its document band by band, each band at most about bandPixels pixels, as RGB
// rows over the page's colour, for the picture writers. The rows are those of the picture drawn
// at once, whatever the band. The page is fitted into width x height pixels; the document's render
// resolution is the caller's. The page must live while rows are read.
class TPageBandRenderer {
 public:
  TPageBandRenderer(TdtpPage& page, int32_t width, int32_t height, int64_t bandPixels = int64_t(1) << 17);
  ~TPageBandRenderer();
  // Row y, asked for top to bottom; valid until the next call.
  const uint8_t* Row(int32_t y);
  int32_t BandRows() const { return FBandRows; }
  // After each band: the share of the rows rendered so far, above 0 up to 1.
  std::function<void(double done)> OnBand;
  int32_t BandsRendered() const { return FBandsRendered; }

 private:
  void renderBand(int32_t top);
  TdtpPage& FPage;
  int32_t FWidth, FHeight, FBandRows;
  std::unique_ptr<gr32::TBitmap32> FBand;  // the whole picture, holding the current band's rows
  int32_t FBandTop = -1, FBandBottom = -1;
  int32_t FBandsRendered = 0;
  gr32::TColor32 FPaper = 0;
  uint64_t FRenderPass = 0;
  std::vector<uint8_t> FRow;
};

// The render resolution (dots per mm) an export at dpi sets its document to.
float ExportRenderDpm(double dpi);

// Writes the document's page as a picture of round(mm / 25.4 x dpi) pixels a side to fileName in
// the format of its extension: the document renders at dpi meanwhile (render holds it) and at its
// own resolution again afterwards, whatever happened; JPEG quality 100, a PDF or PostScript page
// of round(mm / 25.4 x 72) points. Errors as WriteExportPicture's; a failed save leaves an
// existing file as it was.
void ExportPageToFile(TdtpDocument& renderDoc, TdtpPage& page, int32_t dpi, const std::string& fileName);
// How many pages the exports have rendered into picture files since the program started.
uint64_t PageExportsRendered();

// What a save dialog is asked: start folder, proposed name (may be empty), and the JPEG entry
// preselected.
struct TExportSaveRequest {
  std::string Folder;
  std::string ProposedName;
  std::string DefaultExtension = ".jpg";
};

// What the export dialog needs of the main window.
struct TExportImageHost {
  std::function<bool()> GetShowBleed;
  std::function<void(bool)> SetShowBleed;
  // The chosen file, or empty when the user cancels.
  std::function<std::string(const TExportSaveRequest&)> AskSaveFile;
  std::string* ExportFolder = nullptr;  // start folder of the save dialog, updated by a save
  std::string DesignFileName;           // the main window's document file name, empty when untitled
  float CardWidth = 0, CardHeight = 0;  // mm, bleed included
  float Bleed = 0;                      // mm
  // The gauge: 0 to 100 while a picture is made.
  std::function<void(int32_t percent)> Progress;
};

// The export dialog's rules (TExportImage) over the main document.
class TExportImageModel {
 public:
  TExportImageModel(TdtpDocument& mainDoc, TExportImageHost host);
  ~TExportImageModel();

  // FormShow: the uncleaned copy of the design, page 0, its border by the Cutmarks check.
  void FormShow();
  // FormCloseQuery: the copy cleared.
  void FormClose();

  TdtpDocument& Copy() { return *DocumentSave1; }
  bool PreviousEnabled() const { return FPrevEnabled; }
  bool NextEnabled() const { return FNextEnabled; }
  void PreviousSide();  // sBitBtn8Click
  void NextSide();      // sBitBtn9Click
  bool Cutmarks() const { return FCutmarks; }
  void SetCutmarks(bool value);  // cutmarksClick
  // The resolution Save exports at.
  int32_t Dpi = 300;

  // saveimage1Click: the visible marks hidden, the page exported (acPageExportAsImageExecute),
  // then the printed marks hidden and the visible ones shown again, on every path. True when a
  // file was written; false when the user cancelled. Errors pass to the caller after everything
  // was restored.
  bool Save();
  // acPageExportAsImageExecute of the main window at dpi, for the copy's current page.
  bool ExportCurrentPage(int32_t dpi);

 private:
  void prepare();
  TdtpDocument& FMain;
  TExportImageHost FHost;
  std::unique_ptr<TdtpDocument> DocumentSave1;
  bool FCutmarks = false;
  bool FPrevEnabled = false, FNextEnabled = false;
};

// The print preview's "Export as image...": the sheet document's current page at dpi, as
// ExportPageToFile renders it; no proposed name and the export folder left as it is. True when a
// file was written.
bool ExportSheetAsImage(TdtpDocument& sheets, int32_t dpi,
                        const std::function<std::string(const TExportSaveRequest&)>& askSaveFile,
                        const std::string& exportFolder);

}  // namespace vistrel::printing
