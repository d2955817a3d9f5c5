// The configuration dialog (template 109): the program's options on seven
// pages chosen from a tree, under a painted header band. The dialog owns the
// seven page objects for one modal run; page windows come and go as the
// selection moves. RunConfiguration is its one opener.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <memory>

#include "config/ConfigPage.h"
#include "framework/GdiObjects.h"
#include "framework/WindowObject.h"

// The page object for a page index (0-6); never null.
using ConfigPageFactory = std::unique_ptr<ConfigPage> (*)(int index);

// The program's pages: one line per index.
std::unique_ptr<ConfigPage> MakeConfigPage(int index);

class ConfigurationDialog : public WindowObject
{
public:
    static constexpr int kTemplate = 109;
    static constexpr int kPageCount = 7;

    // The pages come from the factory, index by index.
    explicit ConfigurationDialog(ConfigPageFactory factory = &MakeConfigPage);
    ~ConfigurationDialog() override;

    // Opens on this page (0-6) instead of the one shown last; -1 for that.
    void SetRequestedPage(int index) { requested_ = index; }
    // The index of the shown page, -1 before the first selection.
    int ShownPage() const { return shown_; }
    ConfigPage* Page(int index) const;
    // The dialog while one runs, else null.
    static ConfigurationDialog* Current();

    // The page table: tree text, header description, page template.
    static const char* PageName(int index);
    static const char* PageDescription(int index);
    static int PageTemplate(int index);
    // The header band in client coordinates.
    const RECT& BandRect() const { return band_; }
    // The page area; a page window sits at its top-left corner.
    const RECT& PageArea() const { return pageArea_; }

    LRESULT OnInitDialog(HWND window, HWND focus, LPARAM init) override;
    LRESULT OnNotify(HWND window, int control, NMHDR* header) override;
    LRESULT OnCommand(HWND window, int identifier, HWND control, UINT code) override;
    LRESULT OnPaint(HWND window) override;
    LRESULT OnHelp(HWND window, HELPINFO* help) override;
    LRESULT OnDestroy(HWND window) override;

private:
    void SelectionChanged(HTREEITEM previous, HTREEITEM item, LPARAM index);
    bool ValidateShown();
    void ApplyAll();
    void PaintBand(HDC dc);

    std::unique_ptr<ConfigPage> pages_[kPageCount];
    HTREEITEM items_[kPageCount];
    int requested_;
    int shown_;
    HTREEITEM current_;
    int guard_;
    RECT pageArea_;
    RECT band_;
    Canvas bandCanvas_;
    bool bandMade_;
};

// Opens the dialog over `owner` on page `page` (0-6; -1: the page shown
// last). While one is open it is brought forward instead. False when it
// could not be shown; the failure is reported here.
bool RunConfiguration(HWND owner, int page);

// Tests put their own pages in place; null restores the program's.
void SetConfigPageFactory(ConfigPageFactory factory);
