/*
 * Turns button and slider input into calls on the main frame core, then redraws the widgets from
 * the shared GlobalFrame and PlayState instead of from values kept here. Buttons lead to Step,
 * OnPlayPause or OnRepeat; slider moves go through Seek to SeekVideoToFrame, which calls back into
 * UpdateInfo. During playback, the message handler registered at the end drives ShowFramePosition
 * on the current view. Frames count from 0 in the shared state and from 1 in the boxes and the
 * slider.
 */
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers
#include "panes/CVideoEditPane.h"

#include <QApplication>
#include <QFont>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QSlider>
#include <QStyle>

#include <algorithm>

#include "engine/SourceSlots.h"
#include "engine/playback/PlaybackControls.h"
#include "events/GlobalEvents.h"
#include "events/ui/CEventStatView.h"
#include "shell/FrameCommands.h"
#include "shell/FrameMessages.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFramePlayback.h"
#include "shell/ui/FramePanes.h"

namespace kst {

namespace {

// The QPointer turns null by itself when the widget is destroyed, so a handler that asks for the
// view late gets null and not a dangling pointer.
QPointer<CVideoEditView>& CurrentView()
{
    static QPointer<CVideoEditView> view;
    return view;
}

bool FileConfiguration() { return VideoConfig == kConfigFiles; }

// The frame count of a source's file, 0 when the source plays none.
int64_t FileFrameCountOf(int source)
{
    // A negative source counts as no engine, so callers can pass the result of
    // FirstActiveFileSource without testing it first.
    SourceEngine* e = source >= 0 ? EngineOf(source) : nullptr;
    if (e == nullptr) {
        return 0;
    }
    platform::ScopedLock g(e->Lock());
    return e->IsFileSource() ? static_cast<int64_t>(e->frameCount) : 0;
}

bool PlaysFile(int source)
{
    SourceEngine* e = source >= 0 ? EngineOf(source) : nullptr;
    if (e == nullptr) {
        return false;
    }
    platform::ScopedLock g(e->Lock());
    return e->IsFileSource();
}

// The position the frame number box shows on a playback-clock tick (0-based): the shared frame
// while no file stands at its end, else the last frame of the file (the longest one with several).
uint32_t PlaybackTickPosition()
{
    if (!AnyFileSourceAtLastFrame()) {
        return GlobalFrame.load();
    }
    int inUse = 0;
    for (int i = 0; i < kMaxSources; ++i) {
        inUse += FileSlotInUse[static_cast<size_t>(i)] != 0 ? 1 : 0;
    }
    // A single file of 300 frames gives 299, which the box shows as 300. A count of 0 gives
    // position 0, since subtracting 1 would wrap in the unsigned result.
    const int64_t count = inUse < 2 ? FileFrameCountOf(FirstActiveFileSource()) : MaxFileFrameCount();
    return count > 0 ? static_cast<uint32_t>(count - 1) : 0u;
}

// The buttons show only icons: the tip is also the name a screen reader (or a test) finds them by.
void Tip(QPushButton* b, const QString& tip)
{
    b->setToolTip(tip);
    b->setStatusTip(tip);
    b->setAccessibleName(tip);
}

} // namespace

CVideoEditView::CVideoEditView(MainFrameCore& core, QWidget* parent) : QWidget(parent), core_(core)
{
    setObjectName(QStringLiteral("VideoEditView"));
    auto button = [this](int id, QStyle::StandardPixmap icon, const QString& tip) {
        auto* b = new QPushButton(this);
        b->setObjectName(QString::number(id));
        b->setIcon(style()->standardIcon(icon));
        b->setIconSize(QSize(24, 24));
        Tip(b, tip);
        return b;
    };
    back_ = button(kStepBackward, QStyle::SP_MediaSeekBackward, QStringLiteral("One frame backward"));
    forward_ = button(kStepForward, QStyle::SP_MediaSeekForward, QStringLiteral("One frame forward"));
    play_ = button(kPlayPause, QStyle::SP_MediaPlay, QStringLiteral("Play"));
    repeat_ = button(kRepeat, QStyle::SP_BrowserReload, QStringLiteral("Turn repeat on"));
    // Qt flips a checkable button before it emits clicked, so OnRepeat already reads the new
    // state.
    repeat_->setCheckable(true);
    auto edit = [this](int id) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::number(id));
        e->setReadOnly(true);
        e->setAlignment(Qt::AlignCenter);
        e->setFont(QFont(QStringLiteral("Arial"), 15));
        return e;
    };
    frameNumber_ = edit(kFrameNumber);
    frameNumber_->setAccessibleName(QStringLiteral("Frame Number"));
    frameCount_ = edit(kFrameCount);
    frameCount_->setAccessibleName(QStringLiteral("Frame Count"));
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setAccessibleName(QStringLiteral("Frame Position"));
    slider_->setObjectName(QString::number(kSlider));
    // Set before valueChanged is connected: the range moves the slider from its default 0 to 1,
    // which would otherwise start a seek during construction.
    slider_->setRange(1, 100);

    connect(back_, &QPushButton::clicked, this, [this] { OnStepBackward(); });
    connect(forward_, &QPushButton::clicked, this, [this] { OnStepForward(); });
    connect(play_, &QPushButton::clicked, this, [this] { OnPlayPause(); });
    connect(repeat_, &QPushButton::clicked, this, [this] { OnRepeat(); });
    // valueChanged fires for moves made by code as well as by the user; quiet_ tells them apart,
    // so that showing a position does not seek to it.
    connect(slider_, &QSlider::valueChanged, this, [this](int p) {
        if (!quiet_) {
            Seek(p);
            // A drag ends with the release; a click or a key is a whole move of its own.
            if (!slider_->isSliderDown()) {
                EndSeek();
            }
        }
    });
    connect(slider_, &QSlider::sliderReleased, this, [this] { EndSeek(); });

    // This size is the reference for resizeEvent, which takes the full button width from
    // baseWidth_ and the row height from this button.
    back_->resize(40, 32);
    baseWidth_ = back_->width();
    CurrentView() = this;
    ApplyControlStates(!AllFileSourcesAtEnd());
    UpdateInfo();
}

