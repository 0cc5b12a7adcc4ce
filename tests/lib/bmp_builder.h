#pragma once

// Writes bitmap files for tests and fuzz seeds: any header size, depth, coding,
// row order, masks, palette and placement of the pixel data.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace testing_bmp {

struct BmpBuilder {
    std::uint32_t headerSize = 40;  // 12, 16 to 64, 40, 52, 56, 108 or 124
    std::int32_t width = 1;
    std::int32_t height = 1;  // negative for top-down
    std::uint16_t planes = 1;
    std::uint16_t bitsPerPixel = 24;
    std::uint32_t compression = 0;
    std::uint32_t coloursUsed = 0;
    std::array<std::uint32_t, 4> masks{};  // red, green, blue, alpha
    std::vector<std::uint32_t> palette;    // 0xRRGGBB
    std::size_t gap = 0;                   // bytes between the colour table and the pixels
    std::optional<std::uint32_t> dataOffset;  // the field as written; the true offset when unset
    std::vector<std::uint8_t> pixels;      // the pixel data as stored

    // Stores `values` (one per pixel, rows from the top) as padded rows in the
    // file's order: palette indices up to 8 bits, 0xRRGGBB for 24, words for 16 and 32.
    BmpBuilder& rows(const std::vector<std::vector<std::uint32_t>>& values)
    {
        pixels.clear();
        const std::size_t count = values.size();
        for (std::size_t n = 0; n < count; ++n) {
            const auto& row = values[height < 0 ? n : count - 1 - n];
            std::vector<std::uint8_t> bytes;
            std::uint32_t acc = 0;
            int accBits = 0;
            for (const std::uint32_t v : row) {
                if (bitsPerPixel < 8) {
                    acc = acc << bitsPerPixel | v;
                    accBits += bitsPerPixel;
                    if (accBits == 8) {
                        bytes.push_back(static_cast<std::uint8_t>(acc));
                        acc = 0;
                        accBits = 0;
                    }
                } else {
                    for (int b = 0; b < bitsPerPixel / 8; ++b)
                        bytes.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
                }
            }
            if (accBits > 0)
                bytes.push_back(static_cast<std::uint8_t>(acc << (8 - accBits)));
            while (bytes.size() % 4 != 0)
                bytes.push_back(0);
            pixels.insert(pixels.end(), bytes.begin(), bytes.end());
        }
        return *this;
    }

    std::vector<std::uint8_t> build() const
    {
        std::vector<std::uint8_t> info;
        if (headerSize == 12) {
            put32(info, 12);
            put16(info, static_cast<std::uint16_t>(width));
            put16(info, static_cast<std::uint16_t>(height));
            put16(info, planes);
            put16(info, bitsPerPixel);
        } else {
            put32(info, headerSize);
            put32(info, static_cast<std::uint32_t>(width));
            put32(info, static_cast<std::uint32_t>(height));
            put16(info, planes);
            put16(info, bitsPerPixel);
            put32(info, compression);
            put32(info, static_cast<std::uint32_t>(pixels.size()));
            put32(info, 2835);
            put32(info, 2835);
            put32(info, coloursUsed);
            put32(info, 0);
            const bool windows = headerSize == 52 || headerSize == 56 || headerSize >= 108;
            for (int i = 0; i < 4 && windows; ++i)
                put32(info, masks[static_cast<std::size_t>(i)]);
            info.resize(headerSize);
        }
        if (headerSize == 40 && (compression == 3 || compression == 6))
            for (int i = 0; i < (compression == 6 ? 4 : 3); ++i)
                put32(info, masks[static_cast<std::size_t>(i)]);
        for (const std::uint32_t c : palette) {
            info.push_back(static_cast<std::uint8_t>(c));
            info.push_back(static_cast<std::uint8_t>(c >> 8));
            info.push_back(static_cast<std::uint8_t>(c >> 16));
            if (headerSize != 12)
                info.push_back(0);
        }
        info.resize(info.size() + gap, 0xEE);

        std::vector<std::uint8_t> file{'B', 'M'};
        const auto offset = static_cast<std::uint32_t>(14 + info.size());
        put32(file, static_cast<std::uint32_t>(offset + pixels.size()));
        put32(file, 0);
        put32(file, dataOffset.value_or(offset));
        file.insert(file.end(), info.begin(), info.end());
        file.insert(file.end(), pixels.begin(), pixels.end());
        return file;
    }

    static void put16(std::vector<std::uint8_t>& out, std::uint16_t v)
    {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    static void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
    {
        put16(out, static_cast<std::uint16_t>(v));
        put16(out, static_cast<std::uint16_t>(v >> 16));
    }
};

// Pixel values that differ from their neighbours, each below `modulo`; rows from the top.
inline std::vector<std::vector<std::uint32_t>> pattern(int width, int height, std::uint32_t modulo)
{
    std::vector<std::vector<std::uint32_t>> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rows[static_cast<std::size_t>(y)].push_back(static_cast<std::uint32_t>(x * 5 + y * 3 + x * y) % modulo);
    return rows;
}

// `count` distinct 0xRRGGBB palette entries, none of them black.
inline std::vector<std::uint32_t> testPalette(int count)
{
    std::vector<std::uint32_t> palette;
    for (int i = 0; i < count; ++i)
        palette.push_back(static_cast<std::uint32_t>(0x102030 + i * 0x010305) & 0xFFFFFF);
    return palette;
}

}  // namespace testing_bmp
