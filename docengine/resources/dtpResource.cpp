/*
 * Holds a resource in up to two forms, encoded bytes in a paged memory stream and a decoded
 * object, and moves it between them and its storage: an external file, the document's archive or
 * embedded XML. Reading goes from storage to stream to object; a change goes back through Encode
 * and then Store, steered by the modified flags. Work on a resource runs between BeginAccess and
 * EndAccess under one lock shared by all resources. A background thread keeps the resources listed
 * by latest use and drops the content of those beyond its limits, which a later access loads
 * again.
 */
#include "docengine/resources/dtpResource.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "docengine/dtpKitStart.h"
#include "platform/rtl/SafeAssert.h"
#include "docengine/raster/dtpGraphics.h"
#include "docengine/storage/dtpXmlBitmaps.h"
#include "docengine/storage/sdStorage.h"
#include "platform/rtl/ContentFolder.h"
#include "platform/rtl/SafeFileWriter.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/NativeXml.h"

namespace vistrel {

using rtl::TSeekOrigin;
using rtl::TStream;

namespace {

// Folders the program was installed in on Windows; names stored by those installations still
// point there.
constexpr const char* kOldProgramFolders[] = {"C:\\Program Files\\ORVANE\\Quendara\\",
                                              "C:\\Program Files (x86)\\ORVANE\\Quendara\\"};
constexpr int64_t kMapPageBytes = 65536;

// Guards gProgramFolder; an empty string there means that no folder was set and the default
// applies.
std::mutex gProgramFolderLock;
std::string gProgramFolder;

// Atomic because it is read without the resource lock. It owns the thread object, which
// StopResourceThread deletes.
std::atomic<TdtpResourceThread*> gResourceThread{nullptr};

// Names written on Windows separate folders by backslashes.
std::string withSlashes(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

// Every occurrence of what (ASCII letters in any case) replaced by by.
std::string replaceAllIgnoreCase(const std::string& text, const std::string& what, const std::string& by) {
  // Hits are searched in the lower-case copies and applied to the original text, which works
  // because lowering ASCII letters leaves every position where it was. what must not be empty, or
  // the search would never move on.
  const std::string lowerText = rtl::LowerCase(text);
  const std::string lowerWhat = rtl::LowerCase(what);
  std::string out;
  size_t start = 0;
  for (;;) {
    const size_t hit = lowerText.find(lowerWhat, start);
    if (hit == std::string::npos) break;
    out.append(text, start, hit - start);
    out += by;
    start = hit + what.size();
  }
  out.append(text, start, std::string::npos);
  return out;
}

int32_t shrinkDpi(float dpi) {
  // Written as a negation so that NaN gives 0 as well. Above that the value is capped and rounded:
  // 600 gives 300 and 149.7 gives 150.
  if (!(dpi > 0)) return 0;
  return static_cast<int32_t>(std::nearbyint(std::min(dpi, 300.0f)));
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Two hexadecimal digits a byte; white space is skipped.
std::vector<uint8_t> decodeBinHex(const std::string& text, size_t count) {
  std::vector<uint8_t> out;
  // Bounded by the text as well as by count, so a huge count cannot reserve more than the digits
  // could fill.
  out.reserve(std::min(count, text.size() / 2));
  // Holds the first digit of a pair, or -1 between pairs: "1A" sets high to 1 and then pushes 1 <<
  // 4 | 10 = 26. Any character that is neither a digit nor white space ends the data, and too few
  // bytes by then is an error.
  int high = -1;
  for (char c : text) {
    if (out.size() == count) break;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    const int v = hexValue(c);
    if (v < 0) break;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(uint8_t(high << 4 | v));
      high = -1;
    }
  }
  if (out.size() < count) throw xml::EXmlError("missing data in binary stream");
  return out;
}

struct TResourceClassRegistry {
  std::mutex Lock;
  std::vector<const TdtpResourceClass*> Classes;
};

TResourceClassRegistry& resourceClasses() {
  // Created on first use, so classes can be registered during static initialisation whatever the
  // order of the source files.
  static TResourceClassRegistry r;
  return r;
}

}  // namespace

// --- TMapStream ------------------------------------------------------------------------------------

TMapStream::TMapStream() {
  const long system = ::sysconf(_SC_PAGESIZE);
  if (system <= 0) throw EResourceError("Memory map page size is zero");
  // Windows hands out 64 KiB at a time; so do we, in whole system pages.
  FPageSize = (kMapPageBytes + system - 1) / system * system;
}

TMapStream::~TMapStream() {
  while (!FPages.empty()) {
    ::munmap(FPages.back(), size_t(FPageSize));
    FPages.pop_back();
  }
}

// Sets the size by mapping or unmapping pages at the end, so bytes that stay are never moved. A
// negative size counts as 0, and a position beyond the new end is pulled back to it.
void TMapStream::SetSize(int64_t newSize) {
  newSize = std::max<int64_t>(newSize, 0);
  // Rounds up to whole pages: with pages of 65536 bytes, 65536 bytes need one page and 65537 need
  // two.
  const size_t needed = size_t((newSize + FPageSize - 1) / FPageSize);
  while (FPages.size() > needed) {
    if (::munmap(FPages.back(), size_t(FPageSize)) != 0) throw rtl::EOutOfResources(std::strerror(errno));
    FPages.pop_back();
  }
  // What a later growth uncovers must read as zero, as fresh pages do.
  if (newSize < FSize && newSize % FPageSize != 0 && !FPages.empty()) {
    // Clears the rest of the last kept page, as far as it held data. Shrinking from 100000 to
    // 70000 with pages of 65536 keeps two pages and clears bytes 4464 to 34463 of the second.
    const int64_t from = newSize % FPageSize;
    const int64_t to = std::min(FPageSize, FSize - int64_t(FPages.size() - 1) * FPageSize);
    if (to > from) std::memset(FPages.back() + from, 0, size_t(to - from));
  }
  // Room is made before mapping, so push_back cannot fail and leave a fresh page that nobody would
  // unmap.
  FPages.reserve(needed);
  while (FPages.size() < needed) {
    void* page =
        ::mmap(nullptr, size_t(FPageSize), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // FSize is still the old one here, so after a failure the stream merely has spare pages; a
    // later SetSize uses or frees them.
    if (page == MAP_FAILED) throw rtl::EOutOfResources(std::strerror(errno));
    FPages.push_back(static_cast<uint8_t*>(page));
  }
  FSize = newSize;
  if (FPosition > FSize) FPosition = FSize;
}

int64_t TMapStream::Read(void* buffer, int64_t count) {
  // Reads at most up to the end of the stream and returns the number of bytes read, 0 at the end
  // or for a count that is not positive.
  const int64_t n = std::min(count, FSize - FPosition);
  if (n <= 0) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < n) {
    const int64_t page = (FPosition + done) / FPageSize;
    const int64_t offset = (FPosition + done) % FPageSize;
    // Pages are not adjacent in memory, so a copy must stop at each page border. Reading 100 bytes
    // at 65500 with pages of 65536 takes 36 bytes from the first page and 64 from the next.
    const int64_t chunk = std::min(n - done, FPageSize - offset);
    std::memcpy(out + done, FPages[size_t(page)] + offset, size_t(chunk));
    done += chunk;
  }
  FPosition += n;
  return n;
}

int64_t TMapStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  // Grown once before copying, so every page the loop touches is mapped. If that fails, nothing
  // has been written and the position has not moved.
  if (FPosition + count > FSize) SetSize(FPosition + count);
  const auto* in = static_cast<const uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const int64_t page = (FPosition + done) / FPageSize;
    const int64_t offset = (FPosition + done) % FPageSize;
    const int64_t chunk = std::min(count - done, FPageSize - offset);
    std::memcpy(FPages[size_t(page)] + offset, in + done, size_t(chunk));
    done += chunk;
  }
  FPosition += count;
  return count;
}

