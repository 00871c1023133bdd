/*
 * Walks an absolute path one folder at a time, each opened relative to the descriptor of the one
 * before, and keeps the last descriptor as the base for every later call on a file name.
 * PrivateFolder::open comes first; the files, the lock and the cleanup all work from the
 * descriptor and the list of made folders it leaves. Failures travel as errno values, saved before
 * a further system call can overwrite them. FolderFile and HostReader each own one descriptor and
 * share the positioned read loop, so a read moves no common file position.
 */
#include "platform/dos/privatefolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Where only the way through a folder is needed, not its names.
#ifdef O_PATH
constexpr int passFlag = O_PATH;
#else
// Without O_PATH each folder on the way must be readable; with it, the right to search is enough.
constexpr int passFlag = O_RDONLY;
#endif

FileIdentity identityOf(const struct stat& st) {
    FileIdentity id;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    id.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    // Widened before the multiplication, so that a narrow time_t cannot overflow: 5 s and 20 ns
    // give 5000000020.
    id.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.changedNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    id.regular = S_ISREG(st.st_mode);
    return id;
}

// 0 for a regular file, EINVAL for anything else.
int regularOnly(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    return S_ISREG(st.st_mode) ? 0 : EINVAL;
}

// Leaves -1 behind, so a second call on the same variable does nothing and cannot close a number
// reused meanwhile.
void closeQuietly(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

int writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // A write that takes nothing and reports no error would otherwise repeat for ever.
        if (n == 0) return EIO;
        // A write may take only part: of 10 bytes with 4 taken, the next round starts at data + 4
        // with 6 left.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

// A hidden name beside name, random so that two runs do not meet.
std::string temporaryFor(const std::string& name) {
    static unsigned counter = 0;
    std::uint32_t r = 0;
    if (::getrandom(&r, sizeof r, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof r))
        r = static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
            static_cast<std::uint32_t>(::getpid());
    char tail[32];
    // The counter keeps names of one process apart even if the random part repeats. For "idx", r =
    // 0x1a2b and a first call the result is ".idx.00001a2b.1". The tail needs at most 20
    // characters and its terminator.
    std::snprintf(tail, sizeof tail, ".%08x.%u", static_cast<unsigned>(r), ++counter);
    return "." + name + tail;
}

// What a name that cannot be opened as a folder is.
std::string whyNotFolder(int dir, const std::string& name, int err) {
    struct stat st {};
    // err comes in as an argument because this call may change errno. The name itself is looked
    // at, since opening a link with O_NOFOLLOW and O_DIRECTORY fails much like opening a plain
    // file.
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode)) return "a link, not a folder of its own";
        if (!S_ISDIR(st.st_mode)) return "not a folder";
    }
    if (err == ENOTDIR) return "not a folder";
    return std::string("cannot be opened (") + std::strerror(err) + ")";
}

int writeAllAt(int fd, const char* data, std::size_t size, std::uint64_t offset) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return 0;
}

// Stops early only at the end of the file or on an error; got then counts the bytes already placed
// in data. Asking for 8 bytes at offset 95 of a 100-byte file returns 0 with got = 5.
int readAllAt(int fd, char* data, std::size_t size, std::uint64_t offset, std::size_t& got) {
    got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, data + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return 0;
}

// A folder name below an absolute base, without doubled or trailing slashes.
std::string below(const char* base, const std::string& a, const std::string& b = {}) {
    std::string path = base;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // A base of "/" already ends in the separator, so "/" and "a" give "/a"; "/x//", ".cache" and
    // "p" give "/x/.cache/p". Empty names add nothing.
    for (const std::string* name : {&a, &b})
        if (!name->empty()) path += (path == "/" ? "" : "/") + *name;
    return path;
}

}  // namespace

std::string userCacheFolder(const std::string& program) {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // An empty or relative value counts as not set, and HOME is tried next.
    if (xdg && *xdg == '/') return below(xdg, program);
    const char* home = std::getenv("HOME");
    if (home && *home == '/') return below(home, ".cache", program);
    return {};
}

