#pragma once

// What the reader's tests share, stage by stage: decoding built files, reading
// back their colours, two small pictures, and a fixture that writes files.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bmp/reader.h"
#include "bmp_builder.h"
#include "pixel_data.h"

namespace testing_bmp {

using Rows = std::vector<std::vector<std::uint32_t>>;

inline std::shared_ptr<classlib::PixelData> decodeBytes(const std::vector<std::uint8_t>& bytes)
{
    return classlib::bmp::decode({reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()});
}

// Every pixel as 0xRRGGBB, rows from the top.
inline Rows colours(const classlib::PixelData& data)
{
    Rows out(static_cast<std::size_t>(data.height));
    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
            out[static_cast<std::size_t>(y)].push_back(classlib::pixelRgb(data, x, y));
    return out;
}

Rows mapRows(const Rows& rows, auto f)
{
    Rows out = rows;
    for (auto& row : out)
        for (auto& v : row)
            v = f(v);
    return out;
}

inline BmpBuilder small8()
{
    BmpBuilder b;
    b.width = 3;
    b.height = 2;
    b.bitsPerPixel = 8;
    b.palette = testPalette(4);
    b.coloursUsed = 4;
    b.rows(pattern(3, 2, 4));
    return b;
}

// A 1 × 1 run-length picture whose one code draws index 3.
inline BmpBuilder onePixelRle()
{
    BmpBuilder b;
    b.bitsPerPixel = 8;
    b.compression = 1;
    b.palette = testPalette(4);
    b.coloursUsed = 4;
    b.pixels = {1, 3};
    return b;
}

// Writes bitmap files for the reader to read by name, one per test.
class LoadTest : public ::testing::Test {
protected:
    void TearDown() override { std::remove(m_path.c_str()); }

    const std::string& write(const std::vector<std::uint8_t>& bytes)
    {
        std::ofstream out(m_path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return m_path;
    }

    std::string m_path = ::testing::TempDir() + "bmp_reader_test_" +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".bmp";
};

}  // namespace testing_bmp
