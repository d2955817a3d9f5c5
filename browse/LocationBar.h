// The location bar (band 78 of MyReBar, window class "LocationBar"): a label,
// an "Up One Level" button and an extended combo box whose edit field shows
// the file list's folder and takes a typed one, and whose drop-down holds the
// last ten typed folders ("Folder histroy list"). Owned by the main window;
// its window is a child of the rebar.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include "framework/GdiObjects.h"
#include "framework/WindowObject.h"

class FileList;
class ReBar;

// The history's ten slots, oldest first; empty slots are empty strings.
using FolderHistory = char[10][MAX_PATH];

// A folder typed and entered goes into the first empty slot, or, when all
// are taken, slot 9 after the others moved down (slot 0 dropped). A folder
// already there (any letter case) is neither added nor moved. False when
// nothing changed.
bool AddToHistory(FolderHistory& history, const char* folder);
// Drops the slots whose path (an archive path: its archive file) no longer
// exists; the others move down and keep their order. True when any went.
bool PruneHistorySlots(FolderHistory& history);

class LocationBar : public WindowObject
{
public:
    static constexpr const char* kClassName = "LocationBar";
    static constexpr int kButtonBarId = 1;
    static constexpr int kComboId = 2;
    static constexpr int kUpCommand = 1;

    LocationBar();
    ~LocationBar() override;

    // Creates the bar as a child of the rebar, puts its band in and shows or
    // hides it by "Show location bar". False when any step fails.
    bool CreateLocationBar(ReBar& rebar, FileList& fileList);

    // Shows a folder as the current location (history row selected, or the
    // text in the field) and enables Up One Level unless it is empty.
    void SetLocation(const char* folder);
    // The drop-down: the non-empty slots from 9 down to 0 with their icons.
    void FillHistory();
    // Drops history slots whose path is gone; refills when any went.
    void PruneHistory();
    // The band: style, width and place from the settings.
    bool InsertBand();
    // The band's index, width and style into the settings.
    void SaveBand();
    // Shows or hides the band; a field that had the focus hands it to the
    // file list.
    void Show(bool flag) override;
    // Alt+L: the keyboard focus into the field.
    void FocusField();

    // What Enter in the field, a confirmed drop-down pick and the button do.
    void EnterTypedFolder();
    void OpenPickedFolder();
    void UpOneLevel();

    HWND Combo() const { return combo_; }
    HWND Edit() const { return edit_; }
    HWND ButtonBar() const { return buttons_; }
    bool IsDropDownOpen() const { return dropDownOpen_ != 0; }
    // The text in the edit field.
    void GetFieldText(char* buffer, int capacity) const;

    LRESULT Dispatch(HWND window, UINT message, WPARAM first, LPARAM second) override;
    bool OnCreate(HWND window, CREATESTRUCTA* create) override;
    LRESULT OnSize(HWND window, UINT type, int width, int height) override;
    LRESULT OnNotify(HWND window, int control, NMHDR* header) override;
    LRESULT OnCommand(HWND window, int identifier, HWND control, UINT code) override;
    LRESULT OnRButtonUp(HWND window, int x, int y, UINT keys) override;
    LRESULT OnDestroy(HWND window) override;

private:
    class Field;
    friend class Field;
    bool RegisterClass();
    void ReloadFileList();
    void ShowToolbarsMenu();
    void FieldFocusChanged(bool gained);
    int TextWidth(const char* text);

    ReBar* rebar_;
    FileList* fileList_;
    HWND label_;
    HWND buttons_;
    HWND combo_;
    HWND edit_;
    HIMAGELIST normalImages_;
    HIMAGELIST hotImages_;
    GdiObject<HFONT> font_;
    int dropDownOpen_;
    Field* field_;
};
