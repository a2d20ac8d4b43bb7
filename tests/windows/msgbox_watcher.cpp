/*
 * Polls one thread's windows from a second thread and answers the message boxes it meets.
 * StartBoxWatcher allocates the record and starts Watch, which reads a box through ReadBox, runs
 * the hook, stores the result and posts a click on the first button. The stored boxes belong to
 * the worker until StopBoxWatcher has joined it, copied them and freed the record. Until then the
 * threads signal each other through the atomic stop flag and counter.
 */
#include "msgbox_watcher.h"

#include <atomic>
#include <thread>

struct BoxWatcher {
    DWORD uiThread;
    BoxHook onBox;
    std::atomic<bool> stop{false};
    std::vector<SeenBox> seen;
    std::atomic<size_t> count{0};
    // Boxes already answered. The click is only posted, so a box can still be up at the next poll
    // and must not be recorded twice.
    std::vector<HWND> handled;
    std::thread worker;
};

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

BOOL CALLBACK FindBox(HWND hwnd, LPARAM lParam) {
    HWND* found = reinterpret_cast<HWND*>(lParam);
    // #32770 is the system's dialog class, which message boxes use. Returning FALSE ends the
    // enumeration at the first match.
    if (IsWindowVisible(hwnd) && ClassOf(hwnd) == "#32770") {
        *found = hwnd;
        return FALSE;
    }
    return TRUE;
}


BOOL CALLBACK ReadChild(HWND child, LPARAM lParam) {
    SeenBox* box = reinterpret_cast<SeenBox*>(lParam);
    std::string cls = ClassOf(child);
    LONG style = GetWindowLongA(child, GWL_STYLE);
    int id = GetDlgCtrlID(child);
    if (cls == "Button" && IsWindowVisible(child)) {
        box->buttonIds.push_back(id);
    } else if (cls == "Static") {
        // The static's type is a number in the low style bits, not a flag, so those bits are
        // isolated before comparing.
        if ((style & SS_TYPEMASK) == SS_ICON)
            box->icon = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
        // Windows keeps the text in the static with id 0xFFFF, Wine in id 100.
        else if ((id == 0xFFFF || id == 100) && box->text.empty())
            box->text = TextOf(child);
    }
    return TRUE;
}

void Watch(BoxWatcher* w) {
    while (!w->stop.load()) {
        // Forget boxes that are gone, so a new one with a reused handle is seen.
        for (size_t k = 0; k < w->handled.size();)
            if (IsWindow(w->handled[k])) ++k;
            else w->handled.erase(w->handled.begin() + k);
        SeenBox seen;
        bool known = false;
        if (ReadBox(w->uiThread, seen))
            for (HWND h : w->handled)
                known = known || h == seen.hwnd;
        // The handle is tested rather than ReadBox's result, which is true with a NULL handle when
        // the box vanished before it could be read.
        if (seen.hwnd == NULL || known) {
            Sleep(5);
            continue;
        }
        // The hook gets the record by reference before it is stored, so changes it makes are kept.
        if (w->onBox != NULL)
            w->onBox(seen);
        w->seen.push_back(seen);
        w->handled.push_back(seen.hwnd);
        int button = seen.buttonIds.empty() ? IDOK : seen.buttonIds.front();
        PostMessageA(seen.hwnd, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(seen.hwnd, button)));
        // Raised last, so once WaitForBoxes returns, the box is recorded and its click posted.
        ++w->count;
    }
}

}  // namespace

bool ReadBox(DWORD thread, SeenBox& seen) {
    HWND box = NULL;
    EnumThreadWindows(thread, FindBox, reinterpret_cast<LPARAM>(&box));
    seen = SeenBox{};
    if (box == NULL)
        return false;
    // A box can be visible a moment before its text is filled in.
    for (int tries = 0; tries < 100 && seen.text.empty() && IsWindow(box); ++tries) {
        // A box without text goes through all 100 passes, with 99 pauses of 5 ms: about half a
        // second.
        if (tries > 0)
            Sleep(5);
        // ReadChild appends button ids, so each pass needs an empty record; otherwise a second
        // pass would list IDOK twice.
        seen = SeenBox{};
        seen.hwnd = box;
        seen.caption = TextOf(box);
        seen.owner = GetWindow(box, GW_OWNER);
        seen.ownerWasEnabled = seen.owner != NULL && IsWindowEnabled(seen.owner);
        EnumChildWindows(box, ReadChild, reinterpret_cast<LPARAM>(&seen));
    }
    return true;
}

BoxWatcher* StartBoxWatcher(DWORD uiThread, BoxHook onBox) {
    BoxWatcher* w = new BoxWatcher;
    w->uiThread = uiThread;
    w->onBox = onBox;
    // Started last, because Watch reads the thread id and the hook without a lock.
    w->worker = std::thread(Watch, w);
    return w;
}

bool WaitForBoxes(BoxWatcher* w, size_t n, DWORD timeoutMs) {
    for (DWORD waited = 0; w->count.load() < n; waited += 5) {
        if (waited >= timeoutMs)
            return false;
        Sleep(5);
    }
    return true;
}

std::vector<SeenBox> StopBoxWatcher(BoxWatcher* w) {
    w->stop = true;
    w->worker.join();
    std::vector<SeenBox> seen = w->seen;
    delete w;
    return seen;
}

HICON WarningIcon() { return LoadIconA(NULL, IDI_EXCLAMATION); }
HICON ErrorIcon() { return LoadIconA(NULL, IDI_HAND); }
HICON InformationIcon() { return LoadIconA(NULL, IDI_ASTERISK); }
