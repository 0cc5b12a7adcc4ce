#include "graphics/pixel_memory.h"

#include <new>

#include "pixel_buffer.h"

namespace classlib {

namespace {

std::uint8_t* allocate(std::size_t bytes)
{
    checkFreeMemory(bytes, "the picture");
    // Callers write every byte, as the reduction does.
    std::uint8_t* block = allocateBlock(bytes, Fill::none);
    if (!block)
        throw std::bad_alloc();
    return block;
}

}  // namespace

colour::PixelAllocator PixelMemory() noexcept
{
    return {allocate, releaseBlock};
}

}  // namespace classlib
