// The file, DVR and sync-output items of the source window, and opening and closing the video file
// of a file source.
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers
#include "panes/CPropWndRec.h"
#include "panes/CVideoEditPane.h"

#include <QTreeWidget>

#include <mutex>

#include "engine/EngineServices.h"
#include "engine/SourceSlots.h"
#include "engine/playback/FileFrameReader.h"
#include "engine/playback/FrameOverlays.h"
#include "experiments/ExperimentList.h"
#include "foundation/SupportMail.h"
#include "foundation/UserPrompts.h"
#include "foundation/ui/CKSTCustomGridItem.h"
#include "foundation/ui/CKSTCustomSliderItem.h"
#include "foundation/ui/PropertyGrid.h"
#include "platform/NumberText.h"
#include "recording/SourceControl.h"
#include "shell/MainFrameCore.h"

namespace kst {

using namespace rec_item;

namespace {

// These numbers go to RewriteBlock after a change: kFileBlock after brightness or contrast,
// kDvrBlock after a DVR item, kSyncBlock after the pulse interval. A row handled under the wrong
// number would leave its own block unwritten.
constexpr uint16_t kFileBlock = 10008;
constexpr uint16_t kDvrBlock = 10009;
constexpr uint16_t kSyncBlock = 10041;
constexpr const char* kFileCheckCaption = "Ombrial";

// The folder the open dialog starts in: the last one chosen by any source, for the program run.
std::string& LastVideoFolder()
{
    // The reference lets OpenExperimentVideoFile assign the folder in place. It is empty until a
    // path with a slash has been picked.
    static std::string folder;
    return folder;
}

// A null item or a row of another type counts as unticked, so callers need no test of their own.
bool Checked(PropertyGridItem* item)
{
    auto* c = dynamic_cast<CKSTCustomCheckBoxItem*>(item);
    return c != nullptr && c->GetCheck();
}

// Falls back to 0 when the row is not an enum row.
int EnumOf(PropertyGridItem* item)
{
    auto* e = dynamic_cast<CKSTCustomEnumItem*>(item);
    return e != nullptr ? e->GetEnum() : 0;
}

// Red sits in the low byte, then green, then blue: (1, 255, 1) gives 1 + 65280 + 65536 = 130817,
// which is 0x01FF01. ChooseOverlayColor takes the dialog's answer apart in the same order, so the
// two must change together.
uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b)
{
    return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16);
}

// Both callers run this inside WithLock, right after changing the colour or corner of the file
// name. It does nothing when the overlay service is not a FrameOverlays.
void RerenderFileName(SourceEngine& e)
{
    if (auto* o = dynamic_cast<FrameOverlays*>(Services().overlays)) {
        o->UpdateFileNameOverlay(e);
    }
}

} // namespace

// ------------------------------------------------------------------ file items

void CPropWndRec::ShowFileItems(bool show)
{
    Show(kFileCategory, show);
    if (show) {
        if (PropertyGridItem* c = FindItem(kFileCategory)) {
            c->Expand();
        }
    }
    Show(kFileName, show);
    SourceEngine* e = Engine();
    // Only a file source has its brightness and contrast rows touched here. For any other source
    // they keep the visibility they had, even when show is false.
    if (e != nullptr && e->IsFileSource()) {
        Show(kFileBrightness, show);
        Show(kFileContrast, show);
    }
    // The close button goes grey on each call, whether or not a file is open. UpdateFileItems has
    // to run afterwards to enable it again for an open file.
    DisableCloseButton();
}

// Button 2 is the close button: OnFileItemChanged answers its press with CloseVideoFile.
void CPropWndRec::DisableCloseButton()
{
    if (auto* b = dynamic_cast<CKSTCustom3ButtonBoxItem*>(FindItem(kFileName))) {
        b->EnableButton(2, false);
    }
}