int64_t TMapStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t target = offset;
  if (origin == TSeekOrigin::soCurrent) target = FPosition + offset;
  if (origin == TSeekOrigin::soEnd) target = FSize + offset;
  // A target before the start becomes 0 and one past the end grows the stream with zero bytes.
  // Together with SetSize this keeps FPosition between 0 and FSize, which Read and Write rely on.
  target = std::max<int64_t>(target, 0);
  if (target > FSize) SetSize(target);
  FPosition = target;
  return FPosition;
}

std::vector<uint8_t> TMapStream::ToBytes() {
  std::vector<uint8_t> bytes(static_cast<size_t>(FSize));
  // The position is put back afterwards, so taking a copy does not disturb a reader in the middle
  // of the stream.
  const int64_t keep = FPosition;
  FPosition = 0;
  Read(bytes.data(), FSize);
  FPosition = keep;
  return bytes;
}

// --- registry and settings ---------------------------------------------------------------------------

const char* ResourceStorageText(TdtpResourceStorage storage) {
  // These words are written to XML by SaveToXml and compared by LoadFromXML, so changing one makes
  // stored documents lose their storage kind.
  switch (storage) {
    case rsNone:
      return "None";
    case rsExternal:
      return "External";
    case rsArchive:
      return "Archive";
    case rsEmbedded:
      return "Embedded";
  }
  return "";
}

void RegisterResourceClass(const TdtpResourceClass* resourceClass) {
  if (!resourceClass) return;
  VISTREL_SAFE_ASSERT_RECOVER_NOOP(KitStarted());  // the kit's classes come first
  TResourceClassRegistry& r = resourceClasses();
  std::lock_guard<std::mutex> guard(r.Lock);
  // Classes are told apart by address and only the pointer is kept, so the object must live as
  // long as the registry, as the statics in ClassInfo do. Registering one twice has no effect.
  if (std::find(r.Classes.begin(), r.Classes.end(), resourceClass) == r.Classes.end())
    r.Classes.push_back(resourceClass);
}

std::vector<const TdtpResourceClass*> RegisteredResourceClasses() {
  VISTREL_SAFE_ASSERT_RECOVER_NOOP(KitStarted());
  TResourceClassRegistry& r = resourceClasses();
  std::lock_guard<std::mutex> guard(r.Lock);
  // Returned as a copy, so the caller can walk it without the registry's lock.
  return r.Classes;
}

std::string GetResourceProgramFolder() {
  {
    std::lock_guard<std::mutex> guard(gProgramFolderLock);
    if (!gProgramFolder.empty()) return gProgramFolder;
  }
  return rtl::ProgramContentFolder();
}

