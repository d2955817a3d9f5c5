#include "skins/SkinPage.h"

#include "app/Application.h"
#include "config/ContextHelp.h"
#include "resource.h"
#include "skins/Skin.h"

namespace {
constexpr int kPropertiesTemplate = 107;  // the skin controls' help identifiers
}

SkinPage::SkinPage() : alwaysProgramSkin_(0), custom_{} {}

void SkinPage::Load()
{
    values_ = SkinValuesOf(theApp.mainWindow.ProgramSkin());
    alwaysProgramSkin_ = theApp.settings.alwaysUseProgramSkin ? 1 : 0;
}

LRESULT SkinPage::OnInitDialog(HWND window, HWND, LPARAM)
{
    FillSkinControls(window, values_);
    CheckDlgButton(window, IDC_SKIN_ALWAYS_PROGRAM, alwaysProgramSkin_ ? BST_CHECKED : BST_UNCHECKED);
    return 1;
}

LRESULT SkinPage::OnCommand(HWND window, int identifier, HWND control, UINT code)
{
    if (code != BN_CLICKED) return ConfigPage::OnCommand(window, identifier, control, code);
    switch (identifier) {
    case IDC_PROPERTIES_USE_SKIN:
    case IDC_PROPERTIES_BLEND: EnableSkinControls(window); return 0;
    case IDC_PROPERTIES_BROWSE: BrowseSkinFile(window); return 0;
    case IDC_PROPERTIES_BLEND_COLOR:
    case IDC_PROPERTIES_TEXT_COLOR: ChooseSkinButtonColor(window, identifier, custom_); return 0;
    default: return ConfigPage::OnCommand(window, identifier, control, code);
    }
}

LRESULT SkinPage::OnHScroll(HWND window, HWND scrollBar, int, int)
{
    if (GetDlgCtrlID(scrollBar) == IDC_PROPERTIES_LEVEL) ShowSkinLevel(window);
    return 0;
}

LRESULT SkinPage::OnDrawItem(HWND window, const DRAWITEMSTRUCT* item)
{
    if (item && item->CtlType == ODT_BUTTON &&
        (item->CtlID == IDC_PROPERTIES_BLEND_COLOR || item->CtlID == IDC_PROPERTIES_TEXT_COLOR)) {
        DrawColorButton(item);
        SetWindowLongPtrA(window, DWLP_MSGRESULT, TRUE);
        return 1;
    }
    return ConfigPage::OnDrawItem(window, item);
}

LRESULT SkinPage::OnHelp(HWND, HELPINFO* help)
{
    const bool shared = help && help->iCtrlId != IDC_SKIN_ALWAYS_PROGRAM;
    ShowContextHelp(help, shared ? kPropertiesTemplate : kTemplate);
    return 1;
}

bool SkinPage::Validate()
{
    if (!handle || !IsWindow(handle)) return true;
    const SkinValues read = ReadSkinControls(handle);
    if (read.use && read.filePath[0] == '\0') {
        MessageBoxA(handle, "You must enter a value for the Skin File edit field.", theApp.productName,
                    MB_ICONWARNING | MB_OK);
        SetFocus(GetDlgItem(handle, IDC_PROPERTIES_SKIN_FILE));
        return false;
    }
    if (!TrialLoadSkin(read.use != 0, read.filePath)) {
        MessageBoxA(handle, "Failed to load the bitmap file.", theApp.productName, MB_ICONERROR | MB_OK);
        SetFocus(GetDlgItem(handle, IDC_PROPERTIES_SKIN_FILE));
        return false;
    }
    values_ = read;
    alwaysProgramSkin_ = IsDlgButtonChecked(handle, IDC_SKIN_ALWAYS_PROGRAM) == BST_CHECKED ? 1 : 0;
    return true;
}

bool SkinPage::Apply()
{
    MainWindow& main = theApp.mainWindow;
    theApp.settings.alwaysUseProgramSkin = alwaysProgramSkin_;
    Skin& skin = main.ProgramSkin();
    ApplySkinValues(values_, skin);
    skin.LoadPicture();
    main.Layout();
    if (HWND window = WindowObject::GetHandle(&main))
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    return true;
}
