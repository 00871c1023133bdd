/*
 * Writes a file's whole content through a 1 MiB buffer and lets it appear under its real name only
 * when complete. open follows links to the target and prepares a temporary in the target's own
 * folder, write fills the buffer, and finish flushes, syncs and then links or renames the
 * temporary into place. A target that is neither a regular file nor a folder is written directly,
 * without a temporary. The first write error stays in error_, which makes later writes and finish
 * fail until open clears it. Failed and finished files alike end in abandon, which resets the
 * descriptors and removes a leftover temporary.
 */
#include "platform/dos/streamfile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t bufferBytes = 1 << 20;
constexpr int maxLinkHops = 40;
constexpr int maxNameTries = 100;

// The file a path names once its symbolic links are followed; a dangling
// link gives the name it points at.
int followLinks(std::string path, std::string& target) {
    for (int hop = 0; hop < maxLinkHops; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) return errno;
            target = path;
            return 0;
        }
        if (!S_ISLNK(st.st_mode)) {
            target = path;
            return 0;
        }
        // One byte more than the link needs, so a result that fills the buffer shows the link has
        // grown since lstat: 5 bytes reported give room for 6, and reading 6 is refused as
        // possibly cut. A reported size of 0 gets 256 bytes.
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0) return errno;
        if (static_cast<std::size_t>(n) >= link.size()) return ENAMETOOLONG;
        link.resize(static_cast<std::size_t>(n));
        const auto slash = path.rfind('/');
        // A relative link counts from the folder that holds it: /a/b pointing at c/d becomes
        // /a/c/d.
        path = link.starts_with('/') || slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
    }
    return ELOOP;
}

// A short random name, created exclusively where unnamed files cannot be.
std::string temporaryName() {
    static std::uint32_t counter = 0;
    std::uint32_t r = 0;
    if (::getrandom(&r, sizeof r, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof r))
        r = static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
            static_cast<std::uint32_t>(::getpid()) * 2654435761u;
    // The odd factor changes the low 24 bits at every count, so two calls differ even when r comes
    // out the same. The name takes 12 characters and a terminator of the 16.
    r ^= ++counter * 40503u;
    char name[16];
    std::snprintf(name, sizeof name, "TV%06X.$$$", static_cast<unsigned>(r & 0xFFFFFF));
    return name;
}

// Links an unnamed file into the directory under name; EEXIST when taken.
int linkUnnamed(int fd, int dirFd, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), dirFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    // ENOENT while /proc is there is a real failure, such as a missing folder; only without /proc
    // is the descriptor linked directly.
    if (errno != ENOENT || ::access("/proc/self/fd", F_OK) == 0) return errno;
    return ::linkat(fd, "", dirFd, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}

// Renames within a directory without replacing what has the new name: as a
// link that fails when the name is taken; a file system without links is
// asked first whether the name is free.
int renameNew(int dirFd, const std::string& from, const std::string& to) {
    if (::linkat(dirFd, from.c_str(), dirFd, to.c_str(), 0) == 0) {
        ::unlinkat(dirFd, from.c_str(), 0);
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP) return errno;
    if (::faccessat(dirFd, to.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    return ::renameat(dirFd, from.c_str(), dirFd, to.c_str()) == 0 ? 0 : errno;
}

int writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        // A write that takes nothing would otherwise repeat forever.
        if (n == 0) return EIO;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace

StreamedFile::~StreamedFile() { abandon(); }

int StreamedFile::open(const std::string& hostPath) {
    // Drops an earlier unfinished file, so one object can serve several files in turn.
    abandon();
    error_ = 0;
    std::string target;
    if (int err = followLinks(hostPath, target)) return err;
    struct stat st {};
    // finish reads existing_ later to choose between linking the name directly and replacing.
    existing_ = ::stat(target.c_str(), &st) == 0;
    if (!existing_ && errno != ENOENT) return errno;
    if (existing_ && S_ISDIR(st.st_mode)) return EISDIR;
    buffer_.resize(bufferBytes);
    used_ = 0;
    if (existing_ && !S_ISREG(st.st_mode)) {
        // A FIFO nobody reads fails at once instead of waiting.
        fd_ = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) return errno;
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        through_ = true;
        return 0;
    }
    // Renaming over a file needs rights to the folder only, so the file's own write permission has
    // to be checked here. The mode test also refuses a user such as root, whom faccessat lets
    // through.
    if (existing_ && (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 || (st.st_mode & 0222) == 0))
        return EACCES;

    const auto slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    name_ = slash == std::string::npos ? target : target.substr(slash + 1);
    dirFd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd_ < 0) return errno;
    struct stat dirSt {};
    // A folder removed while open still has a descriptor, but its link count is 0.
    if (::fstat(dirFd_, &dirSt) != 0 || dirSt.st_nlink == 0) {
        abandon();
        return ENOENT;  // removed: nothing is made in it
    }
    // Mode 0600 keeps the content from other users until the final mode is set below.
    fd_ = ::openat(dirFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        for (int tries = 0; tries < maxNameTries && fd_ < 0; ++tries) {
            const std::string candidate = temporaryName();
            fd_ = ::openat(dirFd_, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd_ >= 0) temporary_ = candidate;
            else if (errno != EEXIST) break;
        }
    }
    if (fd_ < 0) {
        // EEXIST is left here only when all 100 names were taken.
        const int err = errno == EEXIST ? EACCES : errno;
        abandon();
        return err;
    }
    int err = 0;
    if (existing_) {
        // The owner first: a change of owner may clear the set-id bits.
        if (::fchown(fd_, st.st_uid, st.st_gid) != 0) (void)::fchown(fd_, static_cast<uid_t>(-1), st.st_gid);
        if (::fchmod(fd_, st.st_mode & 07777) != 0) err = errno;
    } else {
        // umask can be read only by setting it, hence the second call. fchmod ignores the mask, so
        // it is applied by hand: mask 022 gives 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (::fchmod(fd_, 0666 & ~mask) != 0) err = errno;
    }
    if (err) abandon();
    return err;
}

