#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "experiments/Descriptors.h"

namespace kst {

// major.minor.build of an experiment's files. New experiments are 4.1.4; the readers and writers
// branch on 4.1.1, 4.1.2, 4.1.3 and 4.1.4.
struct ExperimentVersion {
    uint8_t major = 4;
    uint8_t minor = 1;
    uint16_t build = 4;

    bool AtLeast(int ma, int mi, int bu) const
    {
        if (major != ma) return major > ma;
        if (minor != mi) return minor > mi;
        return build >= bu;
    }
    bool Is(int ma, int mi, int bu) const { return major == ma && minor == mi && build == bu; }
    std::string Text() const;
};

// Local date and time as the experiment file keeps it.
struct RecordTime {
    uint16_t year = 0, month = 0, day = 0, dayOfWeek = 0, hour = 0, minute = 0, second = 0;
};
RecordTime RecordTimeNow();

// The analysis time window (0:00:00 to 0:01:00 after construction).
struct TimeWindow {
    uint8_t valid = 1;
    int32_t startHours = 0, startMinutes = 0, startSeconds = 0;
    double startTime = 0.0;
    int32_t endHours = 0, endMinutes = 1, endSeconds = 0;
    double endTime = 60.0;

    void Recompute()
    {
        startTime = startHours * 3600.0 + startMinutes * 60.0 + startSeconds;
        endTime = endHours * 3600.0 + endMinutes * 60.0 + endSeconds;
    }
    // The six fields from whole seconds, then Recompute.
    void SetSeconds(int from, int to)
    {
        startHours = from / 3600;
        startMinutes = from / 60 % 60;
        startSeconds = from % 60;
        endHours = to / 3600;
        endMinutes = to / 60 % 60;
        endSeconds = to % 60;
        Recompute();
    }
};

// One session: one recording of one source, with its variable values and its file names (bare
// names inside the experiment folder or an overlay folder).
class KST_Trial {
public:
    KST_Trial() = default;
    KST_Trial(const KST_Trial&) = delete;
    KST_Trial& operator=(const KST_Trial&) = delete;

    // Every field; the descriptors are recreated through InitDescriptorsFrom.
    void CopyFrom(const KST_Trial& other);
    // Own variables and comments replaced by copies of other's (kinds 0 to 2 for variables).
    void InitDescriptorsFrom(const KST_Trial& other);
    // Appends "Session Comment 1" with an empty text.
    void AddDefaultComment();
    void DeleteDescriptors();

    // The session's data files could not be used: its scene file was read but does not fit the
    // live arena (flagA), or it could not be opened or written (writeFailed). The overlay job
    // sets them from its thread; the windows read them.
    bool DataFlagA() const { return dataFlagA_.load(std::memory_order_acquire); }
    void SetDataFlagA(bool on) { dataFlagA_.store(on, std::memory_order_release); }
    bool DataWriteFailed() const { return dataWriteFailed_.load(std::memory_order_acquire); }
    void SetDataWriteFailed(bool on) { dataWriteFailed_.store(on, std::memory_order_release); }
    void ClearDataFlags()
    {
        SetDataFlagA(false);
        SetDataWriteFailed(false);
    }

    int32_t id = -1;
    uint16_t source = 0;
    int32_t photometrySource = -1;
    RecordTime recorded;
    std::vector<std::unique_ptr<KST_BasicDescr>> variables;
    std::vector<std::unique_ptr<KST_CommentDescr>> comments;
    std::string videoFile, trackFile, photometryVideoFile, photometryTrackFile, dataFile, dataFile2;
    uint8_t included = 1;

private:
    std::atomic<bool> dataFlagA_{false};
    std::atomic<bool> dataWriteFailed_{false};
};

// A saved settings variant of an experiment; its folder is "Overlays/<id>/".
struct KST_Overlay {
    static constexpr size_t kNameLength = 40;
    static constexpr size_t kDescriptionLength = 200;

    int32_t id = -1;
    std::string name;
    std::string description;

    void SetId(int32_t i) { id = i; }
    void SetName(const std::string& n);
    void SetDescription(const std::string& d);
    void CopyTo(KST_Overlay& other) const;
};

// An analysis group: a name and the session indexes that joined it.
struct KST_Group {
    std::string name;
    std::vector<int32_t> sessions;
    std::vector<int32_t> results; // no operation fills it yet: HasGroupResults stays false
    void AddSession(int32_t index) { sessions.push_back(index); }
};

class KST_Experiment {
public:
    KST_Experiment() = default;
    KST_Experiment(const KST_Experiment&) = delete;
    KST_Experiment& operator=(const KST_Experiment&) = delete;

    bool IsVersion400() const { return version.Is(4, 0, 0); }
    bool IsVersion410() const { return version.Is(4, 1, 0); }
    bool IsVersion411() const { return version.Is(4, 1, 1); }
    // Major and minor compared each alone: 5.0.0 is not "at least 4.1".
    bool IsVersionAtLeast41() const { return version.major >= 4 && version.minor >= 1; }
    bool IsVersionAtLeast412() const { return version.AtLeast(4, 1, 2); }
    bool IsVersionAtLeast413() const { return version.AtLeast(4, 1, 3); }
    bool IsVersionAtLeast414() const { return version.AtLeast(4, 1, 4); }

    bool HasSessions() const { return !sessions.empty(); }
    bool HasPhotometrySessions() const;
    // Seconds, from the last record of the session's tracking file in either of its forms; -1.0 when
    // it cannot be read.
    double GetSessionDuration(int session, const std::string& experimentFolder) const;
    // Index in sessions of the session with that id, -1 when none has it.
    int FindSession(int32_t sessionId) const;

    void DeleteDescriptors() { descriptors.clear(); }
    void DeleteComments() { comments.clear(); }
    void DeleteSessionVariableDefs() { sessionVariableDefs.clear(); }
    void DeleteOverlays() { overlays.clear(); }
    void DeleteSessions() { sessions.clear(); }

    ExperimentVersion version;
    std::string name;
    int32_t id = -1;
    int32_t sessionCounter = 0;
    RecordTime created;
    uint8_t marked = 0;
    std::vector<std::unique_ptr<KST_BasicDescr>> descriptors;
    std::vector<std::unique_ptr<KST_CommentDescr>> comments;
    std::vector<std::unique_ptr<KST_BasicDescr>> sessionVariableDefs;
    std::vector<std::unique_ptr<KST_CommentDescr>> sessionCommentDefs;
    std::vector<std::unique_ptr<KST_Trial>> sessions;
    std::vector<KST_Overlay> overlays;
    std::vector<int32_t> sessionFieldKinds;
    std::vector<int32_t> descriptorKinds;
    int32_t groupingVariable = -1;
    std::array<int32_t, 9> lastSessionOfSource{};
    int32_t nextFileNumber = 1;
};

// A session's duration as the sessions grid shows it: "hh:mm:ss", or "N/A" for a negative duration.
std::string SessionDurationText(double seconds);

} // namespace kst
