// Resources of a document (in practice pictures): the encoded bytes, the decoded object made on
// demand, where the bytes are kept while the document is closed, and the cache thread that lets
// little-used resources give their content up again.
//
// One re-entrant resource lock guards the cache list, every resource access and every read or write
// of a document archive. Hold an access (TdtpResourceAccess) for as long as you use a resource's
// object or stream: outside an access the cache thread may free them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

namespace vistrel {

class TsdStorage;
namespace xml {
class TXmlNode;
}

class EResourceError : public EVistrelError {
 public:
  explicit EResourceError(const std::string& message) : EVistrelError(message) {}
};

// The bytes in pages of 64 KiB, each mapped on its own, so a large picture needs no single large
// block. Bytes past the end that a seek or a write makes room for are zero.
class TMapStream : public rtl::TStream {
 public:
  // "Memory map page size is zero" when the system reports no page size.
  TMapStream();
  ~TMapStream() override;
  TMapStream(const TMapStream&) = delete;
  TMapStream& operator=(const TMapStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  // A target beyond the end grows the stream; one before the start counts as 0.
  int64_t Seek(int64_t offset, rtl::TSeekOrigin origin) override;
  int64_t GetSize() override { return FSize; }
  // Maps the missing pages or releases those past the new end; a position past the end moves to
  // it. A page that cannot be had raises rtl::EOutOfResources with the system's message.
  void SetSize(int64_t newSize) override;

  int64_t GetPageSize() const { return FPageSize; }
  // The whole content, for callers that need it in one piece.
  std::vector<uint8_t> ToBytes();

 private:
  int64_t FPosition = 0;
  int64_t FPageSize = 0;
  std::vector<uint8_t*> FPages;
  int64_t FSize = 0;
};

enum TdtpResourceStorage { rsNone, rsExternal, rsArchive, rsEmbedded };

// "None", "External", "Archive", "Embedded".
const char* ResourceStorageText(TdtpResourceStorage storage);

// What a resource needs of the document that owns it. The document control implements it.
class IdtpResourceDocument {
 public:
  virtual ~IdtpResourceDocument() = default;
  // The document archive; nullptr when the document has none. Used under the resource lock only.
  virtual TsdStorage* GetResourceArchive() = 0;
};

// The decoded form of a resource, of whatever type its class decodes to.
class TResourceObject {
 public:
  virtual ~TResourceObject() = default;
};

template <class T>
class TResourceObjectOf final : public TResourceObject {
 public:
  explicit TResourceObjectOf(std::unique_ptr<T> value) : FValue(std::move(value)) {}
  T* Get() const { return FValue.get(); }

 private:
  std::unique_ptr<T> FValue;
};

template <class T>
std::unique_ptr<TResourceObject> MakeResourceObject(std::unique_ptr<T> value) {
  return std::make_unique<TResourceObjectOf<T>>(std::move(value));
}

// The held T, or nullptr when object is none or holds another type.
template <class T>
T* ResourceObjectAs(TResourceObject* object) {
  auto* typed = dynamic_cast<TResourceObjectOf<T>*>(object);
  return typed ? typed->Get() : nullptr;
}

class TdtpResource;
class TdtpResourceThread;

// Replaces the decoding (AObjectRef receives the object made from Sender's stream) or the encoding
// (AObjectRef is written into Sender's stream).
using TdtpObjectStreamEvent =
    std::function<void(TdtpResource& Sender, std::unique_ptr<TResourceObject>& AObjectRef)>;
using TdtpResourceNotifyEvent = std::function<void(TdtpResource& Sender)>;

// The registry's knowledge of a resource class.
struct TdtpResourceClass {
  std::string ClassName;
  std::function<std::unique_ptr<TdtpResource>()> Create;
};

// A class already listed is ignored.
void RegisterResourceClass(const TdtpResourceClass* resourceClass);
std::vector<const TdtpResourceClass*> RegisteredResourceClasses();

// The folder that external files are looked for in besides their own name, with a trailing '/':
// what SetResourceProgramFolder set, else the program's content folder (rtl::ProgramContentFolder).
std::string GetResourceProgramFolder();
void SetResourceProgramFolder(const std::string& folder);

class TdtpResource {
 public:
  TdtpResource();
  // A resource joins the cache list (at its front) at its first access rather than in the
  // constructor: the cache thread must never reach an object whose construction is not finished.
  // For the same reason a derived class calls RemoveFromCache first in its own destructor.
  virtual ~TdtpResource();
  TdtpResource(const TdtpResource&) = delete;
  TdtpResource& operator=(const TdtpResource&) = delete;

  static const TdtpResourceClass& ClassInfo();
  virtual const char* GetClassName() const { return "TdtpResource"; }

