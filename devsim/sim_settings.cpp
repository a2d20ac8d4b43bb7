/*
 * Gathers the simulator's settings from an optional control file and the environment, and turns
 * their texts into numbers, sector lists and a failure mode. LoadSimSettings first parses the
 * control file into name and value pairs; each setting is then looked up there before the
 * environment and handed to its parser. A bad text does not stop the load: the first complaint
 * stays in one shared error string while the remaining settings are still read, so a caller has to
 * check that string before it relies on the result. Nothing is cached between loads.
 */
#include "sim_settings.h"

#include <windows.h>

#include <cstring>
#include <utility>

#include "numbers.h"

namespace {

// Every name the control file may set; anything else there is a typo that
// would otherwise quietly do nothing.
const char* const SETTING_NAMES[] = {
    "TOBRIN_SIM_IMAGE",          "TOBRIN_SIM_FS_START",  "TOBRIN_SIM_FS_END",
    "TOBRIN_SIM_VERSION_RESULT", "TOBRIN_SIM_FAIL",      "TOBRIN_SIM_FAIL_RESULT",
    "TOBRIN_SIM_TRACE",          "TOBRIN_SIM_BAD_SECTORS", "TOBRIN_SIM_FLAKY_SECTORS",
    "TOBRIN_SIM_READ_DELAY_US",
};

// A 32-bit address space holds this many sectors.
constexpr uint64_t SECTOR_INDEX_MAX = 0xFFFFF;
// Ten seconds per read is slower than any device worth simulating.
constexpr uint64_t READ_DELAY_MAX_US = 10000000;
// Like the other limits here it fits in 32 bits, so the casts to uint32_t after parsing lose
// nothing.
constexpr uint64_t FLAKY_FAILURES_MAX = 1000000;

// A control file is a few lines; anything this big is not one.
constexpr size_t CONTROL_FILE_MAX = 64 * 1024;

// Pairs in file order with repeated names kept; Lookup depends on that order.
typedef std::vector<std::pair<std::string, std::string>> Overrides;

// The '\r' matters because the control file is split at '\n' only: a CRLF line would otherwise end
// its value with a stray '\r'.
std::string Trim(const std::string& s) {
    size_t begin = s.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return "";
    size_t end = s.find_last_not_of(" \t\r");
    return s.substr(begin, end - begin + 1);
}

bool IsSettingName(const std::string& name) {
    for (const char* known : SETTING_NAMES)
        if (name == known)
            return true;
    return false;
}

// Read through the ANSI call at every load, so a process can change its own
// environment between connections.
std::string EnvironmentValue(const char* name) {
    char small[512];
    DWORD n = GetEnvironmentVariableA(name, small, sizeof small);
    // The call gives 0 for an unset variable and for an empty one, so both count as not set.
    if (n == 0)
        return "";
    // When the value fits, n is its length without the terminator; otherwise n is the size needed
    // with it. 511 characters give 511 and fit, 512 characters give 513 and take the second call.
    if (n < sizeof small)
        return std::string(small, n);
    std::string big(n, '\0');
    DWORD m = GetEnvironmentVariableA(name, &big[0], n);
    // On success m leaves out the terminator, so this cuts it off. If the value grew between the
    // two calls, m is not below n and the result is empty rather than a half-filled string.
    big.resize(m < n ? m : 0);
    return big;
}

// NAME=value lines; blank lines and lines starting with '#' are skipped.
bool ParseControlFile(const std::string& path, Overrides& overrides, std::string& error) {
    std::vector<unsigned char> bytes;
    bool missing = false;
    std::string why;
    if (!ReadWholeFile(path, CONTROL_FILE_MAX, bytes, missing, why)) {
        // A control file that is not there is no error: the environment alone decides.
        if (missing)
            return true;
        error = "control file " + path + ": " + why;
        return false;
    }
    std::string text(bytes.begin(), bytes.end());
    size_t start = 0;
    // lineNo counts blank and comment lines too, so the number in the error matches what an editor
    // shows.
    for (int lineNo = 1; start < text.size(); ++lineNo) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = Trim(text.substr(start, end - start));
        // After a last line without '\n' this puts start past the end of the text, which ends the
        // loop.
        start = end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        // Only the first '=' splits the line, so a value may contain more of them. Without one,
        // substr(0, npos) takes the whole line as the name, and the check below refuses it.
        size_t eq = line.find('=');
        std::string name = Trim(line.substr(0, eq));
        if (eq == std::string::npos || !IsSettingName(name)) {
            error = "control file " + path + " line " + std::to_string(lineNo) + ": not a setting";
            return false;
        }
        overrides.push_back({name, Trim(line.substr(eq + 1))});
    }
    return true;
}

