// A stream that only takes bytes at its end, for a writer that hands them on as they come (into an
// inflater, into a store that moves them to a file once they outgrow memory). Only the moves a
// writer makes around its own writes are allowed: to the end, and, where told, back to the start
// before anything is written or after all is.
#pragma once

#include <cstdint>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

namespace vistrel::rtl {

class TAppendOnlyStream : public TStream {
 public:
  int64_t Read(void*, int64_t) override { throw EReadError("Stream read error"); }
  int64_t Write(const void* buffer, int64_t count) final {
    if (count <= 0) return 0;
    Append(buffer, count);
    FTotal += count;
    return count;
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) final {
    if (origin == TSeekOrigin::soBeginning && (offset == FTotal || (FStartToo && offset == 0))) return offset;
    if (origin != TSeekOrigin::soBeginning && offset == 0) return FTotal;
    throw EWriteError("Stream write error");
  }
  void SetSize(int64_t size) final {
    if (size != FTotal) throw EWriteError("Stream write error");
  }

 protected:
  explicit TAppendOnlyStream(bool startToo) : FStartToo(startToo) {}
  // Takes count (> 0) bytes that follow the Total() already taken.
  virtual void Append(const void* buffer, int64_t count) = 0;
  int64_t Total() const { return FTotal; }

 private:
  bool FStartToo;
  int64_t FTotal = 0;
};

}  // namespace vistrel::rtl
