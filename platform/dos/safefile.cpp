#include "platform/dos/safefile.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <utility>

std::string directoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string lastNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

constexpr int maxLinkHops = 40;
constexpr int maxNameTries = 100;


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

// A descriptor closed when it goes.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int f = -1) : fd(f) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int release() { return std::exchange(fd, -1); }
};

// Flushes to the disk; a file system that cannot sync is no failure.
int syncFile(int fd) {
    if (::fsync(fd) == 0 || errno == EINVAL || errno == EROFS || errno == EBADF) return 0;
    return errno;
}

int closeFile(int fd) { return ::close(fd) == 0 || errno == EINTR ? 0 : errno; }

// A short name that fits any directory whatever the file's own name is:
// 8.3 like a DOS temporary, random so that two runs do not meet.
std::string temporaryName() {
    static std::uint32_t counter = 0;
    std::uint32_t r = 0;
    if (::getrandom(&r, sizeof r, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof r)) {
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        r = static_cast<std::uint32_t>(now) ^ static_cast<std::uint32_t>(::getpid()) * 2654435761u;
    }
    r ^= ++counter * 40503u;
    char name[16];
    std::snprintf(name, sizeof name, "TV%06X.$$$", static_cast<unsigned>(r & 0xFFFFFF));
    return name;
}

bool unsupportedHere(int err) { return err == EOPNOTSUPP || err == EISDIR || err == EINVAL; }

// The failure of making a temporary in a directory that exists: it takes
// none, whatever the reason the system gives.
int noTemporary(int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR:
    case EMFILE:
    case ENFILE:
    case ENOMEM: return err;
    default: return EACCES;
    }
}

// Links an unnamed file into the directory under name; EEXIST when taken.
int linkUnnamed(int fd, int dirFd, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), dirFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != ENOENT || ::access("/proc/self/fd", F_OK) == 0) return errno;
    return ::linkat(fd, "", dirFd, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}

// A link refused because the file system has no hard links: EPERM (FAT),
// EOPNOTSUPP, or EMLINK where a file may have one name only (the browser's
// in-memory file system refuses every link so).
bool noLinksHere(int err) { return err == EPERM || err == EOPNOTSUPP || err == EMLINK; }

