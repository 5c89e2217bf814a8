#pragma once
#include <array>
#include <string>
#include <vector>

namespace kst {

// The main frame's command and pane ids (a pane's id is also the command that presents it).
namespace cmd {
// File menu.
constexpr int kLoadSettings = 32775;
constexpr int kSaveSettings = 32773;
constexpr int kSaveSettingsAs = 32774;
constexpr int kRestoreFactory = 32776;
constexpr int kExternalEquipment = 32830;
constexpr int kOpenVideoFile = 33410; // opens a video file in a file source and plays it
constexpr int kExit = 57665;
// DVR menu.
constexpr int kArm = 32812;
constexpr int kRecord = 32813;
constexpr int kPause = 32814;
constexpr int kStop = 32815;
constexpr int kRecordFile = 32938;
constexpr int kPlaybackFile = 32939;
constexpr int kPauseFile = 32940;
constexpr int kStopFile = 32941;
constexpr int kStartStopConditions = 33278;
// The DVR buttons of a video pane's toolbar; each acts on the pane's source.
constexpr int kViewArm = 33028;
constexpr int kViewRecord = 33029;
constexpr int kViewStop = 33030;
constexpr int kViewPause = 33031;
// Tracker menu.
constexpr int kObjectContour = 32820;
constexpr int kLed = 32821;
constexpr int kColorMarkers = 32822;
constexpr int kExtendedColorMarkers = 33272;
constexpr int kWizard = 32823;
// Tools menu.
constexpr int kResetCameras = 33015;
constexpr int kCloseVideoFiles = 33016;
constexpr int kDuplicateFromCameraFirst = 33223; // 33223-33230
constexpr int kDuplicateFromFileFirst = 33231;   // 33231-33238
// Window menu.
constexpr int kShrink = 32897;
constexpr int kTextBelowIcons = 46005;
constexpr int kCustomize = 46004;
constexpr int kThemeIcyGray = 46009;
constexpr int kThemeBlue = 46010;
constexpr int kThemeBlueVista = 46062;
constexpr int kResetLayout = 46011;
constexpr int kSaveLayoutToFile = 46012;
constexpr int kLoadLayoutFromFile = 46013;
constexpr int kApplyLayout1 = 46014;
constexpr int kApplyLayout2 = 46015;
constexpr int kSaveAsLayout1 = 46065;
constexpr int kSaveAsLayout2 = 46066;
constexpr int kHideTitleBars = 46067;
// Help menu.
constexpr int kUserManual = 32891;
constexpr int kAbout = 57664;
// File toolbar boxes and source buttons.
constexpr int kVideoSourceBox = 32992;
constexpr int kFileDataOrRetrack = 33014;
constexpr int kExistingOrNewData = 33353;
constexpr int kSaveSettings2 = 33365;
constexpr int kExtractor = 32973;
constexpr int kCameraButtonFirst = 33033; // 33033-33040
constexpr int kFileButtonFirst = 33041;   // 33041-33048
constexpr int kPhotoDevice = 33403;
// Single panes.
constexpr int kPaneEventStatistics = 913;
constexpr int kPaneGlobal = 914;
constexpr int kPaneEventCombinations = 915;
constexpr int kPaneExperiments = 1010;
constexpr int kPaneSessions = 1011;
constexpr int kPaneSingleTrack = 1012;
constexpr int kPaneGroupTrack = 1013;
constexpr int kPaneAnalysisGraph = 1014;
constexpr int kPaneInputEvents = 1015;
constexpr int kPaneAnalysisParameters = 1016;
constexpr int kPaneReport = 1017;
constexpr int kPanePhotometryGraph = 1018;
constexpr int kPane3DProperties = 33242;
constexpr int kPane3DView = 33244;
constexpr int kPaneBehaviorDefinitions = 33249;
constexpr int kPaneVideoEdit = 33253;
constexpr int kPaneBehaviorOccurrences = 33260;
constexpr int kPaneMessages = 46063;
} // namespace cmd

// The per-source families: eight ids each, the n-th for source n.
enum class SourceFamily { Video, Source, Tracking, Scene, ZoneSequences, TrackingEvents, CombinationEvents, Photometry };
constexpr int kSourceFamilyCount = 8;
using FamilyIds = std::array<int, 8>;
const FamilyIds& FamilyPaneIds(SourceFamily family);
// The tracker family alone has a pane for a ninth source (nine cameras); no View entry opens it,
// the tracking-mode commands present it as they do the others.
constexpr int kNinthTrackerPaneId = 255;
// The tracker pane of a source 0-8, 0 for another index.
int TrackerPaneId(int source);
// The family and source of a per-source id; false when the id belongs to no family.
bool FindSourceFamily(int id, SourceFamily& family, int& source);
constexpr FamilyIds kAllWindowsIds = {33049, 33050, 33051, 33052, 33053, 33054, 33055, 33056};
constexpr FamilyIds kSourceArmIds = {33146, 33151, 33157, 33162, 33171, 33176, 33181, 33186};
constexpr FamilyIds kSourceRecordIds = {33147, 33152, 33158, 33163, 33172, 33177, 33182, 33187};
constexpr FamilyIds kSourcePauseIds = {33148, 33154, 33159, 33164, 33173, 33178, 33183, 33188};
constexpr FamilyIds kSourceStopIds = {33149, 33155, 33160, 33165, 33174, 33179, 33184, 33189};

// A pane and the line the log gets when it is presented ("%d": the source number, 1 to 9).
struct PanePresentation {
    int id = 0;
    std::string caption; // the View-menu entry
    std::string code;    // empty: no log entry
    std::string text;
};
// The presentation of a single pane or a family member; false for an id that is neither.
bool FindPanePresentation(int id, PanePresentation& out);

// One command of the menus: its menu ("&File", "&View", ... or "&View/Source &1" for a
// submenu), its caption and tool tip. Separators are id 0.
struct FrameCommand {
    int id = 0;
    std::string menu;
    std::string caption;
    std::string tip;
};
// Every command of the main frame's menus in menu order.
const std::vector<FrameCommand>& FrameMenuCommands();
// The File toolbar's source buttons (no menu entries): cameras 1-8, the photometry device, files 1-8.
const std::vector<FrameCommand>& SourceButtonCommands();
// The accelerator table of the frame's menu: the keys of a command in Qt's portable key text.
struct FrameAccelerator {
    int id;
    const char* keys;
};
const std::vector<FrameAccelerator>& FrameAccelerators();

// The caption of a command id (empty when it has none).
std::string CommandCaption(int id);

} // namespace kst
