#pragma once
#include <string>

namespace kst {

// What the recording log lines read of one source.
struct RecordingLogSource {
    int kind = -1;              // the slot's source kind, -1 none
    bool writesVideo = false;   // "Output Avi"
    bool writesData = false;    // "Output Dvt"
    bool videoWriterOpen = false;
    bool sideFileOpen = false;
    std::string videoName;
    std::string dataName;
    int droppedFrames = 0;
    int peakQueue = 0;
};

class RecordingLogSources {
public:
    virtual ~RecordingLogSources() = default;
    virtual int ActiveSourceCount() const = 0;
    virtual RecordingLogSource Source(int index) const = 0;
};

// The recorders of the program's source slots, as the log lines read them.
class EngineLogSources final : public RecordingLogSources {
public:
    int ActiveSourceCount() const override;
    RecordingLogSource Source(int index) const override;
};

// Start mode of the start and stop conditions: 0 Rec button, 1 after a time period, 2 input event.
// source -1 logs every source. format holds one "%s" (the file name).
void LogRecordingStarted(const RecordingLogSources& sources, int startMode, int source, const char* code,
                         const char* format);
// format holds "%s", "%d", "%d": file name, dropped frames, peak queue use.
void LogRecordingStopped(const RecordingLogSources& sources, int source, const char* code, const char* format);

// The naming scheme of the next recording.
enum class RecordingNaming {
    kNone,                       // no names: nothing in use, unknown configuration, or refused
    kPhotometryOnlyRefused,      // file mode, the only source is the photometry video
    kSession,                    // one source
    kSessionForSource,           // one source of several
    kPhotometrySessionForSource,
    kSessionForAll,
    kPhotometrySessionForAll,
};
constexpr const char* kPhotometryOnlyText =
    "Cannnot record session with only photometry video present. Please load behavioral video as well.";

// videoConfig 1 cameras, 2 files; sourcesInUse the camera or file source count; withPhotometry: two
// sources in use, one of them of the photometry model; sourceIsPhotometry: the named source is.
RecordingNaming ChooseRecordingNaming(int videoConfig, int sourcesInUse, int source, bool withPhotometry,
                                      bool sourceIsPhotometry);

} // namespace kst