// Renames within a directory without replacing what has the new name: as a
// link that fails when the name is taken. A file system without links is
// asked first whether the name is free, anything there counting, a link
// too (in the browser nothing else touches its file system between the two
// calls).
int renameNew(int dirFd, const std::string& from, const std::string& to) {
    if (::linkat(dirFd, from.c_str(), dirFd, to.c_str(), 0) == 0) {
        ::unlinkat(dirFd, from.c_str(), 0);
        return 0;
    }
    if (!noLinksHere(errno)) return errno;
    struct stat st {};
    if (::fstatat(dirFd, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    if (errno != ENOENT) return errno;
    return ::renameat(dirFd, from.c_str(), dirFd, to.c_str()) == 0 ? 0 : errno;
}

// What a streamed file gathers before it writes.
constexpr std::size_t streamedBufferBytes = 1 << 20;

}  // namespace

int openOutputWithoutWaiting(const std::string& hostPath, int flags) {
    return ::open(hostPath.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags, 0666);
}

int writeWithoutHanging(int fd, std::string_view bytes) {
    // A FIFO whose reader has gone raises SIGPIPE: held back here, and taken
    // away again unless it was waiting already.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    int err = 0;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            const int ready = ::poll(&p, 1, outputWaitMs);
            if (ready > 0) continue;
            if (ready < 0 && errno == EINTR) continue;
            err = EAGAIN;
            break;
        }
        err = n < 0 ? errno : EIO;
        break;
    }
    if (err == EPIPE && !wasPending) {
        const timespec none{};
        while (sigtimedwait(&pipeSignal, nullptr, &none) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return err;
}

int replaceFileContent(const std::string& hostPath, std::string_view bytes) {
    StreamedFile file;
    int err = file.open(hostPath);
    if (!err) err = file.write(bytes);
    if (!err) err = file.finish();
    return err;
}

StreamedFile::~StreamedFile() { abandon(); }

int StreamedFile::open(const std::string& hostPath) {
    abandon();
    error_ = 0;
    std::string target;
    if (int err = finalTarget(hostPath, target)) return err;
    struct stat st {};
    existing_ = ::stat(target.c_str(), &st) == 0;
    if (!existing_ && errno != ENOENT) return errno;
    if (existing_ && S_ISDIR(st.st_mode)) return EISDIR;
    if (existing_ && !S_ISREG(st.st_mode)) {
        // A device or a FIFO: written as it is, never created, emptied or replaced.
        fd_ = openOutputWithoutWaiting(target, 0);
        if (fd_ < 0) return errno;
        through_ = true;
        return 0;
    }
    // Without a write bit the file is read-only, also for a user whom the
    // system would let write it anyway.
    if (existing_ && (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 || (st.st_mode & 0222) == 0))
        return EACCES;

    name_ = lastNameOf(target);
    Descriptor dir(::open(directoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0) dir.fd = ::open(directoryOf(target).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir.fd < 0) return errno;
    struct stat dirSt {};
    if (::fstat(dir.fd, &dirSt) != 0) return errno;
    if (dirSt.st_nlink == 0) return ENOENT;  // removed: nothing is created in it

    // Unnamed where the file system allows, so that a killed run leaves
    // nothing; a short name created exclusively where it does not.
    Descriptor file(::openat(dir.fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (file.fd < 0) {
        if (!unsupportedHere(errno)) return noTemporary(errno);
        for (int tries = 0; tries < maxNameTries && file.fd < 0; ++tries) {
            const std::string candidate = temporaryName();
            file.fd = ::openat(dir.fd, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (file.fd >= 0) temporary_ = candidate;
            else if (errno != EEXIST) return noTemporary(errno);
        }
        if (file.fd < 0) return EACCES;
    }
    fd_ = file.release();
    dirFd_ = dir.release();

    int err = 0;
    if (existing_) {
        // The owner first: a change of owner may clear the set-id bits.
        if (::fchown(fd_, st.st_uid, st.st_gid) != 0) (void)::fchown(fd_, static_cast<uid_t>(-1), st.st_gid);
        if (::fchmod(fd_, st.st_mode & 07777) != 0) err = errno;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (::fchmod(fd_, 0666 & ~mask) != 0) err = errno;
    }
    if (err) abandon();
    return err;
}

int StreamedFile::flush() {
    if (!error_ && used_ > 0) error_ = writeWithoutHanging(fd_, std::string_view(buffer_.data(), used_));
    used_ = 0;
    return error_;
}

int StreamedFile::write(std::string_view bytes) {
    if (fd_ < 0 && !error_) error_ = EBADF;
    if (error_) return error_;
    if (buffer_.empty()) buffer_.resize(streamedBufferBytes);
    // A piece as large as the buffer goes out as it is.
    if (bytes.size() >= buffer_.size()) {
        if (!flush()) error_ = writeWithoutHanging(fd_, bytes);
        return error_;
    }
    if (used_ + bytes.size() > buffer_.size() && flush()) return error_;
    std::copy(bytes.begin(), bytes.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(used_));
    used_ += bytes.size();
    return 0;
}

int StreamedFile::finish(bool replace) {
    if (fd_ < 0 && !error_) error_ = EBADF;
    int err = flush();
    if (!err && !through_) err = syncFile(fd_);
    if (!err && !through_ && temporary_.empty()) {
        // A new file takes its name at once; one to be replaced is replaced
        // through a name that lives only between two calls.
        err = replace && existing_ ? EEXIST : linkUnnamed(fd_, dirFd_, name_);
        for (int tries = 0; replace && err == EEXIST && tries < maxNameTries; ++tries) {
            const std::string candidate = temporaryName();
            err = linkUnnamed(fd_, dirFd_, candidate);
            if (!err) temporary_ = candidate;
        }
    }
    if (!err && !temporary_.empty()) {
        if (!replace)
            err = renameNew(dirFd_, temporary_, name_);
        else if (::renameat(dirFd_, temporary_.c_str(), dirFd_, name_.c_str()) != 0)
            err = errno;
        if (!err) temporary_.clear();
    }
    const int closeErr = closeFile(fd_);
    fd_ = -1;
    if (!err) err = closeErr;
    if (!err && dirFd_ >= 0) (void)::fsync(dirFd_);
    if (err) error_ = err;
    abandon();
    return err;
}

void StreamedFile::abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty() && dirFd_ >= 0) ::unlinkat(dirFd_, temporary_.c_str(), 0);
    temporary_.clear();
    if (dirFd_ >= 0) ::close(dirFd_);
    dirFd_ = -1;
    through_ = false;
    used_ = 0;
}
