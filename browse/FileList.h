// The file list (control 15): the left list pane, which will browse drives,
// folders and archives. For now it shows its columns and keeps the folder it
// was last in.
#pragma once
#include <windows.h>

#include "listctl/MyListView.h"

class FileList : public MyListView
{
public:
    FileList();

    // Creates the control (control 15) and hides it unless shown is set.
    bool CreateFileList(WindowObject* parentObject, bool shown);
    // The start of the view: icon list (false when it cannot be made), stored
    // settings and columns, the folder, sorted and sized, first row selected.
    bool Prepare(const char* folder);

    const char* GetCurrentFolder() const { return currentFolder_; }

private:
    char currentFolder_[MAX_PATH];
};
