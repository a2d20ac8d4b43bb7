/*
 * Drives a viewer through its windows and checks what it shows. StartViewer polls for the main
 * window and fills a Viewer, whose process handles stay open until CloseViewer. The list is read
 * with timed messages, so a stuck viewer yields marker values, and it is compared with items built
 * from a master block. The map is copied from the screen and checked pixel by pixel against a
 * SectorMap, so the window has to be uncovered, which PlaceOnTop arranges.
 */
#include "viewer_driver.h"

#include <cstdio>
#include <cstring>

#include "dib_canvas.h"
#include "fat_view.h"
#include "ids.h"
#include "map_geometry.h"

// ---- a viewer process ----

namespace {

// Passed through EnumWindows as its LPARAM: pid goes in, found comes out and stays NULL when no
// window matches.
struct MainSearch {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK FindMainOfProcess(HWND hwnd, LPARAM lParam) {
    MainSearch* s = (MainSearch*)lParam;
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    char cls[64] = {};
    GetClassNameA(hwnd, cls, sizeof cls);
    // A hidden window does not match, so StartViewer keeps polling until the main window has been
    // shown.
    if (pid == s->pid && strcmp(cls, "TOBRIN.MAINFRAME") == 0 && IsWindowVisible(hwnd)) {
        s->found = hwnd;
        // FALSE ends the enumeration at the first match.
        return FALSE;
    }
    return TRUE;
}

}  // namespace

HWND FindMainWindow(DWORD pid) {
    MainSearch s = {pid, NULL};
    EnumWindows(FindMainOfProcess, (LPARAM)&s);
    return s.found;
}

void AttachToWindow(Viewer& v, HWND main) {
    v.main = main;
    v.list = GetDlgItem(main, IDC_FILELIST);
    v.view = GetDlgItem(main, IDC_FATVIEW);
    v.thread = GetWindowThreadProcessId(main, NULL);
}

// When the process cannot be created, v is still all zero, so StillRunning gives false and
// CloseViewer returns at once. When the process runs but shows no window, main is NULL while the
// handles are open, so the caller still has to call CloseViewer.
Viewer StartViewer(const std::string& exe) {
    Viewer v{};
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    // Quoted so that a path with spaces stays one argument; CreateProcessA takes a writable
    // buffer, hence the local string.
    std::string cmd = "\"" + exe + "\"";
    if (!CreateProcessA(exe.c_str(), &cmd[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &v.pi))
        return v;
    HWND main = NULL;
    // 400 tries 25 ms apart give about 10 s; a process that ends early stops the wait.
    for (int k = 0; k < 400 && main == NULL && StillRunning(v); ++k) {
        main = FindMainWindow(v.pi.dwProcessId);
        if (main == NULL)
            Sleep(25);
    }
    if (main != NULL) {
        WaitForInputIdle(v.pi.hProcess, 5000);
        AttachToWindow(v, main);
    }
    return v;
}

bool StillRunning(const Viewer& v) {
    return v.pi.hProcess != NULL && WaitForSingleObject(v.pi.hProcess, 0) == WAIT_TIMEOUT;
}

namespace {

// Processor time of a thread so far, in ms; 0 when it cannot be had.
ULONGLONG ThreadCpuMs(HANDLE thread) {
    FILETIME created, exited, kernel, user;
    if (thread == NULL || !GetThreadTimes(thread, &created, &exited, &kernel, &user))
        return 0;
    ULARGE_INTEGER k, u;
    k.LowPart = kernel.dwLowDateTime;
    k.HighPart = kernel.dwHighDateTime;
    u.LowPart = user.dwLowDateTime;
    u.HighPart = user.dwHighDateTime;
    // Thread times count units of 100 ns, 10000 to the millisecond: 25,000,000 units make 2500 ms.
    return (k.QuadPart + u.QuadPart) / 10000;
}

}  // namespace

// A wall-clock limit of 2 s failed a sound viewer on a loaded machine: a
// reload that lists 96 files waits on the X server, shared with every other
// test, and took longer than that. What a stuck loop shows is that it
// never answers; what a loop busy in a wrong place shows is processor time
// spent. So the limit is on the thread's processor time, and a hang limit
// catches a thread stuck in a wait.
bool Responds(HWND hwnd, DWORD cpuMs) {
    HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, GetWindowThreadProcessId(hwnd, NULL));
    // The limit applies to time spent from here on, not to what start-up used. Without a thread
    // handle both readings are 0, and only the hang limit can end the wait.
    ULONGLONG cpuBefore = ThreadCpuMs(thread);
    bool answered = false;
    // Asks in slices of 100 ms so that both limits are looked at between tries. A window that is
    // destroyed meanwhile ends the loop as unanswered. The unsigned tick difference stays right
    // when GetTickCount wraps.
    for (DWORD start = GetTickCount(); IsWindow(hwnd);) {
        DWORD_PTR result;
        if (SendMessageTimeoutA(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, 100, &result) != 0) {
            answered = true;
            break;
        }
        if (GetTickCount() - start >= HANG_LIMIT_MS || ThreadCpuMs(thread) - cpuBefore >= cpuMs)
            break;
    }
    if (thread != NULL)
        CloseHandle(thread);
    return answered;
}

DWORD CloseViewer(Viewer& v) {
    if (v.pi.hProcess == NULL)
        return 0xDEAD;
    if (v.main != NULL)
        PostMessageA(v.main, WM_CLOSE, 0, 0);
    DWORD code = 0xDEAD;
    // A viewer still running after 10 s is killed, and code keeps 0xDEAD; the 99 is not what the
    // caller sees.
    if (WaitForSingleObject(v.pi.hProcess, 10000) == WAIT_OBJECT_0)
        GetExitCodeProcess(v.pi.hProcess, &code);
    else
        TerminateProcess(v.pi.hProcess, 99);
    CloseHandle(v.pi.hProcess);
    CloseHandle(v.pi.hThread);
    // Cleared so that a second call returns 0xDEAD instead of using closed handles.
    v.pi.hProcess = v.pi.hThread = NULL;
    return code;
}

// ---- the file list ----

// A viewer that stops answering must fail the test, not hang it.
static bool Ask(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutW(hwnd, msg, wParam, lParam, SMTO_NORMAL | SMTO_ABORTIFHUNG, 2000,
                            &answer) == 0)
        return false;
    // Written only when an answer came, so the caller's preset value survives a timeout. Query
    // relies on this for its LB_ERR.
    result = (LRESULT)answer;
    return true;
}

