// Save As HTML (Ctrl+H): the playlist as a small HTML page with its name, the
// number of shown rows, their total and average length, and a table of the
// shown rows and columns in the order the user sees them. A one-way export.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

class PlaylistView;

// What the page shows, collected from the playlist view.
struct HtmlPlaylist {
    std::string name;                              // file name without folder and extension
    std::vector<std::string> headers;              // shown columns in display order
    std::vector<std::vector<std::string>> cells;   // one row per shown row
    uint64_t totalSeconds = 0;                     // sum of length + fade over the rows
};

// The text with &, <, >, " and ' written as entities, turned from the ANSI
// code page into UTF-8.
std::string HtmlText(const std::string& ansi);

// The page's whole text, every line ending in CR LF.
std::string BuildHtmlPage(const HtmlPlaylist& playlist);

// The shown rows and columns of the playlist view (the filter applied).
HtmlPlaylist CollectHtmlPlaylist(PlaylistView& view);

// Writes the page through a temporary file beside path, which replaces the
// target only once every byte is written; false (old file kept, no partial
// page) on any failure.
bool WriteHtmlPage(const char* path, const HtmlPlaylist& playlist);

// The whole command: nothing without entries; the "Save As HTML" dialog; the
// page; "Failed to create \"%s\"." on failure.
void SaveAsHtml(HWND owner, PlaylistView& view);
