#pragma once
#include <string>

namespace kst {

class SettingsLoader;

// Writes the sources' settings as a binary settings file (the form of an overlay's .vqst) with the
// loader's families. Without a loader (no source opened yet) the file holds the factory settings of
// a records host of its own, as a new experiment's master overlay receives them. False when the
// file was not written completely.
bool WriteBinarySettingsFile(const std::string& path, SettingsLoader* loader);

} // namespace kst
