/*
 * Walks a span of bytes front to back, each read checking its length with need() before it touches
 * a byte or advances, so a read that throws leaves the position unchanged.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "graphics/exception.h"

namespace classlib::bmp {

// Little-endian reads over a byte span; every read past the end throws
// Exception with the text given at construction.
class ByteReader {
public:
    ByteReader(std::span<const std::byte> bytes, const char* underrun) noexcept
        : m_bytes(bytes), m_underrun(underrun)
    {
    }

    std::size_t position() const noexcept { return m_pos; }
    std::size_t remaining() const noexcept { return m_bytes.size() - m_pos; }

    std::uint8_t u8()
    {
        need(1);
        return static_cast<std::uint8_t>(m_bytes[m_pos++]);
    }

    std::uint16_t u16le()
    {
        need(2);
        const auto v = static_cast<std::uint16_t>(byteAt(0) | byteAt(1) << 8);
        m_pos += 2;
        return v;
    }

    std::uint32_t u32le()
    {
        need(4);
        // The bytes 0x36 0x04 0x00 0x00 give 0x436, or 1078.
        const std::uint32_t v = byteAt(0) | byteAt(1) << 8 | byteAt(2) << 16 | std::uint32_t{byteAt(3)} << 24;
        m_pos += 4;
        return v;
    }


    void skip(std::size_t count)
    {
        need(count);
        m_pos += count;
    }

private:
    // Comparing with what remains avoids m_pos + count, which could wrap for a huge count; m_pos
    // never passes the end, so remaining() can't wrap either.
    void need(std::size_t count) const
    {
        if (count > remaining())
            throw Exception(m_underrun);
    }
    std::uint32_t byteAt(std::size_t i) const noexcept { return static_cast<std::uint8_t>(m_bytes[m_pos + i]); }

    // Borrowed, as is the text below: both must outlive the reader.
    std::span<const std::byte> m_bytes;
    const char* m_underrun;
    std::size_t m_pos = 0;
};

}  // namespace classlib::bmp
