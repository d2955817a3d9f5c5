/*
 * The "Player" page of the configuration dialog, holding working copies of the engine settings
 * between the dialog and theApp.settings. Load fills the copies from the settings and OnInitDialog
 * fills the controls from the copies. OnCommand keeps the WAV controls enabled together with the
 * WAV box. Validate reads the controls back and refuses bad numbers or a missing WAV folder. Apply
 * writes changed values into the settings and hands a changed format to the engine through
 * g_setter, putting the old format back if it is refused; the visualizer and plugin are stopped
 * around any format or WAV change and restarted afterwards.
 */
#include "playback/PlayerPage.h"

#include <commctrl.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>

#include "app/Application.h"
#include "app/ShellServices.h"
#include "playback/Engine.h"
#include "resource.h"

namespace {

// Suggestions for the editable rate box; Validate reads the typed text, so a rate outside this
// list is accepted when within 8000-96000.
const char* const kRates[] = {"8000", "11025", "16000", "22050", "32000", "44100",
                              "48000", "64000", "72000", "88200", "96000"};
// The index is the stored interpolation value and goes to config.uInterpolation unchanged.
const char* const kInterpolations[] = {"None", "Linear", "Cubic", "Gaussian"};
// Index 0 becomes TESSIVA_MIX_INTEGER in Apply; 1 becomes TESSIVA_MIX_FLOAT.
const char* const kModes[] = {"Int", "Float"};
// Parallel to kPriorities: seven names and seven values in the same order, so one index serves
// both.
const char* const kPriorityNames[] = {"Idle", "Lowest", "Below Normal", "Normal", "Above Normal", "Highest",
                                      "Time Critical"};
const int32_t kPriorities[] = {-15, -2, -1, 0, 1, 2, 15};

// The default setter, turning the engine's BOOL into a bool.
bool EngineSetter(const TESSIVACONFIG* config) { return Tessiva_SetConfiguration(config) != FALSE; }
// File-wide, so it is shared by every page object; SetConfigurationSetter replaces it.
EngineConfigurationSetter g_setter = &EngineSetter;

// Linear search from a stored priority to its list index, for example 1 gives 4; an unknown value
// gives 3, the "Normal" entry (0).
int32_t PriorityIndex(int32_t priority)
{
    for (int i = 0; i < 7; ++i) {
        if (kPriorities[i] == priority) return i;
    }
    return 3;
}

// A field's number, digits only (at most nine): "", "abc", "-1" and overlong
// texts are refused rather than read as 0 or wrapped.
bool ReadNumber(HWND page, int field, int32_t* value)
{
    char text[64] = "";
    GetDlgItemTextA(page, field, text, sizeof(text));
    const size_t length = std::strlen(text);
    // At most nine digits keeps the result at or below 999,999,999, which cannot overflow int32_t.
    if (length == 0 || length > 9) return false;
    int32_t result = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        // For example "44100" accumulates 4, 44, 441, 4410, 44100.
        result = result * 10 + (text[i] - '0');
    }
    *value = result;
    return true;
}

bool Checked(HWND page, int control) { return IsDlgButtonChecked(page, control) == BST_CHECKED; }

void Check(HWND page, int control, bool on) { CheckDlgButton(page, control, on ? BST_CHECKED : BST_UNCHECKED); }

void Fill(HWND page, int control, const char* const* texts, int count, int selection)
{
    for (int i = 0; i < count; ++i) SendDlgItemMessageA(page, control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(texts[i]));
    SendDlgItemMessageA(page, control, CB_SETCURSEL, static_cast<WPARAM>(selection), 0);
}

// CB_GETCURSEL gives CB_ERR (-1) when nothing is selected; that case and any index at or past
// count keep the fallback.
int32_t ListIndex(HWND page, int control, int count, int32_t fallback)
{
    const LRESULT index = SendDlgItemMessageA(page, control, CB_GETCURSEL, 0, 0);
    return index >= 0 && index < count ? static_cast<int32_t>(index) : fallback;
}

}  // namespace

