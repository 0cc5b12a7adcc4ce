/*
 * Holds each bitmap's picture through a shared pointer to PixelData, so assigning a bitmap shares
 * the picture and copies no pixels. Resizing, converting and loading build the new PixelData first
 * and then swap the pointer: other holders keep the old picture, and an exception on the way
 * leaves the bitmap as it was. Writes in place go through writable(), which copies a shared
 * picture first. OnChange is raised after a swap; writing through ScanLine does not raise it.
 */
#include "graphics/bitmap.h"

#include <algorithm>
#include <cstring>

#include "bmp/reader.h"
#include "bmp/writer.h"
#include "graphics/exception.h"
#include "pixel_data.h"

namespace classlib {

namespace {

std::shared_ptr<PixelData> emptyPicture(TPixelFormat format)
{
    auto data = std::make_shared<PixelData>();
    data->format = format;
    data->bitsPerPixel = formatBits(format);
    setStandardLayout(*data);
    return data;
}

// `data` at a new size: the pixels that still fit are kept, new ones are black.
std::shared_ptr<PixelData> resized(const PixelData& data, std::int32_t width, std::int32_t height)
{
    auto out = makePixelData(width, height, data.format, data.bitsPerPixel, Fill::zero);
    out->palette = data.palette;
    out->red = data.red;
    out->green = data.green;
    out->blue = data.blue;
    const int bpp = data.bitsPerPixel;
    // New pixels of an indexed picture take its black entry, or else entry 0.
    const std::uint8_t blackByte = bpp <= 8 ? repeatIndex(std::max(blackIndex(data), 0), bpp) : 0;
    const std::int32_t keepWidth = std::min(width, data.width);
    const std::int32_t keepHeight = std::min(height, data.height);
    // Kept in 64 bits because the product can pass 32: 100,000,000 pixels of 32 bits are
    // 3,200,000,000 bits.
    const auto keepBits = static_cast<std::int64_t>(keepWidth) * bpp;
    if (blackByte == 0 && (keepWidth == 0 || keepHeight == 0))
        return out;  // nothing kept, and zeroed memory is black: a new bitmap's rows cost nothing
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* dst = out->row(y);
        // The whole row is filled before the copy, in kept rows too, so what lies right of the
        // kept pixels is black already when they are laid over it.
        if (blackByte != 0)
            std::memset(dst, blackByte, static_cast<std::size_t>(out->stride));
        if (y >= keepHeight || keepWidth == 0)
            continue;
        const std::uint8_t* src = data.row(y);
        const auto wholeBytes = static_cast<std::size_t>(keepBits / 8);
        std::memcpy(dst, src, wholeBytes);
        // Ten kept 1-bit pixels are one whole byte and a rest of 2: keep is 0xC0, so the top two
        // bits come from the source and the low six stay as filled.
        if (const int rest = static_cast<int>(keepBits % 8)) {
            // A byte shared with pixels past the kept width: take only the kept bits.
            const auto keep = static_cast<std::uint8_t>(0xFF00 >> rest);
            dst[wholeBytes] = static_cast<std::uint8_t>((src[wholeBytes] & keep) | (dst[wholeBytes] & ~keep));
        }
    }
    return out;
}

}  // namespace

TBitmap::TBitmap() : m_data(emptyPicture(pf24bit)) {}

TBitmap::~TBitmap() = default;

int TBitmap::Width() const noexcept
{
    return m_data->width;
}

int TBitmap::Height() const noexcept
{
    return m_data->height;
}

void TBitmap::SetWidth(int width)
{
    if (width < 0)
        throw Exception("Invalid bitmap width");
    if (width == m_data->width)
        return;
    m_data = resized(*m_data, width, m_data->height);
    changed();
}

void TBitmap::SetHeight(int height)
{
    if (height < 0)
        throw Exception("Invalid bitmap height");
    if (height == m_data->height)
        return;
    m_data = resized(*m_data, m_data->width, height);
    changed();
}

TPixelFormat TBitmap::PixelFormat() const noexcept
{
    return m_data->format;
}

void TBitmap::SetPixelFormat(TPixelFormat format)
{
    if (format == pfDevice)
        format = pf24bit;  // our device is true colour
    if (format == pfCustom)
        throw Exception("Cannot set a custom pixel format");
    if (format == m_data->format)
        return;
    // There are no pixels to convert, but one size may still be set, such as width 100 with height
    // 0; resized carries both sizes over to the new format.
    if (Empty()) {
        auto data = emptyPicture(format);
        data = resized(*data, m_data->width, m_data->height);
        m_data = std::move(data);
    } else {
        m_data = convertPixelData(*m_data, format);
    }
    changed();
}

bool TBitmap::Empty() const noexcept
{
    return m_data->width == 0 || m_data->height == 0;
}

// The check for a shared picture runs here, not at each write through the pointer: ask for the row
// again once Assign or Pixels has shared the picture or a setter has replaced it.
std::uint8_t* TBitmap::ScanLine(int row)
{
    if (row < 0 || row >= m_data->height || m_data->width == 0)
        throw Exception("Scan line index out of range");
    return writable().row(row);
}

const std::uint8_t* TBitmap::ScanLine(int row) const
{
    if (row < 0 || row >= m_data->height || m_data->width == 0)
        throw Exception("Scan line index out of range");
    return m_data->row(row);
}

std::ptrdiff_t TBitmap::RowBytes() const noexcept
{
    return m_data->stride;
}

// A null source leaves an empty 24-bit bitmap; assigning a bitmap to itself does nothing and
// raises no event.
void TBitmap::Assign(const TBitmap* source)
{
    if (source == this)
        return;
    m_data = source ? source->m_data : emptyPicture(pf24bit);
    changed();
}

void TBitmap::LoadFromFile(const std::string& fileName)
{
    m_data = bmp::readFile(fileName);
    changed();
}

int TBitmap::MissingRows() const noexcept
{
    return m_data->missingRows;
}

void TBitmap::SaveToFile(const std::string& fileName) const
{
    bmp::writeFile(*m_data, fileName);
}

std::shared_ptr<const PixelData> TBitmap::Pixels() const noexcept
{
    return m_data;
}

void TBitmap::changed()
{
    if (OnChange)
        OnChange(this);
}

PixelData& TBitmap::writable()
{
    // Another bitmap or a painter still holds this picture: write to a copy.
    if (m_data.use_count() > 1)
        m_data = clonePixelData(*m_data);
    // The caller may now draw in rows recorded as black, so the record is dropped before the
    // pixels are handed out.
    m_data->blackRows = {};
    return *m_data;
}

}  // namespace classlib
