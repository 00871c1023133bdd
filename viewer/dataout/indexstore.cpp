// Where an index's parts are kept: files of a folder of its own in the
// user's cache (HEADER, LEVEL0, LEVEL1, ..., SUMS), or memory.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/dos/privatefolder.h"
#include "viewer/dataout/index.h"

namespace {

namespace fs = std::filesystem;

// Keeps the streams as byte vectors behind one mutex. The public methods that touch the data take
// the lock and the private bytes() does not, as std::mutex can't be locked twice by one thread.
class MemoryStore : public IndexStore {
public:
    bool read(int stream, std::uint64_t offset, char* out, std::size_t size) override {
        std::lock_guard lock(mutex_);
        const std::vector<char>& s = bytes(stream);
        // The offset is compared first so that the subtraction can't wrap, and offset + size is
        // never formed. With 100 bytes held, a read of 8 at 96 fails since 100 - 96 = 4; a read
        // that fails leaves out untouched.
        if (offset > s.size() || s.size() - offset < size) return false;
        std::memcpy(out, s.data() + offset, size);
        return true;
    }
    bool write(int stream, std::uint64_t offset, const char* data, std::size_t size) override {
        std::lock_guard lock(mutex_);
        std::vector<char>& s = bytes(stream);
        // A write past the end fills the gap with zeros, so groups may arrive in any order: 50
        // bytes at offset 200 of an empty stream make it 250 long, the first 200 zero.
        if (s.size() < offset + size) s.resize(offset + size);
        std::memcpy(s.data() + offset, data, size);
        return true;
    }
    bool append(const std::string& data, std::uint64_t& offset) override {
        std::lock_guard lock(mutex_);
        // Taken before the insert: the old end is where the new bytes start.
        offset = sums_.size();
        sums_.insert(sums_.end(), data.begin(), data.end());
        return true;
    }
    std::uint64_t size(int stream) override {
        std::lock_guard lock(mutex_);
        return bytes(stream).size();
    }
    bool cut(int levels, const std::vector<std::uint64_t>& levelBytes, std::uint64_t sumsBytes) override {
        std::lock_guard lock(mutex_);
        // Drops the levels past the new count, or adds empty ones. levelBytes must hold an entry
        // for each level kept.
        levels_.resize(static_cast<std::size_t>(levels));
        // The smaller of the two sizes, so a cut only shortens: a level shorter than asked for
        // keeps its length and is not padded.
        for (std::size_t l = 0; l < levels_.size(); ++l) levels_[l].resize(std::min<std::size_t>(levels_[l].size(), levelBytes[l]));
        sums_.resize(std::min<std::size_t>(sums_.size(), sumsBytes));
        return true;
    }
    bool readHeader(std::string& out) override {
        std::lock_guard lock(mutex_);
        out = header_;
        // An empty header stands for none, which is how removeHeader() takes it away.
        return !out.empty();
    }
    bool writeHeader(const std::string& data) override {
        std::lock_guard lock(mutex_);
        header_ = data;
        return true;
    }
    bool removeHeader() override {
        std::lock_guard lock(mutex_);
        header_.clear();
        return true;
    }
    bool lockForWriting() override { return true; }
    void unlockWriting() override {}
    std::string where() const override { return "memory"; }

private:
    // The caller holds mutex_, and the reference is good only under that lock, since a higher
    // level may move the vectors. Asking for a level creates it, even from read() or size(): level
    // 2 of an empty store makes three empty ones.
    std::vector<char>& bytes(int stream) {
        if (stream == sumsStream) return sums_;
        if (levels_.size() <= static_cast<std::size_t>(stream)) levels_.resize(static_cast<std::size_t>(stream) + 1);
        return levels_[static_cast<std::size_t>(stream)];
    }
    std::mutex mutex_;
    std::string header_;
    std::vector<std::vector<char>> levels_;
    std::vector<char> sums_;
};

constexpr const char* headerName = "HEADER";
constexpr const char* sumsName = "SUMS";
constexpr std::size_t headerMostBytes = 1 << 20;

std::string levelName(int level) { return "LEVEL" + std::to_string(level); }

// Keeps each stream in a file of its own in the folder, opened at first use through file(). The
// mutex covers the opening and closing of files, not the reads and writes on them.
class FolderStore : public IndexStore {
public:
    explicit FolderStore(std::unique_ptr<PrivateFolder> folder) : folder_(std::move(folder)) {}

