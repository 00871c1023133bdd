#include "viewer/import/cache.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "platform/dos/dos.h"
#include "platform/dos/privatefolder.h"
#include "platform/dos/safefile.h"
#include "platform/runtime/runtime.h"
#include "viewer/import/reader.h"
#include "viewer/state/state.h"
#include "viewer/import/report.h"

namespace fs = std::filesystem;

ConvertedRecording convertedRecording;

namespace {

// What the cache folder holds beside the reader's files: the source and the
// conversion they were made from, for the next start and for follow mode;
// and the lock that one viewer at a time holds to write the folder.
constexpr const char* stampName = "CACHE.TXT";
constexpr const char* stampHeader = "TORVANE CACHE 4";
constexpr const char* lockName = "CACHE.LCK";
// More data files than a configuration of the viewer could name are no stamp's.
constexpr std::size_t maxFiles = 1 << 16;

bool safeNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
}

// The files' NAME: the source's own when a configuration line can hold it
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

// ---- the source

// What of the source is hashed: its first and last bytes before the end of
// what was read, enough to tell another source from the one read.
constexpr std::uint64_t hashWindow = 4096;

// The hash of the source's bytes before offset (the first and last
// hashWindow of them, all when fewer) with the offset itself; false when the
// source holds fewer bytes.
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

// A number that tells one conversion from another made later.
std::uint64_t newImportId() {
    std::random_device random;
    const std::uint64_t id = (static_cast<std::uint64_t>(random()) << 32) ^ random();
    return id != 0 ? id : 1;
}

// ---- the stamp

// The source's folder in the cache, held while the recording is open.
PrivateFolder cacheFolder;
// A look at the source failed, and said so: the next failures are not said.
bool followFailed = false;

const ViewerParts cacheParts(convertedRecording, followFailed);
const ViewerReset cacheReset([] { cacheFolder.close(); });
constexpr std::size_t maxStampBytes = 1 << 20;

struct Stamp {
    std::string reader;  // its stamp tag
    std::string source;
    FileIdentity text;   // the source as it was before it was read
    std::uint64_t hash = 0;
    std::uint64_t importId = 0;
    bool follow = false;
    Conversion made;
    std::vector<std::string> dosNames;  // of the data files, as the configuration has them
};

void putText(Report& out, const char* key, const std::string& text) {
    out << key << ' ' << text.size() << ' ' << text << '\n';
}
bool getText(WordReader& in, const char* key, std::string& text) {
    std::size_t n = 0;
    return in.keyed(key, n) && n <= 4096 && in.get() == ' ' && in.read(n, text);
}
// The labels: the channels' whole names, then the start's clock time.
void putLabels(Report& out, const RecordingLabels& l) {
    out << "names " << l.titles.size() << '\n';
    for (std::size_t c = 0; c < l.titles.size(); ++c) {
        putText(out, "title", l.titles[c]);
        putText(out, "unit", c < l.units.size() ? l.units[c] : std::string());
    }
    char start[40];
    const auto end = std::to_chars(start, start + sizeof start, l.start).ptr;
    out << "start " << (l.hasStart ? 1 : 0) << ' ' << std::string_view(start, static_cast<std::size_t>(end - start))
        << ' ' << l.offset << ' ' << (l.zoned ? 1 : 0) << ' ' << l.decimals << '\n';
}
bool getLabels(WordReader& in, RecordingLabels& l) {
    std::size_t names = 0;
    if (!in.keyed("names", names) || names > maxFiles) return false;
    l.titles.resize(names);
    l.units.resize(names);
    for (std::size_t c = 0; c < names; ++c)
        if (!getText(in, "title", l.titles[c]) || !getText(in, "unit", l.units[c])) return false;
    int hasStart = 0, zoned = 0;
    std::string start;
    if (!in.keyed("start", hasStart) || !in.word(start) || !in.number(l.offset) || !in.number(zoned) ||
        !in.number(l.decimals))
        return false;
    char* end = nullptr;
    l.start = std::strtod(start.c_str(), &end);
    if (end != start.c_str() + start.size() || !std::isfinite(l.start)) return false;
    l.hasStart = hasStart != 0;
    l.zoned = zoned != 0;
    return l.offset > -86400 && l.offset < 86400 && l.decimals >= 0 && l.decimals <= 9;
}

