#include "mainwindow/HtmlExport.h"

#include <commdlg.h>

#include <algorithm>
#include <cstring>

#include "app/Application.h"
#include "app/ShellServices.h"
#include "filter/TextNumbers.h"
#include "playlist/PlaylistView.h"

namespace {

constexpr const char* kHomePage = "http://www.orvane.example/velmora/";
constexpr int kHeaderTextSize = 50;   // header texts up to 49 characters
constexpr int kCellTextSize = 500;    // cells up to 499 characters

std::string TimeText(uint64_t seconds)
{
    char text[kTimeTextSize];
    FormatSeconds(static_cast<int32_t>(std::min<uint64_t>(seconds, INT32_MAX)), text);
    return text;
}

std::string ToUtf8(const std::string& ansi)
{
    if (ansi.empty()) return ansi;
    const int wide = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    if (wide <= 0) return ansi;
    std::wstring text(static_cast<size_t>(wide), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), &text[0], wide);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return ansi;
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, &utf8[0], bytes, nullptr, nullptr);
    return utf8;
}

// The name the page carries: the file name without folder and extension.
std::string PlaylistName(const char* path)
{
    std::string name = path ? path : "";
    const size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name.empty() ? std::string("Untitled") : name;
}

}  // namespace

std::string HtmlText(const std::string& ansi)
{
    std::string escaped;
    escaped.reserve(ansi.size());
    for (char c : ansi) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&#39;"; break;
        default: escaped.push_back(c);
        }
    }
    return ToUtf8(escaped);
}

std::string BuildHtmlPage(const HtmlPlaylist& playlist)
{
    const std::string name = HtmlText(playlist.name);
    const size_t rows = playlist.cells.size();
    const uint64_t average = rows ? playlist.totalSeconds / rows : 0;
    std::string page;
    auto line = [&page](const std::string& text) {
        page += text;
        page += "\r\n";
    };
    line("<html>");
    line("<head>");
    line("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">");
    line("<title>" + name + "</title>");
    line("</head>");
    line("<body>");
    line("<div align=\"center\"><h1>" + name + "</h1></div>");
    line("<big>Tracks in playlist: " + std::to_string(rows) + "</big><br>");
    line("<big>Playlist length: " + TimeText(playlist.totalSeconds) + "</big><br>");
    line("<big>Average track length: " + TimeText(average) + "</big><br>");
    line("<br>");
    line("<table width=\"100%\" cellspacing=\"0\" border=\"1\" cols=\"" + std::to_string(playlist.headers.size()) +
         "\">");
    line("<tr valign=\"top\">");
    for (const std::string& header : playlist.headers) line("<th align=\"left\">" + HtmlText(header) + "</th>");
    line("</tr>");
    for (const std::vector<std::string>& row : playlist.cells) {
        line("<tr valign=\"top\">");
        for (const std::string& cell : row) line("<td>" + HtmlText(cell) + "</td>");
        line("</tr>");
    }
    line("</table>");
    line("<br>");
    line("<div align=\"center\">");
    line("<small>Written by Velmora 3.0</small>");
    line("<br>");
    line(std::string("<small><a href=\"") + kHomePage + "\">" + kHomePage + "</a></small>");
    line("</div>");
    line("</body>");
    line("</html>");
    return page;
}

HtmlPlaylist CollectHtmlPlaylist(PlaylistView& view)
{
    HtmlPlaylist playlist;
    playlist.name = PlaylistName(view.Model().HasFileName() ? view.Model().GetFilePath() : "");
    const std::vector<int> order = view.DisplayOrder();
    for (int column : order) {
        char header[kHeaderTextSize] = {};
        view.GetColumnName(column, header, sizeof(header));
        playlist.headers.push_back(header);
    }
    const int rows = view.GetItemCount();
    playlist.cells.reserve(static_cast<size_t>(std::max(rows, 0)));
    for (int item = 0; item < rows; ++item) {
        const ListEntry* entry = view.GetEntryOfItem(item);
        std::vector<std::string> row;
        row.reserve(playlist.headers.size());
        for (const std::string& header : playlist.headers) {
            char cell[kCellTextSize] = {};
            if (entry) entry->GetColumnText(header.c_str(), cell, sizeof(cell));
            row.push_back(cell);
        }
        if (entry) {
            playlist.totalSeconds += static_cast<uint64_t>(std::max(entry->GetSongSeconds(), 0)) +
                                     static_cast<uint64_t>(std::max(entry->GetFadeSeconds(), 0));
        }
        playlist.cells.push_back(std::move(row));
    }
    return playlist;
}

bool WriteHtmlPage(const char* path, const HtmlPlaylist& playlist)
{
    char full[MAX_PATH];
    char* namePart = nullptr;
    const DWORD n = GetFullPathNameA(path, sizeof(full), full, &namePart);
    if (n == 0 || n >= sizeof(full) || !namePart || namePart == full) return false;
    const DWORD attributes = GetFileAttributesA(full);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) {
        return false;
    }
    const std::string folder(full, namePart);
    const std::string page = BuildHtmlPage(playlist);

    // The page goes to a file of its own beside the target and replaces it
    // only once every byte is written: a failed export keeps the old page.
    char temporary[MAX_PATH];
    if (!GetTempFileNameA(folder.c_str(), "vht", 0, temporary)) return false;
    HANDLE file = CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool ok = file != INVALID_HANDLE_VALUE;
    if (ok) {
        size_t done = 0;
        while (ok && done < page.size()) {
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(page.size() - done, 1u << 20));
            DWORD written = 0;
            ok = WriteFile(file, page.data() + done, chunk, &written, nullptr) && written == chunk;
            done += written;
        }
        ok = FlushFileBuffers(file) && ok;
        ok = CloseHandle(file) && ok;
    }
    if (ok) ok = MoveFileExA(temporary, full, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!ok) DeleteFileA(temporary);
    return ok;
}

void SaveAsHtml(HWND owner, PlaylistView& view)
{
    if (view.GetEntryCount() <= 0) return;
    const std::string name = PlaylistName(view.Model().HasFileName() ? view.Model().GetFilePath() : "");
    char path[MAX_PATH] = {};
    // A proposed name that does not fit is cut, its ".html" kept.
    const std::string proposed = name.substr(0, std::min<size_t>(name.size(), sizeof(path) - 6)) + ".html";
    lstrcpynA(path, proposed.c_str(), sizeof(path));

    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = "HTML Files (.HTML;.HTM)\0*.HTML;*.HTM\0All Files (*.*)\0*.*\0";
    dialog.lpstrFile = path;
    dialog.nMaxFile = sizeof(path);
    dialog.lpstrTitle = "Save As HTML";
    dialog.lpstrDefExt = "HTML";
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
    if (!GetSaveFileNameA(&dialog)) return;

    if (!WriteHtmlPage(path, CollectHtmlPlaylist(view))) {
        ReportError(owner, false, (std::string("Failed to create \"") + path + "\".").c_str());
    }
}
