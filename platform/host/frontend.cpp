/*
 * Turns the key, text, pointer and button events of a host into bytes for the machine's keyboard
 * and into the fields of mouseDriver. Keys and typed text arrive by separate calls, and each call
 * leaves alone what the other delivers, so no character is pushed twice. Button events collect in
 * one shared record, from which both the button events and the end of a mouse read work out the
 * reported buttons. The way back to the host is a snapshot of the screen's change count, pointer
 * and text cursor.
 */
#include "platform/host/frontend.h"

#include "platform/host/host.h"
#include "platform/host/host_internal.h"

namespace {

// The buttons as the hosts report them: held now, and pressed since the
// program last read the mouse.
struct FrontInput {
    std::uint8_t held = 0;
    std::uint8_t pressedUnread = 0;
};
FrontInput input;
const MachineParts frontParts(input);

void (*closeHandler)() = nullptr;

// A held key repeats only into an empty buffer: a program slower than the
// repeat does not go on moving after the key is let go.
void pushSpecialKey(std::uint8_t code, bool repeat) {
    // Tested before the first push, so a repeat is dropped as a whole and never leaves a 0 without
    // its code.
    if (repeat && !keyBuffer.empty()) return;
    keyboardPush(0);
    keyboardPush(code);
}

struct SpecialKey {
    FrontKey key;
    std::uint8_t code;
};
constexpr SpecialKey specialKeys[] = {
    {FrontKey::up, keyCodeUp},         {FrontKey::down, keyCodeDown},         {FrontKey::left, keyCodeLeft},
    {FrontKey::right, keyCodeRight},   {FrontKey::pageUp, keyCodePageUp},     {FrontKey::pageDown, keyCodePageDown},
    {FrontKey::home, keyCodeHome},     {FrontKey::end, keyCodeEnd},
};
// With Ctrl held: codes of their own.
constexpr SpecialKey ctrlSpecialKeys[] = {
    {FrontKey::left, keyCodeCtrlLeft}, {FrontKey::right, keyCodeCtrlRight}, {FrontKey::home, keyCodeCtrlHome}};

// Left and right are the two bits that the mask 3 lets through to mouseDriver.buttons; the middle
// button's 4 stays out of it and goes through hostSetMiddleButton. A button of bit 0 changes
// nothing in the record.
std::uint8_t buttonBit(FrontButton button) {
    switch (button) {
    case FrontButton::left: return 1;
    case FrontButton::right: return 2;
    case FrontButton::middle: return 4;
    case FrontButton::other: break;
    }
    return 0;
}

}  // namespace

KeyAction frontKeyDown(const FrontKeyPress& press) {
    // Only the first press gives the action, so holding F11 does not switch full screen back and
    // forth.
    const auto hostKey = [&press](KeyAction action) { return press.repeat ? KeyAction::hostKeyHeld : action; };
    switch (press.key) {
    case FrontKey::f11: return hostKey(KeyAction::toggleFullScreen);
    case FrontKey::f12:
    case FrontKey::printScreen: return hostKey(KeyAction::saveScreenshot);
    case FrontKey::enter:
        if (press.alt) return hostKey(KeyAction::toggleFullScreen);
        keyboardPush(13);
        return KeyAction::machine;
    case FrontKey::backspace: keyboardPush(8); return KeyAction::machine;
    case FrontKey::escape: keyboardPush(27); return KeyAction::machine;
    case FrontKey::tab:
        if (press.shift) pushSpecialKey(keyCodeShiftTab, press.repeat);
        else keyboardPush(9);
        return KeyAction::machine;
    case FrontKey::letter:
        // Without Ctrl the letter is left to frontText. The range check keeps the pushed byte
        // within 1 (Ctrl+A) to 26 (Ctrl+Z).
        if (!press.ctrl || press.letter < 'a' || press.letter > 'z') return KeyAction::none;
        keyboardPush(static_cast<std::uint8_t>(1 + (press.letter - 'a')));
        return KeyAction::machine;
    default: break;
    }
    // Searched before the plain table, which also has left, right and home. Ctrl with a key
    // missing here, such as up, falls through and gives the plain code.
    if (press.ctrl)
        for (const SpecialKey& special : ctrlSpecialKeys)
            if (press.key == special.key) {
                pushSpecialKey(special.code, press.repeat);
                return KeyAction::machine;
            }
    for (const SpecialKey& special : specialKeys)
        if (press.key == special.key) {
            pushSpecialKey(special.code, press.repeat);
            return KeyAction::machine;
        }
    return KeyAction::none;
}

bool frontText(std::string_view utf8) {
    bool taken = false;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* const end = p + utf8.size();
    while (p < end) {
        std::uint32_t cp;
        int n;
        if (*p < 0x80) { cp = *p; n = 1; }
        else if ((*p & 0xE0) == 0xC0) { cp = *p & 0x1F; n = 2; }
        else if ((*p & 0xF0) == 0xE0) { cp = *p & 0x0F; n = 3; }
        else { cp = *p & 0x07; n = 4; }
        int i = 1;
        // Stops at the end of the text or at a byte that is no continuation; i starts at 1, so the
        // outer loop always advances. EF BD B1 gives F, 3FD, then FF71, which is pushed below as
        // A1 + 10 = B1 (all hexadecimal).
        for (; i < n && p + i < end && (p[i] & 0xC0) == 0x80; ++i) cp = (cp << 6) | (p[i] & 0x3F);
        p += i;
        if (cp >= 0x20 && cp <= 0x7E) keyboardPush(static_cast<std::uint8_t>(cp));
        else if (cp >= 0xFF61 && cp <= 0xFF9F) keyboardPush(static_cast<std::uint8_t>(0xA1 + (cp - 0xFF61)));
        else continue;
        taken = true;
    }
    return taken;
}

void frontPointerAt(int x, int y) {
    mouseDriver.x = static_cast<std::uint16_t>(x);
    mouseDriver.y = static_cast<std::uint16_t>(y);
}

bool frontButton(FrontButton button, bool down) {
    const std::uint8_t bit = buttonBit(button);
    if (down) {
        input.held |= bit;
        input.pressedUnread |= bit;
    } else if (input.held & bit) {
        input.held &= static_cast<std::uint8_t>(~bit);
    } else {
        return false;
    }
    // After a left press and release with no read between, held is 0 and pressedUnread 1, so
    // buttons stays 1.
    mouseDriver.buttons = (input.held | input.pressedUnread) & 3;
    return true;
}

void frontWheel(int notches) {
    if (notches != 0) hostWheelTurned(notches, mouseDriver.x, mouseDriver.y);
}

void frontMouseRead() {
    // this read reports the quick clicks; the next one only what is held
    mouseDriver.buttons = (input.held | input.pressedUnread) & 3;
    hostSetMiddleButton(((input.held | input.pressedUnread) & 4) != 0);
    // Cleared last, because both lines above still need the unread presses.
    input.pressedUnread = 0;
}

bool frontButtonsHeld() { return input.held != 0; }

// Holds copies, so a host can keep one and compare it with a later one through samePicture. The
// blink is not in it; shownFrame adds that.
FrameSnapshot frontFrame() {
    FrameSnapshot f;
    f.screen = screenChanges;
    f.pointer = mouseDriver;
    f.cursorVisible = textCursor.form != cursorFormHidden;
    f.cursorColumn = textCursor.column;
    f.cursorRow = textCursor.row;
    return f;
}

// A null handler brings back the typed Q.
void setCloseHandler(void (*handler)()) { closeHandler = handler; }

void frontClosed() {
    if (closeHandler) closeHandler();
    else keyboardPush('Q');
}
