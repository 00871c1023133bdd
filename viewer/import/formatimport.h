// Files of other programs' formats (HDF5, MATLAB, sound) converted into a
// configuration and fixed-width data files, as a delimited text is: every
// value written as a text that reads back the same, so no digit is lost.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/formats/formats.h"
#include "viewer/import/conversion.h"

class Report;

// formatimport.cpp: for the readers of those formats (hdf5reader.cpp,
// matreader.cpp, soundreader.cpp).

// The exit code of a file that did not open, as for a delimited text: one
// that cannot be read, of another format, damaged or too large gives
// sourceUnreadable; a part asked for that is not there conversionFailed.
int formatFailureCode(const FormatStatus& status);

// Writes file's channels (its period from request, the file's own
// description or its times, else 1) into request.folder: all files or none.
// What was decided, skipped and found goes to report.
int importFormatFile(FormatFile& file, const ConversionRequest& request, Report& report, Conversion& made);

// Opens request.source with open and converts it; a failure is said in
// report.
int convertFormatFile(FormatStatus (*open)(const ConversionRequest& request, std::unique_ptr<FormatFile>& file),
                      const ConversionRequest& request, Report& report, Conversion& made);

// A conversion's own lines (the source's size and time of change) against
// its files.
bool formatStateFits(const Conversion& made);
// Follow mode: nothing to add while the source is as converted; any change
// makes it converted anew.
AppendResult formatChanged(Conversion& made, Report& report, std::int64_t& added);
