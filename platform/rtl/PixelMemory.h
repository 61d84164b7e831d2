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

// A zeroed block of bytes (bytes > 0); Data is nullptr when no memory could be had.
TPixelBlock AllocatePixelBlock(size_t bytes);
void FreePixelBlock(TPixelBlock& block);

}  // namespace vistrel::rtl
