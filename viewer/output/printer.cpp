#include "viewer/output/printer.h"
// placeholder until the printer channel lands
void openPrinterStream() {}
void printerWrite(std::string_view) {}
