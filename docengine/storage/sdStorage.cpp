#include "docengine/storage/sdStorage.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <typeinfo>
#include <unordered_set>
#include <utility>

#include "platform/rtl/AppendOnlyStream.h"
#include "platform/rtl/SafeAssert.h"
#include "platform/rtl/SafeFileWriter.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/UnicodeCase.h"

namespace vistrel {

using rtl::TFileStream;
using rtl::TMemoryStream;
using rtl::TStream;

namespace {

constexpr int64_t kBufferSize = 61440;
constexpr int64_t kHeaderSize = 14;  // magic, version, second byte, index offset
constexpr int64_t kIndexOffsetPos = 6;
constexpr int64_t kWorkingIndexPos = 14;
constexpr int64_t kCompactIndexPos = 81;
constexpr int64_t kInfoFieldSize = 67;
constexpr int64_t kEntryFixedSize = 20;   // start, size, name length
constexpr int64_t kFirstPlaceRoom = 512;  // room left for the index to grow before the first body
constexpr uint8_t kHeadBytes[6] = {'S', 'T', 'O', 'R', 1, 1};
// No reader looks at this; it tells a person with a hex viewer what made the file.
constexpr char kInfoText[] = "\r\nCreated with Vistrel - Info: \r\n";

constexpr const char* kRecursiveCall = "Warning: recursive call to sdStorage from event";
constexpr const char* kDamaged = "Storage index is damaged";

void PutInt32(uint8_t* p, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(u >> (8 * k));
}

void PutInt64(uint8_t* p, int64_t v) {
  const auto u = static_cast<uint64_t>(v);
  for (int k = 0; k < 8; ++k) p[k] = static_cast<uint8_t>(u >> (8 * k));
}

int32_t GetInt32(const uint8_t* p) {
  uint32_t u = 0;
  for (int k = 3; k >= 0; --k) u = u << 8 | p[k];
  return static_cast<int32_t>(u);
}

int64_t GetInt64(const uint8_t* p) {
  uint64_t u = 0;
  for (int k = 7; k >= 0; --k) u = u << 8 | p[k];
  return static_cast<int64_t>(u);
}

// Reads until count bytes or the end; some streams hand out less than asked before the end.
int64_t ReadUpTo(TStream& s, uint8_t* buffer, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    const int64_t n = s.Read(buffer + done, count - done);
    if (n <= 0) break;
    done += n;
  }
  return done;
}

// Sequential reads of the index through the storage's copy buffer, with the bounds of the stream
// known, so that no length read from the file is trusted before it has been checked.
class IndexReader {
 public:
  IndexReader(TStream& s, int64_t pos, int64_t end, std::vector<uint8_t>& buffer)
      : FStream(s), FPos(pos), FEnd(end), FBuffer(buffer) {
    FStream.SetPosition(pos);
  }
  int64_t Position() const { return FPos; }
  int64_t Remaining() const { return FEnd - FPos; }

  void Read(void* target, int64_t count) {
    if (count > Remaining()) throw EStorageError(kDamaged);
    auto* out = static_cast<uint8_t*>(target);
    while (count > 0) {
      if (FHead == FFill) Refill();
      const int64_t n = std::min(count, FFill - FHead);
      std::memcpy(out, FBuffer.data() + FHead, static_cast<size_t>(n));
      out += n;
      FHead += n;
      FPos += n;
      count -= n;
    }
  }
  int32_t ReadInt32() {
    uint8_t b[4];
    Read(b, 4);
    return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                                uint32_t(b[3]) << 24);
  }
  int64_t ReadInt64() {
    uint8_t b[8];
    Read(b, 8);
    return GetInt64(b);
  }

 private:
  void Refill() {
    const int64_t want = std::min<int64_t>(static_cast<int64_t>(FBuffer.size()), Remaining());
    FFill = ReadUpTo(FStream, FBuffer.data(), want);
    FHead = 0;
    if (FFill <= 0) throw EStorageError(kDamaged);  // the stream is shorter than it said
  }

  TStream& FStream;
  int64_t FPos;
  int64_t FEnd;
  std::vector<uint8_t>& FBuffer;
  int64_t FHead = 0;
  int64_t FFill = 0;
};

bool SameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code ec;
  const bool same = std::filesystem::equivalent(a, b, ec);
  return same && !ec;
}

using TRegion = std::pair<int64_t, int64_t>;  // start, end

// The room left between taken regions (which may overlap), handed out first fit; everything past
// the last region is free. Nothing is placed below floor.
class TFreeSpace {
 public:
  TFreeSpace(std::vector<TRegion> taken, int64_t floor) : FFloor(floor) {
    std::sort(taken.begin(), taken.end());
    int64_t at = floor;
    for (const auto& [start, end] : taken) {
      if (end <= start) continue;
      if (start > at) FGaps.emplace_back(at, start);
      at = std::max(at, end);
    }
    FEnd = at;
  }

  int64_t Take(int64_t size) {
    if (size == 0) return FFloor;  // an empty body takes no room
    while (FFirst < FGaps.size() && FGaps[FFirst].first == FGaps[FFirst].second) ++FFirst;
    for (size_t k = FFirst; k < FGaps.size(); ++k) {
      TRegion& gap = FGaps[k];
      if (gap.second - gap.first >= size) {
        const int64_t place = gap.first;
        gap.first += size;
        return place;
      }
    }
    const int64_t place = FEnd;
    FEnd += size;
    return place;
  }

