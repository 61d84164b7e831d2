#include "app/files/DesignFiles.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <span>
#include <utility>

#include "app/AppState.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpEffectShape.h"
#include "docengine/model/dtpPage.h"
#include "docengine/raster/dtpGraphics.h"
#include "docengine/storage/sdStorage.h"
#include "platform/gr32/GR32.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageIO.h"
#include "platform/rtl/AppendOnlyStream.h"
#include "platform/rtl/SafeFileWriter.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "printing/paper/PageSize.h"
#include "shapes/pictures/dtpCropBitmap.h"
#include "shapes/effects/dtpGradientEffects.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "shapes/text/dtpTextShape.h"

namespace vistrel::app {
namespace {

constexpr vcl::TColor kWhite = 0xFFFFFF;
constexpr size_t kZlibChunk = size_t(1) << 16;
constexpr size_t kInflatePiece = size_t(1) << 18;

[[noreturn]] void damagedData() { throw EDesignFileError("Damaged compressed data"); }

std::string openError(const std::string& name, const std::string& reason) {
  return rtl::Format("Cannot open the design \"%s\": %s", name.c_str(), reason.c_str());
}

bool beginsWithStor(const uint8_t* data, size_t size) { return size >= 4 && std::memcmp(data, "STOR", 4) == 0; }

// The whole stream's bytes, read into memory that is not cleared first (the read fills it); a
// stream larger than what any design can hold is refused before anything is allocated for it.
struct TFileBytes {
  std::unique_ptr<uint8_t[]> Data;
  size_t Size = 0;
};

TFileBytes readAll(rtl::TStream& s) {
  const int64_t size = s.GetSize();
  if (size < 0 || size > MaxDesignArchiveSize) throw EDesignFileError("The file is too large for a design");
  TFileBytes bytes{std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(std::max<int64_t>(size, 1))),
                   static_cast<size_t>(size)};
  s.SetPosition(0);
  s.ReadBuffer(bytes.Data.get(), size);
  return bytes;
}

// avail_in is 32 bits wide: the input goes in in pieces.
void feedPiece(z_stream& z, const uint8_t* data, size_t size, size_t& offset) {
  const size_t piece = std::min<size_t>(size - offset, size_t(1) << 30);
  z.next_in = const_cast<Bytef*>(data + offset);
  z.avail_in = static_cast<uInt>(piece);
  offset += piece;
}

// Every way on from here clears the document's undo list (reading it or clearing it on failure),
// so the shapes going are not recorded for undo: that would store each of them again.
void clearForRead(TdtpDocument& doc) {
  TdtpRecordingPause pause(&doc);
  for (int32_t i = 0; i < doc.GetPageCount(); ++i) doc.GetPages(i)->ShapeClear();
}

}  // namespace

TThumbSize DesignThumbSize(float pageWidth, float pageHeight) {
  if (pageWidth > pageHeight) return {DesignThumbLong, DesignThumbShort};
  if (pageHeight > pageWidth) return {DesignThumbShort, DesignThumbLong};
  return {DesignThumbShort, DesignThumbShort};
}

