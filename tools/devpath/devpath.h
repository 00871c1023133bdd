// The path search of devpath: find a file under its own name or along a
// DOS list of directories and give its full path.
#pragma once
#include <string>
#include <string_view>

// The value of an environment variable (at most 255 bytes), or "" when there
// is none. The name is turned to upper case and cut to 31 bytes.
std::string getEnvironmentValue(std::string_view name);

// The first candidate that names an existing file (not a directory or volume
// label), exactly as tried: the name itself, then every ';'-separated entry of
// list with "\" and the name after it. "" when none does.
std::string searchPath(std::string_view name, std::string_view list);

// The full path of a name: drive, current directory, "." and ".." cleaned,
// upper case.
std::string expandPath(std::string_view name);
