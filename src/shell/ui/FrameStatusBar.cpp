/*
 * Builds the main window's status bar and refreshes it from snapshots of the program's state.
 * Create makes the panes once, files them by id in one map and gives most of them a fixed width
 * measured from sample texts. After that, Show copies each StatusPanes snapshot into the panes and
 * decides which of them are visible, taking the shrunk flag into account. FitTextPane then limits
 * the one stretching pane to what the others leave. The pane widgets paint themselves and are
 * owned by the Qt status bar, so the map holds plain pointers.
 */
#include "shell/ui/FrameStatusBar.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QStatusBar>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace kst {

KSTStatusTextPane::KSTStatusTextPane(int id, QWidget* parent) : QWidget(parent), id_(id)
{
    // The colour is only stored here: a pane starts transparent, so no background is painted until
    // SetTransparent(false).
    background_ = palette().color(QPalette::Button);
    setObjectName(QStringLiteral("StatusPane%1").arg(id));
    // Assistive technology reads the pane's text as its name and tells the panes apart by their ids.
    setAccessibleDescription(objectName());
}

void KSTStatusTextPane::SetText(const QString& text)
{
    // Show sets the texts again on each call, so an unchanged one must cost no repaint and no
    // change of the accessible name.
    if (text != text_) {
        text_ = text;
        setAccessibleName(text);
        update();
    }
}

void KSTStatusTextPane::SetTextColor(const QColor& c)
{
    textColor_ = c;
    update();
}

void KSTStatusTextPane::SetBackgroundColor(const QColor& c)
{
    background_ = c;
    update();
}

void KSTStatusTextPane::SetTransparent(bool on)
{
    transparent_ = on;
    update();
}

void KSTStatusTextPane::SetAlignment(int alignment)
{
    alignment_ = alignment;
    update();
}

void KSTStatusTextPane::SetBold(bool on)
{
    // Starts from the current font, so family and size survive. Widths are measured in the pane's
    // font, so call this before BestFit.
    QFont f = font();
    f.setWeight(on ? QFont::Bold : QFont::Normal);
    f.setItalic(false);
    setFont(f);
}

int KSTStatusTextPane::BestFit(const QString& text, int extra) const
{
    // The text within the pane's one-pixel frame, after the indent of a left-aligned pane.
    constexpr int kFrame = 2, kIndent = 4;
    // Rounded up: the eliding of the painting compares the exact width.
    const int advance = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text)));
    // A text 50.2 pixels wide counts as 51. A centred pane then needs 51 + 2 = 53 pixels, a
    // left-aligned one 51 + 2 + 4 = 57, and an extra of 6 makes that 63.
    return advance + kFrame + (alignment_ == 1 ? 0 : kIndent) + extra;
}

void KSTStatusTextPane::SetFixedPaneWidth(int w)
{
    width_ = w;
    setFixedWidth(w);
}

void KSTStatusTextPane::SetFittedWidth(int w)
{
    fitted_ = w;
    // Qt accepts no negative maximum, so a negative width leaves the pane no room, while
    // FittedWidth still returns the number passed in.
    setMaximumWidth(std::max(0, w));
}

QSize KSTStatusTextPane::sizeHint() const
{
    const int h = QFontMetrics(font()).height() + 4;
    // A negative width_ means no fixed width was set, and the hint then follows the current text
    // with 8 pixels to spare. FitTextPane adds up these hints, so a pane without a fixed width
    // changes the sum as its text changes.
    return QSize(width_ >= 0 ? width_ : BestFit(text_, 8), h);
}

void KSTStatusTextPane::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The one-pixel margin on each side and the 4-pixel indent below are the same amounts BestFit
    // adds. Change them together, or texts measured to fit will be cut with an ellipsis.
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    if (!transparent_) {
        p.fillRect(inner, background_);
    }
    p.setPen(textColor_);
    QRect r = inner;
    if (alignment_ != 1) {
        r.setLeft(r.left() + 4);
    }
    const QString shown = QFontMetrics(font()).elidedText(text_, Qt::ElideRight, r.width());
    p.drawText(r, Qt::AlignVCenter | (alignment_ == 1 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::TextSingleLine,
               shown);
}

KSTStatusBitmapPane::KSTStatusBitmapPane(int id, QWidget* parent) : QWidget(parent), id_(id)
{
    setObjectName(QStringLiteral("StatusPane%1").arg(id));
    setAccessibleDescription(objectName());
    setFixedWidth(26);
}

