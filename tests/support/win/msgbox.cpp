#include "msgbox.h"

#include <atomic>
#include <mutex>

#include "texts.h"

namespace {

std::string TextOf(HWND hwnd) {
    char buf[2048];
    int n = GetWindowTextA(hwnd, buf, sizeof buf);
    return std::string(buf, n > 0 ? n : 0);
}

std::string ClassOf(HWND hwnd) {
    char buf[64];
    int n = GetClassNameA(hwnd, buf, sizeof buf);
    return std::string(buf, n > 0 ? n : 0);
}

BOOL CALLBACK FindBoxWindow(HWND hwnd, LPARAM lParam) {
    if (IsWindowVisible(hwnd) && ClassOf(hwnd) == "#32770") {
        *reinterpret_cast<HWND*>(lParam) = hwnd;
        return FALSE;
    }
    return TRUE;
}

// Asks nothing of the box's thread, so it is safe at any moment.
HWND BoxOf(DWORD thread) {
    HWND box = NULL;
    EnumThreadWindows(thread, FindBoxWindow, reinterpret_cast<LPARAM>(&box));
    return box;
}

BOOL CALLBACK ReadChild(HWND child, LPARAM lParam) {
    SeenBox* box = reinterpret_cast<SeenBox*>(lParam);
    std::string cls = ClassOf(child);
    LONG style = GetWindowLongA(child, GWL_STYLE);
    int id = GetDlgCtrlID(child);
    if (cls == "Button" && IsWindowVisible(child)) {
        box->buttonIds.push_back(id);
    } else if (cls == "Static") {
        if ((style & SS_TYPEMASK) == SS_ICON) {
            box->icon = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
            box->iconControl = child;
        }
        // Windows keeps the text in the static with id 0xFFFF, Wine in id 100.
        else if ((id == 0xFFFF || id == 100) && box->text.empty())
            box->text = TextOf(child);
    }
    return TRUE;
}

// Reads the box through messages that its thread answers from the box's own
// message loop.
SeenBox ReadBoxWindow(HWND box) {
    SeenBox seen = SeenBox{};
    seen.hwnd = box;
    seen.caption = TextOf(box);
    seen.owner = GetWindow(box, GW_OWNER);
    seen.ownerWasEnabled = seen.owner != NULL && IsWindowEnabled(seen.owner);
    DWORD pid = 0;
    GetWindowThreadProcessId(box, &pid);
    seen.inThisProcess = pid == GetCurrentProcessId();
    EnumChildWindows(box, ReadChild, reinterpret_cast<LPARAM>(&seen));
    if (!seen.inThisProcess)
        seen.iconSeen = IconOnScreen(seen);
    return seen;
}

void Press(const SeenBox& box) {
    int button = box.buttonIds.empty() ? IDOK : box.buttonIds.front();
    PostMessageA(box.hwnd, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box.hwnd, button)));
}

// How long a press may go unanswered before it is made again: a box that
// is still up after it has missed its click.
constexpr DWORD PRESS_AGAIN_MS = 200;

// A box can be visible a moment before its text is filled in; it is read
// again on later rounds, so many, before it is taken as it is.
constexpr int ROUNDS_FOR_TEXT = 100;

// How long a stopped watcher goes on pressing a box that will not go, so
// that a stuck box fails the test instead of hanging it.
constexpr DWORD GIVE_UP_MS = 30000;

}  // namespace

bool ReadBox(DWORD thread, SeenBox& seen) {
    seen = SeenBox{};
    HWND box = BoxOf(thread);
    if (box == NULL)
        return false;
    for (int round = 0; round < ROUNDS_FOR_TEXT && IsWindow(box); ++round) {
        if (round > 0)
            Sleep(5);
        seen = ReadBoxWindow(box);
        if (!seen.text.empty())
            break;
    }
    return true;
}

