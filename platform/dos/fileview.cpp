#include "platform/dos/fileview.h"

#include <atomic>
#include <cstddef>
#include <mutex>

#include "platform/dos/dos.h"

#ifndef __EMSCRIPTEN__
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef __EMSCRIPTEN__

// The browser's files are in memory already: nothing is mapped.
DosFileView::~DosFileView() { close(); }
bool DosFileView::open(const DosFile&, std::int64_t) {
    close();
    return false;
}
bool DosFileView::holds(std::int64_t end) const { return !spoiled() && fd_ >= 0 && end <= bytes_; }
bool DosFileView::spoiled() const { return slot_ < 0; }
void DosFileView::close() {
    data_ = nullptr;
    bytes_ = 0;
    mapped_ = 0;
    fd_ = -1;
    slot_ = -1;
}

#else

namespace {

// The views the bus-error handler knows: a page of one that the file no
// longer holds is replaced by a page of zeros, and the view counted
// spoiled. Slots are claimed and let go without a lock, as the handler may
// run on any thread at any moment.
struct Slot {
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};  // 0: free
    std::atomic<unsigned> faults{0};
};
constexpr int slotCount = 1024;
Slot slots[slotCount];
struct sigaction previousAction {};
std::size_t pageBytes = 4096;

void onBusError(int, siginfo_t* info, void*) {
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (Slot& s : slots) {
        const std::uintptr_t begin = s.begin.load(std::memory_order_acquire);
        if (begin == 0 || at < begin || at >= s.end.load(std::memory_order_acquire)) continue;
        void* page = reinterpret_cast<void*>(at & ~(static_cast<std::uintptr_t>(pageBytes) - 1));
        if (::mmap(page, pageBytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED) break;
        s.faults.fetch_add(1, std::memory_order_release);
        return;
    }
    // Not a view's: the fault comes again under the handler there was.
    ::sigaction(SIGBUS, &previousAction, nullptr);
}

bool installHandler() {
    pageBytes = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    return ::sigaction(SIGBUS, &action, &previousAction) == 0;
}

int claimSlot(std::uintptr_t begin, std::uintptr_t end) {
    for (int k = 0; k < slotCount; ++k) {
        std::uintptr_t free = 0;
        if (!slots[k].end.compare_exchange_strong(free, end, std::memory_order_acq_rel)) continue;
        slots[k].faults.store(0, std::memory_order_relaxed);
        slots[k].begin.store(begin, std::memory_order_release);
        return k;
    }
    return -1;
}

}  // namespace

DosFileView::~DosFileView() { close(); }

bool DosFileView::open(const DosFile& file, std::int64_t bytes) {
    close();
    static const bool handled = installHandler();
    if (!handled || !file.isOpen() || bytes <= 0) return false;
    if (static_cast<std::uint64_t>(bytes) > static_cast<std::uint64_t>(PTRDIFF_MAX / 2)) return false;
    const int fd = ::fcntl(file.handle(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return false;
    const auto length = static_cast<std::size_t>(bytes);
    const std::size_t whole = (length + pageBytes - 1) / pageBytes * pageBytes;
    void* at = ::mmap(nullptr, whole, PROT_READ, MAP_SHARED, fd, 0);
    if (at == MAP_FAILED) {
        ::close(fd);
        return false;
    }
    const auto begin = reinterpret_cast<std::uintptr_t>(at);
    const int slot = claimSlot(begin, begin + whole);
    if (slot < 0) {
        ::munmap(at, whole);
        ::close(fd);
        return false;
    }
    // Records are mostly read from the start on; the kernel reads ahead.
    ::madvise(at, whole, MADV_SEQUENTIAL);
    data_ = static_cast<const char*>(at);
    bytes_ = bytes;
    mapped_ = whole;
    fd_ = fd;
    slot_ = slot;
    return true;
}

bool DosFileView::spoiled() const {
    return slot_ < 0 || slots[slot_].faults.load(std::memory_order_acquire) != 0;
}

bool DosFileView::holds(std::int64_t end) const {
    if (spoiled() || end > bytes_) return false;
    struct stat st {};
    return ::fstat(fd_, &st) == 0 && st.st_size >= end;
}

void DosFileView::close() {
    if (slot_ >= 0) {
        slots[slot_].begin.store(0, std::memory_order_release);
        ::munmap(const_cast<char*>(data_), mapped_);
        slots[slot_].end.store(0, std::memory_order_release);
    }
    if (fd_ >= 0) ::close(fd_);
    data_ = nullptr;
    bytes_ = 0;
    mapped_ = 0;
    fd_ = -1;
    slot_ = -1;
}

#endif
