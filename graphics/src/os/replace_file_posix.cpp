#include "os/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

#include "graphics/exception.h"

namespace classlib {
namespace {

int descriptor(std::intptr_t handle)
{
    return static_cast<int>(handle);
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Saving to a symbolic link writes the file it points to, as an editor does, so
// the link keeps pointing at the new bytes. As the kernel's protected_symlinks
// rule has it, a link in a sticky folder that anyone may write to, such as
// /tmp, is followed only when it is ours or the folder owner's: anyone else's
// could aim the save at any file of ours. Such a link is replaced itself.
std::string followLink(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return path;
    struct stat folder {};
    if (::stat(folderOf(path).c_str(), &folder) != 0)
        return path;
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    if (shared && info.st_uid != ::geteuid() && info.st_uid != folder.st_uid)
        return path;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return path;  // a dangling link: replaced by the new file
    std::string target(resolved);
    std::free(resolved);
    return target;
}

// The process's file creation mask, read without changing it: setting it, even
// back at once, would race any other thread creating a file.
mode_t creationMask()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    return 022;
}

}  // namespace

ReplacementFile::ReplacementFile(std::string path) : m_name(std::move(path)), m_path(followLink(m_name))
{
    struct stat info {};
    const bool exists = ::stat(m_path.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode))
        fail(S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "Not a regular file");
    // The old file's permissions, not its set-user or set-group bits (a picture
    // runs nothing), or those a new file would get.
    const mode_t mode = exists ? info.st_mode & 0777 : 0666 & ~creationMask();
    const std::size_t slash = m_path.rfind('/');
    const std::string name = slash == std::string::npos ? m_path : m_path.substr(slash + 1);
    if (name.empty())
        fail(std::strerror(m_path.empty() ? ENOENT : EISDIR));
    // Hidden, and beside the target so the rename stays on one file system; the
    // name is cut so that a target at the longest name allowed still gets one.
    const std::string folder = folderOf(m_path);
    const std::string pattern = (folder == "/" ? "" : folder) + "/." + name.substr(0, 200) + ".XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    m_handle = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (m_handle < 0)
        fail(std::strerror(errno));
    m_temporary = buffer.data();
    if (::fchmod(descriptor(m_handle), mode) != 0) {
        const int error = errno;
        ::close(descriptor(m_handle));  // no destructor runs for a constructor that throws
        ::unlink(m_temporary.c_str());
        fail(std::strerror(error));
    }
}

ReplacementFile::~ReplacementFile()
{
    if (m_handle >= 0)
        ::close(descriptor(m_handle));
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
}

void ReplacementFile::write(const void* data, std::size_t count)
{
    const auto* bytes = static_cast<const char*>(data);
    while (count > 0) {
        const ssize_t written = ::write(descriptor(m_handle), bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            fail(std::strerror(errno));
        if (written == 0)
            fail(std::strerror(ENOSPC));
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
}

void ReplacementFile::commit()
{
    // The bytes reach the disk before the name does: after a crash the target
    // is either the old file or the whole new one.
    if (::fsync(descriptor(m_handle)) != 0)
        fail(std::strerror(errno));
    const int fd = descriptor(m_handle);
    m_handle = -1;
    if (::close(fd) != 0)
        fail(std::strerror(errno));
    if (::rename(m_temporary.c_str(), m_path.c_str()) != 0)
        fail(std::strerror(errno));
    m_temporary.clear();
    const int folder = ::open(folderOf(m_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);  // the rename itself; the file is whole either way
        ::close(folder);
    }
}

void ReplacementFile::fail(const std::string& reason)
{
    throw Exception("Could not save \"" + m_name + "\": " + reason);
}

}  // namespace classlib