  void BeginAccess();
  // "Access count mismatch" without a matching BeginAccess.
  void EndAccess();
  int32_t GetAccessCount() const { return FAccessCount.load(); }

  // From another resource through its XML; the copy never shares an archive stream with it.
  virtual void Assign(TdtpResource& source);
  virtual void AddArchiveResourceNames(std::vector<std::string>& names);
  virtual void Clear();
  // Gives up what can be had again: rsExternal and rsArchive keep nothing, rsNone and rsEmbedded
  // keep their stream. Modified content is stored first and never lost; nothing happens while an
  // access is open.
  virtual void Drop();
  virtual void LoadFromXML(xml::TXmlNode& node);
  virtual void SaveToXml(xml::TXmlNode& node);

  // 0: nothing in memory; 1: the stream; 2: the object.
  int32_t GetContentLevel();
  void SetContentLevel(int32_t level);
  bool IsEmpty();
  // Stream bytes plus GetObjectSize: what the cache counts.
  int64_t GetCacheSize();

  // widthMm x heightMm at dpi is what the picture is shrunk for (dpi 90321 means 150, 600 means no
  // shrinking). A file found nowhere leaves the resource empty.
  void LoadFromFile(const std::string& AFileName, float ADocumentWidth, float ADocumentHeight,
                    float ADocumentDpi);
  // "File does not exist: %s" for a missing file; no shrinking.
  void LoadFromFile(const std::string& AFileName);
  // Count bytes from S's position, or with Count 0 the whole of S; S nullptr leaves the resource
  // empty. A negative Count copies nothing.
  void LoadFromStream(rtl::TStream* S, const std::string& AExtension, int64_t Count);
  // "File already exists" without AllowOverwrite; "Resource is empty".
  void SaveToFile(const std::string& AFileName, bool AllowOverwrite);

  // The decoded object, decoded now when needed; moves the resource to the front of the cache.
  // nullptr when there is nothing to decode. Valid while an access is held.
  TResourceObject* GetObjectRef();
  void SetObjectRef(std::unique_ptr<TResourceObject> value);

  bool GetAllowExternalOverwrite() const { return FAllowExternalOverwrite; }
  void SetAllowExternalOverwrite(bool value) { FAllowExternalOverwrite = value; }
  std::string GetArchiveName();
  void SetArchiveName(const std::string& value);
  IdtpResourceDocument* GetDocument();
  // Borrowed: the document outlives the resource.
  void SetDocument(IdtpResourceDocument* value);
  // Lower-cased, with its dot.
  std::string GetExtension();
  // Replaces the extension of FileName, or becomes FileName when that is empty.
  void SetExtension(const std::string& value);
  std::string GetFileName();
  void SetFileName(const std::string& value);
  std::string GetRelativeFileName();
  void SetRelativeFileName(const std::string& value);
  // Millimetres and dots per inch (0: no shrinking).
  float GetDocumentWidth() const { return FDocumentWidth; }
  void SetDocumentWidth(float value) { FDocumentWidth = value; }
  float GetDocumentHeight() const { return FDocumentHeight; }
  void SetDocumentHeight(float value) { FDocumentHeight = value; }
  float GetDocumentDpi() const { return FDocumentDpi; }
  void SetDocumentDpi(float value) { FDocumentDpi = value; }
  TdtpResourceStorage GetStorage();
  void SetStorage(TdtpResourceStorage value);
  // Borrowed; use it under an access.
  TMapStream& GetStream() { return *FStream; }
  bool GetObjectModified();
  bool GetStreamModified();
  bool GetStreamLoaded();

  TdtpObjectStreamEvent OnObjectFromStream;
  TdtpObjectStreamEvent OnObjectToStream;
  TdtpResourceNotifyEvent OnAfterLoadFromFile;
  TdtpResourceNotifyEvent OnObjectChanged;

 protected:
  // Base: "No method for object storing defined". Writes FObjectRef into FStream.
  virtual void ObjectToStream();
  // Base: "No method for object loading defined". Makes FObjectRef from FStream (at position 0).
  virtual void ObjectFromStream();
  // Fills FStream from the file found for FileName (see the candidates); "File does not exist: %s".
  virtual void FileToStream();
  // Base: the stream's size while an object is held, else 0.
  virtual int64_t GetObjectSize();
  // Whether the stream is in the external file's own format, so that it may be written over the
  // file. Base: always.
  virtual bool StreamFitsExternalFile() { return true; }

  // Takes the resource out of the cache list; idempotent.
  void RemoveFromCache();

  // The algorithms the derived classes build on; all under an access.
  void ObjectChanged();
  void Encode();
  void Decode();
  void LoadStream();
  void Store();
  void ReadArchiveStream();
  void WriteArchiveStream();
  void WriteExternalFile();
  void LoadExternalFile();
  // The first of FileName, the program folder joined with RelativeFileName, and FileName with the
  // program's old installation folders replaced by the program folder, that exists; empty when
  // none does.
  std::string FindExternalFile();
  TsdStorage* Archive();

