/*
 * Keeps the table in a function-local static, built on the first call, so the returned reference
 * stays valid between tests.
 */
#include "sim_failures.h"

const std::vector<InjectedFailure>& InjectedFailures() {
    // read and partial expect the same calls and message.
    static const std::vector<InjectedFailure> failures = {
        {"init", "ismInit ismExit", "ismInit failed", true},
        {"version", "ismInit ismGetVersion ismExit", "ismGetVersion failed", true},
        {"read", "ismInit ismGetVersion ismReadMem ismExit", "ismReadMem of the master block failed", false},
        {"partial", "ismInit ismGetVersion ismReadMem ismExit", "ismReadMem of the master block failed", false},
    };
    return failures;
}
