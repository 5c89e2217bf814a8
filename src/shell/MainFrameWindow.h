#pragma once
#include <set>
#include <string>

namespace kst {

// What the main-frame core asks of its window: pane refreshes and the status bar. The window
// implements it over its panes; a driver without windows keeps these defaults, which have nothing
// to refresh. Message boxes and file dialogs go through UserPrompts, not through here.
// Every call comes on the user-interface thread.
class MainFrameWindow {
public:
    virtual ~MainFrameWindow() = default;

    // The source's panes lost their items (events, combinations, sequences, arena, connections).
    virtual void ClearSourcePanes(int /*source*/) {}
    // The global combination, input-event and event-statistics panes lost their items.
    virtual void ClearGlobalPanes() {}
    // The source's video view redraws its arena layer.
    virtual void RedrawSourceView(int /*source*/) {}
    // A recording starts or the sources arm: every video view drops its selected shape and the
    // gesture under way, every scene window its grid selection.
    virtual void ClearShapeSelections() {}
    // The property windows of the source and the global ones rebuild from the sources.
    virtual void RefreshPanes(int /*source*/) {}
    // The analysis elements were rebuilt or emptied: the analysis windows' selections name none of
    // them any more.
    virtual void ResetAnalysisSelections() {}
    virtual bool IsVideoViewShown(int /*source*/) const { return false; }
    // The wide text pane of the status bar.
    virtual void SetStatusText(const std::string& /*text*/) {}
    // The sources, their files or their recording changed: the status bar and the command states
    // follow.
    virtual void SourcesChanged() {}
    // The frame size changed (the status bar's frame-size pane shows it).
    virtual void FrameSizeChanged(int /*width*/, int /*height*/) {}
    // The panes the window has, by id (the command-update rules check them).
    virtual void CollectPanes(std::set<int>& /*panes*/) const {}
    // Presents a pane by id (shown, or created), with the pane's "presented" log line.
    virtual void PresentPane(int /*id*/) {}
    // Closes the pane of that id when it exists.
    virtual void ClosePane(int /*id*/) {}
    // The default layout of the video configuration now in force.
    virtual void ResetWindowLayout() {}
    // A camera was switched on or off with photometry present: the photometry graph starts again,
    // computing only when the photometry source has zones to measure.
    virtual void RestartPhotometryGraph(bool /*computing*/) {}
    // The core asks the window to close (a close that waited for the recordings to stop).
    virtual void CloseWindow() {}
};

} // namespace kst