void KSTStatusBitmapPane::LoadPicture(int pictureId)
{
    // The accessible name changes together with the picture, and loading the picture already shown
    // does nothing.
    if (picture_ != pictureId) {
        picture_ = pictureId;
        setAccessibleName(PictureName(pictureId));
        update();
    }
}

QString KSTStatusBitmapPane::PictureName(int pictureId)
{
    switch (pictureId) {
    case status_pane::kIoUnknown: return QStringLiteral("I/O not determined");
    case status_pane::kIoPresent: return QStringLiteral("I/O present");
    case status_pane::kIoMissing: return QStringLiteral("I/O missing");
    case status_pane::kDvrIdle: return QStringLiteral("DVR idle");
    case status_pane::kDvrRecording: return QStringLiteral("DVR recording");
    case status_pane::kDvrArmed: return QStringLiteral("DVR armed or waiting");
    default: return QString();
    }
}

void KSTStatusBitmapPane::paintEvent(QPaintEvent*)
{
    // 0 is the initial value and means that no picture has been loaded, so the pane stays blank.
    if (picture_ == 0) {
        return;
    }
    // The pictures: "I/O" on grey, green or red; a cassette on grey, green or yellow.
    QColor fill(160, 160, 160);
    QString label = QStringLiteral("I/O");
    switch (picture_) {
    case status_pane::kIoPresent: fill = QColor(0, 170, 0); break;
    case status_pane::kIoMissing: fill = QColor(200, 0, 0); break;
    // Clearing the label is what selects the cassette drawing further down; the fill stays grey
    // for the idle recorder.
    case status_pane::kDvrIdle: label.clear(); break;
    case status_pane::kDvrRecording:
        fill = QColor(0, 170, 0);
        label.clear();
        break;
    case status_pane::kDvrArmed:
        fill = QColor(230, 200, 0);
        label.clear();
        break;
    // Any other id that gets this far is drawn as the grey "I/O" picture set up above.
    default: break;
    }
    QPainter p(this);
    const QRect r((width() - 27) / 2, (height() - 15) / 2, 27, 15);
    p.fillRect(r, fill);
    p.setPen(Qt::black);
    if (!label.isEmpty()) {
        QFont f = font();
        f.setPixelSize(10);
        p.setFont(f);
        p.drawText(r, Qt::AlignCenter, label);
    } else {
        // The cassette: two reels in a frame.
        p.drawRect(r.adjusted(2, 2, -3, -3));
        p.drawEllipse(QPoint(r.left() + 8, r.center().y()), 3, 3);
        p.drawEllipse(QPoint(r.right() - 8, r.center().y()), 3, 3);
    }
}

KSTRecordingProgressPane::KSTRecordingProgressPane(int id, QWidget* parent) : KSTStatusTextPane(id, parent) {}

// This flag only decides whether paintEvent draws the bar. Whether the widget takes up room in the
// status bar is its Qt visibility, which FrameStatusBar sets separately.
void KSTRecordingProgressPane::SetShown(bool on)
{
    shown_ = on;
    update();
}

void KSTRecordingProgressPane::SetPercentage(int p)
{
    // FilledWidth does no range check, so the clamp here is what keeps the filled part inside the
    // bar.
    percentage_ = std::clamp(p, 0, 100);
    update();
}

// Replaces the text pane's painting altogether, so the inherited text colour, background,
// transparency and alignment have no effect here. While the pane is not shown it is only cleared
// to the button colour.
void KSTRecordingProgressPane::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect().adjusted(1, 1, -1, -1), palette().color(QPalette::Button));
    if (!shown_) {
        return;
    }
    QRect bar = rect();
    bar.setRight(bar.left() + bar.width() - 1);
    bar.setBottom(bar.bottom() - 1);
    p.fillRect(bar, bar_);
    QRect filled = bar;
    // The multiplication comes before the division, so whole-number arithmetic keeps the fraction:
    // 50 percent of a pane 201 pixels wide gives 50 * 200 / 100 = 100. At 100 percent the result
    // is 200, one pixel short of the full width, and at 0 nothing is filled.
    filled.setWidth(FilledWidth(percentage_, rect().width()));
    p.fillRect(filled, QColor(0, 200, 0));
    p.setPen(QColor(108, 108, 108));
    // Darker lines at the top and left and lighter ones at the bottom and right make the bar look
    // sunken. They are drawn after both fills, which would otherwise cover them.
    p.drawLine(bar.topLeft(), bar.topRight());
    p.drawLine(bar.topLeft(), bar.bottomLeft());
    p.setPen(QColor(172, 172, 172));
    p.drawLine(bar.bottomLeft(), bar.bottomRight());
    p.drawLine(bar.topRight(), bar.bottomRight());
    p.setPen(Qt::black);
    p.drawText(bar, Qt::AlignCenter | Qt::TextSingleLine,
               QFontMetrics(font()).elidedText(Text(), Qt::ElideRight, bar.width()));
}