// Copies the engine's values into locals under the lock and fills the grid after the lock is
// released, so row updates do not hold up the engine's other users. Without a file reader both
// sliders show 1.0.
void CPropWndRec::UpdateFileItems()
{
    std::string path;
    bool open = false;
    float brightness = 1.0f, contrast = 1.0f;
    WithLock([&](SourceEngine& e) {
        // Both conditions count: a source that is no longer a file source shows an empty name even
        // if a path is still stored in its engine.
        open = e.IsFileSource() && !e.videoFilePath.empty();
        path = open ? e.videoFilePath : std::string();
        if (FileFrameReader* r = FileFrameReaderOf(e)) {
            brightness = r->Brightness();
            contrast = r->Contrast();
        }
    });
    SetText(kFileName, QString::fromStdString(path));
    if (auto* b = dynamic_cast<CKSTCustom3ButtonBoxItem*>(FindItem(kFileName))) {
        b->EnableButton(2, open);
    }
    SetSlider(kFileContrast, contrast);
    SetSlider(kFileBrightness, brightness);
}

void CPropWndRec::OnFileItemChanged(PropertyGridItem* item)
{
    switch (item->GetID()) {
    case kFileName:
        if (auto* b = dynamic_cast<CKSTCustom3ButtonBoxItem*>(item)) {
            // Buttons other than 1 and 2 are ignored. The case returns without rewriting
            // kFileBlock, which belongs to the brightness and contrast rows.
            if (b->GetPressedButton() == 1) {
                OpenVideoFile();
            } else if (b->GetPressedButton() == 2) {
                CloseVideoFile();
            }
        }
        return;
    case kFileBrightness:
    case kFileContrast: {
        auto* s = dynamic_cast<CKSTCustomSliderItem*>(item);
        // A row that is not a slider yields 1.0, the same value UpdateFileItems shows when there
        // is no reader.
        const float v = s != nullptr ? s->GetValue() : 1.0f;
        const bool brightness = item->GetID() == kFileBrightness;
        WithLock([&](SourceEngine& e) {
            if (FileFrameReader* r = FileFrameReaderOf(e)) {
                if (brightness) {
                    r->SetBrightness(v);
                } else {
                    r->SetContrast(v);
                }
                // The refresh is asked for under the same lock as the change, and only if there is
                // a reader whose picture could have changed.
                RequestFrameRefresh(e);
            }
        });
        RewriteBlock(kFileBlock, source_);
        return;
    }
    default: return;
    }
}

// ------------------------------------------------------------------ DVR items

void CPropWndRec::UpdateDvrItems()
{
    // The initial values are what the rows show if the function given to WithLock is not run. The
    // width of 0 then hides both corner rows, because they need at least 640.
    struct Values {
        bool avi = true, dvt = false, timecode = false, frameNumber = false, fileName = false;
        int timecodeCorner = 1, timecodeFormat = 1, fileNameCorner = 1, width = 0;
        uint8_t tc[3] = {1, 255, 1}, fn[3] = {1, 255, 1};
    } v;
    // All values are read under a single lock, so the rows show one consistent state and not a mix
    // of before and after a change made by another thread.
    WithLock([&](SourceEngine& e) {
        v.avi = e.IsOutputAvi();
        v.dvt = e.IsOutputDvt();
        v.timecode = e.IsTimecodeVisible();
        v.timecodeCorner = e.GetTimecodeLocation();
        v.timecodeFormat = e.GetTimecodeFormat();
        v.frameNumber = e.IsFrameNumberVisible();
        v.fileName = e.IsFileNameVisible();
        v.fileNameCorner = e.GetFileNameLocation();
        e.GetTimecodeColor(v.tc[0], v.tc[1], v.tc[2]);
        e.GetFileNameColor(v.fn[0], v.fn[1], v.fn[2]);
        v.width = e.GetFrameWidth();
    });
    SetCheck(kAviFile, v.avi);
    // The file name group and, further down, the timecode format row are visible only while AVI
    // output is on.
    Show(kFileNameGroup, v.avi);
    SetCheck(kDvtFile, v.dvt);
    SetCheck(kTimecodeInVideo, v.timecode);
    SetSwatch(kTimecodeInVideo, v.tc[0], v.tc[1], v.tc[2]);
    SetEnum(kTimecodeLocation, v.timecodeCorner);
    // The corner can be chosen only on frames at least 640 wide: 640 shows the row, 639 hides it.
    // The file name corner below follows the same limit.
    Show(kTimecodeLocation, v.width >= 640);
    SetEnum(kTimecodeFormat, v.timecodeFormat);
    Show(kTimecodeFormat, v.avi);
    SetCheck(kFrameNumber, v.frameNumber);
    // The frame number can be switched only while the timecode is visible. OnDvrItemChanged and
    // ShareDvrValue keep the same rule when the timecode box changes.
    Enable(kFrameNumber, v.timecode);
    SetCheck(kFileNameInVideo, v.fileName);
    SetSwatch(kFileNameInVideo, v.fn[0], v.fn[1], v.fn[2]);
    SetEnum(kFileNameLocation, v.fileNameCorner);
    Show(kFileNameLocation, v.width >= 640);
}

