// TdtpPage: the shape that stands for one page of a document. Its own box is the page (mm), its
// children are the page's content. It adds margins, a grid, a page colour and guides; while it is
// a default page those come from the document's defaults. A page of a read archive loads its
// content on first use.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "docengine/model/dtpGuides.h"
#include "docengine/model/dtpShape.h"

namespace vistrel {

class TdtpPrintSurface;

// A default paper format, portrait, in mm.
struct TPaperSizeInfoRec {
  const char* Name;
  float Width;
  float Height;
};

// The nine default paper formats; entry 8 ("Custom") is the fallback.
extern const std::array<TPaperSizeInfoRec, 9> DefaultPaperSizes;
// The first of entries 0 to 7 whose name equals name exactly (case matters), else 8.
int32_t DefaultPageIndexFromName(std::string_view name);

// The page sides a stored design may give, in mm: far beyond any sheet of card stock, and small
// enough that the view, print and export sizes they lead to stay integers.
inline constexpr double cMinStoredPageSideMm = 0.1, cMaxStoredPageSideMm = 5000;
// EdtpDamagedDesign naming what (e.g. "page width") when valueMm lies outside them.
void CheckStoredPageSide(double valueMm, const char* what);

class TdtpPage : public TdtpShape {
  VISTREL_SHAPE_CLASS();

 public:
  TdtpPage();
  ~TdtpPage() override;

  // Margins, grid and colour under the default-page rule: read from the document while the page
  // is a default page; writing a different value makes the page hold values of its own.
  float GetMarginLeft();
  float GetMarginTop();
  float GetMarginRight();
  float GetMarginBottom();
  float GetGridSize();
  TColor GetGridColor();
  TColor GetPageColor();
  void SetMarginLeft(float value);
  void SetMarginTop(float value);
  void SetMarginRight(float value);
  void SetMarginBottom(float value);
  void SetGridSize(float value);
  void SetGridColor(TColor value);
  void SetPageColor(TColor value);

  // Loads the page first when it is not loaded yet.
  bool GetIsDefaultPage();
  void SetIsDefaultPage(bool value);

  float GetPageWidth() const { return GetDocWidth(); }
  float GetPageHeight() const { return GetDocHeight(); }
  void SetPageWidth(float value) { SetDocWidth(value); }
  void SetPageHeight(float value) { SetDocHeight(value); }
  // The document's index of the page; -1 without a document.
  int32_t GetPageIndex() const;
  TdtpHelperMethodType GetHelperMethod() const;
  bool GetShowMargins() const;
  TdtpViewStyleType GetViewStyle() const;

  bool GetIsLoaded() const { return FIsLoaded; }
  void SetIsLoaded(bool value) { FIsLoaded = value; }
  bool GetIsThumbnailModified() const { return FIsThumbnailModified; }
  void SetIsThumbnailModified(bool value) { FIsThumbnailModified = value; }
  bool GetSelectedGuideIsMoving() const { return FSelectedGuideIsMoving; }
  int32_t GetSelectedGuideIndex() const { return FSelectedGuideIndex; }
  TdtpPageGuides& GetPageGuides() { return *FPageGuides; }
  // The stored thumbnail picture; nil when there is none.

  // Stores the position directly: no notification, repaint or undo record.
  virtual void AdjustLeftTop(float left, float top);
  // Asks the document to read the page's content when it has not been read.
  virtual void LoadPageAsNeeded();
  // Brings the thumbnail up to date and tells the document's page listeners.
  virtual void UpdateThumbnail();

