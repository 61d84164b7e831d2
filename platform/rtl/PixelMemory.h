// Zeroed memory for large pixel buffers. Blocks of 1 MiB and more are mapped on a huge-page
// boundary with MADV_HUGEPAGE and faulted in at once, since the first touch of a big fresh buffer
// costs far more in page faults than a pass over it; smaller ones come from the heap.
#pragma once

#include <cstddef>

namespace vistrel::rtl {

struct TPixelBlock {
  void* Data = nullptr;
  size_t MappedSize = 0;  // 0 for a block from the heap
};

// A zeroed block of bytes (bytes > 0); Data is nullptr when no memory could be had. A sparse
// block takes its memory a page at a time as it is first written or committed, so parts of it can
// be given back while the rest is in use.
TPixelBlock AllocatePixelBlock(size_t bytes, bool sparse = false);
void FreePixelBlock(TPixelBlock& block);
// Faults in the pages holding [offset, offset + bytes) of a mapped block; elsewhere nothing.
void CommitPixelRange(const TPixelBlock& block, size_t offset, size_t bytes);
// Gives back the pages lying wholly inside [offset, offset + bytes) of a mapped block: what they
// held is lost (they read as 0), the rest of the block is kept.
void ReleasePixelRange(const TPixelBlock& block, size_t offset, size_t bytes);

}  // namespace vistrel::rtl