CVideoEditView::~CVideoEditView()
{
    // A newer view may have registered itself since, and destroying the older one must not
    // unregister it.
    if (CurrentView() == this) {
        CurrentView() = nullptr;
    }
}

CVideoEditView* CVideoEditView::Current() { return CurrentView().data(); }

QPushButton* CVideoEditView::Button(int id) const
{
    switch (id) {
    case kStepBackward: return back_;
    case kStepForward: return forward_;
    case kPlayPause: return play_;
    case kRepeat: return repeat_;
    default: return nullptr;
    }
}

void CVideoEditView::EnableControls(bool on)
{
    for (QWidget* w : {static_cast<QWidget*>(back_), static_cast<QWidget*>(play_), static_cast<QWidget*>(forward_),
                       static_cast<QWidget*>(slider_)}) {
        w->setEnabled(on);
    }
    repeat_->setEnabled(on && !AnyForeignVideoFileOpen());
}

void CVideoEditView::SetPlayingControls(bool stopEnabled)
{
    for (QWidget* w : {static_cast<QWidget*>(back_), static_cast<QWidget*>(forward_),
                       static_cast<QWidget*>(repeat_), static_cast<QWidget*>(slider_)}) {
        w->setEnabled(false);
    }
    play_->setEnabled(stopEnabled);
}

// The argument matters only while a foreign file is open; the other two cases ignore it.
void CVideoEditView::ApplyControlStates(bool stopEnabledForForeign)
{
    if (!FileConfiguration()) {
        EnableControls(false);
    } else if (AnyForeignVideoFileOpen()) {
        SetPlayingControls(stopEnabledForForeign);
    } else {
        EnableControls(true);
    }
}

void CVideoEditView::SetSliderQuietly(int minimum, int maximum, int value)
{
    // Raised before setRange because shrinking the range can itself change the value: a slider at
    // 400 given the range 1 to 100 emits 100, which would seek there.
    quiet_ = true;
    slider_->setRange(minimum, maximum);
    slider_->setValue(value);
    quiet_ = false;
}

void CVideoEditView::UpdateInfo()
{
    const uint32_t frame = GlobalFrame.load();
    // Widened before adding 1, so the highest 32-bit frame does not wrap to 0.
    frameNumber_->setText(QString::number(static_cast<qulonglong>(frame) + 1));
    const int first = FirstActiveFileSource();
    if (first >= 0) {
        QFont big(QStringLiteral("Arial"), 15);
        if (PlaysFile(first)) {
            const int64_t count = MaxFileFrameCount();
            if (count < 1) {
                SetSliderQuietly(1, 100, 1);
                frameCount_->setText(QStringLiteral("N/A"));
            } else {
                // The slider holds an int, so longer files are capped, and the position is held
                // within the range: with 300 frames, shared frame 350 puts the slider at 300 while
                // the number box shows 351.
                const int top = static_cast<int>(std::min<int64_t>(count, INT32_MAX));
                SetSliderQuietly(1, top, static_cast<int>(std::min<int64_t>(frame + int64_t{1}, top)));
                frameCount_->setText(QString::number(count));
            }
            frameCount_->setFont(big);
        } else {
            SetSliderQuietly(1, 100, 1);
            QFont small(QStringLiteral("Arial"));
            small.setPointSizeF(13.5);
            frameCount_->setFont(small);
            frameCount_->setText(QStringLiteral("No Video Loaded"));
        }
    }
    ApplyControlStates(true);
    UpdatePlayButton();
}

