// HDF5 files as series (formats.h): every numeric 1-D dataset, and every
// column of a 2-D one, of one group.
#pragma once
#include <memory>
#include <string>

#include "platform/formats/formats.h"

// hdf5file.cpp (HDF5), for the programs that import.
// Opens path and lists the datasets linked in group ("/" when empty): a
// numeric 1-D dataset (or 2-D with one row or column) is a channel, a 2-D one
// a channel per column (NAME_1, NAME_2, ...), of the length most channels
// share, or that of a 1-D dataset named time or t (the times). The unit from
// a string attribute units or unit (an array of them: one per column). The
// period from an attribute period, dt or sampling_interval, or a rate
// sample_rate or fs, of the group, else of the first dataset with one. The
// rest is skipped with its reason: other lengths, text, compound types,
// single values, groups, links (those to other files are never followed).
// The library's own error printing is kept off standard error.
FormatStatus openHdf5File(const std::string& path, const std::string& group, std::unique_ptr<FormatFile>& file);

// A MATLAB 7.3 file (HDF5 behind a header of 512 bytes) as MATLAB lays it
// out: every variable's dimensions reversed, so a matrix's columns are the
// HDF5 rows; the class from the attribute MATLAB_class; structures, cells,
// text, objects and sparse or empty arrays skipped; the period from a single
// value named as the attributes above. For matfile.cpp.
FormatStatus openMatlabHdf5File(const std::string& path, std::unique_ptr<FormatFile>& file);
