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
#include <utility>

#include <colour/cuts.h>
#include <graphics/bitmap.h>
#include <graphics/exception.h>
#include <graphics/word_file.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

// Printed by parse for --help alone; usage errors only point to it. The format and cut names
// listed here are matched in formatNamed and cutNamed and repeated in parse's error texts, so a
// new name has to be added in all of these places.
constexpr const char* kUsage =
    "Usage: quillmere-convert [OPTION]... INPUT.bmp OUTPUT\n"
    "Cuts a bitmap's colours to 16-bit 5-6-5 RGB, as Quillmere does, and writes the words.\n"
    "\n"
    "  --format FORMAT  bmp (a 16-bit bitmap), c (C source), h (C header), raw-le or\n"
    "                   raw-be (the words alone, low or high byte first); by default\n"
    "                   taken from OUTPUT's extension (.bmp, .c, .h); .bin needs it\n"
    "  --name SYMBOL    the C array's name; by default made from OUTPUT's file name\n"
    "  --cut CUT        exact (drop the low bits, the default), round (the nearest\n"
    "                   level), ordered (an 8 x 8 ordered dither) or diffuse (error\n"
    "                   diffusion)\n"
    "  --bgr            blue in bits 15-11 and red in 4-0, for BGR panels\n"
    "  --swap-bytes     each word of a C array byte-swapped (c and h only), for\n"
    "                   libraries that send the array's bytes as they lie in memory\n"
    "                   to a panel that wants the high byte first\n"
    "  --accept-cut     convert a file whose pixel data ends early, the missing rows\n"
    "                   black, as Quillmere shows it; without it such a file fails\n"
    "  -h, --help       show this help and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "Options take their value as --format c or --format=c. OUTPUT - writes to\n"
    "standard output. An OUTPUT that already holds the very bytes is left untouched,\n"
    "so build tools see nothing new. Nothing is written when the conversion fails.\n"
    "Exit status: 0 done, 1 the conversion failed, 2 wrong usage.\n";

// Thrown by value and caught in main, where `status` becomes the exit status. It doesn't derive
// from std::exception, so main needs a handler of its own for it.
struct Failure {
    int status;
    std::string message;
};

// A usage error: exit status 2.
Failure usage(std::string message)
{
    return {2, std::move(message)};
}

// "FILE: reason", every failure about a file said the same way: the reason
// starting lower-case, without the file's name that the library's texts hold.
Failure aboutFile(int status, const std::string& path, std::string reason)
{
    // The quoted form is tried first, so that the quotes go with the name. For a.bmp, the reason
    // `Cannot open "a.bmp": no access` loses 7 characters at position 12, then the space before
    // them, and ends as `a.bmp: cannot open: no access`.
    for (const std::string& named : {"\"" + path + "\"", path}) {
        // Searching for an empty string succeeds at position 0, so an empty path must count as not
        // found.
        const std::size_t at = named.empty() ? std::string::npos : reason.find(named);
        if (at == std::string::npos)
            continue;
        reason.erase(at, named.size());
        if (at > 0 && reason[at - 1] == ' ')
            reason.erase(at - 1, 1);
        break;
    }
    // A reason that ended with the file's name now ends in the separator that stood before it.
    while (!reason.empty() && (reason.back() == ' ' || reason.back() == ':'))
        reason.pop_back();
    if (!reason.empty() && reason.front() >= 'A' && reason.front() <= 'Z')
        reason.front() = static_cast<char>(reason.front() - 'A' + 'a');
    return {status, (path == "-" ? std::string("standard output") : path) + ": " + reason};
}

// Gives the extension in lower case and without its dot: "OUT.BMP" gives "bmp". A dot before the
// last slash belongs to a directory, so "build.d/words" gives an empty string, as does a name that
// ends in a dot.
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

// Matches exactly, including case. It serves both --format values and output extensions; the
// latter work in any ASCII case because extensionOf has lowered them.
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

std::optional<colour::Cut> cutNamed(std::string_view name)
{
    if (name == "exact")
        return colour::Cut::Exact;
    if (name == "round")
        return colour::Cut::Rounded;
    if (name == "ordered")
        return colour::Cut::Ordered;
    if (name == "diffuse")
        return colour::Cut::Diffusion;
    return std::nullopt;
}

