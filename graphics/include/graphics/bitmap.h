#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "graphics/object.h"

namespace classlib {

enum class TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
using enum TPixelFormat;

struct PixelData;  // the shared picture behind a TBitmap (graphics/src/pixel_data.h)

// A device-independent bitmap. Rows are counted from the top and padded to a
// multiple of four bytes. Copies made by Assign share one picture until one of
// them writes through ScanLine.
class TBitmap : public TObject {
public:
    TBitmap();
    ~TBitmap() override;

    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    int Width() const noexcept;
    int Height() const noexcept;
    // Resizing keeps the pixel format and the pixels that still fit; new pixels are black.
    void SetWidth(int width);
    void SetHeight(int height);

    // The format the picture is held in. A loaded file keeps its own: pf1bit,
    // pf4bit, pf8bit (with its palette), pf15bit (5-5-5), pf16bit (5-6-5),
    // pf24bit, pf32bit (8-8-8 and an unused byte), and pfCustom for the rest
    // (2-bit palettes, other bit-field masks). A new bitmap is pf24bit.
    TPixelFormat PixelFormat() const noexcept;
    // Converts the picture in place, keeping its colours; narrow channels widen
    // by bit replication. Converting a non-empty picture to a palette format
    // is not supported (Exception); pfDevice means pf24bit.
    void SetPixelFormat(TPixelFormat format);

    bool Empty() const noexcept;

    // The bytes of row `row`, 0 being the top row. The writable form makes the
    // picture private to this bitmap first.
    std::uint8_t* ScanLine(int row);
    const std::uint8_t* ScanLine(int row) const;
    // Distance in bytes from one row to the next (a multiple of four).
    std::ptrdiff_t RowBytes() const noexcept;

    // Takes `source`'s picture, shared; a null source empties this bitmap.
    void Assign(const TBitmap* source);

    // Reads a Windows bitmap file; throws Exception when it can't. A file whose
    // pixel data ends early is read as far as it goes, the rest black.
    void LoadFromFile(const std::string& fileName);
    // How many of the loaded picture's rows its file's pixel data ended before:
    // 0 for a whole file, and once the picture is resized or converted to
    // another format.
    int MissingRows() const noexcept;
    // Writes the picture, in its own pixel format, as a Windows bitmap file.
    // Any file already there is replaced only once the new one is whole; on
    // failure it is left as it was and an Exception names the file and the reason.
    void SaveToFile(const std::string& fileName) const;

    // Called after the picture changed through Assign, LoadFromFile, a new size or format.
    TNotifyEvent OnChange;

    // The current picture, shared and read-only, for painting.
    std::shared_ptr<const PixelData> Pixels() const noexcept;

private:
    void changed();
    PixelData& writable();

    std::shared_ptr<PixelData> m_data;
};

}  // namespace classlib
