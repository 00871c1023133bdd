#include "platform/dos/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>

#include "platform/dos/safefile.h"
#include "platform/text/textbytes.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int dosInvalidHandle = 6;
constexpr int dosOutOfMemory = 8;

// A mapped drive: the host directory as configured (absolute, cleaned) and
// with its links resolved, so that either spelling of a path matches it.
struct DriveMap {
    bool mapped = false;
    std::string dir;
    std::string realDir;
};

std::string cleanAbsolute(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    if (ec) p = path;
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// The drive map is read afresh each time so that it follows the environment.
std::array<DriveMap, 26> readDriveMap() {
    std::array<DriveMap, 26> drives;
    for (int i = 0; i < 26; ++i) {
        std::string var = "PC98_DRIVE_";
        var += static_cast<char>('A' + i);
        const char* v = std::getenv(var.c_str());
        if (!v || !*v) continue;
        DriveMap& d = drives[i];
        d.mapped = true;
        d.dir = cleanAbsolute(v);
        std::error_code ec;
        fs::path real = fs::weakly_canonical(d.dir, ec);
        d.realDir = ec ? d.dir : cleanAbsolute(real.string());
    }
    // C: stands for the host's root unless it is mapped elsewhere; then Z:
    // does, so that every host path (the program's own, the working
    // directory) still has a DOS form.
    if (!drives['C' - 'A'].mapped) {
        drives['C' - 'A'] = {true, "/", "/"};
    } else if (!drives['Z' - 'A'].mapped &&
               std::none_of(drives.begin(), drives.end(), [](const DriveMap& d) { return d.mapped && d.dir == "/"; })) {
        drives['Z' - 'A'] = {true, "/", "/"};
    }
    return drives;
}

// Length of the directory prefix when dir holds path, else nothing.
std::optional<std::size_t> holds(const std::string& dir, const std::string& path) {
    if (dir == "/") return path.starts_with('/') ? std::optional<std::size_t>(1) : std::nullopt;
    if (path == dir) return dir.size();
    if (path.size() > dir.size() && path.starts_with(dir) && path[dir.size()] == '/') return dir.size() + 1;
    return std::nullopt;
}

// The drive whose directory holds path (longest match) and the rest of path.
bool driveOf(const std::array<DriveMap, 26>& drives, const std::string& path, char& drive, std::string& rest) {
    std::size_t best = 0;
    bool found = false;
    for (int i = 0; i < 26; ++i) {
        if (!drives[i].mapped) continue;
        for (const std::string* dir : {&drives[i].dir, &drives[i].realDir}) {
            auto n = holds(*dir, path);
            if (n && (!found || dir->size() > best)) {
                best = dir->size();
                found = true;
                drive = static_cast<char>('A' + i);
                rest = path.substr(*n);
            }
        }
    }
    return found;
}

std::string workingDirectory() {
    std::error_code ec;
    fs::path p = fs::current_path(ec);
    return ec ? std::string() : p.string();
}

// The folder the program started in, as the process holds it for the whole
// run (nothing here changes it): names without a folder are looked up in it
// even when it has been moved, and when it has been removed they find
// nothing and nothing can be created in it.
const std::string heldFolder = "/proc/self/cwd";


// Compares two names without regard to the case of a..z; the second byte of
// a double-byte character is compared exactly.
bool sameNameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (isLeadByte(static_cast<std::uint8_t>(a[i])) && i + 1 < a.size()) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
            ++i;
            continue;
        }
        if (upCase(a[i]) != upCase(b[i])) return false;
    }
    return true;
}

