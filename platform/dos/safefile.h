// Writing a file's whole content anew so that a failed or interrupted write
// never loses the old content, and nothing but the file itself is touched
// (at once, or streamed piece by piece); and writing to files that may be
// FIFOs or devices without ever hanging.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// The folder of a host path ("." for a bare name, "/" at the root) and its
// last name; for the file writers here.
std::string directoryOf(const std::string& path);
std::string lastNameOf(const std::string& path);

// Gives the file at hostPath the content bytes. A symbolic link is followed
// to the file it names, and the link stays. A regular file, or a new one, is
// never written in place: the content goes to a temporary file in the same
// directory (unnamed until it replaces the file where the file system allows,
// else with a short name created exclusively), which is then renamed over it.
// It keeps its permission bits and, where the system allows, its owner. A
// failure leaves the old file as it was and no temporary file behind. A file
// its user may not write (also one without any write permission bit), and a
// directory that takes no temporary file, are refused with EACCES; a
// directory that does not exist (or has been removed) is ENOENT. Something
// that is not a regular file (a device, a FIFO) is written to as it is, never
// replaced, and one that would block is a failure, not a wait.
// Returns 0 or an errno value.
int replaceFileContent(const std::string& hostPath, std::string_view bytes);

// The same for a file written piece by piece from its start to its end, as
// long as it may be: it takes its name only when it is whole.
class StreamedFile {
public:
    StreamedFile() = default;
    ~StreamedFile();  // a file not finished is thrown away
    StreamedFile(const StreamedFile&) = delete;
    StreamedFile& operator=(const StreamedFile&) = delete;

    // Begins the file at hostPath, refused as replaceFileContent refuses.
    // Returns 0 or an errno value.
    int open(const std::string& hostPath);
    // Returns 0 or an errno value; after a failure every call fails so.
    int write(std::string_view bytes);
    // Flushes the bytes to the disk and gives the file its name: replace
    // says whether a file of that name is replaced, or the name must be new
    // (EEXIST when it is taken by now). Returns 0 or an errno value; after a
    // failure nothing is left of the new file.
    int finish(bool replace = true);
    // Throws the new file away.
    void abandon();

private:
    int flush();
    int fd_ = -1;
    int dirFd_ = -1;
    bool through_ = false;   // a FIFO or device, written as it is
    bool existing_ = false;  // a file of the name was there at the opening
    int error_ = 0;
    std::string name_;       // the last name of the target in its directory
    std::string temporary_;  // the temporary's name, empty while unnamed
    std::vector<char> buffer_;
    std::size_t used_ = 0;
};

// How long a write to a FIFO or device waits for room before it fails.
constexpr int outputWaitMs = 2000;

// Opens a host file for writing with extra open flags (O_CREAT, O_TRUNC,
// O_APPEND), never waiting: a FIFO nobody reads is ENXIO at once. Returns
// the descriptor, or -1 with errno set. The descriptor stays non-blocking;
// write to it with writeWithoutHanging.
int openOutputWithoutWaiting(const std::string& hostPath, int flags);

// Writes all bytes to a descriptor. Where it would block, waits at most
// outputWaitMs for room each time, then fails with EAGAIN; a reader that has
// gone is EPIPE, never a signal. Returns 0 or an errno value.
int writeWithoutHanging(int fd, std::string_view bytes);
