// The recording's data files, each resolved and opened once for the session:
// a channel costs nothing of its own, however many read one file.
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "viewer/recording/datafile.h"
#include "viewer/state/state.h"

namespace {

// More files than this are not all held open: the oldest opened is let go
// (and opened again when it is read again), so that a configuration of very
// many files never runs out of handles.
constexpr std::size_t filesHeldOpen = 256;
// A file at least this large is also seen in memory: its records are taken
// from the page cache, not copied out of it. A smaller one is read whole in
// a few reads at less cost than mapping it.
constexpr std::int64_t viewedFrom = 256 * 1024;

struct SessionFile {
    std::string hostPath;           // the name resolved
    std::shared_ptr<DosFile> file;  // held open; readers keep their own share
    HostFileStatus opened;          // what was opened
    std::shared_ptr<const DosFileView> view;  // of the size last looked at
};

struct SessionFiles {
    std::mutex lock;  // the statistics read parts on threads of their own
    std::unordered_map<std::string, std::size_t> byName;
    std::unordered_map<std::string, std::size_t> byHostPath;
    std::vector<SessionFile> files;
    std::deque<std::size_t> openOrder;  // the files held open, oldest first
};

SessionFiles session;

void closeAll() {
    const std::lock_guard hold(session.lock);
    session.byName.clear();
    session.byHostPath.clear();
    session.files.clear();
    session.openOrder.clear();
}

const ViewerReset sessionReset(closeAll);

std::size_t numberOf(std::string_view name) {
    const auto known = session.byName.find(std::string(name));
    if (known != session.byName.end()) return known->second;
    std::string host;
    if (dosResolve(name, host) != 0) host.clear();  // a name that leads nowhere opens nothing
    const auto [at, fresh] = session.byHostPath.try_emplace(host, session.files.size());
    if (fresh) session.files.push_back({host, nullptr, {}, nullptr});
    session.byName.emplace(name, at->second);
    return at->second;
}

void holdOpen(std::size_t number, SessionFile& f) {
    f.file = std::make_shared<DosFile>();
    if (f.file->openHostRegular(f.hostPath, f.opened) != 0) {
        f.file.reset();
        return;
    }
    session.openOrder.push_back(number);
    while (session.openOrder.size() > filesHeldOpen) {
        session.files[session.openOrder.front()].file.reset();
        session.files[session.openOrder.front()].view.reset();
        session.openOrder.pop_front();
    }
}

void letGo(std::size_t number, SessionFile& f) {
    f.file.reset();
    f.view.reset();
    std::erase(session.openOrder, number);
}

// The view of the file's present size: a file grown or cut, or one whose
// view was found cut, is seen anew (readers keep the old one while they
// read).
std::shared_ptr<const DosFileView> viewOf(SessionFile& f, std::int64_t bytes) {
    if (bytes < viewedFrom) {
        f.view.reset();
        return nullptr;
    }
    if (f.view && f.view->bytes() == bytes && !f.view->spoiled()) return f.view;
    auto view = std::make_shared<DosFileView>();
    if (view->open(*f.file, bytes)) f.view = std::move(view);
    else f.view.reset();
    return f.view;
}

}  // namespace

std::size_t dataFileNumber(std::string_view name) {
    const std::lock_guard hold(session.lock);
    return numberOf(name);
}

DataFileLook lookAtDataFile(std::size_t number, bool open) {
    const std::lock_guard hold(session.lock);
    DataFileLook look;
    if (number >= session.files.size()) return look;
    SessionFile& f = session.files[number];
    HostFileStatus now;
    // One look at the path says whether the file held is still the one the
    // name leads to: one grown shows its new records, one replaced is
    // opened again, one gone has none.
    if (f.file || !open) {
        if (!hostFileStatus(f.hostPath, now) || !now.regular) {
            if (f.file) letGo(number, f);
            return look;
        }
        if (!open) {
            look.there = true;
            look.bytes = now.bytes;
            return look;
        }
        if (!now.sameFile(f.opened)) letGo(number, f);
    }
    if (!f.file) {
        holdOpen(number, f);
        if (!f.file) return look;
        now = f.opened;
    }
    look.there = true;
    look.bytes = now.bytes;
    look.file = f.file;
    look.view = viewOf(f, now.bytes);
    return look;
}

void closeDataFiles() { closeAll(); }