std::string stampText(const Stamp& s) {
    std::string text;
    Report out(text);
    const Conversion& made = s.made;
    out << stampHeader << '\n';
    putText(out, "reader", s.reader);
    putText(out, "source", s.source);
    out << "import " << s.importId << "\ndevice " << s.text.device << "\ninode " << s.text.inode << "\nsize "
        << s.text.size << "\nmodified " << s.text.modifiedNs << "\nchanged " << s.text.changedNs << "\nhash "
        << s.hash << "\nfollow " << (s.follow ? 1 : 0) << "\noffset " << made.read << '\n';
    out << "files " << made.dataFiles.size() << '\n';
    for (std::size_t f = 0; f < made.dataFiles.size(); ++f) {
        putText(out, "file", made.dataFiles[f]);
        putText(out, "dos", s.dosNames[f]);
        out << "bytes " << made.dataSizes[f] << '\n';
    }
    putText(out, "config", made.configFile);
    putLabels(out, made.labels);
    // The reader's own lines, up to the end.
    out << "state\n" << made.state << "end\n";
    return text;
}

// Whether path is a file right in folder (not below it, not a link's way out).
bool inFolder(const std::string& path, const std::string& folder) {
    const std::string name = lastNameOf(path);
    return directoryOf(path) == folder && !name.empty() && name != "." && name != "..";
}

// The reader's lines that end a stamp, up to "end".
bool getState(WordReader& in, std::string& state) {
    std::string line;
    if (!in.word(line) || line != "state" || in.get() != '\n') return false;
    state.clear();
    while (in.line(line)) {
        if (line == "end") return true;
        state += line + '\n';
    }
    return false;
}

// The stamp of the folder, when it is whole and consistent: made by this
// reader, every file in the folder, and the reader's lines holding together
// with them.
bool readStamp(Stamp& s) {
    const ConvertedRecording& r = convertedRecording;
    std::string bytes;
    if (cacheFolder.read(stampName, maxStampBytes, bytes) != 0) return false;
    WordReader in(bytes);
    std::string line;
    if (!in.line(line) || line != stampHeader) return false;
    Conversion& made = s.made;
    int follow = 0;
    std::size_t files = 0;
    if (!getText(in, "reader", s.reader) || s.reader != r.reader->stampTag || !getText(in, "source", s.source) ||
        !in.keyed("import", s.importId) || !in.keyed("device", s.text.device) ||
        !in.keyed("inode", s.text.inode) || !in.keyed("size", s.text.size) ||
        !in.keyed("modified", s.text.modifiedNs) || !in.keyed("changed", s.text.changedNs) ||
        !in.keyed("hash", s.hash) || !in.keyed("follow", follow) || !in.keyed("offset", made.read) ||
        !in.keyed("files", files) || files == 0 || files > maxFiles)
        return false;
    s.follow = follow != 0;
    made.dataFiles.resize(files);
    made.dataSizes.resize(files);
    s.dosNames.resize(files);
    for (std::size_t f = 0; f < files; ++f)
        if (!getText(in, "file", made.dataFiles[f]) || !getText(in, "dos", s.dosNames[f]) ||
            !in.keyed("bytes", made.dataSizes[f]) || !inFolder(made.dataFiles[f], r.folder))
            return false;
    if (!getText(in, "config", made.configFile) || !inFolder(made.configFile, r.folder) ||
        !getLabels(in, made.labels) || !getState(in, made.state))
        return false;
    made.source = s.source;
    return r.reader->stateFits == nullptr || r.reader->stateFits(made);
}

bool writeStamp(const FileIdentity& text) {
    const ConvertedRecording& r = convertedRecording;
    Stamp s;
    s.reader = r.reader->stampTag;
    s.source = r.source;
    s.text = text;
    s.hash = r.mark.hash;
    s.importId = r.importId;
    s.follow = r.follow;
    s.made = r.made;
    for (const std::string& f : r.made.dataFiles) s.dosNames.push_back(dosFormOf(f));
    return cacheFolder.replace(stampName, stampText(s)) == 0;
}

// The stamp's conversion as the recording's.
void takeStamp(const Stamp& s) {
    ConvertedRecording& r = convertedRecording;
    r.made = s.made;
    r.mark = {s.text.device, s.text.inode, s.hash};
    r.importId = s.importId;
}

// Whether the data files hold what the conversion wrote, each a regular
// file of the folder's own.
bool dataFilesHold(const Conversion& made) {
    for (std::size_t f = 0; f < made.dataFiles.size(); ++f) {
        FileIdentity file;
        if (cacheFolder.identity(lastNameOf(made.dataFiles[f]), file) != 0 || !file.regular ||
            file.size != made.dataSizes[f])
            return false;
    }
    return true;
}