    bool read(int stream, std::uint64_t offset, char* out, std::size_t size) override {
        FolderFile* f = file(stream, false);
        std::size_t got = 0;
        // A read that ends early counts as failed, so a caller gets the whole range or false, as
        // from memory.
        return f && f->readAt(offset, out, size, got) == 0 && got == size;
    }
    bool write(int stream, std::uint64_t offset, const char* data, std::size_t size) override {
        FolderFile* f = file(stream, true);
        return f && f->writeAt(offset, data, size) == 0;
    }
    bool append(const std::string& data, std::uint64_t& offset) override {
        // Opened before the offset is taken, because the first opening for writing sets sumsEnd_
        // to the length the file already has.
        FolderFile* f = file(sumsStream, true);
        if (!f) return false;
        // Reserves the range in one atomic step, so appends at the same time never overlap: from
        // an end of 1000, pieces of 40 and 60 bytes get 1000 and 1040, or 1000 and 1060. A failed
        // write leaves its range reserved.
        offset = sumsEnd_.fetch_add(data.size());
        return f->writeAt(offset, data.data(), data.size()) == 0;
    }
    std::uint64_t size(int stream) override {
        FolderFile* f = file(stream, false);
        std::uint64_t bytes = 0;
        // A stream that can't be opened or measured looks the same as an empty one.
        if (!f || f->size(bytes) != 0) return 0;
        return bytes;
    }
    bool cut(int levels, const std::vector<std::uint64_t>& levelBytes, std::uint64_t sumsBytes) override {
        bool ok = true;
        for (int l = 0; l < levels; ++l) {
            FolderFile* f = file(l, true);
            ok = ok && f && f->truncate(levelBytes[static_cast<std::size_t>(l)]) == 0;
        }
        // Levels of an earlier, longer build.
        for (int l = levels;; ++l) {
            FileIdentity id;
            // Goes by the names in the folder, not by levels_, as an earlier run may have left
            // levels this object never opened. The first name without an identity ends the loop.
            if (folder_->identity(levelName(l), id) != 0) break;
            closeLevel(l);
            ok = ok && folder_->remove(levelName(l)) == 0;
        }
        FolderFile* s = file(sumsStream, true);
        ok = ok && s && s->truncate(sumsBytes) == 0;
        // Set after file() above, which may just have loaded the old length: with 5000 bytes on
        // disk and a cut to 1200, the next append must start at 1200.
        sumsEnd_ = sumsBytes;
        return ok;
    }
    bool readHeader(std::string& bytes) override { return folder_->read(headerName, headerMostBytes, bytes) == 0; }
    bool writeHeader(const std::string& bytes) override { return folder_->replace(headerName, bytes) == 0; }
    bool removeHeader() override { return folder_->remove(headerName) == 0; }
    bool lockForWriting() override { return folder_->lock("LOCK", false) == 0; }
    void unlockWriting() override { folder_->unlock(); }
    std::string where() const override { return folder_->path(); }

private:
    // The stream's file, opened once (for writing when asked to write).
    FolderFile* file(int stream, bool write) {
        std::lock_guard lock(mutex_);
        Open& o = open(stream);
        // A file open for writing serves reads too; one open only for reading is opened again when
        // a write comes.
        if (o.file.isOpen() && (o.writable || !write)) return &o.file;
        const std::string name = stream == sumsStream ? sumsName : levelName(stream);
        if (folder_->openFile(name, write, o.file) != 0) return nullptr;
        o.writable = write;
        if (stream == sumsStream && write) {
            std::uint64_t bytes = 0;
            // Only while the end is still 0, so a later opening can't move back an end that
            // appends have already advanced.
            if (o.file.size(bytes) == 0 && sumsEnd_ == 0) sumsEnd_ = bytes;
        }
        return &o.file;
    }
    struct Open {
        FolderFile file;
        bool writable = false;
    };
    // Called with mutex_ held. The sums are told apart first, since their stream number is no
    // index into levels_.
    Open& open(int stream) {
        if (stream == sumsStream) return sums_;
        while (levels_.size() <= static_cast<std::size_t>(stream)) levels_.push_back(std::make_unique<Open>());
        return *levels_[static_cast<std::size_t>(stream)];
    }
    // Closes the file but keeps its entry, so the level numbers still match and file() opens it
    // anew when asked.
    void closeLevel(int l) {
        std::lock_guard lock(mutex_);
        if (static_cast<std::size_t>(l) < levels_.size()) levels_[static_cast<std::size_t>(l)]->file.close();
    }

    std::unique_ptr<PrivateFolder> folder_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Open>> levels_;  // kept in place: callers hold them
    Open sums_;
    // Where the next append goes; atomic because append() moves it on outside mutex_.
    std::atomic<std::uint64_t> sumsEnd_{0};
};

// The characters a folder's name keeps of the data file's name.
bool plainNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

std::unique_ptr<IndexStore> memoryIndexStore() { return std::make_unique<MemoryStore>(); }

std::string indexCacheRoot() {
    const std::string root = userCacheFolder("torvane");
    // An empty root is passed on as it is; joined with "index" it would become a path relative to
    // the working directory.
    return root.empty() ? root : (fs::path(root) / "index").lexically_normal().string();
}

// Returns null with the reason in why when there is no folder to use; why is left alone on
// success.
std::unique_ptr<IndexStore> cacheIndexStore(const std::string& source, std::string& why, bool make) {
#ifdef __EMSCRIPTEN__
    // The browser's files live only as long as the page: its indexes too,
    // kept in memory without the files' detour.
    (void)source;
    (void)make;
    why = "the browser keeps it in memory";
    return nullptr;
#endif
    const std::string root = indexCacheRoot();
    if (root.empty()) {
        why = "no cache folder (set XDG_CACHE_HOME or HOME)";
        return nullptr;
    }
    std::string name = fs::path(source).filename().string();
    // Byte by byte, so "run 1.dat" becomes "run_1_dat", and a character of several bytes becomes
    // as many underscores.
    for (char& c : name)
        if (!plainNameChar(c)) c = '_';
    // The name is cut freely because the hash, taken over the whole source path, tells apart files
    // of the same name in different folders. With the dash and 16 digits the folder's name has at
    // most 49 characters.
    if (name.size() > 32) name.resize(32);
    char hash[17];
    // Padded to 16 digits, which with the ending null fill the 17 bytes. The seed is fixed at 0 so
    // that the same path finds its folder again in a later run.
    std::snprintf(hash, sizeof hash, "%016llx",
                  static_cast<unsigned long long>(indexChecksum(source.data(), source.size(), 0)));
    auto folder = std::make_unique<PrivateFolder>();
    // The cache, its index folder and this index's own are the user's alone.
    if (folder->open((fs::path(root) / (name + "-" + hash)).string(), 3, make) != 0) {
        why = folder->problem();
        return nullptr;
    }
    return std::make_unique<FolderStore>(std::move(folder));
}
