#pragma once
#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <QPointF>
#include <QRect>
#include <QString>

#include <cstddef>
#include <vector>

#include "foundation/ui/CMorvPane.h"

class QAction;
class QMenu;

namespace kst {

class MainFrameCore;

// The view in which the tracks of the analysis groups are shown: a form holding one black frame
// (control 1143) and, beside it, one panel per group in the frame geometry it is handed with the
// tracks of the group's sessions in the time window; the group's name at the top or bottom left and
// the background follow the stored options (settings record 10091), which the four choices of its
// context menu (375) show checked.
class CGroupTrackView final : public QWidget {
public:
    static constexpr int kFrameControlId = 1143;
    static constexpr int kContextMenuResource = 375;
    static constexpr int kCmdNameTopLeft = 33309;
    static constexpr int kCmdNameBottomLeft = 33311;
    static constexpr int kCmdBlackBackground = 33371;
    static constexpr int kCmdWhiteBackground = 33372;

    CGroupTrackView(MainFrameCore* core, QWidget* parent = nullptr);
    ~CGroupTrackView() override;
    // The open group track view of the process (set by its pane), null when there is none.
    static CGroupTrackView* Current();
    static void SetCurrent(CGroupTrackView* view);

    // The sessions view hands the first source's frame here: the panels take its shape.
    void SetFrameSize(size_t byteSize, int width, int height);
    // The positions of each session of a group, in frame pixels.
    struct GroupTrack {
        QString name;
        std::vector<std::vector<QPointF>> sessions;
    };
    void SetGroupTracks(std::vector<GroupTrack> tracks);
    const std::vector<GroupTrack>& GroupTracks() const { return tracks_; }
    // Where group g's panel lies in the view, and a frame position in it.
    QRect PanelRect(int group) const;
    QPointF ToPanel(int group, const QPointF& framePoint) const;
    // The experiment windows' reset after the experiment went away: repainted empty.
    void Clear();

    // The context menu with its check marks as the command-state pass sets them. The view never
    // pops it up itself (its right-click does nothing) and its commands change nothing.
    QMenu* ContextMenu();
    void UpdateMenuState();
    QFrame* FrameControl() const { return frame_; }
    int Paints() const { return paints_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The stored options: name at the bottom, white background.
    std::pair<bool, bool> Options() const;
    MainFrameCore* core_;
    QFrame* frame_;
    QPointer<QMenu> menu_;
    int paints_ = 0;
    int frameWidth_ = 640, frameHeight_ = 480;
    std::vector<GroupTrack> tracks_;
};

// The dockable pane "Track Group View" (1013), made for the first source's frame geometry.
class CGroupTrackPane final : public CMorvPane {
public:
    static constexpr int kTypeId = 1013;
    CGroupTrackPane(MainFrameCore* core, size_t byteSize, int width, int height);
    ~CGroupTrackPane() override;
    QString GetTitle() const override { return QStringLiteral("Track Group View"); }
    QSize GetDefaultSize() const override { return QSize(600, 300); }
    QWidget* CreateChild(QWidget* parent) override;
    void SetView(QWidget* child) override;
    // The frame's refresh of every pane (the end of an overlay job among others) repaints the view.
    void OnUpdate(CMorvPane* sender, int hint, intptr_t object) override;
    CGroupTrackView* View() const { return view_.data(); }
    size_t ByteSize() const { return byteSize_; }
    int FrameWidth() const { return width_; }
    int FrameHeight() const { return height_; }

private:
    MainFrameCore* core_;
    size_t byteSize_;
    int width_, height_;
    QPointer<CGroupTrackView> view_;
};

// The pane's class for id 1013 in the frame's pane registry: a layout that holds the pane brings
// the group track view back.
void RegisterGroupTrackPane(MainFrameCore& core);

// The experiment windows' calls: when the view is open, the groups of the current experiment are
// rebuilt with its grouping variable, the view is handed the first source's frame and the groups'
// tracks, and repainted.
void RefreshGroupTrackView(MainFrameCore* core);
// When the view is open it is cleared and repainted.
void ClearGroupTrackView();

} // namespace kst