void CVideoEditView::ShowFramePosition(uint32_t n)
{
    frameNumber_->setText(QString::number(static_cast<qulonglong>(n) + 1));
    quiet_ = true;
    // The sum is made in 64 bits and capped to fit an int; the slider then limits it to its
    // present range, which this method leaves alone.
    slider_->setValue(static_cast<int>(std::min<uint64_t>(uint64_t{n} + 1, INT32_MAX)));
    quiet_ = false;
    slider_->update();
}

void CVideoEditView::SetPlayIcon(bool playing)
{
    play_->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaStop : QStyle::SP_MediaPlay));
    Tip(play_, playing ? QStringLiteral("Stop") : QStringLiteral("Play"));
}

void CVideoEditView::UpdatePlayButton()
{
    if (FileConfiguration()) {
        SetPlayIcon(PlayState.load() == kPlaying);
    }
}

// Forces the Play look without consulting PlayState, unlike UpdatePlayButton.
void CVideoEditView::ResetPlayButton()
{
    if (FileConfiguration()) {
        SetPlayIcon(false);
    }
}

void CVideoEditView::RestartPlaybackTimer()
{
    const int first = FirstActiveFileSource();
    SourceEngine* e = first >= 0 ? EngineOf(first) : nullptr;
    int rate = 0;
    if (e != nullptr) {
        // The rate is copied under the engine's lock, which is released before the timer starts,
        // so the playback code is not entered with it held.
        platform::ScopedLock g(e->Lock());
        rate = e->fileFrameRate;
    }
    core_.Playback().StartPlaybackTimer(rate);
}

void CVideoEditView::Step(int delta)
{
    if (!FileConfiguration()) {
        return;
    }
    // Stopped before GlobalFrame is read, so the step starts from a frame the timer is not
    // advancing.
    core_.Playback().StopPlaybackTimer();
    const int64_t frame = GlobalFrame.load();
    // Forward stops at the last frame of the first source's file; a file without frames (or none)
    // has no frame to step to.
    const bool allowed = delta < 0 ? frame > 0 : frame + 1 < FileFrameCountOf(0);
    if (allowed) {
        core_.OnPauseFile();
        core_.SetFilePosition(static_cast<uint32_t>(frame + delta));
        ResetPlayButton();
        UpdateInfo();
    }
    // Also runs after a refused step, because the timer was stopped before the check.
    RestartPlaybackTimer();
}

void CVideoEditView::OnStepBackward() { Step(-1); }

void CVideoEditView::OnStepForward() { Step(1); }

void CVideoEditView::OnPlayPause()
{
    if (!FileConfiguration() || !AllFileSourcesOpen()) {
        return;
    }
    if (PlayState.load() == kPlaying) {
        core_.OnPauseFile();
        // Pausing at shared frame 41 moves the files to 42; with a foreign file open no position
        // is set.
        if (!AnyForeignVideoFileOpen()) {
            core_.SetFilePosition(GlobalFrame.load() + 1);
        }
        UpdateInfo();
        ResetPlayButton();
        return;
    }
    // Playing from the first or the last frame starts a new run: the outputs and the statistics
    // rows of the sources begin again.
    const int64_t frame = GlobalFrame.load();
    bool resetGlobal = false;
    for (int i = 0; i < kMaxSources; ++i) {
        if (FileSlotInUse[static_cast<size_t>(i)] == 0) {
            continue;
        }
        SourceEngine* e = EngineOf(i);
        if (e == nullptr) {
            continue;
        }
        // Each source is compared with its own length: with files of 300 and 500 frames and the
        // shared frame at 299, only the first is reset. A source without frames gives -1 here, so
        // it matches only at frame 0.
        const int64_t count = FileFrameCountOf(i);
        if (frame != 0 && frame != count - 1) {
            continue;
        }
        {
            // The lock covers just the engine's reset and is released before the statistics view
            // is called.
            platform::ScopedLock g(e->Lock());
            e->ResetAllEventOutputs();
        }
        resetGlobal = true;
        if (CEventStatView* stats = CEventStatView::Instance()) {
            stats->ClearRows(i, 0);
            stats->ClearRows(i, 3);
        }
    }
    // The combined outputs span the sources, so they are reset once after the loop, if at least
    // one source began again.
    if (resetGlobal) {
        core_.GlobalEventModel().ResetGlobalCombOutputs(true);
        if (CEventStatView* stats = CEventStatView::Instance()) {
            stats->ClearRows(-1, 1);
        }
    }
    // Started after the resets, so the new run begins from cleared outputs.
    core_.OnPlaybackFile();
    UpdatePlayButton();
}

