// The engine's headers come before any Qt header: Qt's "slots" keyword would rewrite them.
#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"

#include "events/ui/CEventStatView.h"

#include <QFontMetrics>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "equipment/DigitalOutputs.h"
#include "equipment/ResultNotifier.h"
#include "events/GlobalEvents.h"
#include "events/SourceEventSet.h"
#include "events/ui/EventWindowText.h"
#include "events/ui/UGEventStatGrid.h"
#include "experiments/ExperimentList.h"
#include "platform/RecursiveLock.h"
#include "recording/SourceControl.h"
#include "shell/MainFrameCore.h"
#include "zones/Arena.h"
#include "zones/Zone.h"

namespace kst {

using namespace event_ui;

namespace {

// The view that Instance returns, null while there is none; read by static code that has to work
// without a view.
CEventStatView* g_view = nullptr;

// Columns of the table.
enum StatColumn { kColName = 0, kColType, kColValue, kColObject, kColOutput, kColCount, kColLastTime, kColTime,
                  // The order matters: loops run from kColLastTime to kColLength and from kColType
                  // to kColCount, and combinations use the columns only up to kColTime.
                  kColLastLength, kColLength };

const QString kNA = QStringLiteral("N/A");
const QString kPlusMinus = QString(QChar(0x00B1));
const QString kDegree = QString(QChar(0x00B0));

// Rounds before formatting, halves away from zero: 1.23456 with 3 decimals becomes 1235 / 1000 and
// shows "1.235". Zero gives "0.000", the same text ResetRowAt writes, so a refresh after a reset
// finds nothing changed.
QString Rounded(double v, int decimals)
{
    const double f = std::pow(10.0, decimals);
    return QString::number(std::round(v * f) / f, 'f', decimals);
}

// Red is the lowest byte, so the default 0x00FF00 gives (0, 255, 0), green.
QColor ColorOf(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Lengths and speeds are pixels; a calibrated source shows them in its units.
double Scale(const SourceEngine* e) { return e != nullptr && e->GetUseCalibration() ? e->GetMeanScale() : 1.0; }

// The modes in which an event follows an LED (2) or a marker (3 and 4).
bool ObjectsMode(int mode) { return mode == 2 || mode == 3 || mode == 4; }

QString ZoneText(const SourceEngine* eng, int zone, bool withShortName)
{
    // A missing engine, a missing arena and an unknown zone all end in the same "N/A".
    KST_Arena* arena = eng != nullptr ? eng->LiveArena() : nullptr;
    KST_BasicZOI* z = arena != nullptr ? arena->ZoneAt(zone) : nullptr;
    if (z == nullptr) return kNA;
    return withShortName ? EntryText(z->shortName, z->name) : QString::fromStdString(z->name);
}

// Describes the target together with its condition. The text depends on the tracking mode and the
// calibration, so it has to be written again when either changes.
QString TypeText(const KST_TrackEvent& ev, const SourceEngine* eng, int mode)
{
    switch (ev.target) {
    case kTargetZone: return QStringLiteral("Zone");
    case kTargetZoneSequence: return QStringLiteral("Sequence");
    case kTargetSpeed: {
        // A negative threshold is no usable speed and shows as "N/A".
        if (ev.threshold < 0.0) return kNA;
        if (ev.condition != kConditionAbove && ev.condition != kConditionBelow) return QString();
        const QString op = ev.condition == kConditionAbove ? QStringLiteral(">=") : QStringLiteral("<=");
        const bool calibrated = eng != nullptr && eng->GetUseCalibration();
        // The scale is 1 without calibration, so the same product serves pixels. A threshold of
        // 100 with a scale of 0.05 shows 5.0.
        const double v = ev.threshold * Scale(eng);
        if (calibrated && eng->GetCalibUnits() == 0) return QStringLiteral("Speed (%1 %2 cm/s)").arg(op).arg(v, 0, 'f', 1);
        if (calibrated) return QStringLiteral("Speed (%1%2 in./s)").arg(op).arg(v, 0, 'f', 1);
        return QStringLiteral("Speed (%1%2 pixel/s)").arg(op).arg(v, 0, 'f', 1);
    }
    case kTargetHeadDirection: {
        if (!ObjectsMode(mode)) return QString();
        const int object = mode == 2 ? ev.activeLed : ev.activeMarker;
        const QString tolerance = QString::number(ToDegrees(ev.angleTolerance), 'f', 1);
        // With the averaged centre or an LED or marker set, only the tolerance is shown. Otherwise
        // the threshold is the reference direction: pi/2 with a tolerance of pi/18 shows 90.0 and
        // 10.0 degrees.
        if (ev.useAvCG != 0 || object >= 0) return QStringLiteral("Head Dir Obj (%1 %2%3)").arg(kPlusMinus, tolerance, kDegree);
        return QStringLiteral("Head Dir Obj (%1 %2 %3%4)")
            .arg(QString::number(ToDegrees(ev.threshold), 'f', 1), kPlusMinus, tolerance, kDegree);
    }
    case kTargetConnectionAngle:
        if (!ObjectsMode(mode)) return QString();
        return QStringLiteral("Connection Angle (%1%2)").arg(QString::number(ToDegrees(ev.threshold), 'f', 1), kDegree);
    case kTargetHeadingToZone: return QStringLiteral("Head Dir Zone");
    case kTargetPhotometry:
        if (ev.condition == kConditionAbove) return QStringLiteral("Photo (>=%1)").arg(ev.photometryThreshold, 0, 'f', 5);
        if (ev.condition == kConditionBelow) return QStringLiteral("Photo (<=%1)").arg(ev.photometryThreshold, 0, 'f', 5);
        return QString();
    default: return QString();
    }
}

QString TargetText(const KST_TrackEvent& ev, const SourceEngine* eng, int mode)
{
    switch (ev.target) {
    case kTargetZone: return ZoneText(eng, ev.index, true);
    case kTargetZoneSequence:
        if (eng == nullptr || ev.index < 0 || ev.index >= eng->GetZoneSeqCount()) return kNA;
        return EntryText(eng->GetZoneSeqShortName(ev.index), eng->GetZoneSeqName(ev.index));
    case kTargetHeadingToZone: {
        // Marker and LED tracking keep separate heading settings, so the zone comes from the one
        // the mode uses.
        const int zone = (mode == 3 || mode == 4) ? ev.markerHeading.zone : ev.ledHeading.zone;
        return ZoneText(eng, zone, false);
    }
    default: return kNA; // value events until refreshed
    }
}

QString ObjectText(const KST_TrackEvent& ev, const SourceEngine* eng, int mode)
{
    // For a photometry event the index names the fibre's zone, so the object is the fibre whatever
    // the tracking mode.
    if (ev.target == kTargetPhotometry) {
        KST_Arena* arena = eng != nullptr ? eng->LiveArena() : nullptr;
        KST_BasicZOI* fibre = arena != nullptr ? arena->ZoneAt(ev.index) : nullptr;
        return fibre != nullptr ? QString::fromStdString(fibre->shortName) : kNA;
    }
    switch (mode) {
    case 1: return QStringLiteral("CG");
    case 2:
    case 3:
    case 4: {
        if (ev.useAvCG != 0) return QStringLiteral("ACG");
        const int object = mode == 2 ? ev.activeLed : ev.activeMarker;
        if (object < 0) return kNA;
        // Objects are stored from 0 and shown from 1: LED 0 reads "LED 1".
        return QStringLiteral("%1%2").arg(mode == 2 ? QStringLiteral("LED ") : QStringLiteral("Mrk ")).arg(object + 1);
    }
    default: return kNA;
    }
}

QString OperationText(int op)
{
    switch (op) {
    case kCombAnd: return QStringLiteral("AND");
    case kCombOr: return QStringLiteral("OR");
    case kCombNot: return QStringLiteral("NOT");
    case kCombXor: return QStringLiteral("XOR");
    default: return QString();
    }
}

QString OutputText(const KST_TrackEventBasic& r)
{
    // A record can keep its line number while no outputs are available; the cell then shows "N/A".
    if (r.outputLine < 0 || !AreDigitalOutputsAvailable()) return kNA;
    return QString::fromStdString(DigitalOutputs::GetLineName(r.outputLine));
}

// The current value of a value event, as column 2 shows it; null for targets that show none.
bool ValueText(const KST_TrackEvent& ev, double value, double scale, QString& text)
{
    // A false result leaves text untouched, so the caller keeps the zone or sequence name that
    // FillTexts put in the cell.
    switch (ev.target) {
    // A negative speed means there is no value. Only speeds take the scale; angles and photometry
    // do not depend on calibration.
    case kTargetSpeed: text = value < 0.0 ? kNA : Rounded(value * scale, 3); return true;
    case kTargetHeadDirection:
        // A direction outside -pi to pi counts as no value; pi/2 shows "90.000".
        text = value >= -kPi && value <= kPi ? QString::number(ToDegrees(value), 'f', 3) : kNA;
        return true;
    case kTargetConnectionAngle:
        text = value >= 0.0 && value <= kPi ? QString::number(ToDegrees(value), 'f', 3) : kNA;
        return true;
    // Photometry values may be negative, so only -2.0 and below count as no value; -0.05 still
    // shows as "-0.05000".
    case kTargetPhotometry: text = value > -2.0 ? Rounded(value, 5) : kNA; return true;
    default: return false;
    }
}

} // namespace

CEventStatView::CEventStatView(MainFrameCore& core, QWidget* parent) : QWidget(parent), core_(core)
{
    setObjectName(QStringLiteral("EventStatView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    grid_ = new UGEventStatGrid(this);
    grid_->setObjectName(QStringLiteral("EventStatGrid"));
    layout->addWidget(grid_);
    // The grid's requests reach the main window as posted messages, handled after this returns.
    grid_->post = [this](uint32_t message, int row) { platform::Post(core_.MainWindowId(), message, 0, row); };
    // Set before the flag below, so that a refresh the flag brings about can already find the
    // view.
    g_view = this;
    StatisticsViewShown().store(true); // the results thread now wakes the view
    TellEngines();
    RebuildRows();
}

// The view lives as long as the main window, whose core (with the engines) is gone by now: the
// engines are not told.
CEventStatView::~CEventStatView()
{
    // If a newer view has taken the place, its pointer and the shown flag stay as they are.
    if (g_view == this) {
        g_view = nullptr;
        StatisticsViewShown().store(false);
    }
}

CEventStatView* CEventStatView::Instance() { return g_view; }

void CEventStatView::TellEngines()
{
    // Empty slots are skipped. RebuildRows calls this again, so an engine that appeared after the
    // view was built is told as well.
    for (int s = 0; s < GlobalEvents::kMaxSources; ++s)
        if (SourceEngine* e = core_.Engine(s)) e->SetEventStatisticsShown(true);
}

// Looks the record up afresh from the row's kind, source and index, so nothing here holds a
// pointer to a deleted record. The price is that row indexes must follow the model's lists
// exactly. The result is null when the row no longer matches anything, and callers have to check
// it.
KST_TrackEventBasic* CEventStatView::Record(const EventTableInfoStruct& r) const
{
    // Handled first because these rows carry source -1, which names no engine.
    if (r.kind == kKindGlobalComb) return core_.GlobalEventModel().GetCombination(r.index);
    SourceEngine* eng = core_.Engine(r.source);
    SourceEventSet* set = eng != nullptr ? eng->EventSet() : nullptr;
    if (set == nullptr) return nullptr;
    if (r.kind == kKindTrackingEvent) return set->GetEvent(r.index);
    if (r.kind == kKindSourceComb) return set->GetCombination(r.index);
    return nullptr;
}

int CEventStatView::FindRow(int source, int index, int kind) const
{
    // Rows of global combinations are stored with source -1, so whatever source the caller passes
    // is ignored for them.
    if (kind == kKindGlobalComb) source = -1;
    for (size_t r = 0; r < rows_.size(); ++r)
        if (rows_[r].kind == kind && rows_[r].source == source && rows_[r].index == index) return static_cast<int>(r);
    return -1;
}

bool CEventStatView::GetRowInfo(int row, int& source, int& index, int& kind) const
{
    // On failure the three outputs keep the caller's values.
    if (row < 0 || row >= RowCount()) return false;
    const EventTableInfoStruct& r = rows_[static_cast<size_t>(row)];
    source = r.source;
    index = r.index;
    kind = r.kind;
    return true;
}

// ------------------------------------------------------------------ rows

int CEventStatView::ShownSourceCount() const
{
    // Stays 0 when the video comes from neither cameras nor files, so no source has rows then.
    int count = 0;
    if (VideoConfig == kConfigCameras) count = ActiveCameraCount;
    else if (VideoConfig == kConfigFiles) count = ExperimentDb().GetCameraCount();
    // Four cameras with two engines give two shown sources.
    return std::min(count, core_.SourceCount());
}

// The record has to be in the model already, because the row is refused when the lookup finds
// nothing. A second call for the same record adds no second row.
void CEventStatView::AddRow(int source, int index, int kind)
{
    EventTableInfoStruct info{kind, kind == kKindGlobalComb ? -1 : source, index};
    if (kind != kKindGlobalComb && source >= ShownSourceCount()) return;
    if (Record(info) == nullptr || FindRow(info.source, index, kind) >= 0) return;
    // A source's tracking events come before its combinations, the sources in order, the global
    // combinations last.
    int at = RowCount();
    // Looks for the first row that belongs after the new one. With events and combinations of
    // source 0 followed by events of source 1, a new event of source 0 goes before that source's
    // first combination, and a new combination before the first event of source 1. A global
    // combination finds no such row and goes last.
    for (int r = 0; r < RowCount(); ++r) {
        const EventTableInfoStruct& o = rows_[static_cast<size_t>(r)];
        const bool after = o.kind == kKindGlobalComb ||
                           (kind == kKindTrackingEvent && ((o.kind == kKindTrackingEvent && o.source > source) ||
                                                           (o.kind == kKindSourceComb && o.source >= source))) ||
                           (kind == kKindSourceComb && o.source > source);
        if (kind != kKindGlobalComb && after) {
            at = r;
            break;
        }
    }
    InsertRow(at, info);
}

void CEventStatView::InsertRow(int at, const EventTableInfoStruct& info)
{
    // Read before the insertion, after which the list is no longer empty.
    const bool first = rows_.empty();
    // The list and the grid take the row at the same position, so that one row number serves both.
    rows_.insert(rows_.begin() + at, info);
    grid_->InsertRowAt(at);
    if (first) {
        // The cell colour of the first row is the normal background every highlight returns to.
        const GridCell* c = grid_->Cell(0, 0);
        // Without a valid colour in the cell, the grid model's own cell colour is used.
        grid_->SetBackColor(c != nullptr && c->background.isValid() ? c->background : grid_->Model().CellColor());
    }
    grid_->SetCellDecimals(kColCount, at, 0);
    for (int col = kColLastTime; col <= kColLength; ++col) grid_->SetCellDecimals(col, at, 3);
    // Combinations have no track length. ResetRowAt and RefreshAll leave these two cells alone, so
    // the text written here stays.
    if (info.kind != kKindTrackingEvent) {
        grid_->SetText(at, kColLastLength, kNA);
        grid_->SetText(at, kColLength, kNA);
    }
    FillTexts(at);
    // Every record from here down has moved by one row, so all of them get their numbers again.
    WriteRowNumbers(at);
}

void CEventStatView::DeleteRow(int source, int index, int kind)
{
    // Also needed for the index shift at the end, which compares this source with the -1 stored in
    // global rows.
    if (kind == kKindGlobalComb) source = -1;
    const int row = FindRow(source, index, kind);
    if (row < 0) return;
    // Has to happen while the row is still in the list and the record still in the model.
    if (KST_TrackEventBasic* gone = Record(rows_[static_cast<size_t>(row)])) gone->statisticsRow = -1;
    rows_.erase(rows_.begin() + row);
    grid_->RemoveRowAt(row);
    // The records below still sit at their old indexes (the delete follows): their row numbers
    // first, then the indexes of the same list move down by one.
    WriteRowNumbers(row);
    // With event 1 of 0 to 3 deleted, the rows of events 2 and 3 now name 1 and 2, as the model
    // will after its own delete. Rows of other kinds and sources keep their indexes.
    for (size_t r = static_cast<size_t>(row); r < rows_.size(); ++r)
        if (rows_[r].kind == kind && rows_[r].source == source) --rows_[r].index;
}

void CEventStatView::WriteRowNumbers(int from)
{
    for (int r = std::max(0, from); r < RowCount(); ++r)
        if (KST_TrackEventBasic* rec = Record(rows_[static_cast<size_t>(r)])) rec->statisticsRow = r;
}

void CEventStatView::DeleteAllRows()
{
    // The records are reached through the rows, so they are told before the rows go. A row whose
    // record is already gone is skipped.
    for (const EventTableInfoStruct& r : rows_)
        if (KST_TrackEventBasic* rec = Record(r)) rec->statisticsRow = -1;
    rows_.clear();
    grid_->RemoveAllRows();
}

void CEventStatView::RebuildRows()
{
    // Drawing is held back until all rows are in place and filled.
    grid_->SetRedraw(false);
    DeleteAllRows();
    TellEngines();
    for (int s = 0; s < ShownSourceCount(); ++s) {
        SourceEngine* eng = core_.Engine(s);
        SourceEventSet* set = eng != nullptr ? eng->EventSet() : nullptr;
        if (set == nullptr) continue;
        // Inserted directly and not through AddRow: the loops already run in the table's order,
        // and after the clearing no row can occur twice.
        for (int e = 0; e < set->GetEventCount(); ++e) InsertRow(RowCount(), {kKindTrackingEvent, s, e});
        for (int c = 0; c < static_cast<int>(set->Combinations().size()); ++c) InsertRow(RowCount(), {kKindSourceComb, s, c});
    }
    for (int c = 0; c < static_cast<int>(core_.GlobalEventModel().Combinations().size()); ++c)
        InsertRow(RowCount(), {kKindGlobalComb, -1, c});
    SetTrackLengthHeader();
    for (int s = 0; s < core_.SourceCount(); ++s) RefreshValueEventTexts(s);
    // Rows show the records' counters as they stand (zero after a reset or a load).
    RefreshAll();
    grid_->SetRedraw(true);
    SizeColumns();
}

// ------------------------------------------------------------------ texts

void CEventStatView::FillTexts(int row)
{
    // Writes the descriptive cells only; the count, the times and the lengths are left to
    // RefreshAll.
    const EventTableInfoStruct& info = rows_[static_cast<size_t>(row)];
    const KST_TrackEventBasic* rec = Record(info);
    if (rec == nullptr) return;
    grid_->SetRowHeading(row, QString::fromStdString(rec->GetShortName()));
    bool changed = false;
    SetCell(row, kColName, QString::fromStdString(rec->GetName()), changed);
    if (info.kind == kKindTrackingEvent) {
        // The cast relies on the row's kind, the same value Record used to choose the list.
        const auto& ev = static_cast<const KST_TrackEvent&>(*rec);
        const SourceEngine* eng = core_.Engine(info.source);
        const int mode = core_.Control().GetTrackingMode();
        SetCell(row, kColType, TypeText(ev, eng, mode), changed);
        // For a speed, angle or photometry event this puts "N/A" in the cell, and the next refresh
        // that finds a value replaces it.
        SetCell(row, kColValue, TargetText(ev, eng, mode), changed);
        SetCell(row, kColObject, ObjectText(ev, eng, mode), changed);
    } else {
        const auto& comb = static_cast<const KST_EventComb&>(*rec);
        SetCell(row, kColType, info.kind == kKindGlobalComb ? QStringLiteral("Global Comb") : QStringLiteral("Comb per Source"),
                changed);
        SetCell(row, kColValue, OperationText(comb.operation), changed);
        SetCell(row, kColObject, QStringLiteral("Mult"), changed);
    }
    SetCell(row, kColOutput, OutputText(*rec), changed);
}

void CEventStatView::UpdateNameText(int source, int index, int kind)
{
    const int row = FindRow(source, index, kind);
    const KST_TrackEventBasic* rec = row >= 0 ? Record(rows_[static_cast<size_t>(row)]) : nullptr;
    if (rec == nullptr) return;
    bool changed = false;
    SetCell(row, kColName, QString::fromStdString(rec->GetName()), changed);
    // The heading holds the short name, which changes with an event's id, so both names are
    // written together.
    grid_->SetRowHeading(row, QString::fromStdString(rec->GetShortName()));
}

void CEventStatView::UpdateTypeText(int source, int index, int kind)
{
    // The whole row is written again, because a new target changes the value and object cells
    // along with the type.
    if (const int row = FindRow(source, index, kind); row >= 0) FillTexts(row);
}

void CEventStatView::UpdateObjectText(int source, int index, int kind) { UpdateTypeText(source, index, kind); }
void CEventStatView::UpdateOutputText(int source, int index, int kind) { UpdateTypeText(source, index, kind); }

void CEventStatView::UpdateZoneNames(int source, int zone)
{
    const SourceEngine* eng = core_.Engine(source);
    for (int r = 0; r < RowCount(); ++r) {
        const EventTableInfoStruct& info = rows_[static_cast<size_t>(r)];
        if (info.kind != kKindTrackingEvent || info.source != source) continue;
        const auto* ev = static_cast<const KST_TrackEvent*>(Record(info));
        // The target is tested before the index, because the same index field names a sequence or
        // a fibre for other targets.
        if (ev == nullptr || ev->target != kTargetZone || ev->index != zone) continue;
        bool changed = false;
        SetCell(r, kColValue, ZoneText(eng, zone, false), changed);
    }
}

void CEventStatView::UpdateSequenceNames(int source, int sequence)
{
    const SourceEngine* eng = core_.Engine(source);
    if (eng == nullptr || sequence < 0 || sequence >= eng->GetZoneSeqCount()) return;
    const QString name = QString::fromStdString(eng->GetZoneSeqName(sequence));
    for (int r = 0; r < RowCount(); ++r) {
        const EventTableInfoStruct& info = rows_[static_cast<size_t>(r)];
        if (info.kind != kKindTrackingEvent || info.source != source) continue;
        const auto* ev = static_cast<const KST_TrackEvent*>(Record(info));
        // The index counts as a sequence only with this target; a zone event with the same number
        // is left alone.
        if (ev == nullptr || ev->target != kTargetZoneSequence || ev->index != sequence) continue;
        bool changed = false;
        SetCell(r, kColValue, name, changed);
    }
}

// Works with or without a view: the events are reset in either case, and the rows are cleared only
// when a view exists.
void CEventStatView::ResetSequenceEvents(SourceEngine& engine, int sequence)
{
    // A negative sequence would otherwise match events that have no sequence chosen.
    if (sequence < 0) return;
    CEventStatView* view = Instance();
    // Held over the whole loop, so that the positions and pointers stay valid between the test and
    // the reset.
    platform::ScopedLock g(engine.Lock());
    for (int i = 0; i < engine.GetEventCount(); ++i) {
        const KST_TrackEvent* ev = engine.GetEvent(i);
        if (ev->target != kTargetZoneSequence || ev->index != sequence) continue;
        engine.ResetEventOutput(i);
        if (view != nullptr) view->ResetRow(engine.sourceIndex, i, kKindTrackingEvent);
    }
}

void CEventStatView::SetTrackLengthHeader()
{
    // The calibration of source 0 decides the heading of the whole column.
    const SourceEngine* eng = core_.Engine(0);
    QString text = QStringLiteral("Track Length, pixel");
    if (eng != nullptr && eng->GetUseCalibration())
        text = eng->GetCalibUnits() == 0 ? QStringLiteral("Track Length, cm") : QStringLiteral("Track Length, in.");
    grid_->SetTrackLengthHeading(text);
}

void CEventStatView::RefreshValueEventTexts(int source)
{
    const SourceEngine* eng = core_.Engine(source);
    const int mode = core_.Control().GetTrackingMode();
    for (int r = 0; r < RowCount(); ++r) {
        const EventTableInfoStruct& info = rows_[static_cast<size_t>(r)];
        if (info.kind != kKindTrackingEvent || info.source != source) continue;
        const auto* ev = static_cast<const KST_TrackEvent*>(Record(info));
        if (ev == nullptr) continue;
        const int t = ev->target;
        // Other targets have fixed type texts. These four print a threshold or tolerance that
        // depends on settings, the speed also on the calibration.
        if (t != kTargetSpeed && t != kTargetHeadDirection && t != kTargetConnectionAngle && t != kTargetPhotometry) continue;
        bool changed = false;
        SetCell(r, kColType, TypeText(*ev, eng, mode), changed);
    }
}

// ------------------------------------------------------------------ cells

void CEventStatView::SetCell(int row, int col, const QString& text, bool& changed)
{
    // Equal text is skipped. The flag is set here but not cleared, so a caller can gather many
    // cells in one flag and repaint once.
    if (grid_->Text(row, col) == text) return;
    grid_->SetText(row, col, text);
    changed = true;
}

void CEventStatView::PaintCell(int row, int col, const QColor& color)
{
    GridCell* c = grid_->Cell(row, col);
    // Tests the colour first, so calling this at every refresh redraws the cell only when the
    // colour differs.
    if (c == nullptr || c->background == color) return;
    c->background = color;
    grid_->Redraw(row, col);
}

void CEventStatView::RestoreOutputCell(int source, int index, bool isCombination)
{
    // A combination may be per source or global, and the caller does not say which, so both kinds
    // are tried. FindRow ignores the source for the global kind.
    for (const int kind : isCombination ? std::initializer_list<int>{kKindSourceComb, kKindGlobalComb}
                                        : std::initializer_list<int>{kKindTrackingEvent}) {
        const int row = FindRow(source, index, kind);
        if (row < 0) continue;
        PaintCell(row, kColOutput, grid_->BackColor());
        // Cleared together with the colour. RefreshAll goes by this flag and not by the cell, so a
        // stale 1 would keep a still active record from being painted again.
        if (KST_TrackEventBasic* rec = Record(rows_[static_cast<size_t>(row)])) rec->highlighted = 0;
    }
}

void CEventStatView::ResetRowAt(int row)
{
    const EventTableInfoStruct& info = rows_[static_cast<size_t>(row)];
    // Only the highlight flag in the record changes. The counters are not touched, so unless they
    // were reset too, the next refresh shows them again.
    if (KST_TrackEventBasic* rec = Record(info)) rec->highlighted = 0;
    bool changed = false;
    SetCell(row, kColCount, QStringLiteral("0"), changed);
    // Combinations stop at the cumulative time, so that their "N/A" lengths stay.
    const int lastLength = info.kind == kKindTrackingEvent ? kColLength : kColTime;
    for (int col = kColLastTime; col <= lastLength; ++col) SetCell(row, col, QStringLiteral("0.000"), changed);
    for (const int col : {kColOutput, kColLastTime, kColLastLength}) PaintCell(row, col, grid_->BackColor());
}

void CEventStatView::ResetRow(int source, int index, int kind)
{
    if (const int row = FindRow(source, index, kind); row >= 0) ResetRowAt(row);
}

void CEventStatView::ClearRows(int source, int kind)
{
    for (int r = 0; r < RowCount(); ++r) {
        const EventTableInfoStruct& info = rows_[static_cast<size_t>(r)];
        // Global rows have no source to compare, so for that kind every row is cleared.
        if (info.kind == kind && (kind == kKindGlobalComb || info.source == source)) ResetRowAt(r);
    }
}

void CEventStatView::ResetAllCounters()
{
    // Clears what is shown; the records' counters are reset elsewhere.
    for (int r = 0; r < RowCount(); ++r) ResetRowAt(r);
}

// ------------------------------------------------------------------ refresh

void CEventStatView::RefreshAll()
{
    // Each source's copy is taken when its first row comes up and reused for the others, so all
    // rows of a source show the same frame.
    std::vector<EventStatisticsSnapshot> snapshots(GlobalEvents::kMaxSources);
    std::vector<bool> taken(GlobalEvents::kMaxSources, false);
    const std::vector<GlobalEvents::CombState> global = core_.GlobalEventModel().GetGlobalCombSnapshot();
    bool changed = false;
    auto counters = [&](int row, int32_t count, double last, double total) {
        SetCell(row, kColCount, QString::number(count), changed);
        SetCell(row, kColLastTime, Rounded(last, 3), changed);
        SetCell(row, kColTime, Rounded(total, 3), changed);
    };
    // The output cell in the record's colour while it is active (with its animation flag).
    auto highlight = [&](int row, KST_TrackEventBasic& rec, bool active) {
        // With animation off the cell is left entirely alone.
        if (rec.animation == 0) return;
        // Painting happens only when the state changes: the flag in the record remembers whether
        // the colour is on, so an event that stays active costs nothing here.
        if (active && rec.highlighted == 0) {
            rec.highlighted = 1;
            PaintCell(row, kColOutput, ColorOf(rec.color));
        } else if (!active && rec.highlighted != 0) {
            rec.highlighted = 0;
            PaintCell(row, kColOutput, grid_->BackColor());
        }
    };
    for (int r = 0; r < RowCount(); ++r) {
        const EventTableInfoStruct info = rows_[static_cast<size_t>(r)];
        KST_TrackEventBasic* rec = Record(info);
        if (rec == nullptr) continue;
        if (info.kind == kKindGlobalComb) {
            // The copy is taken once, before the loop; a row whose index lies beyond it is
            // skipped.
            if (info.index >= static_cast<int>(global.size())) continue;
            const GlobalEvents::CombState& s = global[static_cast<size_t>(info.index)];
            highlight(r, *rec, s.active != 0);
            counters(r, s.count, s.episodeTime, s.cumulativeTime);
            continue;
        }
        const auto slot = static_cast<size_t>(info.source);
        if (slot >= snapshots.size()) continue;
        if (!taken[slot]) {
            SourceEngine* eng = core_.Engine(info.source);
            // Without an engine or event set the snapshot stays empty, Find returns null and the
            // rows keep their texts.
            if (SourceEventSet* set = eng != nullptr ? eng->EventSet() : nullptr) snapshots[slot] = set->GetStatisticsSnapshot();
            taken[slot] = true;
        }
        // Matched by the record's address and not by index, because the list may have changed
        // since the copy was made.
        const EventStatisticsEntry* s = snapshots[slot].Find(rec, info.kind == kKindSourceComb);
        if (s == nullptr) continue;
        if (info.kind == kKindSourceComb) {
            highlight(r, *rec, s->active != 0);
            counters(r, s->count, s->episodeTime, s->cumulativeTime);
            continue;
        }
        auto& ev = static_cast<KST_TrackEvent&>(*rec);
        const double scale = Scale(core_.Engine(info.source));
        // Targets without a current value keep the zone or sequence name already in the cell.
        if (QString value; ValueText(ev, s->currentValue, scale, value)) SetCell(r, kColValue, value, changed);
        if (ev.target == kTargetZoneSequence) {
            // An attempt in progress paints its "Last" cells until it ends.
            if (ev.animation != 0) {
                // In progress but not yet active means that some steps are done and the sequence
                // is not complete. Once it completes, these cells return to the background and the
                // output cell is coloured.
                const bool running = s->inProgress != 0 && s->active == 0;
                const QColor c = running ? ColorOf(ev.color) : grid_->BackColor();
                PaintCell(r, kColLastTime, c);
                PaintCell(r, kColLastLength, c);
                highlight(r, ev, s->active != 0);
            }
        } else {
            highlight(r, ev, s->active != 0);
        }
        // The cells always follow the copy: a refresh that comes after the frame that ended an
        // occurrence still shows that occurrence whole.
        counters(r, s->count, s->episodeTime, s->cumulativeTime);
        // Lengths are kept in pixels and scaled only for display: 250 pixels at 0.1 show "25.000".
        SetCell(r, kColLastLength, Rounded(s->episodeLength * scale, 3), changed);
        SetCell(r, kColLength, Rounded(s->cumulativeLength * scale, 3), changed);
    }
    // Painted cells redraw themselves, so the whole table is repainted only when some text
    // changed.
    if (changed) grid_->viewport()->update();
}

void CEventStatView::RefreshEventRow(int source, int index)
{
    const int row = FindRow(source, index, kKindTrackingEvent);
    if (row < 0) return;
    KST_TrackEventBasic* rec = Record(rows_[static_cast<size_t>(row)]);
    // With animation off the cells were not coloured, so there is nothing to restore.
    if (rec == nullptr || rec->animation == 0) return;
    // Both cells go back to the background first; the refresh below colours them again if a
    // sequence attempt is still running.
    PaintCell(row, kColLastTime, grid_->BackColor());
    PaintCell(row, kColLastLength, grid_->BackColor());
    RefreshAll();
}

// ------------------------------------------------------------------ size

void CEventStatView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The name column depends on the width of the view, so the widths are computed again at each
    // resize.
    SizeColumns();
}

void CEventStatView::SizeColumns()
{
    const QFontMetrics fm(font());
    // A heading word is drawn in the headings' bold font: its column holds it whole in either.
    const QFontMetrics bold(UGEventStatGrid::HeadingFont());
    // Column widths come from sample texts, measured in the normal and the bold font; the wider
    // result counts.
    auto w = [&](const char* text) {
        const QString t = QString::fromUtf8(text);
        return std::max(fm.horizontalAdvance(t), bold.horizontalAdvance(t));
    };
    // Column -1 is the row heading, which holds the short names.
    grid_->SetColumnWidth(-1, w("EV20.100") + 10);
    grid_->SetColumnWidth(kColType, w("Connection Angle (180.00)") + 5);
    grid_->SetColumnWidth(kColValue, w("Zone 1.100 (ZS 1.100)") + 10);
    grid_->SetColumnWidth(kColObject, w("Fiber F10") + 10);
    grid_->SetColumnWidth(kColOutput, w("Output") + 10);
    grid_->SetColumnWidth(kColCount, w("Count") + 10);
    // Adds up everything but the name column, which gets the rest.
    int used = grid_->ColumnWidth(-1);
    for (int col = kColType; col <= kColCount; ++col) used += grid_->ColumnWidth(col);
    for (int col = kColLastTime; col <= kColLength; ++col) {
        grid_->SetColumnWidth(col, w("Cumulative") + 10);
        used += grid_->ColumnWidth(col);
    }
    // With a width of 1000, 700 used and a frame of 1, the name column gets 298. When too little
    // is left, it keeps the width of its heading.
    grid_->SetColumnWidth(kColName, std::max(w("Event Name") + 10, width() - used - 2 * grid_->frameWidth()));
}

// ------------------------------------------------------------------ pane

CEventStatPane::CEventStatPane(MainFrameCore& core) : CMorvPane(kTypeId), core_(core) {}

// The parent widget owns the view and deletes it, as usual in Qt.
QWidget* CEventStatPane::CreateChild(QWidget* parent) { return new CEventStatView(core_, parent); }

void CEventStatPane::OnUpdate(CMorvPane*, int hint, intptr_t)
{
    // Rows are rebuilt from the model when the pane appears again; other hints are ignored.
    if (hint != kHintShownAgain) return;
    if (CEventStatView* v = Window()) v->RebuildRows();
}

// Null while the pane has no child or the child is another kind of widget, so callers must check.
CEventStatView* CEventStatPane::Window() const { return dynamic_cast<CEventStatView*>(Child()); }

} // namespace kst
