/*
 * Cuts a trace line at its marks and leaves the result untouched when the line is refused.
 */
#include "sim_trace.h"

#include <cstdlib>

bool ParseTraceLine(const std::string& line, TraceCall& call) {
    if (line.compare(0, 4, "pid=") != 0)
        return false;
    size_t at = line.find(" ism");
    if (at == std::string::npos)
        return false;
    // Starts past the space before the name, which would otherwise end it at once.
    size_t end = line.find_first_of("( ", at + 1);
    call.pid = strtoul(line.c_str() + 4, NULL, 10);
    call.name = line.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    call.call = line.substr(at + 1);
    call.line = line;
    return true;
}