bool IsWavFolder(const char* text)
{
    const size_t length = std::strlen(text);
    // A bare drive, "C:" or "C:\", is accepted without checking the disk.
    if (length <= 3 && length >= 2 && text[1] == ':' && (length == 2 || text[2] == '\\')) return true;
    char folder[MAX_PATH] = "";
    lstrcpynA(folder, text, sizeof(folder));
    size_t end = std::strlen(folder);
    // One trailing backslash is dropped, so "D:\out\" and "D:\out" test the same folder; a lone
    // "\" becomes empty and is refused.
    if (end > 0 && folder[end - 1] == '\\') folder[--end] = '\0';
    if (end == 0 || std::strpbrk(folder, "*?")) return false;
    const DWORD attributes = GetFileAttributesA(folder);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// These defaults match Load's fallbacks: Cubic interpolation, Float mixing, Normal priority,
// 16-bit stereo.
PlayerPage::PlayerPage()
    : rate_(32000), interpolation_(2), mode_(1), preamp_(25), buffer_(400), priorityIndex_(3), sampleSize_(16),
      stereo_(1), apr_(0), lowPass_(0), oldAdpcm_(0), surround_(0), reverse_(0), wav_(0), withSound_(0), folder_{}
{
}

// A null setter puts EngineSetter back.
void PlayerPage::SetConfigurationSetter(EngineConfigurationSetter setter) { g_setter = setter ? setter : &EngineSetter; }

// Only list-backed values are clamped here. Sample sizes other than 8 or 16 become 32, an apr
// outside 0-2 becomes 1, and any channel count but 2 means mono; rate, preamp and buffer are
// copied unchecked and only Validate limits them.
void PlayerPage::Load()
{
    const Settings& s = theApp.settings;
    rate_ = s.sampleRate;
    interpolation_ = s.interpolation >= 0 && s.interpolation < 4 ? s.interpolation : 2;
    mode_ = s.mixingMode == 0 ? 0 : 1;
    preamp_ = s.preamp;
    buffer_ = s.soundBufferLength;
    priorityIndex_ = PriorityIndex(s.mixingThreadPriority);
    sampleSize_ = s.sampleSize == 8 || s.sampleSize == 16 ? s.sampleSize : 32;
    stereo_ = s.numberOfChannels == 2 ? 1 : 0;
    apr_ = s.apr >= 0 && s.apr <= 2 ? s.apr : 1;
    lowPass_ = s.useLowPassFilter ? 1 : 0;
    oldAdpcm_ = s.useOldBre ? 1 : 0;
    surround_ = s.surroundSound ? 1 : 0;
    reverse_ = s.reverseStereo ? 1 : 0;
    wav_ = s.outputToWav ? 1 : 0;
    withSound_ = s.outputWithSound ? 1 : 0;
    lstrcpynA(folder_, s.wavOutputDirectory, sizeof(folder_));
}

// The rate's text is set directly rather than selected, so a stored rate missing from kRates still
// shows. The spin ranges equal Validate's limits for preamp and buffer.
LRESULT PlayerPage::OnInitDialog(HWND window, HWND, LPARAM)
{
    for (const char* rate : kRates) SendDlgItemMessageA(window, IDC_PLAYER_RATE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(rate));
    SetDlgItemInt(window, IDC_PLAYER_RATE, static_cast<UINT>(rate_), FALSE);
    Fill(window, IDC_PLAYER_INTERPOLATION, kInterpolations, 4, interpolation_);
    Fill(window, IDC_PLAYER_MIXING_MODE, kModes, 2, mode_);
    Fill(window, IDC_PLAYER_PRIORITY, kPriorityNames, 7, priorityIndex_);
    SendDlgItemMessageA(window, IDC_PLAYER_PREAMP_SPIN, UDM_SETRANGE32, 0, 256);
    SendDlgItemMessageA(window, IDC_PLAYER_PREAMP_SPIN, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(window, IDC_PLAYER_PREAMP)), 0);
    SendDlgItemMessageA(window, IDC_PLAYER_BUFFER_SPIN, UDM_SETRANGE32, 100, 10000);
    SendDlgItemMessageA(window, IDC_PLAYER_BUFFER_SPIN, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(window, IDC_PLAYER_BUFFER)), 0);
    SetDlgItemInt(window, IDC_PLAYER_PREAMP, static_cast<UINT>(preamp_), TRUE);
    SetDlgItemInt(window, IDC_PLAYER_BUFFER, static_cast<UINT>(buffer_), TRUE);
    Check(window, sampleSize_ == 8 ? IDC_PLAYER_8BIT : sampleSize_ == 16 ? IDC_PLAYER_16BIT : IDC_PLAYER_32BIT, true);
    Check(window, stereo_ ? IDC_PLAYER_STEREO : IDC_PLAYER_MONO, true);
    Check(window, apr_ == 0 ? IDC_PLAYER_APR_OFF : apr_ == 2 ? IDC_PLAYER_APR_INCREASE : IDC_PLAYER_APR_ON, true);
    Check(window, IDC_PLAYER_ANALOG, lowPass_);
    Check(window, IDC_PLAYER_OLD_ADPCM, oldAdpcm_);
    Check(window, IDC_PLAYER_SURROUND, surround_);
    Check(window, IDC_PLAYER_REVERSE, reverse_);
    Check(window, IDC_PLAYER_WAV, wav_);
    Check(window, IDC_PLAYER_WITH_SOUND, withSound_);
    // 259 characters plus the terminator fit folder_ and the settings' directory buffer of 260.
    SendDlgItemMessageA(window, IDC_PLAYER_FOLDER, EM_LIMITTEXT, 259, 0);
    SetDlgItemTextA(window, IDC_PLAYER_FOLDER, folder_);
    // The APR radios stay disabled; the stored choice is still shown and read back in Validate.
    for (int apr : {IDC_PLAYER_APR_OFF, IDC_PLAYER_APR_ON, IDC_PLAYER_APR_INCREASE}) EnableWindow(GetDlgItem(window, apr), FALSE);
    EnableWav();
    return 1;
}