  // (MarginLeft, MarginTop, DocWidth - MarginRight, DocHeight - MarginBottom), page mm.
  TFloatRect MarginRect();
  // Pages do not snap to guides.
  TFloatPoint AdjustToGuides(TFloatPoint p) const { return p; }
  // Deletes every guide and marks the page modified.
  void DeleteAllGuides();
  void SetGuideColor(TColor value) { FPageGuides->SetGuideColor(value); }
  // Guide dragging, points in page mm. StartGuideMove answers whether a guide is now moving.
  bool StartGuideMove(TFloatPoint point);
  void MoveSelectedGuide(TFloatPoint point);
  void FinishGuideMove(TFloatPoint point);
  // A new guide pulled out of a ruler, moving from point.
  void AddGuideFromRuler(bool horizontal, TFloatPoint point);
  // Set by the document while the rulers pull guides out onto this page.
  void SetConnectedToRulers(bool value) { FConnectedToRulers = value; }
  bool GetConnectedToRulers() const { return FConnectedToRulers; }
  // The paint transform of the document control's client pixels (guides drawn between paints).
  void SetScreenTransform();

  void SetDocument(IdtpShapeDocument* value) override;
  IdtpPageDocument* GetPageDocument() const { return FPageDocument; }

  std::string GetName() const override;
  TFloatPoint AdjustToGrid(TFloatPoint p) override;
  void SetDocWidth(float value) override;
  void SetDocHeight(float value) override;
  void SetDocBoundsAndAngle(float left, float top, float width, float height, float angle) override;
  void SetModified(bool value) override;
  // The "Page" element: "IsDefaultPage", the own values of a page that is not a default page,
  // "PageGuides" when there are guides, then the shape elements.
  void SaveToXml(xml::TXmlNode* node) override;
  void LoadFromXml(xml::TXmlNode* node) override;
  // The page's own settings (the default-page rule, margins, grid, colour, size, guides) as one
  // text. Setting it records the settings it replaces: a change of them all is one undo record.
  std::string GetSettingsText();
  void SetSettingsText(const std::string& value);
  // "PageSettings", then the shape's names.
  void SetPropertyByName(const std::string& name, const std::string& value) override;

  // --- painting ---------------------------------------------------------------------------------
  // Background (colour or checkerboard), the document's background handler, and on the screen the
  // grid, the print-preview margins and the guides under the shapes.
  void PaintDIB(gr32::TBitmap32& bitmap, const TDeviceContext& device) override;
  // The shapes, then the guides when they are shown in front.
  void RenderDIB(gr32::TBitmap32& bitmap, const TFloatRect& rect, const TDeviceContext& device) override;
  // With a foreground handler: on the screen the dark bands around the page and the stippled grid
  // over the shapes, then the handler.
  void PaintForeground(gr32::TBitmap32& bitmap, const TDeviceContext& device) override;
  // Draws the page at the document's render resolution (caches at most maxDpm) into rect of the
  // canvas, centred and scaled to fit when preserveAspect.
  void PrintScreen(vcl::TCanvas& canvas, const TRect& rect, bool preserveAspect, float maxDpm);
  // The cached thumbnail, rendered again when out of date; nil without a document. The page owns it.
  vcl::TBitmap* GetThumbnail();
  // Keeps a copy (nil allowed) as the up-to-date thumbnail.
  void SetThumbnail(const vcl::TBitmap* value);
  // A new 24-bit picture width wide, as high as the page's proportions give (height is not used),
  // white, with the page printed on it (drawn only while a print job runs); nil on any failure.
  std::unique_ptr<vcl::TBitmap> GetThumbNail24Bit(int32_t width, int32_t height);

