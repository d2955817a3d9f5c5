#include "browse/FileList.h"

#include "app/Application.h"

FileList::FileList() : currentFolder_{}
{
    mapItems = 1;
}

bool FileList::CreateFileList(WindowObject* parentObject, bool shown)
{
    if (!CreateListView(parentObject, kFileListId)) return false;
    if (!shown) Show(false);
    return true;
}

bool FileList::Prepare(const char* folder)
{
    if (!SetIconList()) return false;
    LoadSettings();
    CreateColumns();
    CopyText(currentFolder_, sizeof(currentFolder_), folder);
    char column[50];
    CopyText(column, sizeof(column), GetSortColumn());
    SortBy(column, GetSortAscending());
    ResizeColumns(-1);
    SelectOnly(0);
    return true;
}
