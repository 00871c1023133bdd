// Writing a file's whole content anew so that a failed or interrupted write
// never loses the old content, and nothing but the file itself is touched.
#pragma once
#include <string>
#include <string_view>

// Where the directory cannot take the temporary file: fail, or (for a file
// that must be written back at any rate) rewrite the file in place.
enum class WhenDirectoryRefuses { fail, rewriteInPlace };

// Gives the file at hostPath the content bytes. A symbolic link is followed
// to the file it names, and the link stays. A regular file, or a new one, is
// written to a temporary file created exclusively beside it (never through a
// name that exists) and renamed over it; it keeps its permission bits and,
// where the system allows, its owner. A failure leaves the old file as it was
// and no temporary file behind. A file its user may not write (also one
// without any write permission bit) is refused with EACCES. Something that is
// not a regular file (a device, a FIFO) is written to as it is, never
// replaced, and a FIFO without a reader is a failure, not a wait.
// Returns 0 or an errno value.
int replaceFileContent(const std::string& hostPath, std::string_view bytes,
                       WhenDirectoryRefuses whenRefused = WhenDirectoryRefuses::fail);
