#pragma once
#include <string>

namespace kst {

// What the settings readers and checks read of the running configuration (the source slots and
// their engines, the camera manager, the experiment list). The main frame installs the real one;
// tests use a stand-in. Source indexes passed in are always 0 <= source < GetActiveSourceCount().
class SettingsEnvironment {
public:
    virtual ~SettingsEnvironment() = default;

    virtual int GetActiveSourceCount() const = 0;
    virtual int GetFrameWidth(int source) const = 0;
    virtual int GetFrameHeight(int source) const = 0;
    virtual int GetFrameRate(int source) const = 0;
    virtual bool GetMotionMeasure(int source) const = 0;
    virtual bool IsLEDActive(int source, int led) const = 0;
    virtual bool IsMarkerActive(int source, int marker) const = 0;

    // Used by the compatibility checks only.
    virtual int GetTrackingMode() const = 0;
    virtual int GetMonochromeCameraCount() const = 0;
    virtual int GetVideoConfiguration() const = 0; // 0 none, 1 cameras, 2 files
    virtual bool IsApplyingOverlay() const = 0;
};

// Boxes the settings code shows (warning boxes carry the program's display name as caption).
class SettingsUserMessages {
public:
    virtual ~SettingsUserMessages() = default;
    virtual void ShowWarning(const std::string& text) = 0;
    virtual void ShowError(const std::string& text, const std::string& caption) = 0;
};

} // namespace kst
