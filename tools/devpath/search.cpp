#include "tools/devpath/devpath.h"

#include <cstdint>

#include "platform/dos/dos.h"
#include "platform/runtime/runtime.h"

namespace {

constexpr std::size_t maxEnvironmentName = 31;

bool leadAt(std::string_view s, std::size_t i) { return isLeadByte(static_cast<std::uint8_t>(s[i])); }

std::string upperCase(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (leadAt(s, i) && i + 1 < s.size()) {
            out += s[i];
            out += s[++i];
        } else {
            out += upCase(s[i]);
        }
    }
    return out;
}

bool isFile(const std::string& candidate) {
    std::uint8_t attr = 0;
    if (dosGetAttributes(candidate, attr) != 0) return false;
    return (attr & (attrDirectory | attrVolume)) == 0;
}

}  // namespace

std::string getEnvironmentValue(std::string_view name) {
    std::string key = boundedText(upperCase(name), maxEnvironmentName) + "=";
    for (const auto& entry : environmentEntries())
        if (entry.starts_with(key)) return boundedText(std::string_view(entry).substr(key.size()), maxLineLength);
    return {};
}

std::string searchPath(std::string_view name, std::string_view list) {
    std::string candidate = boundedText(name, maxLineLength);
    if (isFile(candidate)) return candidate;
    // A ";" always has an entry after it, so a trailing one gives an empty
    // entry (the root) as a leading or doubled one does.
    std::size_t i = 0;
    bool entryFollows = !list.empty();
    while (entryFollows) {
        std::string entry;
        bool lastIsSeparator = false;  // the entry's last character is ":" or "\"
        while (i < list.size() && list[i] != ';') {
            if (leadAt(list, i) && i + 1 < list.size()) {
                entry += list[i];
                entry += list[i + 1];
                i += 2;
                lastIsSeparator = false;
            } else {
                // "/" separates names as "\" does (DOS names on this host)
                lastIsSeparator = list[i] == ':' || list[i] == '\\' || list[i] == '/';
                entry += list[i++];
            }
        }
        entryFollows = i < list.size();  // at a ";"
        ++i;
        if (!lastIsSeparator) entry += '\\';
        candidate = boundedText(entry + std::string(name), maxLineLength);
        if (isFile(candidate)) return candidate;
    }
    return {};
}

namespace {

// "/" written as "\", so that a name typed with either separator names the
// file that the search found; second bytes of double-byte characters stay.
std::string withBackslashes(std::string_view name) {
    std::string out(name);
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (leadAt(out, i)) ++i;
        else if (out[i] == '/') out[i] = '\\';
    }
    return out;
}

}  // namespace

std::string expandPath(std::string_view typed) {
    const std::string slashed = withBackslashes(typed);
    const std::string_view name = slashed;
    char drive;
    std::string_view rest;
    if (name.size() >= 2 && name[1] == ':') {
        drive = upCase(name[0]);
        rest = name.substr(2);
    } else {
        drive = currentDrive();
        rest = name;
    }
    std::string path{drive, ':'};
    if (!rest.starts_with('\\')) {
        path += '\\';
        std::string dir;
        if (currentDirectory(drive, dir) && !dir.empty()) path += dir + '\\';
    }
    path += rest;

    // Clean from the left; after a "\.." start again from the left.
    std::size_t i = 0;
    std::size_t lastSeparator = std::string::npos;
    while (i < path.size()) {
        if (leadAt(path, i)) {
            i += 2;
            continue;
        }
        if (path[i] == '\\' && i + 1 < path.size() && path[i + 1] == '.') {
            if (i + 2 < path.size() && path[i + 2] == '.') {
                // Remove the last directory name written, never the root.
                std::size_t from = lastSeparator == std::string::npos ? i : lastSeparator;
                path.erase(from, i + 3 - from);
                i = 0;
                lastSeparator = std::string::npos;
            } else {
                path.erase(i, 2);
            }
            continue;
        }
        if (path[i] == '\\') lastSeparator = i;
        path[i] = upCase(path[i]);
        ++i;
    }
    if (path.ends_with(':')) path += '\\';
    return boundedText(path, maxLineLength);
}