// Runs once: a second call, or a call without a bar, returns at once. The order of the add calls
// is the order of the panes from left to right.
void FrameStatusBar::Create(QStatusBar* bar, int sources, int width, int height)
{
    if (bar == nullptr || Created()) {
        return;
    }
    // With no active source the measured panes still get room for one figure.
    const int n = std::max(1, sources);
    // Creates a pane and files it under its id but does not put it in the bar, so the caller can
    // set its font, colours and width before calling add.
    auto text = [&](int id, const QString& initial, bool left = false) {
        auto* pane = new KSTStatusTextPane(id, bar);
        pane->SetText(initial);
        pane->SetAlignment(left ? 0 : 1);
        panes_[id] = pane;
        return pane;
    };
    auto add = [&](QWidget* w, int stretch = 0) { bar->addPermanentWidget(w, stretch); };
    KSTStatusTextPane* maker = text(status_pane::kMaker, QStringLiteral(" Morvane Inc. "));
    // Bold has to come before BestFit, since bold letters are wider and the name would be cut if
    // it were measured in the normal weight.
    maker->SetBold(true);
    maker->SetTextColor(QApplication::palette().color(QPalette::Dark));
    maker->SetFixedPaneWidth(maker->BestFit(maker->Text()));
    add(maker);
    for (const int id : {status_pane::kOutputs, status_pane::kDvr}) {
        auto* pic = new KSTStatusBitmapPane(id, bar);
        pic->LoadPicture(id == status_pane::kOutputs ? status_pane::kIoUnknown : status_pane::kDvrIdle);
        panes_[id] = pic;
        add(pic);
    }
    KSTStatusTextPane* dvr = text(status_pane::kDvrStatus, QStringLiteral(" DVR Status "), true);
    dvr->SetFixedPaneWidth(213);
    // Hidden explicitly, so it stays hidden when the window appears, until Show receives a DVR
    // text.
    dvr->hide();
    add(dvr);
    progress_ = new KSTRecordingProgressPane(status_pane::kProgress, bar);
    progress_->SetText(QStringLiteral(" Progress Bar "));
    panes_[status_pane::kProgress] = progress_;
    progress_->hide();
    add(progress_);
    KSTStatusTextPane* status = text(status_pane::kText, QString(), true);
    status->SetBackgroundColor(QColor(255, 0, 0));
    // The only pane with a stretch factor: it takes the width the others leave, up to the maximum
    // that FitTextPane sets.
    add(status, 1);
    // Widths are "best fit plus 6" of the texts the panes start with.
    constexpr int kMargin = 6;
    KSTStatusTextPane* fdm = text(status_pane::kFdm, QString());
    // Room is reserved for one figure per source, so the pane keeps its width while the numbers
    // change. Two sources are measured with "FDM: 000.00/000.00/". The sample is never displayed;
    // the pane starts with the bare prefix.
    QString fdmWidth = QStringLiteral("FDM: ");
    for (int i = 0; i < n; ++i) {
        fdmWidth += QStringLiteral("000.00/");
    }
    fdm->SetFixedPaneWidth(fdm->BestFit(fdmWidth, kMargin));
    fdm->SetText(QStringLiteral("FDM: "));
    add(fdm);
    // Why recording is disabled, or for a moment that it is enabled again.
    KSTStatusTextPane* enabled = text(status_pane::kRecordingEnabled, QString());
    enabled->SetBackgroundColor(QColor(255, 255, 0));
    // Measured for the disabled text, so a longer message in this pane ends in an ellipsis.
    enabled->SetFixedPaneWidth(enabled->BestFit(QString::fromUtf8(kRecordingDisabledText), kMargin));
    add(enabled);
    KSTStatusTextPane* mqu = text(status_pane::kMqu, QStringLiteral("MQU:      /      "));
    mqu->SetFixedPaneWidth(mqu->BestFit(mqu->Text(), kMargin));
    mqu->hide();
    add(mqu);
    // The marks' panes start blank and must still show their marks whole where a blank is much
    // narrower than a letter.
    for (const auto& [id, initial, mark, red] :
         {std::tuple<int, QString, QString, bool>{status_pane::kDrops, QStringLiteral("Drops:               "),
                                                  QString(), true},
          {status_pane::kRecordMark, QStringLiteral("   "), QStringLiteral(" R "), false},
          {status_pane::kPauseMark, QStringLiteral("   "), QStringLiteral(" P "), false}}) {
        KSTStatusTextPane* pane = text(id, initial);
        if (red) {
            pane->SetBackgroundColor(QColor(255, 0, 0));
        }
        // The wider of the two needs wins. If a blank takes 2 pixels and the letter 12, three
        // blanks need 6 + 2 + 6 = 14 and the mark needs 16 + 2 = 18, so the pane gets 18. The
        // drops pane has no mark and takes the width of its initial text.
        pane->SetFixedPaneWidth(std::max(pane->BestFit(initial, kMargin), pane->BestFit(mark)));
        add(pane);
    }
    KSTStatusTextPane* size = text(status_pane::kFrameSize, QStringLiteral(" %1x%2 ").arg(width).arg(height));
    size->SetBackgroundColor(QColor(255, 0, 0));
    size->SetFixedPaneWidth(size->BestFit(size->Text(), kMargin));
    add(size);
    KSTStatusTextPane* fps = text(status_pane::kFps, QString());
    QString fpsWidth = QStringLiteral(" ");
    for (int i = 0; i < n; ++i) {
        fpsWidth += QStringLiteral("30.0/");
    }
    fps->SetFixedPaneWidth(fps->BestFit(fpsWidth + QStringLiteral(" fps "), kMargin));
    fps->SetText(QStringLiteral(" "));
    // Stays unseen while the pane is transparent; Show turns the transparency off for an alert.
    fps->SetBackgroundColor(QColor(255, 0, 0));
    add(fps);
    progress_->hide();
}

