#include "browse/ReBar.h"

#include "app/Application.h"
#include "mainwindow/BusyScope.h"

namespace {

HINSTANCE Module() { return GetModuleHandleA(nullptr); }

constexpr DWORD kStyle = WS_CHILD | WS_BORDER | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | RBS_DBLCLKTOGGLE | RBS_AUTOSIZE |
                         RBS_BANDBORDERS | RBS_VARHEIGHT | CCS_NODIVIDER | CCS_NOPARENTALIGN | CCS_TOP;

}  // namespace

bool ReBar::CreateReBar(WindowObject* parentObject)
{
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_COOL_CLASSES | ICC_BAR_CLASSES | ICC_USEREX_CLASSES};
    InitCommonControlsEx(&controls);
    if (!RegisterControlClass(Module(), REBARCLASSNAMEA, kClassName)) return false;
    if (!Create(kClassName, "", kStyle, WS_EX_CONTROLPARENT | WS_EX_TOOLWINDOW, RECT{0, 0, 100, 30}, parentObject,
                kControlId, Module())) {
        return false;
    }
    REBARINFO info{};
    info.cbSize = sizeof(info);
    if (!SendMessageA(handle, RB_SETBARINFO, 0, reinterpret_cast<LPARAM>(&info))) {
        DestroyWindow(handle);
        handle = nullptr;
        open = 0;
        return false;
    }
    SendMessageA(handle, RB_SETBKCOLOR, 0, static_cast<LPARAM>(GetSysColor(COLOR_BTNFACE)));
    return true;
}

bool ReBar::CreateBands(const std::function<bool()>& toolbar, const std::function<bool()>& location)
{
    const bool locationFirst = theApp.settings.toolbarBandIndex != 0;
    const std::function<bool()>& first = locationFirst ? location : toolbar;
    const std::function<bool()>& second = locationFirst ? toolbar : location;
    if (first && !first()) return false;
    if (second && !second()) return false;
    return true;
}

int ReBar::BandCount() { return handle ? static_cast<int>(SendMessageA(handle, RB_GETBANDCOUNT, 0, 0)) : 0; }

bool ReBar::InsertBand(int index, REBARBANDINFOA& band)
{
    const int count = BandCount();
    if (index < 0 || index > count) index = count;
    band.cbSize = sizeof(band);
    return SendMessageA(handle, RB_INSERTBANDA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&band)) != 0;
}

bool ReBar::DeleteBand(int index) { return SendMessageA(handle, RB_DELETEBAND, static_cast<WPARAM>(index), 0) != 0; }

int ReBar::BandIndex(UINT bandId)
{
    if (!handle) return -1;
    return static_cast<int>(SendMessageA(handle, RB_IDTOINDEX, bandId, 0));
}

bool ReBar::GetBandInfo(int index, REBARBANDINFOA& band)
{
    band.cbSize = sizeof(band);
    return SendMessageA(handle, RB_GETBANDINFOA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&band)) != 0;
}

bool ReBar::SetBandInfo(int index, REBARBANDINFOA& band)
{
    band.cbSize = sizeof(band);
    return SendMessageA(handle, RB_SETBANDINFOA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&band)) != 0;
}

void ReBar::ShowBand(int index, bool flag)
{
    if (!handle) return;
    SendMessageA(handle, RB_SHOWBAND, static_cast<WPARAM>(index), flag ? TRUE : FALSE);
    bool anyShown = false;
    const int count = BandCount();
    for (int i = 0; i < count; ++i) {
        REBARBANDINFOA band{};
        band.fMask = RBBIM_STYLE;
        if (GetBandInfo(i, band) && !(band.fStyle & RBBS_HIDDEN)) anyShown = true;
    }
    ShowWindow(handle, anyShown ? SW_SHOW : SW_HIDE);
}

LRESULT ReBar::OnNotify(HWND window, int control, NMHDR* header)
{
    if (header && header->code == TBN_HOTITEMCHANGE) {
        const auto* hot = reinterpret_cast<const NMTBHOTITEM*>(header);
        char text[500] = {};
        if (!(hot->dwFlags & HICF_LEAVING) && hot->idNew > 0) {
            if (LoadStringA(theApp.instance ? theApp.instance : Module(), static_cast<UINT>(hot->idNew), text,
                            sizeof(text)) <= 0) {
                text[0] = 0;
            }
        }
        if (BusyHost* host = GetBusyHost()) host->SetMessageText(text);
        return 0;
    }
    return WindowObject::OnNotify(window, control, header);
}
