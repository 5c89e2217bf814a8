#pragma once
#include <string>

namespace kst::platform {

// Full path of the running program file; empty when the system does not tell.
std::string ExecutablePath();
// Folder of the running program, ending with '/'; empty when unknown.
std::string ProgramFolder();
// Base name of the running program file without folder and extension.
std::string ExecutableBaseName();

// The per-user configuration folder of a program: $XDG_CONFIG_HOME (or $HOME/.config, HOME
// falling back to the account's home folder)
// + "Morvane/Config_" + name + "/", created with its parents when missing. The result is returned
// even when it could not be created (the later file access reports the failure). A '/' in name
// becomes '_', so the folder always lies directly inside "Morvane/".
std::string ConfigurationFolder(const std::string& name);

} // namespace kst::platform