 private:
  std::vector<TRegion> FGaps;
  size_t FFirst = 0;
  int64_t FFloor;
  int64_t FEnd;
};

// Only a file of our own making goes: a name without ".tmp" was never a temporary file.
void DeletePrivateFile(const std::string& fileName) {
  if (rtl::LowerCase(fileName).find(".tmp") != std::string::npos && rtl::FileExists(fileName)) {
    rtl::DeleteFile(fileName);
  }
}

}  // namespace

// Holds the lock and the busy flag for one public operation; a nested call on the same thread finds
// the flag set and fails, releasing its share of the lock as it leaves.
class TsdStorage::TBusyGuard {
 public:
  explicit TBusyGuard(TsdStorage& storage) : FStorage(storage), FLock(storage.FLock) {
    if (FStorage.FIsBusy) throw EStorageError(kRecursiveCall);
    FStorage.FIsBusy = true;
  }
  ~TBusyGuard() { FStorage.FIsBusy = false; }
  TBusyGuard(const TBusyGuard&) = delete;
  TBusyGuard& operator=(const TBusyGuard&) = delete;

 private:
  TsdStorage& FStorage;
  std::unique_lock<std::recursive_mutex> FLock;
};

TsdStorage::TsdStorage() : FBuffer(kBufferSize), FRandom(std::random_device{}()) { DoClear(); }

TsdStorage::~TsdStorage() {
  FreeSource();
  FExtern.reset();
}

// --- public operations ---

void TsdStorage::Clear() {
  TBusyGuard guard(*this);
  DoClear();
}

void TsdStorage::LoadFromFile(const std::string& fileName) {
  TBusyGuard guard(*this);
  DoLoadFromFile(fileName);
}

void TsdStorage::LoadFromMemoryView(const void* data, int64_t size) {
  TBusyGuard guard(*this);
  DoLoadExternal(std::make_unique<rtl::TBorrowedMemoryStream>(data, size), std::string());
  if (FExtern) FExternMemory = static_cast<const uint8_t*>(data);
}

void TsdStorage::LoadCopyFromFile(const std::string& fileName) {
  TBusyGuard guard(*this);
  DoLoadCopyFromFile(fileName);
}

void TsdStorage::LoadCopyFromStream(TStream& s) {
  TBusyGuard guard(*this);
  DoLoadCopyFromStream(s);
}

void TsdStorage::LoadFromMemoryStream(TMemoryStream&& s) {
  TBusyGuard guard(*this);
  if (s.GetSize() > FMemoryCache) {
    DoLoadCopyFromStream(s);
    s.SetSize(0);
    return;
  }
  DoClear();
  try {
    FSource = std::make_unique<TMemoryStream>(s.TakeBytes());
    ReadIndex(*FSource, false);
  } catch (...) {
    DoClear();
    throw;
  }
}

void TsdStorage::LoadCopyFromWriter(int64_t expected, const std::function<void(TStream&)>& fill) {
  TBusyGuard guard(*this);
  // Appends to the working stream: a copy that outgrows the memory cache moves into its file once,
  // rather than being held whole in memory on the way there.
  class TAppending final : public rtl::TAppendOnlyStream {
   public:
    explicit TAppending(TsdStorage& storage) : TAppendOnlyStream(false), FStorage(storage) {}

   private:
    void Append(const void* buffer, int64_t count) override {
      if (FStorage.FSourceFileName.empty() && Total() + count > FStorage.FMemoryCache) FStorage.MoveToTempFile();
      FStorage.FSource->WriteBuffer(buffer, count);
    }
    TsdStorage& FStorage;
  };
  DoClear();
  try {
    if (expected > FMemoryCache)
      MoveToTempFile();
    else
      static_cast<TMemoryStream&>(*FSource).Reserve(std::max<int64_t>(expected, 0));
    TAppending appending(*this);
    fill(appending);
    ReadIndex(*FSource, false);
  } catch (...) {
    DoClear();
    throw;
  }
}

void TsdStorage::WorkOnFile(const std::string& fileName) {
  TBusyGuard guard(*this);
  DoWorkOnFile(fileName);
}

void TsdStorage::WorkOnNewFile(const std::string& fileName) {
  TBusyGuard guard(*this);
  DoWorkOnFile(fileName, true);
}

void TsdStorage::SaveToFile(const std::string& fileName) {
  TBusyGuard guard(*this);
  // Saving onto the file worked on would truncate the bodies being copied; it is up to date anyway.
  if (SameFile(FSourceFileName, fileName)) return;
  if (FExtern && SameFile(FExternFileName, fileName)) TakeInExternalBodies();
  rtl::TSafeFileWriter writer(fileName);
  DoSaveToStream(writer.Stream());
  writer.Commit();
}

void TsdStorage::SaveToStream(TStream& s) {
  TBusyGuard guard(*this);
  DoSaveToStream(s);
}

void TsdStorage::Defragment() { TBusyGuard guard(*this); }

bool TsdStorage::StreamExists(const std::string& name) {
  TBusyGuard guard(*this);
  return IndexOfName(name) >= 0;
}