LRESULT Query(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT result = LB_ERR;
    Ask(hwnd, msg, wParam, lParam, result);
    return result;
}

// Wine hands another process the list's text as UTF-16 even for the ANSI
// message, so ask for UTF-16 and compare in UTF-16. A list that does not
// answer shows as one item that matches nothing.
std::vector<ListItem> ListItems(HWND list) {
    std::vector<ListItem> items;
    LRESULT n = 0;
    if (!Ask(list, LB_GETCOUNT, 0, 0, n))
        return {{L"(no answer)", -2}};
    for (LRESULT k = 0; k < n; ++k) {
        WCHAR wide[256] = {};
        LRESULT length = 0, data = 0, got = 0;
        // LB_GETTEXT takes no buffer size, so the length is asked first: at most 255 units plus
        // the terminator fit in wide. A longer text, or a negative length, leaves the text empty
        // but still adds the item.
        if (!Ask(list, LB_GETTEXTLEN, k, 0, length) ||
            (length >= 0 && length < 256 && !Ask(list, LB_GETTEXT, k, (LPARAM)wide, got)) ||
            !Ask(list, LB_GETITEMDATA, k, 0, data)) {
            items.push_back({L"(no answer)", -2});
            // Stops at the first silence; otherwise each remaining item could cost further
            // timeouts of 2 s.
            break;
        }
        items.push_back({wide, data});
    }
    return items;
}

std::vector<std::pair<std::string, LRESULT>> ListItemBytes(HWND list) {
    std::vector<std::pair<std::string, LRESULT>> items;
    for (const ListItem& item : ListItems(list)) {
        // 255 units at two bytes each in a double-byte code page take 510 bytes, plus the
        // terminator.
        char bytes[512] = {};
        WideCharToMultiByte(CP_ACP, 0, item.text.c_str(), -1, bytes, sizeof bytes, NULL, NULL);
        items.push_back({bytes, item.data});
    }
    return items;
}

std::string ExpectedName(const MasterBlock& mb, int j) {
    const unsigned char* entry = mb.bytes + MB_DIRECTORY_OFFSET + DIR_ENTRY_SIZE * j;
    std::string name;
    for (int k = 0; k < DE_FIRST_SECTOR_OFFSET && entry[k] != 0x00; ++k)
        name += (char)entry[k];
    return name;
}

std::wstring Widen(const std::string& bytes) {
    if (bytes.empty())
        return std::wstring();
    std::wstring wide(bytes.size() * 2 + 1, L'\0');
    // The length is passed explicitly, so n counts no terminator and the resize leaves exactly the
    // text; a failed conversion gives an empty string.
    int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), (int)bytes.size(), &wide[0],
                                (int)wide.size());
    wide.resize(n > 0 ? n : 0);
    return wide;
}

// An entry whose first byte is 0x00 or 0xFF is not listed.
static bool Live(const MasterBlock& mb, int j) {
    unsigned char first = mb.bytes[MB_DIRECTORY_OFFSET + DIR_ENTRY_SIZE * j];
    return first != 0x00 && first != 0xFF;
}

std::vector<ListItem> ExpectedItems(const MasterBlock& mb) {
    std::vector<ListItem> items;
    for (int j = 0; j < DIR_ENTRY_COUNT; ++j)
        if (Live(mb, j))
            items.push_back({Widen(ExpectedName(mb, j)), j});
    return items;
}

std::vector<std::pair<std::string, LRESULT>> ExpectedItemBytes(const MasterBlock& mb) {
    std::vector<std::pair<std::string, LRESULT>> items;
    for (int j = 0; j < DIR_ENTRY_COUNT; ++j)
        if (Live(mb, j))
            items.push_back({ExpectedName(mb, j), j});
    return items;
}

