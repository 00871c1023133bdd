// MATLAB files (.mat, versions 4, 5, 7 and 7.3) as series (formats.h).
#pragma once
#include <memory>
#include <string>

#include "platform/formats/formats.h"

// matfile.cpp (matio for versions 4 to 7; a 7.3 file, which is HDF5 behind
// its header, through hdf5file.cpp), for the programs that import.
// Opens path and lists its variables: a numeric vector is a channel, a
// matrix a channel per column (NAME_1, NAME_2, ...), of the length most
// channels share, or that of a vector named time or t (the times); logical
// arrays count as numbers 0 and 1. A single value named period, dt or
// sampling_interval gives the period, one named sample_rate or fs the rate.
// The rest is skipped with its reason: structures, cells, text, objects,
// sparse, complex and empty arrays, single values, other lengths. matio's
// messages are kept off standard error; those of a read make it fail.
FormatStatus openMatFile(const std::string& path, std::unique_ptr<FormatFile>& file);
