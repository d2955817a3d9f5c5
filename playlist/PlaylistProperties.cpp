#include "playlist/PlaylistProperties.h"

#include <commctrl.h>
#include <commdlg.h>

#include <cstring>

#include "app/Application.h"
#include "config/ContextHelp.h"
#include "app/ShellServices.h"
#include "playlist/PlaylistView.h"
#include "resource.h"
#include "skins/SkinControls.h"

namespace {

constexpr int kTimeTextLimit = 50;
constexpr int kLevelMaximum = 255;
constexpr int kDefaultLevel = 128;

}  // namespace

int32_t ClampPropertySeconds(int64_t seconds)
{
    if (seconds < 0) return 0;
    if (seconds > kMaxPropertySeconds) return kMaxPropertySeconds;
    return static_cast<int32_t>(seconds);
}

int32_t StepPropertyTime(const char* text, int delta)
{
    char copy[kTimeTextLimit] = "";
    CopyText(copy, sizeof(copy), text ? text : "");
    return ClampPropertySeconds(static_cast<int64_t>(ParseTimeText(copy)) + delta);
}

PlaylistProperties::PlaylistProperties(PlaylistView& view)
    : view_(view), mode_(PlayMode::Individual), individualLength_(0), individualFade_(0), universalLength_(0),
      universalFade_(0), filling_(0), customColors_{}
{
}

bool PlaylistProperties::Checked(int control) const { return IsDlgButtonChecked(handle, control) == BST_CHECKED; }

void PlaylistProperties::Check(int control, int32_t on)
{
    CheckDlgButton(handle, control, on ? BST_CHECKED : BST_UNCHECKED);
}

COLORREF PlaylistProperties::ButtonColor(int button) const { return SkinButtonColor(handle, button); }

void PlaylistProperties::SetButtonColor(int button, COLORREF color) { SetSkinButtonColor(handle, button, color); }

