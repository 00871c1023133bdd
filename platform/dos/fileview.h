// A file's bytes seen in memory: readers take many records straight from
// the page cache instead of copying them out.
#pragma once
#include <cstddef>
#include <cstdint>

class DosFile;

// fileview.cpp: for the readers of large data files.
// A read-only view of the first bytes of an open file. The file may be cut
// while it is seen: a page past its new end then reads as zeros instead of
// ending the program, and the view is spoiled. A reader asks holds() after
// taking bytes and reads them again from the file where it says no.
class DosFileView {
public:
    DosFileView() = default;
    ~DosFileView();
    DosFileView(const DosFileView&) = delete;
    DosFileView& operator=(const DosFileView&) = delete;

    // Sees bytes 0 .. bytes - 1 of the file; false where they cannot be
    // seen (an empty file, too many views, no mapping in the browser).
    bool open(const DosFile& file, std::int64_t bytes);
    const char* data() const { return data_; }
    std::int64_t bytes() const { return bytes_; }
    // Whether the bytes taken from the view so far were the file's, and
    // bytes 0 .. end - 1 are still in it: no page read past a cut.
    bool holds(std::int64_t end) const;
    // A page was read past a cut: the view reads zeros there for good.
    bool spoiled() const;

private:
    void close();
    const char* data_ = nullptr;
    std::int64_t bytes_ = 0;
    std::size_t mapped_ = 0;  // whole pages
    int fd_ = -1;             // the file's own, to look at its size
    int slot_ = -1;           // in the table the bus-error handler reads
};
