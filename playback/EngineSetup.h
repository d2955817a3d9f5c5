// Hands the stored mixing settings to the engine library at start-up.
#pragma once

class Settings;

void ConfigureEngine(const Settings& settings);
