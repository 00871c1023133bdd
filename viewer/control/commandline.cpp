#include "viewer/control/commandline.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime/runtime.h"
#include "platform/text/textbytes.h"
#include "viewer/draw/colors.h"
#include "viewer/draw/menu.h"
#include "viewer/input/events.h"
#include "viewer/state/state.h"

namespace {

constexpr std::size_t maxDirectoryLength = 67;
constexpr std::size_t maxNameLength = 8;
constexpr std::size_t maxExtensionLength = 4;

// Where the directory of a path ends: just after its last "\", "/" or ":".
// The second byte of a double-byte character is never taken for a separator.
std::size_t directoryEnd(std::string_view path) {
    std::size_t end = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(path[i]);
        if (isLeadByte(b)) {
            ++i;
        } else if (b == '\\' || b == '/' || b == ':') {
            end = i + 1;
        }
    }
    return end;
}

// The value of an option with a two-character prefix: the rest of the
// parameter, or the parameter itself when nothing follows the prefix.
std::string optionValue(const std::string& parameter) {
    return parameter.size() > 2 ? parameter.substr(2) : parameter;
}

// --palette NAME: a name it does not know is said and leaves the palette.
void paletteOption(std::string_view name) {
    if (const std::optional<Palette> palette = paletteNamed(name)) {
        choosePalette(*palette);
        return;
    }
    std::fprintf(stderr, "torvane: --palette %s: no such palette (classic, safe or dark)\n",
                 name.empty() ? "without a name" : std::string(name).c_str());
}

// --ref-match number|title: another word is said and leaves the pairing.
void referenceMatchOption(std::string_view word) {
    const std::string upper = upperCaseText(word);
    if (upper == "TITLE" || upper == "NUMBER") {
        runOptions.referenceByTitle = upper == "TITLE";
        return;
    }
    std::fprintf(stderr, "torvane: --ref-match %s: pairs by number or title\n",
                 word.empty() ? "without a word" : std::string(word).c_str());
}

// An option with a value, as NAME VALUE or NAME=VALUE: the value, the
// parameter after it taken as well; none when the parameter is another.
std::optional<std::string> valueOf(std::string_view option, int argc, char** argv, int& i) {
    const std::string parameter = upperCaseText(boundedText(argv[i], maxLineLength));
    if (parameter == option) return std::string(i + 1 < argc ? boundedText(argv[++i], maxLineLength) : "");
    if (parameter.size() > option.size() && parameter.starts_with(option) && parameter[option.size()] == '=')
        return boundedText(argv[i], maxLineLength).substr(option.size() + 1);
    return std::nullopt;
}

}  // namespace

std::string upperCaseText(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = upCase(c);
    return result;
}

PathParts splitPath(std::string_view path) {
    const std::size_t dirEnd = directoryEnd(path);
    const std::string_view rest = path.substr(dirEnd);
    const std::size_t dot = rest.find('.');
    PathParts parts;
    parts.directory = boundedText(path.substr(0, dirEnd), maxDirectoryLength);
    parts.name = boundedText(rest.substr(0, dot), maxNameLength);
    if (dot != std::string_view::npos) parts.extension = boundedText(rest.substr(dot), maxExtensionLength);
    return parts;
}

std::string helpFileName(std::string_view programPath) {
    // The directory is kept whole: a host install path is often longer than
    // the 67 characters a DOS path could hold.
    const PathParts parts = splitPath(programPath);
    return std::string(programPath.substr(0, directoryEnd(programPath))) + parts.name + ".HLP";
}

void parseCommandLine(int argc, char** argv) {
    runOptions.configFileName.clear();
    runOptions.imageBaseName = RunOptions{}.imageBaseName;
    runOptions.referenceName.clear();
    runOptions.referenceByTitle = false;
    if (argc < 2) return;
    runOptions.configFileName = boundedText(argv[1], maxLineLength);
    for (int i = 2; i < argc; ++i) {
        const std::string parameter = upperCaseText(boundedText(argv[i], maxLineLength));
        // Beside the Parts' parameters: --palette NAME or --palette=NAME.
        if (parameter == "--PALETTE") {
            paletteOption(i + 1 < argc ? argv[++i] : "");
            continue;
        }
        if (parameter.starts_with("--PALETTE=")) {
            paletteOption(std::string_view(argv[i]).substr(10));
            continue;
        }
        if (const std::optional<std::string> name = valueOf("--REF", argc, argv, i)) {
            runOptions.referenceName = *name;
            if (name->empty()) std::fprintf(stderr, "torvane: --ref without a file: no reference\n");
            continue;
        }
        if (const std::optional<std::string> word = valueOf("--REF-MATCH", argc, argv, i)) {
            referenceMatchOption(*word);
            continue;
        }
        if (parameter == "--PEAKS") {
            runOptions.peaksView = true;
            continue;
        }
        if (parameter == "-M") setColorMode(0);
        if (parameter == "-C") setColorMode(1);
        if (parameter == "-O") runOptions.writeBackConfig = 1;
        if (parameter == "-F") runOptions.followMode = 1;
        if (parameter.starts_with("-I")) {
            const PathParts parts = splitPath(optionValue(parameter));
            runOptions.imageBaseName = parts.directory + parts.name;
        }
        if (parameter.starts_with("R/")) {
            macroFileName = optionValue(parameter);
            macroMode = 1;
        }
        if (parameter.starts_with("W/")) {
            macroFileName = optionValue(parameter);
            macroMode = 2;
        }
    }
}