std::string Describe(const std::vector<ListItem>& items) {
    std::string out;
    for (const ListItem& item : items) {
        out += std::to_string(item.data) + ":\"";
        for (wchar_t c : item.text) {
            char unit[16];
            if (c >= 0x20 && c < 0x7F && c != '\\')
                snprintf(unit, sizeof unit, "%c", (char)c);
            else
                snprintf(unit, sizeof unit, "\\u%04X", (unsigned)c);
            out += unit;
        }
        out += "\" ";
    }
    return out;
}

bool ClickListItem(HWND list, int k) {
    // Scrolling comes first because the rectangle depends on the scroll position.
    Query(list, LB_SETTOPINDEX, k, 0);
    RECT r = {};
    if (Query(list, LB_GETITEMRECT, k, (LPARAM)&r) == LB_ERR)
        return false;
    LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    // True means both messages were queued, not that the viewer has handled the click.
    return PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at) &&
           PostMessageW(list, WM_LBUTTONUP, 0, at);
}

// ---- the sector map on the screen ----

// Asynchronous, so a viewer that hangs cannot hang the caller.
void PlaceOnTop(HWND main, int x, int y) {
    // SWP_NOSIZE makes the two zero sizes ignored.
    SetWindowPos(main, HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW | SWP_ASYNCWINDOWPOS);
}

Capture CaptureClient(HWND hwnd, int width, int height) {
    Capture c;
    c.width = width;
    c.height = height;
    // Stays all black if the bitmap cannot be created. Rows of 32-bit pixels have no padding, so
    // index k means the same pixel in both buffers.
    c.pixels.assign((size_t)width * height, 0);
    POINT origin = {0, 0};
    ClientToScreen(hwnd, &origin);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(NULL);
    HDC mem = CreateCompatibleDC(screen);
    void* bits = NULL;
    HBITMAP bitmap = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, NULL, 0);
    HGDIOBJ old = SelectObject(mem, bitmap);
    BitBlt(mem, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
    // GDI may batch the copy; the bits may be read only after a flush.
    GdiFlush();
    const uint32_t* p = (const uint32_t*)bits;
    // The DIB holds 0x00RRGGBB; a COLORREF is 0x00BBGGRR.
    for (size_t k = 0; bits != NULL && k < c.pixels.size(); ++k)
        c.pixels[k] = RGB((p[k] >> 16) & 0xFF, (p[k] >> 8) & 0xFF, p[k] & 0xFF);
    // The bitmap must be out of the device context before it is deleted.
    SelectObject(mem, old);
    DeleteObject(bitmap);
    DeleteDC(mem);
    ReleaseDC(NULL, screen);
    return c;
}

// The capture must cover at least MAP_WIDTH by MAP_HEIGHT, since At does not check its bounds.
std::vector<std::string> MapMismatches(const Capture& capture, const SectorMap& map) {
    std::vector<std::string> bad;
    for (int i = 0; i < SECTOR_COUNT; ++i) {
        CellBox r = MapCellBox(i);
        COLORREF fill = g_cellColors[map.state[i]];
        int filled = 0, other = 0;
        bool othersDarker = true;
        COLORREF firstOther = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                COLORREF p = capture.At(x, y);
                if (p == fill) {
                    ++filled;
                    continue;
                }
                if (other++ == 0)
                    firstOther = p;
                othersDarker = othersDarker && DarkerOrSame(p, fill);
            }
        bool numbered = map.state[i] == CELL_FILE_SELECTED;
        // A numbered cell needs some text pixels, none lighter than the fill, and more fill than
        // text: 200 filled and 40 darker pass, 240 filled and none other fail because the number
        // is missing.
        bool ok = numbered ? other > 0 && othersDarker && filled > other : other == 0;
        if (!ok) {
            char line[160];
            snprintf(line, sizeof line,
                     "cell %d: state %d (fill %06lX%s), %d pixels of it, %d others, first %06lX", i,
                     map.state[i], (unsigned long)fill, numbered ? ", numbered" : "", filled, other,
                     (unsigned long)firstOther);
            bad.push_back(line);
        }
    }
    // The lines between the cells keep the white background.
    int notWhite = 0;
    for (int y = 0; y < MAP_HEIGHT; ++y)
        for (int x = 0; x < MAP_WIDTH; ++x)
            if (MapSectorAt(x, y) < 0 && capture.At(x, y) != 0xFFFFFF)
                ++notWhite;
    if (notWhite > 0)
        bad.push_back("grid: " + std::to_string(notWhite) + " pixels not white");
    return bad;
}

bool WaitForMap(HWND view, const SectorMap& map, std::vector<std::string>& mismatches,
                DWORD timeoutMs) {
    // The map is read before the clock is checked, so even a timeout of 0 gives one reading.
    // Polling is needed because painting happens some time after the message that caused it.
    for (DWORD start = GetTickCount();;) {
        mismatches = MapMismatches(CaptureClient(view, MAP_WIDTH, MAP_HEIGHT), map);
        if (mismatches.empty())
            return true;
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(20);
    }
}