// Reads the current colour under the lock, asks the user without it, then stores the answer under
// a new lock. The caller, OnDvrItemChanged, rewrites the settings block afterwards.
void CPropWndRec::ChooseOverlayColor(uint32_t id)
{
    // Any id other than the timecode row is treated as the file name row, so callers may pass only
    // these two.
    const bool timecode = id == kTimecodeInVideo;
    uint8_t rgb[3] = {0, 0, 0};
    WithLock([&](SourceEngine& e) {
        if (timecode) {
            e.GetTimecodeColor(rgb[0], rgb[1], rgb[2]);
        } else {
            e.GetFileNameColor(rgb[0], rgb[1], rgb[2]);
        }
    });
    // The dialog runs without the engine lock: the frame thread goes on meanwhile.
    const std::optional<uint32_t> chosen = Prompts().AskColor(Rgb(rgb[0], rgb[1], rgb[2]));
    // A cancelled dialog leaves both the engine and the swatch as they were.
    if (!chosen) {
        return;
    }
    // Undoes the packing of Rgb: 0x01FF01 gives r = 1, g = 255, b = 1.
    const auto r = static_cast<uint8_t>(*chosen & 0xFF);
    const auto g = static_cast<uint8_t>((*chosen >> 8) & 0xFF);
    const auto b = static_cast<uint8_t>((*chosen >> 16) & 0xFF);
    WithLock([&](SourceEngine& e) {
        if (timecode) {
            e.SetTimecodeColor(r, g, b);
        } else {
            // The file name is drawn into an overlay of its own, which must be rendered again in
            // the new colour before the frame is refreshed.
            e.SetFileNameColor(r, g, b);
            RerenderFileName(e);
        }
        RequestFrameRefresh(e);
    });
    // The swatch is set from what the engine holds after the change, so it stays right even if the
    // setter adjusts the colour. The chosen colour stands in when there is no engine to read.
    uint8_t stored[3] = {r, g, b};
    WithLock([&](SourceEngine& e) {
        if (timecode) {
            e.GetTimecodeColor(stored[0], stored[1], stored[2]);
        } else {
            e.GetFileNameColor(stored[0], stored[1], stored[2]);
        }
    });
    SetSwatch(id, stored[0], stored[1], stored[2]);
}

