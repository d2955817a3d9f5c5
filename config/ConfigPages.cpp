/*
 * Maps a page index to a new page object, with the cases in the same order as the dialog's page
 * table.
 */
#include <memory>

#include "config/ConfigurationDialog.h"
#include "config/MiscPage.h"
#include "config/ProgramPage.h"
#include "config/ViewPage.h"
#include "playback/PlayerPage.h"
#include "skins/SkinPage.h"
#include "visualization/PluginPage.h"
#include "visualization/VisualizationPage.h"

std::unique_ptr<ConfigPage> MakeConfigPage(int index)
{
    switch (index) {
    case 0: return std::make_unique<ProgramPage>();
    case 1: return std::make_unique<PlayerPage>();
    case 2: return std::make_unique<ViewPage>();
    case 3: return std::make_unique<SkinPage>();
    case 4: return std::make_unique<VisualizationPage>();
    case 5: return std::make_unique<PluginPage>();
    case 6: return std::make_unique<MiscPage>();
    // Any index outside 0-6 gets a plain ConfigPage, so the factory never returns null.
    default: return std::make_unique<ConfigPage>();
    }
}
