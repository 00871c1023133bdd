#include "viewer/import/csvcache.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <random>
#include <sstream>
#include <system_error>

#include "platform/dos/dos.h"
#include "platform/dos/privatefolder.h"
#include "platform/dos/safefile.h"
#include "platform/runtime/runtime.h"
#include "viewer/state/state.h"

namespace fs = std::filesystem;

CsvRecording csvRecording;

namespace {

// What the cache folder holds beside the import's files: the text and the
// import it was made from, for the next start and for follow mode; and the
// lock that one viewer at a time holds to write the folder.
constexpr const char* stampName = "CACHE.TXT";
constexpr const char* stampHeader = "TORVANE CSV CACHE 2";
constexpr const char* lockName = "CACHE.LCK";

bool endsWithIgnoringCase(std::string_view text, std::string_view end) {
    if (text.size() < end.size()) return false;
    text.remove_prefix(text.size() - end.size());
    for (std::size_t i = 0; i < end.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != end[i]) return false;
    }
    return true;
}

bool safeNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
}

// The import's NAME: the text's own when a configuration line can hold it
// as it is, else DATA.
std::string importName(const std::string& source) {
    const std::string stem = fs::path(source).stem().string();
    if (stem.empty() || stem.size() > 64 || stem.front() == '.') return "DATA";
    for (char c : stem)
        if (!safeNameChar(c)) return "DATA";
    return stem;
}