bool WaitForBox(DWORD thread, SeenBox& box, DWORD timeoutMs) {
    for (DWORD start = GetTickCount(); GetTickCount() - start <= timeoutMs; Sleep(2))
        if (ReadBox(thread, box))
            return true;
    return false;
}

bool DismissBox(const SeenBox& box, DWORD timeoutMs) {
    DWORD start = GetTickCount(), pressed = start;
    Press(box);
    while (IsWindow(box.hwnd)) {
        DWORD now = GetTickCount();
        if (now - start > timeoutMs)
            return false;
        if (now - pressed >= PRESS_AGAIN_MS) {
            Press(box);
            pressed = now;
        }
        Sleep(2);
    }
    return true;
}

// ---- the watcher ----

struct BoxWatcher {
    DWORD uiThread;
    BoxHook onBox;
    std::atomic<bool> stop{false};
    std::mutex lock;              // guards seen
    std::vector<SeenBox> seen;
    std::atomic<size_t> count{0};
    HANDLE worker;
};

namespace {

struct Pressed {
    SeenBox box;
    DWORD at;  // when it was last pressed
};

DWORD WINAPI Watch(LPVOID param) {
    BoxWatcher* w = static_cast<BoxWatcher*>(param);
    std::vector<Pressed> up;  // boxes pressed and not yet gone
    HWND reading = NULL;      // a box whose text has not shown yet, and for how long
    int rounds = 0;
    DWORD stopped = 0;        // when the stop was first seen
    for (;;) {
        for (size_t k = 0; k < up.size();) {
            if (!IsWindow(up[k].box.hwnd)) {
                up.erase(up.begin() + k);
                continue;
            }
            DWORD now = GetTickCount();
            if (now - up[k].at >= PRESS_AGAIN_MS) {
                Press(up[k].box);
                up[k].at = now;
            }
            ++k;
        }
        if (w->stop.load()) {
            if (stopped == 0)
                stopped = GetTickCount() | 1;
            if (up.empty() || GetTickCount() - stopped > GIVE_UP_MS)
                return 0;
        }
        HWND box = w->stop.load() ? NULL : BoxOf(w->uiThread);
        bool known = false;
        for (const Pressed& p : up)
            known = known || p.box.hwnd == box;
        if (box == NULL || known) {
            Sleep(5);
            continue;
        }
        SeenBox seen = ReadBoxWindow(box);
        rounds = box == reading ? rounds + 1 : 0;
        reading = box;
        if (seen.text.empty() && rounds < ROUNDS_FOR_TEXT && IsWindow(box)) {
            Sleep(5);
            continue;
        }
        if (w->onBox != NULL)
            w->onBox(seen);
        {
            std::lock_guard<std::mutex> hold(w->lock);
            w->seen.push_back(seen);
        }
        Press(seen);
        up.push_back({seen, GetTickCount()});
        ++w->count;
    }
}

}  // namespace

BoxWatcher* StartBoxWatcher(DWORD uiThread, BoxHook onBox) {
    BoxWatcher* w = new BoxWatcher;
    w->uiThread = uiThread;
    w->onBox = onBox;
    w->worker = CreateThread(NULL, 0, Watch, w, 0, NULL);
    return w;
}

bool WaitForBoxes(BoxWatcher* w, size_t n, DWORD timeoutMs) {
    for (DWORD start = GetTickCount(); w->count.load() < n; Sleep(5))
        if (GetTickCount() - start >= timeoutMs)
            return false;
    return true;
}

