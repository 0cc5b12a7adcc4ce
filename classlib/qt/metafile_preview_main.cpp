// quillmere-metafile-preview FILE PPI LARGEST: draws a metafile for the open
// dialog's pane. It runs as a process of its own, started by the pane for each
// metafile and held to limits of memory, processor time and output: libemf2svg
// and libwmf are C parsers of a complicated binary format, and a hostile file
// that crashes or runs away in them must not take the program along.
//
// FILE is an enhanced metafile or a Windows metafile (placeable or not), found
// by its contents. The picture's size is worked out at PPI pixels per inch; it
// is drawn no larger than LARGEST pixels either way, keeping its aspect.
//
// Writes "QMF1", then the picture's width and height, then the drawn width and
// height (32-bit little-endian each), then the drawn pixels, rows from the top,
// 0xAARRGGBB words; nothing and exit status 1 when the file can't be drawn.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/gd.h>

namespace {

// Larger files are refused unread: far beyond any picture one previews.
constexpr std::streamoff kMaxFileBytes = 64 << 20;
// The SVG made from a file, refused past this before Qt parses it.
constexpr std::size_t kMaxSvgBytes = 256 << 20;

struct Size {
    long long width = 0;
    long long height = 0;
};

// A metafile drawn, and the picture's size in pixels.
struct Drawn {
    QImage image;
    Size size;
};

std::uint32_t le32(const std::vector<unsigned char>& bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// The drawn size: the picture's, shrunk to `largest` either way.
Size drawnSize(Size size, int largest)
{
    const long long longer = std::max(size.width, size.height);
    if (longer <= largest)
        return size;
    const double shrink = double(largest) / double(longer);
    return {std::max(1LL, std::llround(double(size.width) * shrink)),
            std::max(1LL, std::llround(double(size.height) * shrink))};
}

bool isEnhanced(const std::vector<unsigned char>& bytes)
{
    return bytes.size() >= 88 && le32(bytes, 0) == 1 && le32(bytes, 40) == 0x464D4520;  // " EMF"
}

// Through libemf2svg's SVG, drawn by Qt SVG with smoothed edges.
std::optional<Drawn> drawEnhanced(std::vector<unsigned char>& bytes, int ppi, int largest)
{
    // The frame, in hundredths of a millimetre, sets the picture's size on a screen.
    const auto frame = [&](std::size_t at) { return static_cast<long long>(static_cast<std::int32_t>(le32(bytes, at))); };
    const Size size{std::llround(double(frame(32) - frame(24)) * ppi / 2540.0),
                    std::llround(double(frame(36) - frame(28)) * ppi / 2540.0)};
    if (size.width <= 0 || size.height <= 0)
        return std::nullopt;
    const Size drawn = drawnSize(size, largest);
    char noNamespace[] = "";
    generatorOptions options{};
    options.nameSpace = noNamespace;
    options.verbose = false;
    options.emfplus = true;
    options.svgDelimiter = true;
    options.imgWidth = double(drawn.width);
    options.imgHeight = double(drawn.height);
    char* svg = nullptr;
    std::size_t length = 0;
    const int done = emf2svg(reinterpret_cast<char*>(bytes.data()), bytes.size(), &svg, &length, &options);
    QByteArray text;
    if (done && svg && length > 0 && length <= kMaxSvgBytes)
        text = QByteArray(svg, static_cast<qsizetype>(length));
    std::free(svg);
    if (text.isEmpty())
        return std::nullopt;
    QSvgRenderer renderer(text);
    if (!renderer.isValid())
        return std::nullopt;
    QImage image(static_cast<int>(drawn.width), static_cast<int>(drawn.height), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        renderer.render(&painter, QRectF(0, 0, image.width(), image.height()));
    }
    return Drawn{image, size};
}

// The drawing device's PNG, gathered as it is written.
int gather(void* context, char* buffer, int length)
{
    static_cast<QByteArray*>(context)->append(buffer, length);
    return length;
}

// Through libwmf's own drawing device, which keeps every colour exact; its SVG
// device names each colour by the nearest of the X11 colour names instead.
std::optional<Drawn> drawWindows(std::vector<unsigned char>& bytes, int ppi, int largest)
{
    wmfAPI_Options options{};
    options.function = wmf_gd_function;
    wmfAPI* api = nullptr;
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    if (wmf_api_create(&api, flags, &options) != wmf_E_None) {
        if (api)
            wmf_api_destroy(api);
        return std::nullopt;
    }
    std::optional<Drawn> result;
    wmfD_Rect box{};
    unsigned int width = 0, height = 0;
    if (wmf_mem_open(api, bytes.data(), static_cast<long>(bytes.size())) == wmf_E_None &&
        wmf_scan(api, 0, &box) == wmf_E_None && wmf_display_size(api, &width, &height, ppi, ppi) == wmf_E_None &&
        width > 0 && height > 0) {
        const Size size{width, height};
        const Size drawn = drawnSize(size, largest);
        QByteArray png;
        wmf_gd_t* device = WMF_GD_GetData(api);
        device->type = wmf_gd_png;
        device->flags |= WMF_GD_OUTPUT_MEMORY | WMF_GD_OWN_BUFFER;
        device->sink.context = &png;
        device->sink.function = gather;
        device->bbox = box;
        device->width = static_cast<unsigned int>(drawn.width);
        device->height = static_cast<unsigned int>(drawn.height);
        if (wmf_play(api, 0, &box) == wmf_E_None) {
            const QImage image = QImage::fromData(png, "PNG");
            if (image.width() == drawn.width && image.height() == drawn.height)
                result = Drawn{image, size};
        }
    }
    wmf_api_destroy(api);
    return result;
}

void put32(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(value >> (8 * i)));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const int ppi = std::atoi(argv[2]);
    const int largest = std::atoi(argv[3]);
    if (ppi <= 0 || ppi > 10000 || largest <= 0 || largest > 4096)
        return 2;

    std::ifstream file(argv[1], std::ios::binary | std::ios::ate);
    if (!file)
        return 1;
    const std::streamoff fileSize = file.tellg();
    if (fileSize <= 0 || fileSize > kMaxFileBytes)
        return 1;
    file.seekg(0);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

    // Text in the pictures needs Qt's fonts, and those a GUI application; no
    // window is ever shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const std::optional<Drawn> drawn =
        isEnhanced(bytes) ? drawEnhanced(bytes, ppi, largest) : drawWindows(bytes, ppi, largest);
    if (!drawn || drawn->size.width > INT32_MAX || drawn->size.height > INT32_MAX)
        return 1;
    const QImage image = drawn->image.convertToFormat(QImage::Format_ARGB32);

    std::string out = "QMF1";
    for (long long value : {drawn->size.width, drawn->size.height, static_cast<long long>(image.width()),
                            static_cast<long long>(image.height())})
        put32(out, static_cast<std::uint32_t>(value));
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            put32(out, row[x]);
    }
    return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() && std::fflush(stdout) == 0 ? 0 : 1;
}
