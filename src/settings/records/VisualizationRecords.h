#pragma once
#include <array>
#include <cstdint>
#include <span>

namespace kst {

class SettingsBinaryReader;
class SettingsBinaryWriter;
class SettingsRecordSet;
class SettingsRecordWriter;
class SettingsTextReader;
class SettingsTextWriter;

// How a source's tracking result is drawn (its visualisation record and the engine flags behind
// it), as the settings records carry it.
struct VisualizationSettings {
    using Rgb = std::array<uint8_t, 3>;
    bool connectTrackPoints = true;
    bool showTrackPoints = false;
    bool wholeTrack = true;
    int trackPoints = 100;
    bool connections = false;
    bool showCG = true;
    int cgShape = 0; // 0..4
    int cgSize = 3;
    bool showAvCG = false;
    Rgb avCGColor{255, 255, 0};
    bool showWindow = false;
    Rgb windowColor{0, 0, 255};
    bool showNose = false;
    Rgb noseColor{255, 0, 0};
    bool showTail = false;
    Rgb tailColor{0, 255, 0};
    int noseTailSize = 3;
    bool showContour = false;
    bool fillContour = false;
    bool fillAll = false;
    bool fillAllSaved = false; // the copy the binary and record-set forms store
    Rgb fillAllColor{0, 255, 255};
    bool colorTrackByZone = false;
    // photometry visualisation
    bool heatMaps = false;
    bool autoY = true;
    float minY = 0.0f;
    float maxY = 1.0f;
};

// Where the visualisation records read and write the engine's settings. The main frame installs
// one that reaches the engines and the nine visualisation records; tests use a stand-in.
class VisualizationAccess {
public:
    virtual ~VisualizationAccess() = default;
    virtual int GetActiveSourceCount() const = 0;
    // False when the source has no engine.
    virtual bool Get(int source, VisualizationSettings& out) const = 0;
    virtual void Set(int source, const VisualizationSettings& v) = 0;
    // Held by the first source's record; setting them sets all nine.
    virtual float GetContourTransparency() const = 0;
    virtual float GetTrackTransparency() const = 0;
    virtual void SetTransparencies(float contour, float track) = 0;
    // Group track view: name at the bottom left (else top left), white background (else black).
    virtual bool GetGroupNameBottom() const = 0;
    virtual bool GetGroupWhiteBackground() const = 0;
    virtual void SetGroupViewOptions(bool nameBottom, bool whiteBackground) = 0;
    // The object-contour tracker's background image: true when w x h is the tracker's size and
    // the pixels (4 bytes each) were taken. Then the tracker is told whether it has a background.
    virtual bool LoadBackground(int source, int width, int height, std::span<const uint8_t> pixels) = 0;
    virtual void SetBackgroundPresent(int source, bool present) = 0;
};

// The visualisation records: 1019/1038, 1055, 1095, 1100 and 1091 (binary 10055, 10097, 10102,
// 10089), the photometry visualisation 10099, the group track view options 10091 and the
// background image 1036 of the record set.
class VisualizationRecords {
public:
    explicit VisualizationRecords(VisualizationAccess& access);

    void Register(SettingsTextReader& reader, SettingsTextWriter& writer);
    void Register(SettingsBinaryReader& reader, SettingsBinaryWriter& writer);
    void Register(SettingsRecordWriter& writer);

    // The first of 1019, 1038, 1055, 1095, 1100 that the set holds exactly once.
    void ApplyVisualisation(int source, const SettingsRecordSet& set);
    // Record 1036 when the set holds exactly one; its byte count must be width x height x 4.
    void ApplyBackgroundImage(int source, const SettingsRecordSet& set);

    // The fields a version carries, in the order of its text lines (1..24, see the record table).
    static std::span<const int> TextFields(int number);

private:
    class TextReaders;
    class TextWriters;
    class BinaryReaders;
    class BinaryWriters;
    class RecordWriters;

    VisualizationAccess& access_;
};

} // namespace kst
