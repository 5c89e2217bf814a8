// Opening a video file for a session of the current experiment, checked against that experiment.
#include <string>

#include "engine/SourceEngine.h"
#include "engine/playback/FileFrameReader.h"
#include "engine/playback/FrameThreads.h"
#include "experiments/ExperimentListAccess.h"
#include "foundation/MorvLog.h"
#include "recording/SourceControl.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFramePlayback.h"
#include "shell/MainFrameWindow.h"

namespace kst {

MainFrameCore::VideoFileCheck MainFrameCore::OpenSessionVideoFile(int source, const std::string& path)
{
    using Check = VideoFileCheck;
    Check check;
    if (source < 0 || source >= kMaxSources) {
        check.result = Check::kUnreadable;
        return check;
    }
    // What the experiment asks of its sessions' files: the program's frame size, and the source's
    // rate before this file replaces it (opening a file makes the source's rate the file's own).
    const int expectedWidth = frameWidth_, expectedHeight = frameHeight_;
    int expectedRate = 0;
    if (SourceEngine* e = EngineOf(source)) {
        platform::ScopedLock g(e->Lock());
        expectedRate = e->frameRate;
    }
    std::string error;
    const bool opened = OpenFileInSource(source, path, error, false);
    SourceEngine* e = EngineOf(source);
    if (e == nullptr) {
        check.result = Check::kUnreadable;
        return check;
    }
    {
        platform::ScopedLock g(e->Lock());
        if (!opened || !IsVideoFileOpened(*e)) {
            check.result = Check::kUnreadable;
        } else if (experiments_->HasSessions()) {
            if (e->GetFrameWidth() != expectedWidth || e->GetFrameHeight() != expectedHeight) {
                check.result = Check::kFrameSize;
            } else if (e->fileFrameRate != expectedRate) {
                check.result = Check::kFrameRate;
                check.fileRate = e->fileFrameRate;
                check.experimentRate = expectedRate;
            }
        } else if (control_->GetTrackingMode() == kTrackBody && e->GetUseBackground() && e->HasBackgroundImage() &&
                   (e->GetBackgroundWidth() != e->GetFrameWidth() || e->GetBackgroundHeight() != e->GetFrameHeight())) {
            check.result = Check::kBackground;
        }
        if (check.result != Check::kOpened) {
            // A refused file leaves the source without a file and without a stored path.
            playback_->Playback().CloseSourceFile(*e);
            e->CloseVideoFile(true);
            e->videoFilePath.clear();
            // The refused file takes its rate and size with it: the experiment's stay the source's.
            e->frameRate = expectedRate;
            e->SetNominalFrameRate(expectedRate);
            if (expectedWidth > 0 && expectedHeight > 0 &&
                (e->GetFrameWidth() != expectedWidth || e->GetFrameHeight() != expectedHeight)) {
                e->Resize(expectedWidth, expectedHeight, false);
            }
            if (VideoSourceSlot* slot = SourceSlots[static_cast<size_t>(source)].get()) {
                slot->width = expectedWidth;
                slot->height = expectedHeight;
            }
        }
    }
    switch (check.result) {
    case Check::kOpened: KST_LOG(0, "C108", "File %s opened for View %d", path.c_str(), source + 1); break;
    case Check::kUnreadable: KST_LOG(0, "C109", "File %s closed for View %d", path.c_str(), source + 1); break;
    case Check::kFrameSize:
        KST_LOG(0, "C802",
                "File %s closed for View %d. Cannot load this video file, since its frame parameters don't match frame "
                "size for the selected experiment.",
                path.c_str(), source + 1);
        break;
    case Check::kFrameRate:
        KST_LOG(0, "C803",
                "File %s closed for View %d. Cannot load this video file, since its frame rate (%d fps) doesn't match "
                "frame rate for the selected experiment (%d fps).",
                path.c_str(), source + 1, check.fileRate, check.experimentRate);
        break;
    case Check::kBackground: break;
    }
    window_->SourcesChanged();
    return check;
}

} // namespace kst