std::vector<SeenBox> StopBoxWatcher(BoxWatcher* w) {
    w->stop = true;
    // The watcher may be in the middle of reading a box of this thread: its
    // messages must be answered, or both threads wait for ever.
    while (MsgWaitForMultipleObjects(1, &w->worker, FALSE, INFINITE, QS_SENDMESSAGE) !=
           WAIT_OBJECT_0) {
        MSG msg;
        PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    CloseHandle(w->worker);
    std::vector<SeenBox> seen = w->seen;
    delete w;
    return seen;
}

HICON WarningIcon() { return LoadIconA(NULL, IDI_EXCLAMATION); }
HICON ErrorIcon() { return LoadIconA(NULL, IDI_HAND); }
HICON InformationIcon() { return LoadIconA(NULL, IDI_ASTERISK); }

namespace {

// w x h pixels of dc from (x, y), top row first, as 0x00RRGGBB.
std::vector<uint32_t> Grab(HDC dc, int x, int y, int w, int h) {
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    HDC mem = CreateCompatibleDC(dc);
    void* bits = NULL;
    HBITMAP bitmap = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, NULL, 0);
    HGDIOBJ old = SelectObject(mem, bitmap);
    BitBlt(mem, 0, 0, w, h, dc, x, y, SRCCOPY);
    GdiFlush();
    std::vector<uint32_t> pixels;
    if (bits != NULL)
        for (int k = 0; k < w * h; ++k)
            pixels.push_back(static_cast<const uint32_t*>(bits)[k] & 0xFFFFFF);
    SelectObject(mem, old);
    DeleteObject(bitmap);
    DeleteDC(mem);
    return pixels;
}

// The icon drawn as a static draws it: at the top left, over the background.
std::vector<uint32_t> Drawn(HICON icon, int w, int h, uint32_t background) {
    HDC screen = GetDC(NULL);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(mem, bitmap);
    HBRUSH brush = CreateSolidBrush(RGB((background >> 16) & 0xFF, (background >> 8) & 0xFF, background & 0xFF));
    RECT all = {0, 0, w, h};
    FillRect(mem, &all, brush);
    DeleteObject(brush);
    DrawIconEx(mem, 0, 0, icon, w, h, 0, NULL, DI_NORMAL);
    std::vector<uint32_t> pixels = Grab(mem, 0, 0, w, h);
    SelectObject(mem, old);
    DeleteObject(bitmap);
    DeleteDC(mem);
    ReleaseDC(NULL, screen);
    return pixels;
}

}  // namespace

std::string IconOnScreen(const SeenBox& box, DWORD timeoutMs) {
    if (box.iconControl == NULL)
        return "none";
    const int w = GetSystemMetrics(SM_CXICON), h = GetSystemMetrics(SM_CYICON);
    const struct {
        const char* name;
        HICON icon;
    } known[] = {{"warning", WarningIcon()}, {"error", ErrorIcon()}, {"information", InformationIcon()}};
    // Above any other test's windows, so that the screen shows the box; it
    // may not be painted yet when it is first seen.
    SetWindowPos(box.hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    for (DWORD start = GetTickCount();; Sleep(20)) {
        RECT r;
        if (!GetWindowRect(box.iconControl, &r))
            return "unknown";
        HDC screen = GetDC(NULL);
        std::vector<uint32_t> shown = Grab(screen, r.left, r.top, w, h);
        ReleaseDC(NULL, screen);
        for (auto& k : known)
            if (!shown.empty() && Drawn(k.icon, w, h, shown[0]) == shown)
                return k.name;
        if (GetTickCount() - start > timeoutMs)
            return "unknown";
    }
}

::testing::AssertionResult IsReadFailureWarning(const SeenBox& box, HWND owner) {
    std::string wrong;
    if (box.text != TEXT_READ_FAILED)
        wrong += " text \"" + box.text + "\"";
    if (box.caption != TEXT_CAPTION)
        wrong += " caption \"" + box.caption + "\"";
    if (box.owner != owner)
        wrong += " another owner";
    if (box.inThisProcess && box.icon != WarningIcon())
        wrong += " not the warning icon";
    if (!box.inThisProcess && box.iconSeen != "warning")
        wrong += " on the screen the " + box.iconSeen + " icon, not the warning";
    if (box.buttonIds != std::vector<int>{IDOK})
        wrong += " " + std::to_string(box.buttonIds.size()) + " buttons, not OK alone";
    if (wrong.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not the read-failure warning:" << wrong;
}
