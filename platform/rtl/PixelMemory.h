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
// block takes its memory as it is first written or held, so parts of it can be given back while
// the rest is in use.
TPixelBlock AllocatePixelBlock(size_t bytes, bool sparse = false);
void FreePixelBlock(TPixelBlock& block);
// Of a mapped block, keeps the huge pages holding [from, to) resident, faulted in, where
// [heldFrom, heldTo) were before: the others go back and read as 0 again. Elsewhere nothing.
// Huge pages, since on some machines a small page costs far more to fault in than to write.
void HoldPixelRange(const TPixelBlock& block, size_t heldFrom, size_t heldTo, size_t from, size_t to);

}  // namespace vistrel::rtl
