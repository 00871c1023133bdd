#include "platform/dos/stagedfile.h"

#include "platform/dos/safefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// A hidden name beside target, unused when made (callers create it
// exclusively and try again on EEXIST).
std::string hiddenName(const std::string& target) {
    static unsigned counter = 0;
    char tail[32];
    std::snprintf(tail, sizeof tail, ".%d.%u.%u", static_cast<int>(::getpid()), ++counter,
                  static_cast<unsigned>(std::rand() & 0xFFFF));
    std::string dir = directoryOf(target);
    return (dir == "/" ? "" : dir) + "/." + lastNameOf(target) + tail;
}

// All size bytes: at offset, or at the file position when offset is -1.
int writeAll(int fd, const char* data, std::size_t size, std::int64_t offset = -1) {
    std::int64_t done = 0;
    const auto total = static_cast<std::int64_t>(size);
    while (done < total) {
        const auto left = static_cast<std::size_t>(total - done);
        const ssize_t n = offset < 0 ? ::write(fd, data + done, left)
                                     : ::pwrite(fd, data + done, left, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        done += n;
    }
    return 0;
}

// A file system that cannot sync is no failure.
int syncFile(int fd) {
    if (::fsync(fd) == 0 || errno == EINVAL || errno == EROFS) return 0;
    return errno;
}

void syncDirectory(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Gives the open unnamed file fd the name path; EEXIST when path exists.
int linkUnnamed(int fd, const std::string& path) {
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    return errno;
}

// A hidden name for the file: its temporary one, or a new one linked now.
int giveHiddenName(StagedFile& file, int fd, std::string& temporary) {
    if (!temporary.empty()) return 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = hiddenName(file.target());
        const int err = linkUnnamed(fd, name);
        if (err == 0) {
            temporary = name;
            return 0;
        }
        if (err != EEXIST) return err;
    }
    return EEXIST;
}

}  // namespace

StagedFile::~StagedFile() { discard(); }

int StagedFile::create(const std::string& target) {
    discard();
    target_ = target;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    fd_ = ::open(directoryOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666 & ~mask);
    if (fd_ >= 0) return 0;
    const int unnamedErr = errno;
    // File systems without unnamed files refuse with EOPNOTSUPP or EISDIR.
    if (unnamedErr != EOPNOTSUPP && unnamedErr != EISDIR) return unnamedErr;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = hiddenName(target);
        fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666 & ~mask);
        if (fd_ >= 0) {
            temporary_ = name;
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

int StagedFile::write(const void* data, std::size_t size) {
    if (fd_ < 0) return EBADF;
    return writeAll(fd_, static_cast<const char*>(data), size);
}

int StagedFile::writeAt(std::uint64_t offset, const void* data, std::size_t size) {
    if (fd_ < 0) return EBADF;
    return writeAll(fd_, static_cast<const char*>(data), size, static_cast<std::int64_t>(offset));
}

void StagedFile::startFlush() {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    // Only begun: publishStagedFiles still waits for all of it.
    if (fd_ >= 0) ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

void StagedFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

int checkStagedTarget(const std::string& target, bool replace) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return EINVAL;
    return replace ? 0 : EEXIST;
}

int publishStagedFiles(std::span<StagedFile* const> files, bool replace) {
    int err = 0;
    for (StagedFile* f : files) {
        if (f->fd_ < 0) err = EBADF;
        if (!err) err = syncFile(f->fd_);
        if (!err && replace) err = giveHiddenName(*f, f->fd_, f->temporary_);
        if (err) break;
    }
    std::vector<std::string> named;
    for (std::size_t i = 0; !err && i < files.size(); ++i) {
        StagedFile& f = *files[i];
        if (replace) {
            err = checkStagedTarget(f.target_, true);
            if (!err && ::rename(f.temporary_.c_str(), f.target_.c_str()) != 0) err = errno;
            if (!err) f.temporary_.clear();
        } else if (f.temporary_.empty()) {
            err = linkUnnamed(f.fd_, f.target_);
        } else {
            // link never replaces; the hidden name goes once the real one is there.
            if (::link(f.temporary_.c_str(), f.target_.c_str()) != 0) err = errno;
            if (!err) {
                ::unlink(f.temporary_.c_str());
                f.temporary_.clear();
            }
        }
        if (!err) named.push_back(f.target_);
    }
    if (err && !replace)
        for (const std::string& name : named) ::unlink(name.c_str());
    int closeErr = 0;
    for (StagedFile* f : files) {
        if (f->fd_ >= 0 && ::close(f->fd_) != 0 && errno != EINTR && !closeErr) closeErr = errno;
        f->fd_ = -1;
        f->discard();
    }
    if (!err && closeErr) {
        // Data may be lost on a failed close: the files are not what was written.
        if (!replace)
            for (const std::string& name : named) ::unlink(name.c_str());
        err = closeErr;
    }
    if (!err)
        for (StagedFile* f : files) syncDirectory(directoryOf(f->target_));
    return err;
}
