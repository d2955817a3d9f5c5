// The information dialog (template 101, "About Velmora"): the program's and
// the core library's versions, statistics of the playlist as it is shown, and
// four links that open the Internet shortcuts beside the program. The About
// command runs it modally over the main window.
#pragma once
#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

#include "framework/GdiObjects.h"
#include "framework/WindowObject.h"

class ListEntry;
class MyListView;

// The eight statistics lines (CR LF between, none after the last) of a
// playlist of `total` entries that shows the `shown` ones now: counts, the
// total and average of length + fade (summed in 64 bits, shown at most as
// the 32-bit maximum), and the distinct games, artists and publishers (any
// letter case) and dumpers (exact case) among the shown rows.
std::string BuildPlaylistStatistics(size_t total, const std::vector<const ListEntry*>& shown);

// "SPCCORE.DLL Version: %X.%X%c" of a core version (bits 16-23, 8-15, and
// 0-7 as a character).
std::string FormatCoreVersion(UINT version);

// The core library's version query; tests put a failing one in place.
using CoreInfoQuery = BOOL(WINAPI*)(UINT* version, UINT* minimumVersion, UINT* options);

class AboutDialog : public WindowObject
{
public:
    static constexpr int kTemplate = 101;

    // The statistics are those of `playlist` when the dialog opens.
    explicit AboutDialog(MyListView& playlist);

    // Runs the dialog modally over the owner: IDOK, or -1 when it could not
    // be shown.
    INT_PTR Run(WindowObject* owner);

    static void SetCoreInfoQuery(CoreInfoQuery query);

    LRESULT OnInitDialog(HWND window, HWND focus, LPARAM init) override;
    LRESULT OnCommand(HWND window, int identifier, HWND control, UINT code) override;
    LRESULT OnDrawItem(HWND window, const DRAWITEMSTRUCT* item) override;
    LRESULT OnDestroy(HWND window) override;

private:
    void ShowCoreVersion();
    void ShowStatistics();
    void CaptionLinks();
    void FitLinks();
    void OpenLink(int control);

    MyListView& playlist_;
    GdiObject<HFONT> linkFont_;
};