LRESULT PlaylistProperties::OnInitDialog(HWND window, HWND focus, LPARAM init)
{
    handle = window;
    const PlaylistModel& model = view_.Model();
    mode_ = model.GetPlayMode();
    individualLength_ = ClampPropertySeconds(model.GetIndividualLength());
    individualFade_ = ClampPropertySeconds(model.GetIndividualFade());
    universalLength_ = ClampPropertySeconds(model.GetUniversalLength());
    universalFade_ = ClampPropertySeconds(model.GetUniversalFade());
    for (int spin : {IDC_PROPERTIES_LENGTH_SPIN, IDC_PROPERTIES_FADE_SPIN}) {
        SendDlgItemMessageA(window, spin, UDM_SETRANGE32, 0, 2147483647);
    }
    SendDlgItemMessageA(window, IDC_PROPERTIES_LENGTH, EM_LIMITTEXT, kTimeTextLimit - 1, 0);
    SendDlgItemMessageA(window, IDC_PROPERTIES_FADE, EM_LIMITTEXT, kTimeTextLimit - 1, 0);
    SetMode(mode_);
    Check(IDC_PROPERTIES_AUTO_REWIND, model.GetAutoRewind());
    Check(IDC_PROPERTIES_RANDOMIZE, model.GetRandomize());
    Check(IDC_PROPERTIES_DETECT, model.GetDetectInactivity());
    Check(IDC_PROPERTIES_AUTO_ADVANCE, model.GetAutoAdvance());
    const Skin& skin = model.GetSkin();
    Check(IDC_PROPERTIES_USE_SKIN, skin.GetUse());
    SendDlgItemMessageA(window, IDC_PROPERTIES_LAYOUT, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Stretch"));
    SendDlgItemMessageA(window, IDC_PROPERTIES_LAYOUT, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Tile"));
    SendDlgItemMessageA(window, IDC_PROPERTIES_LAYOUT, CB_SETCURSEL, static_cast<WPARAM>(skin.GetLayout()), 0);
    SetDlgItemTextA(window, IDC_PROPERTIES_SKIN_FILE, skin.GetFilePath());
    Check(IDC_PROPERTIES_BLEND, skin.GetBlend());
    SetButtonColor(IDC_PROPERTIES_BLEND_COLOR, skin.GetBlendingColor());
    SetButtonColor(IDC_PROPERTIES_TEXT_COLOR, skin.GetTextColor());
    SendDlgItemMessageA(window, IDC_PROPERTIES_LEVEL, TBM_SETRANGE, TRUE, MAKELPARAM(0, kLevelMaximum));
    SendDlgItemMessageA(window, IDC_PROPERTIES_LEVEL, TBM_SETPOS, TRUE, skin.GetBlendingLevel());
    SetDlgItemInt(window, IDC_PROPERTIES_LEVEL_TEXT, static_cast<UINT>(skin.GetBlendingLevel()), FALSE);
    EnableSkinControls();
    return WindowObject::OnInitDialog(window, focus, init);
}

int32_t* PlaylistProperties::LengthOfMode()
{
    if (mode_ == PlayMode::Individual) return &individualLength_;
    if (mode_ == PlayMode::Universal) return &universalLength_;
    return nullptr;
}

int32_t* PlaylistProperties::FadeOfMode()
{
    if (mode_ == PlayMode::Individual) return &individualFade_;
    if (mode_ == PlayMode::Universal) return &universalFade_;
    return nullptr;
}

void PlaylistProperties::SetMode(PlayMode mode)
{
    mode_ = mode;
    const int radio = mode == PlayMode::Individual ? IDC_PROPERTIES_INDIVIDUAL
                      : mode == PlayMode::Universal ? IDC_PROPERTIES_UNIVERSAL
                                                    : IDC_PROPERTIES_INDEFINITE;
    CheckRadioButton(handle, IDC_PROPERTIES_INDEFINITE, IDC_PROPERTIES_INDIVIDUAL, radio);
    const bool timed = mode != PlayMode::Indefinite;
    for (int control = IDC_PROPERTIES_LENGTH; control <= IDC_PROPERTIES_FADE_SPIN; ++control) {
        EnableWindow(GetDlgItem(handle, control), timed ? TRUE : FALSE);
    }
    filling_ = 1;
    char text[kTimeTextSize] = "";
    if (timed) FormatSeconds(*LengthOfMode(), text);
    SetDlgItemTextA(handle, IDC_PROPERTIES_LENGTH, text);
    text[0] = '\0';
    if (timed) FormatSeconds(*FadeOfMode(), text);
    SetDlgItemTextA(handle, IDC_PROPERTIES_FADE, text);
    filling_ = 0;
}

void PlaylistProperties::EnableSkinControls() { ::EnableSkinControls(handle); }

void PlaylistProperties::ReadTimeEdit(int edit)
{
    if (filling_) return;
    int32_t* target = edit == IDC_PROPERTIES_LENGTH ? LengthOfMode() : FadeOfMode();
    if (!target) return;
    char text[kTimeTextLimit] = "";
    GetDlgItemTextA(handle, edit, text, sizeof(text));
    *target = ClampPropertySeconds(ParseTimeText(text));
}

LRESULT PlaylistProperties::OnCommand(HWND window, int identifier, HWND control, UINT code)
{
    switch (identifier) {
    case IDC_PROPERTIES_INDIVIDUAL:
    case IDC_PROPERTIES_UNIVERSAL:
    case IDC_PROPERTIES_INDEFINITE:
        if (code == BN_CLICKED) {
            SetMode(identifier == IDC_PROPERTIES_INDIVIDUAL ? PlayMode::Individual
                    : identifier == IDC_PROPERTIES_UNIVERSAL ? PlayMode::Universal
                                                             : PlayMode::Indefinite);
        }
        return 1;
    case IDC_PROPERTIES_LENGTH:
    case IDC_PROPERTIES_FADE:
        if (code == EN_CHANGE) ReadTimeEdit(identifier);
        return 1;
    case IDC_PROPERTIES_USE_SKIN:
    case IDC_PROPERTIES_BLEND:
        if (code == BN_CLICKED) EnableSkinControls();
        return 1;
    case IDC_PROPERTIES_BROWSE: if (code == BN_CLICKED) Browse(); return 1;
    case IDC_PROPERTIES_BLEND_COLOR:
    case IDC_PROPERTIES_TEXT_COLOR:
        if (code == BN_CLICKED) ChooseButtonColor(identifier);
        return 1;
    case IDC_PROPERTIES_SET_DEFAULT: if (code == BN_CLICKED) SetAsDefault(); return 1;
    case IDC_PROPERTIES_RESET: if (code == BN_CLICKED) Reset(); return 1;
    default: return WindowObject::OnCommand(window, identifier, control, code);
    }
}

LRESULT PlaylistProperties::OnNotify(HWND window, int control, NMHDR* header)
{
    if (header && header->code == UDN_DELTAPOS &&
        (control == IDC_PROPERTIES_LENGTH_SPIN || control == IDC_PROPERTIES_FADE_SPIN)) {
        const int edit = control == IDC_PROPERTIES_LENGTH_SPIN ? IDC_PROPERTIES_LENGTH : IDC_PROPERTIES_FADE;
        char text[kTimeTextLimit] = "";
        GetDlgItemTextA(window, edit, text, sizeof(text));
        // The edit shows the time: the spin's own position plays no part.
        char shown[kTimeTextSize];
        FormatSeconds(StepPropertyTime(text, reinterpret_cast<NMUPDOWN*>(header)->iDelta), shown);
        SetDlgItemTextA(window, edit, shown);
        SetWindowLongPtrA(window, DWLP_MSGRESULT, 1);
        return 1;
    }
    return WindowObject::OnNotify(window, control, header);
}

LRESULT PlaylistProperties::OnHScroll(HWND window, HWND scrollBar, int, int)
{
    if (scrollBar == GetDlgItem(window, IDC_PROPERTIES_LEVEL)) {
        const auto level = static_cast<UINT>(SendMessageA(scrollBar, TBM_GETPOS, 0, 0));
        SetDlgItemInt(window, IDC_PROPERTIES_LEVEL_TEXT, level, FALSE);
    }
    return 0;
}

LRESULT PlaylistProperties::OnDrawItem(HWND, const DRAWITEMSTRUCT* item)
{
    if (item && (item->CtlID == IDC_PROPERTIES_BLEND_COLOR || item->CtlID == IDC_PROPERTIES_TEXT_COLOR)) {
        DrawColorButton(item);
        SetWindowLongPtrA(handle, DWLP_MSGRESULT, 1);
        return 1;
    }
    return 0;
}

LRESULT PlaylistProperties::OnHelp(HWND, HELPINFO* help)
{
    ShowContextHelp(help, kTemplate);
    return 1;
}

void PlaylistProperties::Browse() { BrowseSkinFile(handle); }

void PlaylistProperties::ChooseButtonColor(int button) { ChooseSkinButtonColor(handle, button, customColors_); }

void PlaylistProperties::SetAsDefault()
{
    Settings& s = theApp.settings;
    s.playMode = static_cast<int32_t>(mode_);
    s.defaultIndividualLength = individualLength_;
    s.defaultIndividualFade = individualFade_;
    s.defaultUniversalLength = universalLength_;
    s.defaultUniversalFade = universalFade_;
    s.autoRewind = Checked(IDC_PROPERTIES_AUTO_REWIND) ? 1 : 0;
    s.randomize = Checked(IDC_PROPERTIES_RANDOMIZE) ? 1 : 0;
    s.detectInactivity = Checked(IDC_PROPERTIES_DETECT) ? 1 : 0;
    s.autoAdvance = Checked(IDC_PROPERTIES_AUTO_ADVANCE) ? 1 : 0;
    s.usePlaylistSkin = Checked(IDC_PROPERTIES_USE_SKIN) ? 1 : 0;
    const LRESULT layout = SendDlgItemMessageA(handle, IDC_PROPERTIES_LAYOUT, CB_GETCURSEL, 0, 0);
    s.playlistSkinLayout = layout == 1 ? 1 : 0;
    GetDlgItemTextA(handle, IDC_PROPERTIES_SKIN_FILE, s.playlistSkinFileName, sizeof(s.playlistSkinFileName));
    s.blendPlaylistSkin = Checked(IDC_PROPERTIES_BLEND) ? 1 : 0;
    s.playlistSkinBlendingColor = ButtonColor(IDC_PROPERTIES_BLEND_COLOR);
    s.playlistSkinTextColor = ButtonColor(IDC_PROPERTIES_TEXT_COLOR);
    s.playlistSkinBlendingLevel =
        static_cast<int32_t>(SendDlgItemMessageA(handle, IDC_PROPERTIES_LEVEL, TBM_GETPOS, 0, 0));
}

void PlaylistProperties::Reset()
{
    individualLength_ = individualFade_ = universalLength_ = universalFade_ = 0;
    SetMode(PlayMode::Individual);
    Check(IDC_PROPERTIES_AUTO_REWIND, 0);
    Check(IDC_PROPERTIES_RANDOMIZE, 0);
    Check(IDC_PROPERTIES_DETECT, 0);
    Check(IDC_PROPERTIES_AUTO_ADVANCE, 1);
    Check(IDC_PROPERTIES_USE_SKIN, 0);
    SendDlgItemMessageA(handle, IDC_PROPERTIES_LAYOUT, CB_SETCURSEL, 0, 0);
    SetDlgItemTextA(handle, IDC_PROPERTIES_SKIN_FILE, "");
    Check(IDC_PROPERTIES_BLEND, 0);
    SetButtonColor(IDC_PROPERTIES_BLEND_COLOR, RGB(255, 255, 255));
    SetButtonColor(IDC_PROPERTIES_TEXT_COLOR, RGB(0, 0, 0));
    SendDlgItemMessageA(handle, IDC_PROPERTIES_LEVEL, TBM_SETPOS, TRUE, kDefaultLevel);
    SetDlgItemInt(handle, IDC_PROPERTIES_LEVEL_TEXT, kDefaultLevel, FALSE);
    EnableSkinControls();
}

bool PlaylistProperties::Validate()
{
    const bool use = Checked(IDC_PROPERTIES_USE_SKIN);
    char path[MAX_PATH] = "";
    GetDlgItemTextA(handle, IDC_PROPERTIES_SKIN_FILE, path, sizeof(path));
    if (use && path[0] == '\0') {
        MessageBoxA(handle, "You must enter a value for the 'Skin file' edit field.", theApp.productName,
                    MB_ICONWARNING | MB_OK);
        SetFocus(GetDlgItem(handle, IDC_PROPERTIES_SKIN_FILE));
        return false;
    }
    if (!TrialLoadSkin(use, path)) {
        MessageBoxA(handle, "Failed to load the skin bitmap file.", theApp.productName, MB_ICONERROR | MB_OK);
        SetFocus(GetDlgItem(handle, IDC_PROPERTIES_SKIN_FILE));
        return false;
    }
    Store();
    return true;
}

void PlaylistProperties::Store()
{
    PlaylistModel& model = view_.Model();
    model.SetPlayMode(mode_);
    model.SetIndividualLength(individualLength_);
    model.SetIndividualFade(individualFade_);
    model.SetUniversalLength(universalLength_);
    model.SetUniversalFade(universalFade_);
    model.SetAutoRewind(Checked(IDC_PROPERTIES_AUTO_REWIND) ? 1 : 0);
    model.SetRandomize(Checked(IDC_PROPERTIES_RANDOMIZE) ? 1 : 0);
    model.SetDetectInactivity(Checked(IDC_PROPERTIES_DETECT) ? 1 : 0);
    model.SetAutoAdvance(Checked(IDC_PROPERTIES_AUTO_ADVANCE) ? 1 : 0);
    Skin& skin = model.GetSkin();
    skin.SetUse(Checked(IDC_PROPERTIES_USE_SKIN) ? 1 : 0);
    skin.SetLayout(SendDlgItemMessageA(handle, IDC_PROPERTIES_LAYOUT, CB_GETCURSEL, 0, 0) == 1 ? 1 : 0);
    char path[MAX_PATH] = "";
    GetDlgItemTextA(handle, IDC_PROPERTIES_SKIN_FILE, path, sizeof(path));
    skin.SetFilePath(path);
    skin.SetBlend(Checked(IDC_PROPERTIES_BLEND) ? 1 : 0);
    skin.SetBlendingColor(ButtonColor(IDC_PROPERTIES_BLEND_COLOR));
    skin.SetTextColor(ButtonColor(IDC_PROPERTIES_TEXT_COLOR));
    skin.SetBlendingLevel(static_cast<int32_t>(SendDlgItemMessageA(handle, IDC_PROPERTIES_LEVEL, TBM_GETPOS, 0, 0)));
    skin.LoadPicture();
    model.Observer().ApplySkin();
    if (HWND main = GetHandle(&theApp.mainWindow)) {
        RedrawWindow(main, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
    theApp.mainWindow.UpdateTitle();
    // The song being played takes the times of the new mode at once.
    Player& player = theApp.player;
    if (player.PlayingList() == &view_) {
        if (const ListEntry* song = player.PlayingEntry()) {
            const PlayTimes times = PlaylistTimes(model, *song);
            player.SetSongSeconds(times.songSeconds);
            player.SetFadeSeconds(times.fadeSeconds);
        }
    }
}
