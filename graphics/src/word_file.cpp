#include "graphics/word_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bmp/writer.h"
#include "graphics/exception.h"
#include "os/read_only_file.h"
#include "os/replace_file.h"
#include "pixel_data.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QUILLMERE_WORDS_SSE2
#endif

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

// Red and blue trade places: blue in bits 15–11, red in 4–0.
constexpr std::uint16_t bgrWord(std::uint16_t word) noexcept
{
    return static_cast<std::uint16_t>((word & 0x07E0) | word >> 11 | (word & 0x1F) << 11);
}

constexpr std::uint16_t swappedBytes(std::uint16_t word) noexcept
{
    return static_cast<std::uint16_t>(word << 8 | word >> 8);
}

std::uint16_t wordAt(const std::uint8_t* row, std::int32_t x) noexcept
{
    return static_cast<std::uint16_t>(row[2 * x] | row[2 * x + 1] << 8);
}

template <bool bgr, bool swap>
std::uint16_t laidOut(std::uint16_t word) noexcept
{
    if constexpr (bgr)
        word = bgrWord(word);
    if constexpr (swap)
        word = swappedBytes(word);
    return word;
}

const char* cutName(colour::Cut cut) noexcept
{
    switch (cut) {
    case colour::Cut::Exact: return "exact cut";
    case colour::Cut::Rounded: return "rounded to the nearest level";
    case colour::Cut::Ordered: return "ordered dither";
    case colour::Cut::Diffusion: return "error diffusion";
    }
    return "exact cut";
}

// Each byte's two upper-case hex digits, the first in the low byte.
constexpr auto kHexPairs = [] {
    std::array<std::uint16_t, 256> pairs{};
    constexpr char digits[] = "0123456789ABCDEF";
    for (unsigned b = 0; b < 256; ++b)
        pairs[b] = static_cast<std::uint16_t>(digits[b >> 4] | digits[b & 15] << 8);
    return pairs;
}();

// " 0xABCD," in eight bytes.
inline void putWord(char* out, std::uint16_t word) noexcept
{
    const std::uint16_t high = kHexPairs[word >> 8], low = kHexPairs[word & 0xFF];
    const char text[8] = {' ', '0', 'x', static_cast<char>(high & 0xFF), static_cast<char>(high >> 8),
                          static_cast<char>(low & 0xFF), static_cast<char>(low >> 8), ','};
    std::memcpy(out, text, 8);
}

#ifdef QUILLMERE_WORDS_SSE2
// Eight words at a time in SSE2, which every x86-64 processor has: the digits of
// each, most significant first, made from its nibbles by adding, then spread
// into their frames.
template <bool bgr, bool swap>
__m128i digitsOf(__m128i words) noexcept
{
    if constexpr (bgr)
        words = _mm_or_si128(_mm_or_si128(_mm_and_si128(words, _mm_set1_epi16(0x07E0)), _mm_srli_epi16(words, 11)),
                             _mm_slli_epi16(words, 11));
    // The text shows the high byte first: the word's bytes turned round, or as
    // they lie when the word is to be shown swapped.
    if constexpr (!swap)
        words = _mm_or_si128(_mm_slli_epi16(words, 8), _mm_srli_epi16(words, 8));
    return words;
}

// Four bytes of nibbles (0 to 15) as their hex digits.
inline __m128i hexAscii(__m128i nibbles) noexcept
{
    const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9)), _mm_set1_epi8('A' - '0' - 10));
    return _mm_add_epi8(_mm_add_epi8(nibbles, _mm_set1_epi8('0')), letters);
}

// Four words' digits (sixteen bytes) as four texts of eight bytes at `out`.
inline void putFour(char* out, __m128i digits) noexcept
{
    const __m128i frame = _mm_set1_epi64x(static_cast<long long>(0x2C00000000783020ULL));  // " 0x" and ","
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_or_si128(frame, _mm_slli_epi64(_mm_unpacklo_epi32(digits, zero), 24)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16),
                     _mm_or_si128(frame, _mm_slli_epi64(_mm_unpackhi_epi32(digits, zero), 24)));
}

// Twelve words, a line's, as 96 bytes of text at `out`.
template <bool bgr, bool swap>
inline void putTwelve(const std::uint8_t* words, char* out) noexcept
{
    const __m128i mask = _mm_set1_epi8(0x0F);
    const auto spread = [&](__m128i shown, char* to, bool eight) {
        const __m128i high = _mm_and_si128(_mm_srli_epi16(shown, 4), mask);
        const __m128i low = _mm_and_si128(shown, mask);
        putFour(to, hexAscii(_mm_unpacklo_epi8(high, low)));
        if (eight)
            putFour(to + 32, hexAscii(_mm_unpackhi_epi8(high, low)));
    };
    spread(digitsOf<bgr, swap>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words))), out, true);
    spread(digitsOf<bgr, swap>(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(words + 16))), out + 64, false);
}
#else
template <bool bgr, bool swap>
inline void putTwelve(const std::uint8_t* words, char* out) noexcept
{
    for (int i = 0; i < 12; ++i)
        putWord(out + 8 * i, laidOut<bgr, swap>(wordAt(words, i)));
}
#endif