void SetResourceProgramFolder(const std::string& folder) {
  std::lock_guard<std::mutex> guard(gProgramFolderLock);
  // The trailing delimiter matters to FindExternalFile, which appends relative names directly to
  // the folder.
  gProgramFolder = folder.empty() ? std::string() : rtl::IncludeTrailingPathDelimiter(folder);
}

// --- TdtpResource ------------------------------------------------------------------------------------

TdtpResource::TdtpResource() : FStream(std::make_unique<TMapStream>()) {}

TdtpResource::~TdtpResource() { RemoveFromCache(); }

void TdtpResource::RemoveFromCache() {
  // FListedIn may name a thread that has been replaced and deleted, so it is only compared and
  // never followed. The call may be repeated: a derived destructor makes it first, and the base
  // destructor then finds nothing to remove.
  TResourceLockGuard lock;
  TdtpResourceThread* thread = ResourceThread();
  if (thread && thread == FListedIn) thread->ResourceRemove(this);
  FListedIn = nullptr;
}

const TdtpResourceClass& TdtpResource::ClassInfo() {
  static const TdtpResourceClass info{"TdtpResource", [] { return std::make_unique<TdtpResource>(); }};
  return info;
}

void TdtpResource::BeginAccess() {
  // Counted before waiting, so a trim that runs meanwhile leaves this resource alone.
  ++FAccessCount;
  LockResources();
  TdtpResourceThread* thread = ResourceThread();
  // Lists the resource on its first access, and again after the thread was replaced, since a new
  // thread starts with an empty list.
  if (thread != FListedIn) {
    FListedIn = thread;
    if (thread) thread->ResourceAdd(this);
  }
}

void TdtpResource::EndAccess() {
  // Checked before the lock is given back, so an unmatched call never releases a lock it lacks.
  if (FAccessCount.load() <= 0) throw EResourceError("Access count mismatch");
  // The count falls only after the unlock, so it never reads lower than the accesses still open.
  // Drop sees it and leaves the resource alone.
  UnlockResources();
  --FAccessCount;
}

TsdStorage* TdtpResource::Archive() { return FDocument ? FDocument->GetResourceArchive() : nullptr; }

int32_t TdtpResource::GetContentLevel() {
  TResourceLockGuard lock;
  // Level 2 means a decoded object, 1 encoded bytes only and 0 nothing in memory. A modified flag
  // counts as content even when the object or stream is empty, because that emptiness is itself a
  // change still to be stored.
  if (FObjectRef || FObjectModified) return 2;
  if (FStream->GetSize() > 0 || FStreamModified) return 1;
  return 0;
}

// Moves the resource to the wanted level, going through the stream in both directions. Level 2 may
// not be reached when storage has nothing to give, so callers must be ready for a missing object.
void TdtpResource::SetContentLevel(int32_t level) {
  TdtpResourceAccess access(*this);
  const int32_t current = GetContentLevel();
  if (current == level) return;
  switch (level) {
    case 0:
      if (current == 2) {
        // A changed object must be in the stream before it is freed, or the change would be lost.
        Encode();
        FObjectRef.reset();
      }
      if (GetContentLevel() == 1) {
        Store();
        // Store clears the flag only when the bytes were really written. Without an archive, or
        // with a file that may not be overwritten, it stays set and the stream is kept as the sole
        // copy.
        if (!FStreamModified) {
          FStream->SetSize(0);
          FStreamLoaded = false;
        }
      }
      break;
    case 1:
      if (current == 0) {
        LoadStream();
      } else {
        Encode();
        FObjectRef.reset();
      }
      break;
    case 2:
      if (current == 0) LoadStream();
      if (GetContentLevel() == 1) Decode();
      break;
    default:
      break;
  }
}

int64_t TdtpResource::GetCacheSize() {
  TResourceLockGuard lock;
  // Counts both forms, since the encoded bytes stay in memory beside the decoded object.
  return FStream->GetSize() + GetObjectSize();
}

// The size of a general object is not known here, so the length of its encoded form stands in for
// it; a derived class can give the real figure.
int64_t TdtpResource::GetObjectSize() { return FObjectRef ? FStream->GetSize() : 0; }

bool TdtpResource::IsEmpty() {
  TdtpResourceAccess access(*this);
  // Looks for content in memory first, then only asks whether the file or archive stream exists.
  // Nothing is loaded for the answer.
  if (GetContentLevel() > 0) return false;
  switch (FStorage) {
    case rsExternal:
      return !rtl::FileExists(FFileName);
    case rsArchive: {
      TsdStorage* archive = Archive();
      return FArchiveName.empty() || !archive || !archive->StreamExists(FArchiveName);
    }
    default:
      return true;
  }
}

void TdtpResource::ObjectToStream() { throw EResourceError("No method for object storing defined"); }

void TdtpResource::ObjectFromStream() { throw EResourceError("No method for object loading defined"); }

