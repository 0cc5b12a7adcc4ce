#include "graphics/word_file.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bmp/writer.h"
#include "graphics/exception.h"
#include "os/replace_file.h"
#include "pixel_data.h"

namespace classlib {

namespace {

// C99's keywords and those C11 and C23 added: none may name the array.
constexpr std::array<std::string_view, 55> kKeywords = {
    "auto", "break", "case", "char", "const", "continue", "default", "do", "double", "else", "enum", "extern",
    "float", "for", "goto", "if", "inline", "int", "long", "register", "restrict", "return", "short", "signed",
    "sizeof", "static", "struct", "switch", "typedef", "union", "unsigned", "void", "volatile", "while",
    "_Bool", "_Complex", "_Imaginary", "_Alignas", "_Alignof", "_Atomic", "_Generic", "_Noreturn",
    "_Static_assert", "_Thread_local", "alignas", "alignof", "bool", "constexpr", "false", "nullptr",
    "static_assert", "thread_local", "true", "typeof", "typeof_unqual"};

bool asciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool asciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool keyword(std::string_view name)
{
    return std::find(kKeywords.begin(), kKeywords.end(), name) != kKeywords.end();
}

std::string upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// A file name as a comment may hold it: nothing that could end the comment or the line.
std::string commentSafe(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F)
            out += '?';
        else if (text[i] == '*' && i + 1 < text.size() && text[i + 1] == '/')
            out += "* ";
        else
            out += text[i];
    }
    return out;
}

std::string text(const char* format, auto... values)
{
    char buffer[256];
    const int length = std::snprintf(buffer, sizeof buffer, format, values...);
    return std::string(buffer, static_cast<std::size_t>(std::max(length, 0)));
}

// The picture's words, once it and the names are known to suit `format`.
const PixelData& checkedWords(const TBitmap& picture, WordFormat format, const WordFileNames& names)
{
    const PixelData& data = *picture.Pixels();
    if (data.format != pf16bit || data.width <= 0 || data.height <= 0)
        throw Exception("the picture is not a 16-bit 5-6-5 picture");
    if ((format == WordFormat::cSource || format == WordFormat::cHeader) && !isCIdentifier(names.symbol))
        throw Exception("\"" + names.symbol + "\" is not a C identifier");
    return data;
}

void writeC(const PixelData& data, bool header, const WordFileNames& names, const ByteSink& sink)
{
    const std::string& symbol = names.symbol;
    const std::string macro = upper(symbol);
    std::string out = "/* " + commentSafe(names.source) + text(", %d x %d, 16-bit 5-6-5 RGB */\n", data.width, data.height);
    if (header)
        out += "#ifndef " + macro + "_H\n#define " + macro + "_H\n\n";
    out += "#include <stdint.h>\n\n";
    out += "#define " + macro + text("_WIDTH %d\n", data.width);
    out += "#define " + macro + text("_HEIGHT %d\n\n", data.height);
    out += std::string(header ? "static const" : "const") + " uint16_t " + symbol + "[" + macro + "_HEIGHT * " +
           macro + "_WIDTH] = {\n";
    // Twelve words a line, rows from the top running on without a break.
    int onLine = 0;
    for (std::int32_t y = 0; y < data.height; ++y) {
        const std::uint8_t* row = data.row(y);
        for (std::int32_t x = 0; x < data.width; ++x) {
            const unsigned word = row[2 * x] | row[2 * x + 1] << 8u;
            out += onLine == 0 ? "    " : " ";
            out += text("0x%04X,", word);
            if (++onLine == 12) {
                out += '\n';
                onLine = 0;
            }
        }
        if (out.size() >= (std::size_t{1} << 16)) {
            sink(out.data(), out.size());
            out.clear();
        }
    }
    if (onLine > 0)
        out += '\n';
    out += "};\n";
    if (header)
        out += "\n#endif\n";
    sink(out.data(), out.size());
}

// Rows gathered into large pieces, so that a narrow picture's rows cost a copy
// each rather than a write each; rows without padding go as one run.
void writeRaw(const PixelData& data, bool bigEndian, const ByteSink& sink)
{
    const std::size_t rowBytes = static_cast<std::size_t>(data.width) * 2;
    const auto height = static_cast<std::size_t>(data.height);
    if (!bigEndian && rowBytes == static_cast<std::size_t>(data.stride)) {
        sink(data.row(0), rowBytes * height);
        return;
    }
    const std::size_t rowsAPiece = std::max<std::size_t>((std::size_t{1} << 20) / rowBytes, 1);
    std::vector<std::uint8_t> piece(rowsAPiece * rowBytes);
    const std::uint8_t* words = data.row(0);
    for (std::size_t y = 0; y < height; y += rowsAPiece) {
        const std::size_t rows = std::min(rowsAPiece, height - y);
        std::uint8_t* out = piece.data();
        for (std::size_t r = 0; r < rows; ++r, words += data.stride, out += rowBytes) {
            if (!bigEndian) {
                std::memcpy(out, words, rowBytes);
                continue;
            }
            for (std::size_t i = 0; i < rowBytes; i += 2) {
                out[i] = words[i + 1];
                out[i + 1] = words[i];
            }
        }
        sink(piece.data(), rows * rowBytes);
    }
}

void write(const PixelData& data, WordFormat format, const WordFileNames& names, const ByteSink& sink)
{
    switch (format) {
    case WordFormat::bitmap: bmp::write(data, sink); return;
    case WordFormat::cSource: writeC(data, false, names, sink); return;
    case WordFormat::cHeader: writeC(data, true, names, sink); return;
    case WordFormat::rawLittleEndian: writeRaw(data, false, sink); return;
    case WordFormat::rawBigEndian: writeRaw(data, true, sink); return;
    }
}

}  // namespace

std::string cIdentifier(std::string_view fileName)
{
    const std::size_t slash = fileName.find_last_of("/\\");
    if (slash != std::string_view::npos)
        fileName.remove_prefix(slash + 1);
    const std::size_t dot = fileName.rfind('.');
    if (dot != std::string_view::npos && dot > 0)
        fileName = fileName.substr(0, dot);
    std::string name;
    for (const char c : fileName) {
        if (asciiLetter(c) || asciiDigit(c))
            name += c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    if (name.empty())
        return "picture";
    if (asciiDigit(name.front()))
        name.insert(0, "picture_");
    if (keyword(name))
        name += '_';
    return name;
}

bool isCIdentifier(std::string_view name)
{
    if (name.empty() || asciiDigit(name.front()) || keyword(name))
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return asciiLetter(c) || asciiDigit(c) || c == '_'; });
}

void WriteWords(const TBitmap& picture, WordFormat format, const WordFileNames& names, const ByteSink& sink,
                const WordOptions& /*options*/)
{
    write(checkedWords(picture, format, names), format, names, sink);
}

void SaveWords(const TBitmap& picture, WordFormat format, const WordFileNames& names, const std::string& path,
               const WordOptions& /*options*/)
{
    // Checked before the file is begun, so a refusal leaves nothing behind.
    const PixelData* data = nullptr;
    try {
        data = &checkedWords(picture, format, names);
    } catch (const Exception& e) {
        throw Exception("Could not save \"" + path + "\": " + e.Message());
    }
    ReplacementFile file(path);
    write(*data, format, names, [&file](const void* bytes, std::size_t count) { file.write(bytes, count); });
    file.commit();
}

}  // namespace classlib
