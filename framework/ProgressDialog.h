// ProgressDialog: the modal progress dialog (template 106) that a worker
// thread drives while the main thread runs it. The Cancel button only raises
// the cancelled flag; the worker polls it and closes the dialog itself.
#pragma once

#include <atomic>

#include "framework/WindowObject.h"

class ProgressDialog : public WindowObject
{
public:
    ProgressDialog();

    // Whether the user pressed Cancel since the dialog opened.
    bool IsCancelled() const { return cancelled.load() != 0; }

    LRESULT OnInitDialog(HWND window, HWND focus, LPARAM init) override;
    LRESULT OnCommand(HWND window, int identifier, HWND control, UINT code) override;

private:
    std::atomic<int> cancelled;
};
