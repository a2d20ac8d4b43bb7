// The program's entry point. It stays in the exe itself, not in the library,
// so the run time's start-up code finds it.
#include "main.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int nCmdShow) {
    return StartUp(hInstance, nCmdShow);
}
