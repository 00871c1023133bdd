#include "viewer/import/csvcache.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <system_error>

#include "platform/dos/dos.h"
#include "platform/dos/safefile.h"

namespace fs = std::filesystem;

CsvRecording csvRecording;

namespace {

// What the cache folder holds beside the import's files: the text and the
// import it was made from, for the next start and for follow mode.
constexpr const char* stampName = "CACHE.TXT";
constexpr const char* stampHeader = "TORVANE CSV CACHE 1";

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

// The text's size and modification time as the stamp keeps them.
struct TextStat {
    std::uintmax_t size = 0;
    std::int64_t time = 0;
};
bool statText(const std::string& path, TextStat& stat) {
    std::error_code ec;
    stat.size = fs::file_size(path, ec);
    if (ec) return false;
    const auto time = fs::last_write_time(path, ec);
    if (ec) return false;
    stat.time = static_cast<std::int64_t>(time.time_since_epoch().count());
    return true;
}

// ---- the stamp

struct Stamp {
    std::string source;
    TextStat text;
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
    out << "size " << s.text.size << "\ntime " << s.text.time << "\nfollow " << (s.follow ? 1 : 0) << '\n';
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

bool readStamp(const std::string& path, Stamp& s) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) > (1u << 20)) return false;
    std::ifstream file(path, std::ios::binary);
    std::istringstream in(std::string(std::istreambuf_iterator<char>(file), {}));
    std::string line;
    if (!std::getline(in, line) || line != stampHeader) return false;
    CsvImportState& st = s.state;
    int follow = 0, delimiter = 0;
    std::size_t columns = 0, fields = 0, files = 0;
    if (!getText(in, "source", s.source) || !getNumber(in, "size", s.text.size) ||
        !getNumber(in, "time", s.text.time) || !getNumber(in, "follow", follow) ||
        !getNumber(in, "delimiter", delimiter) || !getNumber(in, "offset", st.nextOffset) ||
        !getNumber(in, "line", st.nextLine) || !getNumber(in, "rows", st.rows) ||
        !getNumber(in, "cells", st.headerCells) || !getNumber(in, "columns", columns) || columns > maxColumns)
        return false;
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
        if (!getNumber(in, "width", st.recordWidths[f]) || !getText(in, "file", st.dataFiles[f]) ||
            !getText(in, "dos", s.dosNames[f]))
            return false;
    std::string end;
    if (!getText(in, "config", st.configFile) || !(in >> end) || end != "end") return false;
    // Every field in a file and a record, every column's field there.
    for (int f : st.fieldOfColumn)
        if (f >= static_cast<int>(fields)) return false;
    for (const CsvImportState::Field& f : st.fields)
        if (f.file >= files || f.offset + f.width > st.recordWidths[f.file]) return false;
    st.source = s.source;
    return true;
}

bool writeStamp(const std::string& folder, const TextStat& text, bool follow, const CsvImportState& state) {
    Stamp s;
    s.source = state.source;
    s.text = text;
    s.follow = follow;
    s.state = state;
    for (const std::string& f : state.dataFiles) s.dosNames.push_back(dosFormOf(f));
    return replaceFileContent((fs::path(folder) / stampName).string(), stampText(s)) == 0;
}

// Whether the stamp's files are those of this text as it is now, and the
// configuration's names still lead to them.
bool stampFits(const Stamp& s, const std::string& source, const TextStat& now, bool follow) {
    if (s.source != source || s.text.size != now.size || s.text.time != now.time) return false;
    // An import that took every byte is the same in both modes.
    if (s.follow != follow && !(s.follow && s.state.nextOffset == now.size)) return false;
    std::error_code ec;
    if (!fs::is_regular_file(s.state.configFile, ec)) return false;
    for (std::size_t f = 0; f < s.state.dataFiles.size(); ++f) {
        const std::string& file = s.state.dataFiles[f];
        const std::uintmax_t expected =
            static_cast<std::uintmax_t>(s.state.rows) * (s.state.recordWidths[f] + 2);
        if (!fs::is_regular_file(file, ec) || fs::file_size(file, ec) != expected) return false;
        // The drives may be mapped otherwise than at the import.
        if (hostPath(s.dosNames[f]) != file) return false;
    }
    return true;
}

