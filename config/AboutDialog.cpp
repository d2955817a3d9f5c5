#include "config/AboutDialog.h"

#include <shellapi.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "app/Application.h"
#include "app/ShellServices.h"
#include "filter/TextNumbers.h"
#include "listctl/MyListView.h"
#include "playlist/ListEntry.h"
#include "resource.h"
#include "tessiva/Tessiva.h"

namespace {

// Each link and the Internet shortcut it opens, beside the program.
struct Link {
    int control;
    const char* file;
    bool captionFromAddress;
};
constexpr Link kLinks[] = {
    {IDC_ABOUT_HOMEPAGE, "Velmora Homepage.url", true},
    {IDC_ABOUT_EMAIL, "EMail Orvane.url", true},
    {IDC_ABOUT_SPC_ARCHIVE, "Kestrin's Domain SPC Archive.url", false},
    {IDC_ABOUT_VERERAR, "VERErar Homepage.url", true},
};

const Link* FindLink(int control)
{
    for (const Link& link : kLinks)
        if (link.control == control) return &link;
    return nullptr;
}

constexpr int kCellLimit = 500;  // column texts are read up to 499 characters
// The statistics' one tab stop, in dialog units: the values line up.
constexpr int kStatisticsTabStop = 124;

CoreInfoQuery g_coreInfo = &Tessiva_GetCoreInfo;

// Each byte's small letter in the ANSI code page the lists show, made once.
const unsigned char* LowerCaseTable()
{
    static const auto table = [] {
        std::array<unsigned char, 256> bytes{};
        for (int c = 0; c < 256; ++c) bytes[c] = static_cast<unsigned char>(c);
        CharLowerBuffA(reinterpret_cast<char*>(bytes.data() + 1), 255);
        return bytes;
    }();
    return table.data();
}

// Distinct texts of one column; `foldCase` counts texts differing only in
// letter case once.
size_t DistinctTexts(const std::vector<const ListEntry*>& shown, const char* column, bool foldCase)
{
    const unsigned char* lower = LowerCaseTable();
    std::unordered_set<std::string> seen;
    seen.reserve(shown.size());
    char text[kCellLimit];
    for (const ListEntry* entry : shown) {
        text[0] = '\0';
        entry->GetColumnText(column, text, sizeof(text));
        if (foldCase)
            for (char* c = text; *c; ++c) *c = static_cast<char>(lower[static_cast<unsigned char>(*c)]);
        seen.emplace(text);
    }
    return seen.size();
}

std::string SecondsText(uint64_t seconds)
{
    char text[kTimeTextSize];
    FormatSeconds(static_cast<int32_t>(std::min<uint64_t>(seconds, INT32_MAX)), text);
    return text;
}

}  // namespace

std::string BuildPlaylistStatistics(size_t total, const std::vector<const ListEntry*>& shown)
{
    uint64_t seconds = 0;
    for (const ListEntry* entry : shown)
        seconds += static_cast<uint64_t>(entry->GetSongSeconds()) + static_cast<uint64_t>(entry->GetFadeSeconds());
    const uint64_t average = shown.empty() ? 0 : seconds / shown.size();

    char text[1024];
    std::snprintf(text, sizeof(text),
                  "Total songs in playlist\t: %u\r\n"
                  "Total songs displayed\t: %u\r\n"
                  "Total length of songs\t: %s\r\n"
                  "Average length of songs\t: %s\r\n"
                  "Number of different games\t: %u\r\n"
                  "Number of different artists\t: %u\r\n"
                  "Number of different publishers\t: %u\r\n"
                  "Number of different dumpers\t: %u",
                  static_cast<unsigned>(total), static_cast<unsigned>(shown.size()), SecondsText(seconds).c_str(),
                  SecondsText(average).c_str(), static_cast<unsigned>(DistinctTexts(shown, "Game", true)),
                  static_cast<unsigned>(DistinctTexts(shown, "Artist", true)),
                  static_cast<unsigned>(DistinctTexts(shown, "Publisher", true)),
                  static_cast<unsigned>(DistinctTexts(shown, "Dumper", false)));
    return text;
}

std::string FormatCoreVersion(UINT version)
{
    char text[64];
    std::snprintf(text, sizeof(text), "SPCCORE.DLL Version: %X.%X%c", (version >> 16) & 0xFFu, (version >> 8) & 0xFFu,
                  static_cast<int>(version & 0xFFu));
    return text;
}

void AboutDialog::SetCoreInfoQuery(CoreInfoQuery query) { g_coreInfo = query ? query : &Tessiva_GetCoreInfo; }

AboutDialog::AboutDialog(MyListView& playlist) : playlist_(playlist) {}

INT_PTR AboutDialog::Run(WindowObject* owner)
{
    HINSTANCE module = theApp.instance ? theApp.instance : GetModuleHandleA(nullptr);
    return DoModal(kTemplate, owner, module);
}