  // --- printing ---------------------------------------------------------------------------------
  // Rotation: 0 none, 1 a quarter turn counter-clockwise, 2 a half turn, 3 a quarter turn
  // clockwise; mirrored: left to right; flipped: upside down. The page is fitted and centred in
  // rect (device pixels; width and height exchanged for quarter turns) and rendered at resolution
  // dots per mm (0: the fit scale), region by region, with the rules of a card sheet: "cutmarks" and
  // "margins" hidden, cut marks two pixels thin, the card of "vlx1" rendered once and stamped into
  // every untagged cell. Print draws only while the printer in use runs a job that is not aborted
  // and reports progress; PrintToFile always draws and reports nothing.
  virtual void Print(TdtpPrintSurface& canvas, const TRect& rect, float resolution, int32_t rotation,
                     bool mirrored, bool flipped);
  virtual void PrintToFile(TdtpPrintSurface& canvas, const TRect& rect, float resolution, int32_t rotation,
                           bool mirrored, bool flipped);
  void Print(vcl::TCanvas& canvas, const TRect& rect, float resolution, int32_t rotation, bool mirrored,
             bool flipped);
  void PrintToFile(vcl::TCanvas& canvas, const TRect& rect, float resolution, int32_t rotation, bool mirrored,
                   bool flipped);
  // PrintToFile unturned, drawing only the target pixels inside band (device pixels, in rect's
  // coordinates): each shape renders just its part of the band, so a picture can be made band by
  // band without ever being held whole. The bands of one picture share renderPass (NewRenderPass),
  // so that each shape's cache is rendered once for all of them; 0 renders them afresh. A shape's
  // region leaves undrawn what a later shape's region replaces, unless everyRegionWhole (which
  // gives the same pixels, for comparisons). With rows, only the rows of band inside it are
  // drawn, each as a print of the whole band gives it: the bands of a picture then come out as
  // the picture drawn at once, and the canvas's bitmap may be a sparse one of the whole picture.
  void PrintToFileBand(TdtpPrintSurface& canvas, const TRect& rect, float resolution, const TRect& band,
                       uint64_t renderPass = 0, bool everyRegionWhole = false, const TRect* rows = nullptr);
  // The whole page in bands of a bounded size, without the sheet rules; PDF reports ptCreate
  // progress.
  virtual void PrintToFileS(TdtpPrintSurface& canvas, const TRect& rect, float resolution, int32_t rotation,
                            bool mirrored, bool flipped);
  virtual void PrintToFilePDF(TdtpPrintSurface& canvas, const TRect& rect, float resolution, int32_t rotation,
                              bool mirrored, bool flipped);
  // Print at 150 dpi.
  virtual void PrintFast(TdtpPrintSurface& canvas, const TRect& rect, int32_t rotation, bool mirrored,
                         bool flipped);

 private:
  void saveSettings(xml::TXmlNode& node);
  void loadSettings(xml::TXmlNode& node);
  // One print of the sheet: where, how turned, and (for a file's band) which part of it.
  struct TSheetPrint {
    TdtpPrintSurface& Canvas;
    TRect Rect{};
    float Resolution = 0;  // dots per mm; 0 fits the page into Rect
    int32_t Rotation = 0;
    bool Mirrored = false;
    bool Flipped = false;
    bool ToFile = false;  // else for the printer: caches go after each region, progress is reported
    const TRect* Band = nullptr;  // nil for the whole target (see PrintToFileBand)
    uint64_t RenderPass = 0;
    bool EveryRegionWhole = false;
    const TRect* Rows = nullptr;  // with Band, the rows of it drawn
  };
  void printSheet(const TSheetPrint& request);
  void printWhole(TdtpPrintSurface& canvas, const TRect& rect, float resolution, int32_t rotation, bool mirrored,
                  bool flipped, double bandFactor, bool reportProgress);

  float ruleFloat(float own, float (IdtpPageDocument::*def)() const);
  TColor ruleColor(TColor own, TColor (IdtpPageDocument::*def)() const);
  template <class T>
  void setOwn(T& field, T current, T value);

  TColor FGridColor = 0xFFFFC0;
  float FGridSize = 5.0f;
  bool FIsLoaded = true;
  float FMarginBottom = 10.0f, FMarginLeft = 10.0f, FMarginTop = 10.0f, FMarginRight = 10.0f;
  TColor FPageColor = 0xFFFFFF;
  bool FIsThumbnailModified = false;
  bool FIsDefaultPage = true;
  std::unique_ptr<TdtpPageGuides> FPageGuides;
  std::unique_ptr<vcl::TBitmap> FThumbnail;
  int32_t FSelectedGuideIndex = -1;
  bool FSelectedGuideIsMoving = false;
  bool FConnectedToRulers = false;
  IdtpPageDocument* FPageDocument = nullptr;
};

}  // namespace vistrel
