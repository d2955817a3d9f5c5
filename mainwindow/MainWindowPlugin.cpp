// The main window's part of the visualization plugin: loading it, adapting
// it to the list area, the list area's menu items while it draws.
#include <cstdio>
#include <cstring>

#include "app/Application.h"
#include "app/ShellServices.h"
#include "config/ConfigurationDialog.h"
#include "mainwindow/MainWindow.h"
#include "resource.h"

namespace {

constexpr int kPluginPage = 5;
constexpr int kMenuDisable = 1;
constexpr int kMenuConfigure = 2;

// The render thread's priority from the setting; an unknown value is "Normal".
int UsablePriority(int32_t value)
{
    static const int kPriorities[] = {-15, -2, -1, 0, 1, 2, 15};
    for (int p : kPriorities) {
        if (p == value) return p;
    }
    return 0;
}

}  // namespace

void MainWindow::LoadPlugin()
{
    Settings& s = theApp.settings;
    plugin_.SetPriority(UsablePriority(s.durovoVudevizudThreadPriority));
    const bool chosen = s.durovoVudevizudPlugin[0] && _stricmp(s.durovoVudevizudPlugin, "(none)") != 0;
    if (chosen && !plugin_.Load(s.durovoVudevizudPlugin)) {
        char text[400];
        std::snprintf(text, sizeof(text), "Failed to load the Durovo Vudevizud plugin (%s).", s.durovoVudevizudPlugin);
        ReportError(handle, false, text);
    }
    toolbar_.ShowSwitch(ID_SWITCH_VUDEVIZUD, s.useDurovoVudevizud != 0);
    toolbar_.EnableButton(ID_SWITCH_VUDEVIZUD, chosen);
}

void MainWindow::UnloadPlugin() { plugin_.Unload(); }

void MainWindow::AdaptPlugin()
{
    if (theApp.settings.useDurovoVudevizud && plugin_.IsLoaded()) plugin_.ApplyParameters();
}

bool MainWindow::PluginDraws() const { return plugin_.IsRunning(); }

void MainWindow::AppendPluginItems(HMENU popup)
{
    if (!plugin_.IsRunning()) return;
    AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
    // Choices below any command number: the menu returns them to us.
    AppendMenuA(popup, MF_STRING, kMenuDisable, "&Disable");
    AppendMenuA(popup, MF_STRING, kMenuConfigure, "&Configure...");
}

bool MainWindow::RunPluginItem(int choice)
{
    switch (choice) {
    case kMenuDisable:
        theApp.settings.useDurovoVudevizud = 0;
        toolbar_.ShowSwitch(ID_SWITCH_VUDEVIZUD, false);
        toolbar_.RunCommand(ID_SWITCH_VUDEVIZUD);
        // Without a toolbar window the switch command cannot read the
        // setting back from a button: the plugin is stopped here then.
        if (plugin_.IsRunning()) plugin_.Stop();
        return true;
    case kMenuConfigure:
        RunConfiguration(handle, kPluginPage);  // it reports its own failure
        return true;
    default:
        return false;
    }
}
