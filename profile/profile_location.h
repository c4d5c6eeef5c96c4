// Where the plotter application keeps kelto.ini.
#pragma once

#include <string>

/// "<Windows directory>\System\kelto.ini" when that System folder exists,
/// otherwise "<system directory>\kelto.ini". Never fails: a failed directory
/// query leaves its text empty or as the previous query left it.
std::string ResolveProfilePath();
