// The directory extract writes into, and what already stands in it.
#pragma once

#include <string>

enum PathKind { PATH_MISSING, PATH_DIRECTORY, PATH_REGULAR, PATH_LINK, PATH_OTHER, PATH_UNKNOWN };

// What the name itself is; a symbolic link is not followed.
PathKind PathKindOf(const std::string& path);

// Creates DIR when it is missing (its parent must exist); accepts an
// existing directory. False with a one-line message otherwise.
bool EnsureDirectory(const std::string& path, std::string& error);

// DIR and NAME as one path.
std::string JoinPath(const std::string& dir, const std::string& name);
