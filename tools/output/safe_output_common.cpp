#include "safe_output.h"

#include <atomic>
#include <cstring>

#include "safe_output_platform.h"

namespace {

// The temporary files not yet committed or removed, as plain bytes so that a
// signal handler can reach them without allocating. A tool writes at most a
// couple of outputs at once (an image and its map).
constexpr int PENDING_MAX = 4;
constexpr size_t PENDING_PATH_MAX = 4096;
char g_pendingPaths[PENDING_MAX][PENDING_PATH_MAX];
std::atomic<bool> g_pendingUsed[PENDING_MAX];

}  // namespace

bool NotePending(const std::string& path) {
    if (path.size() >= PENDING_PATH_MAX)
        return false;
    for (int k = 0; k < PENDING_MAX; ++k) {
        if (g_pendingUsed[k].load())
            continue;
        memcpy(g_pendingPaths[k], path.c_str(), path.size() + 1);
        g_pendingUsed[k].store(true);
        return true;
    }
    return false;
}

void ForgetPending(const std::string& path) {
    for (int k = 0; k < PENDING_MAX; ++k)
        if (g_pendingUsed[k].load() && path == g_pendingPaths[k])
            g_pendingUsed[k].store(false);
}

void RemovePendingOutputs() {
    for (int k = 0; k < PENDING_MAX; ++k)
        if (g_pendingUsed[k].exchange(false))
            RemoveFileNow(g_pendingPaths[k]);
}

bool IdentifyInput(const std::string& input, FileIdentity& id) {
    return input == "-" ? IdentifyStandardInput(id) : IdentifyFile(input, id);
}

bool OpenOutput(const std::string& target, const std::vector<std::string>& inputs,
                OutputFile& out, std::string& error, OutputMode mode) {
    out = OutputFile{};
    out.handle = -1;
    out.mode = mode;
    if (target == "-") {
        out.toStdout = true;
        out.target = target;
        out.handle = StdoutHandle();
        return true;
    }
    if (target.empty()) {
        error = "an empty output path";
        return false;
    }
    intptr_t stream = -1;
    if (!ResolveTarget(target, mode, out.target, stream, error))
        return false;
    if (stream != -1) {
        out.toStdout = true;
        out.target = target;
        out.handle = stream;
        return true;
    }
    FileIdentity targetId;
    // With no inputs there is nothing to hold the target against; asking
    // the system who the file is costs milliseconds under Wine.
    if (!inputs.empty() && IdentifyFile(out.target, targetId)) {
        for (const std::string& input : inputs) {
            FileIdentity inputId;
            if (IdentifyInput(input, inputId) && inputId.volume == targetId.volume &&
                inputId.file == targetId.file) {
                error = target + ": is the input " +
                        (input == "-" ? std::string("on standard input") : input) +
                        "; give another output";
                return false;
            }
        }
    }
    // A signal between making the file and noting it would leave it behind.
    HoldEndingSignals(true);
    bool made = CreateTemporaryBeside(out.target, out.temporary, out.handle, error);
    bool noted = made && NotePending(out.temporary);
    if (made && !noted) {
        CloseAndRemove(out.handle, out.temporary);
        error = target + ": too many outputs at once";
    }
    HoldEndingSignals(false);
    return noted;
}

bool WriteOutput(OutputFile& out, const void* data, size_t n) {
    if (out.failed)
        return false;
    std::string why;
    if (!WriteAll(out.handle, data, n, why)) {
        out.failed = true;
        out.error = (out.target == "-" ? std::string("standard output") : out.target) + ": cannot write: " + why;
        return false;
    }
    return true;
}

bool CommitOutput(OutputFile& out, std::string& error) {
    if (out.toStdout) {
        if (out.failed) {
            error = out.error;
            return false;
        }
        return true;
    }
    if (out.failed) {
        error = out.error;
        AbandonOutput(out);
        return false;
    }
    std::string why;
    bool synced = false;
    bool placed = PutInPlace(out.handle, out.temporary, out.target, out.mode != OUTPUT_NEW_ONLY,
                             synced, why);
    out.handle = -1;
    if (!placed) {
        error = out.target + (synced ? ": cannot put the new file in place: " : ": cannot write: ") + why;
        AbandonOutput(out);
        return false;
    }
    ForgetPending(out.temporary);
    out.temporary.clear();
    return true;
}

void AbandonOutput(OutputFile& out) {
    if (out.toStdout || out.temporary.empty())
        return;
    // Removed before it is forgotten, so that a signal in between still removes it.
    CloseAndRemove(out.handle, out.temporary);
    ForgetPending(out.temporary);
    out.handle = -1;
    out.temporary.clear();
}
