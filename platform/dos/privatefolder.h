// A folder that only its user may change (a cache of the user's): made for
// its owner alone, or checked before it is used, and the files in it reached
// through the folder itself and never through a symbolic link, so that
// nobody else can lead a write to a file of their choosing; and the host
// files read beside it, known by their identity.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// privatefolder.cpp: for the viewer's caches (imported recordings, the
// indexes of data files).

// The user's cache folder of a program: $XDG_CACHE_HOME/program (an
// absolute one), else $HOME/.cache/program; empty when neither is set.
std::string userCacheFolder(const std::string& program);

// Which file a path led to, and its state when it was looked at.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;  // since the epoch
    std::int64_t changedNs = 0;   // the status change, which no program can set back
    bool regular = false;
    bool sameFile(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
};

class FolderFile;

class PrivateFolder {
public:
    PrivateFolder() = default;
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    // Opens the folder at the absolute host path. The folders of the path
    // that are missing are made, each for its owner alone (unless make is
    // false: ENOENT); one that somebody makes meanwhile is taken as if it
    // had been there. The last `checked` names of the path must each be a
    // folder (not a link to one), the user's own, that neither group nor
    // others may write to. Returns 0 or an errno value; problem() then
    // names the folder and what is wrong.
    int open(const std::string& path, int checked, bool make = true);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }
    const std::string& problem() const { return problem_; }
    // Whether open made the folder itself (not only folders above it).
    bool madeFolder() const;

    // The files in the folder, by their last name; a name that is a link is
    // never followed. Each returns 0 or an errno value.
    // The whole content of a regular file of at most maxBytes (EFBIG over,
    // EINVAL for anything but a regular file, ENOENT when there is none).
    int read(const std::string& name, std::size_t maxBytes, std::string& bytes) const;
    // Gives the file the content bytes: written whole under a temporary
    // name, then renamed over the name (a link of that name is replaced,
    // not followed). A failure leaves the old file and no temporary.
    int replace(const std::string& name, const std::string& bytes) const;
    // Removes the name (a link itself, never what it points to); none is 0.
    int remove(const std::string& name) const;
    // What the name is (regular is false for a link or a folder).
    int identity(const std::string& name, FileIdentity& id) const;
    // Opens a regular file of the folder for reading at offsets, or for
    // reading and writing (write: made for its owner alone when missing).
    int openFile(const std::string& name, bool write, FolderFile& file) const;

    // The folder's lock: one holder at a time, over a lock file of that
    // name in the folder (made when missing). wait: until it is free; else
    // EWOULDBLOCK while another holds it. ENOENT when the folder has been
    // removed meanwhile (open it again).
    int lock(const std::string& lockName, bool wait);
    void unlock();

    // After a failure: when open made the folder, the files named (made by
    // this run) and the lock file are removed, then the folders open made,
    // the innermost first, each only while it is empty. The folder is
    // closed.
    void removeMade(const std::vector<std::string>& names);

private:
    int fd_ = -1;
    int lockFd_ = -1;
    std::string lockName_;
    std::string path_;
    std::string problem_;
    std::vector<std::string> made_;  // host paths, outermost first
};

// A file of a private folder (PrivateFolder::openFile), read and written at
// offsets. Each returns 0 or an errno value.
class FolderFile {
public:
    FolderFile() = default;
    ~FolderFile();
    FolderFile(const FolderFile&) = delete;
    FolderFile& operator=(const FolderFile&) = delete;
    FolderFile(FolderFile&& other) noexcept;
    FolderFile& operator=(FolderFile&& other) noexcept;
    bool isOpen() const { return fd_ >= 0; }
    // Up to size bytes from offset on; got says how many came.
    int readAt(std::uint64_t offset, void* data, std::size_t size, std::size_t& got) const;
    // All size bytes at offset (the file grows as needed).
    int writeAt(std::uint64_t offset, const void* data, std::size_t size) const;
    int size(std::uint64_t& bytes) const;
    int truncate(std::uint64_t bytes) const;
    void close();

private:
    friend class PrivateFolder;
    int fd_ = -1;
};

// What an open descriptor is (fstat).
int identityOfOpenFile(int fd, FileIdentity& id);

// A regular host file opened for reading without waiting on anything else
// (a FIFO or a device is EINVAL).
class HostReader {
public:
    HostReader() = default;
    ~HostReader();
    HostReader(const HostReader&) = delete;
    HostReader& operator=(const HostReader&) = delete;
    // Returns 0 or an errno value.
    int open(const std::string& hostPath);
    int identity(FileIdentity& id) const;
    // Up to size bytes from offset on; got says how many came (fewer only
    // at the end). Returns 0 or an errno value.
    int readAt(std::uint64_t offset, void* data, std::size_t size, std::size_t& got) const;

private:
    int fd_ = -1;
};

// Opens an existing regular file for adding to its end, never through a
// link of the last name, nor a FIFO or a device (EINVAL). Returns the
// stream or null with errno set.
std::FILE* openForAppending(const std::string& hostPath);
// Cuts the file of an open stream back to size bytes. 0 or an errno value.
int truncateOpenFile(std::FILE* file, std::uint64_t size);
