// version_probe PROGRAM.exe: prints what Windows reads from a program's version
// resource, as Explorer's Properties show it: the fixed file and product
// versions, then each string of the resource's first language, one
// "NAME<tab>VALUE" a line in UTF-8. Exits 1 when the file has no version resource.

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string utf8(const wchar_t* text)
{
    // Passing -1 makes the size count the terminating null, so "abc" gives 4 and the string is
    // made 3 long; a failed call gives 0 and an empty string.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    // A size of 1 is empty text, with nothing to convert. Otherwise the call writes size bytes,
    // the last being a null that lands on the string's own terminator.
    if (size > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

// Each DWORD packs two 16-bit parts, high word first: 0x00010002 and 0x00030004 print as 1.2.3.4.
void printVersion(const char* name, DWORD high, DWORD low)
{
    std::printf("%s\t%lu.%lu.%lu.%lu\n", name, static_cast<unsigned long>(HIWORD(high)),
                static_cast<unsigned long>(LOWORD(high)), static_cast<unsigned long>(HIWORD(low)),
                static_cast<unsigned long>(LOWORD(low)));
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::fputs("usage: version_probe PROGRAM.exe\n", stderr);
        return 2;
    }
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(argv[1], &ignored);
    std::vector<unsigned char> data(size);
    // A size of 0 means the query failed, and the test short-circuits before the empty buffer is
    // used.
    if (size == 0 || !GetFileVersionInfoW(argv[1], 0, size, data.data())) {
        std::fprintf(stderr, "%s: no version resource\n", utf8(argv[1]).c_str());
        return 1;
    }
    // Successful queries point this into data, so data must stay alive and unresized while results
    // are in use.
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), L"\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) {
        std::fputs("no fixed version information\n", stderr);
        return 1;
    }
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    printVersion("FILEVERSION", fixed->dwFileVersionMS, fixed->dwFileVersionLS);
    printVersion("PRODUCTVERSION", fixed->dwProductVersionMS, fixed->dwProductVersionLS);

    struct Translation {
        WORD language;
        WORD codePage;
    };
    if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", &value, &length) ||
        length < sizeof(Translation)) {
        // The two fixed versions are already on stdout by this point, even though the exit code is
        // 1.
        std::fputs("no translation table\n", stderr);
        return 1;
    }
    // Only the first entry is read. The pointer is kept separately because the loop's queries
    // overwrite value.
    const auto* translation = static_cast<const Translation*>(value);
    for (const wchar_t* name : {L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName",
                                L"LegalCopyright", L"OriginalFilename", L"ProductName", L"ProductVersion"}) {
        wchar_t path[128];
        // Language 0x0409 with code page 0x04b0 gives \StringFileInfo\040904b0\CompanyName; the
        // four-digit zero padding is part of the key.
        swprintf(path, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation->language, translation->codePage, name);
        // A name the resource lacks is skipped without a message and doesn't change the exit code.
        if (VerQueryValueW(data.data(), path, &value, &length) && length > 0)
            std::printf("%s\t%s\n", utf8(name).c_str(), utf8(static_cast<const wchar_t*>(value)).c_str());
    }
    return 0;
}