// Reads the checkbox itself, not wav_, so it follows the control's current state.
void PlayerPage::EnableWav()
{
    const BOOL on = Checked(handle, IDC_PLAYER_WAV) ? TRUE : FALSE;
    for (int control : {IDC_PLAYER_WITH_SOUND, IDC_PLAYER_FOLDER, IDC_PLAYER_BROWSE}) EnableWindow(GetDlgItem(handle, control), on);
}

LRESULT PlayerPage::OnCommand(HWND window, int identifier, HWND control, UINT code)
{
    switch (identifier) {
    case IDC_PLAYER_WAV:
    case IDC_PLAYER_WITH_SOUND:
        if (code == BN_CLICKED) {
            wav_ = Checked(window, IDC_PLAYER_WAV) ? 1 : 0;
            withSound_ = Checked(window, IDC_PLAYER_WITH_SOUND) ? 1 : 0;
            EnableWav();
        }
        return 0;
    case IDC_PLAYER_BROWSE:
        if (code == BN_CLICKED) Browse();
        return 0;
    default: return ConfigPage::OnCommand(window, identifier, control, code);
    }
}

// Only fills the folder edit box; folder_ changes when Validate reads the box. If no path can be
// taken from the choice, the box keeps its text; the item list is freed either way.
void PlayerPage::Browse()
{
    BROWSEINFOA browse{};
    char name[MAX_PATH] = "";
    browse.hwndOwner = handle;
    browse.pszDisplayName = name;
    browse.lpszTitle = "Select output directory for WAV files...";
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX;
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderA(&browse);
    if (!chosen) return;
    char path[MAX_PATH] = "";
    if (SHGetPathFromIDListA(chosen, path)) SetDlgItemTextA(handle, IDC_PLAYER_FOLDER, path);
    CoTaskMemFree(chosen);
}

// Always false, so Validate can return the call directly. The error path clears the thread's last
// error first, so ReportError sees 0 and not a code left by an earlier call.
bool PlayerPage::Refuse(int field, const char* text, bool error)
{
    if (error) {
        SetLastError(0);
        ReportError(handle, false, text);
    } else {
        MessageBoxA(handle, text, theApp.productName, MB_OK | MB_ICONWARNING);
    }
    SetFocus(GetDlgItem(handle, field));
    return false;
}

