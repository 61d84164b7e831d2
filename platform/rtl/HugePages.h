// Huge pages for memory that is touched soon after it is had: on some machines the fault of a
// 4 KiB page costs many times more than writing it, and a 2 MiB page is faulted in once.
#pragma once

#include <cstddef>

namespace vistrel::rtl {

// Marks the whole 2 MiB pages inside [p, p + size) for huge pages; a range of fewer than two is
// left as it is.
void AdviseHugePages(void* p, size_t size);

// Gives the main heap a region of huge pages that what a start allocates lands in, and keeps it
// from being given back as the start frees. Called first in main, before any thread.
void PrepareStartHeap();

}  // namespace vistrel::rtl
