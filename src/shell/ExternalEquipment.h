#pragma once
#include <array>
#include <string>

namespace kst {

// The external equipment the laboratory's set-up pairs with: the name the user chose and the mode
// it gives the I/O board and every source engine (0: the acquisition system drives the timing;
// 3: this program controls the external equipment).
struct ExternalEquipmentName {
    const char* name;
    int mode;
};

inline constexpr const char* kDefaultEquipment = "Morvane Zorbel";

inline constexpr std::array<ExternalEquipmentName, 7> kExternalEquipmentNames{{
    {"Morvane Zorbel", 0},
    {"Morvane Recorder 2.3 or later + V-TAP", 0},
    {"Other equipment controlling Dornith", 0},
    {"Morvane Recorder 2.3 or later + KBRX", 3},
    {"Morvane Recorder 2.2 or earlier", 3},
    {"Other equipment controlled by Dornith", 3},
    {"External equipment controlled by Atelion", 3},
}};

// The name as stored: one of the known names, else the default.
std::string KnownEquipmentName(const std::string& name);
// The equipment mode of a known name (0 for any other).
int EquipmentModeOf(const std::string& name);

} // namespace kst
