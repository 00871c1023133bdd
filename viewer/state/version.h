// The program's version, as the banner and the logo show it.
#pragma once
#include <string_view>

constexpr std::string_view versionText = "1.42";