// Each case stores the value under the engine lock and then breaks to the common RewriteBlock at
// the end, so a new case must break and not return or its setting will not reach the block.
void CPropWndRec::OnDvrItemChanged(PropertyGridItem* item)
{
    const uint32_t id = item->GetID();
    switch (id) {
    case kAviFile: {
        const bool on = Checked(item);
        WithLock([on](SourceEngine& e) { e.SetOutputAvi(on); });
        break;
    }
    case kDvtFile: {
        const bool on = Checked(item);
        WithLock([on](SourceEngine& e) { e.SetOutputDvt(on); });
        break;
    }
    case kFileNameInVideo:
    case kTimecodeInVideo: {
        auto* c = dynamic_cast<CKSTCustomColorCheckBoxItem*>(item);
        // A click on the swatch arrives as a change of the same row as the tick box. The flag
        // tells them apart and is cleared after the dialog; left set, the next tick would open the
        // colour dialog again.
        if (c != nullptr && c->WasColorClicked()) {
            ChooseOverlayColor(id);
            c->SetColorClicked(false);
            // Leaving here skips ShareDvrValue, so a colour applies to this source alone while the
            // tick boxes below are passed on to the other tracking sources.
            break;
        }
        const bool timecode = id == kTimecodeInVideo;
        const bool on = Checked(item);
        WithLock([&](SourceEngine& e) {
            if (timecode) {
                e.SetTimecodeVisible(on);
            } else {
                e.SetFileNameVisible(on);
            }
            RequestFrameRefresh(e);
        });
        if (timecode) {
            // Sharing starts after the lock above has been given back, because ShareDvrValue takes
            // the locks of the other engines one by one.
            Enable(kFrameNumber, on);
            ShareDvrValue(id, [](SourceEngine& e) { return e.IsTimecodeVisible(); },
                          [](SourceEngine& e, bool v) { e.SetTimecodeVisible(v); });
        } else {
            ShareDvrValue(id, [](SourceEngine& e) { return e.IsFileNameVisible(); },
                          [](SourceEngine& e, bool v) { e.SetFileNameVisible(v); });
        }
        break;
    }
    case kFileNameLocation: {
        const int corner = EnumOf(item);
        WithLock([corner](SourceEngine& e) {
            // The corner is part of the rendered file name overlay, so it is rendered again under
            // the same lock.
            e.SetFileNameLocation(corner);
            RerenderFileName(e);
        });
        break;
    }
    case kTimecodeLocation: {
        const int corner = EnumOf(item);
        WithLock([corner](SourceEngine& e) { e.SetTimecodeLocation(corner); });
        break;
    }
    case kTimecodeFormat: {
        const int format = EnumOf(item);
        WithLock([format](SourceEngine& e) {
            e.SetTimecodeFormat(format);
            RequestFrameRefresh(e);
        });
        ShareDvrFormat();
        break;
    }
    case kFrameNumber: {
        const bool on = Checked(item);
        WithLock([on](SourceEngine& e) {
            e.SetFrameNumberVisible(on);
            RequestFrameRefresh(e);
        });
        ShareDvrValue(id, [](SourceEngine& e) { return e.IsFrameNumberVisible(); },
                      [](SourceEngine& e, bool v) { e.SetFrameNumberVisible(v); });
        break;
    }
    default: break;
    }
    RewriteBlock(kDvrBlock, source_);
}

// One engine lock at a time: this source's value is read first, then every other source is set
// under its own lock.
void CPropWndRec::ShareDvrValue(uint32_t id, const std::function<bool(SourceEngine&)>& get,
                                const std::function<void(SourceEngine&, bool)>& set)
{
    // A source that is not allowed to track keeps its DVR values to itself. The loop below skips
    // such sources as receivers too.
    if (!IsTrackingSourceAllowed(source_)) {
        return;
    }
    bool value = false;
    // The value is read back from the engine and not taken from the tick box, so the others
    // receive what this source really holds.
    WithLock([&](SourceEngine& e) { value = get(e); });
    bool agree = true;
    bool first = value;
    bool firstKnown = false;
    for (int j = 0; j < kst::SourceCount && j < kMaxSources; ++j) {
        SourceEngine* e = EngineOf(j);
        if (e == nullptr || !IsTrackingSourceAllowed(j)) {
            continue;
        }
        bool now = false;
        {
            std::lock_guard<platform::RecursiveLock> lock(e->Lock());
            // A source that already holds the value is not set again, which saves it a needless
            // frame refresh.
            if (j != source_ && get(*e) != value) {
                set(*e, value);
                RequestFrameRefresh(*e);
            }
            // Read again after the set, also for this source, to learn whether the value was
            // really taken over. The agreement test below rests on it.
            now = get(*e);
        }
        if (j != source_) {
            // The other window is updated after that engine's lock is released, and even when its
            // engine already agreed, so a stale tick box is corrected as well.
            if (CPropWndRec* w = SourcePropertyWindow(j)) {
                w->SetCheck(id, value);
                if (id == kTimecodeInVideo) {
                    w->Enable(kFrameNumber, value);
                }
            }
        }
        // The first eligible source gives the reference. With sources 0, 1 and 2 reading back
        // true, true, false, the third differs from the first and agree becomes false.
        if (!firstKnown) {
            first = now;
            firstKnown = true;
        } else if (now != first) {
            agree = false;
        }
    }
    // The other sources' blocks are rewritten only when all eligible engines hold the same value.
    // This source is left out because OnDvrItemChanged rewrites its block itself.
    if (agree) {
        for (int j = 0; j < kst::SourceCount && j < kMaxSources; ++j) {
            if (j != source_ && EngineOf(j) != nullptr && IsTrackingSourceAllowed(j)) {
                RewriteBlock(kDvrBlock, j);
            }
        }
    }
}