void CVideoEditView::OnRepeat()
{
    if (!FileConfiguration()) {
        // The click has already flipped the button, so this puts it back; setChecked does not emit
        // clicked, so the handler is not entered again.
        repeat_->setChecked(!repeat_->isChecked());
        return;
    }
    const bool on = repeat_->isChecked();
    core_.Playback().SetRepeat(on);
    // The tip names what the next click will do, not the present state.
    Tip(repeat_, on ? QStringLiteral("Turn repeat off") : QStringLiteral("Turn repeat on"));
}

void CVideoEditView::Seek(int position) { SeekVideoToFrame(core_, position); }

void CVideoEditView::EndSeek()
{
    // Tests the same states in which SeekVideoToFrame stops the timer, so a seek while paused does
    // not start it. A drag seeks many times but restarts the timer once, on release.
    const int state = PlayState.load();
    if (state == kPlaying || state == kRecordingPlayback) {
        RestartPlaybackTimer();
    }
}

void CVideoEditView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int cx = event->size().width();
    if (cx <= 0) {
        return;
    }
    int w = baseWidth_;
    const int h = back_->height();
    int margin = 0;
    // Tests whether four buttons and two boxes of 2.1 widths fit. At width 40 that takes 328
    // pixels, so from 330 on the row is centred: 600 gives a margin of 140. Narrower panes shrink
    // the buttons instead: 240 gives width 30 and no margin.
    if (static_cast<int>(((cx - 4 * w) - 2.1 * w * 2) * 0.5) > 0) {
        margin = (cx - 8 * w) / 2;
    } else {
        w = cx / 8;
    }
    slider_->setGeometry(0, 0, cx, h);
    back_->setGeometry(margin, h, w, h);
    forward_->setGeometry(margin + w, h, w, h);
    play_->setGeometry(margin + 2 * w, h, w, h);
    repeat_->setGeometry(margin + 3 * w, h, w, h);
    const int boxWidth = static_cast<int>(2.1 * w);
    frameNumber_->setGeometry(margin + 4 * w, h, boxWidth, h);
    frameCount_->setGeometry(4 * w + margin + static_cast<int>(2.1 * baseWidth_), h, boxWidth, h);
}

CVideoEditPane::CVideoEditPane(MainFrameCore& core) : CMorvPane(cmd::kPaneVideoEdit), core_(core) {}

// The Qt parent may have deleted the view already; the QPointer is then null and the delete does
// nothing.
CVideoEditPane::~CVideoEditPane() { delete view_.data(); }

QWidget* CVideoEditPane::CreateChild(QWidget* parent)
{
    auto* v = new CVideoEditView(core_, parent);
    view_ = v;
    SetView(v);
    return v;
}

void SeekVideoToFrame(MainFrameCore& core, int n)
{
    const int state = PlayState.load();
    if (state == kPlaying || state == kRecordingPlayback) {
        // Not restarted here; the slider path does that in EndSeek.
        core.Playback().StopPlaybackTimer();
    }
    // Values below 1 go to the first frame, so 0 and 1 both give index 0.
    core.SetFilePosition(static_cast<uint32_t>(std::max(n, 1) - 1));
    if (CVideoEditView* v = CVideoEditView::Current()) {
        v->UpdateInfo();
    }
}

void RegisterVideoEditPane(MainFrameCore& core)
{
    // The factory keeps a reference to core, which must outlive the registration.
    FramePaneRegistry::Register(cmd::kPaneVideoEdit, [&core](int) { return std::make_unique<CVideoEditPane>(core); });
    core.Messages().On(frame_msg::kPlaybackFrame, [](const platform::PostedMessage&) {
        // The view is looked up on each message, so it can close and reopen without registering
        // again; with none open the tick is dropped.
        if (CVideoEditView* v = CVideoEditView::Current()) {
            v->ShowFramePosition(PlaybackTickPosition());
        }
    });
}

} // namespace kst