// The array's text, twelve words a line, rows from the top running on without
// a break, gathered in a large buffer: formatting each word through printf
// costs more than the rest of a Save together.
class ArrayText {
public:
    explicit ArrayText(const ByteSink& sink) : m_sink(sink) {}

    template <bool bgr, bool swap>
    void row(const std::uint8_t* words, std::int32_t width)
    {
        // Locals, not members: every store of text could alias a member.
        char* const base = m_text.get();
        char* out = base + m_end;
        int onLine = m_onLine;
        for (std::int32_t x = 0; x < width;) {
            if (onLine == 0) {
                if (static_cast<std::size_t>(out - base) > kSize - kLine) {
                    m_sink(base, static_cast<std::size_t>(out - base));
                    out = base;
                }
                std::memcpy(out, "   ", 3);  // the first word's space makes four
                out += 3;
                if (width - x >= 12) {  // a whole line at once
                    putTwelve<bgr, swap>(words + 2 * x, out);
                    out[96] = '\n';
                    out += 97;
                    x += 12;
                    continue;
                }
            }
            putWord(out, laidOut<bgr, swap>(wordAt(words, x)));
            out += 8;
            ++x;
            if (++onLine == 12) {
                *out++ = '\n';
                onLine = 0;
            }
        }
        m_end = static_cast<std::size_t>(out - base);
        m_onLine = onLine;
    }

    // Ends the last line and hands everything on.
    void finish()
    {
        if (m_onLine > 0)
            m_text[m_end++] = '\n';
        flush();
    }

private:
    static constexpr std::size_t kSize = std::size_t{1} << 20;
    static constexpr std::size_t kLine = 3 + 12 * 8 + 1;

    void flush()
    {
        if (m_end > 0)
            m_sink(m_text.get(), m_end);
        m_end = 0;
    }

    const ByteSink& m_sink;
    std::unique_ptr<char[]> m_text = std::make_unique_for_overwrite<char[]>(kSize);
    std::size_t m_end = 0;
    int m_onLine = 0;
};

template <bool bgr, bool swap>
void writeArray(const PixelData& data, const ByteSink& sink)
{
    ArrayText text(sink);
    for (std::int32_t y = 0; y < data.height; ++y)
        text.row<bgr, swap>(data.row(y), data.width);
    text.finish();
}

void writeC(const PixelData& data, bool header, const WordFileNames& names, const WordOptions& options,
            const ByteSink& sink)
{
    const std::string& symbol = names.symbol;
    const std::string macro = upper(symbol);
    const std::string width = std::to_string(data.width), height = std::to_string(data.height);
    // What the words are, and nothing that changes between runs, so a build
    // that makes the file twice makes the same bytes.
    std::string head = "/* " + commentSafe(names.source) + ", " + width + " x " + height + ", 16-bit 5-6-5 " +
                       (options.bgr ? "BGR" : "RGB") + ", " + cutName(options.cut) + ", " +
                       (options.swapBytes ? "bytes swapped" : "native byte order") + " */\n";
    if (header)
        head += "#ifndef " + macro + "_H\n#define " + macro + "_H\n\n";
    head += "#include <stdint.h>\n\n";
    head += "#define " + macro + "_WIDTH " + width + "\n";
    head += "#define " + macro + "_HEIGHT " + height + "\n\n";
    head += std::string(header ? "static const" : "const") + " uint16_t " + symbol + "[" + macro + "_HEIGHT * " +
            macro + "_WIDTH] = {\n";
    sink(head.data(), head.size());
    if (options.bgr)
        options.swapBytes ? writeArray<true, true>(data, sink) : writeArray<true, false>(data, sink);
    else
        options.swapBytes ? writeArray<false, true>(data, sink) : writeArray<false, false>(data, sink);
    const std::string tail = header ? "};\n\n#endif\n" : "};\n";
    sink(tail.data(), tail.size());
}

