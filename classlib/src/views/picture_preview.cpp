/*
 * Chooses a reader by a file name's ending, samples bitmaps down to the room they are shown in,
 * and works out where a picture goes in its area. Reading takes its sample size from shownRect,
 * the same arithmetic that places the picture, so sample and display agree. Each Picture carries a
 * function that shares ownership of its pixels, so it outlives the bitmap or reader it came from.
 * PicturePreview ties this together, holding one selected picture or none.
 */
#include "views/picture_preview.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "bmp/reader.h"
#include "graphics/bitmap.h"
#include "pixel_data.h"
#include "stretch.h"

namespace classlib::preview {

namespace {

bool endsWithNoCase(std::string_view text, std::string_view suffix)
{
    // Without this check a name shorter than the suffix would put the start iterator before the
    // text.
    if (text.size() < suffix.size())
        return false;
    return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) {
                          // tolower is defined only for unsigned char values and EOF, so a plain
                          // negative char from a non-ASCII name must be cast first.
                          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                      });
}

}  // namespace

ReaderKind readerFor(std::string_view path)
{
    if (endsWithNoCase(path, ".ico"))
        return ReaderKind::icon;
    if (endsWithNoCase(path, ".emf") || endsWithNoCase(path, ".wmf"))
        return ReaderKind::metafile;
    return ReaderKind::bitmap;
}

Picture pictureOf(const TBitmap& bitmap)
{
    std::shared_ptr<const PixelData> pixels = bitmap.Pixels();
    // The size is copied out before the pointer is moved into the lambda below. The bitmap must
    // hold pixels, since they are read here at once.
    const Size size{pixels->width, pixels->height};
    return {size, [pixels = std::move(pixels)](int x, int y) { return 0xFF000000u | pixelRgb(*pixels, x, y); }};
}

Size shownSize(Size picture, Size room)
{
    const Rect shown = shownRect(picture, room);
    return {shown.width, shown.height};
}

std::optional<Picture> readBitmapFile(const std::string& path, Size room)
{
    bmp::Sample sample;
    try {
        // The reader passes the file's own size and gets back the size to sample at. A 6000 x 4000
        // picture in a room of 2880 x 1620 is sampled at 2430 x 1620.
        sample = bmp::sampleFile(path, [room](std::int32_t width, std::int32_t height) {
            const Size shown = shownSize({width, height}, room);
            return std::pair{shown.width, shown.height};
        });
    } catch (const std::exception&) {
        // Any failure, a refused file or one too large to hold, just means nothing to show.
        return std::nullopt;
    }
    if (sample.width <= 0 || sample.height <= 0 || !sample.pixels)
        return std::nullopt;
    const Size size{sample.width, sample.height};
    // std::function needs a copyable callable, hence the shared pointer; copies of the Picture
    // share one sample. Callers ask in the picture's full coordinates, which are mapped onto the
    // smaller sample.
    return Picture{size, [size, pixels = std::shared_ptr<const PixelData>(std::move(sample.pixels))](int x, int y) {
                       // The sample pixel whose span of the picture holds the centre of (x, y).
                       const std::int32_t sx = nearestSource(x, size.width, pixels->width);
                       const std::int32_t sy = nearestSource(y, size.height, pixels->height);
                       return 0xFF000000u | pixelRgb(*pixels, sx, sy);
                   }};
}

PictureReader bitmapReader(Size room)
{
    return [room](const std::string& path) { return readBitmapFile(path, room); };
}

Rect fitRect(Size picture, Size box)
{
    if (picture.width <= 0 || picture.height <= 0 || box.width <= 0 || box.height <= 0)
        return {};
    // 64-bit, because the products of two int sizes below can overflow 32 bits.
    const std::int64_t pw = picture.width, ph = picture.height;
    std::int64_t w = box.width, h = box.height;
    // Compares the proportions by cross-multiplying, which avoids rounding. The tighter side takes
    // the box's full length and the other is rounded to nearest, but never below 1, so a very thin
    // picture stays visible. For 400 x 100 in 200 x 200, 80000 > 20000, so the height is (20000 +
    // 200) / 400 = 50 and the top is 75.
    if (pw * box.height > ph * box.width)
        h = std::max<std::int64_t>(1, (ph * box.width + pw / 2) / pw);
    else
        w = std::max<std::int64_t>(1, (pw * box.height + ph / 2) / ph);
    return {static_cast<int>((box.width - w) / 2), static_cast<int>((box.height - h) / 2), static_cast<int>(w),
            static_cast<int>(h)};
}

Rect shownRect(Size picture, Size box)
{
    // One side too long is enough to scale down; past this point the box is at least as large both
    // ways, so the margins can't be negative.
    if (picture.width > box.width || picture.height > box.height)
        return fitRect(picture, box);
    if (picture.width <= 0 || picture.height <= 0)
        return {};
    return {(box.width - picture.width) / 2, (box.height - picture.height) / 2, picture.width, picture.height};
}

void sampleScaled(const Picture& picture, Size target, std::uint32_t* out, std::ptrdiff_t stride)
{
    // Nothing is written to the output when either size is empty.
    if (target.width <= 0 || target.height <= 0 || picture.size.width <= 0 || picture.size.height <= 0)
        return;
    // The source column for each target x is the same in every row, so it is worked out once.
    std::vector<int> columns(static_cast<std::size_t>(target.width));
    for (int x = 0; x < target.width; ++x)
        columns[static_cast<std::size_t>(x)] = nearestSource(x, target.width, picture.size.width);
    for (int y = 0; y < target.height; ++y) {
        const int sy = nearestSource(y, target.height, picture.size.height);
        // The stride counts words, not bytes, and may exceed the target width where rows are
        // padded.
        std::uint32_t* row = out + y * stride;
        for (int x = 0; x < target.width; ++x)
            row[x] = picture.pixelAt(columns[static_cast<std::size_t>(x)], sy);
    }
}

PicturePreview::PicturePreview(PictureReader iconReader, PictureReader bitmapReader, PictureReader metafileReader)
    : m_iconReader(std::move(iconReader)),
      m_bitmapReader(std::move(bitmapReader)),
      m_metafileReader(std::move(metafileReader))
{
}

void PicturePreview::select(const std::string& path)
{
    // Only a path whose picture was read is skipped; one that failed is tried again.
    if (m_picture && path == m_path)
        return;
    // The old picture goes before the read, so a failed one leaves the pane empty instead of
    // showing the previous file.
    clear();
    const PictureReader* reader = nullptr;
    switch (readerFor(path)) {
    case ReaderKind::bitmap: reader = &m_bitmapReader; break;
    case ReaderKind::icon: reader = &m_iconReader; break;
    case ReaderKind::metafile: reader = &m_metafileReader; break;
    }
    // Calling an empty std::function would throw, so a kind without a reader just leaves no
    // picture.
    if (reader && *reader) {
        m_picture = (*reader)(path);
        // A picture kept here has a positive size and a callable pixelAt, which later users can
        // rely on.
        if (m_picture && (m_picture->size.width <= 0 || m_picture->size.height <= 0 || !m_picture->pixelAt))
            m_picture.reset();
    }
    if (m_picture)
        m_path = path;
}

std::string PicturePreview::caption() const
{
    if (!m_picture)
        return std::string(kNoPictureCaption);
    return " (" + std::to_string(m_picture->size.width) + "x" + std::to_string(m_picture->size.height) + ")";
}

Rect PicturePreview::imageRect(Size box) const
{
    // Uses fitRect, so unlike shownRect a small picture is enlarged to fill the area.
    return m_picture ? fitRect(m_picture->size, box) : Rect{};
}

}  // namespace classlib::preview
