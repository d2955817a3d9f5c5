// The warning dialog (template 125, "WARNING"): a message with a
// "&Do not show this warning again." box. The caller sets the message, runs
// it and reads the box afterwards (its state is read on OK only).
#pragma once
#include <windows.h>

#include <string>

#include "framework/WindowObject.h"

class WarningDialog : public WindowObject
{
public:
    static constexpr int kTemplate = 125;

    // The message is cut to 999 characters.
    explicit WarningDialog(const char* message);

    // Runs the dialog modally over the owner: IDOK, IDCANCEL, or -1 when it
    // could not be shown.
    INT_PTR Run(WindowObject* owner);
    bool DoNotShowAgain() const { return doNotShow_ != 0; }

    LRESULT OnInitDialog(HWND window, HWND focus, LPARAM init) override;
    bool Validate() override;
    LRESULT OnHelp(HWND window, HELPINFO* help) override;

private:
    std::string message_;
    int doNotShow_;
};
