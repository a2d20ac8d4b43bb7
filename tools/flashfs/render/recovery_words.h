// A recovered file's troubles in words.
#pragma once

#include <string>

#include "recovery.h"

// One line for standard error on how far a file's chain went wrong,
// such as "chain broken: sector 11 (position 1) links back ...; 2 sectors read".
std::string RecoveryNote(const RecoveredFile& f);
