#include "skins/SkinControls.h"

#include <commctrl.h>
#include <commdlg.h>

#include <initializer_list>

#include "resource.h"
#include "skins/Skin.h"

namespace {
bool Checked(HWND dialog, int control) { return IsDlgButtonChecked(dialog, control) == BST_CHECKED; }
}  // namespace

SkinValues SkinValuesOf(const Skin& skin)
{
    SkinValues v;
    v.use = skin.GetUse();
    v.layout = skin.GetLayout();
    lstrcpynA(v.filePath, skin.GetFilePath(), sizeof(v.filePath));
    v.blend = skin.GetBlend();
    v.blendingColor = skin.GetBlendingColor();
    v.textColor = skin.GetTextColor();
    v.blendingLevel = skin.GetBlendingLevel();
    return v;
}

void ApplySkinValues(const SkinValues& v, Skin& skin)
{
    skin.SetUse(v.use);
    skin.SetLayout(v.layout);
    skin.SetFilePath(v.filePath);
    skin.SetBlend(v.blend);
    skin.SetBlendingColor(v.blendingColor);
    skin.SetTextColor(v.textColor);
    skin.SetBlendingLevel(v.blendingLevel);
}

void FillSkinControls(HWND dialog, const SkinValues& v)
{
    CheckDlgButton(dialog, IDC_PROPERTIES_USE_SKIN, v.use ? BST_CHECKED : BST_UNCHECKED);
    HWND layout = GetDlgItem(dialog, IDC_PROPERTIES_LAYOUT);
    SendMessageA(layout, CB_RESETCONTENT, 0, 0);
    SendMessageA(layout, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Stretch"));
    SendMessageA(layout, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Tile"));
    SendMessageA(layout, CB_SETCURSEL, v.layout == 1 ? 1 : 0, 0);
    SendDlgItemMessageA(dialog, IDC_PROPERTIES_SKIN_FILE, EM_LIMITTEXT, 259, 0);
    SetDlgItemTextA(dialog, IDC_PROPERTIES_SKIN_FILE, v.filePath);
    CheckDlgButton(dialog, IDC_PROPERTIES_BLEND, v.blend ? BST_CHECKED : BST_UNCHECKED);
    SetSkinButtonColor(dialog, IDC_PROPERTIES_BLEND_COLOR, v.blendingColor);
    SetSkinButtonColor(dialog, IDC_PROPERTIES_TEXT_COLOR, v.textColor);
    SendDlgItemMessageA(dialog, IDC_PROPERTIES_LEVEL, TBM_SETRANGE, TRUE, MAKELPARAM(0, 255));
    SendDlgItemMessageA(dialog, IDC_PROPERTIES_LEVEL, TBM_SETPOS, TRUE, v.blendingLevel);
    SetDlgItemInt(dialog, IDC_PROPERTIES_LEVEL_TEXT, static_cast<UINT>(v.blendingLevel), TRUE);
    EnableSkinControls(dialog);
}

SkinValues ReadSkinControls(HWND dialog)
{
    SkinValues v;
    v.use = Checked(dialog, IDC_PROPERTIES_USE_SKIN) ? 1 : 0;
    v.layout = SendDlgItemMessageA(dialog, IDC_PROPERTIES_LAYOUT, CB_GETCURSEL, 0, 0) == 1 ? 1 : 0;
    GetDlgItemTextA(dialog, IDC_PROPERTIES_SKIN_FILE, v.filePath, sizeof(v.filePath));
    v.blend = Checked(dialog, IDC_PROPERTIES_BLEND) ? 1 : 0;
    v.blendingColor = SkinButtonColor(dialog, IDC_PROPERTIES_BLEND_COLOR);
    v.textColor = SkinButtonColor(dialog, IDC_PROPERTIES_TEXT_COLOR);
    v.blendingLevel = static_cast<int32_t>(SendDlgItemMessageA(dialog, IDC_PROPERTIES_LEVEL, TBM_GETPOS, 0, 0));
    return v;
}

void EnableSkinControls(HWND dialog)
{
    const bool use = Checked(dialog, IDC_PROPERTIES_USE_SKIN);
    const bool blend = use && Checked(dialog, IDC_PROPERTIES_BLEND);
    for (int control : {IDC_PROPERTIES_LAYOUT, IDC_PROPERTIES_SKIN_FILE, IDC_PROPERTIES_BROWSE, IDC_PROPERTIES_BLEND,
                        IDC_PROPERTIES_TEXT_COLOR}) {
        EnableWindow(GetDlgItem(dialog, control), use ? TRUE : FALSE);
    }
    for (int control : {IDC_PROPERTIES_BLEND_COLOR, IDC_PROPERTIES_LEVEL, IDC_PROPERTIES_LEVEL_TEXT}) {
        EnableWindow(GetDlgItem(dialog, control), blend ? TRUE : FALSE);
    }
}

COLORREF SkinButtonColor(HWND dialog, int button)
{
    return static_cast<COLORREF>(GetWindowLongPtrA(GetDlgItem(dialog, button), GWLP_USERDATA));
}

void SetSkinButtonColor(HWND dialog, int button, COLORREF color)
{
    HWND control = GetDlgItem(dialog, button);
    SetWindowLongPtrA(control, GWLP_USERDATA, static_cast<LONG_PTR>(color));
    InvalidateRect(control, nullptr, TRUE);
}

void ChooseSkinButtonColor(HWND dialog, int button, COLORREF* customColors)
{
    CHOOSECOLORA choose{};
    choose.lStructSize = sizeof(choose);
    choose.hwndOwner = dialog;
    choose.rgbResult = SkinButtonColor(dialog, button);
    choose.lpCustColors = customColors;
    choose.Flags = CC_RGBINIT;
    if (ChooseColorA(&choose)) SetSkinButtonColor(dialog, button, choose.rgbResult);
}

void BrowseSkinFile(HWND dialog)
{
    char path[MAX_PATH] = "";
    GetDlgItemTextA(dialog, IDC_PROPERTIES_SKIN_FILE, path, sizeof(path));
    OPENFILENAMEA open{};
    open.lStructSize = sizeof(open);
    open.hwndOwner = dialog;
    open.lpstrFilter = "Bitmap Files (.BMP)\0*.BMP\0All Files (*.*)\0*.*\0";
    open.lpstrFile = path;
    open.nMaxFile = sizeof(path);
    open.lpstrDefExt = "BMP";
    open.Flags = OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    if (GetOpenFileNameA(&open)) SetDlgItemTextA(dialog, IDC_PROPERTIES_SKIN_FILE, path);
}

bool TrialLoadSkin(bool use, const char* path)
{
    Skin trial;
    trial.SetUse(use ? 1 : 0);
    trial.SetFilePath(path);
    return trial.LoadPicture();
}

void ShowSkinLevel(HWND dialog)
{
    const LRESULT level = SendDlgItemMessageA(dialog, IDC_PROPERTIES_LEVEL, TBM_GETPOS, 0, 0);
    SetDlgItemInt(dialog, IDC_PROPERTIES_LEVEL_TEXT, static_cast<UINT>(level), TRUE);
}
