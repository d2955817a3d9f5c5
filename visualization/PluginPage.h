// The "Durovo Vudevizud" page of the configuration dialog (template 131):
// the plugins found in "Plugins" beside the program, their own Configure and
// About dialogs, the render thread's priority and the double-buffer flag.
// The dialog owns the page object for one run; the page window comes and
// goes as the tree selection moves, the working copies stay. The page owns
// a plugin host of its own for listing and for the plugins' dialogs; the
// main window's host is touched only by Apply.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "config/ConfigPage.h"
#include "visualization/PluginHost.h"

class PluginPage : public ConfigPage
{
public:
    static constexpr int kTemplate = 131;

    PluginPage();
    ~PluginPage() override;

    // Lists the plugins ("(none)" first; each library that loads, by its
    // name, or its file name when it gives none) and copies the settings
    // into the working copies.
    void Load() override;
    // Releases the page's plugin and reads the controls; always true.
    bool Validate() override;
    // Writes the working copies into the settings and acts on the changes
    // through the main window's host and the toolbar's switch. Always true.
    bool Apply() override;

    // The listed display and file names, and the selected file.
    const std::vector<std::string>& Names() const { return names_; }
    const std::vector<std::string>& Files() const { return files_; }
    const std::string& Selected() const { return selected_; }
    PluginHost& PageHost() { return host_; }

    LRESULT OnInitDialog(HWND window, HWND focus, LPARAM init) override;
    LRESULT OnCommand(HWND window, int identifier, HWND control, UINT code) override;
    LRESULT OnHelp(HWND window, HELPINFO* help) override;

private:
    bool IsNone(const std::string& file) const;
    void EnableButtons();
    void SelectionChanged();
    void RunDialog(bool configure);
    void LoadSelected();

    std::vector<std::string> names_;
    std::vector<std::string> files_;
    std::string selected_;
    int priorityIndex_;
    int doubleBuffer_;
    PluginHost host_;
};
