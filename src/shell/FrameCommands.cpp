/*
 * Holds the frame's command tables and the searches over them. The per-source id arrays and the
 * two text tables feed both the menu list and the pane lookups, so a View entry and the
 * presentation of its pane share one caption. BuildMenus runs once, on the first FrameMenuCommands
 * call, and CommandCaption then searches its result. The single panes hold strings that are built
 * at program start, so the menus and presentations must not be asked for from another file's
 * static initializer.
 */
#include "shell/FrameCommands.h"

#include <algorithm>

namespace kst {

namespace {

// The position in each array is the zero-based source. The ids are not consecutive, so they must
// be looked up and not computed: the third Video pane is 922, while 904 + 1 is already the first
// Scene pane.
constexpr FamilyIds kVideoIds = {903, 904, 922, 923, 924, 925, 926, 927};
constexpr FamilyIds kSourceIds = {907, 908, 934, 935, 936, 937, 938, 939};
constexpr FamilyIds kTrackingIds = {901, 902, 916, 917, 918, 919, 920, 921};
constexpr FamilyIds kSceneIds = {905, 906, 928, 929, 930, 931, 932, 933};
constexpr FamilyIds kZoneSeqIds = {911, 912, 1003, 1004, 1005, 1006, 1007, 1008};
constexpr FamilyIds kEventIds = {909, 910, 940, 941, 942, 943, 944, 945};
constexpr FamilyIds kCombIds = {1020, 1021, 1022, 1023, 1024, 1025, 1026, 1027};
constexpr FamilyIds kPhotoIds = {1030, 1031, 1032, 1033, 1034, 1035, 1036, 1037};

// Plain character pointers let the family table be constexpr. One row serves all eight sources,
// since only the id differs between them; a %d in the text stays unfilled here.
struct FamilyText {
    SourceFamily family;
    const char* caption;
    const char* code;
    const char* text;
};
// In the order of each source's View submenu.
constexpr FamilyText kFamilyTexts[] = {
    {SourceFamily::Video, "&Video", "C120", "Video view for source %d presented"},
    {SourceFamily::Source, "&Source", "C121", "Properties for source %d presented"},
    {SourceFamily::Tracking, "&Tracking", "C171", "Tracker Properties for source %d presented"},
    {SourceFamily::Scene, "Sce&ne", "C122", "Area Properties for source %d presented"},
    {SourceFamily::ZoneSequences, "&Zone Sequences", "C190", "Properties for ZoneSequences for source %d presented"},
    {SourceFamily::TrackingEvents, "Tracking &Events", "C176", "Track Events properties for source %d presented"},
    {SourceFamily::CombinationEvents, "&Combination Events", "C230",
     "Combination Events properties for source %d presented"},
    {SourceFamily::Photometry, "Photo&metry Visualizations", "C244", "Photometry visualizations view presented"},
};

// The order here is the order of the entries below the source submenus in the View menu. An entry
// with an empty code, such as 33242, still gets its menu line but no log line.
const PanePresentation kSinglePanes[] = {
    {914, "&Global Configuration", "C193", "Video properties view presented"},
    {915, "Event &Combinations", "C119", "Event Combinations view presented"},
    {1015, "&Input Events", "C231", "Input events view presented"},
    {913, "Event &Statistics", "C177", "Event Statistics view presented"},
    {33242, "&3D Properties", "", ""},
    {33244, "3&D View", "C201", "3D data view presented"},
    {33253, "Video &Edit", "C207", "Video Edit view presented"},
    {33249, "Behavior Definitions", "C206", "Behavior Definitions view presented"},
    {33260, "Behavior Ocurrences", "C208", "Behavior occurrences view presented"},
    {1010, "E&xperiments", "C226", "Experiments view presented"},
    {1011, "&Sessions", "C227", "Trials view presented"},
    {1016, "&Analysis Parameters", "C242", "View with analysis parameters presented"},
    {1018, "P&hotometry Results Graph", "C245", "View with phtotometry graphs for (F - F0)/F0 presented"},
    {46063, "&Messages", "C123", "Messages view presented"},
};

// The order of the calls is the order of the menus and of their entries. Captions may repeat, as
// "&Record" does for the camera and the file command, so entries are told apart by id.
std::vector<FrameCommand> BuildMenus()
{
    std::vector<FrameCommand> m;
    // Takes the menu first for readability and reorders to the id-first layout of FrameCommand.
    // Without a tip the entry gets an empty one, and id 0 with an empty caption makes a separator.
    auto add = [&](const char* menu, int id, const char* caption, const char* tip = "") {
        m.push_back({id, menu, caption, tip});
    };
    const char* file = "&File";
    add(file, cmd::kOpenVideoFile, "&Open Video File...", "Open a video file in a file source and play it");
    add(file, 0, "");
    add(file, cmd::kLoadSettings, "&Load Settings ...", "Load settings from a file");
    add(file, cmd::kSaveSettings, "&Save Settings", "Save settings to file");
    add(file, cmd::kSaveSettingsAs, "Save Settings &As...", "Save the current settings in a file");
    add(file, cmd::kRestoreFactory, "&Restore Factory Settings", "Restore the factory settings");
    add(file, cmd::kExternalEquipment, "External E&quipment ...", "External equipment");
    add(file, 0, "");
    add(file, cmd::kExit, "E&xit", "Quit the application");

    const char* view = "&View";
    for (int s = 0; s < 8; ++s) {
        // The slash separates menu from submenu, and the shown number is one above the index: s =
        // 0 gives "&View/Source &1" and picks element 0 of every id array.
        const std::string sub = std::string(view) + "/Source &" + std::to_string(s + 1);
        for (const FamilyText& f : kFamilyTexts) {
            m.push_back({FamilyPaneIds(f.family)[static_cast<size_t>(s)], sub, f.caption, ""});
        }
        // Comes after the eight family entries, so each source submenu ends with it and has nine
        // entries.
        m.push_back({kAllWindowsIds[static_cast<size_t>(s)], sub, "All &Windows", ""});
    }
    add(view, 0, "");
    for (const PanePresentation& p : kSinglePanes) {
        m.push_back({p.id, view, p.caption, ""});
    }

    const char* dvr = "&DVR";
    add(dvr, cmd::kArm, "&Arm", "Automatically start recording on external signal");
    add(dvr, cmd::kRecord, "&Record", "Manually start recording");
    add(dvr, cmd::kPause, "&Pause", "Pause or resume recording");
    add(dvr, cmd::kStop, "&Stop", "Stop recording");
    add(dvr, cmd::kRecordFile, "&Record", "Start recording from file");
    add(dvr, cmd::kPlaybackFile, "Play&back", "Play back");
    add(dvr, cmd::kPauseFile, "&Pause", "Pause file");
    add(dvr, cmd::kStopFile, "&Stop", "Stop file");
    add(dvr, cmd::kStartStopConditions, "Start/Stop &Conditions", "Conditions to start and stop recordings from camera(s)");
    for (int s = 0; s < 8; ++s) {
        // The four ids of a source come from tables because their spacing is irregular: source 1
        // has 33146 to 33149, but source 2 has 33151, 33152, 33154 and 33155.
        const std::string sub = std::string(dvr) + "/Source &" + std::to_string(s + 1);
        const size_t i = static_cast<size_t>(s);
        m.push_back({kSourceArmIds[i], sub, "&Arm", ""});
        m.push_back({kSourceRecordIds[i], sub, "&Record", ""});
        m.push_back({kSourcePauseIds[i], sub, "&Pause", ""});
        m.push_back({kSourceStopIds[i], sub, "&Stop", ""});
    }

    const char* tracker = "T&racker";
    add(tracker, cmd::kObjectContour, "&Object Contour", "Start object contour tracking");
    add(tracker, cmd::kLed, "&LED", "Start tracking LEDs");
    add(tracker, cmd::kColorMarkers, "Color &Markers", "Start tracking color markers");
    add(tracker, cmd::kExtendedColorMarkers, "&Extended Color Markers", "Start extended tracking of color markers");
    add(tracker, cmd::kWizard, "&Wizard", "Tracking wizard");

    const char* tools = "&Tools";
    add(tools, cmd::kResetCameras, "Reset &Cameras", "Reset cameras");
    add(tools, cmd::kCloseVideoFiles, "Close Video &Files", "Close all video files");
    for (int s = 0; s < 8; ++s) {
        const std::string n = std::to_string(s + 1);
        // These ids are computed from the first one, so the eight must stay consecutive: camera 3
        // is 33223 + 2 = 33225. The file range starts at 33231, right after camera 8, so a ninth
        // camera would collide with file 1.
        m.push_back({cmd::kDuplicateFromCameraFirst + s, std::string(tools) + "/Duplicate All Settings from",
                     "Camera &" + n, "Duplicate all settings from Camera " + n});
    }
    for (int s = 0; s < 8; ++s) {
        const std::string n = std::to_string(s + 1);
        m.push_back({cmd::kDuplicateFromFileFirst + s, std::string(tools) + "/Duplicate All Settings from",
                     "File &" + n, "Duplicate all settings from File " + n});
    }

    const char* window = "&Window";
    add(window, cmd::kShrink, "&Shrink", "");
    add(window, cmd::kCustomize, "Customize...", "");
    add(window, cmd::kTextBelowIcons, "&Text Below Toolbar Icons", "Text Below Toolbar Icons");
    add(window, cmd::kHideTitleBars, "Hide Window Title Bars", "");
    add(window, 0, "");
    add(window, cmd::kThemeIcyGray, "Icy Gray", "");
    add(window, cmd::kThemeBlue, "Morvane Blue", "");
    add(window, cmd::kThemeBlueVista, "Morvane Blue Vista", "");
    add(window, 0, "");
    add(window, cmd::kResetLayout, "Reset to Default Layout", "");
    add(window, cmd::kSaveLayoutToFile, "Save Layout to File...", "");
    add(window, cmd::kLoadLayoutFromFile, "Load Layout From File...", "");
    add(window, cmd::kApplyLayout1, "Apply Layout 1", "");
    add(window, cmd::kApplyLayout2, "Apply Layout 2", "");
    add(window, cmd::kSaveAsLayout1, "Save As Layout 1", "");
    add(window, cmd::kSaveAsLayout2, "Save As Layout 2", "");

    const char* help = "&Help";
    add(help, cmd::kUserManual, "User &Manual", "");
    add(help, cmd::kAbout, "&About Ombrial...", "");
    return m;
}

} // namespace

// The switch has no default, so a compiler that checks enum switches can point out a family added
// without a case. Photometry leaves the switch and shares the final return, which also answers a
// value outside the enumeration.
const FamilyIds& FamilyPaneIds(SourceFamily family)
{
    switch (family) {
    case SourceFamily::Video: return kVideoIds;
    case SourceFamily::Source: return kSourceIds;
    case SourceFamily::Tracking: return kTrackingIds;
    case SourceFamily::Scene: return kSceneIds;
    case SourceFamily::ZoneSequences: return kZoneSeqIds;
    case SourceFamily::TrackingEvents: return kEventIds;
    case SourceFamily::CombinationEvents: return kCombIds;
    case SourceFamily::Photometry: break;
    }
    return kPhotoIds;
}

// Index 0 gives 901 and 7 gives 921; index 8 gives the separate ninth pane, 255. A negative index
// or one above 8 gives 0, which is no pane id.
int TrackerPaneId(int source)
{
    if (source >= 0 && source < kSourceFamilyCount) {
        return kTrackingIds[static_cast<size_t>(source)];
    }
    return source == kSourceFamilyCount ? kNinthTrackerPaneId : 0;
}

// The source is returned zero-based: 917 gives Tracking and 3, the fourth source. On false both
// outputs keep what the caller had in them.
bool FindSourceFamily(int id, SourceFamily& family, int& source)
{
    // The ninth tracker pane is in no family array, so it is tested before the search and reported
    // as index 8. That index is past the end of a FamilyIds array; TrackerPaneId accepts it.
    if (id == kNinthTrackerPaneId) {
        family = SourceFamily::Tracking;
        source = kSourceFamilyCount;
        return true;
    }
    for (const FamilyText& f : kFamilyTexts) {
        const FamilyIds& ids = FamilyPaneIds(f.family);
        const auto it = std::find(ids.begin(), ids.end(), id);
        if (it != ids.end()) {
            family = f.family;
            source = static_cast<int>(it - ids.begin());
            return true;
        }
    }
    return false;
}

// Single panes are tried first, then the families. On false, out is left unchanged.
bool FindPanePresentation(int id, PanePresentation& out)
{
    for (const PanePresentation& p : kSinglePanes) {
        if (p.id == id) {
            out = p;
            return true;
        }
    }
    SourceFamily family{};
    int source = 0;
    if (!FindSourceFamily(id, family, source)) {
        return false;
    }
    for (const FamilyText& f : kFamilyTexts) {
        if (f.family == family) {
            // The id asked for is kept, so pane 255 gets the Tracking caption and text under its
            // own id. The source found above is not put into the text; replacing %d, with the
            // index plus one, is left to the caller.
            out = {id, f.caption, f.code, f.text};
            return true;
        }
    }
    return false;
}

const std::vector<FrameCommand>& FrameMenuCommands()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // The language guarantees a single build even when threads make the first call together.
    static const std::vector<FrameCommand> menus = BuildMenus();
    return menus;
}

