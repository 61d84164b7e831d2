/*
 * Implements byte streams over owned memory, a file descriptor and borrowed memory. The base class
 * builds exact reads and writes, copying and the little-endian number helpers on the virtual Read,
 * Write and Seek. Read and Write report a shortfall through their count, and ReadBuffer and
 * WriteBuffer turn it into an exception. The memory streams keep a position of their own, while a
 * file stream relies on the descriptor's offset.
 */
#include "platform/rtl/Streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/rtl/Exceptions.h"

namespace vistrel::rtl {

// Measures by seeking to the end and back, so the stream must be seekable; the memory streams
// override this with a stored size.
int64_t TStream::GetSize() {
  const int64_t pos = Seek(0, TSeekOrigin::soCurrent);
  const int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(pos, TSeekOrigin::soBeginning);
  return size;
}

// A short read has already moved the position when the exception leaves.
void TStream::ReadBuffer(void* buffer, int64_t count) {
  if (count > 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count > 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count < 0) throw EStreamError("Invalid stream copy count");
  // Zero means the whole source, so a caller with a computed length of 0 must not call this to
  // copy nothing.
  if (count == 0) {
    source.SetPosition(0);
    count = source.GetSize();
  }
  // 150000 bytes go as 61440, 61440 and 27120; the buffer is never larger than the copy itself.
  constexpr int64_t kChunk = 61440;
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min(count, kChunk)));
  int64_t left = count;
  while (left > 0) {
    const int64_t n = std::min(left, kChunk);
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    left -= n;
  }
  return count;
}

uint8_t TStream::ReadByte() {
  uint8_t v;
  ReadBuffer(&v, 1);
  return v;
}

uint32_t TStream::ReadUInt32() {
  uint8_t b[4];
  ReadBuffer(b, 4);
  // Assembled byte by byte, so the result does not depend on the host's byte order: 01 02 00 00
  // gives 513.
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

int32_t TStream::ReadInt32() { return static_cast<int32_t>(ReadUInt32()); }

int64_t TStream::ReadInt64() {
  // The low half comes first and must be read in its own statement to fix the order.
  const uint64_t lo = ReadUInt32();
  const uint64_t hi = ReadUInt32();
  return static_cast<int64_t>(lo | hi << 32);
}

void TStream::WriteByte(uint8_t v) { WriteBuffer(&v, 1); }

void TStream::WriteUInt32(uint32_t v) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  WriteBuffer(b, 4);
}

void TStream::WriteInt32(int32_t v) { WriteUInt32(static_cast<uint32_t>(v)); }

void TStream::WriteInt64(int64_t v) {
  const auto u = static_cast<uint64_t>(v);
  WriteUInt32(static_cast<uint32_t>(u));
  WriteUInt32(static_cast<uint32_t>(u >> 32));
}

namespace {

// The result may lie past the end, which the callers allow; they refuse a negative one.
int64_t SeekTarget(int64_t position, int64_t size, int64_t offset, TSeekOrigin origin) {
  switch (origin) {
    case TSeekOrigin::soBeginning: return offset;
    case TSeekOrigin::soCurrent: return position + offset;
    case TSeekOrigin::soEnd: return size + offset;
  }
  return position;
}

}  // namespace

// --- TMemoryStream ---

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  const int64_t size = GetSize();
  // The position may lie past the end after a Seek; that reads as the end, not as an error.
  if (count <= 0 || FPosition >= size) return 0;
  const int64_t n = std::min(count, size - FPosition);
  std::memcpy(buffer, FData.data() + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const int64_t end = FPosition + count, size = GetSize();
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  // What lies past the end is appended, not cleared first and then copied over.
  if (FPosition > size) FData.resize(static_cast<size_t>(FPosition));
  // The part that overwrites existing bytes: with size 10, position 8 and count 5 it is 2, and the
  // other 3 are appended. size is still the value from before the resize above, so a write beyond
  // the old end gives 0 here.
  const int64_t inside = std::max<int64_t>(0, std::min(end, size) - FPosition);
  if (inside > 0) std::memcpy(FData.data() + FPosition, bytes, static_cast<size_t>(inside));
  try {
    FData.insert(FData.end(), bytes + inside, bytes + count);
  } catch (const std::bad_alloc&) {
    throw EOutOfResources("Out of memory while expanding memory stream");
  }
  FPosition = end;
  return count;
}

void TMemoryStream::Reserve(int64_t capacity) {
  if (capacity <= static_cast<int64_t>(FData.capacity())) return;
  try {
    FData.reserve(static_cast<size_t>(capacity));
  } catch (const std::bad_alloc&) {
    throw EOutOfResources("Out of memory while expanding memory stream");
  }
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int64_t target = SeekTarget(FPosition, GetSize(), offset, origin);
  if (target < 0) throw EStreamError("Invalid stream position");
  FPosition = target;
  return FPosition;
}

