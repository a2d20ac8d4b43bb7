// A CBT hook, set from another process on the viewer's first thread before
// it runs, that refuses to create its main window: start-up failing as on a
// system short of resources, seen on the real tobrin.exe from outside.
#include <windows.h>

extern "C" __declspec(dllexport) LRESULT CALLBACK RefuseMainWindow(int code, WPARAM wParam,
                                                                   LPARAM lParam) {
    if (code == HCBT_CREATEWND) {
        CBT_CREATEWNDA* create = reinterpret_cast<CBT_CREATEWNDA*>(lParam);
        if (HIWORD(reinterpret_cast<UINT_PTR>(create->lpcs->lpszClass)) != 0 &&
            lstrcmpiA(create->lpcs->lpszClass, "TOBRIN.MAINFRAME") == 0)
            return 1;
    }
    return CallNextHookEx(NULL, code, wParam, lParam);
}