// Passes the timecode format on like ShareDvrValue, but without the agreement test: each other
// source has its block rewritten as soon as it has been handled.
void CPropWndRec::ShareDvrFormat()
{
    if (!IsTrackingSourceAllowed(source_)) {
        return;
    }
    int format = 1;
    WithLock([&](SourceEngine& e) { format = e.GetTimecodeFormat(); });
    for (int j = 0; j < kst::SourceCount && j < kMaxSources; ++j) {
        SourceEngine* e = EngineOf(j);
        if (j == source_ || e == nullptr || !IsTrackingSourceAllowed(j)) {
            continue;
        }
        {
            std::lock_guard<platform::RecursiveLock> lock(e->Lock());
            if (e->GetTimecodeFormat() != format) {
                e->SetTimecodeFormat(format);
                RequestFrameRefresh(*e);
            }
        }
        if (CPropWndRec* w = SourcePropertyWindow(j)) {
            w->SetEnum(kTimecodeFormat, format);
        }
        RewriteBlock(kDvrBlock, j);
    }
}

// ------------------------------------------------------------------ sync output

void CPropWndRec::UpdateSyncItems()
{
    // The grid may have been built without this row, and then there is nothing to fill.
    if (FindItem(kFramesBetweenPulses) == nullptr) {
        return;
    }
    int frames = 1;
    WithLock([&](SourceEngine& e) { frames = e.GetSyncPulseIntervalAlt(); });
    SetSlider(kFramesBetweenPulses, static_cast<float>(frames));
}

void CPropWndRec::OnSyncIntervalChanged(PropertyGridItem* item)
{
    if (item->GetID() != kFramesBetweenPulses) {
        return;
    }
    auto* s = dynamic_cast<CKSTCustomSliderItem*>(item);
    // Adding 0.5 before the cut to int rounds to the nearest whole frame: 4.6 becomes 5 and 4.4
    // becomes 4. This works for values that are not negative.
    const int frames = s != nullptr ? static_cast<int>(s->GetValue() + 0.5f) : 1;
    // The setter belongs to the slot and not to the engine, so WithLock does not fit and the
    // engine's lock is taken by hand. It is released before the block is rewritten.
    if (VideoSourceSlot* slot = SourceSlots[static_cast<size_t>(source_)].get()) {
        SourceEngine* e = slot->Engine();
        std::lock_guard<platform::RecursiveLock> lock(e->Lock());
        slot->SetSyncPulseInterval2(frames);
    }
    RewriteBlock(kSyncBlock, source_);
}

// ------------------------------------------------------------------ opening and closing