  std::atomic<int32_t> FAccessCount{0};
  bool FAllowExternalOverwrite = false;
  std::string FArchiveName;
  std::string FFileName;
  std::string FRelativeFileName;
  float FDocumentWidth = 0;
  float FDocumentHeight = 0;
  float FDocumentDpi = 0;
  bool FObjectModified = false;
  std::unique_ptr<TMapStream> FStream;
  bool FStreamModified = false;
  bool FStreamLoaded = false;
  TdtpResourceStorage FStorage = rsEmbedded;
  IdtpResourceDocument* FDocument = nullptr;
  std::unique_ptr<TResourceObject> FObjectRef;

 private:
  // The cache thread whose list holds this resource; nullptr when none does.
  TdtpResourceThread* FListedIn = nullptr;
};

// BeginAccess ... EndAccess.
class TdtpResourceAccess {
 public:
  explicit TdtpResourceAccess(TdtpResource& resource) : FResource(resource) { FResource.BeginAccess(); }
  ~TdtpResourceAccess() { FResource.EndAccess(); }
  TdtpResourceAccess(const TdtpResourceAccess&) = delete;
  TdtpResourceAccess& operator=(const TdtpResourceAccess&) = delete;

 private:
  TdtpResource& FResource;
};

// --- the resource cache thread ---

// Milliseconds, wrapping at 2^32.
using TTickSource = std::function<uint32_t()>;

class TdtpResourceThread {
 public:
  static constexpr int64_t kCacheBudget = 104857600;  // bytes
  static constexpr int32_t kKeptResources = 10;
  static constexpr uint32_t kTrimInterval = 2000;  // ms, exceeded
  static constexpr int32_t kTrimUpdates = 20;      // moves to the front, exceeded
  static constexpr int32_t kPollPeriod = 10;       // ms

  // tick: the clock the trim interval is measured by. startThread false makes no thread: Poll is
  // then called by hand (tests).
  explicit TdtpResourceThread(TTickSource tick = {}, bool startThread = true);
  // Ends the thread and waits for it.
  ~TdtpResourceThread();
  TdtpResourceThread(const TdtpResourceThread&) = delete;
  TdtpResourceThread& operator=(const TdtpResourceThread&) = delete;

  void ResourceAdd(TdtpResource* AResource);
  void ResourceRemove(TdtpResource* AResource);
  // To the front unless it is there already; counts as one update.
  void ResourceUpdate(TdtpResource* AResource);
  // nullptr out of range.
  TdtpResource* GetResources(int32_t index);
  int32_t GetResourceCount();
  int32_t GetUpdateCount();

  // One round of the thread body: trims when more than kTrimInterval ms have passed since the last
  // trim and there were more than kTrimUpdates updates.
  void Poll();
  // Wakes the thread and returns once it has run a whole round begun after this call, so a test
  // knows a poll happened without sleeping; without a thread the round runs here. Not while the
  // resource lock is held (the round may need it).
  void WaitForPass();
  // With more than kKeptResources listed: every resource from index kKeptResources on, and every
  // one after the first kCacheBudget bytes, is asked to Drop.
  void TrimCache();

 private:
  void Execute();

  TTickSource FTick;
  std::vector<TdtpResource*> FResources;
  uint32_t FLastCheck = 0;
  std::atomic<int32_t> FUpdateCount{0};
  std::mutex FWakeLock;
  std::condition_variable FWake;
  std::condition_variable FPassDone;
  // Rounds of the thread begun and ended, and whether one is wanted at once.
  uint64_t FPassesBegun = 0;
  uint64_t FPassesEnded = 0;
  bool FPassWanted = false;
  bool FTerminated = false;
  std::thread FThread;
};

// The one process-wide cache thread; nullptr while none runs.
TdtpResourceThread* ResourceThread();
// Made at start-up by the document unit; a running one is stopped first. Resources made while
// none runs are not listed. Neither call may be made while the resource lock is held.
void StartResourceThread(TTickSource tick = {}, bool startThread = true);
void StopResourceThread();

// The resource lock (re-entrant). It exists for the whole process, thread or not.
std::recursive_mutex& ResourceLock();
void LockResources();
void UnlockResources();
// Trims at once (after a page is saved).
void TrimResources();

class TResourceLockGuard {
 public:
  TResourceLockGuard() { LockResources(); }
  ~TResourceLockGuard() { UnlockResources(); }
  TResourceLockGuard(const TResourceLockGuard&) = delete;
  TResourceLockGuard& operator=(const TResourceLockGuard&) = delete;
};

}  // namespace vistrel