// The names of a DOS path, split at "\" and "/" (the second byte of a
// double-byte character is never a separator).
std::vector<std::string> splitNames(std::string_view path) {
    std::vector<std::string> names;
    std::string cur;
    for (std::size_t i = 0; i < path.size(); ++i) {
        char c = path[i];
        if (isLeadByte(static_cast<std::uint8_t>(c)) && i + 1 < path.size()) {
            cur += c;
            cur += path[++i];
        } else if (c == '\\' || c == '/') {
            if (!cur.empty()) names.push_back(std::move(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) names.push_back(std::move(cur));
    return names;
}

// A directory that has been removed (while a process still held it) is none.
bool isDirectory(const std::string& hostPath) {
    struct stat st {};
    return ::stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_nlink > 0;
}

bool exists(const std::string& hostPath) {
    struct stat st {};
    return ::lstat(hostPath.c_str(), &st) == 0;
}

// The entry of dir whose name equals name without regard to case; the first
// in sorted order when there are several.
std::optional<std::string> findIgnoringCase(const std::string& dir, const std::string& name) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return std::nullopt;
    std::optional<std::string> best;
    while (dirent* e = ::readdir(d)) {
        std::string entry = e->d_name;
        if (sameNameIgnoringCase(entry, name) && (!best || entry < *best)) best = entry;
    }
    ::closedir(d);
    return best;
}

std::string joinHost(const std::string& dir, const std::string& name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
}

std::string parentOf(const std::string& hostPath) {
    auto slash = hostPath.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return hostPath.substr(0, slash);
}

bool hasWildCard(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

// A DOS name resolved on the host. error is 0, or the DOS code that an
// operation on the name must give whatever the host says (an unknown drive,
// wild cards).
struct Resolved {
    std::string path;
    int error = 0;
    bool parentExists = true;  // the directory that holds the name exists
    bool folderGone = false;   // relative to the working folder, which is gone
};

// A name to be created is looked up like one to be opened, so that it takes
// an entry that exists in another case; only a new name keeps its spelling.
Resolved resolve(std::string_view dosName) {
    Resolved r;
    auto drives = readDriveMap();
    std::string cwd = workingDirectory();
    char curDrive = 'C';
    std::string curRest;
    bool cwdOnDrive = !cwd.empty() && driveOf(drives, cwd, curDrive, curRest);

    std::string_view rest = dosName;
    char drive = curDrive;
    bool explicitDrive = false;
    if (rest.size() >= 2 && rest[1] == ':' &&
        ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
        drive = upCase(rest[0]);
        explicitDrive = true;
        rest.remove_prefix(2);
    }
    const DriveMap& map = drives[drive - 'A'];
    if (!map.mapped) {
        r.error = dosPathNotFound;
        return r;
    }
    bool absolute = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
    std::string root = map.dir;
    std::string base;
    if (absolute) {
        base = root;
    } else if (cwd.empty() && (!explicitDrive || drive == curDrive)) {
        // The working folder is gone: never the drive's root instead.
        base = root = heldFolder;
        r.folderGone = true;
    } else if (!explicitDrive || (cwdOnDrive && drive == curDrive)) {
        base = cwd;
        // ".." may climb to the root of the drive holding the base, no further.
        if (cwdOnDrive) {
            root = cwd.substr(0, cwd.size() - curRest.size());
            while (root.size() > 1 && root.back() == '/') root.pop_back();
        }
    } else {
        base = root;  // another drive's current directory is its root
    }

    auto names = splitNames(rest);
    std::string path = base;
    bool onHost = true;  // path so far names something that exists
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        if (name == ".") continue;
        if (name == "..") {
            if (path.size() > root.size()) path = parentOf(path);
            onHost = isDirectory(path);
            continue;
        }
        bool last = i + 1 == names.size();
        if (hasWildCard(name)) r.error = last ? dosFileNotFound : dosPathNotFound;
        std::string exact = joinHost(path, name);
        if (onHost && !exists(exact)) {
            if (auto found = findIgnoringCase(path, name)) exact = joinHost(path, *found);
            else onHost = false;
        }
        path = std::move(exact);
    }
    r.parentExists = names.empty() || isDirectory(parentOf(path));
    r.path = path;
    return r;
}

// The DOS code of a failed operation on a resolved name. In a working folder
// that is gone nothing exists, and writing is writing to a missing folder.
int failure(const Resolved& r, int err, bool writing = false) {
    if (err == ENOENT && r.folderGone) return writing ? dosPathNotFound : dosFileNotFound;
    if (err == ENOENT && !r.parentExists) return dosPathNotFound;
    return dosErrorFromErrno(err);
}

}  // namespace

int dosErrorFromErrno(int err) {
    switch (err) {
    case 0: return 0;
    case ENOENT: return dosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return dosPathNotFound;
    case EMFILE:
    case ENFILE: return dosTooManyFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
    case EBUSY: return dosAccessDenied;
    case EBADF: return dosInvalidHandle;
    case ENOMEM: return dosOutOfMemory;
    case EEXIST: return dosFileAlreadyExists;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return errorDiskWrite;
    default: return dosAccessDenied;
    }
}

std::string hostPath(std::string_view dosName) { return resolve(dosName).path; }

int dosResolve(std::string_view dosName, std::string& hostPath) {
    Resolved r = resolve(dosName);
    hostPath = std::move(r.path);
    return r.error;
}

namespace {

void takeStatus(const struct stat& st, HostFileStatus& status) {
    status.device = static_cast<std::uint64_t>(st.st_dev);
    status.inode = static_cast<std::uint64_t>(st.st_ino);
    status.bytes = static_cast<std::int64_t>(st.st_size);
    status.regular = S_ISREG(st.st_mode);
}

}  // namespace

bool hostFileStatus(const std::string& hostPath, HostFileStatus& status) {
    status = {};
    struct stat st {};
    if (hostPath.empty() || ::stat(hostPath.c_str(), &st) != 0) return false;
    takeStatus(st, status);
    return true;
}

int dosReplaceFileContent(std::string_view dosName, std::string_view bytes) {
    const Resolved r = resolve(dosName);
    if (r.error) return r.error;
    return failure(r, replaceFileContent(r.path, bytes), true);
}

bool dosSameFile(std::string_view a, std::string_view b) {
    const Resolved ra = resolve(a);
    const Resolved rb = resolve(b);
    if (ra.error || rb.error) return false;
    struct stat sa {};
    struct stat sb {};
    return ::stat(ra.path.c_str(), &sa) == 0 && ::stat(rb.path.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::string dosFormOf(const std::string& hostAbsolutePath) {
    auto drives = readDriveMap();
    std::string path = cleanAbsolute(hostAbsolutePath);
    char drive = 'C';
    std::string rest = path.size() > 1 ? path.substr(1) : std::string();
    driveOf(drives, path, drive, rest);
    std::string dos;
    dos += drive;
    dos += ":\\";
    for (char c : rest) dos += (c == '/') ? '\\' : c;
    return dos;
}

int dosGetAttributes(std::string_view dosName, std::uint8_t& attributes) {
    attributes = 0;
    Resolved r = resolve(dosName);
    if (r.error) return r.error;
    struct stat st {};
    if (::stat(r.path.c_str(), &st) != 0) return failure(r, errno);
    if (S_ISDIR(st.st_mode)) {
        attributes = attrDirectory;
    } else {
        attributes = attrArchive;
        if (!(st.st_mode & S_IWUSR)) attributes |= attrReadOnly;
    }
    return 0;
}

int dosFileSize(std::string_view dosName, std::int64_t& bytes) {
    bytes = 0;
    Resolved r = resolve(dosName);
    if (r.error) return r.error;
    struct stat st {};
    if (::stat(r.path.c_str(), &st) != 0) return failure(r, errno);
    if (!S_ISREG(st.st_mode)) return dosFileNotFound;
    bytes = st.st_size;
    return 0;
}

char currentDrive() {
    auto drives = readDriveMap();
    char drive = 'C';
    std::string rest;
    std::string cwd = workingDirectory();
    if (!cwd.empty()) driveOf(drives, cwd, drive, rest);
    return drive;
}

bool currentDirectory(char drive, std::string& directory) {
    directory.clear();
    drive = upCase(drive);
    if (drive < 'A' || drive > 'Z') return false;
    auto drives = readDriveMap();
    if (!drives[drive - 'A'].mapped) return false;
    std::string cwd = workingDirectory();
    if (cwd.empty()) return false;
    char cur = 'C';
    std::string rest;
    if (driveOf(drives, cwd, cur, rest) && cur == drive)
        for (char c : rest) directory += (c == '/') ? '\\' : c;
    return true;
}

std::vector<std::string> environmentEntries() {
    std::vector<std::string> entries;
    for (char** e = environ; e && *e; ++e) entries.emplace_back(*e);
    return entries;
}

std::string programPath() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::string();
    return dosFormOf(exe.string());
}

// ---- DosFile ----

DosFile::~DosFile() { close(); }

DosFile::DosFile(DosFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DosFile& DosFile::operator=(DosFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

namespace {

int openResolved(std::string_view dosName, int flags, int& fd) {
    Resolved r = resolve(dosName);
    if (r.error) return r.error;
    int h = ::open(r.path.c_str(), flags | O_CLOEXEC, 0666);
    if (h < 0) return failure(r, errno, (flags & O_ACCMODE) != O_RDONLY);
    struct stat st {};
    if (::fstat(h, &st) == 0 && S_ISDIR(st.st_mode)) {
        // A directory is not a file that can be opened.
        ::close(h);
        return dosAccessDenied;
    }
    fd = h;
    return 0;
}

}  // namespace

int DosFile::openRead(std::string_view dosName) {
    close();
    return openResolved(dosName, O_RDONLY, fd_);
}

int DosFile::openReadRegular(std::string_view dosName) {
    close();
    Resolved r = resolve(dosName);
    if (r.error) return r.error;
    int h = ::open(r.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (h < 0) return failure(r, errno);
    struct stat st {};
    if (::fstat(h, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(h);
        return dosFileNotFound;
    }
    ::fcntl(h, F_SETFL, ::fcntl(h, F_GETFL) & ~O_NONBLOCK);
    fd_ = h;
    return 0;
}

int DosFile::openHostRegular(const std::string& hostPath, HostFileStatus& status) {
    close();
    status = {};
    if (hostPath.empty()) return dosFileNotFound;
    // Opened without blocking, for a FIFO or a device in its place; on a
    // regular file the flag changes nothing, so it stays.
    int h = ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (h < 0) return dosErrorFromErrno(errno);
    struct stat st {};
    if (::fstat(h, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(h);
        return dosFileNotFound;
    }
    takeStatus(st, status);
    fd_ = h;
    return 0;
}

int DosFile::openReadWrite(std::string_view dosName) {
    close();
    return openResolved(dosName, O_RDWR, fd_);
}

int DosFile::create(std::string_view dosName) {
    close();
    return openResolved(dosName, O_RDWR | O_CREAT | O_TRUNC, fd_);
}

int DosFile::createNew(std::string_view dosName) {
    close();
    if (const Resolved found = resolve(dosName); !found.error && exists(found.path)) return dosFileAlreadyExists;
    return openResolved(dosName, O_RDWR | O_CREAT | O_EXCL, fd_);
}

int DosFile::read(void* data, std::size_t size, std::size_t& got) {
    got = 0;
    if (fd_ < 0) return dosInvalidHandle;
    auto* p = static_cast<unsigned char*>(data);
    while (got < size) {
        ssize_t n = ::read(fd_, p + got, size - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return dosErrorFromErrno(errno);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return 0;
}

int DosFile::readExact(void* data, std::size_t size) {
    std::size_t got = 0;
    int rc = read(data, size, got);
    if (rc) return rc;
    return got == size ? 0 : errorReadPastEnd;
}

int DosFile::readAt(std::int64_t offset, void* data, std::size_t size) {
    std::size_t got = 0;
    const int rc = readAt(offset, data, size, got);
    return rc != 0 ? rc : got < size ? errorReadPastEnd : 0;
}

int DosFile::readAt(std::int64_t offset, void* data, std::size_t size, std::size_t& got) {
    got = 0;
    if (fd_ < 0) return dosInvalidHandle;
    auto* p = static_cast<unsigned char*>(data);
    while (got < size) {
        ssize_t n = ::pread(fd_, p + got, size - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return dosErrorFromErrno(errno);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return 0;
}

int DosFile::write(const void* data, std::size_t size) {
    if (fd_ < 0) return dosInvalidHandle;
    auto* p = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd_, p + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno == EBADF ? dosInvalidHandle : errorDiskWrite;
        }
        if (n == 0) return errorDiskWrite;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

int DosFile::seek(std::int64_t offset) {
    if (fd_ < 0) return dosInvalidHandle;
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return dosErrorFromErrno(errno);
    return 0;
}

int DosFile::size(std::int64_t& bytes) {
    bytes = 0;
    if (fd_ < 0) return dosInvalidHandle;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return dosErrorFromErrno(errno);
    bytes = st.st_size;
    return 0;
}

int DosFile::close() {
    if (fd_ < 0) return 0;
    int h = std::exchange(fd_, -1);
    if (::close(h) != 0 && errno != EINTR) return errno == EBADF ? dosInvalidHandle : errorDiskWrite;
    return 0;
}
