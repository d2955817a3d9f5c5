// The Playlist Properties dialog (template 107): the playlist's play mode
// with its lengths and fades, the play-end switches and the playlist's own
// skin. It works on copies and changes the playlist only on OK; Set As
// Default writes the settings instead. Run modally by PlaylistView.
#pragma once
#include <windows.h>

#include <cstdint>

#include "framework/WindowObject.h"
#include "playlist/PlaylistModel.h"

class PlaylistView;

// Times the dialog holds, in seconds: 0 up to the most whose milliseconds
// still fit 32 bits.
constexpr int32_t kMaxPropertySeconds = 2147483;
int32_t ClampPropertySeconds(int64_t seconds);
// The time a spin step leaves in an edit: the text's time plus the delta,
// held to 0..kMaxPropertySeconds.
int32_t StepPropertyTime(const char* text, int delta);

class PlaylistProperties : public WindowObject
{
public:
    static constexpr int kTemplate = 107;

    explicit PlaylistProperties(PlaylistView& view);

    LRESULT OnInitDialog(HWND window, HWND focus, LPARAM init) override;
    LRESULT OnCommand(HWND window, int identifier, HWND control, UINT code) override;
    LRESULT OnNotify(HWND window, int control, NMHDR* header) override;
    LRESULT OnHScroll(HWND window, HWND scrollBar, int request, int position) override;
    LRESULT OnDrawItem(HWND window, const DRAWITEMSTRUCT* item) override;
    LRESULT OnHelp(HWND window, HELPINFO* help) override;
    // OK: refuses an empty skin path and a skin that does not load.
    bool Validate() override;

private:
    void SetMode(PlayMode mode);
    void EnableSkinControls();
    void ReadTimeEdit(int edit);
    void Browse();
    void ChooseButtonColor(int button);
    void SetAsDefault();
    void Reset();
    void Store();
    int32_t* LengthOfMode();
    int32_t* FadeOfMode();
    bool Checked(int control) const;
    void Check(int control, int32_t on);
    COLORREF ButtonColor(int button) const;
    void SetButtonColor(int button, COLORREF color);

    PlaylistView& view_;
    PlayMode mode_;
    int32_t individualLength_;
    int32_t individualFade_;
    int32_t universalLength_;
    int32_t universalFade_;
    int filling_;
    COLORREF customColors_[16];
};