int StreamedFile::flush() {
    if (!error_ && used_ > 0) error_ = writeAll(fd_, buffer_.data(), used_);
    // Emptied after a failure too; those bytes are not tried again.
    used_ = 0;
    return error_;
}

int StreamedFile::write(std::string_view bytes) {
    if (fd_ < 0 && !error_) error_ = EBADF;
    while (!error_ && !bytes.empty()) {
        // A full buffer goes out only when more bytes follow. A first piece of 1.5 MiB fills it,
        // is flushed once, and leaves 0.5 MiB for the next write or finish.
        if (used_ == buffer_.size() && flush()) break;
        const std::size_t take = std::min(bytes.size(), buffer_.size() - used_);
        std::memcpy(buffer_.data() + used_, bytes.data(), take);
        used_ += take;
        bytes.remove_prefix(take);
    }
    return error_;
}

int StreamedFile::finish(bool replace) {
    if (fd_ < 0 && !error_) error_ = EBADF;
    int err = flush();
    // Synced before the name is given, so that a crash cannot leave the name on content that never
    // reached the disk.
    if (!err && !through_ && ::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) err = errno;
    if (!err && through_) {
        err = ::close(fd_) == 0 || errno == EINTR ? 0 : errno;
        fd_ = -1;
        through_ = false;
    } else if (!err && temporary_.empty()) {
        // A name that is free is taken at once; one to be replaced is
        // replaced through a name that lives only between two calls.
        err = replace && existing_ ? EEXIST : linkUnnamed(fd_, dirFd_, name_);
        // Linking never replaces, so the file takes a temporary name first and is renamed over the
        // target. A target that appeared after open also gives EEXIST above and is replaced the
        // same way.
        for (int tries = 0; replace && err == EEXIST && tries < maxNameTries; ++tries) {
            const std::string candidate = temporaryName();
            err = linkUnnamed(fd_, dirFd_, candidate);
            if (!err) temporary_ = candidate;
        }
        if (!err && !temporary_.empty() && ::renameat(dirFd_, temporary_.c_str(), dirFd_, name_.c_str()) != 0)
            err = errno;
        // After a failed rename the name is kept, so that abandon can remove it.
        if (!err) temporary_.clear();
    } else if (!err) {
        err = replace ? (::renameat(dirFd_, temporary_.c_str(), dirFd_, name_.c_str()) == 0 ? 0 : errno)
                      : renameNew(dirFd_, temporary_, name_);
        if (!err) temporary_.clear();
    }
    // Makes the new name itself last through a crash; the file is already in place, so a failure
    // here is not reported.
    if (!err && dirFd_ >= 0) (void)::fsync(dirFd_);
    if (err) error_ = err;
    abandon();
    return err;
}

void StreamedFile::abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    // The name is relative to dirFd_, so it must be removed before that descriptor is closed.
    if (!temporary_.empty() && dirFd_ >= 0) ::unlinkat(dirFd_, temporary_.c_str(), 0);
    temporary_.clear();
    if (dirFd_ >= 0) ::close(dirFd_);
    dirFd_ = -1;
    through_ = false;
    used_ = 0;
}