void TdtpResource::Encode() {
  if (!FObjectModified) return;
  // Changed pixels never go under a name another resource may share (one loaded from the same
  // file); they get a stream of their own.
  if (FStorage == rsArchive && !FArchiveName.empty() && FArchiveName.rfind("TMP", 0) != 0)
    FArchiveName.clear();
  FStream->SetSize(0);
  // Without an object the stream stays empty but is marked as modified, which lets
  // WriteArchiveStream delete the stored copy.
  if (FObjectRef) {
    if (OnObjectToStream)
      OnObjectToStream(*this, FObjectRef);
    else
      ObjectToStream();
  }
  FStreamModified = true;
  FObjectModified = false;
}

void TdtpResource::Decode() {
  // A changed object is newer than the stream, and decoding would overwrite it with the old
  // content.
  if (FObjectModified) return;
  FObjectRef.reset();
  LoadStream();
  // Nothing to decode is no error: the object simply stays null.
  if (FStream->GetSize() == 0) return;
  FStream->SetPosition(0);
  if (OnObjectFromStream)
    OnObjectFromStream(*this, FObjectRef);
  else
    ObjectFromStream();
  FObjectModified = false;
}

void TdtpResource::LoadStream() {
  if (FObjectModified) {
    Encode();
    return;
  }
  // Bytes that were changed or already read must not be read again; in the first case the unsaved
  // content would be lost.
  if (FStreamModified || FStreamLoaded) return;
  if (FStorage == rsExternal) LoadExternalFile();
  if (FStorage == rsArchive) ReadArchiveStream();
}

void TdtpResource::Store() {
  // For embedded or storage-less resources neither branch applies and the flag stays set: their
  // bytes live in the stream, and SaveToXml writes out the embedded ones.
  if (!FStreamModified) return;
  if (FStorage == rsExternal) WriteExternalFile();
  if (FStorage == rsArchive) WriteArchiveStream();
}

void TdtpResource::ObjectChanged() {
  // The handler runs before encoding, so what it does to the object still reaches the stream,
  // provided the object is marked as modified.
  if (OnObjectChanged) OnObjectChanged(*this);
  Encode();
  Store();
}

void TdtpResource::ReadArchiveStream() {
  FStream->SetSize(0);
  FStreamModified = false;
  TsdStorage* archive = Archive();
  // Without an archive nothing was read: the name stays for when the document gives one.
  if (!archive) return;
  if (!FArchiveName.empty()) {
    try {
      archive->StreamRead(FArchiveName, *FStream);
    } catch (const EVistrelError&) {
      FStream->SetSize(0);
    }
  }
  // A name that yields no bytes is given up, so the next write asks the archive for a new one. The
  // stream then counts as loaded, which stops every access from trying again.
  if (FStream->GetSize() == 0) FArchiveName.clear();
  FStreamLoaded = true;
}

void TdtpResource::WriteArchiveStream() {
  if (!FStreamModified) return;
  TsdStorage* archive = Archive();
  // The modified flag stays set, so the bytes remain in memory until the document has an archive.
  if (!archive) return;
  if (FStream->GetSize() > 0) {
    // The name is chosen on the first write and reused later, so repeated changes replace the same
    // archive stream.
    if (FArchiveName.empty()) FArchiveName = archive->GetUniqueStreamName(GetExtension());
    archive->StreamWrite(FArchiveName, *FStream);
  } else if (!FArchiveName.empty()) {
    archive->StreamDelete(FArchiveName);
    FArchiveName.clear();
  }
  FStreamModified = false;
}

void TdtpResource::WriteExternalFile() {
  if (!FStreamModified) return;
  // A name starting with a dot is only an extension, as SetExtension leaves for pictures without a
  // file.
  if (FFileName.empty() || FFileName[0] == '.') return;
  if (!rtl::FileExists(FFileName) || !FAllowExternalOverwrite) return;
  // Only a real write counts as stored; a linked file never takes another format.
  if (FStream->GetSize() == 0 || !StreamFitsExternalFile()) return;
  // The new content goes through the safe writer, and the flag is cleared only after Commit, so an
  // exception leaves the resource still marked as unsaved.
  rtl::TSafeFileWriter writer(FFileName);
  writer.Stream().CopyFrom(*FStream, 0);
  writer.Commit();
  FStreamModified = false;
}

std::string TdtpResource::FindExternalFile() {
  // The stored name is tried first, then the relative name in the program folder, then the name
  // with an old installation folder exchanged for the present one. With the folder /opt/app/, a
  // name ending in art\a.png below an old folder becomes /opt/app/art/a.png. An empty result means
  // not found.
  if (!FFileName.empty() && rtl::FileExists(FFileName)) return FFileName;
  const std::string folder = GetResourceProgramFolder();
  if (!FRelativeFileName.empty()) {
    const std::string candidate = folder + withSlashes(FRelativeFileName);
    if (rtl::FileExists(candidate)) return candidate;
  }
  for (const char* old : kOldProgramFolders) {
    const std::string replaced = replaceAllIgnoreCase(FFileName, old, folder);
    if (replaced == FFileName) continue;
    const std::string candidate = withSlashes(replaced);
    if (rtl::FileExists(candidate)) return candidate;
  }
  return {};
}