// Both kinds of slash separate directories on every platform, as in extensionOf. A path that ends
// in a slash gives an empty name.
std::string fileNameOf(std::string_view path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Open and Convert as the program runs them: loaded, taken to 24 bits and cut
// to a 16-bit picture. A file whose pixel data ends early is refused unless
// `acceptCut`: the program shows it, but a build that shipped the black rows
// would pass unnoticed.
std::unique_ptr<classlib::TBitmap> cut565(const std::string& input, colour::Cut cut, bool acceptCut)
{
    classlib::TBitmap source;
    source.LoadFromFile(input);
    const std::int32_t width = source.Width();
    const std::int32_t height = source.Height();
    // This has to come before the ScanLine(0) calls below, since an empty picture has no row 0.
    if (width == 0 || height == 0)
        throw classlib::Exception("the picture is empty");
    // With 100 rows in the picture and 40 missing, the message says that 60 of 100 are present.
    if (source.MissingRows() > 0 && !acceptCut)
        throw classlib::Exception("the pixel data ends early: " + std::to_string(height - source.MissingRows()) +
                                  " of " + std::to_string(height) + " rows are present (--accept-cut converts it, " +
                                  "the missing rows black)");
    source.SetPixelFormat(classlib::pf24bit);
    // Reading through a const reference keeps ScanLine from copying the picture.
    const classlib::TBitmap& rows = source;

    auto words = std::make_unique<classlib::TBitmap>();
    words->SetPixelFormat(classlib::pf16bit);
    words->SetHeight(height);
    words->SetWidth(width);
    // Row 0 and the row size of `words` are asked for only after its format and both dimensions
    // are set, so they describe the buffer that is to be filled.
    colour::cutPicture({width, height, rows.ScanLine(0), rows.RowBytes()},
                       {width, height, words->ScanLine(0), words->RowBytes()}, cut);
    return words;
}

void writeToStandardOutput(const classlib::TBitmap& words, classlib::WordFormat format,
                           const classlib::WordFileNames& names, const classlib::WordOptions& options)
{
#ifdef _WIN32
    // In text mode Windows would put a 0x0D before each 0x0A byte, which would corrupt bitmaps and
    // raw words.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    classlib::WriteWords(
        words, format, names,
        [](const void* bytes, std::size_t count) {
            // The exception leaves through WriteWords to run, which reports it as a failure of the
            // output with status 1.
            if (std::fwrite(bytes, 1, count, stdout) != count)
                throw classlib::Exception("cannot write");
        },
        options);
    // stdio may hold the last bytes back, so a full disk may show up only here. Without the check
    // the program could exit with 0 after losing them.
    if (std::fflush(stdout) != 0)
        throw classlib::Exception("cannot write");
}

// What parse collects for run. An empty `format` or `symbol` means that the option wasn't given,
// and run then derives it from the file names.
struct Request {
    std::optional<classlib::WordFormat> format;
    std::optional<std::string> symbol;
    classlib::WordOptions options;
    bool acceptCut = false;
    // INPUT is at index 0 and OUTPUT at 1, in the order given; options may stand between them.
    // parse refuses a third path before it would be stored.
    std::string paths[2];
    int pathCount = 0;
};

// An option's value, given as "--name value" or "--name=value".
std::string_view valueOf(std::string_view option, std::optional<std::string_view> attached, int& i, int argc,
                         char** argv)
{
    // An attached value counts even when it is empty: "--format=" is refused as an unknown format
    // and doesn't take the next argument.
    if (attached)
        return *attached;
    if (i + 1 == argc)
        throw usage(std::string(option) + " needs a value");
    // Moves the caller's loop index on, so parse doesn't read the value again as an argument. The
    // value is taken whatever it looks like: "--name --bgr" tries "--bgr" as the name.
    return argv[++i];
}

