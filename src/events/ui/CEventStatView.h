#pragma once
#include <QWidget>

#include <cstdint>
#include <vector>

#include "foundation/ui/CMorvPane.h"

namespace kst {

class KST_TrackEventBasic;
class MainFrameCore;
class SourceEngine;
class UGEventStatGrid;

// One row of the statistics table: kind (0 tracking event, 1 global combination, 3 per-source
// combination), source (-1 for global combinations), index in the record's list.
struct EventTableInfoStruct {
    int32_t kind = 0;
    int32_t source = -1;
    int32_t index = -1;
};

// The live statistics of every tracking event, per-source combination and global combination:
// one row each, with the current value, the output line, the count, the last and cumulative
// times and track lengths, the output cell in the record's colour while it is active.
//
// The frame threads change the records while this runs on the user-interface thread, so the
// values come from the copy each source publishes at the end of its frame step (and the leading
// source for the global combinations), never from the records' live fields. Fixed fields (names,
// targets, thresholds, lines) change on this thread only and are read from the records.
class CEventStatView final : public QWidget {
public:
    explicit CEventStatView(MainFrameCore& core, QWidget* parent = nullptr);
    ~CEventStatView() override;
    // The open view, null when the pane is closed.
    static CEventStatView* Instance();

    UGEventStatGrid& Grid() const { return *grid_; }
    int RowCount() const { return static_cast<int>(rows_.size()); }
    // The row of a record, -1 when it has none.
    int FindRow(int source, int index, int kind) const;
    bool GetRowInfo(int row, int& source, int& index, int& kind) const;

    // The sources with rows: the cameras of the camera configuration, the sources the current
    // experiment uses in the file configuration, none without a configuration.
    int ShownSourceCount() const;
    // A record of a source beyond ShownSourceCount() gets no row.
    void AddRow(int source, int index, int kind);
    void DeleteRow(int source, int index, int kind);
    void RebuildRows();
    void DeleteAllRows();

    void ResetRow(int source, int index, int kind);
    void ClearRows(int source, int kind);
    void ResetAllCounters();
    void RestoreOutputCell(int source, int index, bool isCombination);

    void UpdateNameText(int source, int index, int kind);
    void UpdateTypeText(int source, int index, int kind);
    void UpdateObjectText(int source, int index, int kind);
    void UpdateOutputText(int source, int index, int kind);
    // Column 2 of the zone events naming zone, after the zone was renamed.
    void UpdateZoneNames(int source, int zone);
    // Column 2 of the sequence events naming the sequence, after it was renamed.
    void UpdateSequenceNames(int source, int sequence);
    // Every event of the engine's source that follows the sequence starts again (line at rest,
    // running state cleared, and its row's counters while the view is open), after the
    // sequence's steps changed. Takes the engine lock.
    static void ResetSequenceEvents(SourceEngine& engine, int sequence);
    void SetTrackLengthHeader();
    void RefreshValueEventTexts(int source);

    // After new results (every row) and after a zone-sequence attempt was abandoned (one row).
    void RefreshAll();
    void RefreshEventRow(int source, int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    KST_TrackEventBasic* Record(const EventTableInfoStruct& r) const;
    void InsertRow(int at, const EventTableInfoStruct& info);
    void FillTexts(int row);
    void WriteRowNumbers(int from);
    void ResetRowAt(int row);
    void SetCell(int row, int col, const QString& text, bool& changed);
    void PaintCell(int row, int col, const QColor& color);
    void SizeColumns();
    void TellEngines();

    MainFrameCore& core_;
    UGEventStatGrid* grid_;
    std::vector<EventTableInfoStruct> rows_;
};

// The dockable "Event Statistics" pane (913) holding the view; a refresh of every pane (after a
// settings file was loaded, the configuration or the counters changed) rebuilds the rows.
class CEventStatPane final : public CMorvPane {
public:
    static constexpr int kTypeId = 913;
    explicit CEventStatPane(MainFrameCore& core);
    QString GetTitle() const override { return QStringLiteral("Event Statistics"); }
    QSize GetDefaultSize() const override { return QSize(900, 250); }
    QWidget* CreateChild(QWidget* parent) override;
    void OnUpdate(CMorvPane* sender, int hint, intptr_t object) override;
    CEventStatView* Window() const;

private:
    MainFrameCore& core_;
};

} // namespace kst
