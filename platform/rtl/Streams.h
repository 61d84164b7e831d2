// The stream family our files are read and written through. Positions and sizes are 64-bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vistrel::rtl {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  virtual ~TStream() = default;

  // Reads up to count bytes; returns how many were read (0 at the end).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Writes up to count bytes; returns how many were written.
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Returns the new position.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

  int64_t GetPosition() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }
  virtual int64_t GetSize();
  // Truncates or extends; the position is kept where it still lies inside.
  virtual void SetSize(int64_t newSize) = 0;

  // Exactly count bytes or EReadError "Stream read error".
  void ReadBuffer(void* buffer, int64_t count);
  // Exactly count bytes or EWriteError "Stream write error".
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies count bytes from source's position (count 0: the whole source from its start).
  // Returns the number of bytes copied.
  int64_t CopyFrom(TStream& source, int64_t count);

  // Little-endian helpers for the binary formats of the kit.
  uint8_t ReadByte();
  int32_t ReadInt32();
  uint32_t ReadUInt32();
  int64_t ReadInt64();
  void WriteByte(uint8_t v);
  void WriteInt32(int32_t v);
  void WriteUInt32(uint32_t v);
  void WriteInt64(int64_t v);
  void WriteString(const std::string& s) { WriteBuffer(s.data(), static_cast<int64_t>(s.size())); }
};

// A growable block of memory. Memory() stays valid until the next size change.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  // A stream over bytes taken in, at position 0.
  explicit TMemoryStream(std::vector<uint8_t> bytes) : FData(std::move(bytes)) {}

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override { return static_cast<int64_t>(FData.size()); }
  void SetSize(int64_t newSize) override;

  uint8_t* Memory() { return FData.data(); }
  const uint8_t* Memory() const { return FData.data(); }
  void Clear();
  // Room for capacity bytes without moving them again; the size stays.
  void Reserve(int64_t capacity);
  void LoadFromStream(TStream& source);
  void SaveToStream(TStream& target) const;
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName) const;
  const std::vector<uint8_t>& Bytes() const { return FData; }
  // The bytes handed over whole; the stream is left empty.
  std::vector<uint8_t> TakeBytes() {
    FPosition = 0;
    return std::move(FData);
  }

 private:
  std::vector<uint8_t> FData;
  int64_t FPosition = 0;
};

// File open modes, after the Delphi ones our callers are written against. Share modes are
// accepted for the callers' sake; Linux has no mandatory locking.
enum : uint32_t {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmShareCompat = 0x0000,
  fmShareExclusive = 0x0010,
  fmShareDenyWrite = 0x0020,
  fmShareDenyNone = 0x0040,
  fmCreate = 0xFF00,
};

class TFileStream : public TStream {
 public:
  // EFOpenError "Cannot open file \"%s\". <reason>" or EFCreateError "Cannot create file ...".
  TFileStream(const std::string& fileName, uint32_t mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t newSize) override;
  const std::string& FileName() const { return FFileName; }
  // Waits until the data written so far is on the disk; EStreamError when the system cannot.
  void FlushToDisk();

 private:
  std::string FFileName;
  int FHandle = -1;
};

// A read-only view of memory someone else owns (borrowed: it must outlive the stream).
class TBorrowedMemoryStream : public TStream {
 public:
  TBorrowedMemoryStream(const void* data, int64_t size)
      : FData(static_cast<const uint8_t*>(data)), FSize(size) {}
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override { return FSize; }
  void SetSize(int64_t) override;

 private:
  const uint8_t* FData;
  int64_t FSize;
  int64_t FPosition = 0;
};

}  // namespace vistrel::rtl