LRESULT AboutDialog::OnInitDialog(HWND window, HWND focus, LPARAM init)
{
    linkFont_.reset(CreateFontA(-11, 0, 0, 0, FW_NORMAL, FALSE, TRUE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, "MS Sans Serif"));
    for (const Link& link : kLinks)
        SendDlgItemMessageA(window, link.control, WM_SETFONT, reinterpret_cast<WPARAM>(linkFont_.get()), FALSE);
    CaptionLinks();
    ShowCoreVersion();
    ShowStatistics();
    WindowObject::OnInitDialog(window, focus, init);
    // OK takes the focus, not the first link.
    SetFocus(GetDlgItem(window, IDOK));
    return FALSE;
}

void AboutDialog::ShowCoreVersion()
{
    // A failed query leaves the version as it was: start at 0.
    UINT version = 0, minimum = 0, options = 0;
    if (!g_coreInfo(&version, &minimum, &options))
        ReportError(handle, false, "Failed to get version information for SPCCORE.DLL.");
    SetDlgItemTextA(handle, IDC_ABOUT_CORE_VERSION, FormatCoreVersion(version).c_str());
}

void AboutDialog::ShowStatistics()
{
    std::vector<ListEntry>& entries = playlist_.Entries();
    const int rows = playlist_.GetItemCount();
    std::vector<const ListEntry*> shown;
    shown.reserve(static_cast<size_t>(std::max(rows, 0)));
    for (int item = 0; item < rows; ++item) {
        const int index = playlist_.ItemToEntry(item);
        if (index >= 0 && static_cast<size_t>(index) < entries.size()) shown.push_back(&entries[index]);
    }
    int stop = kStatisticsTabStop;
    SendDlgItemMessageA(handle, IDC_ABOUT_STATISTICS, EM_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop));
    SetDlgItemTextA(handle, IDC_ABOUT_STATISTICS, BuildPlaylistStatistics(entries.size(), shown).c_str());
}

// The captions name the addresses the shortcuts hold, so the addresses are
// kept in the shortcut files alone; without a file the template's caption
// stays.
void AboutDialog::CaptionLinks()
{
    const std::string folder = GetProgramFolder();
    for (const Link& link : kLinks) {
        if (!link.captionFromAddress) continue;
        char address[260] = "";
        GetPrivateProfileStringA("InternetShortcut", "URL", "", address, sizeof(address), (folder + link.file).c_str());
        std::string caption = address;
        for (const char* scheme : {"mailto:", "https://", "http://"}) {
            if (caption.compare(0, std::strlen(scheme), scheme) == 0) {
                caption.erase(0, std::strlen(scheme));
                break;
            }
        }
        while (!caption.empty() && caption.back() == '/') caption.pop_back();
        if (!caption.empty()) SetDlgItemTextA(handle, link.control, caption.c_str());
    }
    FitLinks();
}

// A link is as wide as its text, so only a click on the text opens it.
void AboutDialog::FitLinks()
{
    ClientDC dc(handle);
    Selection font(dc.get(), linkFont_.get());
    for (const Link& link : kLinks) {
        HWND button = GetDlgItem(handle, link.control);
        char text[100] = "";
        GetWindowTextA(button, text, sizeof(text));
        SIZE extent{};
        RECT bounds{};
        if (!button || !GetTextExtentPoint32A(dc.get(), text, static_cast<int>(std::strlen(text)), &extent) ||
            !GetWindowRect(button, &bounds))
            continue;
        const int width = std::min<int>(extent.cx + 4, bounds.right - bounds.left);
        SetWindowPos(button, nullptr, 0, 0, width, bounds.bottom - bounds.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

LRESULT AboutDialog::OnCommand(HWND window, int identifier, HWND control, UINT code)
{
    if (FindLink(identifier) && code == BN_CLICKED) {
        OpenLink(identifier);
        return 0;
    }
    return WindowObject::OnCommand(window, identifier, control, code);
}

void AboutDialog::OpenLink(int control)
{
    const Link* link = FindLink(control);
    const std::string path = GetProgramFolder() + link->file;
    const INT_PTR result =
        reinterpret_cast<INT_PTR>(ShellExecuteA(handle, nullptr, path.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result <= 32) ReportError(handle, false, "Failed to open URL file.");
}

LRESULT AboutDialog::OnDrawItem(HWND window, const DRAWITEMSTRUCT* item)
{
    if (!item || !FindLink(static_cast<int>(item->CtlID))) return WindowObject::OnDrawItem(window, item);
    char text[100] = "";
    GetWindowTextA(item->hwndItem, text, sizeof(text));
    FillRect(item->hDC, &item->rcItem, GetSysColorBrush(COLOR_BTNFACE));
    SavedDC saved(item->hDC);
    SelectObject(item->hDC, reinterpret_cast<HGDIOBJ>(SendMessageA(item->hwndItem, WM_GETFONT, 0, 0)));
    SetBkMode(item->hDC, TRANSPARENT);
    SetTextColor(item->hDC, (item->itemState & ODS_SELECTED) ? RGB(255, 0, 0) : RGB(0, 0, 255));
    RECT area = item->rcItem;
    DrawTextA(item->hDC, text, -1, &area, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (item->itemState & ODS_FOCUS) DrawFocusRect(item->hDC, &item->rcItem);
    return 1;
}

LRESULT AboutDialog::OnDestroy(HWND window)
{
    const LRESULT result = WindowObject::OnDestroy(window);
    linkFont_.reset();
    return result;
}
