// Prints what the safe file writes leave in a folder, case by case: the
// browser build (its in-memory file system has no hard links and no unnamed
// files) must leave what the native one does. A new name is never taken from
// a file or link made meanwhile, and no temporary is left behind.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos/safefile.h"

namespace {

std::string folder;

std::string at(const std::string& name) { return folder + "/" + name; }

const char* errorName(int err) {
    switch (err) {
    case 0: return "ok";
    case EEXIST: return "EEXIST";
    case ENOENT: return "ENOENT";
    case EACCES: return "EACCES";
    case EISDIR: return "EISDIR";
    default: return "other";
    }
}

void put(const std::string& name, const std::string& bytes) {
    FILE* f = std::fopen(at(name).c_str(), "wb");
    if (!f) std::exit(2);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    ::chmod(at(name).c_str(), 0644);  // the browser's library takes no umask
}

// Every entry of the folder, sorted: a file with its bytes, a link with
// what it names.
void show(const char* what, int err) {
    std::vector<std::string> entries;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            struct stat st {};
            if (::lstat(at(name).c_str(), &st) != 0) continue;
            std::string text = name;
            if (S_ISLNK(st.st_mode)) {
                text += " (a link)";  // whose text the browser's library gives resolved
            } else if (S_ISREG(st.st_mode)) {
                std::string bytes;
                if (FILE* f = std::fopen(at(name).c_str(), "rb")) {
                    char buffer[256];
                    std::size_t got = 0;
                    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, got);
                    std::fclose(f);
                }
                text += " \"" + bytes + "\" " + std::to_string(st.st_mode & 0777);
            }
            entries.push_back(text);
        }
        ::closedir(d);
    }
    std::sort(entries.begin(), entries.end());
    std::printf("%s: %s\n", what, errorName(err));
    for (const std::string& e : entries) std::printf("  %s\n", e.c_str());
}

// A streamed file whose name is taken by make() after it was opened.
int streamedAround(const std::string& name, bool replace, void (*make)()) {
    StreamedFile f;
    int err = f.open(at(name));
    if (!err) err = f.write("mine");
    if (make) make();
    if (!err) err = f.finish(replace);
    return err;
}

}  // namespace

int main() {
    ::umask(022);
    char name[] = "/tmp/torvane-writes-XXXXXX";
    if (!::mkdtemp(name)) return 2;
    folder = name;

    show("a new name", streamedAround("a.csv", false, nullptr));
    show("a file made meanwhile is kept",
         streamedAround("b.csv", false, [] { put("b.csv", "theirs"); }));
    show("a link made meanwhile is kept",
         streamedAround("c.csv", false, [] { (void)::symlink("nowhere", at("c.csv").c_str()); }));
    show("replaced when asked", streamedAround("b.csv", true, nullptr));
    show("the whole content anew", replaceFileContent(at("a.csv"), "whole"));
    ::chmod(at("a.csv").c_str(), 0640);
    show("the mode stays", replaceFileContent(at("a.csv"), "again"));
    {
        StreamedFile f;
        int err = f.open(at("d.csv"));
        if (!err) err = f.write("never whole");
        if (err) show("an unfinished file", err);
    }
    show("an unfinished file is thrown away", 0);
    show("a folder that is not there", replaceFileContent(at("none/e.csv"), "x"));
    show("a folder in the way", replaceFileContent(folder, "x"));

    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') ::unlink(at(e->d_name).c_str());
        ::closedir(d);
    }
    ::rmdir(folder.c_str());
    return 0;
}
