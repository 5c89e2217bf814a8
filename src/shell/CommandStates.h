#pragma once
#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kst {

// Everything the command-update rules read, gathered once per update from the sources, the
// recording control, the frame and the window (which panes exist). Subsystems that do not exist
// yet leave their terms at these defaults.
struct FrameConditions {
    int videoConfig = 2; // 0 none, 1 cameras, 2 files
    int menu = 128;      // the frame's menu resource: 128 full, 200, 201
    int sources = 1;     // N, the active-source count
    bool anyCamStarted = false, allCamStarted = false;
    bool anyRecording = false, allRecording = false, allPaused = false;
    bool armed = false;
    bool clockPresent = false, clockLost = false, videoLost = false;
    bool allTracking = true;
    bool remoteOn = false, recStarted = false, delayArmed = false;
    bool wizard = false, camInit = false, calibrating = false, analysis = false, overlayJob = false;
    bool experiment = false;
    int mode = 2; // experiment mode: 0 view sessions as recorded, 1 analyze, 2 add new sessions
    bool sessions = false;
    int play = 1;       // 0 playing, 1 stopped, 2 paused, 3 recording a file
    int startMode = 0;  // 0 immediately, 1 after a delay, 2 at an input event
    bool startInputHasLine = false;
    int trackingMode = 0;
    bool allFileSourcesOpen = false; // every in-use file source plays a file
    bool recordHeldBack = false;     // the experiments view holds recording back
    std::string equipment = "Morvane Zorbel";
    std::array<bool, 9> engine{}, recRunning{}, recordingActive{}, photometry{}, cameraInUse{}, fileInUse{},
        cameraRuns{}, waiting{};
    std::set<int> panes; // the panes the frame has, by id

    bool Waiting() const; // some active camera source waits for its timed start
    bool IdleAny() const { return !anyCamStarted && !anyRecording && !wizard; }
    bool IdleAll() const { return !allCamStarted && !allRecording && !wizard; }
    bool SourceFree(int i) const;
    bool Cameras() const { return videoConfig == 1; }
    bool Files() const { return videoConfig == 2; }
    bool HasPane(int id) const { return panes.count(id) != 0; }
};

// What a command's control shows: visibility first; a hidden control is not checked or enabled.
// hasCheck false: the rule says nothing about the check mark (the window keeps its own).
struct CommandState {
    bool visible = true;
    bool checked = false;
    bool enabled = true;
    bool hasCheck = false;
    std::string caption; // empty: the menu's own caption
    std::string tip;
    bool operator==(const CommandState& o) const
    {
        return visible == o.visible && (!visible || (checked == o.checked && enabled == o.enabled));
    }
};

// The command-update rules as data: each row names its command ids and three predicates over the
// conditions and the id's index within the row (the source index for per-source families). A
// command without a row is visible, unchecked and enabled. Later subsystems add their rows.
class CommandRules {
public:
    using Predicate = std::function<bool(const FrameConditions&, int index)>;
    struct Row {
        std::vector<int> ids;
        Predicate visible;         // null: always
        Predicate checked;         // null: no check mark of its own
        Predicate enabled;         // null: always
        std::function<void(const FrameConditions&, int index, CommandState&)> decorate; // captions
    };
    void Add(Row row);
    bool Has(int id) const { return index_.count(id) != 0; }
    CommandState Evaluate(int id, const FrameConditions& c) const;
    std::vector<int> Ids() const;

private:
    std::vector<Row> rows_;
    std::map<int, std::pair<size_t, int>> index_; // id -> row, index within the row
};

// The main frame's rules.
CommandRules& FrameCommandRules();

// A DVR button of source i's video pane (cmd::kViewArm ... cmd::kViewPause): Arm, Record and Stop
// follow the source's entries of the DVR menu; Pause is offered where Stop is and enabled while the
// source's recording is active.
CommandState VideoPaneDvrButtonState(const FrameConditions& c, int id, int source);

// "View trajectory for one session" (33300) of the sessions pane: a session of the current
// experiment is current and no overlay job runs; with cameras, not while armed, recording on every
// source, every camera started or the wizard open.
struct TrajectoryConditions {
    bool sessionCurrent = false;
    bool jobRunning = false;
};
bool IsTrajectoryEnabled(const FrameConditions& c, const TrajectoryConditions& t);

} // namespace kst