ExperimentFileOpening OpenExperimentVideoFile(MainFrameCore& core, int source)
{
    // Refused means that no file was handed to the core, so a caller can leave its rows alone.
    // Closed means that a file was tried and not kept, so the rows must be cleared.
    KST_ExperimentList& experiments = ExperimentDb();
    // A negative index means that no experiment is selected. This is tested first because the
    // later checks ask about the current experiment.
    if (experiments.GetCurExperimentIndex() < 0) {
        Prompts().ShowMessage("To open video file please select an experiment and switch to\nAdd New Sessions mode.",
                              PromptButtons::Ok, PromptIcon::Warning);
        return ExperimentFileOpening::Refused;
    }
    const KST_Experiment* experiment = experiments.CurrentExperiment();
    // Concerns only an auxiliary camera source that does not track. A null experiment passes this
    // test, so the pointer is not followed without a check.
    if (!IsTrackingSource(source) && IsAuxiliaryCameraSource(source) && experiment != nullptr &&
        !experiment->IsVersionAtLeast414()) {
        Prompts().ShowMessage("Cannot add photometry to an old format experiment.\nPlease create a new experiment.",
                              PromptButtons::Ok, PromptIcon::Warning);
        return ExperimentFileOpening::Refused;
    }
    if (experiments.IsViewOrAnalyzeMode()) {
        Prompts().ShowMessage("To open video file please switch to Add New Sessions mode.", PromptButtons::Ok,
                              PromptIcon::Warning);
        return ExperimentFileOpening::Refused;
    }
    // The recording is stopped before the dialog appears, so it stays stopped even if the user
    // then cancels.
    if (core.Control().AreAllSourcesRecording()) {
        core.OnStopFile();
    }
    FileDialogRequest r;
    r.defaultExtension = "avi";
    r.filter = "All Video (*.avi;*.mpg;*.mp4;*.wmv;*.mpeg;)|*.avi;*.mpg;*.mp4;*.wmv;*.mpeg;|";
    r.folder = LastVideoFolder();
    r.overwritePrompt = false;
    const std::optional<std::string> path = Prompts().AskOpenFile(r);
    if (!path || path->empty()) {
        return ExperimentFileOpening::Refused;
    }
    // The trailing slash is kept: "/data/run/a.avi" gives "/data/run/". The folder is remembered
    // before the file is checked, so a rejected file still moves the starting folder.
    if (const size_t slash = path->find_last_of('/'); slash != std::string::npos) {
        LastVideoFolder() = path->substr(0, slash + 1);
    }
    const MainFrameCore::VideoFileCheck check = core.OpenSessionVideoFile(source, *path);
    // The boxes come once the engine lock is given back: the source's frame thread, the render
    // thread and the playback listener must not wait for the user.
    switch (check.result) {
    case MainFrameCore::VideoFileCheck::kUnreadable:
        Prompts().ShowMessage("Cannot read selected file. Please contact Morvane support at " +
                                  SupportMailAddress() + ".",
                              PromptButtons::Ok, PromptIcon::Warning, kFileCheckCaption);
        break;
    case MainFrameCore::VideoFileCheck::kFrameSize:
        Prompts().ShowMessage("C802 Cannot load this video file, since its frame parameters don't match frame size for "
                              "the selected experiment.",
                              PromptButtons::Ok, PromptIcon::Warning, kFileCheckCaption);
        break;
    case MainFrameCore::VideoFileCheck::kFrameRate:
        Prompts().ShowMessage(platform::FormatC("C803 Cannot load this video file, since its frame rate (%d fps) doesn't "
                                                "match frame rate for the selected experiment (%d fps).",
                                                check.fileRate, check.experimentRate),
                              PromptButtons::Ok, PromptIcon::Warning, kFileCheckCaption);
        break;
    case MainFrameCore::VideoFileCheck::kBackground:
        Prompts().ShowMessage("Cannot load this video file. The Master overlay of this experiment has background image "
                              "defined, and its frame parameters don't match frame size for this video file.",
                              PromptButtons::Ok, PromptIcon::Warning, kFileCheckCaption);
        break;
    case MainFrameCore::VideoFileCheck::kOpened: break;
    }
    // A recording of this program brings the settings it was made with; a refusal closes it again.
    const bool opened = check.result == MainFrameCore::VideoFileCheck::kOpened && core.ApplyOpenedFileSettings(source);
    // The jump to frame 1 waits until the file's settings have been applied, and is left out when
    // the file was not kept.
    if (opened) {
        SeekVideoToFrame(core, 1);
    }
    return opened ? ExperimentFileOpening::Opened : ExperimentFileOpening::Closed;
}

void CPropWndRec::OpenVideoFile()
{
    const ExperimentFileOpening outcome = OpenExperimentVideoFile(core_, source_);
    if (outcome == ExperimentFileOpening::Refused) {
        return;
    }
    // Runs for a closed file as well as an opened one, since both may have replaced what was open
    // before. After a failure the name and the close button are then cleared explicitly.
    UpdateFileItems();
    if (outcome == ExperimentFileOpening::Opened) {
        Show(kFileBrightness, true);
        Show(kFileContrast, true);
    } else {
        SetText(kFileName, QString());
        DisableCloseButton();
    }
    Redraw();
}

void CPropWndRec::CloseVideoFile()
{
    // With file sources, the View and Analyze modes do not let the user close a file by hand.
    // Other video configurations pass this test in any mode.
    if (VideoConfig == kConfigFiles && ExperimentDb().IsViewOrAnalyzeMode()) {
        Prompts().ShowMessage("Video files can only be closed manually in \"Add New Sessions\" mode", PromptButtons::Ok,
                              PromptIcon::Warning);
        return;
    }
    // The file is closed first and the rows follow, which leaves the pane as it is for a source
    // without a file: no name, no picture sliders and a grey close button.
    core_.CloseViewFile(source_);
    SetText(kFileName, QString());
    Show(kFileBrightness, false);
    Show(kFileContrast, false);
    DisableCloseButton();
    Redraw();
}

} // namespace kst
