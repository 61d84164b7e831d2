/*
 * Moves a document between memory and an archive of named streams: an XML index with the settings,
 * a numbered XML stream per page, and optional thumbnails and fonts. The load entry points clear
 * the document, fill FArchive from their source and hand over to LoadArchive, which reads the
 * index first because its settings steer the rest, then adds unread placeholder pages. LoadPage
 * fetches a page's body from the same archive later, so FArchive has to keep its content after
 * loading. Saving goes the other way: SaveArchive checks the document and brings FArchive up to
 * date, and the entry point then passes the archive to the target.
 */
#include "docengine/document/dtpDocument.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "docengine/resources/dtpBitmapResource.h"
#include "docengine/model/dtpCommand.h"
#include "docengine/model/dtpEffectShape.h"
#include "docengine/print/dtpPrint.h"
#include "docengine/storage/dtpXmlBitmaps.h"
#include "docengine/model/dtpPage.h"
#include "docengine/model/dtpW2K3Handles.h"
#include "platform/rtl/SysUtils.h"
#include "docengine/storage/sdStorage.h"
#include "platform/print/Printers.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/NativeXml.h"

namespace vistrel {

// ---------------------------------------------------------------------------------------------
// Filing

void TdtpDocument::LoadFromFile(const std::string& fileName) {
  // The refusals come before Clear, so a wrong file name leaves the open document as it was. With
  // FArchiveDirect the archive works on the file itself; otherwise it loads the file's content.
  // Either way LoadArchive then finds its streams in FArchive.
  CheckNotWorking();
  if (!rtl::FileExists(fileName)) throw EdtpError(rtl::Format("Cannot find file \"%s\"", fileName.c_str()));
  TWorkingGuard working(*this, vcl::crHourGlass);
  TResourceLockGuard resources;
  Clear();
  if (FArchiveDirect)
    FArchive->WorkOnFile(fileName);
  else
    FArchive->LoadFromFile(fileName);
  LoadArchive();
}

void TdtpDocument::LoadFromStream(rtl::TStream& stream) {
  CheckNotWorking();
  TWorkingGuard working(*this, vcl::crHourGlass);
  TResourceLockGuard resources;
  Clear();
  FArchive->LoadCopyFromStream(stream);
  LoadArchive();
}

// Takes the stream over: its content is moved into the archive, so the caller must not count on
// finding it there afterwards.
void TdtpDocument::LoadFromMemoryStream(rtl::TMemoryStream&& stream) {
  CheckNotWorking();
  TWorkingGuard working(*this, vcl::crHourGlass);
  TResourceLockGuard resources;
  Clear();
  FArchive->LoadFromMemoryStream(std::move(stream));
  LoadArchive();
}

// For a source that produces its bytes on demand: fill receives the stream to write to, and
// expected is handed on to the archive with it. Clear has already run when fill is called, so fill
// cannot draw on the old content of this document.
void TdtpDocument::LoadFromWriter(int64_t expected, const std::function<void(rtl::TStream&)>& fill) {
  CheckNotWorking();
  TWorkingGuard working(*this, vcl::crHourGlass);
  TResourceLockGuard resources;
  Clear();
  FArchive->LoadCopyFromWriter(expected, fill);
  LoadArchive();
}

// SaveArchive has to come first: FArchive holds the state of the last load or save until the
// changed pages are written into it.
void TdtpDocument::SaveToFile(const std::string& fileName) {
  CheckNotWorking();
  TWorkingGuard working(*this, vcl::crHourGlass);
  TResourceLockGuard resources;
  SaveArchive();
  FArchive->SaveToFile(fileName);
}

void TdtpDocument::SaveToStream(rtl::TStream& stream) {
  CheckNotWorking();
  TWorkingGuard working(*this, vcl::crHourGlass);
  TResourceLockGuard resources;
  SaveArchive();
  FArchive->SaveToStream(stream);
}

// Numbers count from 1 and are padded to four digits, so page index 0 is stored as "Page0001.xml".
// LoadArchive takes the number back out of characters 5 to 8, so the prefix and the padding must
// change together with that parser.
std::string PageStreamName(int32_t number) { return rtl::Format("Page%.4d.xml", number); }
std::string ThumbStreamName(int32_t number) { return rtl::Format("Thumb%.4d.bmp", number); }

// The index, the fonts, the pages and the thumbnails are all written through here. FArchive must
// exist, which SaveArchive checks before its first write.
void TdtpDocument::WriteArchiveStream(const std::string& name, rtl::TStream& stream) {
  FArchive->StreamWrite(name, stream);
}

namespace {

// Dots per millimetre: 300 dots per inch divided by 25.4.
constexpr double cDefaultDpm = 11.811023622047244;

// A nested load leaves the flag as the outer one set it.
class TLoadingFlag {
 public:
  // FOld takes the flag's value before the body sets it. The destructor puts that value back, also
  // when a load ends in an exception.
  explicit TLoadingFlag(bool& flag) : FFlag(flag), FOld(flag) { FFlag = true; }
  ~TLoadingFlag() { FFlag = FOld; }
  TLoadingFlag(const TLoadingFlag&) = delete;
  TLoadingFlag& operator=(const TLoadingFlag&) = delete;

