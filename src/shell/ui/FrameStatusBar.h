#pragma once
#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <map>

#include "shell/StatusPanes.h"

class QStatusBar;

namespace kst {

// A text pane of the status bar: text and background colours, a transparent flag (the background
// is painted only when it is off), centred or left-aligned text with an end ellipsis.
class KSTStatusTextPane : public QWidget {
public:
    explicit KSTStatusTextPane(int id, QWidget* parent = nullptr);
    int Id() const { return id_; }
    void SetText(const QString& text);
    QString Text() const { return text_; }
    void SetTextColor(const QColor& c);
    void SetBackgroundColor(const QColor& c);
    void SetTransparent(bool on);
    bool IsTransparent() const { return transparent_; }
    void SetAlignment(int alignment); // 1 centred, 0 left with an indent of 4 pixels
    void SetBold(bool on);
    // The width the pane needs to show text whole in its font (its frame and, left-aligned, its
    // indent counted), plus extra.
    int BestFit(const QString& text, int extra = 0) const;
    QSize sizeHint() const override;
    void SetFixedPaneWidth(int w);
    // The width the status bar fitted the pane to (-1: never fitted). The pane takes at most that
    // much, so a bar narrower than its panes never widens the window.
    void SetFittedWidth(int w);
    int FittedWidth() const { return fitted_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int id_;
    QString text_;
    QColor textColor_{Qt::black};
    QColor background_;
    bool transparent_ = true;
    int alignment_ = 1;
    int width_ = -1;
    int fitted_ = -1;
};

// A picture pane: one of the status pictures (27 x 15), drawn centred.
class KSTStatusBitmapPane : public QWidget {
public:
    explicit KSTStatusBitmapPane(int id, QWidget* parent = nullptr);
    void LoadPicture(int pictureId);
    int Picture() const { return picture_; }
    // What a picture shows, in words (the pane's accessible name).
    static QString PictureName(int pictureId);
    QSize sizeHint() const override { return QSize(26, 18); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int id_;
    int picture_ = 0;
};

// The recording progress pane: a bar of the chosen colour with its filled part and its text.
class KSTRecordingProgressPane : public KSTStatusTextPane {
public:
    explicit KSTRecordingProgressPane(int id, QWidget* parent = nullptr);
    void SetShown(bool on);
    bool Shown() const { return shown_; }
    void SetPercentage(int p);
    int Percentage() const { return percentage_; }
    // The filled width of a bar width pixels wide at the percentage.
    static int FilledWidth(int percentage, int width) { return percentage * (width - 1) / 100; }
    void UseGreyBar() { bar_ = QColor(192, 192, 192); }
    void UseLightGreenBar() { bar_ = QColor(128, 255, 128); }
    void UseYellowBar() { bar_ = QColor(255, 255, 0); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool shown_ = false;
    int percentage_ = 0;
    QColor bar_{192, 192, 192};
};

// The main window's status bar built at the first activation: the maker's name, the output and
// DVR pictures, the DVR status and progress, the message area, the status text and the measured
// figures of the sources.
class FrameStatusBar {
public:
    // Builds the panes into bar for the number of active sources and the first frame size.
    void Create(QStatusBar* bar, int sources, int width, int height);
    bool Created() const { return !panes_.empty(); }
    void Show(const StatusPanes& s);
    KSTStatusTextPane* Text(int id) const;
    KSTStatusBitmapPane* Picture(int id) const;
    KSTRecordingProgressPane* Progress() const { return progress_; }
    QWidget* Pane(int id) const;
    // The shrunk layout shows neither the frame-delivery pane nor the progress and queue panes.
    void SetShrunk(bool on);
    // The panes that come with an armed DVR or a recording: the DVR status, progress and queue.
    static bool IsRecordingPane(int id);
    bool RecordingPanesShown() const;
    // The status text pane fitted into clientWidth beside the other panes shown, the recording
    // panes counted only withRecordingPanes.
    void FitTextPane(int clientWidth, bool withRecordingPanes, bool allRecording);

private:
    std::map<int, QWidget*> panes_;
    bool shrunk_ = false;
    KSTRecordingProgressPane* progress_ = nullptr;
};

} // namespace kst
