#include "platform/dos/safefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr int maxLinkHops = 40;

std::string directoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a path names once its symbolic links are followed; a dangling
// link gives the name it points at.
int finalTarget(const std::string& path, std::string& target) {
    std::string p = path;
    for (int hop = 0; hop < maxLinkHops; ++hop) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) {
            if (errno != ENOENT) return errno;
            target = p;
            return 0;
        }
        if (!S_ISLNK(st.st_mode)) {
            target = p;
            return 0;
        }
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(p.c_str(), link.data(), link.size());
        if (n < 0) return errno;
        if (static_cast<std::size_t>(n) >= link.size()) return ENAMETOOLONG;  // changed under us
        link.resize(static_cast<std::size_t>(n));
        p = link.starts_with('/') ? link : directoryOf(p) + "/" + link;
    }
    return ELOOP;
}

int writeAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// Flushes to the disk; a file system that cannot sync is no failure.
int syncFile(int fd) {
    if (::fsync(fd) == 0 || errno == EINVAL || errno == EROFS) return 0;
    return errno;
}

int closeFile(int fd) { return ::close(fd) == 0 || errno == EINTR ? 0 : errno; }

// A device or a FIFO: written as it is, never created, emptied or replaced.
int writeThrough(const std::string& target, std::string_view bytes) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    int err = writeAll(fd, bytes);
    const int closeErr = closeFile(fd);
    return err ? err : closeErr;
}

int rewriteInPlace(const std::string& target, std::string_view bytes) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    int err = writeAll(fd, bytes);
    if (!err && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) err = errno;
    if (!err) err = syncFile(fd);
    const int closeErr = closeFile(fd);
    return err ? err : closeErr;
}

void syncDirectory(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

int replaceFileContent(const std::string& hostPath, std::string_view bytes, WhenDirectoryRefuses whenRefused) {
    std::string target;
    if (int err = finalTarget(hostPath, target)) return err;
    struct stat st {};
    const bool existing = ::stat(target.c_str(), &st) == 0;
    if (!existing && errno != ENOENT) return errno;
    if (existing && S_ISDIR(st.st_mode)) return EISDIR;
    if (existing && !S_ISREG(st.st_mode)) return writeThrough(target, bytes);
    // Without a write bit the file is read-only, also for a user whom the
    // system would let write it anyway.
    if (existing && (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 || (st.st_mode & 0222) == 0))
        return EACCES;

    const std::string dir = directoryOf(target);
    std::string temporary = target + ".$$$XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (existing && whenRefused == WhenDirectoryRefuses::rewriteInPlace &&
            (err == EACCES || err == EPERM || err == EROFS || err == ENAMETOOLONG))
            return rewriteInPlace(target, bytes);
        return err;
    }

    int err = 0;
    if (existing) {
        // The owner first: a change of owner may clear the set-id bits.
        if (::fchown(fd, st.st_uid, st.st_gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
        if (::fchmod(fd, st.st_mode & 07777) != 0) err = errno;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (::fchmod(fd, 0666 & ~mask) != 0) err = errno;
    }
    if (!err) err = writeAll(fd, bytes);
    if (!err) err = syncFile(fd);
    const int closeErr = closeFile(fd);
    if (!err) err = closeErr;
    if (!err && ::rename(temporary.c_str(), target.c_str()) != 0) err = errno;
    if (err) {
        ::unlink(temporary.c_str());
        return err;
    }
    syncDirectory(dir);
    return 0;
}
