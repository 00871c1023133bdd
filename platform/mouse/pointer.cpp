#include "platform/mouse/pointer.h"

#include "platform/machine/machine.h"

// Kept free of the host: input reaches the driver only through
// mouseInputHook, so that tools link the driver alone.

MouseDriverState mouseDriver;
void (*mouseInputHook)() = nullptr;

namespace {

const MachineParts driverParts(mouseDriver);

}  // namespace
