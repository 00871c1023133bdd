// A file written piece by piece from its start to its end that takes its
// name only when it is whole: a failed or interrupted write leaves what was
// there before as it was, and nothing beside it.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// streamfile.cpp: for the programs and commands that write long outputs.
class StreamedFile {
public:
    StreamedFile() = default;
    ~StreamedFile();  // a file not finished is thrown away
    StreamedFile(const StreamedFile&) = delete;
    StreamedFile& operator=(const StreamedFile&) = delete;

    // Begins the file at hostPath (a symbolic link leads to the file it
    // names, and stays). The bytes go to a temporary file in its directory,
    // unnamed where the file system allows, else under a short name created
    // exclusively. A directory is EISDIR; a file its user may not write is
    // EACCES. A FIFO or a device is written to as it is, from here on.
    // Returns 0 or an errno value.
    int open(const std::string& hostPath);
    // Returns 0 or an errno value; after a failure every call fails so.
    int write(std::string_view bytes);
    // Flushes the bytes to the disk and gives the file its name: replace
    // says whether a file of that name is replaced (keeping its permission
    // bits, and its owner where the system allows) or the name must be new
    // (EEXIST when it is taken). Returns 0 or an errno value; after a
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
