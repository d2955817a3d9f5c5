// Long operations borrow the status bar's message pane and the main window's
// busy state: a BusyScope shows its text and the wait cursor for its lifetime
// and puts the previous text, busy state and cursor back on every way out.
#pragma once
#include <windows.h>

// What the main window offers to long operations. Until one is installed,
// a scope only shows the wait cursor.
class BusyHost
{
public:
    virtual ~BusyHost() = default;
    virtual void GetMessageText(char* buffer, int capacity) = 0;
    virtual void SetMessageText(const char* text) = 0;
    virtual bool IsBusy() const = 0;
    virtual void SetBusy(bool busy) = 0;
};

void SetBusyHost(BusyHost* host);
BusyHost* GetBusyHost();

class BusyScope
{
public:
    explicit BusyScope(const char* text);
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    BusyHost* host_;
    char savedText_[260];
    bool wasBusy_;
    HCURSOR savedCursor_;
};