const std::vector<FrameCommand>& SourceButtonCommands()
{
    static const std::vector<FrameCommand> buttons = [] {
        std::vector<FrameCommand> b;
        for (int s = 0; s < 8; ++s) {
            const std::string n = std::to_string(s + 1);
            b.push_back({cmd::kCameraButtonFirst + s, "", "Video Camera " + n, "Video Camera " + n});
            // Places the photo device right after camera 2, so the list index is not the source
            // number: camera 3 is entry 3, camera 8 entry 8 and file 1 entry 9.
            if (s == 1) {
                b.push_back({cmd::kPhotoDevice, "", "Photo Device", "Photo Device"});
            }
        }
        for (int s = 0; s < 8; ++s) {
            const std::string n = std::to_string(s + 1);
            b.push_back({cmd::kFileButtonFirst + s, "", "Video File " + n, "Video File " + n});
        }
        return b;
    }();
    return buttons;
}

// Keys are tied to command ids, not to menu entries: 57607 has a key but no entry in BuildMenus.
const std::vector<FrameAccelerator>& FrameAccelerators()
{
    // Ctrl+O opens a video: the frame has no documents of its own to open.
    static const std::vector<FrameAccelerator> table = {
        {cmd::kOpenVideoFile, "Ctrl+O"}, {cmd::kHideTitleBars, "Ctrl+T"},   {57607, "Ctrl+P"},
        {cmd::kUserManual, "F1"},        {cmd::kExit, "Alt+F4"},           {cmd::kSaveSettings, "Ctrl+S"},
        {cmd::kSaveSettingsAs, "Ctrl+A"}, {cmd::kLoadSettings, "Ctrl+L"},
    };
    return table;
}

// Returns the caption of the first menu entry with this id, with its & marks and dots as stored.
// Toolbar source buttons are not searched, so their ids give an empty string, as does 0, which
// meets a separator first.
std::string CommandCaption(int id)
{
    for (const FrameCommand& c : FrameMenuCommands()) {
        if (c.id == id) {
            return c.caption;
        }
    }
    return {};
}

} // namespace kst