bool PlayerPage::Validate()
{
    // Without a page window the working copies stay as loaded and nothing is refused.
    if (!handle || !IsWindow(handle)) return true;
    const HWND w = handle;
    int32_t rate = 0, preamp = 0, buffer = 0;
    // Every control is read into the working copies before any check, so a refused number keeps
    // the other choices the user made.
    const bool rateRead = ReadNumber(w, IDC_PLAYER_RATE, &rate);
    const bool preampRead = ReadNumber(w, IDC_PLAYER_PREAMP, &preamp);
    const bool bufferRead = ReadNumber(w, IDC_PLAYER_BUFFER, &buffer);
    interpolation_ = ListIndex(w, IDC_PLAYER_INTERPOLATION, 4, interpolation_);
    mode_ = ListIndex(w, IDC_PLAYER_MIXING_MODE, 2, mode_);
    priorityIndex_ = ListIndex(w, IDC_PLAYER_PRIORITY, 7, priorityIndex_);
    sampleSize_ = Checked(w, IDC_PLAYER_8BIT) ? 8 : Checked(w, IDC_PLAYER_16BIT) ? 16 : 32;
    stereo_ = Checked(w, IDC_PLAYER_STEREO) ? 1 : 0;
    apr_ = Checked(w, IDC_PLAYER_APR_OFF) ? 0 : Checked(w, IDC_PLAYER_APR_INCREASE) ? 2 : 1;
    lowPass_ = Checked(w, IDC_PLAYER_ANALOG) ? 1 : 0;
    oldAdpcm_ = Checked(w, IDC_PLAYER_OLD_ADPCM) ? 1 : 0;
    surround_ = Checked(w, IDC_PLAYER_SURROUND) ? 1 : 0;
    reverse_ = Checked(w, IDC_PLAYER_REVERSE) ? 1 : 0;
    wav_ = Checked(w, IDC_PLAYER_WAV) ? 1 : 0;
    withSound_ = Checked(w, IDC_PLAYER_WITH_SOUND) ? 1 : 0;
    GetDlgItemTextA(w, IDC_PLAYER_FOLDER, folder_, sizeof(folder_));

    // Each number is stored only after its own check. For example rate 44100 with preamp "300"
    // stores rate_ = 44100, leaves preamp_ unchanged and returns false.
    if (!rateRead || rate < 8000 || rate > 96000)
        return Refuse(IDC_PLAYER_RATE, "You must enter a value between 8000 and 96000 for the 'Sample rate' field.", false);
    rate_ = rate;
    if (!preampRead || preamp < 0 || preamp > 256) {
        char text[100];
        std::snprintf(text, sizeof(text), "You must enter a value between 0 and %d for the 'Preamp' field.", 256);
        return Refuse(IDC_PLAYER_PREAMP, text, false);
    }
    preamp_ = preamp;
    if (!bufferRead || buffer < 100 || buffer > 10000)
        return Refuse(IDC_PLAYER_BUFFER, "You must enter a value between 100 and 10000 for the 'Buffer length' field.", false);
    buffer_ = buffer;
    // The folder is checked only while WAV output is on; this refusal goes through ReportError,
    // not a warning box.
    if (wav_ && !IsWavFolder(folder_))
        return Refuse(IDC_PLAYER_FOLDER,
                      "The specified WAV output directory does not exist. Enter a directory that exists.", true);
    return true;
}

