#include "viewer/import/importfiles.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/dos/dos.h"
#include "platform/dos/stagedfile.h"
#include "platform/runtime/runtime.h"
#include "viewer/import/csvtext.h"
#include "viewer/import/report.h"

namespace {

namespace fs = std::filesystem;

// The name in the folder that equals name but for case, if there is one;
// else name itself.
std::string existingSpelling(const fs::path& folder, const std::string& name, bool& found) {
    found = false;
    std::error_code ec;
    if (fs::symlink_status(folder / name, ec).type() != fs::file_type::not_found && !ec) {
        found = true;
        return name;
    }
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (equalIgnoringCase(entry, name)) {
            found = true;
            return entry;
        }
    }
    return name;
}

// Whether the file at target is the source: the same file (also through a
// link or another name), or the source's own name in its folder, in any case.
bool isTheSource(const std::string& target, const ImportSource& source) {
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && st.st_dev == source.device && st.st_ino == source.inode) return true;
    std::error_code ec;
    const fs::path at = fs::absolute(source.path, ec);
    if (ec) return false;
    const fs::path folder = fs::canonical(at.parent_path(), ec);
    if (ec) return false;
    const fs::path t(target);
    return fs::equivalent(folder, t.parent_path(), ec) &&
           equalIgnoringCase(at.filename().string(), t.filename().string());
}

// A data file's name as a configuration line gives it: the DOS form of its
// whole path, which leads back to it from any working folder.
bool dosNameOf(const std::string& hostFile, std::string& dosName) {
    dosName = dosFormOf(hostFile);
    for (char c : dosName)
        if (static_cast<unsigned char>(c) < 0x20 || c == '/' || c == 0x7F) return false;
    return dosName.size() + 6 <= maxLineLength && hostPath(dosName) == hostFile;
}

}  // namespace

bool chooseImportFiles(const std::string& folderGiven, const std::string& name, const ImportSource& source,
                       std::size_t dataFiles, bool force, ImportFiles& files, Report& report) {
    std::error_code ec;
    const fs::path folder = fs::canonical(folderGiven.empty() ? "." : folderGiven, ec);
    if (ec || !fs::is_directory(folder)) {
        report << (folderGiven.empty() ? "." : folderGiven) << ": no such folder\n";
        return false;
    }
    files = ImportFiles{};
    files.base = name;
    if (files.base.empty()) files.base = fs::path(source.path).stem().string();
    if (files.base.empty() || files.base.find('/') != std::string::npos) files.base = "IMPORT";
    files.names = {files.base + ".CFG"};
    for (std::size_t f = 0; f < dataFiles; ++f)
        files.names.push_back(files.base + (f == 0 ? "" : "-" + std::to_string(f + 1)) + ".DAT");
    std::vector<std::string> targets;
    for (std::string& n : files.names) {
        bool found = false;
        n = existingSpelling(folder, n, found);
        const std::string target = (folder / n).string();
        // A source named NAME.DAT or NAME.CFG (in any case) would be its own output.
        if (found && isTheSource(target, source)) {
            report << target << ": is the " << source.what << " being imported; nothing is written"
                   << " (-o FOLDER writes elsewhere)\n";
            return false;
        }
        const int err = checkStagedTarget(target, force);
        if (err != 0) {
            report << target << ": "
                   << (err == EEXIST                     ? "exists (--force replaces it)"
                       : err == EISDIR || err == EINVAL ? "not a regular file, never replaced"
                                                        : std::strerror(err))
                   << "\n";
            return false;
        }
        targets.push_back(target);
    }
    files.configFile = targets[0];
    files.dataFiles.assign(targets.begin() + 1, targets.end());
    files.dosNames.assign(files.dataFiles.size(), {});
    for (std::size_t f = 0; f < files.dataFiles.size(); ++f)
        if (!dosNameOf(files.dataFiles[f], files.dosNames[f])) {
            report << files.dataFiles[f] << ": has no DOS name a configuration can hold (a folder outside the "
                   << "mapped drives, or a character a name may not have)\n";
            return false;
        }
    return true;
}

std::string shownConfigPath(const std::string& folder, const ImportFiles& files) {
    const std::string shown = folder.empty() || folder == "." ? "" : folder;
    return shown.empty() ? files.names[0] : shown + (shown.back() == '/' ? "" : "/") + files.names[0];
}
