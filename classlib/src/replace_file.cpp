#include "replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "classlib/exception.h"

namespace classlib {
namespace {

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Saving to a link writes the file it points to, as an editor does, so the
// link and the user's other names for the file keep pointing at the new bytes.
std::string followLink(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return path;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return path;  // a dangling link: replaced by the new file
    std::string target(resolved);
    std::free(resolved);
    return target;
}

// The new file takes the old one's permissions, or those a new file would get.
mode_t modeFor(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0)
        return info.st_mode & 0777;  // not set-user or set-group: a picture runs nothing
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

ReplacementFile::ReplacementFile(std::string path) : m_name(std::move(path)), m_path(followLink(m_name))
{
    struct stat info {};
    if (::stat(m_path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        fail(S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "Not a regular file");
    const std::size_t slash = m_path.rfind('/');
    const std::string name = slash == std::string::npos ? m_path : m_path.substr(slash + 1);
    if (name.empty())
        fail(std::strerror(EISDIR));
    // Hidden, and beside the target so the rename stays on one file system; the
    // name is cut so that a target at the longest name allowed still gets one.
    const std::string folder = folderOf(m_path);
    const std::string pattern = (folder == "/" ? "" : folder) + "/." + name.substr(0, 200) + ".XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    m_fd = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (m_fd < 0)
        fail(std::strerror(errno));
    m_temporary = buffer.data();
    if (::fchmod(m_fd, modeFor(m_path)) != 0) {
        const int error = errno;
        ::close(m_fd);  // no destructor runs for a constructor that throws
        ::unlink(m_temporary.c_str());
        fail(std::strerror(error));
    }
}

ReplacementFile::~ReplacementFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
}

void ReplacementFile::Write(const void* data, std::size_t count)
{
    const auto* bytes = static_cast<const char*>(data);
    while (count > 0) {
        const ssize_t written = ::write(m_fd, bytes, count);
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

void ReplacementFile::Commit()
{
    // The bytes reach the disk before the name does: after a crash the target
    // is either the old file or the whole new one.
    if (::fsync(m_fd) != 0)
        fail(std::strerror(errno));
    const int fd = m_fd;
    m_fd = -1;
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