// Does nothing before Create. After it the panes are used without null checks, so each id named
// here must be one that Create files.
void FrameStatusBar::Show(const StatusPanes& s)
{
    if (!Created()) {
        return;
    }
    Picture(status_pane::kOutputs)->LoadPicture(s.outputPicture);
    Picture(status_pane::kDvr)->LoadPicture(s.dvrPicture);
    Text(status_pane::kFrameSize)->SetText(QString::fromStdString(s.frameSize));
    KSTStatusTextPane* fps = Text(status_pane::kFps);
    KSTStatusTextPane* fdm = Text(status_pane::kFdm);
    // A shrunk bar overrides the snapshot here and for the progress and queue panes below; without
    // that, the next refresh would bring back what SetShrunk had hidden.
    fdm->setVisible(s.fdmShown && !shrunk_);
    // The measured figures are replaced only when the snapshot is marked as refreshed; otherwise
    // these panes keep their last values.
    if (s.refreshed) {
        fps->SetText(QString::fromStdString(s.fps));
        fps->SetTransparent(!s.fpsAlert);
        if (s.fdmShown) {
            fdm->SetText(QString::fromStdString(s.fdm));
        }
        Text(status_pane::kDrops)->SetText(QString::fromStdString(s.drops));
        Text(status_pane::kRecordMark)->SetText(QString::fromStdString(s.recordMark));
        Text(status_pane::kPauseMark)->SetText(QString::fromStdString(s.pauseMark));
    }
    KSTStatusTextPane* enabled = Text(status_pane::kRecordingEnabled);
    enabled->SetText(QString::fromStdString(s.recordingEnabled));
    enabled->SetTextColor(s.recordingEnabledAlert ? QColor(255, 0, 0) : QColor(Qt::black));
    // An alert shows red letters on the yellow background given in Create; any other text is black
    // with no background.
    enabled->SetTransparent(!s.recordingEnabledAlert);
    KSTStatusTextPane* state = Text(status_pane::kText);
    state->SetText(QString::fromStdString(s.sourceState));
    // The value is read as 0xRRGGBB, so 0xFF0000 is red. fromRgb ignores the alpha byte, so a
    // colour without one is still opaque.
    state->SetTextColor(QColor::fromRgb(static_cast<QRgb>(s.sourceStateColour)));
    // The DVR status pane stands in the bar while it has something to say; hidden, it keeps its text.
    KSTStatusTextPane* dvr = Text(status_pane::kDvrStatus);
    if (!s.dvrStatus.empty()) {
        dvr->SetText(QString::fromStdString(s.dvrStatus));
    }
    // Unlike the progress and queue panes, this one does not depend on the shrunk flag.
    dvr->setVisible(!s.dvrStatus.empty());
    // The progress and queue panes stand in the bar while a recording runs.
    progress_->SetShown(s.progressShown);
    progress_->setVisible(s.progressShown && !shrunk_);
    KSTStatusTextPane* mqu = Text(status_pane::kMqu);
    // The queue pane also needs a text of its own, so it can be absent while the progress bar is
    // visible.
    mqu->setVisible(s.progressShown && !s.mqu.empty() && !shrunk_);
    if (s.progressShown) {
        // 0 is grey and 1 light green; any other number gives yellow. While progress is not shown,
        // the colour, percentage and texts keep their last values.
        switch (s.progressColour) {
        case 0: progress_->UseGreyBar(); break;
        case 1: progress_->UseLightGreenBar(); break;
        default: progress_->UseYellowBar(); break;
        }
        progress_->SetPercentage(s.progressPercent);
        progress_->SetText(QString::fromStdString(s.progress));
        mqu->SetText(QString::fromStdString(s.mqu));
    }
}

