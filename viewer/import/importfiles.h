// The files an import writes: NAME.CFG and its data files in the folder
// asked for, each one that may be written and none of them the source.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

class Report;

// importfiles.cpp: for importCsv and the import of other formats.

struct ImportFiles {
    std::string base;                   // NAME
    std::vector<std::string> names;     // NAME.CFG, NAME.DAT, NAME-2.DAT ... as spelt in the folder
    std::string configFile;             // host paths
    std::vector<std::string> dataFiles;
    std::vector<std::string> dosNames;  // of the data files, as a configuration line gives them
};

// The source being imported: its path as given and the file it is.
struct ImportSource {
    const std::string& path;
    dev_t device;
    ino_t inode;
    const char* what;  // "text", "file": what the refusal calls it
};

// Chooses files for dataFiles data files in folder (empty: the working
// folder) under name (empty: the source's name without its extension).
// False: said in report.
bool chooseImportFiles(const std::string& folder, const std::string& name, const ImportSource& source,
                       std::size_t dataFiles, bool force, ImportFiles& files, Report& report);

// The path of the configuration as the report gives it: in folder as given.
std::string shownConfigPath(const std::string& folder, const ImportFiles& files);