void TdtpResource::FileToStream() {
  const std::string found = FindExternalFile();
  if (found.empty()) throw EResourceError("File does not exist: " + FFileName);
  rtl::TFileStream file(found, rtl::fmOpenRead | rtl::fmShareDenyNone);
  FStream->SetSize(0);
  const std::string ext = rtl::UpperCase(rtl::ExtractFileExt(found));
  try {
    // Vector pictures have no pixels to reduce and are copied as they are. The others pass through
    // the shrinking step, which gets the document size and the resolution from shrinkDpi.
    if (ext == ".WMF" || ext == ".EMF" || ext == ".SVG")
      FStream->CopyFrom(file, 0);
    else
      ShrinkPictureToStream(file, *FStream, FDocumentWidth, FDocumentHeight, shrinkDpi(FDocumentDpi), ext);
  } catch (...) {
    // A half-written stream would count as content, so it is emptied before the error goes on.
    FStream->SetSize(0);
    throw;
  }
}

void TdtpResource::LoadExternalFile() {
  FStream->SetSize(0);
  FStreamModified = false;
  // A missing file is not reported here: the stream stays empty and is not marked as loaded, so a
  // later access looks for the file again.
  if (FindExternalFile().empty()) return;
  FileToStream();
  FStreamLoaded = true;
  // Only an external resource can fetch its bytes from the file again. For the other kinds the
  // file was just the origin, so the bytes are marked as still to be stored.
  switch (FStorage) {
    case rsNone:
    case rsEmbedded:
      FStreamModified = true;
      break;
    case rsArchive:
      FArchiveName = FFileName;
      FStreamModified = true;
      break;
    case rsExternal:
      break;
  }
}

void TdtpResource::Clear() {
  TdtpResourceAccess access(*this);
  // Empties content, names and document size, but FStorage and FDocument survive, so a load that
  // follows stores its content in the same place.
  FStream->SetSize(0);
  FArchiveName.clear();
  FFileName.clear();
  FRelativeFileName.clear();
  FDocumentWidth = FDocumentHeight = FDocumentDpi = 0;
  FObjectModified = FStreamModified = FStreamLoaded = false;
  if (FObjectRef) {
    FObjectRef.reset();
    if (OnObjectChanged) OnObjectChanged(*this);
  }
}

void TdtpResource::Drop() {
  // Must be tested before the access below, which raises the count itself.
  if (FAccessCount.load() > 0) return;
  TdtpResourceAccess access(*this);
  // Embedded and storage-less resources have no place to reload from, so they go down to level 1:
  // the object is freed and the bytes stay.
  SetContentLevel(FStorage == rsExternal || FStorage == rsArchive ? 0 : 1);
}

TResourceObject* TdtpResource::GetObjectRef() {
  TdtpResourceAccess access(*this);
  // Moves the resource to the front of the list, so the objects asked for most recently are the
  // last to be trimmed.
  if (TdtpResourceThread* thread = ResourceThread()) thread->ResourceUpdate(this);
  SetContentLevel(2);
  return FObjectRef.get();
}

void TdtpResource::SetObjectRef(std::unique_ptr<TResourceObject> value) {
  {
    TdtpResourceAccess access(*this);
    if (value.get() == FObjectRef.get()) return;
    FObjectRef = std::move(value);
    // Marked before ObjectChanged, whose Encode does nothing for an unmodified object.
    FObjectModified = true;
    if (TdtpResourceThread* thread = ResourceThread()) thread->ResourceUpdate(this);
    ObjectChanged();
  }
}

TdtpResourceStorage TdtpResource::GetStorage() {
  TResourceLockGuard lock;
  return FStorage;
}

void TdtpResource::SetStorage(TdtpResourceStorage value) {
  TdtpResourceAccess access(*this);
  if (value == FStorage) return;
  // The bytes are fetched while FStorage still names the old place. They are then marked as
  // modified, so that Store writes them to the new one.
  LoadStream();
  FStorage = value;
  FStreamModified = true;
  // The length test keeps a bare extension such as .png from becoming the archive name.
  if (FArchiveName.empty() && FFileName.size() > 4) FArchiveName = FFileName;
  Store();
}

IdtpResourceDocument* TdtpResource::GetDocument() {
  TResourceLockGuard lock;
  return FDocument;
}

void TdtpResource::SetDocument(IdtpResourceDocument* value) {
  TResourceLockGuard lock;
  FDocument = value;
}

std::string TdtpResource::GetArchiveName() {
  TResourceLockGuard lock;
  return FArchiveName;
}

void TdtpResource::SetArchiveName(const std::string& value) {
  TResourceLockGuard lock;
  FArchiveName = value;
}

std::string TdtpResource::GetExtension() {
  TResourceLockGuard lock;
  return rtl::LowerCase(rtl::ExtractFileExt(FFileName));
}

void TdtpResource::SetExtension(const std::string& value) {
  TResourceLockGuard lock;
  // With no name yet the extension alone becomes the name, which GetExtension can read back;
  // otherwise only the ending changes.
  FFileName = FFileName.empty() ? value : rtl::ChangeFileExt(FFileName, value);
}

std::string TdtpResource::GetFileName() {
  TResourceLockGuard lock;
  return FFileName;
}

void TdtpResource::SetFileName(const std::string& value) {
  TResourceLockGuard lock;
  FFileName = value;
}

std::string TdtpResource::GetRelativeFileName() {
  TResourceLockGuard lock;
  return FRelativeFileName;
}

void TdtpResource::SetRelativeFileName(const std::string& value) {
  TResourceLockGuard lock;
  FRelativeFileName = value;
}

