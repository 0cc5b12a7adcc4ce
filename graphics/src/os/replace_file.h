#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace classlib {

// Writes a new version of a file so that no reader ever sees it half written:
// the bytes go to a temporary file in the same folder, which commit flushes
// and renames over the target. Until then the target is untouched, and a
// replacement dropped without commit leaves no temporary behind. Only regular
// files are replaced: never a folder, a device or a pipe.
class ReplacementFile {
public:
    // Throws Exception naming `path` and the reason, as every member does.
    explicit ReplacementFile(std::string path);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    void write(const void* data, std::size_t count);
    void commit();

private:
    [[noreturn]] void fail(const std::string& reason);

    std::string m_name;  // as the caller named it, for messages
    std::string m_path;  // the target, its link followed
    std::string m_temporary;
    std::intptr_t m_handle = -1;  // a descriptor or a Windows handle; -1 for none
};

}  // namespace classlib
