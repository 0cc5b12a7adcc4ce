#pragma once

#include <colour/picture.h>

namespace classlib {

// The memory bitmaps keep their pixels in, for the program's other pixel
// buffers: large blocks get transparent huge pages, so writing a fresh picture
// does not pay a page fault every 4 KiB. A block larger than the memory the
// system has free is refused with an Exception saying so.
colour::PixelAllocator PixelMemory() noexcept;

}  // namespace classlib