namespace {

// Deflates what is written to it into target, as it comes: a design's archive goes from the
// storage straight into the compressor rather than through a copy of the whole of it. Without
// flushes deflate's output does not depend on how its input is cut into pieces.
class TDeflatingStream final : public rtl::TStream {
 public:
  explicit TDeflatingStream(rtl::TStream& target) : FTarget(target) {
    if (deflateInit2(&FZ, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw rtl::EOutOfResources("Out of memory");
  }
  ~TDeflatingStream() override { deflateEnd(&FZ); }
  TDeflatingStream(const TDeflatingStream&) = delete;
  TDeflatingStream& operator=(const TDeflatingStream&) = delete;

  // A memory target is given room for the whole result of input bytes at once rather than grown
  // (and copied) as it comes.
  void ReserveFor(int64_t input) {
    if (auto* memory = dynamic_cast<rtl::TMemoryStream*>(&FTarget))
      memory->Reserve(memory->GetPosition() + int64_t(deflateBound(&FZ, uLong(std::max<int64_t>(input, 0)))));
  }
  int64_t Read(void*, int64_t) override { throw rtl::EReadError("Stream read error"); }
  int64_t Write(const void* buffer, int64_t count) override {
    const auto* data = static_cast<const uint8_t*>(buffer);
    size_t offset = 0;
    const size_t size = static_cast<size_t>(std::max<int64_t>(count, 0));
    while (offset < size) {
      feedPiece(FZ, data, size, offset);
      while (FZ.avail_in > 0) Run(Z_NO_FLUSH);
    }
    FTotal += static_cast<int64_t>(size);
    return count;
  }
  // Only where it stands: the storage asks for the position it writes on.
  int64_t Seek(int64_t offset, rtl::TSeekOrigin origin) override {
    if ((origin == rtl::TSeekOrigin::soBeginning && offset == FTotal) ||
        (origin != rtl::TSeekOrigin::soBeginning && offset == 0))
      return FTotal;
    throw rtl::EWriteError("Stream write error");
  }
  void SetSize(int64_t) override { throw rtl::EWriteError("Stream write error"); }
  void Finish() {
    while (Run(Z_FINISH) != Z_STREAM_END) {
    }
  }

 private:
  int Run(int flush) {
    FZ.next_out = FOut.data();
    FZ.avail_out = static_cast<uInt>(FOut.size());
    const int rc = deflate(&FZ, flush);
    if (rc == Z_STREAM_ERROR) throw rtl::EWriteError("Stream write error");
    FTarget.WriteBuffer(FOut.data(), static_cast<int64_t>(FOut.size() - FZ.avail_out));
    return rc;
  }

  rtl::TStream& FTarget;
  z_stream FZ{};
  std::vector<uint8_t> FOut = std::vector<uint8_t>(kZlibChunk);
  int64_t FTotal = 0;
};

}  // namespace

void DeflateDesignStream(const uint8_t* data, size_t size, rtl::TStream& target) {
  TDeflatingStream deflating(target);
  deflating.ReserveFor(static_cast<int64_t>(size));
  deflating.WriteBuffer(data, static_cast<int64_t>(size));
  deflating.Finish();
}

namespace {

// Inflates a design's zlib stream into target as its packed bytes come, in pieces of any size.
class TDesignInflater {
 public:
  explicit TDesignInflater(rtl::TStream& target) : FTarget(target) {
    if (inflateInit2(&FZ, 15) != Z_OK) throw rtl::EOutOfResources("Out of memory");
    // Appended to a memory stream, the bytes are inflated in place, in pieces small enough to be
    // still in the cache when inflated over; elsewhere they pass through a piece of our own, as
    // large, so that a file takes them in few writes.
    FMemory = dynamic_cast<rtl::TMemoryStream*>(&target);
    if (FMemory && FMemory->GetPosition() != FMemory->GetSize()) FMemory = nullptr;
    if (!FMemory) FPiece.resize(kInflatePiece);
    FBase = FMemory ? FMemory->GetSize() : 0;
  }
  // Into room from its start, over what it holds (its size stays, so that the room is not cleared
  // again next time), growing it only where the bytes go past it.
  struct TOverRoom {};
  TDesignInflater(rtl::TMemoryStream& room, TOverRoom) : FTarget(room), FMemory(&room), FOverRoom(true) {
    if (inflateInit2(&FZ, 15) != Z_OK) throw rtl::EOutOfResources("Out of memory");
  }
  ~TDesignInflater() {
    trim();
    inflateEnd(&FZ);
  }
  TDesignInflater(const TDesignInflater&) = delete;
  TDesignInflater& operator=(const TDesignInflater&) = delete;

