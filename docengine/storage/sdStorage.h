// A container of named binary streams with an index ("STOR" files), kept in memory, in a private
// temporary file, or directly in a container file.
//
// Layout of the file (little-endian): "STOR", version 1, one more byte, the 64-bit offset of the
// index; the index is a 32-bit count and per stream its 64-bit start, 64-bit size, 32-bit name
// length and UTF-8 name. Saving writes the compact layout (index at 81, bodies back to back after
// it); a private working stream keeps the working layout (index at 14, bodies with gaps). A storage
// working on a file never overwrites what the index on disk refers to: new bodies and the new index
// go into free space and one 8-byte write of the index offset switches the file over, so a file
// cut off at any moment holds either the old or the new content.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/rtl/Exceptions.h"

namespace vistrel {

namespace rtl {
class TStream;
class TMemoryStream;
}

// Every failure of the storage's own (a damaged file, an unknown stream, a refused call).
class EStorageError : public EVistrelError {
 public:
  explicit EStorageError(const std::string& message) : EVistrelError(message) {}
};

struct TsdIndexItem {
  std::string FName;
  bool FExternal = false;  // the body lies in the external file, not in the working stream
  int64_t FStart = 0;      // byte offset of the body
  int64_t FSize = 0;       // body length in bytes
};

// Names are compared ignoring Unicode letter case. Every public operation but StreamIsUnique and
// GetFileName runs under the storage's lock and refuses a nested call on the same thread (from a
// stream handed to it) with "Warning: recursive call to sdStorage from event". Any failure while a
// file or stream is loaded leaves the storage empty.
class TsdStorage {
 public:
  static constexpr int32_t kDefaultMemoryCache = 10485760;

  TsdStorage();
  ~TsdStorage();
  TsdStorage(const TsdStorage&) = delete;
  TsdStorage& operator=(const TsdStorage&) = delete;

  // Empties the storage; the working stream becomes a new memory stream (a temporary file is deleted).
  void Clear();
  // Reads the index of the file; bodies stay in the file (opened read-only) until asked for. A
  // missing file gives an empty storage.
  void LoadFromFile(const std::string& fileName);
  // Reads the index of bytes the caller keeps unchanged until the next load or Clear; bodies stay
  // there until asked for, as LoadFromFile leaves them in the file.
  void LoadFromMemoryView(const void* data, int64_t size);
  // Takes a private copy of the whole file; a missing file gives an empty storage.
  void LoadCopyFromFile(const std::string& fileName);
  // Takes a private copy of the whole of s, from its start.
  void LoadCopyFromStream(rtl::TStream& s);
  // The same with the bytes of s taken over, not copied, where they are to be held in memory;
  // s is left empty (keeping its memory, for its owner to reuse, where the bytes were copied).
  void LoadFromMemoryStream(rtl::TMemoryStream&& s);
  // Takes a private copy of the bytes fill writes, from the start, into the stream it is given,
  // their number known only when it returns: they go into memory, and into a temporary file once
  // they outgrow the memory cache (from the first byte where expected, the size the caller
  // foresees, does). The stream refuses every move but those a writer makes to where it stands.
  void LoadCopyFromWriter(int64_t expected, const std::function<void(rtl::TStream&)>& fill);
  // Works directly on the file from now on: every change goes into it at once. A missing file is
  // created as an empty container.
  void WorkOnFile(const std::string& fileName);
  // The same on a file just made for it (a temporary file beside a target to be renamed over
  // it): when it is empty it becomes an empty container, keeping its permission bits.
  void WorkOnNewFile(const std::string& fileName);
  // Writes the compact layout into the file (through a temporary file beside it). Nothing is written
  // when the storage works on that very file.
  void SaveToFile(const std::string& fileName);
  // Writes the compact layout into s from its current position.
  void SaveToStream(rtl::TStream& s);
  // How many bytes SaveToStream writes as the storage stands.
  int64_t SavedSize() const;
  void Defragment();

  bool StreamExists(const std::string& name);
  // s receives the body and is left at position 0; "Stream \"%s\" not found in the storage".
  void StreamRead(const std::string& name, rtl::TStream& s);
  // The body where it lies in memory, not copied, valid until the storage next changes; nullopt
  // when it lies in a file. Unknown names fail as in StreamRead.
  std::optional<std::span<const uint8_t>> StreamView(const std::string& name);
  // Stores the whole of s (from its start, whatever its position). An existing entry keeps the
  // name it was stored under.
  void StreamWrite(const std::string& name, rtl::TStream& s);
  // Stores each pair as StreamWrite would, in order, with one index update for them all.
  void StreamWriteBatch(std::span<const std::pair<std::string, rtl::TStream*>> streams);
  // An unknown name does nothing.
  void StreamDelete(const std::string& name);
  // An unknown old name does nothing; the new name is not checked against the others.
  void StreamRename(const std::string& oldName, const std::string& newName);
  // "TMP", 7 random digits and ext (with its dot), not yet used by a stream.
  std::string GetUniqueStreamName(const std::string& ext);
  // True when the name begins with "TMP" (case-sensitive); looks at no stream.
  bool StreamIsUnique(const std::string& name) const;

  int32_t GetStreamCount();
  // Empty for an index out of range.
  std::string GetStreamNames(int32_t index);

