#include "viewer/output/printer.h"

#include <array>
#include <cstdint>

#include "platform/machine/machine.h"
#include "platform/runtime/runtime.h"
#include "viewer/state/state.h"

namespace {

struct PrinterStream {
    bool open = false;
    std::array<std::uint8_t, 128> buffer{};
    std::size_t count = 0;
    bool highResolution = false;
};

PrinterStream printerStream;
const ViewerParts printerParts(printerStream);

// Sends the waiting bytes in order. At the first byte refused the count stays
// as it was and the write fails with a device write fault.
void sendPrinterBuffer() {
    for (std::size_t i = 0; i < printerStream.count; ++i) {
        if (!printerByteAccepted(printerOutput(printerStream.buffer[i]), printerStream.highResolution))
            runtimeError(errorDeviceWrite, "printerWrite");
    }
    printerStream.count = 0;
}

}  // namespace

bool printerByteAccepted(std::uint8_t status, bool highResolution) {
    return highResolution ? status == 0 : (status & 0x03) == 0x01;
}

void openPrinterStream() {
    printerStream.open = true;
    printerStream.count = 0;
    printerStream.highResolution = highResolutionFlag();
    printerInitialise();
}

void printerWrite(std::string_view bytes) {
    for (char c : bytes) {
        if (printerStream.count == printerStream.buffer.size()) sendPrinterBuffer();
        printerStream.buffer[printerStream.count++] = static_cast<std::uint8_t>(c);
    }
    sendPrinterBuffer();
}