// Makes each folder of path that does not exist yet, for its owner alone.
bool makePrivateFolders(const fs::path& path, std::string& why) {
    fs::path sofar;
    for (const fs::path& part : path) {
        sofar /= part;
        std::error_code ec;
        const fs::file_status st = fs::status(sofar, ec);
        if (fs::is_directory(st)) continue;
        if (fs::exists(st)) {
            why = sofar.string() + ": not a folder";
            return false;
        }
        if (!fs::create_directory(sofar, ec) || ec) {
            why = sofar.string() + ": cannot be made (" + ec.message() + ")";
            return false;
        }
        fs::permissions(sofar, fs::perms::owner_all, fs::perm_options::replace, ec);
        if (ec) {
            why = sofar.string() + ": cannot be made private (" + ec.message() + ")";
            return false;
        }
    }
    return true;
}

// The whole text into the cache folder; the stamp last, so that a failure
// leaves no stamp that would vouch for the files.
int importIntoCache(std::ostream& report) {
    CsvRecording& r = csvRecording;
    std::error_code ec;
    fs::remove(fs::path(r.folder) / stampName, ec);
    TextStat before;
    if (!statText(r.source, before)) {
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
    if (!writeStamp(r.folder, before, r.follow, state))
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
    std::error_code ec;
    r.source = fs::weakly_canonical(fs::absolute(hostSource, ec), ec).string();
    if (ec) r.source = fs::absolute(hostSource).lexically_normal().string();
    r.follow = follow;
    const std::string root = csvCacheRoot();
    if (root.empty()) {
        report << "torvane: no cache folder for " << r.source << ": set XDG_CACHE_HOME or HOME\n";
        return csvCacheFailed;
    }
    r.folder = csvCacheFolder(root, r.source);
    const bool existed = fs::exists(r.folder, ec);
    std::string why;
    if (!makePrivateFolders(r.folder, why)) {
        report << "torvane: the cache cannot be made: " << why << "\n";
        return csvCacheFailed;
    }

    Stamp stamp;
    TextStat now;
    if (statText(r.source, now) && readStamp((fs::path(r.folder) / stampName).string(), stamp) &&
        stampFits(stamp, r.source, now, follow)) {
        r.state = stamp.state;
        r.configFile = stamp.state.configFile;
    } else if (const int code = importIntoCache(report); code != importDone) {
        if (!existed) fs::remove(r.folder, ec);  // only when empty
        return code;
    }
    r.configDosName = dosFormOf(r.configFile);
    if (hostPath(r.configDosName) != r.configFile) {
        report << "torvane: " << r.configFile << " has no DOS name (a folder outside the mapped drives)\n";
        return csvCacheFailed;
    }
    r.open = true;
    if (r.imported)
        report << "torvane: " << hostSource << " is imported as " << r.configFile << "\n";
    else
        report << "torvane: " << hostSource << " is unchanged since its import: " << r.configFile << "\n";
    return importDone;
}

CsvFollowResult followCsvRecording(std::ostream& report) {
    CsvRecording& r = csvRecording;
    static bool failedBefore = false;
    const auto failed = [&](const char* why) {
        if (!failedBefore) report << "torvane: " << r.source << ": " << why << "\n";
        failedBefore = true;
        return CsvFollowResult::failed;
    };
    TextStat before;
    if (!statText(r.source, before)) return failed("cannot be read; the chart shows the rows read so far");
    std::int64_t added = 0;
    std::ostringstream quiet;  // the reasons are said below once
    switch (appendCsvRows(r.state, quiet, added)) {
        case AppendResult::done:
            failedBefore = false;
            if (added > 0) writeStamp(r.folder, before, r.follow, r.state);
            return CsvFollowResult::unchanged;
        case AppendResult::failed:
            return failed("its new rows cannot be added to the cache");
        case AppendResult::reimport: break;
    }
    report << "torvane: " << r.source << " changed otherwise than by new rows: imported again\n";
    const CsvRecording kept = r;
    if (importIntoCache(report) != importDone) {
        r = kept;
        return failed("cannot be imported again; the chart shows the rows read so far");
    }
    failedBefore = false;
    return CsvFollowResult::reimported;
}