// Whether the stamp's files were made from this source as it is now, and
// the configuration's names still lead to them.
bool stampFits(const Stamp& s, const std::string& source, const HostReader& text, const FileIdentity& now,
               bool follow) {
    if (s.source != source || !s.text.sameFile(now) || s.text.size != now.size ||
        s.text.modifiedNs != now.modifiedNs || s.text.changedNs != now.changedNs)
        return false;
    // A conversion that took every byte is the same in both modes.
    if (s.follow != follow && !(s.follow && s.made.read == now.size)) return false;
    FileIdentity config;
    if (cacheFolder.identity(lastNameOf(s.made.configFile), config) != 0 || !config.regular) return false;
    if (!dataFilesHold(s.made)) return false;
    // The drives may be mapped otherwise than at the conversion.
    for (std::size_t f = 0; f < s.made.dataFiles.size(); ++f)
        if (hostPath(s.dosNames[f]) != s.made.dataFiles[f]) return false;
    std::uint64_t hash = 0;
    return s.made.read <= now.size && hashOfRead(text, s.made.read, hash) && hash == s.hash;
}

// The files a conversion of this run wrote into the folder.
std::vector<std::string> importedFiles() {
    const ConvertedRecording& r = convertedRecording;
    std::vector<std::string> names{stampName};
    if (!r.imported) return names;
    names.push_back(lastNameOf(r.made.configFile));
    for (const std::string& f : r.made.dataFiles) names.push_back(lastNameOf(f));
    return names;
}

// The whole source into the cache folder (whose lock is held); the stamp
// last, so that a failure leaves no stamp that would vouch for the files.
int importIntoCache(Report& report) {
    ConvertedRecording& r = convertedRecording;
    cacheFolder.remove(stampName);
    // The source as it is before it is read: one changed meanwhile is not
    // the one the stamp vouches for.
    HostReader text;
    FileIdentity before;
    if (text.open(r.source) != 0 || text.identity(before) != 0) {
        report << r.source << ": cannot be read\n";
        return sourceUnreadable;
    }
    ConversionRequest request;
    request.source = r.source;
    request.folder = r.folder;
    request.name = importName(r.source);
    request.force = true;  // the folder and its files are the cache's own
    request.follow = r.follow;
    Conversion made;
    const int code = r.reader->convert(request, report, made);
    if (code != conversionDone) return code == conversionFailed ? cacheFailed : code;
    r.made = made;
    r.imported = true;
    r.importId = newImportId();
    r.mark = {before.device, before.inode, 0};
    // A source cut meanwhile below what was read gives no hash, and no
    // stamp: followed, it is converted again at the next look.
    if (!hashOfRead(text, made.read, r.mark.hash)) return conversionDone;
    if (!writeStamp(before))
        report << "torvane: " << r.folder << ": cannot be written: the text is imported again next time\n";
    return conversionDone;
}

// The folder of the source, opened and locked (another viewer may be
// converting the source into it: the stamp it leaves is for this one too).
// False: said in report.
bool openCacheFolder(const std::string& folder, Report& report) {
    int err = 0;
    for (int attempt = 0; attempt < 20; ++attempt) {
        err = cacheFolder.open(folder, 2);
        if (err == 0) err = cacheFolder.lock(lockName, true);
        // ENOENT: a folder was taken away again by a viewer that could not
        // convert into it.
        if (err != ENOENT) break;
    }
    if (err == 0) return true;
    const std::string why = cacheFolder.isOpen()
                                ? folder + "/" + lockName + ": cannot be locked (" + std::strerror(err) + ")"
                                : cacheFolder.problem();
    cacheFolder.removeMade({});
    report << "torvane: the cache cannot be used: " << why << "\n";
    return false;
}

}  // namespace

std::string cacheRoot() {
    const std::string root = userCacheFolder("torvane");
    return root.empty() ? root : fs::path(root).lexically_normal().string();
}

std::string cacheFolderOf(const std::string& root, const std::string& absoluteSource) {
    std::string name = fs::path(absoluteSource).stem().string();
    for (char& c : name)
        if (!safeNameChar(c)) c = '_';
    if (name.size() > 32) name.resize(32);
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(fnv1a(absoluteSource)));
    return (fs::path(root) / (name + "-" + hash)).string();
}

