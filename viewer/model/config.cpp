/*
 * Holds the chart and channel settings as globals that start empty or zero; loading and saving
 * leave them untouched.
 */
#include "viewer/model/config.h"
// placeholder until the configuration lands
std::string chartTitle;
std::string horizontalTitle;
std::string horizontalUnit;
Real samplePeriod = 0;
std::uint16_t channelLineCount = 0;
std::uint16_t channelCount = 0;
std::int32_t maxRecordCount = 0;
std::vector<ChannelRecord> channelTable;
void loadConfiguration(const std::string&) {}
void saveConfiguration(const std::string&) {}
// Drops the records but leaves channelCount and channelLineCount as they were.
void releaseChannelTable() { channelTable.clear(); }
void splitFields(FieldSplitter& splitter) { splitter.fieldCount = 0; }
std::string splitField(const FieldSplitter&, int) { return {}; }
