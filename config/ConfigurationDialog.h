// The configuration dialog (template 109): the program's options on seven
// pages chosen from a tree. RunConfiguration is its one opener.
#pragma once
#include <windows.h>

// Opens the dialog over `owner` on page `page` (0-6; -1: the page shown
// last). False when it could not be shown; the failure is reported here.
bool RunConfiguration(HWND owner, int page);
