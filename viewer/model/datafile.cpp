/*
 * Fixed answers that open no file: record counts and channel values are 0. Only the separator test
 * looks at its argument, taking a space or a tab.
 */
#include "viewer/model/datafile.h"
// placeholder until the data files land
DataFileInfo examineDataFile(const std::string&, std::uint16_t) { return {}; }
void locateColumn(std::string_view, std::uint16_t, std::uint16_t& copyIndex, std::uint16_t& count) { copyIndex = count = 0; }
bool isColumnSeparator(char c) { return c == ' ' || c == '\t'; }
std::string stripSpaces(std::string_view) { return "0"; }
std::int32_t openChannelData(const ChannelRecord&, ChannelData&) { return 0; }
Real readChannelValue(ChannelData&, const ChannelRecord&, std::int32_t) { return 0; }
void closeChannelData(ChannelData&) {}
