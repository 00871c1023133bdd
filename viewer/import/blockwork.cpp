/*
 * Splits an import's work over threads. BlockWorkers publishes one job at a time under its mutex;
 * the caller and the helpers then draw part numbers from a shared counter until none are left.
 * BlockWriter holds one pointer to the blocks being written, and null means it is free for the
 * next. Both keep only pointers to the caller's data, which must outlive the job or the write.
 */
#include "viewer/import/blockwork.h"

#include <algorithm>
#include <system_error>

#include "platform/dos/stagedfile.h"

BlockWorkers::BlockWorkers() {
#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)
    // The caller works too, hence one less: 16 processors give 7 helpers, and an unknown count (0)
    // gives none.
    const unsigned helpers = std::clamp(std::thread::hardware_concurrency(), 1u, 8u) - 1;
    for (unsigned h = 0; h < helpers; ++h) {
        try {
            threads_.emplace_back([this] { help(); });
        } catch (const std::system_error&) {
            break;  // as many as there are
        }
    }
#endif
}

BlockWorkers::~BlockWorkers() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

// With 7 helpers 10000 values make 9 parts; the ceiling is 4 * 8 = 32, and small jobs stay whole.
std::size_t BlockWorkers::partsFor(std::size_t n) const {
    return threads_.empty() ? 1 : std::clamp<std::size_t>(n / 1024, 1, 4 * (threads_.size() + 1));
}

void BlockWorkers::run(std::size_t parts, const std::function<void(std::size_t)>& part) {
    {
        const std::lock_guard lock(mutex_);
        part_ = &part;
        parts_ = parts;
        next_ = done_ = 0;
        ++job_;
    }
    wake_.notify_all();
    work();
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [this] { return done_ == parts_; });
    // A helper that wakes only now finds no job and goes back to waiting.
    part_ = nullptr;
}

void BlockWorkers::work() {
    for (;;) {
        const std::function<void(std::size_t)>* part = nullptr;
        std::size_t k = 0;
        {
            const std::lock_guard lock(mutex_);
            if (part_ == nullptr || next_ >= parts_) return;
            part = part_;
            k = next_++;
        }
        (*part)(k);
        const std::lock_guard lock(mutex_);
        if (++done_ == parts_) finished_.notify_all();
    }
}

void BlockWorkers::help() {
    std::uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // The job number keeps a helper from taking up the same job twice.
            wake_.wait(lock, [&] { return stop_ || job_ != seen; });
            if (stop_) return;
            seen = job_;
        }
        work();
    }
}

BlockWriter::BlockWriter(std::vector<std::unique_ptr<StagedFile>>& staged) : staged_(staged) {
#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)
    try {
        thread_ = std::thread([this] { writeWhileWanted(); });
    } catch (const std::system_error&) {
        // written on the caller's thread
    }
#endif
}

BlockWriter::~BlockWriter() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

// Waits for the previous blocks first, so an error returned here may be theirs; the new ones are
// then not written.
int BlockWriter::write(const std::vector<std::vector<char>>& blocks) {
    if (const int err = finish()) return err;
    if (!thread_.joinable()) return writeAll(blocks);
    {
        const std::lock_guard lock(mutex_);
        blocks_ = &blocks;
    }
    changed_.notify_all();
    return 0;
}

int BlockWriter::finish() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return blocks_ == nullptr; });
    return err_;
}

int BlockWriter::writeAll(const std::vector<std::vector<char>>& blocks) {
    // staged_[0] is no data file, hence the shift by one.
    for (std::size_t f = 0; f < blocks.size(); ++f)
        if (const int err = staged_[f + 1]->write(blocks[f].data(), blocks[f].size())) return err;
    return 0;
}

void BlockWriter::writeWhileWanted() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stop_ || blocks_ != nullptr; });
        // Tested instead of stop_, so blocks already handed over are still written before the
        // thread ends.
        if (blocks_ == nullptr) return;  // stopped
        lock.unlock();
        const int err = writeAll(*blocks_);
        lock.lock();
        // The first error is kept, and later calls go on returning it.
        if (err_ == 0) err_ = err;
        blocks_ = nullptr;
        changed_.notify_all();
    }
}