void TsdStorage::StreamRead(const std::string& name, TStream& s) {
  TBusyGuard guard(*this);
  const int32_t index = IndexOfName(name);
  if (index < 0) throw EStorageError(rtl::Format("Stream \"%s\" not found in the storage", name.c_str()));
  const TsdIndexItem& item = FItems[index];
  TStream& from = item.FExternal ? *FExtern : *FSource;
  // Emptied and written, rather than sized (and cleared) first and then written over.
  s.SetSize(0);
  if (auto* memory = dynamic_cast<TMemoryStream*>(&s)) memory->Reserve(item.FSize);
  CopyData(from, item.FStart, s, 0, item.FSize);
  s.SetPosition(0);
}

std::optional<std::span<const uint8_t>> TsdStorage::StreamView(const std::string& name) {
  TBusyGuard guard(*this);
  const int32_t index = IndexOfName(name);
  if (index < 0) throw EStorageError(rtl::Format("Stream \"%s\" not found in the storage", name.c_str()));
  const TsdIndexItem& item = FItems[index];
  const uint8_t* memory = FExternMemory;
  if (!item.FExternal) {
    auto* source = dynamic_cast<TMemoryStream*>(FSource.get());
    memory = source ? source->Memory() : nullptr;
  }
  if (!memory) return std::nullopt;
  return std::span<const uint8_t>(memory + item.FStart, static_cast<size_t>(item.FSize));
}

void TsdStorage::StreamWrite(const std::string& name, TStream& s) {
  TBusyGuard guard(*this);
  const int64_t size = s.GetSize();
  const int32_t index = IndexOfName(name);
  if (!FSourceIsTemp) {
    // A file worked on keeps every body its index on disk refers to: a rewrite goes elsewhere.
    PutBody(index, name, s, TFreeSpace(DirectTaken(), kHeaderSize).Take(size));
  } else if (index < 0 || FItems[index].FExternal || size > FItems[index].FSize) {
    // The old body still counts as taken while the new place is sought.
    PutBody(index, name, s, FindFreePlace(size));
  } else {
    CopyData(s, 0, *FSource, FItems[index].FStart, size);
    FItems[index].FSize = size;
  }
  IndexChanged();
}

void TsdStorage::StreamWriteBatch(std::span<const std::pair<std::string, TStream*>> streams) {
  TBusyGuard guard(*this);
  if (streams.empty()) return;
  const bool direct = !FSourceIsTemp;
  // The places are chosen once for the whole batch, above the index as it will have grown.
  int64_t grownIndexSize = IndexSize();
  {
    std::unordered_set<std::string> added;
    for (const auto& [name, s] : streams) {
      if (IndexOfName(name) < 0 && added.insert(rtl::AnsiFoldKey(name)).second)
        grownIndexSize += kEntryFixedSize + static_cast<int64_t>(name.size());
    }
  }
  std::vector<TRegion> taken;
  int64_t floor = kHeaderSize;
  if (direct) {
    taken = DirectTaken();
  } else {
    int64_t lowest = std::numeric_limits<int64_t>::max();
    for (const auto& item : FItems) {
      if (item.FExternal || item.FSize == 0) continue;
      taken.emplace_back(item.FStart, item.FStart + item.FSize);
      lowest = std::min(lowest, item.FStart);
    }
    // As for single writes: the room between the index and the first body is left to the index.
    floor = taken.empty() ? grownIndexSize + kFirstPlaceRoom : std::max(grownIndexSize + 6, lowest);
  }
  TFreeSpace space(std::move(taken), floor);
  try {
    for (const auto& [name, s] : streams) {
      const int64_t size = s->GetSize();
      const int32_t index = IndexOfName(name);
      if (!direct && index >= 0 && !FItems[index].FExternal && size <= FItems[index].FSize) {
        CopyData(*s, 0, *FSource, FItems[index].FStart, size);
        FItems[index].FSize = size;
      } else {
        PutBody(index, name, *s, space.Take(size));
      }
    }
  } catch (...) {
    // What was stored stays stored; a file worked on takes it with its next switch.
    if (direct) {
      FPending = true;
    } else {
      try {
        WriteWorkingIndex();
      } catch (...) {
        // The first failure is the one to report.
      }
    }
    throw;
  }
  IndexChanged();
}

void TsdStorage::PutBody(int32_t index, const std::string& name, TStream& s, int64_t place) {
  const int64_t size = s.GetSize();
  // A file grows by being written past its end; a memory stream must be sized first.
  if (FSourceIsTemp) EnsureSourceSize(place + size);
  CopyData(s, 0, *FSource, place, size);
  if (index < 0) {
    AppendItem(TsdIndexItem{name, false, place, size});
    return;
  }
  TsdIndexItem& item = FItems[index];
  if (item.FExternal) item.FName = name;  // the same folded name: the map stays right
  item.FExternal = false;
  item.FStart = place;
  item.FSize = size;
}

void TsdStorage::IndexChanged() {
  if (FSourceIsTemp) {
    WriteWorkingIndex();
    return;
  }
  FPending = true;
  if (FUpdateCount == 0) CommitToFile();
}

void TsdStorage::BeginUpdate() {
  TBusyGuard guard(*this);
  ++FUpdateCount;
}