bool TdtpResource::GetObjectModified() {
  TResourceLockGuard lock;
  return FObjectModified;
}

bool TdtpResource::GetStreamModified() {
  TResourceLockGuard lock;
  return FStreamModified;
}

bool TdtpResource::GetStreamLoaded() {
  TResourceLockGuard lock;
  return FStreamLoaded;
}

void TdtpResource::LoadFromFile(const std::string& AFileName, float ADocumentWidth, float ADocumentHeight,
                                float ADocumentDpi) {
  TdtpResourceAccess access(*this);
  Clear();
  FFileName = rtl::ExpandFileName(AFileName);
  {
    std::string folder = GetResourceProgramFolder();
    // A final slash would add an empty last element to the folder's path. The root folder is a
    // single slash and keeps it.
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const std::filesystem::path relative = std::filesystem::path(FFileName).lexically_relative(folder);
    // Below /opt/app the file /opt/app/art/a.png becomes art/a.png, the form FindExternalFile
    // appends to the program folder. If no relative path exists, the full name is kept.
    FRelativeFileName = relative.empty() ? FFileName : relative.string();
  }
  FDocumentWidth = ADocumentWidth;
  FDocumentHeight = ADocumentHeight;
  if (ADocumentDpi == 90321)
    FDocumentDpi = 150;
  else if (ADocumentDpi == 600)
    FDocumentDpi = 0;
  else
    FDocumentDpi = ADocumentDpi;
  LoadExternalFile();
  // LoadExternalFile has marked the bytes as modified for an archive resource, so they go into the
  // archive before the handler below runs.
  if (FStorage == rsArchive && FStream->GetSize() > 0 && FStreamModified) WriteArchiveStream();
  if (OnAfterLoadFromFile) OnAfterLoadFromFile(*this);
  ObjectChanged();
}

void TdtpResource::LoadFromFile(const std::string& AFileName) {
  TdtpResourceAccess access(*this);
  Clear();
  // Unlike the overload with document measures, this one treats a missing file as an error. Clear
  // has already run by then, so the resource is left empty.
  if (!rtl::FileExists(AFileName)) throw EResourceError("File does not exist: " + AFileName);
  FFileName = rtl::ExpandFileName(AFileName);
  LoadExternalFile();
  if (FStorage == rsArchive && FStream->GetSize() > 0 && FStreamModified) WriteArchiveStream();
  if (OnAfterLoadFromFile) OnAfterLoadFromFile(*this);
  ObjectChanged();
}

void TdtpResource::LoadFromStream(TStream* S, const std::string& AExtension, int64_t Count) {
  TdtpResourceAccess access(*this);
  Clear();
  SetExtension(AExtension);
  if (!S) return;
  // A negative Count copies nothing, but the resource is still marked as modified. A null S stops
  // earlier, leaving an empty resource with just the extension.
  if (Count >= 0) FStream->CopyFrom(*S, Count);
  FStreamModified = true;
  if (FStorage == rsArchive && FStream->GetSize() > 0) WriteArchiveStream();
  if (OnAfterLoadFromFile) OnAfterLoadFromFile(*this);
  ObjectChanged();
}

void TdtpResource::SaveToFile(const std::string& AFileName, bool AllowOverwrite) {
  if (!AllowOverwrite && rtl::FileExists(AFileName)) throw EResourceError("File already exists");
  TdtpResourceAccess access(*this);
  // Brings the stream up to date: Encode takes in a changed object, and LoadStream fetches the
  // bytes if they are still in storage.
  Encode();
  LoadStream();
  if (FStream->GetSize() == 0) throw EResourceError("Resource is empty");
  rtl::TSafeFileWriter writer(AFileName);
  writer.Stream().CopyFrom(*FStream, 0);
  writer.Commit();
}

void TdtpResource::Assign(TdtpResource& source) {
  if (&source == this) return;
  TdtpResourceAccess sourceAccess(source);
  TdtpResourceAccess access(*this);
  const std::unique_ptr<xml::TNativeXml> doc = NewXmlDocument("Resource");
  // Copies through XML, so names, storage kind, document size and embedded bytes take the same
  // route as when a document is saved. Saving also writes pending changes of the source to its
  // storage, which the load may then read.
  source.SaveToXml(*doc->GetRoot());
  LoadFromXML(*doc->GetRoot());
  FArchiveName.clear();
  // With another document the archive, and so the stored bytes, may differ; they are taken from
  // the source's stream instead and marked for storing.
  if ((FStorage == rsExternal || FStorage == rsArchive) && FDocument != source.FDocument) {
    source.LoadStream();
    FStream->SetSize(0);
    FStream->CopyFrom(*source.FStream, 0);
    FStreamModified = true;
  } else if (FStorage == rsArchive && FStream->GetSize() > 0) {
    // The bytes were read from the source's archive stream; the copy stores them under a name of
    // its own, or dropping it would lose them.
    FStreamModified = true;
  }
}

void TdtpResource::AddArchiveResourceNames(std::vector<std::string>& names) {
  TResourceLockGuard lock;
  if (FStorage == rsArchive && !FArchiveName.empty()) names.push_back(FArchiveName);
}