// Reads the command line into `request`; returns false when an option such as
// --help has answered already.
bool parse(int argc, char** argv, Request& request)
{
    bool optionsEnd = false;  // after "--" every argument is a path
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // The length test lets a lone "-" through as a path, which run takes as standard output
        // when it is OUTPUT.
        if (optionsEnd || arg.size() < 2 || arg.front() != '-') {
            if (request.pathCount == 2)
                throw usage("too many arguments (see --help)");
            request.paths[request.pathCount++] = std::string(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnd = true;
            continue;
        }
        // Only the first equals sign splits, so "--name=a=b" has the value "a=b". Without one,
        // `equals` is npos and substr returns the whole argument.
        const std::size_t equals = arg.find('=');
        const std::string_view option = arg.substr(0, equals);
        const std::optional<std::string_view> attached =
            equals == std::string_view::npos ? std::nullopt : std::optional(arg.substr(equals + 1));
        const auto flag = [&](bool& set) {
            if (attached)
                throw usage(std::string(option) + " takes no value");
            set = true;
        };
        // Answers at once: later arguments aren't looked at, but a wrong one before it has already
        // thrown.
        if (option == "-h" || option == "--help") {
            std::fputs(kUsage, stdout);
            return false;
        } else if (option == "--version") {
            std::printf("quillmere-convert %s\n", QUILLMERE_VERSION);
            return false;
        } else if (option == "--format") {
            const std::string_view value = valueOf(option, attached, i, argc, argv);
            // The assignment is intended: it stores the format and tests whether the name was
            // known. When the option is repeated, the last one wins.
            if (!(request.format = formatNamed(value)))
                throw usage("--format: unknown format \"" + std::string(value) + "\" (bmp, c, h, raw-le or raw-be)");
        } else if (option == "--name") {
            const std::string_view value = valueOf(option, attached, i, argc, argv);
            // Tested before the identifier rule so that a word such as "int", which is spelled
            // like an identifier, gets the message that fits it.
            if (classlib::isCKeyword(value))
                throw usage("--name: \"" + std::string(value) + "\" is a C keyword, which can't name the array");
            if (!classlib::isCIdentifier(value))
                throw usage("--name: \"" + std::string(value) +
                            "\" is not a C identifier (letters, digits and _, not starting with a digit)");
            request.symbol = std::string(value);
        } else if (option == "--cut") {
            const std::string_view value = valueOf(option, attached, i, argc, argv);
            const std::optional<colour::Cut> cut = cutNamed(value);
            if (!cut)
                throw usage("--cut: unknown cut \"" + std::string(value) + "\" (exact, round, ordered or diffuse)");
            request.options.cut = *cut;
        } else if (option == "--bgr") {
            flag(request.options.bgr);
        } else if (option == "--swap-bytes") {
            flag(request.options.swapBytes);
        } else if (option == "--accept-cut") {
            flag(request.acceptCut);
        } else {
            throw usage("unknown option " + std::string(arg) + " (see --help)");
        }
    }
    return true;
}

// Settles all questions of usage before it reads the input, so a wrong command line fails with
// status 2 without any file being opened.
int run(int argc, char** argv)
{
    Request request;
    if (!parse(argc, argv, request))
        return 0;
    if (request.pathCount < 2)
        throw usage(request.pathCount == 0 ? "missing INPUT and OUTPUT (see --help)" : "missing OUTPUT (see --help)");
    const std::string& input = request.paths[0];
    const std::string& output = request.paths[1];
    const bool toStandardOutput = output == "-";
    // An explicit --format wins over the extension. Standard output has no extension, so it always
    // needs the option.
    if (!request.format) {
        const std::string extension = toStandardOutput ? std::string() : extensionOf(output);
        // The extension leaves the byte order open, so it gets a message that names the two
        // choices.
        if (extension == "bin")
            throw aboutFile(2, output, "a .bin file needs --format raw-le or raw-be");
        request.format = extension.empty() ? std::nullopt : formatNamed(extension);
        if (!request.format)
            throw aboutFile(2, output, "give --format, as the output's name doesn't tell it");
    }
    using classlib::WordFormat;
    // Checked here and not in parse, because the format may come from the extension or from an
    // option that follows --swap-bytes.
    if (request.options.swapBytes && *request.format != WordFormat::cSource && *request.format != WordFormat::cHeader)
        throw aboutFile(2, output,
                        "--swap-bytes is for C source and headers; raw words take raw-le or raw-be for their byte order");
    // Without --name the array is named after the output, or after the input when writing to
    // standard output: "-" offers no name.
    const classlib::WordFileNames names{
        request.symbol.value_or(classlib::cIdentifier(toStandardOutput ? input : output)), fileNameOf(input)};

    std::unique_ptr<classlib::TBitmap> words;
    // Two separate try blocks let each failure name the file it concerns. The picture is cut
    // completely before the output is touched, so a bad input leaves an existing output as it was.
    try {
        words = cut565(input, request.options.cut, request.acceptCut);
    } catch (const std::exception& e) {
        throw aboutFile(1, input, e.what());
    }
    try {
        if (toStandardOutput)
            writeToStandardOutput(*words, *request.format, names, request.options);
        else
            classlib::SaveWordsIfDifferent(*words, *request.format, names, output, request.options);
    } catch (const std::exception& e) {
        throw aboutFile(1, output, e.what());
    }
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
        // Catches what run hasn't tied to a file, such as running out of memory while the
        // arguments are read.
        std::fprintf(stderr, "quillmere-convert: %s\n", e.what());
        return 1;
    }
}