void TsdStorage::EndUpdate(bool commit) {
  TBusyGuard guard(*this);
  VISTREL_SAFE_ASSERT_RECOVER(FUpdateCount > 0) { return; }
  --FUpdateCount;
  if (FUpdateCount == 0 && commit && FPending && !FSourceIsTemp) CommitToFile();
}

TsdStorageUpdate::~TsdStorageUpdate() {
  if (FDone) return;
  try {
    FStorage.EndUpdate(false);
  } catch (...) {
    // Only a nested call fails here, and that cannot happen from a scope's end.
  }
}

void TsdStorageUpdate::Commit() {
  FDone = true;
  FStorage.EndUpdate(true);
}

void TsdStorage::StreamDelete(const std::string& name) {
  TBusyGuard guard(*this);
  const int32_t index = IndexOfName(name);
  if (index < 0) return;
  EraseItem(index);
  // A file worked on shrinks once the index on disk no longer refers to the body.
  if (FSourceIsTemp) SetSourceSize(std::max(DataEnd(), WorkingIndexEnd()));
  IndexChanged();
}

void TsdStorage::StreamRename(const std::string& oldName, const std::string& newName) {
  TBusyGuard guard(*this);
  const int32_t index = IndexOfName(oldName);
  if (index < 0) return;
  DropName(index);
  FItems[index].FName = newName;
  AddName(index);
  IndexChanged();
}

std::string TsdStorage::GetUniqueStreamName(const std::string& ext) {
  TBusyGuard guard(*this);
  std::uniform_int_distribution<int> digits(0, 9999999);
  for (;;) {
    std::string name = rtl::Format("TMP%07d", digits(FRandom)) + ext;
    if (IndexOfName(name) < 0) return name;
  }
}

bool TsdStorage::StreamIsUnique(const std::string& name) const { return name.compare(0, 3, "TMP") == 0; }

int32_t TsdStorage::GetStreamCount() {
  TBusyGuard guard(*this);
  return static_cast<int32_t>(FItems.size());
}

std::string TsdStorage::GetStreamNames(int32_t index) {
  TBusyGuard guard(*this);
  if (index < 0 || index >= static_cast<int32_t>(FItems.size())) return {};
  return FItems[index].FName;
}

std::string TsdStorage::GetFileName() {
  // No busy check (it may be asked from anywhere), but the lock keeps a load on another thread
  // from changing the names while they are copied.
  std::lock_guard lock(FLock);
  return FSourceIsTemp ? FExternFileName : FSourceFileName;
}

void TsdStorage::SetFileName(const std::string& value) {
  TBusyGuard guard(*this);
  const std::string& current = FSourceIsTemp ? FExternFileName : FSourceFileName;
  if (value == current) return;
  if (FAutoSave) {
    DoWorkOnFile(value);
  } else {
    DoLoadFromFile(value);
  }
}

void TsdStorage::SetAutoSave(bool value) {
  TBusyGuard guard(*this);
  if (value == FAutoSave) return;
  FAutoSave = value;
  std::string current = FSourceIsTemp ? FExternFileName : FSourceFileName;
  if (current.empty()) return;
  if (value) {
    DoWorkOnFile(std::move(current));
  } else {
    DoLoadFromFile(std::move(current));
  }
}

void TsdStorage::SetMemoryCache(int32_t value) {
  TBusyGuard guard(*this);
  if (value == FMemoryCache) return;
  FMemoryCache = value;
  // Only a private working stream lives in memory; a file worked on is left as it is.
  if (FSourceIsTemp) SetSourceSize(std::max(DataEnd(), WorkingIndexEnd()));
}

// --- resets and loads ---

void TsdStorage::FreeSource() {
  FSource.reset();
  if (FSourceIsTemp && !FSourceFileName.empty()) DeletePrivateFile(FSourceFileName);
}

void TsdStorage::DoClear() {
  FreeSource();
  FSourceFileName.clear();
  FSourceIsTemp = true;
  FExtern.reset();
  FExternFileName.clear();
  FExternMemory = nullptr;
  FItems.clear();
  FNames.clear();
  FCommitted.clear();
  FReleased.clear();
  FPending = false;
  FSource = std::make_unique<TMemoryStream>();
}

void TsdStorage::DoLoadFromFile(std::string fileName) {
  DoClear();
  if (!rtl::FileExists(fileName)) return;
  try {
    auto file = std::make_unique<TFileStream>(fileName, rtl::fmOpenRead | rtl::fmShareDenyWrite);
    DoLoadExternal(std::move(file), std::move(fileName));
  } catch (...) {
    DoClear();
    throw;
  }
}

void TsdStorage::DoLoadExternal(std::unique_ptr<TStream> source, std::string fileName) {
  DoClear();
  try {
    FExtern = std::move(source);
    FExternFileName = std::move(fileName);
    ReadIndex(*FExtern, true);
    FSource->SetPosition(0);
    FSource->WriteBuffer(kHeadBytes, sizeof kHeadBytes);
    WriteWorkingIndex();
  } catch (...) {
    DoClear();
    throw;
  }
}

