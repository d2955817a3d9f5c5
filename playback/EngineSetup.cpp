#include "playback/EngineSetup.h"

#include "app/Settings.h"

void ConfigureEngine(const Settings&)
{
}
