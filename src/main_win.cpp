/*
 * Enters the program and returns the result of app_main as the exit code.
 */
#include <windows.h>

#include "shell/app_win.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return zorvek::app_main(); }
