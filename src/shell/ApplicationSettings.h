#pragma once
#include <optional>
#include <string>

namespace kst {

// The installation's settings of the program (not a settings file): values kept between runs, such
// as the external equipment the laboratory uses. The window installs the store of the desktop
// (its per-user configuration); without one nothing is read or kept.
class ApplicationSettings {
public:
    virtual ~ApplicationSettings() = default;
    // The value stored under key, nothing when none is.
    virtual std::optional<std::string> Read(const std::string& key) = 0;
    virtual void Write(const std::string& key, const std::string& value) = 0;
};

// The key of the external equipment's name.
inline constexpr const char* kEquipmentSettingKey = "Settings/ExternalEquipment";

} // namespace kst