std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t h = 14695981039346656037ull;
    for (char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

// ---- the text

// What of the text is hashed: its first and last bytes before the end of the
// rows read, enough to tell another text from the one read.
constexpr std::uint64_t hashWindow = 4096;

// The hash of the text's bytes before offset (the first and last hashWindow
// of them, all when fewer) with the offset itself; false when the text
// holds fewer bytes.
bool hashOfRead(const HostReader& text, std::uint64_t offset, std::uint64_t& hash) {
    const std::uint64_t head = std::min(hashWindow, offset);
    const std::uint64_t tailFrom = std::max(head, offset > hashWindow ? offset - hashWindow : 0);
    std::string bytes(static_cast<std::size_t>(head + (offset - tailFrom)), '\0');
    std::size_t got = 0;
    if (text.readAt(0, bytes.data(), static_cast<std::size_t>(head), got) != 0 || got != head) return false;
    if (text.readAt(tailFrom, bytes.data() + head, static_cast<std::size_t>(offset - tailFrom), got) != 0 ||
        got != offset - tailFrom)
        return false;
    hash = fnv1a(bytes) ^ (offset * 0x9E3779B97F4A7C15ull);
    return true;
}

// A number that tells one import from another made later.
std::uint64_t newImportId() {
    std::random_device random;
    const std::uint64_t id = (static_cast<std::uint64_t>(random()) << 32) ^ random();
    return id != 0 ? id : 1;
}

// ---- the stamp

// The text's folder in the cache, held while the recording is open.
PrivateFolder cacheFolder;
// A look at the text failed, and said so: the next failures are not said.
bool followFailed = false;

const ViewerParts cacheParts(csvRecording, followFailed);
const ViewerReset cacheReset([] { cacheFolder.close(); });
constexpr std::size_t maxStampBytes = 1 << 20;

struct Stamp {
    std::string source;
    FileIdentity text;  // as it was before its rows were read
    std::uint64_t hash = 0;
    std::uint64_t importId = 0;
    bool follow = false;
    CsvImportState state;
    std::vector<std::string> dosNames;  // of the data files, as the configuration has them
};

void putText(std::ostream& out, const char* key, const std::string& text) {
    out << key << ' ' << text.size() << ' ' << text << '\n';
}
bool getText(std::istream& in, const char* key, std::string& text) {
    std::string k;
    std::size_t n = 0;
    if (!(in >> k >> n) || k != key || n > 4096 || in.get() != ' ') return false;
    text.assign(n, '\0');
    return static_cast<bool>(in.read(text.data(), static_cast<std::streamsize>(n)));
}
template <class T>
bool getNumber(std::istream& in, const char* key, T& value) {
    std::string k;
    return (in >> k >> value) && k == key;
}

std::string stampText(const Stamp& s) {
    std::ostringstream out;
    const CsvImportState& st = s.state;
    out << stampHeader << '\n';
    putText(out, "source", s.source);
    out << "import " << s.importId << "\ndevice " << s.text.device << "\ninode " << s.text.inode << "\nsize "
        << s.text.size << "\nmodified " << s.text.modifiedNs << "\nchanged " << s.text.changedNs << "\nhash "
        << s.hash << "\nfollow " << (s.follow ? 1 : 0) << '\n';
    out << "delimiter " << static_cast<int>(static_cast<unsigned char>(st.delimiter)) << "\noffset " << st.nextOffset
        << "\nline " << st.nextLine << "\nrows " << st.rows << "\ncells " << st.headerCells << '\n';
    out << "columns " << st.fieldOfColumn.size();
    for (int f : st.fieldOfColumn) out << ' ' << f;
    out << "\nfields " << st.fields.size();
    for (const CsvImportState::Field& f : st.fields) out << ' ' << f.file << ' ' << f.offset << ' ' << f.width;
    out << "\nfiles " << st.dataFiles.size() << '\n';
    for (std::size_t f = 0; f < st.dataFiles.size(); ++f) {
        out << "width " << st.recordWidths[f] << '\n';
        putText(out, "file", st.dataFiles[f]);
        putText(out, "dos", s.dosNames[f]);
    }
    putText(out, "config", st.configFile);
    out << "end\n";
    return out.str();
}

// Whether path is a file right in folder (not below it, not a link's way out).
bool inFolder(const std::string& path, const std::string& folder) {
    const std::string name = lastNameOf(path);
    return directoryOf(path) == folder && !name.empty() && name != "." && name != "..";
}

// The stamp of the folder, when it is whole and consistent: every field in
// its file's record, every column's field there, every file in the folder.
bool readStamp(Stamp& s) {
    std::string bytes;
    if (cacheFolder.read(stampName, maxStampBytes, bytes) != 0) return false;
    std::istringstream in(bytes);
    std::string line;
    if (!std::getline(in, line) || line != stampHeader) return false;
    CsvImportState& st = s.state;
    int follow = 0, delimiter = 0;
    std::size_t columns = 0, fields = 0, files = 0;
    if (!getText(in, "source", s.source) || !getNumber(in, "import", s.importId) ||
        !getNumber(in, "device", s.text.device) || !getNumber(in, "inode", s.text.inode) ||
        !getNumber(in, "size", s.text.size) || !getNumber(in, "modified", s.text.modifiedNs) ||
        !getNumber(in, "changed", s.text.changedNs) || !getNumber(in, "hash", s.hash) ||
        !getNumber(in, "follow", follow) || !getNumber(in, "delimiter", delimiter) ||
        !getNumber(in, "offset", st.nextOffset) || !getNumber(in, "line", st.nextLine) ||
        !getNumber(in, "rows", st.rows) || !getNumber(in, "cells", st.headerCells) ||
        !getNumber(in, "columns", columns) || columns > maxColumns)
        return false;
    if (st.rows < 0 || st.nextLine < 1) return false;
    s.follow = follow != 0;
    st.delimiter = static_cast<char>(delimiter);
    st.fieldOfColumn.resize(columns);
    for (int& f : st.fieldOfColumn)
        if (!(in >> f) || f < -1 || f >= static_cast<int>(maxColumns)) return false;
    if (!getNumber(in, "fields", fields) || fields > maxColumns) return false;
    st.fields.resize(fields);
    for (CsvImportState::Field& f : st.fields)
        if (!(in >> f.file >> f.offset >> f.width)) return false;
    if (!getNumber(in, "files", files) || files == 0 || files > maxColumns) return false;
    st.dataFiles.resize(files);
    st.recordWidths.resize(files);
    s.dosNames.resize(files);
    for (std::size_t f = 0; f < files; ++f)
        if (!getNumber(in, "width", st.recordWidths[f]) || st.recordWidths[f] == 0 ||
            st.recordWidths[f] > maxLineLength || !getText(in, "file", st.dataFiles[f]) ||
            !getText(in, "dos", s.dosNames[f]) || !inFolder(st.dataFiles[f], csvRecording.folder))
            return false;
    std::string end;
    if (!getText(in, "config", st.configFile) || !inFolder(st.configFile, csvRecording.folder) || !(in >> end) ||
        end != "end")
        return false;
    for (int f : st.fieldOfColumn)
        if (f >= static_cast<int>(fields)) return false;
    // Compared so that no sum can wrap.
    for (const CsvImportState::Field& f : st.fields)
        if (f.file >= files || f.width == 0 || f.width > st.recordWidths[f.file] ||
            f.offset > st.recordWidths[f.file] - f.width)
            return false;
    st.source = s.source;
    return true;
}

bool writeStamp(const FileIdentity& text) {
    const CsvRecording& r = csvRecording;
    Stamp s;
    s.source = r.state.source;
    s.text = text;
    s.hash = r.text.hash;
    s.importId = r.importId;
    s.follow = r.follow;
    s.state = r.state;
    for (const std::string& f : r.state.dataFiles) s.dosNames.push_back(dosFormOf(f));
    return cacheFolder.replace(stampName, stampText(s)) == 0;
}

// The stamp's import as the recording's.
void takeStamp(const Stamp& s) {
    CsvRecording& r = csvRecording;
    r.state = s.state;
    r.configFile = s.state.configFile;
    r.text = {s.text.device, s.text.inode, s.hash};
    r.importId = s.importId;
}

// Whether the data files hold the rows the state says, each a regular file
// of the folder's own.
bool dataFilesHold(const CsvImportState& state) {
    for (std::size_t f = 0; f < state.dataFiles.size(); ++f) {
        FileIdentity file;
        const std::uint64_t record = state.recordWidths[f] + 2;
        if (cacheFolder.identity(lastNameOf(state.dataFiles[f]), file) != 0 || !file.regular ||
            static_cast<std::uint64_t>(state.rows) > file.size / record ||
            file.size != static_cast<std::uint64_t>(state.rows) * record)
            return false;
    }
    return true;
}

// Whether the stamp's files were made from this text as it is now, and the
// configuration's names still lead to them.
bool stampFits(const Stamp& s, const std::string& source, const HostReader& text, const FileIdentity& now,
               bool follow) {
    if (s.source != source || !s.text.sameFile(now) || s.text.size != now.size ||
        s.text.modifiedNs != now.modifiedNs || s.text.changedNs != now.changedNs)
        return false;
    // An import that took every byte is the same in both modes.
    if (s.follow != follow && !(s.follow && s.state.nextOffset == now.size)) return false;
    FileIdentity config;
    if (cacheFolder.identity(lastNameOf(s.state.configFile), config) != 0 || !config.regular) return false;
    if (!dataFilesHold(s.state)) return false;
    // The drives may be mapped otherwise than at the import.
    for (std::size_t f = 0; f < s.state.dataFiles.size(); ++f)
        if (hostPath(s.dosNames[f]) != s.state.dataFiles[f]) return false;
    std::uint64_t hash = 0;
    return s.state.nextOffset <= now.size && hashOfRead(text, s.state.nextOffset, hash) && hash == s.hash;
}

// The files an import of this run wrote into the folder.
std::vector<std::string> importedFiles() {
    const CsvRecording& r = csvRecording;
    std::vector<std::string> names{stampName};
    if (!r.imported) return names;
    names.push_back(lastNameOf(r.state.configFile));
    for (const std::string& f : r.state.dataFiles) names.push_back(lastNameOf(f));
    return names;
}

// The whole text into the cache folder (whose lock is held); the stamp
// last, so that a failure leaves no stamp that would vouch for the files.
int importIntoCache(std::ostream& report) {
    CsvRecording& r = csvRecording;
    cacheFolder.remove(stampName);
    // The text as it is before its rows are read: a text changed meanwhile
    // is not the one the stamp vouches for.
    HostReader text;
    FileIdentity before;
    if (text.open(r.source) != 0 || text.identity(before) != 0) {
        report << r.source << ": cannot be read\n";
        return importNoHeader;
    }
    CsvImportOptions options;
    options.source = r.source;
    options.folder = r.folder;
    options.name = importName(r.source);
    options.force = true;  // the folder and its files are the cache's own
    options.completeRowsOnly = r.follow;
    CsvImportState state;
    std::string configPath;
    const int code = importCsv(options, report, state, configPath);
    if (code != importDone) return code == importFailed ? csvCacheFailed : code;
    r.state = state;
    r.configFile = state.configFile;
    r.imported = true;
    r.importId = newImportId();
    r.text = {before.device, before.inode, 0};
    // A text cut meanwhile below the rows read gives no hash, and no stamp:
    // followed, it is imported again at the next look.
    if (!hashOfRead(text, state.nextOffset, r.text.hash)) return importDone;
    if (!writeStamp(before))
        report << "torvane: " << r.folder << ": cannot be written: the text is imported again next time\n";
    return importDone;
}

}  // namespace

