#pragma once
#include <QPointer>
#include <QWidget>

#include <cstdint>

#include "foundation/ui/CMorvPane.h"

class QLineEdit;
class QPushButton;
class QSlider;

namespace kst {

class MainFrameCore;

// The transport bar of file playback: steps, plays and stops the shared frame index of the file
// sources, switches repeat, shows the current frame number and the frame count and seeks with a
// slider. It only reads and sets the shared index through the main frame's playback operations.
class CVideoEditView final : public QWidget {
public:
    // Control ids (also the widgets' object names).
    static constexpr int kStepBackward = 1087;
    static constexpr int kPlayPause = 1088;
    static constexpr int kStepForward = 1089;
    static constexpr int kFrameNumber = 1090;
    static constexpr int kRepeat = 1091;
    static constexpr int kSlider = 1092;
    static constexpr int kFrameCount = 1093;

    CVideoEditView(MainFrameCore& core, QWidget* parent);
    ~CVideoEditView() override;
    // The open view of the process, null when there is none.
    static CVideoEditView* Current();

    // The buttons and the slider take the state; repeat stays off while a file of another program
    // is open (such a file is read only forward).
    void EnableControls(bool on);
    // Only play/stop may be enabled (with the argument).
    void SetPlayingControls(bool stopEnabled);
    // Numbers, slider and control states from the shared playback state.
    void UpdateInfo();
    // The frame number box shows n + 1 and the slider moves there.
    void ShowFramePosition(uint32_t n);
    void UpdatePlayButton();
    void ResetPlayButton();

    void OnStepBackward();
    void OnStepForward();
    void OnPlayPause();
    void OnRepeat();

    QPushButton* Button(int id) const;
    QLineEdit* FrameNumberBox() const { return frameNumber_; }
    QLineEdit* FrameCountBox() const { return frameCount_; }
    QSlider* Slider() const { return slider_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ApplyControlStates(bool stopEnabledForForeign);
    void Step(int delta);
    void Seek(int position);
    void EndSeek();
    void SetSliderQuietly(int minimum, int maximum, int value);
    void SetPlayIcon(bool playing);
    void RestartPlaybackTimer();

    MainFrameCore& core_;
    QPushButton* back_ = nullptr;
    QPushButton* play_ = nullptr;
    QPushButton* forward_ = nullptr;
    QPushButton* repeat_ = nullptr;
    QLineEdit* frameNumber_ = nullptr;
    QLineEdit* frameCount_ = nullptr;
    QSlider* slider_ = nullptr;
    int baseWidth_ = 0;
    bool quiet_ = false;
};

// The dockable pane "Video Edit" holding the view.
class CVideoEditPane final : public CMorvPane {
public:
    explicit CVideoEditPane(MainFrameCore& core);
    ~CVideoEditPane() override;
    QString GetTitle() const override { return QStringLiteral("Video Edit"); }
    QSize GetDefaultSize() const override { return QSize(600, 100); }
    QWidget* CreateChild(QWidget* parent) override;
    CVideoEditView* View() const { return view_.data(); }

private:
    MainFrameCore& core_;
    QPointer<CVideoEditView> view_;
};

// Moves every file to frame n (counted from 1) without showing it: the playback timer stops
// while playing, and the view follows. Used when a window opens a video file.
void SeekVideoToFrame(MainFrameCore& core, int n);

// Registers the pane with the frame's pane registry and the view's handler of the playback clock's
// frame message.
void RegisterVideoEditPane(MainFrameCore& core);

} // namespace kst