void TsdStorage::DoLoadCopyFromFile(std::string fileName) {
  DoClear();
  if (!rtl::FileExists(fileName)) return;
  try {
    TFileStream file(fileName, rtl::fmOpenRead | rtl::fmShareDenyNone);
    const int64_t size = file.GetSize();
    SetSourceSize(size);
    CopyData(file, 0, *FSource, 0, size);
    ReadIndex(*FSource, false);
  } catch (...) {
    DoClear();
    throw;
  }
}

void TsdStorage::DoLoadCopyFromStream(TStream& s) {
  DoClear();
  try {
    const int64_t size = s.GetSize();
    // A copy held in memory grows by the copying itself, into room made for it once.
    if (auto* memory = dynamic_cast<TMemoryStream*>(FSource.get()); memory && size <= FMemoryCache)
      memory->Reserve(size);
    else
      SetSourceSize(size);
    CopyData(s, 0, *FSource, 0, size);
    ReadIndex(*FSource, false);
  } catch (...) {
    DoClear();
    throw;
  }
}

void TsdStorage::DoWorkOnFile(std::string fileName, bool emptyIsNew) {
  DoClear();
  try {
    FSourceIsTemp = false;  // from here on a reset leaves the file alone
    FSourceFileName = fileName;
    FSource.reset();
    if (rtl::FileExists(fileName))
      FSource = std::make_unique<TFileStream>(fileName, rtl::fmOpenReadWrite | rtl::fmShareDenyWrite);
    if (FSource && !(emptyIsNew && FSource->GetSize() == 0)) {
      FCommitted.push_back(ReadIndex(*FSource, false));
      for (const auto& item : FItems) {
        if (item.FSize > 0) FCommitted.emplace_back(item.FStart, item.FStart + item.FSize);
      }
    } else {
      if (!FSource) FSource = std::make_unique<TFileStream>(fileName, rtl::fmCreate);
      FSource->WriteBuffer(kHeadBytes, sizeof kHeadBytes);
      WriteWorkingIndex();
      FCommitted.emplace_back(kWorkingIndexPos, WorkingIndexEnd());
    }
  } catch (...) {
    DoClear();
    throw;
  }
}

TRegion TsdStorage::ReadIndex(TStream& s, bool external) {
  FItems.clear();
  FNames.clear();
  const int64_t total = s.GetSize();
  s.SetPosition(0);
  uint8_t head[kHeaderSize];
  const int64_t got = ReadUpTo(s, head, kHeaderSize);
  if (got < 4 || std::memcmp(head, "STOR", 4) != 0) throw EStorageError("File is not a storage file");
  if (got < 5) throw EStorageError(kDamaged);
  if (head[4] > 1) throw EStorageError("File is wrong (future) version");
  if (got < kHeaderSize) throw EStorageError(kDamaged);
  const int64_t indexPos = GetInt64(head + kIndexOffsetPos);
  if (indexPos < kHeaderSize || indexPos > total - 4) throw EStorageError(kDamaged);

  IndexReader reader(s, indexPos, total, FBuffer);
  const int32_t count = reader.ReadInt32();
  // Every entry takes at least its fixed part, so a count the rest of the file cannot hold is a lie.
  if (count < 0 || count > reader.Remaining() / kEntryFixedSize) throw EStorageError(kDamaged);
  std::vector<TsdIndexItem> items;
  for (int32_t k = 0; k < count; ++k) {
    TsdIndexItem item;
    item.FExternal = external;
    item.FStart = reader.ReadInt64();
    item.FSize = reader.ReadInt64();
    const int32_t nameLength = reader.ReadInt32();
    if (nameLength < 0 || nameLength > reader.Remaining()) throw EStorageError(kDamaged);
    if (item.FStart < 0 || item.FSize < 0 || item.FSize > total - item.FStart) {
      throw EStorageError(kDamaged);
    }
    item.FName.resize(static_cast<size_t>(nameLength));
    reader.Read(item.FName.data(), nameLength);
    items.push_back(std::move(item));
  }

  // Bodies must stay clear of the header, of the index and of each other: a working storage would
  // otherwise overwrite one body with another or with its index.
  std::vector<std::pair<int64_t, int64_t>> regions;
  regions.reserve(items.size() + 2);
  regions.emplace_back(0, kHeaderSize);
  regions.emplace_back(indexPos, reader.Position());
  for (const auto& item : items) {
    if (item.FSize > 0) regions.emplace_back(item.FStart, item.FStart + item.FSize);
  }
  std::sort(regions.begin(), regions.end());
  for (size_t k = 1; k < regions.size(); ++k) {
    if (regions[k].first < regions[k - 1].second) throw EStorageError(kDamaged);
  }
  FItems = std::move(items);
  RebuildNames();
  return {indexPos, reader.Position()};
}

// --- the working stream ---

int32_t TsdStorage::IndexOfName(const std::string& name) const {
  if (FNames.empty()) return -1;
  const auto found = FNames.find(rtl::AnsiFoldKey(name));
  return found == FNames.end() ? -1 : found->second.First;
}

void TsdStorage::AddName(int32_t index) {
  const auto [slot, added] = FNames.try_emplace(rtl::AnsiFoldKey(FItems[index].FName), TNameSlot{index, 1});
  if (added) return;
  ++slot->second.Count;
  slot->second.First = std::min(slot->second.First, index);
}