int openConverted(const RecordingReader& reader, const std::string& hostSource, bool follow, Report& report) {
    ConvertedRecording& r = convertedRecording;
    r = ConvertedRecording{};
    r.reader = &reader;
    cacheFolder.close();
    std::error_code ec;
    r.source = fs::weakly_canonical(fs::absolute(hostSource, ec), ec).string();
    if (ec) r.source = fs::absolute(hostSource).lexically_normal().string();
    if (follow && reader.append == nullptr) {
        report << "torvane: " << hostSource << ": a " << reader.what << " is not followed\n";
        follow = false;
    }
    r.follow = follow;
    const std::string root = cacheRoot();
    if (root.empty()) {
        report << "torvane: no cache folder for " << r.source << ": set XDG_CACHE_HOME or HOME\n";
        return cacheFailed;
    }
    // The cache and the source's folder are checked; the folders above them
    // are the user's choice.
    const std::string folder = cacheFolderOf(root, r.source);
    if (!openCacheFolder(folder, report)) return cacheFailed;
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
    } else if (const int code = importIntoCache(report); code != conversionDone) {
        return fail(code);
    }
    r.configDosName = dosFormOf(r.made.configFile);
    if (hostPath(r.configDosName) != r.made.configFile) {
        report << "torvane: " << r.made.configFile << " has no DOS name (a folder outside the mapped drives)\n";
        return fail(cacheFailed);
    }
    cacheFolder.unlock();
    if (!follow) cacheFolder.close();  // nothing more is written
    r.open = true;
    if (r.imported)
        report << "torvane: " << hostSource << " is imported as " << r.made.configFile << "\n";
    else
        report << "torvane: " << hostSource << " is unchanged since its import: " << r.made.configFile << "\n";
    return conversionDone;
}

namespace {

// The files as the folder's stamp says: another viewer following the source
// may have added to them, or converted it anew. Without a stamp (a
// conversion that failed, or a stamp that could not be written) the files
// are as this viewer left them. False: the source is to be converted anew.
bool takeFolderStamp(CacheFollowResult& result) {
    ConvertedRecording& r = convertedRecording;
    if (Stamp s; readStamp(s) && s.source == r.source) {
        if (s.importId == r.importId) {
            takeStamp(s);
        } else if (s.follow == r.follow) {
            takeStamp(s);
            result = CacheFollowResult::reimported;
        } else {
            return false;  // the other kept the unfinished last line
        }
    }
    return dataFilesHold(r.made);
}

}  // namespace

CacheFollowResult followConverted(Report& report) {
    ConvertedRecording& r = convertedRecording;
    CacheFollowResult result = CacheFollowResult::unchanged;
    if (!r.follow) return result;
    const auto failed = [&](const char* why) {
        if (!followFailed) report << "torvane: " << r.source << ": " << why << "\n";
        followFailed = true;
        // A chart of another viewer's conversion is shown all the same.
        return result == CacheFollowResult::reimported ? result : CacheFollowResult::failed;
    };
    const int locked = cacheFolder.lock(lockName, false);
    if (locked == EWOULDBLOCK) return result;  // another viewer at it: the next look
    if (locked != 0) return failed("its cache folder cannot be locked; the chart shows the rows read so far");
    struct Unlock {
        ~Unlock() { cacheFolder.unlock(); }
    } unlock;
    bool importAgain = !takeFolderStamp(result);

    HostReader text;
    FileIdentity before;
    if (text.open(r.source) != 0 || text.identity(before) != 0)
        return failed("cannot be read; the chart shows the rows read so far");
    // Another file in the source's place, or other bytes where it was read,
    // is another source: what it holds never follows the old.
    std::uint64_t hash = 0;
    if (!importAgain)
        importAgain = !before.sameFile({r.mark.device, r.mark.inode}) || before.size < r.made.read ||
                      !hashOfRead(text, r.made.read, hash) || hash != r.mark.hash;
    if (!importAgain && before.size == r.made.read) {  // nothing new: the reader is not asked
        followFailed = false;
        return result;
    }
    if (!importAgain) {
        const ConvertedRecording kept = r;
        std::int64_t added = 0;
        std::string unsaid;  // the reasons are said below once
        Report quiet(unsaid);
        switch (r.reader->append(r.made, quiet, added)) {
            case AppendResult::done: {
                followFailed = false;
                if (added == 0) return result;
                // What was added came from the source looked at, unchanged
                // while it was read.
                HostReader after;
                FileIdentity now;
                std::uint64_t old = 0;
                if (after.open(r.source) == 0 && after.identity(now) == 0 && now.sameFile(before) &&
                    hashOfRead(after, kept.made.read, old) && old == kept.mark.hash &&
                    hashOfRead(after, r.made.read, r.mark.hash)) {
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
    const ConvertedRecording kept = r;
    if (importIntoCache(report) != conversionDone) {
        r = kept;
        return failed("cannot be imported again; the chart shows the rows read so far");
    }
    followFailed = false;
    return CacheFollowResult::reimported;
}