int identityOfOpenFile(int fd, FileIdentity& id) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    id = identityOf(st);
    return 0;
}

PrivateFolder::~PrivateFolder() { close(); }

// Closing the lock's descriptor also gives up the lock. path_ and made_ stay as they are, which
// removeMade relies on.
void PrivateFolder::close() {
    closeQuietly(lockFd_);
    closeQuietly(fd_);
}

// made_ is filled outermost first, so only its last entry can be the folder itself. A failed open
// empties the list, and the answer is then false.
bool PrivateFolder::madeFolder() const { return !made_.empty() && made_.back() == path_; }

int PrivateFolder::open(const std::string& path, int checked, bool make) {
    close();
    path_.clear();
    problem_.clear();
    made_.clear();
    lockName_.clear();
    if (path.empty() || path.front() != '/') {
        problem_ = path + ": not an absolute path";
        return EINVAL;
    }
    std::vector<std::string> names;
    for (std::size_t at = 0; at < path.size();) {
        const std::size_t slash = path.find('/', at);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        const std::string name = path.substr(at, end - at);
        // Doubled slashes and "." drop out: "/a//b/./c/" gives a, b, c. A ".." stays a name of its
        // own and counts among the checked ones.
        if (!name.empty() && name != ".") names.push_back(name);
        at = end + 1;
    }
    int dir = ::open("/", passFlag | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        problem_ = std::string("/: cannot be opened (") + std::strerror(errno) + ")";
        return errno;
    }
    // Takes back what this call made, innermost first, since rmdir refuses a folder that still
    // holds another. fd_ stays -1, so the object counts as closed.
    const auto fail = [&](const std::string& where, const std::string& why, int err) {
        problem_ = where + ": " + why;
        closeQuietly(dir);
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) ::rmdir(it->c_str());
        made_.clear();
        return err;
    };
    std::string sofar;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        sofar += "/" + name;
        // With 4 names and checked = 2, i = 1 gives 3 >= 4, not checked, and i = 2 gives 4 >= 4,
        // checked: the last two names. The folders above may be links.
        const bool mustBePrivate = i + static_cast<std::size_t>(checked) >= names.size();
        bool made = false;
        // Looked at through a descriptor of the folder itself, so that what
        // is checked is what is used; one made here is opened to be given
        // its mode.
        const int through = (mustBePrivate ? passFlag | O_NOFOLLOW : passFlag) | O_DIRECTORY | O_CLOEXEC;
        int next = ::openat(dir, name.c_str(), through);
        if (next < 0 && errno == ENOENT && !make) return fail(sofar, "not there", ENOENT);
        if (next < 0 && errno == ENOENT) {
            // The mode is narrow from the start, so nobody else gets in before fchmod runs.
            if (::mkdirat(dir, name.c_str(), 0700) == 0) {
                made = true;
                made_.push_back(sofar);
            } else if (errno != EEXIST) {
                // Somebody else's folder made meanwhile is EEXIST, and taken below.
                const int err = errno;
                return fail(sofar, std::string("cannot be made (") + std::strerror(err) + ")", err);
            }
            // A folder made here is opened with O_RDONLY because fchmod refuses an O_PATH
            // descriptor. One that appeared meanwhile is opened like any found folder and meets
            // the same checks.
            next = ::openat(dir, name.c_str(), made ? O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC : through);
        }
        if (next < 0) {
            const int err = errno;
            return fail(sofar, whyNotFolder(dir, name, err), err == ELOOP ? ENOTDIR : err);
        }
        // The parent is let go only now: whyNotFolder still needed it to look at the name.
        closeQuietly(dir);
        dir = next;
        // Made here: for its owner alone, whatever the umask left.
        if (made && ::fchmod(dir, 0700) != 0) {
            const int err = errno;
            return fail(sofar, std::string("cannot be made private (") + std::strerror(err) + ")", err);
        }
        if (!mustBePrivate) continue;
        struct stat st {};
        if (::fstat(dir, &st) != 0) {
            const int err = errno;
            return fail(sofar, std::string("cannot be looked at (") + std::strerror(err) + ")", err);
        }
        if (!S_ISDIR(st.st_mode)) return fail(sofar, "a link, not a folder of its own", ENOTDIR);
        if (st.st_uid != ::geteuid()) return fail(sofar, "owned by another user", EPERM);
        // Mode 0755 passes, as others may only read; 0775 fails on the group's write bit.
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return fail(sofar, "others may write to it", EPERM);
    }
    // Ownership passes to the object. This may be an O_PATH descriptor: good as a base for openat
    // and its kin, but not for listing the folder.
    fd_ = dir;
    path_ = sofar.empty() ? "/" : sofar;
    return 0;
}

