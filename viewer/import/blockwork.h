// The threads of an import of another format: a few that turn a block's
// values into texts, and one that writes the blocks made. A build without
// threads has none: the caller does all.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class StagedFile;

// blockwork.cpp: for formatimport.cpp.

// A few threads beside the caller's that share out the parts of one job at
// a time.
class BlockWorkers {
public:
    BlockWorkers();
    BlockWorkers(const BlockWorkers&) = delete;
    BlockWorkers& operator=(const BlockWorkers&) = delete;
    ~BlockWorkers();

    // Parts a job of n values is cut into: a few for each thread, so that
    // one thread kept waiting by others' work does not hold up the job.
    std::size_t partsFor(std::size_t n) const;
    // Runs part(0) .. part(parts - 1) and returns when all are done.
    void run(std::size_t parts, const std::function<void(std::size_t)>& part);

private:
    void work();
    void help();

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;      // a job to share (the helpers wait)
    std::condition_variable finished_;  // its last part is done (the caller waits)
    const std::function<void(std::size_t)>* part_ = nullptr;
    std::size_t parts_ = 0, next_ = 0, done_ = 0;
    std::uint64_t job_ = 0;
    bool stop_ = false;
};

// Writes the blocks of the data files staged[1], staged[2] ... on a thread of
// its own while the next ones are made (the only thread that writes them);
// with no thread, as they are handed.
class BlockWriter {
public:
    explicit BlockWriter(std::vector<std::unique_ptr<StagedFile>>& staged);
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;
    ~BlockWriter();

    // Has blocks[f] written to data file f; blocks stays untouched until
    // finish() or the next write. Returns the errno of a write that failed.
    int write(const std::vector<std::vector<char>>& blocks);
    // Waits for the blocks handed last: 0 or the errno of a write.
    int finish();

private:
    int writeAll(const std::vector<std::vector<char>>& blocks);
    void writeWhileWanted();

    std::vector<std::unique_ptr<StagedFile>>& staged_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;  // blocks handed, or written
    const std::vector<std::vector<char>>* blocks_ = nullptr;
    int err_ = 0;
    bool stop_ = false;
};