void TdtpResource::SaveToXml(xml::TXmlNode& node) {
  TdtpResourceAccess access(*this);
  node.WriteString("ClassName", GetClassName());
  // Encoding and storing come before the names are written, because Encode can clear the archive
  // name and WriteArchiveStream can choose a new one.
  Encode();
  switch (FStorage) {
    case rsExternal:
      WriteExternalFile();
      break;
    case rsArchive:
      WriteArchiveStream();
      break;
    case rsEmbedded:
      if (FStream->GetSize() > 0) {
        const std::vector<uint8_t> bytes = FStream->ToBytes();
        xml::TXmlNode* data = node.NodeFindOrCreate("Data");
        data->WriteInteger("Size", static_cast<int32_t>(bytes.size()));
        data->WriteString("Filter", "Base64");
        data->NodeFindOrCreate("Buffer")->BufferWrite(bytes.data(), bytes.size());
      }
      FStreamModified = false;
      break;
    case rsNone:
      break;
  }
  node.WriteString("ArchiveName", FArchiveName);
  node.WriteString("FileName", FFileName);
  node.WriteString("Storage", ResourceStorageText(FStorage));
  node.WriteString("RelativeFileName", FRelativeFileName);
  node.WriteFloat("BitmapWidth", FDocumentWidth);
  node.WriteFloat("BitmapHeight", FDocumentHeight);
  node.WriteFloat("BitmapDpi", FDocumentDpi);
}

void TdtpResource::LoadFromXML(xml::TXmlNode& node) {
  TdtpResourceAccess access(*this);
  Clear();
  FArchiveName = node.ReadString("ArchiveName");
  FFileName = node.ReadString("FileName");
  const std::string storage = node.ReadString("Storage");
  FRelativeFileName = node.ReadString("RelativeFileName");
  FDocumentWidth = static_cast<float>(node.ReadFloat("BitmapWidth", 0));
  FDocumentHeight = static_cast<float>(node.ReadFloat("BitmapHeight", 0));
  FDocumentDpi = std::min(static_cast<float>(node.ReadFloat("BitmapDpi", 0)), 300.0f);
  // Text that matches none of the four kinds leaves FStorage as it was.
  for (TdtpResourceStorage kind : {rsNone, rsExternal, rsArchive, rsEmbedded})
    if (storage == ResourceStorageText(kind)) FStorage = kind;

  switch (FStorage) {
    case rsExternal:
      LoadExternalFile();
      break;
    case rsArchive:
      ReadArchiveStream();
      break;
    case rsEmbedded: {
      xml::TXmlNode* data = node.NodeByName("Data");
      if (!data) break;
      const int32_t size = data->ReadInteger("Size", 0);
      if (size <= 0) break;
      const std::string filter = data->ReadString("Filter");
      xml::TXmlNode* buffer = data->NodeByName("Buffer");
      std::vector<uint8_t> bytes;
      if (filter.empty() || filter == "Base64") {
        // Checked before allocating: a lying Size must not ask for memory the text cannot fill.
        if (!buffer || buffer->BufferLength() < size_t(size))
          throw xml::EXmlError("missing data in binary stream");
        bytes.resize(size_t(size));
        buffer->BufferRead(bytes.data(), bytes.size());
      } else if (filter == "BinHex") {
        bytes = decodeBinHex(buffer ? buffer->GetValue() : std::string(), size_t(size));
      } else {
        throw EResourceError("Unsupported binary encoding");
      }
      // Clear has left the stream empty at position 0. The bytes are not marked as modified, since
      // they equal what the document holds.
      FStream->WriteBuffer(bytes.data(), int64_t(bytes.size()));
      FStream->SetPosition(0);
      break;
    }
    case rsNone:
      break;
  }
}

// --- TdtpResourceThread ------------------------------------------------------------------------------

TdtpResourceThread::TdtpResourceThread(TTickSource tick, bool startThread)
    : FTick(tick ? std::move(tick) : TTickSource(rtl::GetTickCount)) {
  // Without a thread of its own the object still keeps the list, and trimming happens when
  // WaitForPass or TrimCache is called.
  if (startThread) FThread = std::thread([this] { Execute(); });
}

TdtpResourceThread::~TdtpResourceThread() {
  {
    // Set under the lock, so Execute cannot test the flag, miss the notification and then sleep
    // through its whole period.
    std::lock_guard<std::mutex> guard(FWakeLock);
    FTerminated = true;
  }
  FWake.notify_all();
  if (FThread.joinable()) FThread.join();
}

void TdtpResourceThread::Execute() {
  // Below normal: trimming must never compete with the user's work.
  const pid_t tid = static_cast<pid_t>(::syscall(SYS_gettid));
  // getpriority can return -1 as a valid value, so only errno tells a failure, and it must be
  // cleared first. 19 is the lowest priority Linux has.
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, id_t(tid));
  if (errno == 0) ::setpriority(PRIO_PROCESS, id_t(tid), std::min(nice + 1, 19));

  std::unique_lock<std::mutex> wake(FWakeLock);
  while (!FTerminated) {
    const uint64_t pass = ++FPassesBegun;
    FPassWanted = false;
    // Poll may wait for the resource lock and write files, so the wake lock is free meanwhile for
    // WaitForPass and the destructor.
    wake.unlock();
    Poll();
    wake.lock();
    FPassesEnded = pass;
    FPassDone.notify_all();
    FWake.wait_for(wake, std::chrono::milliseconds(kPollPeriod), [this] { return FTerminated || FPassWanted; });
  }
  // Nobody waits for a round that will never come.
  FPassDone.notify_all();
}

