#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <colour/cuts.h>

#include "graphics/bitmap.h"

namespace classlib {

// The ways a 16-bit 5-6-5 picture's words go to a device.
enum class WordFormat {
    bitmap,           // a 16-bit bitmap file with the 5-6-5 masks
    cSource,          // C99: the words as a const uint16_t array, with size constants
    cHeader,          // the same as a header: an include guard and the data static
    rawLittleEndian,  // the words alone, rows from the top, low byte first
    rawBigEndian,     // the same, high byte first
};

// What a C file is named for: `symbol`, the array's name (a valid C identifier),
// and `source`, the picture's file name for the comment at its top.
struct WordFileNames {
    std::string symbol;
    std::string source;
};

// How the words were made and how the device takes them: `cut` is named in a C
// file's comment; `bgr` puts blue in bits 15–11 and red in 4–0 of every word
// written (a bitmap's masks say so); `swapBytes` writes each word of a C array
// with its bytes swapped, and changes no other format.
struct WordOptions {
    colour::Cut cut = colour::Cut::Exact;
    bool bgr = false;
    bool swapBytes = false;
};

// A valid C identifier from a file name: the name without its folder and last
// extension, each run of other characters than ASCII letters and digits made one
// "_", "picture_" before a leading digit, "_" after a C keyword; "picture" when
// nothing is left. "2-logo.bmp" gives "picture_2_logo", "my photo.bmp" "my_photo".
std::string cIdentifier(std::string_view fileName);

// True when `name` may name a C object: letters, digits and "_", not starting
// with a digit, not a keyword.
bool isCIdentifier(std::string_view name);

// True for C's keywords, C23's among them, which look like identifiers but name nothing.
bool isCKeyword(std::string_view name);

// Writes `picture`, which must be 16-bit 5-6-5 and not empty, as `format` at
// `path`; a file already there is replaced only once the new one is whole.
// Throws Exception ("Could not save \"PATH\": reason") as TBitmap::SaveToFile does.
void SaveWords(const TBitmap& picture, WordFormat format, const WordFileNames& names, const std::string& path,
               const WordOptions& options = {});

// SaveWords for build tools: a file at `path` that already holds exactly these
// bytes is left untouched, its time too, so nothing made from it is made again.
// Returns whether it wrote.
bool SaveWordsIfDifferent(const TBitmap& picture, WordFormat format, const WordFileNames& names,
                          const std::string& path, const WordOptions& options = {});

// The same bytes handed to `sink` in pieces, for writing anywhere else.
using ByteSink = std::function<void(const void* bytes, std::size_t count)>;
void WriteWords(const TBitmap& picture, WordFormat format, const WordFileNames& names, const ByteSink& sink,
                const WordOptions& options = {});

}  // namespace classlib