QWidget* FrameStatusBar::Pane(int id) const
{
    const auto it = panes_.find(id);
    return it == panes_.end() ? nullptr : it->second;
}

void FrameStatusBar::SetShrunk(bool on)
{
    // Stored even before Create has run, so that later Show calls take it into account.
    shrunk_ = on;
    for (const int id : {status_pane::kMaker, status_pane::kFrameSize, status_pane::kFdm}) {
        if (QWidget* w = Pane(id)) {
            w->setVisible(!on);
        }
    }
    // Only the hiding happens here. When the bar grows back, the progress and queue panes wait for
    // the next Show, which knows whether a recording is running. A non-null progress_ implies that
    // the queue pane exists too, because Create makes both.
    if (on && progress_ != nullptr) {
        progress_->hide();
        Pane(status_pane::kMqu)->hide();
    }
}

bool FrameStatusBar::IsRecordingPane(int id)
{
    return id == status_pane::kDvrStatus || id == status_pane::kProgress || id == status_pane::kMqu;
}

bool FrameStatusBar::RecordingPanesShown() const
{
    for (const auto& [id, w] : panes_) {
        // isHidden looks at the pane's own hidden state, so the answer is right even while the
        // window around it is not on screen.
        if (IsRecordingPane(id) && !w->isHidden()) {
            return true;
        }
    }
    return false;
}

void FrameStatusBar::FitTextPane(int clientWidth, bool withRecordingPanes, bool allRecording)
{
    KSTStatusTextPane* text = Text(status_pane::kText);
    if (text == nullptr) {
        return;
    }
    // Hidden panes take no room and are skipped. Visible recording panes are left out as well when
    // withRecordingPanes is false, which gives the width the text would have without them. Visible
    // panes with hints of 60, 100 and 26 pixels make others 186.
    int others = 0;
    for (const auto& [id, w] : panes_) {
        if (id == status_pane::kText || w->isHidden() || (!withRecordingPanes && IsRecordingPane(id))) {
            continue;
        }
        others += w->sizeHint().width();
    }
    text->SetFittedWidth(FitStatusTextWidth(clientWidth, others, shrunk_, withRecordingPanes, allRecording));
}

// Null both for an unknown id and for a picture pane. The progress pane derives from the text
// pane, so its id works here too.
KSTStatusTextPane* FrameStatusBar::Text(int id) const { return dynamic_cast<KSTStatusTextPane*>(Pane(id)); }

KSTStatusBitmapPane* FrameStatusBar::Picture(int id) const { return dynamic_cast<KSTStatusBitmapPane*>(Pane(id)); }

} // namespace kst