bool isCsvName(std::string_view name) { return endsWithIgnoringCase(name, ".csv") || endsWithIgnoringCase(name, ".tsv"); }

std::string csvCacheRoot() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && *xdg == '/') return (fs::path(xdg) / "torvane").lexically_normal().string();
    const char* home = std::getenv("HOME");
    if (home && *home == '/') return (fs::path(home) / ".cache" / "torvane").lexically_normal().string();
    return {};
}

std::string csvCacheFolder(const std::string& root, const std::string& absoluteSource) {
    std::string name = fs::path(absoluteSource).stem().string();
    for (char& c : name)
        if (!safeNameChar(c)) c = '_';
    if (name.size() > 32) name.resize(32);
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(fnv1a(absoluteSource)));
    return (fs::path(root) / (name + "-" + hash)).string();
}

int openCsvRecording(const std::string& hostSource, bool follow, std::ostream& report) {
    CsvRecording& r = csvRecording;
    r = CsvRecording{};
    cacheFolder.close();
    std::error_code ec;
    r.source = fs::weakly_canonical(fs::absolute(hostSource, ec), ec).string();
    if (ec) r.source = fs::absolute(hostSource).lexically_normal().string();
    r.follow = follow;
    const std::string root = csvCacheRoot();
    if (root.empty()) {
        report << "torvane: no cache folder for " << r.source << ": set XDG_CACHE_HOME or HOME\n";
        return csvCacheFailed;
    }
    // The cache and the text's folder are checked; the folders above them
    // are the user's choice.
    const std::string folder = csvCacheFolder(root, r.source);
    int err = 0;
    for (int attempt = 0; attempt < 20; ++attempt) {
        // Another viewer may be importing the text into it: the stamp it
        // leaves is for this one too.
        err = cacheFolder.open(folder, 2);
        if (err == 0) err = cacheFolder.lock(lockName, true);
        // ENOENT: a folder was taken away again by a viewer that could not
        // import into it.
        if (err != ENOENT) break;
    }
    if (err != 0) {
        const std::string why = cacheFolder.isOpen()
                                    ? folder + "/" + lockName + ": cannot be locked (" + std::strerror(err) + ")"
                                    : cacheFolder.problem();
        cacheFolder.removeMade({});
        report << "torvane: the cache cannot be used: " << why << "\n";
        return csvCacheFailed;
    }
    r.folder = fs::canonical(folder, ec).string();
    if (ec) r.folder = folder;
    const auto fail = [&](int code) {
        cacheFolder.removeMade(importedFiles());
        r.open = false;
        return code;
    };

    Stamp stamp;
    HostReader text;
    FileIdentity now;
    if (text.open(r.source) == 0 && text.identity(now) == 0 && readStamp(stamp) &&
        stampFits(stamp, r.source, text, now, follow)) {
        takeStamp(stamp);
    } else if (const int code = importIntoCache(report); code != importDone) {
        return fail(code);
    }
    r.configDosName = dosFormOf(r.configFile);
    if (hostPath(r.configDosName) != r.configFile) {
        report << "torvane: " << r.configFile << " has no DOS name (a folder outside the mapped drives)\n";
        return fail(csvCacheFailed);
    }
    cacheFolder.unlock();
    if (!follow) cacheFolder.close();  // nothing more is written
    r.open = true;
    if (r.imported)
        report << "torvane: " << hostSource << " is imported as " << r.configFile << "\n";
    else
        report << "torvane: " << hostSource << " is unchanged since its import: " << r.configFile << "\n";
    return importDone;
}

