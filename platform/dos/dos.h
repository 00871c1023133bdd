// MS-DOS services on the host: DOS names resolved to host paths, files with
// the operating system's error codes, drives, the current directory, the
// environment and the program's own path.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// dos.cpp: for the run-time library, the program and the tools.
// Operating-system error codes as DOS reports them.
constexpr int dosFileNotFound = 2;
constexpr int dosPathNotFound = 3;
constexpr int dosTooManyFiles = 4;
constexpr int dosAccessDenied = 5;
constexpr int dosFileAlreadyExists = 80;
// Codes of the run-time library that the file operations give as well.
constexpr int errorReadPastEnd = 100;
constexpr int errorDiskWrite = 101;

// Turns a host errno into the DOS error code.
int dosErrorFromErrno(int err);

// Resolves a DOS name ("C:\WORK\A.CFG", "data/t1.dat", "T1.DAT") to a host
// path: drive letters through PC98_DRIVE_X (C: is / without any map), "\" or
// "/" between names, each name looked up exactly first, then without regard
// to case. A name that does not exist keeps its spelling; a file being
// created (DosFile::create) always takes the last name as given.
std::string hostPath(std::string_view dosName);
// The same, with the DOS code an operation on the name must give whatever
// the host holds (3 for an unknown drive, 2 or 3 for wild cards), or 0.
int dosResolve(std::string_view dosName, std::string& hostPath);

// Which host file a path leads to (links followed) and its size, as its
// directory entry says.
struct HostFileStatus {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t bytes = 0;
    bool regular = false;
    bool sameFile(const HostFileStatus& other) const { return device == other.device && inode == other.inode; }
};
// One look at a host path; false when nothing is there.
bool hostFileStatus(const std::string& hostPath, HostFileStatus& status);

// Gives the file of a DOS name the content bytes, written whole or not at
// all (replaceFileContent of safefile.h). Returns 0 or the DOS code: 3 when
// the folder that would hold it does not exist or has been removed, 5 when
// the file or its folder may not be written, 101 when the disk is full.
int dosReplaceFileContent(std::string_view dosName, std::string_view bytes);

// True when both DOS names lead to one existing host file (through links,
// hard links or another spelling of the name).
bool dosSameFile(std::string_view a, std::string_view b);

// A host path in DOS form (drive letter from the drive map, backslashes).
std::string dosFormOf(const std::string& hostAbsolutePath);

// File attributes as the get-attributes call gives them.
constexpr std::uint8_t attrReadOnly = 0x01;
constexpr std::uint8_t attrVolume = 0x08;
constexpr std::uint8_t attrDirectory = 0x10;
constexpr std::uint8_t attrArchive = 0x20;
// Returns 0 and the attributes, or the operating system's code.
int dosGetAttributes(std::string_view dosName, std::uint8_t& attributes);

// The size of a file found by its name, without opening it (as a directory
// search gives it). Anything but a regular file is not found (2).
int dosFileSize(std::string_view dosName, std::int64_t& bytes);

// The current drive letter ('A'..'Z') and the current directory of a drive in
// DOS form without leading backslash ("" for the root). currentDirectory
// returns false when the drive's directory cannot be read.
char currentDrive();
bool currentDirectory(char drive, std::string& directory);

// The environment entries, "NAME=value" each, in their own order and case.
std::vector<std::string> environmentEntries();

// The program's own path in DOS form (the host path of the executable).
std::string programPath();

// A binary file. Every operation returns 0 or the operating system's code
// (100 for a read past the end in readExact).
class DosFile {
public:
    DosFile() = default;
    ~DosFile();
    DosFile(const DosFile&) = delete;
    DosFile& operator=(const DosFile&) = delete;
    DosFile(DosFile&& other) noexcept;
    DosFile& operator=(DosFile&& other) noexcept;

    int openRead(std::string_view dosName);
    // Opens for reading only a regular file, and never blocks on anything
    // else: a FIFO, a device or a directory is error 2, as a missing file.
    int openReadRegular(std::string_view dosName);
    // The same for a host path already resolved, with the file's status
    // as opened: one open and one look, nothing more.
    int openHostRegular(const std::string& hostPath, HostFileStatus& status);
    int openReadWrite(std::string_view dosName);
    int create(std::string_view dosName);  // an existing file is emptied
    // Creates a file that does not exist yet, also not in another case:
    // error 80 when it does, and never through a link.
    int createNew(std::string_view dosName);
    // Reads up to size bytes; got tells how many came.
    int read(void* data, std::size_t size, std::size_t& got);
    // Reads exactly size bytes; fewer is error 100.
    int readExact(void* data, std::size_t size);
    // Reads exactly size bytes from offset on, the file position left as
    // it was; fewer is error 100.
    int readAt(std::int64_t offset, void* data, std::size_t size);
    // Reads up to size bytes from offset on (fewer at the end of the file),
    // the file position left as it was; got tells how many came.
    int readAt(std::int64_t offset, void* data, std::size_t size, std::size_t& got);
    int write(const void* data, std::size_t size);  // short write is 101
    int seek(std::int64_t offset);
    int size(std::int64_t& bytes);
    int close();
    bool isOpen() const { return fd_ >= 0; }
    int handle() const { return fd_; }

private:
    int fd_ = -1;
};
