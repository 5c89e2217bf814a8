/*
 * Turns what is known of each source slot into recording log lines, and picks the naming scheme
 * for the next recording. The start and stop functions take a snapshot of a slot through
 * RecordingLogSources, choose the file name to report and pass it with the caller's code and
 * format to MorvLog. The naming choice is separate: it depends on its arguments alone and logs
 * nothing.
 */
#include "shell/RecordingLog.h"

#include "foundation/MorvLog.h"

namespace kst {

namespace {

// The formats come from the fixed table of recording messages, never from outside input.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
void LogName(const char* code, const char* format, const std::string& name)
{
    MorvLog::Instance().LogAt("MainFrm", __LINE__, 0, code, format, name.c_str());
}

// The arguments go out as name, dropped, peak, so format must take them in that order; the format
// warnings are off here, and a mismatch would compile silently.
void LogStop(const char* code, const char* format, const std::string& name, int dropped, int peak)
{
    MorvLog::Instance().LogAt("MainFrm", __LINE__, 0, code, format, name.c_str(), dropped, peak);
}
#pragma GCC diagnostic pop

void LogStartOf(const RecordingLogSource& s, int startMode, const char* code, const char* format)
{
    if (s.kind == -1) {
        return;
    }
    // Mode 0 goes by what is open now and logs one name at most, the video's first. Mode 1 goes by
    // the chosen outputs, so a source writing both gives two lines. Mode 2 logs nothing.
    if (startMode == 0) {
        if (s.videoWriterOpen) {
            LogName(code, format, s.videoName);
        } else if (s.sideFileOpen) {
            LogName(code, format, s.dataName);
        }
    } else if (startMode == 1) {
        if (s.writesVideo) {
            LogName(code, format, s.videoName);
        }
        if (s.writesData) {
            LogName(code, format, s.dataName);
        }
    }
}

} // namespace

void LogRecordingStarted(const RecordingLogSources& sources, int startMode, int source, const char* code,
                         const char* format)
{
    if (source >= 0) {
        LogStartOf(sources.Source(source), startMode, code, format);
        return;
    }
    for (int i = 0; i < sources.ActiveSourceCount(); ++i) {
        LogStartOf(sources.Source(i), startMode, code, format);
    }
}

void LogRecordingStopped(const RecordingLogSources& sources, int source, const char* code, const char* format)
{
    // The index is used as it comes: -1 does not mean every source here, unlike at the start.
    const RecordingLogSource s = sources.Source(source);
    if (s.kind == -1) {
        return;
    }
    if (s.writesVideo) {
        LogStop(code, format, s.videoName, s.droppedFrames, s.peakQueue);
    } else if (s.writesData) {
        LogStop(code, format, s.dataName, s.droppedFrames, s.peakQueue);
    }
}

RecordingNaming ChooseRecordingNaming(int videoConfig, int n, int source, bool withPhotometry, bool sourceIsPhotometry)
{
    if (videoConfig == 1) {
        if (n == 1) {
            return RecordingNaming::kSession;
        }
        if (n >= 2) {
            // Three cameras with source 2 and photometry give kPhotometrySessionForSource; with
            // source -1, kPhotometrySessionForAll.
            if (source >= 0) {
                return withPhotometry ? RecordingNaming::kPhotometrySessionForSource
                                      : RecordingNaming::kSessionForSource;
            }
            return withPhotometry ? RecordingNaming::kPhotometrySessionForAll : RecordingNaming::kSessionForAll;
        }
        return RecordingNaming::kNone;
    }
    // With files, source is not consulted, so no per-source scheme comes out.
    if (videoConfig == 2) {
        if (n == 1) {
            return sourceIsPhotometry ? RecordingNaming::kPhotometryOnlyRefused : RecordingNaming::kSession;
        }
        return withPhotometry ? RecordingNaming::kPhotometrySessionForAll : RecordingNaming::kSessionForAll;
    }
    return RecordingNaming::kNone;
}

} // namespace kst
