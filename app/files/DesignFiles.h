// Design files (".vsl"): a "STOR" container holding the JPEG thumbnail of the first page ("thumb")
// and the zlib-compressed document archive ("page"), in that order. Reading accepts three forms:
// such a container, a bare zlib stream of an archive, and a bare archive. After reading, the
// design is fitted to the main window's state and repaired. No toolkit: the main window's own
// steps come through TDesignFileSteps.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Graphics.h"

namespace vistrel {
class TdtpDocument;
class TdtpShape;
}  // namespace vistrel

namespace vistrel::app {

class TAppState;

// A design that cannot be read or written: "Cannot open the design \"%s\": <reason>" and
// "Cannot save the design \"%s\": <reason>".
VISTREL_DECLARE_ERROR(EDesignFileError, EVistrelError);

inline constexpr const char* DesignThumbStream = "thumb";
inline constexpr const char* DesignPageStream = "page";
inline constexpr int32_t DesignThumbQuality = 80;
// The longer side of the thumbnail in pixels, and the shorter (a square page gets the shorter).
inline constexpr int32_t DesignThumbLong = 270, DesignThumbShort = 150;
// The most bytes a document archive may inflate to when a design is read; more is a damaged file.
inline constexpr int64_t MaxDesignArchiveSize = int64_t(512) << 20;

// How a design file was read.
enum class TDesignForm {
  dfDesign,       // a container with a "page" stream
  dfBareZlib,     // a zlib stream of an archive
  dfBareArchive,  // an archive ("STOR") without a "page" stream
};

// Thumbnail size in pixels for a page of width x height mm: 270 x 150 wider than high,
// 150 x 270 higher than wide, 150 x 150 square.
struct TThumbSize {
  int32_t Width, Height;
};
TThumbSize DesignThumbSize(float pageWidth, float pageHeight);

// zlib (RFC 1950, window 15) of size bytes at the default level, appended to target.
void DeflateDesignStream(const uint8_t* data, size_t size, rtl::TStream& target);
// Inflates the zlib stream of size bytes into target (from its position). EDesignFileError
// "Damaged compressed data" for a stream that is not zlib, is cut off, or inflates beyond
// MaxDesignArchiveSize, or (as soon as it does) beyond what the inflated container's own header and
// index allow.
void InflateDesignStream(const uint8_t* data, size_t size, rtl::TStream& target);

// The JPEG (JFIF, quality 80) of page 0 rendered for the printer, in DesignThumbSize; the area the
// page leaves free shows the page's handle-edge colour. The current page is kept. Empty for a
// document without pages.
std::vector<uint8_t> RenderDesignThumb(TdtpDocument& doc);

// Writes the design file: a new container with "thumb" then "page", through a temporary file
// in the same folder that is flushed to disk and renamed over fileName, so the old file stays
// whole until the new one is complete. The selection is cleared and fonts are embedded first.
// EFCreateError when the file cannot be created; other failures pass as they are. room, where
// given, is memory the page stream is packed in, kept from one save to the next (left empty).
void WriteDesignFile(TdtpDocument& doc, const std::string& fileName, rtl::TMemoryStream* room = nullptr);
// True for an existing folder that no one may write into: its mode gives no write permission
// (kept even for root, as for a read-only design), its file system is mounted read-only, or the
// system refuses us.
bool IsReadOnlyFolder(const std::string& folder);
// True for a file inside the program's content folder appFolder (the shipped templates, the blank
// designs), which stays as shipped even where the file system would let us write.
bool IsProgramContent(const std::string& appFolder, const std::string& fileName);

// Reads the file into the document (whose pages are cleared first) by the first form that
// applies. EDesignFileError "Cannot open the design ..." for a file that cannot be opened or holds
// none of the forms; the document is then left cleared. room, where given, is memory the archive
// is inflated in, kept from one design to the next: inflated over, never cleared, it keeps its
// size; without it the archive goes into the document as it is inflated.
TDesignForm ReadDesignFile(TdtpDocument& doc, const std::string& fileName, rtl::TMemoryStream* room = nullptr);
// The same from bytes held in memory (borrowed for the call); name is only for messages.
TDesignForm ReadDesignBytes(TdtpDocument& doc, const uint8_t* data, size_t size, const std::string& name,
                            rtl::TMemoryStream* room = nullptr);

// The side-car picture the design browser may have left beside a design: the name with ".jpg"
// in place of ".vsl" (any case), only for a ".vsl" name; none otherwise.
std::optional<std::string> DesignSideCarName(const std::string& fileName);

// The colour a shape's cached bitmap gives its transparent pixels: a text's outline colour when it
// uses an outline, else its font colour; a polygon's outline colour when it uses an outline, else
// its fill colour; the page colour for any other shape and for a text or polygon with a gradient.
vcl::TColor HandleEdgeColorFor(TdtpShape& shape, vcl::TColor pageColor);

// The repairs after reading, on every page: page handle-edge colour white; a crop picture re-applies
// its crop (one whose picture fails keeps its rectangle); an immovable "tlo" covers its page; a line
// without width or height stays as it is; every top-level shape takes
// HandleEdgeColorFor with the current page's colour. Plain pictures become crop pictures in
// LoadDocument, after the repairs (ConvertBitmapShapesToCrop of the shapes).
void RepairDesign(TdtpDocument& doc);

// The main window's parts of opening a design, called in the order of LoadDocument; each may be
// left empty.
struct TDesignFileSteps {
  std::function<void(const std::string& fileName)> AddRecentFile;
  std::function<void()> ReadSettingsFromControls;
  std::function<void()> ApplySettingsToDocument;
  // The bleed spin edit, the paper names, Show Bleed, the contact fields and the proofing.
  std::function<void()> ShowDesignSettings;
  // After every read or write, failed or not: the page tabs and TfrmMain.RefreshWindow.
  std::function<void()> RefreshWindow;
};

// Opens and saves designs for the main window: the document, the shared state (BleedMm,
// PrevBleedMm, CardWidth100, CardHeight100, BrowserMode, DesignStorage) and the file name.
class TDesignFiles {
 public:
  TDesignFiles(TdtpDocument& doc, TAppState& state, TDesignFileSteps steps = {});

  TdtpDocument& Document() { return FDoc; }
  TAppState& State() { return FState; }
  TDesignFileSteps& Steps() { return FSteps; }

  // FFileName: the open design's file; empty for a new or template-based design.
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& value) { FFileName = value; }

  // Replaces the open design by the file's and repairs it (steps of LoadDocument). A file that
  // cannot be read leaves the document cleared and shown, the file name empty (so Save cannot
  // overwrite the file with the cleared design), and raises EDesignFileError.
  TDesignForm LoadDocument(const std::string& fileName);
  // Stores the bleed in page 1 (when there is one) and writes the design file; on success the
  // recent files take the name, it becomes the file name and Modified is cleared. Failures pass
  // as they are and change neither.
  void SaveDocument(const std::string& fileName);

 private:
  void FitToWindow();

  TdtpDocument& FDoc;
  TAppState& FState;
  TDesignFileSteps FSteps;
  std::string FFileName;
  // The memory each opening inflates its design in and each save packs it in, reused by the next.
  rtl::TMemoryStream FArchiveRoom;
};

}  // namespace vistrel::app
