#pragma once

// Small metafiles written byte by byte: one rectangle of one colour filling the
// picture, so a test can tell the picture was drawn and at what size.

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace metafile_maker {

using Bytes = std::vector<std::uint8_t>;

inline void put16(Bytes& out, unsigned value)
{
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

inline void put32(Bytes& out, std::uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

inline std::uint32_t colorRef(std::uint32_t rgb)
{
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

// One rectangle of an enhanced metafile, in logical units, and its colour (0xRRGGBB).
struct Box {
    int left, top, right, bottom;
    std::uint32_t rgb;
};

// An enhanced metafile whose frame is `frameWidth` × `frameHeight` hundredths of
// a millimetre, drawn in `width` × `height` logical units: `boxes` in order.
inline Bytes enhanced(int frameWidth, int frameHeight, int width, int height, std::initializer_list<Box> boxes)
{
    Bytes out;
    std::uint32_t records = 0;
    const auto record = [&out, &records](std::uint32_t type, std::initializer_list<std::uint32_t> words) {
        put32(out, type);
        put32(out, static_cast<std::uint32_t>(8 + 4 * words.size()));
        for (std::uint32_t word : words)
            put32(out, word);
        ++records;
    };
    const auto u = [](int value) { return static_cast<std::uint32_t>(value); };
    constexpr std::uint32_t kSignature = 0x464D4520;  // " EMF"
    // Header: bounds, frame, signature, version, bytes and records (filled in
    // below), handles, no description or palette, a 1024 × 768 px, 320 × 240 mm
    // reference device, no pixel format, not OpenGL, the device in micrometres.
    record(1, {0, 0, u(width - 1), u(height - 1), 0, 0, u(frameWidth), u(frameHeight), kSignature, 0x10000,
               0, 0, 2, 0, 0, 0, 1024, 768, 320, 240, 0, 0, 0, 320000, 240000});
    record(9, {u(width), u(height)});   // SETWINDOWEXTEX
    record(11, {u(width), u(height)});  // SETVIEWPORTEXTEX
    record(37, {0x80000008});           // SELECTOBJECT: the stock null pen
    for (const Box& box : boxes) {
        record(39, {1, 0, colorRef(box.rgb), 0});                           // CREATEBRUSHINDIRECT: handle 1, solid
        record(37, {1});                                                    // SELECTOBJECT
        record(43, {u(box.left), u(box.top), u(box.right), u(box.bottom)});  // RECTANGLE
        record(37, {0x80000000});                                           // SELECTOBJECT: the stock white brush
        record(40, {1});                                                    // DELETEOBJECT
    }
    record(14, {0, 16, 20});  // EOF
    const auto patch = [&out](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    patch(48, static_cast<std::uint32_t>(out.size()));
    patch(52, records);
    return out;
}

// The same filled with `rgb` (0xRRGGBB) alone.
inline Bytes enhanced(int frameWidth, int frameHeight, int width, int height, std::uint32_t rgb)
{
    return enhanced(frameWidth, frameHeight, width, height, {{0, 0, width, height, rgb}});
}

// A placeable metafile whose box is `width` × `height` units at `unitsPerInch`,
// filled with `rgb` (0xRRGGBB).
inline Bytes placeable(int width, int height, int unitsPerInch, std::uint32_t rgb)
{
    Bytes records;
    const auto record = [&records](unsigned function, std::initializer_list<unsigned> words) {
        put32(records, static_cast<std::uint32_t>(3 + words.size()));
        put16(records, function);
        for (unsigned word : words)
            put16(records, word);
    };
    const auto w = static_cast<unsigned>(width);
    const auto h = static_cast<unsigned>(height);
    const std::uint32_t colour = colorRef(rgb);
    record(0x020B, {0, 0});                                            // SETWINDOWORG
    record(0x020C, {h, w});                                            // SETWINDOWEXT: y, x
    record(0x02FC, {0, colour & 0xFFFF, colour >> 16, 0});             // CREATEBRUSHINDIRECT: solid
    record(0x012D, {0});                                               // SELECTOBJECT
    record(0x02FA, {5, 0, 0, 0, 0});                                   // CREATEPENINDIRECT: null pen
    record(0x012D, {1});                                               // SELECTOBJECT
    record(0x041B, {h, w, 0, 0});                                      // RECTANGLE: bottom, right, top, left
    record(0x0000, {});                                                // EOF

    Bytes out;
    put32(out, 0x9AC6CDD7);
    put16(out, 0);  // no handle
    for (unsigned value : {0u, 0u, w, h})
        put16(out, value);
    put16(out, static_cast<unsigned>(unitsPerInch));
    put32(out, 0);
    unsigned checksum = 0;
    for (std::size_t i = 0; i < out.size(); i += 2)
        checksum ^= static_cast<unsigned>(out[i] | out[i + 1] << 8);
    put16(out, checksum);
    // The header: on disk, 9 words, version 3, its size in words, two objects,
    // the largest record, no parameters.
    put16(out, 1);
    put16(out, 9);
    put16(out, 0x0300);
    put32(out, static_cast<std::uint32_t>(9 + records.size() / 2));
    put16(out, 2);
    put32(out, 8);
    put16(out, 0);
    out.insert(out.end(), records.begin(), records.end());
    return out;
}

}  // namespace metafile_maker