// Before the item at index changes its name or goes.
void TsdStorage::DropName(int32_t index) {
  const auto slot = FNames.find(rtl::AnsiFoldKey(FItems[index].FName));
  if (slot == FNames.end()) return;
  if (--slot->second.Count == 0) {
    FNames.erase(slot);
    return;
  }
  if (slot->second.First != index) return;
  for (size_t k = static_cast<size_t>(index) + 1; k < FItems.size(); ++k) {
    if (rtl::AnsiSameText(FItems[k].FName, FItems[index].FName)) {
      slot->second.First = static_cast<int32_t>(k);
      return;
    }
  }
}

void TsdStorage::RebuildNames() {
  FNames.clear();
  FNames.reserve(FItems.size());
  for (size_t k = 0; k < FItems.size(); ++k) AddName(static_cast<int32_t>(k));
}

void TsdStorage::AppendItem(TsdIndexItem item) {
  FItems.push_back(std::move(item));
  AddName(static_cast<int32_t>(FItems.size() - 1));
}

void TsdStorage::EraseItem(int32_t index) {
  DropName(index);
  FItems.erase(FItems.begin() + index);
  for (auto& [key, slot] : FNames) {
    if (slot.First > index) --slot.First;
  }
}

int64_t TsdStorage::SavedSize() const {
  int64_t size = 73 + IndexSize();
  for (const auto& item : FItems) size += item.FSize;
  return size;
}

int64_t TsdStorage::IndexSize() const {
  int64_t size = 12;
  for (const auto& item : FItems) size += kEntryFixedSize + static_cast<int64_t>(item.FName.size());
  return size;
}

int64_t TsdStorage::DataEnd() const {
  int64_t end = 6;
  for (const auto& item : FItems) {
    if (!item.FExternal) end = std::max(end, item.FStart + item.FSize);
  }
  return end;
}

int64_t TsdStorage::WorkingIndexEnd() const {
  int64_t end = kWorkingIndexPos + 4;
  for (const auto& item : FItems) {
    if (!item.FExternal) end += kEntryFixedSize + static_cast<int64_t>(item.FName.size());
  }
  return end;
}

int64_t TsdStorage::FindFreePlace(int64_t size) {
  // Empty bodies take no room; counting them would let a body be "moved" onto its own place.
  FPlaces.clear();
  for (const auto& item : FItems) {
    if (!item.FExternal && item.FSize > 0) FPlaces.emplace_back(item.FStart, item.FStart + item.FSize);
  }
  if (FPlaces.empty()) return IndexSize() + kFirstPlaceRoom;
  // Bodies are mostly appended, so the index order usually is the order of places already.
  if (!std::is_sorted(FPlaces.begin(), FPlaces.end())) std::sort(FPlaces.begin(), FPlaces.end());
  for (size_t k = 0; k + 1 < FPlaces.size(); ++k) {
    if (FPlaces[k + 1].first - FPlaces[k].second >= size) return FPlaces[k].second;
  }
  return FPlaces.back().second;
}

void TsdStorage::SetSourceSize(int64_t newSize) {
  const int64_t current = FSource->GetSize();
  if (newSize == current) return;
  if (newSize > current && FSourceFileName.empty() && newSize > FMemoryCache) MoveToTempFile();
  FSource->SetSize(newSize);
}

void TsdStorage::EnsureSourceSize(int64_t size) {
  if (size > FSource->GetSize()) SetSourceSize(size);
}

void TsdStorage::MoveToTempFile() {
  const std::string name = rtl::CreateTempFile(rtl::GetTempFolder(), "~TMP");
  bool moved = false;
  if (!name.empty()) {
    try {
      auto file = std::make_unique<TFileStream>(name, rtl::fmOpenReadWrite);
      auto& memory = static_cast<TMemoryStream&>(*FSource);
      file->WriteBuffer(memory.Memory(), memory.GetSize());
      FSource = std::move(file);
      FSourceFileName = name;
      moved = true;
    } catch (const std::exception&) {
      rtl::DeleteFile(name);
    }
  }
  if (!moved) {
    DoClear();
    throw EStorageError("Unable to create temporary file");
  }
}

void TsdStorage::CopyData(TStream& from, int64_t fromPos, TStream& to, int64_t toPos, int64_t count) {
  const bool same = &from == &to;
  if (!same) {
    // Bytes that lie in memory already go across in one write, not piece by piece through the
    // buffer (a design's archive moving into its working file). A stream of another kind reads
    // as it reads.
    auto* memory = typeid(from) == typeid(TMemoryStream) ? static_cast<TMemoryStream*>(&from) : nullptr;
    if (memory && fromPos >= 0 && count >= 0 && count <= memory->GetSize() - fromPos) {
      to.SetPosition(toPos);
      to.WriteBuffer(memory->Memory() + fromPos, count);
      memory->SetPosition(fromPos + count);
      return;
    }
    from.SetPosition(fromPos);
    to.SetPosition(toPos);
  }
  for (int64_t done = 0; done < count;) {
    const int64_t n = std::min(count - done, kBufferSize);
    if (same) from.SetPosition(fromPos + done);
    from.ReadBuffer(FBuffer.data(), n);
    if (same) to.SetPosition(toPos + done);
    to.WriteBuffer(FBuffer.data(), n);
    done += n;
  }
}