int PrivateFolder::read(const std::string& name, std::size_t maxBytes, std::string& bytes) const {
    bytes.clear();
    // O_NONBLOCK keeps a FIFO without a writer from holding up the open, so that the check for a
    // regular file is reached.
    int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno == ELOOP ? EINVAL : errno;
    struct stat st {};
    int err = 0;
    if (::fstat(fd, &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        err = EINVAL;
    else if (static_cast<std::uint64_t>(st.st_size) > maxBytes)
        err = EFBIG;
    char block[16384];
    while (err == 0) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = errno;
        if (n <= 0) break;
        // Counted again while reading, because the file may grow after fstat. The block is still
        // appended, and the error empties bytes below.
        if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) err = EFBIG;
        bytes.append(block, static_cast<std::size_t>(n));
    }
    closeQuietly(fd);
    if (err != 0) bytes.clear();
    return err;
}

int PrivateFolder::replace(const std::string& name, const std::string& bytes) const {
    if (fd_ < 0) return EBADF;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = temporaryFor(name);
        // O_EXCL makes sure the file is new; a name already taken leads to another try, any other
        // error ends the call.
        fd = ::openat(fd_, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return errno;
    }
    if (fd < 0) return EEXIST;
    int err = writeAll(fd, bytes.data(), bytes.size());
    // The content goes to the disk before the rename, so that a crash does not leave the name on a
    // file whose bytes never arrived. EINVAL and EROFS mean that syncing is not supported there.
    if (err == 0 && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) err = errno;
    // Some file systems report a failed write only at close, so its result counts too.
    if (::close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
    // The rename is one step: a reader opening the name gets the old file or the new one, whole.
    if (err == 0 && ::renameat(fd_, temporary.c_str(), fd_, name.c_str()) != 0) err = errno;
    if (err != 0) ::unlinkat(fd_, temporary.c_str(), 0);
    return err;
}

int PrivateFolder::remove(const std::string& name) const {
    if (::unlinkat(fd_, name.c_str(), 0) == 0 || errno == ENOENT) return 0;
    return errno;
}

int PrivateFolder::identity(const std::string& name, FileIdentity& id) const {
    struct stat st {};
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    id = identityOf(st);
    return 0;
}

int PrivateFolder::openFile(const std::string& name, bool write, FolderFile& file) const {
    // Closed first, so after any failure file is not open rather than still on its former file.
    file.close();
    if (fd_ < 0) return EBADF;
    // There is no O_TRUNC: an existing file opened for writing keeps its content.
    const int flags = (write ? O_RDWR | O_CREAT : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const int fd = ::openat(fd_, name.c_str(), flags, 0600);
    if (fd < 0) return errno == ELOOP ? EINVAL : errno;
    if (const int err = regularOnly(fd)) {
        ::close(fd);
        return err;
    }
    file.fd_ = fd;
    return 0;
}

int PrivateFolder::lock(const std::string& lockName, bool wait) {
    if (fd_ < 0) return EBADF;
    // Another name gives up the lock held so far; the same name reuses the open descriptor.
    if (lockName != lockName_) closeQuietly(lockFd_);
    lockName_ = lockName;
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (lockFd_ < 0) {
            lockFd_ = ::openat(fd_, lockName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
            if (lockFd_ < 0) return errno == ELOOP ? EINVAL : errno;
        }
        if (::flock(lockFd_, wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            return errno == EAGAIN ? EWOULDBLOCK : errno;
        }
        // A holder that removed its folder again (a failed first import)
        // removed the lock file as well: the lock is then the name's only
        // while the name still leads to this file.
        struct stat held {}, named {};
        if (::fstat(lockFd_, &held) == 0 && ::fstatat(fd_, lockName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            return 0;
        // The file locked is no longer the one under the name. The next round opens or makes the
        // current one; in a removed folder that open fails with ENOENT.
        closeQuietly(lockFd_);
    }
    return EAGAIN;
}

void PrivateFolder::unlock() {
    // The descriptor and the lock file stay, ready for the next lock call.
    if (lockFd_ >= 0) ::flock(lockFd_, LOCK_UN);
}

void PrivateFolder::removeMade(const std::vector<std::string>& names) {
    // A folder that was there before open keeps its files, also those named here.
    if (fd_ >= 0 && madeFolder()) {
        for (const std::string& name : names) remove(name);
        // Removed while the descriptor is still open. A process waiting on this file then finds
        // that the name no longer leads to it and tries again.
        if (!lockName_.empty() && lockFd_ >= 0) remove(lockName_);
    }
    close();
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) ::rmdir(it->c_str());
    made_.clear();
}

FolderFile::~FolderFile() { close(); }

FolderFile::FolderFile(FolderFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderFile& FolderFile::operator=(FolderFile&& other) noexcept {
    // Without this test, assigning a file to itself would close its own descriptor.
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void FolderFile::close() { closeQuietly(fd_); }

int FolderFile::readAt(std::uint64_t offset, void* data, std::size_t size, std::size_t& got) const {
    return readAllAt(fd_, static_cast<char*>(data), size, offset, got);
}

int FolderFile::writeAt(std::uint64_t offset, const void* data, std::size_t size) const {
    return writeAllAt(fd_, static_cast<const char*>(data), size, offset);
}

int FolderFile::size(std::uint64_t& bytes) const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return errno;
    bytes = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    return 0;
}

int FolderFile::truncate(std::uint64_t bytes) const {
    // A size beyond the end makes the file longer, and the added part reads as zeros.
    return ::ftruncate(fd_, static_cast<off_t>(bytes)) == 0 ? 0 : errno;
}

HostReader::~HostReader() { closeQuietly(fd_); }

int HostReader::open(const std::string& hostPath) {
    closeQuietly(fd_);
    // Links are followed here, unlike in the folder's own files. The old descriptor is already
    // closed, so a failure leaves none.
    const int fd = ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno;
    if (const int err = regularOnly(fd)) {
        ::close(fd);
        return err;
    }
    fd_ = fd;
    return 0;
}

int HostReader::identity(FileIdentity& id) const {
    struct stat st {};
    // Asks the descriptor, not the path: the answer stays about the file being read, even if
    // another has since taken its name.
    if (::fstat(fd_, &st) != 0) return errno;
    id = identityOf(st);
    return 0;
}

int HostReader::readAt(std::uint64_t offset, void* data, std::size_t size, std::size_t& got) const {
    return readAllAt(fd_, static_cast<char*>(data), size, offset, got);
}

std::FILE* openForAppending(const std::string& hostPath) {
    // Without O_CREAT a missing file gives ENOENT. O_APPEND puts each write at the end the file
    // has at that moment.
    const int fd = ::open(hostPath.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP) errno = EINVAL;
        return nullptr;
    }
    if (const int err = regularOnly(fd)) {
        ::close(fd);
        errno = err;
        return nullptr;
    }
    // From here the stream owns the descriptor, and fclose closes it; only a failed fdopen leaves
    // it to be closed here.
    std::FILE* file = ::fdopen(fd, "ab");
    if (!file) {
        const int err = errno;
        ::close(fd);
        errno = err;
    }
    return file;
}

int truncateOpenFile(std::FILE* file, std::uint64_t size) {
    // Bytes still in the stream's buffer go out before the cut; written later they would land
    // behind it. On a stream from openForAppending, a file of 130 bytes cut to 100 takes its next
    // write at 100.
    std::fflush(file);
    return ::ftruncate(::fileno(file), static_cast<off_t>(size)) == 0 ? 0 : errno;
}