// The control file's last line for name wins over the environment, even
// with an empty value, which stands for the variable being unset.
std::string Lookup(const Overrides& overrides, const char* name) {
    // Walks from the back so that the last of several lines for a name is found first; the
    // decrement inside the condition lets the unsigned k stop after index 0.
    for (size_t k = overrides.size(); k-- > 0;)
        if (overrides[k].first == name)
            return overrides[k].second;
    return EnvironmentValue(name);
}

bool ParseMagnitude(const std::string& text, uint64_t& value) {
    return ParseUnsigned(text, 0xFFFFFFFFu, value);
}

// Keeps only the first complaint: once error holds text, later calls change nothing.
void NoteError(std::string& error, const char* name, const std::string& value) {
    if (error.empty())
        error = std::string("bad ") + name + " '" + value + "'";
}

// An empty text leaves set and value untouched, so the default stands without an error. set lets
// the simulator tell an explicit 0 from no setting at all.
void ReadAddress(const Overrides& o, const char* name, bool& set, uint32_t& value,
                 std::string& error) {
    std::string text = Trim(Lookup(o, name));
    if (text.empty())
        return;
    set = ParseSimAddress(text, value);
    if (!set)
        NoteError(error, name, text);
}

void ReadResult(const Overrides& o, const char* name, bool& set, int32_t& value,
                std::string& error) {
    std::string text = Trim(Lookup(o, name));
    if (text.empty())
        return;
    set = ParseSimResult(text, value);
    if (!set)
        NoteError(error, name, text);
}

// The items of a comma-separated list, each trimmed; an empty item is kept
// so that "3,,4" can be refused.
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        items.push_back(Trim(text.substr(start, comma == std::string::npos ? std::string::npos
                                                                           : comma - start)));
        if (comma == std::string::npos)
            return items;
        start = comma + 1;
    }
}

void ReadSectorList(const Overrides& o, std::vector<SimSectorRange>& ranges, std::string& error) {
    const char* name = "TOBRIN_SIM_BAD_SECTORS";
    std::string text = Trim(Lookup(o, name));
    // Empty text never reaches the parser, because SplitList would return one empty item for it
    // instead of no items.
    if (!text.empty() && !ParseSimSectorList(text, ranges))
        NoteError(error, name, text);
}

void ReadFlakyList(const Overrides& o, std::vector<SimFlakySector>& sectors, std::string& error) {
    const char* name = "TOBRIN_SIM_FLAKY_SECTORS";
    std::string text = Trim(Lookup(o, name));
    if (!text.empty() && !ParseSimFlakyList(text, sectors))
        NoteError(error, name, text);
}

void ReadDelay(const Overrides& o, uint32_t& delayUs, std::string& error) {
    const char* name = "TOBRIN_SIM_READ_DELAY_US";
    std::string text = Trim(Lookup(o, name));
    uint64_t v;
    if (text.empty())
        return;
    if (ParseUnsigned(text, READ_DELAY_MAX_US, v))
        delayUs = static_cast<uint32_t>(v);
    else
        NoteError(error, name, text);
}

}  // namespace

// A single sector becomes a range of one: "3,17-20" gives {3, 3} and {17, 20}, while "20-17" is
// refused. On failure the ranges before the bad item stay in the vector, so the result counts only
// when this returns true.
bool ParseSimSectorList(const std::string& text, std::vector<SimSectorRange>& ranges) {
    ranges.clear();
    for (const std::string& item : SplitList(text)) {
        size_t dash = item.find('-');
        uint64_t first = 0, last = 0;
        if (!ParseUnsigned(Trim(item.substr(0, dash)), SECTOR_INDEX_MAX, first))
            return false;
        last = first;
        if (dash != std::string::npos &&
            (!ParseUnsigned(Trim(item.substr(dash + 1)), SECTOR_INDEX_MAX, last) || last < first))
            return false;
        ranges.push_back({static_cast<uint32_t>(first), static_cast<uint32_t>(last)});
    }
    return true;
}

bool ParseSimFlakyList(const std::string& text, std::vector<SimFlakySector>& sectors) {
    sectors.clear();
    for (const std::string& item : SplitList(text)) {
        size_t colon = item.find(':');
        uint64_t sector, failures;
        if (colon == std::string::npos ||
            !ParseUnsigned(Trim(item.substr(0, colon)), SECTOR_INDEX_MAX, sector) ||
            !ParseUnsigned(Trim(item.substr(colon + 1)), FLAKY_FAILURES_MAX, failures) ||
            failures == 0)
            return false;
        // Each list entry gets its own failure counter in a connection, and one read uses up a
        // failure in every entry it touches. Two entries for one sector would count down together
        // instead of adding up.
        for (const SimFlakySector& s : sectors)
            if (s.sector == sector)
                return false;
        sectors.push_back({static_cast<uint32_t>(sector), static_cast<uint32_t>(failures)});
    }
    return true;
}

