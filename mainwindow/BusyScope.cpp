#include "mainwindow/BusyScope.h"

namespace {
BusyHost* g_host = nullptr;
}

void SetBusyHost(BusyHost* host) { g_host = host; }
BusyHost* GetBusyHost() { return g_host; }

BusyScope::BusyScope(const char* text) : host_(g_host), savedText_{}, wasBusy_(false)
{
    if (host_) {
        host_->GetMessageText(savedText_, sizeof(savedText_));
        host_->SetMessageText(text);
        wasBusy_ = host_->IsBusy();
        host_->SetBusy(true);
    }
    savedCursor_ = SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
}

BusyScope::~BusyScope()
{
    if (host_) {
        host_->SetBusy(wasBusy_);
        host_->SetMessageText(savedText_);
    }
    SetCursor(savedCursor_);
}
