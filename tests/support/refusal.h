// A command's refusal as every host test holds it: one rule, so that no test
// accepts less than another.
#pragma once

#include <string>

#include "posix_process.h"

// Exit 2, nothing on standard output, and on standard error exactly one line
// that begins "PROGRAM: ", holds says (the reason, never empty: a refusal for
// another reason, such as a feature missing from the build, must not pass)
// and no byte a terminal would take for a control.
void ExpectRefusal(const Outcome& o, const std::string& says, const std::string& program = "flashfs");
