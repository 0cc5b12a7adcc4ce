#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "views/geometry.h"

namespace classlib {
class TBitmap;
}

// What the picture-open dialog's preview pane shows, kept apart from the widgets.
namespace classlib::preview {

// A picture as the pane reads it: its size and one pixel at a time as
// 0xAARRGGBB, so that painting touches only the pixels it shows.
struct Picture {
    Size size;
    std::function<std::uint32_t(int x, int y)> pixelAt;
};

// Reads the picture in a file; nothing when the file can't be shown.
using PictureReader = std::function<std::optional<Picture>(const std::string& path)>;

// Which reader a file name calls for.
enum class ReaderKind { bitmap, icon, metafile };

// Icons by .ico, metafiles by .emf and .wmf; every other name goes to the
// bitmap reader, which refuses what is not a bitmap.
ReaderKind readerFor(std::string_view path);

// `bitmap`'s current picture, shared, so later changes to the bitmap don't reach it.
Picture pictureOf(const TBitmap& bitmap);

// The size a picture is shown at, at most, in a window of size `room` that
// shows it as shownRect does: the picture's own when it fits, else scaled
// down with its aspect kept.
Size shownSize(Size picture, Size room);

// Reads the bitmap in `path` for showing at most as large as `room` allows
// (see shownSize): only the pixels a nearest-pixel sample of that size keeps
// are read, so the cost follows the room, not the file. The picture keeps its
// own size; pixelAt gives the sampled pixel nearest to the one asked for, and
// at the shown size, or for a picture that fits, exactly what stretching the
// whole picture shows. Nothing when the reader refuses the file or the picture is empty.
std::optional<Picture> readBitmapFile(const std::string& path, Size room);

// readBitmapFile for that room, as a reader.
PictureReader bitmapReader(Size room);

// The room when the widget set gives none: three quarters of a 3840 × 2160 screen,
// where the Preview window shows a picture at most at this size.
inline constexpr Size kDefaultRoom{2880, 1620};

// The largest rectangle of the picture's proportions that fits `box`, centred in
// it; small pictures are enlarged. Empty when either size is.
Rect fitRect(Size picture, Size box);

// Where the picture goes in `box` in a window for looking at it: at 1:1,
// centred, when it fits; otherwise as fitRect, scaled down with its aspect kept.
Rect shownRect(Size picture, Size box);

// Nearest-pixel scaling of `picture` to `target`: writes target.height rows of
// target.width words at `out`, rows `stride` words apart, reading one source
// pixel per word written.
void sampleScaled(const Picture& picture, Size target, std::uint32_t* out, std::ptrdiff_t stride);

// The pane's state: the selected file's picture, or nothing.
class PicturePreview {
public:
    static constexpr std::string_view kNoPictureCaption = "Picture:";
    static constexpr std::string_view kNoPictureText = "(None)";

    // Icons and metafiles need a reader from the widget side; without one they show nothing.
    explicit PicturePreview(PictureReader iconReader = {},
                            PictureReader bitmapReader = preview::bitmapReader(kDefaultRoom),
                            PictureReader metafileReader = {});

    // Shows the picture in `path`, or nothing when it can't be read. The path
    // already shown is not read again.
    void select(const std::string& path);
    void clear() noexcept
    {
        m_picture.reset();
        m_path.clear();
    }

    bool hasPicture() const noexcept { return m_picture.has_value(); }
    const Picture* picture() const noexcept { return m_picture ? &*m_picture : nullptr; }

    // The size as " (WxH)", leading space and all, when there is a picture;
    // "Picture:" when there is none.
    std::string caption() const;
    // What the picture area shows in place of a picture.
    std::string_view placeholder() const noexcept { return m_picture ? std::string_view{} : kNoPictureText; }
    // Where the picture goes in an area of size `box`.
    Rect imageRect(Size box) const;

private:
    PictureReader m_iconReader;
    PictureReader m_bitmapReader;
    PictureReader m_metafileReader;
    std::optional<Picture> m_picture;
    std::string m_path;  // of the picture shown
};

}  // namespace classlib::preview