void TsdStorage::WriteWorkingIndex() {
  // Make room for a grown index: bodies it would run into move above it, lowest first.
  const int64_t indexEnd = IndexSize() + 6;
  std::vector<int32_t> inTheWay;
  std::vector<TRegion> taken;
  for (size_t k = 0; k < FItems.size(); ++k) {
    const TsdIndexItem& item = FItems[k];
    if (item.FExternal || item.FSize == 0) continue;
    taken.emplace_back(item.FStart, item.FStart + item.FSize);
    if (item.FStart > 0 && item.FStart < indexEnd) inTheWay.push_back(static_cast<int32_t>(k));
  }
  if (!inTheWay.empty()) {
    std::sort(inTheWay.begin(), inTheWay.end(),
              [this](int32_t a, int32_t b) { return FItems[a].FStart < FItems[b].FStart; });
    TFreeSpace space(std::move(taken), indexEnd);
    for (const int32_t k : inTheWay) {
      const int64_t start = FItems[k].FStart;
      const int64_t size = FItems[k].FSize;
      const int64_t place = space.Take(size);
      if (place < start + size && start < place + size)
        throw EStorageError("Blocks overlap in copying action");
      EnsureSourceSize(place + size);
      CopyData(*FSource, start, *FSource, place, size);
      FItems[k].FStart = place;
    }
  }

  int32_t count = 0;
  int64_t bytes = 8 + 4;
  for (const auto& item : FItems) {
    if (item.FExternal) continue;
    ++count;
    bytes += kEntryFixedSize + static_cast<int64_t>(item.FName.size());
  }
  FIndexBuffer.resize(static_cast<size_t>(bytes));
  uint8_t* p = FIndexBuffer.data();
  PutInt64(p, kWorkingIndexPos);
  PutInt32(p + 8, count);
  p += 12;
  for (const auto& item : FItems) {
    if (item.FExternal) continue;
    PutInt64(p, item.FStart);
    PutInt64(p + 8, item.FSize);
    PutInt32(p + 16, static_cast<int32_t>(item.FName.size()));
    std::memcpy(p + 20, item.FName.data(), item.FName.size());
    p += kEntryFixedSize + static_cast<int64_t>(item.FName.size());
  }
  FSource->SetPosition(kIndexOffsetPos);
  FSource->WriteBuffer(FIndexBuffer.data(), bytes);
}

std::vector<TRegion> TsdStorage::DirectTaken() const {
  std::vector<TRegion> taken;
  taken.reserve(FCommitted.size() + FReleased.size() + FItems.size() + 1);
  taken.emplace_back(0, kHeaderSize);
  taken.insert(taken.end(), FCommitted.begin(), FCommitted.end());
  taken.insert(taken.end(), FReleased.begin(), FReleased.end());
  for (const auto& item : FItems) {
    if (!item.FExternal && item.FSize > 0) taken.emplace_back(item.FStart, item.FStart + item.FSize);
  }
  return taken;
}

void TsdStorage::CommitToFile() {
  auto& file = static_cast<TFileStream&>(*FSource);
  int64_t bytes = 4;
  for (const auto& item : FItems) bytes += kEntryFixedSize + static_cast<int64_t>(item.FName.size());
  FIndexBuffer.resize(static_cast<size_t>(bytes));
  uint8_t* p = FIndexBuffer.data();
  PutInt32(p, static_cast<int32_t>(FItems.size()));
  p += 4;
  for (const auto& item : FItems) {
    PutInt64(p, item.FStart);
    PutInt64(p + 8, item.FSize);
    PutInt32(p + 16, static_cast<int32_t>(item.FName.size()));
    std::memcpy(p + 20, item.FName.data(), item.FName.size());
    p += kEntryFixedSize + static_cast<int64_t>(item.FName.size());
  }
  const int64_t place = TFreeSpace(DirectTaken(), kHeaderSize).Take(bytes);
  file.SetPosition(place);
  file.WriteBuffer(FIndexBuffer.data(), bytes);
  // The new bodies and index reach the disk before the header points at them. The same sync puts
  // the previous switch on the disk, so what that one gave up may be used from now on.
  file.FlushToDisk();
  uint8_t offset[8];
  PutInt64(offset, place);
  file.SetPosition(kIndexOffsetPos);
  file.WriteBuffer(offset, sizeof offset);

  FReleased = std::move(FCommitted);
  FCommitted.clear();
  FCommitted.emplace_back(place, place + bytes);
  int64_t end = place + bytes;
  for (const auto& item : FItems) {
    end = std::max(end, item.FStart + item.FSize);
    if (item.FSize > 0) FCommitted.emplace_back(item.FStart, item.FStart + item.FSize);
  }
  FPending = false;
  for (const auto& region : FReleased) end = std::max(end, region.second);
  if (file.GetSize() > end) file.SetSize(end);
}

// --- saving ---

