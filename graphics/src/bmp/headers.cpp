#include "bmp/headers.h"

#include <algorithm>
#include <limits>
#include <string>

#include "bmp/byte_reader.h"
#include "bmp/masks.h"
#include "graphics/exception.h"
#include "pixel_buffer.h"

namespace classlib::bmp {

namespace {

struct InfoHeader {
    std::uint32_t size = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t planes = 0;
    std::uint16_t bitsPerPixel = 0;
    std::uint32_t compression = kRgb;
    std::uint32_t coloursUsed = 0;
    std::uint32_t masks[4] = {};  // red, green, blue, alpha
    bool masksInHeader = false;
    bool alphaInHeader = false;
    bool core = false;
    bool os2 = false;
};

void readCore(ByteReader& in, InfoHeader& h)
{
    h.core = true;
    // Core sizes are unsigned: such pictures are always stored bottom-up.
    h.width = in.u16le();
    h.height = in.u16le();
    h.planes = in.u16le();
    h.bitsPerPixel = in.u16le();
}

// The fields shared by the 40-byte header and the OS/2 2.x family, in a header
// of `size` bytes; an OS/2 header may stop after any of them, and the rest count as 0.
void readInfo(ByteReader& in, InfoHeader& h, std::uint32_t size)
{
    std::size_t left = size - 4;
    const auto field = [&](std::size_t bytes, auto read) -> std::uint32_t {
        if (left < bytes)
            return 0;
        left -= bytes;
        return read();
    };
    const auto u16 = [&] { return std::uint32_t{in.u16le()}; };
    const auto u32 = [&] { return in.u32le(); };
    h.width = static_cast<std::int32_t>(field(4, u32));
    h.height = static_cast<std::int32_t>(field(4, u32));
    h.planes = static_cast<std::uint16_t>(field(2, u16));
    h.bitsPerPixel = static_cast<std::uint16_t>(field(2, u16));
    h.compression = field(4, u32);
    field(4, u32);  // image size: our own sizes are the ones we trust
    field(4, u32);  // horizontal resolution
    field(4, u32);  // vertical resolution
    h.coloursUsed = field(4, u32);
    field(4, u32);  // important colours
    in.skip(left);  // OS/2 extras: units, halftoning, colour encoding
}

void readV2(ByteReader& in, InfoHeader& h)
{
    readInfo(in, h, kInfoHeader);
    for (int i = 0; i < 3; ++i)
        h.masks[i] = in.u32le();
    h.masksInHeader = true;
}

void readV3(ByteReader& in, InfoHeader& h)
{
    readV2(in, h);
    h.masks[3] = in.u32le();
    h.alphaInHeader = true;
}

// V4 and V5 add colour space, gamma and profile fields, none of which change the pixels.
void readV4(ByteReader& in, InfoHeader& h)
{
    readV3(in, h);
    in.skip(h.size - kV3Header);
}

InfoHeader readInfoHeader(ByteReader& in)
{
    InfoHeader h;
    h.size = in.u32le();
    switch (h.size) {
    case kCoreHeader: readCore(in, h); break;
    case kInfoHeader: readInfo(in, h, h.size); break;
    case kV2Header: readV2(in, h); break;
    case kV3Header: readV3(in, h); break;
    case kV4Header:
    case kV5Header: readV4(in, h); break;
    default:
        if (h.size < kOs2MinHeader || h.size > kOs2MaxHeader)
            throw Exception("unsupported header size " + std::to_string(h.size));
        h.os2 = true;
        readInfo(in, h, h.size);
        break;
    }
    return h;
}

void checkMasks(const std::uint32_t* masks, int count, int bitsPerPixel)
{
    std::uint32_t seen = 0;
    for (int i = 0; i < count; ++i) {
        if (bitsPerPixel == 16 && masks[i] > 0xFFFF)
            throw Exception("bit field mask outside the pixel");
        if (!contiguous(masks[i]))
            throw Exception("broken bit field mask");
        if (seen & masks[i])
            throw Exception("overlapping bit field masks");
        seen |= masks[i];
    }
}

Coding codingOf(const InfoHeader& h)
{
    const std::uint32_t c = h.compression;
    const int bpp = h.bitsPerPixel;
    if (c == kRgb)
        return bpp <= 8 ? Coding::standard : Coding::masks;
    if (c == kRle8 && bpp == 8)
        return Coding::rle8;
    if (c == kRle4 && bpp == 4)
        return Coding::rle4;
    if (!h.os2 && (c == kBitFields || c == kAlphaBitFields) && (bpp == 16 || bpp == 32))
        return Coding::masks;
    throw Exception("compression " + std::to_string(c) + " does not fit " + std::to_string(bpp) +
                    " bits per pixel");
}

// Huffman, 24-bit RLE, embedded JPEG or PNG and the CMYK codings are refused
// before the depth is looked at: JPEG and PNG files give a depth of 0.
void checkCompression(const InfoHeader& h)
{
    const std::uint32_t c = h.compression;
    const bool known = c == kRgb || c == kRle8 || c == kRle4 ||
                       (!h.os2 && (c == kBitFields || c == kAlphaBitFields));
    if (!known)
        throw Exception("unsupported compression " + std::to_string(c));
}

}  // namespace

Layout readLayout(std::span<const std::byte> file, std::uint64_t fileSize)
{
    if (fileSize < kFileHeaderSize || file.size() < kFileHeaderSize)
        throw Exception("file too short for a bitmap");
    ByteReader in(file, "bitmap header cut short");
    if (in.u8() != 'B' || in.u8() != 'M')
        throw Exception("not a bitmap file");
    in.skip(8);  // file size and reserved fields: often wrong, never needed
    const std::uint32_t dataOffset = in.u32le();

    const InfoHeader h = readInfoHeader(in);
    if (h.planes != 1)
        throw Exception("plane count " + std::to_string(h.planes) + " is not 1");
    checkCompression(h);
    const int bpp = h.bitsPerPixel;
    if (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        throw Exception("unsupported bit depth " + std::to_string(bpp));
    if (h.width < 1)
        throw Exception("invalid width " + std::to_string(h.width));
    if (h.height == 0 || h.height == std::numeric_limits<std::int32_t>::min())
        throw Exception("invalid height " + std::to_string(h.height));

    Layout layout;
    layout.width = h.width;
    layout.height = h.height < 0 ? -h.height : h.height;
    layout.topDown = h.height < 0;
    layout.bitsPerPixel = bpp;
    layout.coding = codingOf(h);
    // Checked before anything is allocated, so a tiny file cannot ask for gigabytes.
    if (!pixelsFit(layout.width, layout.height, 24))
        throw Exception("picture too large: " + std::to_string(layout.width) + " x " +
                        std::to_string(layout.height) + " pixels");

    if (layout.coding == Coding::masks) {
        std::uint32_t masks[4] = {};
        int count = 3;
        if (h.compression == kRgb && bpp == 16) {
            masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
        } else if (h.compression == kRgb) {
            masks[0] = 0xFF0000, masks[1] = 0x00FF00, masks[2] = 0x0000FF;
        } else if (h.masksInHeader) {
            std::copy_n(h.masks, 4, masks);
            count = h.alphaInHeader ? 4 : 3;
        } else {
            count = h.compression == kAlphaBitFields ? 4 : 3;
            for (int i = 0; i < count; ++i)
                masks[i] = in.u32le();
        }
        checkMasks(masks, count, bpp);
        layout.redMask = masks[0];
        layout.greenMask = masks[1];
        layout.blueMask = masks[2];
    }

    // The colour table: all 2^bits entries for indexed pictures, entries the file
    // lacks staying black; an optional one for deeper pictures is only skipped.
    const std::uint64_t entrySize = h.core ? 3 : 4;
    const std::uint64_t tableStart = in.position();
    std::uint64_t entries = h.coloursUsed;
    if (bpp <= 8) {
        const std::uint64_t full = std::uint64_t{1} << bpp;
        // A core header has no colours-used field, and a count out of range
        // (often -1) says nothing: a data offset inside the full table is then
        // the only sign of a shorter one. A valid count is kept even so: files
        // whose offset points into their own table read right only that way.
        const bool counted = !h.core && entries >= 1 && entries <= full;
        if (!counted)
            entries = full;
        if (!counted && dataOffset > tableStart && dataOffset < tableStart + full * entrySize)
            entries = (dataOffset - tableStart) / entrySize;
        layout.palette.assign(full, 0);
        const std::uint64_t present = std::min<std::uint64_t>(entries, in.remaining() / entrySize);
        for (std::uint64_t i = 0; i < present; ++i) {
            const std::uint32_t blue = in.u8(), green = in.u8(), red = in.u8();
            if (!h.core)
                in.u8();
            layout.palette[i] = red << 16 | green << 8 | blue;
        }
        entries -= present;
    }
    const std::uint64_t tableEnd = in.position() + entries * entrySize;
    // A deeper picture's table that would run past the end of the file has a
    // count out of range: the pixels can still be found through the data offset.
    const std::uint64_t earliest = bpp > 8 && tableEnd > fileSize ? tableStart : tableEnd;

    // The data offset is often the only way past a gap after the table; when it
    // points into the headers or past the file it is wrong, and the pixels
    // follow the table.
    const std::uint64_t start = dataOffset >= earliest && dataOffset < fileSize ? dataOffset : tableEnd;
    layout.pixelOffset = std::min(start, fileSize);
    return layout;
}

}  // namespace classlib::bmp
