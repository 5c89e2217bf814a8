/*
 * Draws the tracks of the analysis groups side by side, one panel for each group.
 * RefreshGroupTrackView gathers the data: it rebuilds the groups, reads and thins the session
 * tracks, and hands them to the view, which keeps them and paints from that copy without reading
 * files. The pane creates the view and records it as the process's current one. The free functions
 * reach the view through that record and do nothing while it is null, so the record has to be set
 * before a refresh.
 */
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers
#include "experiments/ui/CGroupTrackView.h"

#include <QAction>
#include <QPolygonF>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>

#include <algorithm>
#include <iterator>

#include "experiments/ExperimentList.h"
#include "experiments/SessionAnalysis.h"
#include "settings/records/EngineRecordsHost.h"
#include "shell/MainFrameCore.h"
#include "shell/SettingsLoader.h"
#include "shell/ui/FramePanes.h"
#include "views/CSingleTrackView.h"

namespace kst {

namespace {

// The guarded pointer turns null by itself when the widget is destroyed, so callers just need a
// null check.
QPointer<CGroupTrackView>& CurrentView()
{
    static QPointer<CGroupTrackView> view;
    return view;
}

// The frame control's place on the form, in dialog units: at (7, 14), 68 wide, 127 high.
constexpr int kFrameX = 7, kFrameY = 14, kFrameWidth = 68, kFrameHeight = 127;
// A track of a long session is drawn through at most this many of its positions.
constexpr size_t kMaxDrawnPoints = 4000;
// Sessions take these in turn and wrap around: with six entries, a group's seventh session gets
// the first colour again.
const QColor kSessionColours[] = {QColor(255, 200, 0), QColor(0, 200, 255), QColor(255, 80, 80),
                                  QColor(120, 255, 120), QColor(255, 120, 255), QColor(255, 255, 255)};

} // namespace

CGroupTrackView::CGroupTrackView(MainFrameCore* core, QWidget* parent) : QWidget(parent), core_(core)
{
    setObjectName(QStringLiteral("GroupTrackView"));
    setAutoFillBackground(true);
    frame_ = new QFrame(this);
    frame_->setObjectName(QStringLiteral("GroupTrackFrame%1").arg(kFrameControlId));
    frame_->setFrameShape(QFrame::Box);
    frame_->setFrameShadow(QFrame::Plain);
    frame_->setLineWidth(1);
    QPalette p = frame_->palette();
    p.setColor(QPalette::WindowText, Qt::black);
    // A plain QFrame box draws its line in the WindowText colour, so this is what makes the border
    // black.
    frame_->setPalette(p);
    // Dialog units of the form's font: a quarter of the average character width across, an eighth
    // of the character height down.
    const QFontMetrics m(font());
    // Multiplying before the integer division keeps the precision. With an average width of 8 and
    // a height of 16 the frame lands at (14, 28) and is 136 wide and 254 high.
    const int bx = m.averageCharWidth(), by = m.height();
    frame_->setGeometry(kFrameX * bx / 4, kFrameY * by / 8, kFrameWidth * bx / 4, kFrameHeight * by / 8);
}

CGroupTrackView::~CGroupTrackView()
{
    // The record is dropped just when it still names this view, so a newer view that has taken its
    // place stays registered.
    if (CurrentView().data() == this) {
        CurrentView() = nullptr;
    }
}

CGroupTrackView* CGroupTrackView::Current() { return CurrentView().data(); }

void CGroupTrackView::SetCurrent(CGroupTrackView* view) { CurrentView() = view; }

// Sizes that are not positive are ignored. Both dimensions start above zero and therefore stay so,
// which PanelRect and ToPanel need because they divide by them. No repaint is asked for here; in a
// refresh SetGroupTracks follows and does it.
void CGroupTrackView::SetFrameSize(size_t, int width, int height)
{
    if (width > 0 && height > 0) {
        frameWidth_ = width;
        frameHeight_ = height;
    }
}

void CGroupTrackView::SetGroupTracks(std::vector<GroupTrack> tracks)
{
    tracks_ = std::move(tracks);
    update();
}

// Splits the space right of the frame control into equal slots and fits the frame's shape into
// one. For three groups, a 640 by 480 frame and an area of 492 by 240, a slot is 164 wide, the
// scale is the smaller of 0.25 and 0.5, and each panel is 160 by 120. The range check also rules
// out a division by zero groups.
QRect CGroupTrackView::PanelRect(int group) const
{
    const int n = static_cast<int>(tracks_.size());
    if (group < 0 || group >= n) return {};
    // Beside the frame control, the groups side by side, each in the frame's shape.
    const QRect area = rect().adjusted(frame_->geometry().right() + 8, 4, -4, -4);
    const double slot = area.width() / static_cast<double>(n);
    const double scale = std::min((slot - 4) / frameWidth_, area.height() / static_cast<double>(frameHeight_));
    // The area or slot can shrink below its margins in a small window; the empty rectangle tells
    // paintEvent to skip the group.
    if (scale <= 0.0) return {};
    return QRect(area.left() + static_cast<int>(slot * group), area.top(), static_cast<int>(frameWidth_ * scale),
                 static_cast<int>(frameHeight_ * scale));
}

// Scales each axis by panel size over frame size: x = 320 of a 640 frame lies 80 pixels into a 160
// wide panel. An invalid group has an empty rectangle and maps to (0, 0).
QPointF CGroupTrackView::ToPanel(int group, const QPointF& p) const
{
    const QRect r = PanelRect(group);
    return QPointF(r.left() + p.x() * r.width() / frameWidth_, r.top() + p.y() * r.height() / frameHeight_);
}

// Read anew on each call, so changed options show at the next repaint. Without a core or loader
// the name is at the top on black.
std::pair<bool, bool> CGroupTrackView::Options() const
{
    if (core_ == nullptr || core_->Loader() == nullptr) return {false, false};
    const RecordsHostState& s = core_->Loader()->Host().State();
    return {s.groupNameBottom, s.groupWhiteBackground};
}

void CGroupTrackView::Clear()
{
    tracks_.clear();
    update();
}

// Built on the first call and reused afterwards. Each action carries its command id as data, by
// which UpdateMenuState recognises it.
QMenu* CGroupTrackView::ContextMenu()
{
    if (menu_ == nullptr) {
        menu_ = new QMenu(this);
        menu_->setObjectName(QStringLiteral("ContextMenu%1").arg(kContextMenuResource));
        const std::pair<int, const char*> choices[] = {
            {kCmdNameTopLeft, "Group Name at the Top Left Corner"},
            {kCmdNameBottomLeft, "Group Name at the Bottom Left Corner"},
            {kCmdBlackBackground, "Black Background"},
            {kCmdWhiteBackground, "White Background"},
        };
        for (const auto& [id, text] : choices) {
            QAction* a = menu_->addAction(QString::fromLatin1(text));
            a->setData(id);
            a->setCheckable(true);
            // The choices are offered but their commands do nothing: only settings files change
            // the options. Clicking a choice must not leave a check the options do not hold.
            QObject::connect(a, &QAction::triggered, this, [this] { UpdateMenuState(); });
        }
        QObject::connect(menu_, &QMenu::aboutToShow, this, [this] { UpdateMenuState(); });
    }
    UpdateMenuState();
    return menu_;
}

// Each pair of choices is set from one flag, so exactly one of the two is checked. setChecked does
// not emit triggered, so the handler that calls this is not re-entered.
void CGroupTrackView::UpdateMenuState()
{
    if (menu_ == nullptr) {
        return;
    }
    const auto [bottom, white] = Options();
    for (QAction* a : menu_->actions()) {
        switch (a->data().toInt()) {
        case kCmdNameTopLeft: a->setChecked(!bottom); break;
        case kCmdNameBottomLeft: a->setChecked(bottom); break;
        case kCmdBlackBackground: a->setChecked(!white); break;
        case kCmdWhiteBackground: a->setChecked(white); break;
        default: break;
        }
    }
}

void CGroupTrackView::paintEvent(QPaintEvent* event)
{
    // Counted before the early return, so paints of an empty view count too.
    ++paints_;
    QWidget::paintEvent(event);
    if (tracks_.empty()) return;
    const auto [bottom, white] = Options();
    QPainter p(this);
    const QColor background = white ? QColor(Qt::white) : QColor(Qt::black);
    const QColor text = white ? QColor(Qt::black) : QColor(Qt::white);
    for (int g = 0; g < static_cast<int>(tracks_.size()); ++g) {
        const QRect r = PanelRect(g);
        if (r.isEmpty()) continue;
        p.fillRect(r, background);
        p.setPen(Qt::gray);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        // Positions outside the frame would otherwise run into the neighbouring panels.
        p.setClipRect(r);
        int colour = 0;
        for (const std::vector<QPointF>& session : tracks_[static_cast<size_t>(g)].sessions) {
            QPolygonF line;
            for (const QPointF& q : session) line << ToPanel(g, q);
            // The colour advances before the empty check, so a session without points still uses
            // up its colour and the later ones keep theirs.
            p.setPen(QPen(kSessionColours[colour++ % std::size(kSessionColours)], 2));
            if (line.isEmpty()) continue;
            // Measured in panel pixels after scaling, so movement of less than a pixel also ends
            // up as a dot.
            const QRectF extent = line.boundingRect();
            // A session that never moved is a dot where it stayed.
            if (extent.width() < 1.0 && extent.height() < 1.0) {
                p.setBrush(p.pen().color());
                p.drawEllipse(line.front(), 2.0, 2.0);
                p.setBrush(Qt::NoBrush);
            } else {
                p.drawPolyline(line);
            }
        }
        p.setPen(text);
        const QRect label = r.adjusted(4, 2, -4, -2);
        p.drawText(label, (bottom ? Qt::AlignBottom : Qt::AlignTop) | Qt::AlignLeft, tracks_[static_cast<size_t>(g)].name);
        // The next panel is filled and outlined before its own clip is set, so this one must be
        // lifted first.
        p.setClipping(false);
    }
}

void CGroupTrackView::contextMenuEvent(QContextMenuEvent* event)
{
    // The right click is taken and nothing is shown.
    event->accept();
}

CGroupTrackPane::CGroupTrackPane(MainFrameCore* core, size_t byteSize, int width, int height)
    : CMorvPane(kTypeId), core_(core), byteSize_(byteSize), width_(width), height_(height)
{
}

CGroupTrackPane::~CGroupTrackPane()
{
    if (CGroupTrackView::Current() == view_.data()) {
        CGroupTrackView::SetCurrent(nullptr);
    }
    // The guarded pointer is null if the widget was already destroyed elsewhere, and deleting null
    // does nothing.
    delete view_.data();
}

QWidget* CGroupTrackPane::CreateChild(QWidget* parent) { return new CGroupTrackView(core_, parent); }

void CGroupTrackPane::SetView(QWidget* child)
{
    CMorvPane::SetView(child);
    view_ = dynamic_cast<CGroupTrackView*>(child);
    // Must come before the refresh, which finds the view through Current(). A child of another
    // type leaves the record null.
    CGroupTrackView::SetCurrent(view_.data());
    // A view made now (a command, a layout) shows the groups at once.
    if (view_ != nullptr) RefreshGroupTrackView(core_);
}

void CGroupTrackPane::OnUpdate(CMorvPane* sender, int hint, intptr_t object)
{
    CMorvPane::OnUpdate(sender, hint, object);
    // Repaints the tracks already held; they are not read again here.
    if (view_ != nullptr) {
        view_->update();
    }
}

void RegisterGroupTrackPane(MainFrameCore& core)
{
    MainFrameCore* c = &core;
    // The geometry is looked up when a pane is made, not at registration. The captured core must
    // outlive the registered factory.
    FramePaneRegistry::Register(CGroupTrackPane::kTypeId, [c](int) {
        const TrackFrameGeometry g = FirstSourceTrackGeometry(*c);
        return std::make_unique<CGroupTrackPane>(c, g.bytes, g.width, g.height);
    });
}

void RefreshGroupTrackView(MainFrameCore* core)
{
    CGroupTrackView* view = CGroupTrackView::Current();
    if (view == nullptr) {
        return;
    }
    KST_ExperimentList& list = ExperimentDb();
    if (const KST_Experiment* e = list.CurrentExperiment()) {
        list.BuildGroups(e->groupingVariable);
    }
    if (core != nullptr) {
        const TrackFrameGeometry g = FirstSourceTrackGeometry(*core);
        view->SetFrameSize(g.bytes, g.width, g.height);
    }
    const AnalysisInput input = CurrentAnalysisInput(list);
    std::vector<CGroupTrackView::GroupTrack> tracks(input.groups.size());
    for (size_t g = 0; g < input.groups.size(); ++g) tracks[g].name = QString::fromStdString(input.groups[g]);
    std::vector<TrackSample> samples;
    for (const AnalysisSession& s : input.sessions) {
        std::string error;
        // A session outside the group range or with an unreadable track is left out silently, and
        // the others are still shown.
        if (s.group < 0 || s.group >= static_cast<int>(tracks.size()) || !ReadSessionTrack(s.trackPath, s.videoPath, samples, error))
            continue;
        const auto [first, end] = TrackWindow(samples, input.from, input.to);
        // Twelve thousand samples in the window give a step of 3. Short windows would give 0, with
        // which the loop would not advance, hence the minimum of 1.
        const size_t step = std::max<size_t>(1, (end - first) / kMaxDrawnPoints);
        std::vector<QPointF> points;
        for (size_t i = first; i < end; i += step)
            if (samples[i].found) points.emplace_back(samples[i].x, samples[i].y);
        tracks[static_cast<size_t>(s.group)].sessions.push_back(std::move(points));
    }
    view->SetGroupTracks(std::move(tracks));
}

void ClearGroupTrackView()
{
    if (CGroupTrackView* view = CGroupTrackView::Current()) {
        view->Clear();
    }
}

} // namespace kst