void TsdStorage::TakeInExternalBodies() {
  std::vector<TRegion> taken;
  int64_t lowest = std::numeric_limits<int64_t>::max();
  for (const auto& item : FItems) {
    if (item.FExternal || item.FSize == 0) continue;
    taken.emplace_back(item.FStart, item.FStart + item.FSize);
    lowest = std::min(lowest, item.FStart);
  }
  const int64_t indexSize = IndexSize();
  TFreeSpace space(std::move(taken), lowest == std::numeric_limits<int64_t>::max()
                                         ? indexSize + kFirstPlaceRoom
                                         : std::max(indexSize + 6, lowest));
  for (auto& item : FItems) {
    if (!item.FExternal) continue;
    const int64_t place = space.Take(item.FSize);
    EnsureSourceSize(place + item.FSize);
    CopyData(*FExtern, item.FStart, *FSource, place, item.FSize);
    item.FStart = place;
    item.FExternal = false;
  }
  WriteWorkingIndex();
  FExtern.reset();
  FExternFileName.clear();
  FExternMemory = nullptr;
}

void TsdStorage::DoSaveToStream(TStream& s) {
  const int64_t indexSize = IndexSize();
  const int64_t headBytes = 73 + indexSize;  // header, info field and index: where the first body goes
  FIndexBuffer.assign(static_cast<size_t>(headBytes), 0);
  uint8_t* p = FIndexBuffer.data();
  std::memcpy(p, kHeadBytes, sizeof kHeadBytes);
  PutInt64(p + kIndexOffsetPos, kCompactIndexPos);
  std::memcpy(p + kHeaderSize, kInfoText, std::min<size_t>(sizeof kInfoText - 1, kInfoFieldSize));
  p += kCompactIndexPos;
  PutInt32(p, static_cast<int32_t>(FItems.size()));
  p += 4;
  int64_t start = headBytes;
  for (const auto& item : FItems) {
    PutInt64(p, start);
    PutInt64(p + 8, item.FSize);
    PutInt32(p + 16, static_cast<int32_t>(item.FName.size()));
    std::memcpy(p + 20, item.FName.data(), item.FName.size());
    p += kEntryFixedSize + static_cast<int64_t>(item.FName.size());
    start += item.FSize;
  }
  // A memory target gets its room for the whole storage at once rather than growing (and moving
  // what it holds) as the bodies come.
  if (auto* memory = dynamic_cast<TMemoryStream*>(&s)) memory->Reserve(memory->GetPosition() + start);
  s.WriteBuffer(FIndexBuffer.data(), headBytes);
  // The bodies follow back to back, so the target is simply written on.
  for (const auto& item : FItems) {
    TStream& from = item.FExternal ? *FExtern : *FSource;
    CopyData(from, item.FStart, s, s.GetPosition(), item.FSize);
  }
}

}  // namespace vistrel

namespace vistrel {

void TsdStoredSizeBound::Feed(const uint8_t* data, size_t size) {
  if (!FFits || size == 0) return;
  const int64_t start = FTotal;
  FTotal += static_cast<int64_t>(size);
  if (FTotal > FMost) {
    FFits = false;
    return;
  }
  if (FAllowed >= 0) {
    FFits = FTotal <= FAllowed;
    return;
  }
  if (FIndexPos < 0) {
    const size_t take = std::min(size, static_cast<size_t>(kHeaderSize) - FHead.size());
    FHead.insert(FHead.end(), data, data + take);
    if (FHead.size() < static_cast<size_t>(kHeaderSize)) return;
    if (std::memcmp(FHead.data(), "STOR", 4) != 0 || FHead[4] > 1) {
      FFits = false;
      return;
    }
    FIndexPos = GetInt64(FHead.data() + kIndexOffsetPos);
    if (FIndexPos < kHeaderSize || FIndexPos > FMost) {
      FFits = false;
      return;
    }
  }
  // The part of this piece at or beyond the index's start goes to the index.
  if (FTotal > FIndexPos) {
    const int64_t from = std::max(start, FIndexPos);
    FIndex.insert(FIndex.end(), data + (from - start), data + size);
    parseIndex();
  }
}

void TsdStoredSizeBound::parseIndex() {
  const auto have = static_cast<int64_t>(FIndex.size());
  if (FEntriesLeft < 0) {
    if (have < 4) return;
    FEntriesLeft = GetInt32(FIndex.data());
    FParsedTo = 4;
    if (FEntriesLeft < 0) {
      FFits = false;
      return;
    }
  }
  // Entries are taken as they come whole, each once.
  for (; FEntriesLeft > 0; --FEntriesLeft) {
    const uint8_t* entry = FIndex.data() + FParsedTo;
    if (have - FParsedTo < kEntryFixedSize) return;
    const int64_t bodyStart = GetInt64(entry), bodySize = GetInt64(entry + 8);
    const int64_t nameLength = GetInt32(entry + 16);
    if (bodyStart < 0 || bodySize < 0 || nameLength < 0 || bodySize > std::numeric_limits<int64_t>::max() / 2 - bodyStart) {
      FFits = false;
      return;
    }
    if (have - FParsedTo - kEntryFixedSize < nameLength) return;
    FFurthest = std::max(FFurthest, bodyStart + bodySize);
    FParsedTo += kEntryFixedSize + nameLength;
  }
  FAllowed = std::max(FIndexPos + FParsedTo, FFurthest);
  FIndex.clear();
  FIndex.shrink_to_fit();
  FFits = FTotal <= FAllowed && FAllowed <= FMost;
}

}  // namespace vistrel
