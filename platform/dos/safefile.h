// Writing a file's whole content anew so that a failed or interrupted write
// never loses the old content, and nothing but the file itself is touched;
// and writing to files that may be FIFOs or devices without ever hanging.
#pragma once
#include <string>
#include <string_view>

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
