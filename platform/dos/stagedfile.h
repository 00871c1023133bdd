// New files written in full before any of them takes its name: a set of
// files that belong together (a configuration and its data files) appears
// whole or not at all, however large the files are and however the writing
// ends.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// stagedfile.cpp: for the programs that write recordings.
// A file written without a name in the folder of its target (where the file
// system cannot do that, under a hidden temporary name beside it, created
// exclusively). Until publishStagedFiles names it, nothing of it is seen; a
// file dropped unpublished (destroyed, or discard) leaves nothing behind.
class StagedFile {
public:
    StagedFile() = default;
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Starts the file for the host path target. Returns 0 or an errno value.
    int create(const std::string& target);
    // Returns 0 or an errno value (a short write is EIO).
    int write(const void* data, std::size_t size);
    // Writes at a byte offset, the file position left as it is; several
    // threads may write parts of one file so. 0 or an errno value.
    int writeAt(std::uint64_t offset, const void* data, std::size_t size);
    // Sends what was written so far on its way to the disk without waiting
    // for it, so that less is left for the flush when the file is published.
    void startFlush();
    // Drops what was written.
    void discard();
    const std::string& target() const { return target_; }
    bool isOpen() const { return fd_ >= 0; }

private:
    friend int publishStagedFiles(std::span<StagedFile* const> files, bool replace);
    int fd_ = -1;
    std::string target_;
    std::string temporary_;  // empty for a file without a name
};

// Whether target may be made: 0 when nothing is there; EEXIST when something
// is (without replace), or when a regular file is there (with replace, 0);
// EISDIR or EINVAL when a folder or another kind of file (a link, a device) is
// there, which is never replaced. Other errno values when the folder cannot
// be looked at.
int checkStagedTarget(const std::string& target, bool replace);

// Flushes every file to the disk and gives each its name. Without replace a
// name that exists by now is EEXIST, nothing is replaced, and after any
// failure the files named so far are removed again (they are new). With
// replace only regular files are replaced, and every file first gets a
// hidden name, so that only a failure of the last renames (which takes
// nothing but a full folder table or a vanished folder) leaves the files
// renamed so far in place. The files not named are discarded. Returns 0 or
// the errno value of the failure.
int publishStagedFiles(std::span<StagedFile* const> files, bool replace);