bool PlayerPage::Apply()
{
    Settings& s = theApp.settings;
    // The format fields, kept to put back should the engine refuse them.
    int32_t* const formatFields[] = {&s.sampleRate,  &s.interpolation,    &s.mixingMode, &s.preamp,
                                     &s.soundBufferLength, &s.sampleSize, &s.numberOfChannels, &s.apr,
                                     &s.useLowPassFilter, &s.useOldBre,   &s.surroundSound, &s.reverseStereo};
    // Snapshot of the twelve format settings, in formatFields order, for the rollback.
    int32_t before[12];
    for (int i = 0; i < 12; ++i) before[i] = *formatFields[i];
    MyToolBar& toolbar = theApp.mainWindow.Toolbar();
    PlaybackHooks& hooks = toolbar.Hooks();

    bool format = false;
    // format turns true only on a real change, so an unchanged format skips the engine
    // reconfiguration.
    auto store = [&format](int32_t& setting, int32_t value) {
        if (setting != value) {
            setting = value;
            format = true;
        }
    };
    store(s.sampleRate, rate_);
    store(s.interpolation, interpolation_);
    store(s.mixingMode, mode_);
    store(s.preamp, preamp_);
    store(s.soundBufferLength, buffer_);
    store(s.sampleSize, sampleSize_);
    store(s.numberOfChannels, stereo_ ? 2 : 1);
    store(s.apr, apr_);
    store(s.useLowPassFilter, lowPass_);
    store(s.useOldBre, oldAdpcm_);
    store(s.surroundSound, surround_);
    store(s.reverseStereo, reverse_);

    bool wav = false;
    // The folder is compared without regard to case, so a change of case alone does not count as a
    // WAV change.
    if ((s.outputToWav ? 1 : 0) != wav_ || (s.outputWithSound ? 1 : 0) != withSound_ ||
        lstrcmpiA(s.wavOutputDirectory, folder_) != 0) {
        s.outputToWav = wav_;
        s.outputWithSound = withSound_;
        lstrcpynA(s.wavOutputDirectory, folder_, sizeof(s.wavOutputDirectory));
        wav = true;
    }
    // The index is bounds-checked again; an index outside 0-6 selects Normal.
    const int32_t priority = kPriorities[priorityIndex_ >= 0 && priorityIndex_ < 7 ? priorityIndex_ : 3];
    // The priority goes straight to the engine and alone never stops the visualizer or plugin.
    if (priority != s.mixingThreadPriority) {
        s.mixingThreadPriority = priority;
        Tessiva_SetMixingThreadPriority(priority);
    }
    if (!format && !wav) return true;

    // The song-change flag is set while the visualizer and plugin stop, and its earlier value is
    // put back afterwards.
    const bool was = theApp.SetSongChange(true);
    hooks.StopVisualizer();
    hooks.StopPlugin();
    theApp.SetSongChange(was);

    if (wav) {
        toolbar.ShowSwitch(ID_SWITCH_WAV, s.outputToWav != 0);
        const bool previous = theApp.SetSongChange(true);
        toolbar.RunCommand(ID_SWITCH_WAV);
        theApp.SetSongChange(previous);
    }
    if (format) {
        // The preamp setting is multiplied by 4096 for the engine, for example 25 becomes 102400.
        Tessiva_SetPreAmp(static_cast<UINT>(s.preamp) * 4096u);
        TESSIVACONFIG old{};
        Tessiva_GetConfiguration(&old);
        TESSIVACONFIG config = old;
        config.uSampleRate = static_cast<uint32_t>(s.sampleRate);
        config.uBitsPerSample = static_cast<uint32_t>(s.sampleSize);
        config.uChannels = static_cast<uint32_t>(s.numberOfChannels);
        config.uMixingRoutine = s.mixingMode == 0 ? TESSIVA_MIX_INTEGER : TESSIVA_MIX_FLOAT;
        config.uInterpolation = static_cast<uint32_t>(s.interpolation);
        config.uBufferLength = static_cast<uint32_t>(s.soundBufferLength);
        config.uAPR = static_cast<uint32_t>(s.apr);
        // Only the low four option bits are replaced by the four flags; the other bits keep the
        // engine's current values.
        config.fMiscOptions = (old.fMiscOptions & ~0xFu) | (s.useLowPassFilter ? TESSIVA_OPT_ANALOG : 0u) |
                              (s.useOldBre ? TESSIVA_OPT_OLDBRR : 0u) | (s.surroundSound ? TESSIVA_OPT_SURROUND : 0u) |
                              (s.reverseStereo ? TESSIVA_OPT_REVERSE : 0u);
        if (!g_setter(&config)) {
            // Saved before the Stop and rollback calls can change it, and restored just before
            // ReportError.
            const DWORD error = GetLastError();
            // The song is stopped first when it is not already stopped.
            if (!theApp.player.IsStopped()) toolbar.RunCommand(ID_STOP);
            // The previous format goes back, in the settings and the engine, so
            // the next Play works.
            for (int i = 0; i < 12; ++i) *formatFields[i] = before[i];
            Tessiva_SetConfiguration(&old);
            Tessiva_SetPreAmp(static_cast<UINT>(s.preamp) * 4096u);
            // Reloads the working copies from the restored settings; the WAV settings stored above
            // stay changed.
            Load();
            SetLastError(error);
            ReportError(WindowObject::GetHandle(&theApp.mainWindow), false, "Failed to set the player configuration.");
        }
    }
    // Runs after success and after rollback alike, following the current settings.
    if (s.showVisualizer) hooks.StartVisualizer();
    if (s.useDurovoVudevizud) hooks.StartPlugin();
    return true;
}
