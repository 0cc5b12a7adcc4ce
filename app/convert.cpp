// quillmere-convert: the program's Open and Convert for build scripts. Reads a
// bitmap with the program's reader, cuts it to 5-6-5 with its colour core, and
// writes the words as a bitmap, C source or header, or raw words. On failure it
// writes nothing, says why in one line on standard error and exits non-zero.

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <colour/picture.h>
#include <graphics/bitmap.h>
#include <graphics/exception.h>
#include <graphics/pixel_memory.h>
#include <graphics/word_file.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

constexpr const char* kUsage =
    "Usage: quillmere-convert [--format FORMAT] [--name SYMBOL] INPUT.bmp OUTPUT\n"
    "Cuts a bitmap's colours to 16-bit 5-6-5 RGB, as Quillmere does, and writes the words.\n"
    "\n"
    "  --format FORMAT  bmp (a 16-bit bitmap), c (C source), h (C header), raw-le or\n"
    "                   raw-be (the words alone, low or high byte first); by default\n"
    "                   taken from OUTPUT's extension (.bmp, .c, .h); .bin needs it\n"
    "  --name SYMBOL    the C array's name; by default made from OUTPUT's file name\n"
    "  --help           show this help and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "OUTPUT - writes to standard output. Nothing is written when the conversion fails.\n";

struct Failure {
    int status;
    std::string message;
};

std::string extensionOf(std::string_view path)
{
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    std::string extension(path.substr(dot + 1));
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

std::optional<classlib::WordFormat> formatNamed(std::string_view name)
{
    using classlib::WordFormat;
    if (name == "bmp")
        return WordFormat::bitmap;
    if (name == "c")
        return WordFormat::cSource;
    if (name == "h")
        return WordFormat::cHeader;
    if (name == "raw-le")
        return WordFormat::rawLittleEndian;
    if (name == "raw-be")
        return WordFormat::rawBigEndian;
    return std::nullopt;
}

std::string fileNameOf(std::string_view path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Open and Convert as the program runs them: loaded, taken to 24 bits, reduced,
// and composed into a 16-bit picture.
std::unique_ptr<classlib::TBitmap> cut565(const std::string& input)
{
    classlib::TBitmap source;
    source.LoadFromFile(input);
    const std::int32_t width = source.Width();
    const std::int32_t height = source.Height();
    if (width == 0 || height == 0)
        throw classlib::Exception("the picture is empty");
    source.SetPixelFormat(classlib::pf24bit);
    const classlib::TBitmap& rows = source;
    colour::PictureState picture(classlib::PixelMemory());
    picture.ReducePicture({width, height, rows.ScanLine(0), rows.RowBytes()});
    source.Assign(nullptr);  // the 24-bit rows are no longer needed

    auto words = std::make_unique<classlib::TBitmap>();
    words->SetPixelFormat(classlib::pf16bit);
    words->SetHeight(height);
    words->SetWidth(width);
    colour::ComposePicture(picture, {width, height, words->ScanLine(0), words->RowBytes()});
    return words;
}

void writeToStandardOutput(const classlib::TBitmap& words, classlib::WordFormat format,
                           const classlib::WordFileNames& names)
{
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    classlib::WriteWords(words, format, names, [](const void* bytes, std::size_t count) {
        if (std::fwrite(bytes, 1, count, stdout) != count)
            throw classlib::Exception("cannot write to standard output");
    });
    if (std::fflush(stdout) != 0)
        throw classlib::Exception("cannot write to standard output");
}

int run(int argc, char** argv)
{
    std::optional<classlib::WordFormat> format;
    std::optional<std::string> symbol;
    std::string paths[2];
    int pathCount = 0;
    bool optionsEnd = false;  // after "--" every argument is a path
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool option = !optionsEnd && arg.size() > 1 && arg.front() == '-';
        if (!option) {
            if (pathCount == 2)
                throw Failure{2, "too many arguments (see --help)"};
            paths[pathCount++] = std::string(arg);
        } else if (arg == "--") {
            optionsEnd = true;
        } else if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("quillmere-convert %s\n", QUILLMERE_VERSION);
            return 0;
        } else if (arg == "--format" || arg == "--name") {
            if (i + 1 == argc)
                throw Failure{2, std::string(arg) + " needs a value"};
            const std::string_view value = argv[++i];
            if (arg == "--name") {
                if (!classlib::isCIdentifier(value))
                    throw Failure{2, "--name: \"" + std::string(value) + "\" is not a C identifier"};
                symbol = std::string(value);
            } else if (!(format = formatNamed(value))) {
                throw Failure{2, "--format: unknown format \"" + std::string(value) +
                                     "\" (bmp, c, h, raw-le or raw-be)"};
            }
        } else {
            throw Failure{2, "unknown option " + std::string(arg) + " (see --help)"};
        }
    }
    if (pathCount < 2)
        throw Failure{2, pathCount == 0 ? "missing INPUT and OUTPUT (see --help)" : "missing OUTPUT (see --help)"};
    const std::string& input = paths[0];
    const std::string& output = paths[1];
    const bool toStandardOutput = output == "-";
    if (!format) {
        const std::string extension = toStandardOutput ? std::string() : extensionOf(output);
        if (extension == "bin")
            throw Failure{2, output + ": a .bin file needs --format raw-le or raw-be"};
        format = extension.empty() ? std::nullopt : formatNamed(extension);
        if (!format)
            throw Failure{2, output + ": give --format, as the output's name doesn't tell it"};
    }
    const classlib::WordFileNames names{
        symbol.value_or(classlib::cIdentifier(toStandardOutput ? input : output)), fileNameOf(input)};

    std::unique_ptr<classlib::TBitmap> words;
    try {
        words = cut565(input);
    } catch (const std::exception& e) {
        // The reader names the file where the system gave the reason.
        const std::string reason = e.what();
        throw Failure{1, reason.find(input) == std::string::npos ? input + ": " + reason : reason};
    }
    if (toStandardOutput)
        writeToStandardOutput(*words, *format, names);
    else
        classlib::SaveWords(*words, *format, names, output);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const Failure& failure) {
        std::fprintf(stderr, "quillmere-convert: %s\n", failure.message.c_str());
        return failure.status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillmere-convert: %s\n", e.what());
        return 1;
    }
}
