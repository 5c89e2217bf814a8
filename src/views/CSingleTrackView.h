#pragma once
#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/ui/CMorvPane.h"

namespace kst {

class CMorvMainFrame;
class MainFrameCore;

// The track view of one session: it keeps a frame geometry (byte size at 4 bytes per pixel, width,
// height), a track image buffer, a track index and a flag, and paints through an off-screen buffer
// of its client size. Nothing draws a track into it yet, so its face stays black.
class CSingleTrackView final : public QWidget {
public:
    explicit CSingleTrackView(QWidget* parent = nullptr);
    ~CSingleTrackView() override;
    // The open track view of the process (set by its pane), null when there is none.
    static CSingleTrackView* Current();
    static void SetCurrent(CSingleTrackView* view);

    void SetTrackImageSize(size_t byteSize, int width, int height);
    // Frees the track image, the index becomes -1 and the flag is cleared.
    void ClearTrack();
    // The experiment windows' reset: no geometry, no track, repainted.
    void Reset();

    size_t ByteSize() const { return byteSize_; }
    int TrackWidth() const { return width_; }
    int TrackHeight() const { return height_; }
    bool HasTrackImage() const { return track_ != nullptr; }
    int TrackIndex() const { return trackIndex_; }
    bool Flag() const { return flag_; }
    int Paints() const { return paints_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    size_t byteSize_ = 0;
    int width_ = 0, height_ = 0;
    std::unique_ptr<uint8_t[]> track_;
    int trackIndex_ = -1;
    bool flag_ = false;
    int paints_ = 0;
};

// The dockable pane "Track View" holding the view, made for a frame geometry it hands its view.
class CSingleTrackPane final : public CMorvPane {
public:
    CSingleTrackPane(size_t byteSize, int width, int height);
    ~CSingleTrackPane() override;
    QString GetTitle() const override { return QStringLiteral("Track View"); }
    QWidget* CreateChild(QWidget* parent) override;
    void SetView(QWidget* child) override;
    // The panes' refresh after settings were applied repaints the view.
    void OnUpdate(CMorvPane* sender, int hint, intptr_t object) override;
    CSingleTrackView* View() const { return view_.data(); }

private:
    size_t byteSize_;
    int width_, height_;
    QPointer<CSingleTrackView> view_;
};

// The frame geometry the track views are made for: the first source's frame at 4 bytes per pixel,
// 640 x 480 while it has no engine.
struct TrackFrameGeometry {
    size_t bytes = 640u * 480u * 4u;
    int width = 640, height = 480;
};
TrackFrameGeometry FirstSourceTrackGeometry(MainFrameCore& core);

// Shows the track pane: brought forward and given the first source's frame geometry when it
// exists, created for it (640 x 480 without that source) otherwise; logs C228 either way.
void ShowSingleTrackPane(CMorvMainFrame& frame, MainFrameCore& core);

// Enters the track pane in the frame's pane registry (a saved layout may bring it back); another
// experiment selected gives an open track view the first source's frame geometry and repaints it.
void RegisterSingleTrackPane(MainFrameCore& core);

// Repaints the open track view (the scene window's group toggles, while nothing records).
void RepaintSingleTrackView();

} // namespace kst