void TdtpResourceThread::WaitForPass() {
  if (!FThread.joinable()) {
    Poll();
    return;
  }
  std::unique_lock<std::mutex> wake(FWakeLock);
  // A pass already running may have looked before the caller's latest changes, so only one that
  // begins later counts. With pass 5 running it waits for pass 6, which FPassWanted starts without
  // the usual pause. The caller must not hold the resource lock, which that pass may need.
  const uint64_t wanted = FPassesBegun + 1;
  FPassWanted = true;
  FWake.notify_all();
  FPassDone.wait(wake, [&] { return FTerminated || FPassesEnded >= wanted; });
}

void TdtpResourceThread::Poll() {
  const uint32_t now = FTick();
  // Unsigned subtraction stays right when the tick count wraps: from 4294967290 to 5 gives 11.
  // Both limits must be exceeded, so a cache nobody uses is not trimmed over and over.
  if (uint32_t(now - FLastCheck) > kTrimInterval && FUpdateCount > kTrimUpdates) {
    TResourceLockGuard lock;
    TrimCache();
    // Read again, so the time spent trimming does not count towards the next interval.
    FLastCheck = FTick();
    FUpdateCount = 0;
  }
}

void TdtpResourceThread::TrimCache() {
  TResourceLockGuard lock;
  if (int32_t(FResources.size()) <= kKeptResources) return;
  // Drop never reorders the list, but a copy keeps the walk safe whatever a handler does.
  const std::vector<TdtpResource*> order = FResources;
  int64_t total = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    TdtpResource* resource = order[i];
    // The front of the list was used last. The total is tested before a resource is added, so the
    // one that crosses the budget is still kept: with a budget of 100 and sizes 60, 50 and 10, the
    // third is dropped.
    if (total > kCacheBudget || int32_t(i) >= kKeptResources) {
      // A resource that cannot store its content keeps it; the thread must go on.
      try {
        resource->Drop();
      } catch (const std::exception&) {
      }
    } else {
      total += resource->GetCacheSize();
    }
  }
}

void TdtpResourceThread::ResourceAdd(TdtpResource* AResource) {
  TResourceLockGuard lock;
  if (std::find(FResources.begin(), FResources.end(), AResource) == FResources.end())
    FResources.insert(FResources.begin(), AResource);
}

void TdtpResourceThread::ResourceRemove(TdtpResource* AResource) {
  TResourceLockGuard lock;
  auto it = std::find(FResources.begin(), FResources.end(), AResource);
  if (it != FResources.end()) FResources.erase(it);
}

void TdtpResourceThread::ResourceUpdate(TdtpResource* AResource) {
  TResourceLockGuard lock;
  if (FResources.empty() || FResources.front() == AResource) return;
  auto it = std::find(FResources.begin(), FResources.end(), AResource);
  if (it == FResources.end()) return;
  // Brings one entry to the front and keeps the order of the rest: a, b, c, d with c used becomes
  // c, a, b, d. Only such moves count as updates; using the front resource again does not.
  std::rotate(FResources.begin(), it, it + 1);
  ++FUpdateCount;
}

TdtpResource* TdtpResourceThread::GetResources(int32_t index) {
  TResourceLockGuard lock;
  // The list can shrink between GetResourceCount and this call, so an index outside it gives
  // nullptr.
  if (index < 0 || index >= int32_t(FResources.size())) return nullptr;
  return FResources[size_t(index)];
}

int32_t TdtpResourceThread::GetResourceCount() {
  TResourceLockGuard lock;
  return int32_t(FResources.size());
}

int32_t TdtpResourceThread::GetUpdateCount() { return FUpdateCount.load(); }

TdtpResourceThread* ResourceThread() {
  VISTREL_SAFE_ASSERT_RECOVER_NOOP(KitStarted());
  return gResourceThread.load();
}

void StartResourceThread(TTickSource tick, bool startThread) {
  // A thread started here replaces the kit's own, never the other way round.
  VISTREL_SAFE_ASSERT_RECOVER_NOOP(KitStarted());
  // The old thread is finished before the new one exists. Resources join the new list at their
  // next BeginAccess.
  StopResourceThread();
  gResourceThread.store(new TdtpResourceThread(std::move(tick), startThread));
}

// The pointer is taken away first, so new callers find no thread while the old one ends. The
// destructor waits for the worker, so the caller must not hold the resource lock that the worker
// may be waiting for.
void StopResourceThread() { delete gResourceThread.exchange(nullptr); }

std::recursive_mutex& ResourceLock() {
  // Recursive because the locked methods call one another, as SetContentLevel does with
  // GetContentLevel. One lock serves all resources, so Assign can hold two of them without a
  // locking order.
  static std::recursive_mutex lock;
  return lock;
}

void LockResources() { ResourceLock().lock(); }
void UnlockResources() { ResourceLock().unlock(); }

void TrimResources() {
  if (TdtpResourceThread* thread = ResourceThread()) thread->TrimCache();
}

}  // namespace vistrel