// Words in the order the device takes them, gathered in large pieces.
void writeRaw(const PixelData& data, bool bigEndian, bool bgr, const ByteSink& sink)
{
    const auto rowBytes = static_cast<std::size_t>(data.width) * 2;
    std::vector<std::uint8_t> out(std::max<std::size_t>(std::size_t{1} << 20, rowBytes));
    std::size_t filled = 0;
    for (std::int32_t y = 0; y < data.height; ++y) {
        if (filled + rowBytes > out.size()) {
            sink(out.data(), filled);
            filled = 0;
        }
        const std::uint8_t* words = data.row(y);
        std::uint8_t* to = out.data() + filled;
        for (std::int32_t x = 0; x < data.width; ++x) {
            std::uint16_t word = wordAt(words, x);
            if (bgr)
                word = bgrWord(word);
            to[2 * x + (bigEndian ? 1 : 0)] = static_cast<std::uint8_t>(word);
            to[2 * x + (bigEndian ? 0 : 1)] = static_cast<std::uint8_t>(word >> 8);
        }
        filled += rowBytes;
    }
    sink(out.data(), filled);
}

// A BGR bitmap says so in its bit-field masks, so that viewers still show its colours.
void writeBitmap(const PixelData& data, bool bgr, const ByteSink& sink)
{
    if (!bgr) {
        bmp::write(data, sink);
        return;
    }
    PixelData layout;
    layout.width = data.width;
    layout.height = data.height;
    layout.format = pf16bit;
    layout.bitsPerPixel = 16;
    layout.stride = data.stride;
    layout.red = makeChannel(0x001F);
    layout.green = makeChannel(0x07E0);
    layout.blue = makeChannel(0xF800);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(data.width) * 2);
    bmp::write(
        layout,
        [&](std::int32_t y) {
            const std::uint8_t* words = data.row(y);
            for (std::int32_t x = 0; x < data.width; ++x) {
                const std::uint16_t word = bgrWord(wordAt(words, x));
                row[2 * static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(word);
                row[2 * static_cast<std::size_t>(x) + 1] = static_cast<std::uint8_t>(word >> 8);
            }
            return row.data();
        },
        sink);
}

void write(const PixelData& data, WordFormat format, const WordFileNames& names, const WordOptions& options,
           const ByteSink& sink)
{
    switch (format) {
    case WordFormat::bitmap: writeBitmap(data, options.bgr, sink); return;
    case WordFormat::cSource: writeC(data, false, names, options, sink); return;
    case WordFormat::cHeader: writeC(data, true, names, options, sink); return;
    case WordFormat::rawLittleEndian: writeRaw(data, false, options.bgr, sink); return;
    case WordFormat::rawBigEndian: writeRaw(data, true, options.bgr, sink); return;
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

bool isCKeyword(std::string_view name)
{
    return keyword(name);
}

void WriteWords(const TBitmap& picture, WordFormat format, const WordFileNames& names, const ByteSink& sink,
                const WordOptions& options)
{
    write(checkedWords(picture, format, names), format, names, options, sink);
}

namespace {

// Checked before the file is begun, so a refusal leaves nothing behind.
const PixelData& checkedForSave(const TBitmap& picture, WordFormat format, const WordFileNames& names,
                                const std::string& path)
{
    try {
        return checkedWords(picture, format, names);
    } catch (const Exception& e) {
        throw Exception("Could not save \"" + path + "\": " + e.Message());
    }
}

// Stops a comparison at the first byte that differs.
struct Differs {};

// Whether the file at `path` holds exactly the bytes `data` would be written as;
// false for a file that can't be read. The file is read as the words are made,
// a piece at a time, and the comparison ends at the first difference.
bool holdsWords(const PixelData& data, WordFormat format, const WordFileNames& names, const WordOptions& options,
                const std::string& path)
{
    try {
        const os::ReadOnlyFile file(path);
        std::uint64_t offset = 0;
        std::vector<std::uint8_t> held;
        write(data, format, names, options, [&](const void* bytes, std::size_t count) {
            held.resize(count);
            if (offset + count > file.size() || file.readAt(offset, held.data(), count) != count ||
                std::memcmp(held.data(), bytes, count) != 0)
                throw Differs{};
            offset += count;
        });
        return offset == file.size();
    } catch (const Differs&) {
        return false;
    } catch (const Exception&) {
        return false;  // not there, or not readable: written anew, which says why if it fails
    }
}

}  // namespace

void SaveWords(const TBitmap& picture, WordFormat format, const WordFileNames& names, const std::string& path,
               const WordOptions& options)
{
    const PixelData& data = checkedForSave(picture, format, names, path);
    ReplacementFile file(path);
    write(data, format, names, options, [&file](const void* bytes, std::size_t count) { file.write(bytes, count); });
    file.commit();
}

bool SaveWordsIfDifferent(const TBitmap& picture, WordFormat format, const WordFileNames& names,
                          const std::string& path, const WordOptions& options)
{
    const PixelData& data = checkedForSave(picture, format, names, path);
    if (holdsWords(data, format, names, options, path))
        return false;
    SaveWords(picture, format, names, path, options);
    return true;
}

}  // namespace classlib
