// Which files a catalogue run reads: the files given, and every regular
// file under the directories given.
#pragma once

#include <string>
#include <vector>

#include "catalog_store.h"
#include "safe_output.h"

// A path as the catalogue keys it: absolute, without "." or ".." parts or
// doubled separators. Symbolic links are kept as named, not resolved.
std::string CataloguePath(const std::string& path);

// The operands as files to read, each with its size and modification time.
// A directory is walked in name order through its subdirectories; symbolic
// links inside it are not followed, and NAME.map beside a file NAME (its
// rescue map) is no dump. A file whose identity is in skip (the database's
// own files) is left out. What cannot be read goes to problems, one line
// each, its path escaped for a terminal.
void CollectInputs(const std::vector<std::string>& operands, const std::vector<FileIdentity>& skip,
                   std::vector<SeenFile>& files, std::vector<std::string>& problems);