void TMemoryStream::SetSize(int64_t newSize) {
  if (newSize < 0) throw EStreamError("Invalid stream size");
  try {
    FData.resize(static_cast<size_t>(newSize));
  } catch (const std::bad_alloc&) {
    throw EOutOfResources("Out of memory while expanding memory stream");
  }
  if (FPosition > newSize) FPosition = newSize;
}

void TMemoryStream::Clear() {
  // clear keeps the capacity; shrink_to_fit asks for the memory to be given back.
  FData.clear();
  FData.shrink_to_fit();
  FPosition = 0;
}

// Replaces the contents with the whole source, wherever it stood, and leaves the source at its end
// and this stream at 0.
void TMemoryStream::LoadFromStream(TStream& source) {
  source.SetPosition(0);
  const int64_t size = source.GetSize();
  SetSize(size);
  source.ReadBuffer(FData.data(), size);
  FPosition = 0;
}

void TMemoryStream::SaveToStream(TStream& target) const {
  target.WriteBuffer(FData.data(), static_cast<int64_t>(FData.size()));
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TMemoryStream::SaveToFile(const std::string& fileName) const {
  TFileStream file(fileName, fmCreate);
  SaveToStream(file);
}

// --- TFileStream ---

TFileStream::TFileStream(const std::string& fileName, uint32_t mode) : FFileName(fileName) {
  // The high byte alone marks creation, so share bits in the low byte may be added to fmCreate. An
  // existing file is emptied.
  if (mode == fmCreate || (mode & 0xFF00) == fmCreate) {
    FHandle = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (FHandle < 0) {
      throw EFCreateError("Cannot create file \"" + fileName + "\". " + std::strerror(errno));
    }
    return;
  }
  int flags = O_RDONLY;
  // The two lowest bits choose the access: fmOpenRead | fmShareDenyWrite is 0x20, whose low bits
  // are 0, so the file opens read-only.
  if ((mode & 3) == fmOpenWrite) flags = O_WRONLY;
  if ((mode & 3) == fmOpenReadWrite) flags = O_RDWR;
  FHandle = ::open(fileName.c_str(), flags | O_CLOEXEC);
  if (FHandle < 0) {
    throw EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
  }
  // Linux opens a directory read-only without complaint, and the failure would show up only at the
  // first read. The handle is closed by hand because a throwing constructor gets no destructor
  // call.
  struct stat st {};
  if (::fstat(FHandle, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(FHandle);
    FHandle = -1;
    throw EFOpenError("Cannot open file \"" + fileName + "\". Is a directory");
  }
}

TFileStream::~TFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  int64_t done = 0;
  auto* p = static_cast<uint8_t*>(buffer);
  while (done < count) {
    // The system may hand over fewer bytes than asked, so the loop goes on until count is reached,
    // the file ends or an error occurs. An error shows up just as a short count.
    const ssize_t n = ::read(FHandle, p + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  int64_t done = 0;
  const auto* p = static_cast<const uint8_t*>(buffer);
  while (done < count) {
    // A partial write is continued from where it stopped; on a full disk the returned count stays
    // below count.
    const ssize_t n = ::write(FHandle, p + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int whence = SEEK_SET;
  if (origin == TSeekOrigin::soCurrent) whence = SEEK_CUR;
  if (origin == TSeekOrigin::soEnd) whence = SEEK_END;
  const off_t r = ::lseek(FHandle, static_cast<off_t>(offset), whence);
  if (r < 0) throw EStreamError("Invalid stream position");
  return r;
}

void TFileStream::SetSize(int64_t newSize) {
  if (newSize < 0 || ::ftruncate(FHandle, static_cast<off_t>(newSize)) != 0) {
    throw EStreamError("Stream size error in \"" + FFileName + "\"");
  }
  // ftruncate leaves the offset alone, and a later write beyond the new end would leave a gap of
  // zeros.
  if (GetPosition() > newSize) SetPosition(newSize);
}

void TFileStream::FlushToDisk() {
  if (::fdatasync(FHandle) != 0)
    throw EStreamError("Cannot flush \"" + FFileName + "\". " + std::strerror(errno));
}

// --- TBorrowedMemoryStream ---

int64_t TBorrowedMemoryStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || FPosition >= FSize) return 0;
  const int64_t n = std::min(count, FSize - FPosition);
  std::memcpy(buffer, FData + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int64_t TBorrowedMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int64_t target = SeekTarget(FPosition, FSize, offset, origin);
  if (target < 0) throw EStreamError("Invalid stream position");
  FPosition = target;
  return FPosition;
}

// Write in this class takes 0 bytes, so WriteBuffer with a positive count throws as well.
void TBorrowedMemoryStream::SetSize(int64_t) { throw EStreamError("Stream is read-only"); }

}  // namespace vistrel::rtl