  // The file read or worked on; empty for a private storage.
  std::string GetFileName();
  // A different name: works on it when AutoSave is set, else reads it.
  void SetFileName(const std::string& value);
  bool GetAutoSave() const { return FAutoSave; }
  // A change reopens the current file: working on it (true) or reading it (false).
  void SetAutoSave(bool value);
  // Largest size in bytes of the in-memory working stream before it moves into a temporary file.
  int32_t GetMemoryCache() const { return FMemoryCache; }
  void SetMemoryCache(int32_t value);

  // Changes made between BeginUpdate and the matching EndUpdate reach a file worked on as one: its
  // index is switched once, at the end. EndUpdate(false), for a run that failed, switches nothing;
  // its changes wait for the next switch. Other storages take no notice.
  void BeginUpdate();
  void EndUpdate(bool commit = true);

 private:
  class TBusyGuard;

  void DoClear();
  void DoLoadFromFile(std::string fileName);
  void DoLoadExternal(std::unique_ptr<rtl::TStream> source, std::string fileName);
  void DoLoadCopyFromFile(std::string fileName);
  void DoLoadCopyFromStream(rtl::TStream& s);
  void DoWorkOnFile(std::string fileName, bool emptyIsNew = false);
  void DoSaveToStream(rtl::TStream& s);
  void PutBody(int32_t index, const std::string& name, rtl::TStream& s, int64_t place);
  void IndexChanged();
  void CommitToFile();
  std::vector<std::pair<int64_t, int64_t>> DirectTaken() const;
  void TakeInExternalBodies();
  void FreeSource();

  int32_t IndexOfName(const std::string& name) const;
  void AddName(int32_t index);
  void DropName(int32_t index);
  void RebuildNames();
  void AppendItem(TsdIndexItem item);
  void EraseItem(int32_t index);
  int64_t IndexSize() const;
  int64_t DataEnd() const;
  int64_t WorkingIndexEnd() const;
  int64_t FindFreePlace(int64_t size);
  void SetSourceSize(int64_t newSize);
  void EnsureSourceSize(int64_t size);
  void MoveToTempFile();
  void WriteWorkingIndex();
  // The region the index took in s.
  std::pair<int64_t, int64_t> ReadIndex(rtl::TStream& s, bool external);
  void CopyData(rtl::TStream& from, int64_t fromPos, rtl::TStream& to, int64_t toPos, int64_t count);

  bool FIsBusy = false;
  std::atomic<bool> FAutoSave{false};
  std::recursive_mutex FLock;
  std::atomic<int32_t> FMemoryCache{kDefaultMemoryCache};
  std::unique_ptr<rtl::TStream> FSource;
  std::string FSourceFileName;
  bool FSourceIsTemp = true;
  std::unique_ptr<rtl::TStream> FExtern;
  std::string FExternFileName;
  const uint8_t* FExternMemory = nullptr;  // FExtern's bytes when it is a view of memory
  std::vector<TsdIndexItem> FItems;
  std::vector<uint8_t> FBuffer;

  // Folded name (rtl::AnsiFoldKey) -> the first item of that name and how many items share it;
  // StreamRename and damaged files may give two items one name.
  struct TNameSlot {
    int32_t First;
    int32_t Count;
  };
  std::unordered_map<std::string, TNameSlot> FNames;

  // Working on a file: the regions the index on disk refers to (itself included), and those the
  // last switch gave up, which stay untouched until a sync has put that switch on the disk.
  std::vector<std::pair<int64_t, int64_t>> FCommitted;
  std::vector<std::pair<int64_t, int64_t>> FReleased;
  int32_t FUpdateCount = 0;
  bool FPending = false;  // changes not yet in the index on disk

  std::vector<std::pair<int64_t, int64_t>> FPlaces;  // scratch of FindFreePlace: start, end
  std::vector<uint8_t> FIndexBuffer;                 // the working index, written in one piece
  std::mt19937 FRandom;
};

// Follows a container's bytes as they arrive (from an inflater) and knows, once its header and
// index have come, how many bytes its own sizes allow: the end of the index or of its furthest
// body, whichever is later. Until then any number up to most fits; a header or an index that
// places anything beyond most does not.
class TsdStoredSizeBound {
 public:
  explicit TsdStoredSizeBound(int64_t most) : FMost(most) {}
  void Feed(const uint8_t* data, size_t size);
  // False as soon as more bytes have come than the container's sizes allow, or the bytes are no
  // container at all.
  bool Fits() const { return FFits; }
  // What the sizes allow; -1 while the index has not come whole.
  int64_t Allowed() const { return FAllowed; }

 private:
  void parseIndex();

  std::vector<uint8_t> FHead;   // the header's bytes while it comes
  std::vector<uint8_t> FIndex;  // the index's bytes while it comes
  int64_t FMost;
  int64_t FTotal = 0;
  int64_t FIndexPos = -1;
  int64_t FEntriesLeft = -1;  // -1 until the index's count has come
  int64_t FParsedTo = 0;      // in FIndex, the end of the entries taken
  int64_t FFurthest = 0;      // the furthest body end of those entries
  int64_t FAllowed = -1;
  bool FFits = true;
};

// An update for the length of a scope; leaving it without Commit (by an exception) switches nothing.
class TsdStorageUpdate {
 public:
  explicit TsdStorageUpdate(TsdStorage& storage) : FStorage(storage) { FStorage.BeginUpdate(); }
  ~TsdStorageUpdate();
  TsdStorageUpdate(const TsdStorageUpdate&) = delete;
  TsdStorageUpdate& operator=(const TsdStorageUpdate&) = delete;
  void Commit();

 private:
  TsdStorage& FStorage;
  bool FDone = false;
};

}  // namespace vistrel