  // Bytes after the end of the stream are left alone.
  void Feed(const uint8_t* data, size_t size) {
    size_t offset = 0;
    while (FRc != Z_STREAM_END && (offset < size || FZ.avail_in > 0)) {
      if (FZ.avail_in == 0) feedPiece(FZ, data, size, offset);
      const uInt before = FZ.avail_in;
      const int64_t made = FTotal;
      Step();
      if (FRc != Z_STREAM_END && FZ.avail_in == before && FTotal == made) damagedData();
    }
    FZ.avail_in = 0;
  }
  // A stream that has not ended is cut off: what inflate still holds comes out first.
  void Finish() {
    while (FRc != Z_STREAM_END) {
      const int64_t before = FTotal;
      Step();
      if (FRc != Z_STREAM_END && FTotal == before) damagedData();
    }
    trim();
    if (FMemory && !FOverRoom) FMemory->SetPosition(FMemory->GetSize());
  }
  int64_t Total() const { return FTotal; }

 private:
  // The memory stream ends where the inflated bytes do (room is cleared as it is made, so it is
  // made only once however little each piece of input gives).
  void trim() {
    if (FMemory && !FOverRoom && FMemory->GetSize() > FBase + FTotal) FMemory->SetSize(FBase + FTotal);
  }

  void Step() {
    // Until the container's sizes are known, small pieces; then no more than one byte past them.
    size_t room = kZlibChunk;
    if (FBound.Allowed() >= 0)
      room = static_cast<size_t>(std::min<int64_t>(int64_t(kInflatePiece), FBound.Allowed() + 1 - FTotal));
    uint8_t* out = FPiece.data();
    if (FMemory) {
      if (FMemory->GetSize() < FBase + FTotal + int64_t(room)) FMemory->SetSize(FBase + FTotal + int64_t(room));
      out = FMemory->Memory() + FBase + FTotal;
    }
    FZ.next_out = out;
    FZ.avail_out = static_cast<uInt>(room);
    FRc = inflate(&FZ, Z_NO_FLUSH);
    const size_t produced = room - FZ.avail_out;
    if (FRc == Z_BUF_ERROR && produced == 0) FRc = Z_OK;  // no progress: more input is wanted
    if (FRc != Z_OK && FRc != Z_STREAM_END) damagedData();
    FBound.Feed(out, produced);
    if (!FBound.Fits()) damagedData();
    if (!FMemory) FTarget.WriteBuffer(out, static_cast<int64_t>(produced));
    FTotal += static_cast<int64_t>(produced);
  }

  rtl::TStream& FTarget;
  rtl::TMemoryStream* FMemory = nullptr;
  std::vector<uint8_t> FPiece;
  z_stream FZ{};
  // A design inflates to a container: past the end its own sizes give, the rest is a bomb.
  TsdStoredSizeBound FBound{MaxDesignArchiveSize};
  bool FOverRoom = false;
  int64_t FBase = 0;
  int64_t FTotal = 0;
  int FRc = Z_OK;
};

// What the storage writes into it goes into the inflater: a page stream read from a file is
// inflated piece by piece as it is read, never held whole. Only the moves the storage makes
// around its writes (to the start, before anything is written, and back there after) are allowed.
class TInflatingSink final : public rtl::TAppendOnlyStream {
 public:
  explicit TInflatingSink(TDesignInflater& inflater) : TAppendOnlyStream(true), FInflater(inflater) {}