 private:
  bool& FFlag;
  bool FOld;
};

// Keeps recording suspended for a scope, so that building pages from the archive is not recorded
// as if the user had done it. The destructor resumes it on every way out, exceptions included.
class TRecordingOff {
 public:
  explicit TRecordingOff(TdtpDocument& doc) : FDoc(doc) { FDoc.SuspendRecording(); }
  ~TRecordingOff() { FDoc.ResumeRecording(); }
  TRecordingOff(const TRecordingOff&) = delete;
  TRecordingOff& operator=(const TRecordingOff&) = delete;

 private:
  TdtpDocument& FDoc;
};

}  // namespace

// A setting absent from the index gets the default given here, so an index that lacks some
// elements still loads. Numbers meant for enumerations are clamped before the cast: a
// HotzoneScrolling of 7 becomes 2 and one of -1 becomes 0.
void TdtpDocument::ReadDocumentXml(xml::TXmlNode* node) {
  if (!node) return;
  FHandleColor = node->ReadColor("HandleColor", 0);
  FHandleEdgeColor = node->ReadColor("HandleEdgeColor", 0);
  FHotzoneScrolling =
      static_cast<TdtpHZScrollingType>(std::clamp(node->ReadInteger("HotzoneScrolling", 0), 0, 2));
  FQuality = static_cast<TdtpStretchFilter>(std::clamp(node->ReadInteger("StretchFilter", 0), 0, 6));
  FReadOnly = node->ReadBool("ReadOnly", false);
  // Resolutions beyond 100 dots per mm (2540 dpi) are no screen's or printer's: the default instead.
  auto dpm = [node](const char* name) {
    // Zero, negative numbers and NaN fail the first comparison and give the default as well;
    // exactly 100 is still accepted.
    const double v = node->ReadFloat(name, cDefaultDpm);
    return static_cast<float>(v > 0 && v <= 100 ? v : cDefaultDpm);
  };
  FRenderDpm = dpm("RenderDpm");
  FScreenDpm = dpm("ScreenDpm");
  FStoreThumbnails = node->ReadBool("StoreThumbnails", false);
  FStoreCache = node->ReadBool("StoreCache", false);
  FShowMargins = node->ReadBool("ShowMargins", false);
  FSnapToGrid = node->ReadBool("SnapToGrid", false);
  FStepAngle = static_cast<float>(node->ReadFloat("StepAngle", 0));
  FViewStyle = static_cast<TdtpViewStyleType>(std::clamp(node->ReadInteger("ViewStyle", 0), 0, 1));
  FDefaultPageWidth = static_cast<float>(node->ReadFloat("DefaultPageWidth", 210));
  FDefaultPageHeight = static_cast<float>(node->ReadFloat("DefaultPageHeight", 297));
  // The sides are checked after narrowing to float, the form in which the fields keep them.
  CheckStoredPageSide(FDefaultPageWidth, "default page width");
  CheckStoredPageSide(FDefaultPageHeight, "default page height");
  FDefaultMarginLeft = static_cast<float>(node->ReadFloat("DefaultMarginLeft", 10));
  FDefaultMarginTop = static_cast<float>(node->ReadFloat("DefaultMarginTop", 10));
  FDefaultMarginRight = static_cast<float>(node->ReadFloat("DefaultMarginRight", 10));
  FDefaultMarginBottom = static_cast<float>(node->ReadFloat("DefaultMarginBottom", 10));
  FDefaultGridSize = static_cast<float>(node->ReadFloat("DefaultGridSize", 5));
  FDefaultGridColor = node->ReadColor("DefaultGridColor", 0xFFFFC0);
  FDefaultPageColor = node->ReadColor("DefaultPageColor", 0xFFFFFF);
  if (xml::TXmlNode* image = node->NodeByName("DefaultBgrImage")) {
    // Reading the index fires no events: the picture's change handler waits until it is read.
    struct THandlerPause {
      TdtpBitmapResource& resource;
      decltype(resource.OnObjectChanged) saved;
      // The handler is moved out and then set to null explicitly, because a moved-from callable
      // need not be empty. The destructor returns it even if reading the picture throws.
      explicit THandlerPause(TdtpBitmapResource& r) : resource(r), saved(std::move(r.OnObjectChanged)) {
        r.OnObjectChanged = nullptr;
      }
      ~THandlerPause() { resource.OnObjectChanged = std::move(saved); }
    } pause(*FDefaultBackgroundImage);
    // A SourceSize child tells the two stored forms apart. The bitmap reader is given the parent
    // node and the element's name, the resource reader the element itself.
    if (image->NodeByName("SourceSize")) {
      // The older form: a packed bitmap rather than a picture resource.
      std::unique_ptr<gr32::TBitmap32> bitmap;
      ReadBitmap32FromXml(node, "DefaultBgrImage", bitmap);
      if (bitmap) FDefaultBackgroundImage->SetBitmap(bitmap.get());
    } else {
      FDefaultBackgroundImage->LoadFromXML(*image);
    }
  }
  FDefaultBackgroundTiled = node->ReadBool("DefaultBgrTiled", false);
  FThumbnailWidth = node->ReadInteger("ThumbnailWidth", 80);
  FThumbnailHeight = node->ReadInteger("ThumbnailHeight", 60);
  FFontEmbedding = node->ReadBool("FontEmbedding", false);
  FDocumentCreatedWithVersion = node->ReadString("CreatedWithVersion", GetVersion());
  FDocumentModifiedWithVersion = node->ReadString("ModifiedWithVersion", GetVersion());
  FGuideColor = node->ReadColor("GuideColor", 255);
  FGuidesToFront = node->ReadBool("GuidesToFront", false);
  FGuidesVisible = node->ReadBool("GuidesVisible", true);
  FSnapToGuides = node->ReadBool("SnapToGuides", false);
  FShowPageShadow = node->ReadBool("ShowPageShadow", true);
  // The default is opaque black in ARGB; as a signed 32-bit integer, 0xFF000000 is -16777216,
  // hence the casts in both directions.
  FPageShadowColor =
      static_cast<gr32::TColor32>(node->ReadInteger("PageShadowColor", static_cast<int32_t>(0xFF000000)));
  FUseDocumentBoard = node->ReadBool("UseDocumentBoard", false);
  // Called after the settings are read, so a handler sees the loaded values and may still replace
  // them.
  if (OnLoadAdditionalInfo) OnLoadAdditionalInfo(this, node);
  Invalidate();
}

// Counterpart of ReadDocumentXml: element names must agree, and so must the defaults passed as
// last argument, such as 210 for the page width. If they differed, a value left out as the default
// would come back changed.
void TdtpDocument::WriteDocumentXml(xml::TXmlNode* node) {
  if (!node) return;
  node->WriteHex("HandleColor", static_cast<int32_t>(FHandleColor), 8);
  node->WriteHex("HandleEdgeColor", static_cast<int32_t>(FHandleEdgeColor), 8);
  node->WriteInteger("HotzoneScrolling", static_cast<int32_t>(FHotzoneScrolling));
  node->WriteInteger("StretchFilter", static_cast<int32_t>(FQuality));
  node->WriteBool("ReadOnly", FReadOnly);
  node->WriteFloat("RenderDpm", FRenderDpm, cDefaultDpm);
  node->WriteFloat("ScreenDpm", FScreenDpm, cDefaultDpm);
  node->WriteBool("StoreThumbnails", FStoreThumbnails);
  node->WriteBool("StoreCache", FStoreCache);
  node->WriteBool("ShowMargins", FShowMargins);
  node->WriteBool("SnapToGrid", FSnapToGrid);
  node->WriteFloat("StepAngle", FStepAngle);
  node->WriteInteger("ViewStyle", static_cast<int32_t>(FViewStyle));
  node->WriteFloat("DefaultPageWidth", FDefaultPageWidth, 210);
  node->WriteFloat("DefaultPageHeight", FDefaultPageHeight, 297);
  node->WriteFloat("DefaultMarginLeft", FDefaultMarginLeft, 10);
  node->WriteFloat("DefaultMarginTop", FDefaultMarginTop, 10);
  node->WriteFloat("DefaultMarginRight", FDefaultMarginRight, 10);
  node->WriteFloat("DefaultMarginBottom", FDefaultMarginBottom, 10);
  node->WriteFloat("DefaultGridSize", FDefaultGridSize, 5);
  node->WriteColor("DefaultGridColor", FDefaultGridColor, 0xFFFFC0);
  node->WriteColor("DefaultPageColor", FDefaultPageColor, 0xFFFFFF);
  // An empty picture gets no element at all, and ReadDocumentXml then skips its picture branch.
  if (!FDefaultBackgroundImage->IsEmpty())
    FDefaultBackgroundImage->SaveToXml(*node->NodeNew("DefaultBgrImage"));
  node->WriteBool("DefaultBgrTiled", FDefaultBackgroundTiled);
  node->WriteInteger("ThumbnailWidth", FThumbnailWidth, 80);
  node->WriteInteger("ThumbnailHeight", FThumbnailHeight, 60);
  node->WriteBool("FontEmbedding", FFontEmbedding);
  node->WriteString("CreatedWithVersion", FDocumentCreatedWithVersion);
  node->WriteString("ModifiedWithVersion", FDocumentModifiedWithVersion);
  node->WriteColor("GuideColor", FGuideColor, 255);
  node->WriteBool("GuidesToFront", FGuidesToFront);
  node->WriteBool("GuidesVisible", FGuidesVisible, true);
  node->WriteBool("SnapToGuides", FSnapToGuides);
  node->WriteBool("ShowPageShadow", FShowPageShadow, true);
  // An ARGB value: the colour writer would take it for a system colour.
  node->WriteHex("PageShadowColor", static_cast<int32_t>(FPageShadowColor), 8);
  node->WriteBool("UseDocumentBoard", FUseDocumentBoard);
  if (OnSaveAdditionalInfo) OnSaveAdditionalInfo(this, node);
}

// Expects FArchive to be filled and the document cleared. Page bodies are not parsed here, which
// keeps opening a long document quick.
void TdtpDocument::LoadArchive() {
  // Pictures of the pages must not be dropped or stored while the archive is read.
  TResourceLockGuard resources;
  TLoadingFlag loading(FIsLoading);
  TRecordingOff noRecording(*this);
  FLoadErrors.clear();
  rtl::TMemoryStream index;
  FArchive->StreamRead("Index.xml", index);
  if (index.GetSize() == 0) throw EdtpError("No index found in archive");
  {
    // Settings come first: FFontEmbedding and FStoreThumbnails, read here, decide what is fetched
    // below. The block frees the parsed index before the pages are created.
    xml::TNativeXml doc;
    doc.LoadFromStream(index);
    ReadDocumentXml(doc.GetRoot());
  }
  // The count is the highest page number found, not the number of streams. With pages 1 and 4
  // stored it is 4, and pages 2 and 3 open empty in LoadPage.
  int32_t count = 0;
  for (int32_t i = 0; i < FArchive->GetStreamCount(); ++i) {
    const std::string name = FArchive->GetStreamNames(i);
    // Eight characters are the least that hold "Page" and four digits, so the substring below is
    // always complete.
    if (name.size() < 8 || name.compare(0, 4, "Page") != 0) continue;
    const std::string digits = name.substr(4, 4);
    bool allDigits = true;
    for (char c : digits) allDigits = allDigits && c >= '0' && c <= '9';
    if (allDigits) count = std::max(count, std::stoi(digits));
  }
  // Every page costs memory and time to open; a number beyond what a document can hold is damage.
  if (count > MaxStoredPageCount)
    throw EdtpError(rtl::Format("Damaged archive: it names page %d, a document holds at most %d pages", count,
                                MaxStoredPageCount));
  if (FFontEmbedding && FFontManager && FArchive->StreamExists("Fonts.dat")) {
    try {
      rtl::TMemoryStream fonts;
      FArchive->StreamRead("Fonts.dat", fonts);
      // The font list is read from its start, wherever the archive left the position.
      fonts.SetPosition(0);
      FFontManager->LoadFromStream(fonts);
    } catch (const EVistrelError&) {
      // Damaged embedded fonts only cost the embedding: the texts draw with installed fonts.
    }
  }
  for (int32_t i = 0; i < count; ++i) {
    DoProgress(ptLoad, i + 1, count, static_cast<float>(i) / static_cast<float>(count));
    auto page = std::make_unique<TdtpPage>();
    // Marks the page as a placeholder whose body is still in the archive.
    page->SetIsLoaded(false);
    if (FStoreThumbnails) {
      try {
        const std::string name = ThumbStreamName(i + 1);
        if (FArchive->StreamExists(name)) {
          rtl::TMemoryStream bmp;
          FArchive->StreamRead(name, bmp);
          if (bmp.GetSize() > 0) {
            auto thumb = std::make_unique<vcl::TBitmap>();
            thumb->LoadFromStream(bmp);
            page->SetThumbnail(thumb.get());
          }
        }
      } catch (const EVistrelError&) {
        // A damaged thumbnail only costs the thumbnail.
      }
    }
    PageAdd(std::move(page));
  }
  // The modified mark is cleared after the pages are added and the first one is made current, so
  // that neither step leaves a fresh document looking changed.
  SetCurrentPageIndex(0);
  SetModified(false);
  DoProgress(ptLoad, count, count, 1.0f);
  Invalidate();
}

// Reads the body of one placeholder page; index counts from 0, the stream names from 1.
void TdtpDocument::LoadPage(int32_t index) {
  TdtpPage* page = GetPages(index);
  if (!page || !FArchive) return;
  TResourceLockGuard resources;
  TLoadingFlag loading(FIsLoading);
  TRecordingOff noRecording(*this);
  // Set before parsing, so that code reached from the parser which asks for this page finds it
  // loaded and does not start again.
  page->SetIsLoaded(true);
  // Created before the cursor changes, so the document's own cursor returns on the early exits and
  // on an exception too.
  struct CursorBack {
    TdtpDocument& doc;
    ~CursorBack() { doc.SetWindowsCursor(doc.GetCursor()); }
  } cursorBack{*this};
  SetWindowsCursor(vcl::crAppStart);
  const std::string name = PageStreamName(index + 1);
  // A page whose stream is missing (a gap in the numbering) opens empty.
  if (!FArchive->StreamExists(name)) return;
  rtl::TMemoryStream body;
  FArchive->StreamRead(name, body);
  if (body.GetSize() == 0) return;
  xml::TNativeXml doc;
  doc.LoadFromStream(body);
  page->LoadFromXml(doc.GetRoot());
  page->Regenerate();
}

void TdtpDocument::WriteIndex() {
  std::unique_ptr<xml::TNativeXml> doc = NewXmlDocument("Document");
  WriteDocumentXml(doc->GetRoot());
  rtl::TMemoryStream out;
  doc->SaveToStream(out);
  WriteArchiveStream("Index.xml", out);
  // With embedding off, no font list is written here, and LoadArchive skips one that is still in
  // the archive.
  if (FFontEmbedding) {
    rtl::TMemoryStream fonts;
    if (FFontManager) {
      // A font read with the design is kept while a page that may use it is still unread.
      bool everyPageLoaded = true;
      // One unread page is enough to skip the call below; a document without pages counts as fully
      // loaded.
      for (const auto& page : FPages) everyPageLoaded = everyPageLoaded && page->GetIsLoaded();
      if (everyPageLoaded) FFontManager->CountStoredFontsAsUsed();
      FFontManager->SaveToStream(fonts);
    } else {
      // Without a font cache the document embeds an empty font list: "FNT", version 256, no fonts.
      static constexpr uint8_t cEmptyFontList[] = {'F', 'N', 'T', 0x00, 0x01, 0, 0, 0, 0};
      fonts.WriteBuffer(cEmptyFontList, sizeof cEmptyFontList);
    }
    WriteArchiveStream("Fonts.dat", fonts);
  }
}

namespace {

// The first shape, children included, that a reader would refuse.
void checkStoredBounds(const TdtpShape& shape) {
  if (const std::string fault = shape.StoredBoundsFault(); !fault.empty())
    throw EdtpError(rtl::Format("Shape \"%s\" cannot be saved: %s", shape.GetName().c_str(), fault.c_str()));
  // A parent is tested before its children, and the message names the shape at fault, not the
  // group around it.
  for (int32_t i = 0; i < shape.GetShapeCount(); ++i) checkStoredBounds(*shape.GetShapes(i));
}

}  // namespace

// Runs in three stages: checks that may refuse the save, then the index, then the pages, with
// Commit last.
void TdtpDocument::SaveArchive() {
  if (!FArchive) throw EdtpError("Archive does not exist");
  TResourceLockGuard resources;
  // Refused before anything is written: what the program writes, it reads back.
  if (GetPageCount() > MaxStoredPageCount)
    throw EdtpError(rtl::Format("The document cannot be saved: it holds %d pages, a document holds at most %d",
                                GetPageCount(), MaxStoredPageCount));
  for (size_t n = 0; n < FPages.size(); ++n) {
    const TdtpPage& page = *FPages[n];
    if (!page.GetModified()) continue;
    for (int32_t i = 0; i < page.GetShapeCount(); ++i) checkStoredBounds(*page.GetShapes(i));
    if (const std::string fault = TdtpEffectShape::StoredPageEffectsFault(page); !fault.empty())
      throw EdtpError(rtl::Format("Page %d cannot be saved: %s", int32_t(n + 1), fault.c_str()));
  }
  // A file worked on takes the whole save at once: cut off half-way, it keeps the old content.
  TsdStorageUpdate update(*FArchive);
  WriteIndex();
  const auto count = static_cast<int32_t>(FPages.size());
  for (int32_t i = 0; i < count; ++i) {
    TdtpPage* page = FPages[static_cast<size_t>(i)].get();
    const int32_t n = i + 1;
    const std::string name = PageStreamName(n);
    // Pages that are unchanged and already stored keep their stream: with one changed page out of
    // ten, a normal save writes one page. An upgrade rewrites them all.
    if (page->GetModified() || !FArchive->StreamExists(name) || FUpgradeFromPreviousVersion) {
      // A page flagged without having been read would otherwise be written empty.
      page->LoadPageAsNeeded();
      std::unique_ptr<xml::TNativeXml> doc = NewXmlDocument("Page");
      doc->GetRoot()->WriteAttributeInteger("Index", n);
      page->SaveToXml(doc->GetRoot());
      // Progress moves within a page as well: for page 3 of 4 the three calls report 0.55, 0.65
      // and 0.675.
      DoProgress(ptSave, n, count, (static_cast<float>(i) + 0.2f) / static_cast<float>(count));
      rtl::TMemoryStream out;
      doc->SaveToStream(out);
      DoProgress(ptSave, n, count, (static_cast<float>(i) + 0.6f) / static_cast<float>(count));
      WriteArchiveStream(name, out);
      DoProgress(ptSave, n, count, (static_cast<float>(i) + 0.7f) / static_cast<float>(count));
      if (FStoreThumbnails) {
        if (vcl::TBitmap* thumb = page->GetThumbnail(); thumb && !thumb->IsEmpty()) {
          rtl::TMemoryStream bmp;
          thumb->SaveToStream(bmp);
          WriteArchiveStream(ThumbStreamName(n), bmp);
        } else {
          // Without a usable thumbnail, the one from an earlier save is removed, or it would show
          // the page's old look on the next load.
          FArchive->StreamDelete(ThumbStreamName(n));
        }
      }
    }
    // Pictures of the pages written so far may be released during a long save.
    TrimResources();
  }
  // Reached when every write above succeeded; an exception leaves the function without committing.
  update.Commit();
  DoProgress(ptSave, count, count, 1.0f);
}

}  // namespace vistrel
