#include "viewer/output/image.h"

#include <cstdio>
#include <string>

#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/graphics/graphics.h"
#include "platform/machine/machine.h"
#include "viewer/input/events.h"

void copyTextToGraphics() {
    setTextStyle(fontDefault, 0, 1);
    setTextJustify(justifyLeft, justifyBottom);
    setColor(15);
    hideMouse();
    // Cell by cell, so that the two bytes of a double-byte character are
    // drawn as two one-byte characters and never joined into one.
    for (int i = 1; i <= textRows; ++i) {
        for (int j = 0; j < textColumns; ++j) {
            const char code =
                static_cast<char>(textCodes[static_cast<std::size_t>((i - 1) * textColumns + j)] & 0xFF);
            outTextXY(8 * j, 16 * i, std::string_view(&code, 1));
        }
    }
    showMouse();
    clearScreen();
}

std::string zeroPadText(std::uint16_t value, std::int16_t width) {
    std::string text = std::to_string(value);
    if (static_cast<int>(text.size()) < width)
        text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
    return text;
}

namespace {

std::string imageFileName(std::string_view baseName, std::uint16_t number) {
    return std::string(baseName) + "." + zeroPadText(number, 3);
}

// What the DOS code of a failed create or write means to the user.
std::string failureReason(int code) {
    switch (code) {
    case dosFileNotFound: return "not found";
    case dosPathNotFound: return "the folder does not exist";
    case dosTooManyFiles: return "too many open files";
    case dosAccessDenied: return "access denied";
    case errorDiskWrite: return "the disk is full";
    default: return "DOS error " + std::to_string(code);
    }
}

}  // namespace

// An image of an earlier run is never replaced: the file is the next one
// from number on that does not exist; only when all 999 exist is the one
// at number replaced. A save that fails ends nothing: it leaves no file
// behind and uses up no number.
int saveScreenImage(std::string_view baseName, std::uint16_t& number) {
    if (number > 999) number = 1;
    DosFile file;
    std::uint16_t n = number;
    int result = file.createNew(imageFileName(baseName, n));
    for (int tried = 1; tried < 999 && result == dosFileAlreadyExists; ++tried) {
        n = static_cast<std::uint16_t>(n % 999 + 1);
        result = file.createNew(imageFileName(baseName, n));
    }
    const std::string_view image(reinterpret_cast<const char*>(graphicsPlanes[0].data()), planeBytes);
    const bool replacing = result == dosFileAlreadyExists;
    if (replacing) {
        // All 999 taken: the one at number is replaced whole or not at all.
        n = number;
        result = dosReplaceFileContent(imageFileName(baseName, n), image);
    } else if (result == 0) {
        result = file.write(graphicsPlanes[0].data(), planeBytes);
        if (result == 0) result = file.close();
        // A file this save created and could not fill is not left behind.
        if (result != 0) {
            file.close();
            std::remove(hostPath(imageFileName(baseName, n)).c_str());
        }
    }
    const std::string name = imageFileName(baseName, n);
    if (result != 0) {
        std::fprintf(stderr, "torvane: no image written to %s: %s\n", name.c_str(), failureReason(result).c_str());
        return result;
    }
    if (replacing)
        std::fprintf(stderr, "torvane: image written to %s, over the earlier one: all 999 numbers are taken\n",
                     name.c_str());
    else
        std::fprintf(stderr, "torvane: image written to %s\n", name.c_str());
    number = static_cast<std::uint16_t>(n + 1);
    return 0;
}