CsvFollowResult followCsvRecording(std::ostream& report) {
    CsvRecording& r = csvRecording;
    CsvFollowResult result = CsvFollowResult::unchanged;
    const auto failed = [&](const char* why) {
        if (!followFailed) report << "torvane: " << r.source << ": " << why << "\n";
        followFailed = true;
        // A chart of another viewer's import is shown all the same.
        return result == CsvFollowResult::reimported ? result : CsvFollowResult::failed;
    };
    const int locked = cacheFolder.lock(lockName, false);
    if (locked == EWOULDBLOCK) return result;  // another viewer at it: the next look
    if (locked != 0) return failed("its cache folder cannot be locked; the chart shows the rows read so far");
    struct Unlock {
        ~Unlock() { cacheFolder.unlock(); }
    } unlock;

    // The folder's stamp says what its files hold: another viewer following
    // the text may have added rows to them, or imported it anew. Without a
    // stamp (an import that failed, or a stamp that could not be written)
    // the files are as this viewer left them.
    bool importAgain = false;
    if (Stamp s; readStamp(s) && s.source == r.source) {
        if (s.importId == r.importId) {
            takeStamp(s);
        } else if (s.follow == r.follow) {
            takeStamp(s);
            result = CsvFollowResult::reimported;
        } else {
            importAgain = true;  // the other kept the unfinished last line
        }
    }
    if (!dataFilesHold(r.state)) importAgain = true;

    HostReader text;
    FileIdentity before;
    if (text.open(r.source) != 0 || text.identity(before) != 0)
        return failed("cannot be read; the chart shows the rows read so far");
    // Another file in the text's place, or other bytes where the rows were
    // read, is another text: its rows never follow the old ones.
    std::uint64_t hash = 0;
    if (!importAgain)
        importAgain = !before.sameFile({r.text.device, r.text.inode}) || before.size < r.state.nextOffset ||
                      !hashOfRead(text, r.state.nextOffset, hash) || hash != r.text.hash;
    if (!importAgain) {
        const CsvRecording kept = r;
        std::int64_t added = 0;
        std::ostringstream quiet;  // the reasons are said below once
        switch (appendCsvRows(r.state, quiet, added)) {
            case AppendResult::done: {
                followFailed = false;
                if (added == 0) return result;
                // The rows came from the text looked at, unchanged while
                // they were read.
                HostReader after;
                FileIdentity now;
                std::uint64_t old = 0;
                if (after.open(r.source) == 0 && after.identity(now) == 0 && now.sameFile(before) &&
                    hashOfRead(after, kept.state.nextOffset, old) && old == kept.text.hash &&
                    hashOfRead(after, r.state.nextOffset, r.text.hash)) {
                    writeStamp(before);
                    return result;
                }
                break;
            }
            case AppendResult::failed:
                r = kept;
                return failed("its new rows cannot be added to the cache");
            case AppendResult::reimport: break;
        }
    }
    report << "torvane: " << r.source << " changed otherwise than by new rows: imported again\n";
    const CsvRecording kept = r;
    if (importIntoCache(report) != importDone) {
        r = kept;
        return failed("cannot be imported again; the chart shows the rows read so far");
    }
    followFailed = false;
    return CsvFollowResult::reimported;
}