bool ParseSimAddress(const std::string& text, uint32_t& value) {
    uint64_t v;
    if (!ParseMagnitude(text, v))
        return false;
    value = static_cast<uint32_t>(v);
    return true;
}

bool ParseSimResult(const std::string& text, int32_t& value) {
    bool negative = !text.empty() && text[0] == '-';
    uint64_t v;
    // The minus sign is taken off before parsing, and a negative magnitude may reach 0x80000000,
    // the lowest int32_t. Without a sign the full 32 bits are accepted.
    if (!ParseMagnitude(negative ? text.substr(1) : text, v) || (negative && v > 0x80000000ull))
        return false;
    // Negation is done in unsigned arithmetic, where wrapping is defined: for "-1", 0 - 1 cut to
    // 32 bits is 0xFFFFFFFF, and copying those bits into value gives -1.
    uint32_t bits = static_cast<uint32_t>(negative ? 0 - v : v);
    memcpy(&value, &bits, sizeof value);
    return true;
}

bool ReadWholeFile(const std::string& path, size_t maxBytes, std::vector<unsigned char>& bytes,
                   bool& missing, std::string& why) {
    missing = false;
    // Shared every way, so a driver may rewrite or replace the file meanwhile.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        // Fetched at once, before another system call can replace the error code.
        DWORD code = GetLastError();
        missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
        why = missing ? "not found" : "cannot open (error " + std::to_string(code) + ")";
        return false;
    }
    bool ok = false;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) {
        // The size is checked before the buffer is allocated, so maxBytes also bounds the memory
        // taken and the cast to size_t below cannot cut the size short.
        why = "cannot get its size";
    } else if (static_cast<uint64_t>(size.QuadPart) > maxBytes) {
        why = "larger than " + std::to_string(maxBytes) + " bytes";
    } else {
        bytes.assign(static_cast<size_t>(size.QuadPart), 0);
        size_t done = 0;
        ok = true;
        // ReadFile may deliver less than asked, so it is repeated until the buffer is full. Zero
        // bytes before that means the file shrank after its size was taken; it counts as a
        // failure, or the loop would never end. An empty file skips the loop and succeeds.
        while (ok && done < bytes.size()) {
            DWORD got = 0;
            ok = ReadFile(file, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &got,
                          NULL) && got > 0;
            done += got;
        }
        if (!ok)
            why = "cannot read";
    }
    CloseHandle(file);
    return ok;
}

SimSettings LoadSimSettings(std::string& error) {
    error.clear();
    SimSettings s;
    Overrides overrides;
    // The path comes from the environment only; its name is not in SETTING_NAMES, so a control
    // file that tries to set it is refused.
    std::string controlPath = EnvironmentValue("TOBRIN_SIM_CONTROL");
    std::string controlError;
    // Lines read before the bad one are dropped too, so a broken control file never applies in
    // part and the lookups below see the environment alone.
    if (!controlPath.empty() && !ParseControlFile(controlPath, overrides, controlError))
        overrides.clear();
    // The trace first, so that even a bad setting gets written down.
    s.tracePath = Lookup(overrides, "TOBRIN_SIM_TRACE");
    // Set before any value is parsed, so a control file error takes precedence over later bad
    // values in NoteError.
    error = controlError;

    s.imagePath = Lookup(overrides, "TOBRIN_SIM_IMAGE");
    ReadAddress(overrides, "TOBRIN_SIM_FS_START", s.fsStartSet, s.fsStart, error);
    ReadAddress(overrides, "TOBRIN_SIM_FS_END", s.fsEndSet, s.fsEnd, error);
    bool versionSet = false;
    ReadResult(overrides, "TOBRIN_SIM_VERSION_RESULT", versionSet, s.versionResult, error);
    // An unset, empty or refused text ends up as 1, which callers of ismGetVersion take as success
    // because only -1 is a failure.
    if (!versionSet)
        s.versionResult = 1;
    ReadResult(overrides, "TOBRIN_SIM_FAIL_RESULT", s.failResultSet, s.failResult, error);

    std::string failure = Trim(Lookup(overrides, "TOBRIN_SIM_FAIL"));
    // The words must match exactly, in lower case; an unknown one is reported and leaves
    // SIM_FAIL_NONE in place.
    if (failure == "init") s.failure = SIM_FAIL_INIT;
    else if (failure == "version") s.failure = SIM_FAIL_VERSION;
    else if (failure == "read") s.failure = SIM_FAIL_READ;
    else if (failure == "partial") s.failure = SIM_FAIL_PARTIAL;
    else if (!failure.empty()) NoteError(error, "TOBRIN_SIM_FAIL", failure);

    ReadSectorList(overrides, s.badSectors, error);
    ReadFlakyList(overrides, s.flakySectors, error);
    ReadDelay(overrides, s.readDelayUs, error);
    return s;
}