 private:
  void Append(const void* buffer, int64_t count) override {
    FInflater.Feed(static_cast<const uint8_t*>(buffer), static_cast<size_t>(count));
  }
  TDesignInflater& FInflater;
};

}  // namespace

void InflateDesignStream(const uint8_t* data, size_t size, rtl::TStream& target) {
  TDesignInflater inflater(target);
  inflater.Feed(data, size);
  inflater.Finish();
}

std::vector<uint8_t> RenderDesignThumb(TdtpDocument& doc) {
  if (doc.GetPageCount() == 0) return {};
  const int32_t current = doc.GetCurrentPageIndex();
  doc.SetCurrentPageIndex(0);
  std::vector<uint8_t> jpeg;
  try {
    TdtpPage* page = doc.GetPages(0);
    const float pageWidth = page->GetPageWidth(), pageHeight = page->GetPageHeight();
    const TThumbSize size = DesignThumbSize(pageWidth, pageHeight);
    // The page paints its colour over all it is given: it gets the part its shape covers, and the
    // rest keeps the handle-edge colour.
    gr32::TBitmap32 thumb;
    thumb.SetSize(size.Width, size.Height);
    thumb.Clear(gr32::Color32(page->GetBHandleEdgeColor()));
    int32_t width = size.Width, height = size.Height;
    if (pageWidth > 0 && pageHeight > 0) {
      const double scale = std::min(size.Width / double(pageWidth), size.Height / double(pageHeight));
      width = std::clamp(static_cast<int32_t>(std::lround(pageWidth * scale)), 1, size.Width);
      height = std::clamp(static_cast<int32_t>(std::lround(pageHeight * scale)), 1, size.Height);
    }
    if (std::unique_ptr<gr32::TBitmap32> rendered = page->ExportToBitmap(width, height, 0, TDeviceType::dtPrinter))
      for (int32_t y = 0; y < height; ++y)
        std::memcpy(thumb.GetScanLine(y), rendered->GetScanLine(y), sizeof(gr32::TColor32) * size_t(width));
    imaging::TIEBitmap picture;
    Bitmap32ToIEBitmap(thumb, picture);
    imaging::TIOParams params;
    params.JpegQuality = DesignThumbQuality;
    rtl::TMemoryStream s;
    imaging::SaveImageToStream(s, picture, imaging::TIOFileType::ioJPEG, params);
    jpeg = s.Bytes();
  } catch (...) {
    if (current >= 0 && current < doc.GetPageCount()) doc.SetCurrentPageIndex(current);
    throw;
  }
  if (current >= 0 && current < doc.GetPageCount()) doc.SetCurrentPageIndex(current);
  return jpeg;
}

bool IsReadOnlyFolder(const std::string& folder) {
  struct stat st {};
  if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
  struct statvfs fs {};
  if (::statvfs(folder.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0) return true;
  return ::access(folder.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS || errno == EPERM);
}

bool IsProgramContent(const std::string& appFolder, const std::string& fileName) {
  if (appFolder.empty() || fileName.empty()) return false;
  std::error_code ec;
  const std::filesystem::path root = std::filesystem::weakly_canonical(appFolder, ec);
  if (ec || root.empty()) return false;
  const std::filesystem::path file = std::filesystem::weakly_canonical(fileName, ec);
  if (ec) return false;
  const auto [inRoot, inFile] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
  // A trailing "/" leaves an empty last part in root.
  return (inRoot == root.end() || (std::next(inRoot) == root.end() && inRoot->empty())) && inFile != file.end();
}

void WriteDesignFile(TdtpDocument& doc, const std::string& fileName, rtl::TMemoryStream* room) {
  // Renaming over a file the user made read-only would go round the protection (even for root,
  // whom access() lets write anything); so would writing into a read-only folder.
  struct stat st {};
  if ((::stat(fileName.c_str(), &st) == 0 &&
       ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(fileName.c_str(), W_OK) != 0)) ||
      IsReadOnlyFolder(rtl::ExtractFilePath(fileName)))
    throw rtl::EFCreateError(rtl::Format("Cannot create file \"%s\". %s", fileName.c_str(), std::strerror(EACCES)));
  rtl::TSafeFileWriter writer(fileName);
  doc.ClearSelection();
  doc.SetFontEmbedding(true);

  rtl::TMemoryStream local;
  rtl::TMemoryStream& page = room ? *room : local;
  page.SetSize(0);
  // Emptied however the save ends; its memory stays for the next one.
  struct TEmpty {
    rtl::TMemoryStream& Room;
    ~TEmpty() { Room.SetSize(0); }
  } empty{page};
  {
    // The archive as it stands now: the pages about to be stored in it hardly change its size,
    // and room left untouched costs no memory.
    const int64_t archiveSize = doc.GetArchive().SavedSize();
    TDeflatingStream deflating(page);
    deflating.ReserveFor(archiveSize + archiveSize / 8 + (int64_t(1) << 20));
    doc.SaveToStream(deflating);
    deflating.Finish();
  }
  const std::vector<uint8_t> jpeg = RenderDesignThumb(doc);
  rtl::TBorrowedMemoryStream thumb(jpeg.data(), static_cast<int64_t>(jpeg.size()));

  // The working layout, as a storage working on the file writes it: the file is made by the
  // storage itself, on the temporary file that then replaces the target.
  writer.ReleaseStream();
  {
    TsdStorage container;
    container.WorkOnNewFile(writer.TempFileName());
    const std::pair<std::string, rtl::TStream*> streams[] = {{DesignThumbStream, &thumb}, {DesignPageStream, &page}};
    container.BeginUpdate();
    container.StreamWriteBatch(streams);
    container.EndUpdate();
    container.Clear();
  }
  writer.Commit();
}

namespace {

// Every page read now, while a damaged one still refuses the whole design (the repairs that follow
// read them all anyway).
TDesignForm readAllPages(TdtpDocument& doc, TDesignForm form) {
  for (int32_t i = 0; i < doc.GetPageCount(); ++i) doc.GetPages(i)->LoadPageAsNeeded();
  return form;
}

}  // namespace

namespace {

// The archive inflated from the packed bytes fill feeds the inflater (about packedSize of them)
// into the document's storage, which keeps it in memory or, past its memory cache, in its working
// file. Through room, memory kept from one design to the next, the storage takes the bytes in one
// write (a file takes many small ones dearly); without, they go straight into the storage as they
// come: pictures, most of a large design, hardly shrink, so a design whose packed bytes outgrow
// the memory cache goes into the working file from the start, never whole in memory on the way.
template <class Fill>
void inflateToDocument(TdtpDocument& doc, int64_t packedSize, const Fill& fill, rtl::TMemoryStream* room) {
  if (room) {
    if (room->GetSize() == 0)
      room->Reserve(std::min<int64_t>(2 * packedSize + (1 << 20), MaxDesignArchiveSize));
    TDesignInflater inflater(*room, TDesignInflater::TOverRoom{});
    fill(inflater);
    inflater.Finish();
    const int64_t size = inflater.Total();
    doc.LoadFromWriter(size, [&](rtl::TStream& archive) { archive.WriteBuffer(room->Memory(), size); });
    return;
  }
  doc.LoadFromWriter(packedSize, [&](rtl::TStream& archive) {
    TDesignInflater inflater(archive);
    fill(inflater);
    inflater.Finish();
  });
}

}  // namespace

TDesignForm ReadDesignBytes(TdtpDocument& doc, const uint8_t* data, size_t size, const std::string& name,
                            rtl::TMemoryStream* room) {
  clearForRead(doc);
  try {
    if (beginsWithStor(data, size)) {
      // The container is read where the bytes lie; the page stream is inflated from there.
      TsdStorage container;
      container.LoadFromMemoryView(data, static_cast<int64_t>(size));
      if (container.StreamExists(DesignPageStream)) {
        const std::span<const uint8_t> packed = *container.StreamView(DesignPageStream);
        inflateToDocument(
            doc, static_cast<int64_t>(packed.size()),
            [&](TDesignInflater& inflater) { inflater.Feed(packed.data(), packed.size()); }, room);
        return readAllPages(doc, TDesignForm::dfDesign);
      }
      container.Clear();
      rtl::TBorrowedMemoryStream source(data, static_cast<int64_t>(size));
      doc.LoadFromStream(source);
      return readAllPages(doc, TDesignForm::dfBareArchive);
    }
    inflateToDocument(
        doc, static_cast<int64_t>(size), [&](TDesignInflater& inflater) { inflater.Feed(data, size); }, room);
    return readAllPages(doc, TDesignForm::dfBareZlib);
  } catch (const EVistrelError& e) {
    doc.Clear();
    throw EDesignFileError(openError(name, e.what()));
  }
}

TDesignForm ReadDesignFile(TdtpDocument& doc, const std::string& fileName, rtl::TMemoryStream* room) {
  TFileBytes bytes;
  try {
    rtl::TFileStream file(fileName, rtl::fmOpenRead | rtl::fmShareDenyWrite);
    // A design's container: its page stream is inflated as the storage reads it from the file, so
    // that the packed bytes pass through the cache once rather than through a copy of them all.
    uint8_t head[4] = {};
    const int64_t fileSize = file.GetSize();
    if (fileSize >= 4 && fileSize <= MaxDesignArchiveSize && file.Read(head, 4) == 4 && beginsWithStor(head, 4)) {
      clearForRead(doc);
      try {
        TsdStorage container;
        container.LoadFromFile(fileName);
        if (container.StreamExists(DesignPageStream)) {
          inflateToDocument(
              doc, fileSize,
              [&](TDesignInflater& inflater) {
                TInflatingSink sink(inflater);
                container.StreamRead(DesignPageStream, sink);
              },
              room);
          return readAllPages(doc, TDesignForm::dfDesign);
        }
      } catch (const EVistrelError& e) {
        doc.Clear();
        throw EDesignFileError(openError(fileName, e.what()));
      }
    }
    bytes = readAll(file);
  } catch (const EDesignFileError&) {
    throw;
  } catch (const EVistrelError& e) {
    clearForRead(doc);
    doc.Clear();
    throw EDesignFileError(openError(fileName, e.what()));
  }
  return ReadDesignBytes(doc, bytes.Data.get(), bytes.Size, fileName, room);
}

std::optional<std::string> DesignSideCarName(const std::string& fileName) {
  const std::string ext = rtl::ExtractFileExt(fileName);
  if (!rtl::SameText(ext, ".vsl") || rtl::ExtractFileName(fileName).size() <= ext.size()) return std::nullopt;
  return rtl::ChangeFileExt(fileName, ".jpg");
}

vcl::TColor HandleEdgeColorFor(TdtpShape& shape, vcl::TColor pageColor) {
  if (auto* effects = dynamic_cast<TdtpEffectShape*>(&shape)) {
    for (int32_t i = 0; i < effects->GetEffectCount(); ++i)
      if (dynamic_cast<TdtpGradientEffect*>(effects->GetEffects(i))) return pageColor;
  }
  if (auto* text = dynamic_cast<TdtpTextBaseShape*>(&shape))
    return text->GetFontUseOutline() ? text->GetFontOutlineColor() : text->GetFontColor();
  if (auto* polygon = dynamic_cast<TdtpPolygonShape*>(&shape))
    return polygon->GetUseOutline() ? polygon->GetOutlineColor() : polygon->GetFillColor();
  return pageColor;
}

void RepairDesign(TdtpDocument& doc) {
  for (int32_t p = 0; p < doc.GetPageCount(); ++p) {
    TdtpPage* page = doc.GetPages(p);
    page->LoadPageAsNeeded();
    page->SetBHandleEdgeColor(kWhite);
    for (int32_t i = 0; i < page->GetShapeCount(); ++i) {
      TdtpShape* shape = page->GetShapes(i);
      // A line without width or height is a horizontal or vertical one, kept as it was written;
      // the line lays its outline out from its end points, not from its box.
      if (shape->ClassType() == TdtpCropBitmap::StaticClass()) {
        auto* crop = static_cast<TdtpCropBitmap*>(shape);
        const gr32::TRect kept = crop->GetCropRect();
        try {
          crop->SetCropRectSimple({});
          crop->SetCropRect(kept);
        } catch (const EVistrelError&) {
          // A picture that cannot be shown again keeps its rectangle; the rest of the design opens.
        }
      }
      if (shape->GetName() == "tlo" && !shape->GetAllowMove())
        shape->SetDocBounds(0, 0, page->GetPageWidth(), page->GetPageHeight());
      TdtpPage* current = doc.GetCurrentPage();
      shape->SetBHandleEdgeColor(HandleEdgeColorFor(*shape, current ? current->GetPageColor() : kWhite));
    }
  }
}

TDesignFiles::TDesignFiles(TdtpDocument& doc, TAppState& state, TDesignFileSteps steps)
    : FDoc(doc), FState(state), FSteps(std::move(steps)) {}

TDesignForm TDesignFiles::LoadDocument(const std::string& fileName) {
  TDesignForm form{};
  bool read = false;
  std::optional<EDesignFileError> failure;
  {
    TdtpDocument::TUpdateGuard update(FDoc);
    FDoc.SetVisible(false);
    FDoc.SetAutoScroll(false);
    try {
      form = ReadDesignFile(FDoc, fileName, &FArchiveRoom);
      read = true;
    } catch (const EDesignFileError& e) {
      failure = e;
      // What was read is gone: a blank design without a name, so that a Save cannot put it over
      // the user's file.
      FDoc.Clear();
      FDoc.SetPageCount(2);
      FDoc.SetCurrentPageIndex(0);
      FDoc.UndoClear();
      FFileName.clear();
    }
    if (read) {
      if (FState.DesignStorage) FState.DesignStorage->Clear();
      FFileName = fileName;
      if (FSteps.ReadSettingsFromControls) FSteps.ReadSettingsFromControls();

      FState.BleedMm = printing::TakeBleedFromDesign(FDoc);
      FState.PrevBleedMm = FState.BleedMm;
      if (FState.BrowserMode == "nowy")
        FFileName.clear();
      else if (FSteps.AddRecentFile)
        FSteps.AddRecentFile(fileName);

      if (FState.BrowserMode != "style") FitToWindow();
    }
  }
  FDoc.SetUndoEnabled(true);
  FDoc.SetVisible(true);
  FDoc.SetModified(false);
  if (FSteps.RefreshWindow) FSteps.RefreshWindow();
  if (failure) throw *failure;
  return form;
}

void TDesignFiles::FitToWindow() {
  if (FSteps.ApplySettingsToDocument) FSteps.ApplySettingsToDocument();
  FDoc.SetUndoEnabled(false);
  FDoc.SetFontEmbedding(true);

  if (TdtpPage* page = FDoc.GetCurrentPage()) {
    FDoc.SetDefaultPageWidth(page->GetPageWidth());
    FDoc.SetDefaultPageHeight(page->GetPageHeight());
    FState.CardWidth100 = (FDoc.GetDefaultPageWidth() - 2 * FState.BleedMm) * 100;
    FState.CardHeight100 = (FDoc.GetDefaultPageHeight() - 2 * FState.BleedMm) * 100;
    const float width = FState.CardWidth100 / 100 + 2 * FState.BleedMm;
    const float height = FState.CardHeight100 / 100 + 2 * FState.BleedMm;
    page->SetPageWidth(width);
    page->SetPageHeight(height);
    FDoc.SetDefaultPageWidth(width);
    FDoc.SetDefaultPageHeight(height);
  }
  FDoc.SetThumbnailWidth(40);
  FDoc.SetThumbnailHeight(40);
  FDoc.SetStoreThumbnails(false);
  if (FSteps.ShowDesignSettings) FSteps.ShowDesignSettings();

  RepairDesign(FDoc);

  const float renderDpm = static_cast<float>(DefaultRenderDpi / 25.4);
  if (FDoc.GetRenderDpm() != renderDpm) FDoc.SetRenderDpm(renderDpm);

  FDoc.UndoClear();
  // The converted pages go into the document's archive at once: the design counts as unchanged
  // after opening, so a save would otherwise keep the pages as they were read.
  if (vistrel::ConvertBitmapShapesToCrop(FDoc) > 0) FDoc.SaveArchive();
  FDoc.UndoClear();
}

void TDesignFiles::SaveDocument(const std::string& fileName) {
  printing::StoreBleedInDesign(FDoc, FState.BleedMm);
  struct TRelease {
    TDesignFiles& Files;
    ~TRelease() {
      if (Files.FState.DesignStorage) Files.FState.DesignStorage->Clear();
      if (Files.FSteps.RefreshWindow) Files.FSteps.RefreshWindow();
    }
  } release{*this};
  WriteDesignFile(FDoc, fileName, &FArchiveRoom);
  if (FSteps.AddRecentFile) FSteps.AddRecentFile(fileName);
  FFileName = fileName;
  // The browser's old side-car thumbnail would hide the new one inside the design.
  if (const auto sideCar = DesignSideCarName(fileName); sideCar && rtl::FileExists(*sideCar))
    rtl::DeleteFile(*sideCar);
  FDoc.SetModified(false);
}

}  // namespace vistrel::app
