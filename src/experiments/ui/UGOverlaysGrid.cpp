/*
 * Fills two overlay tables: one for the current experiment, one for the experiments of a browsed
 * folder. Both leave out overlays whose folder is missing, so a row number says nothing certain
 * about an overlay index. The index is therefore stored in the row's cells and read back by the
 * lookup methods. The first table stores it plainly, while the second packs it with the
 * experiment's index into one number.
 */
#include "experiments/ui/UGOverlaysGrid.h"

#include <QScrollBar>

#include <sys/stat.h>

#include "experiments/ExperimentList.h"
#include "experiments/ui/ExperGridLook.h"
#include "experiments/ui/OverlayEdits.h"

namespace kst {

namespace {
const QColor kOverlayCellColor{230, 230, 255};
const QColor kOverlayTextColor{30, 87, 168};
// Row numbers of the lower list: experiment index in the upper bits, overlay index + 1 below
// (0 on an experiment's own row).
int Pack(int experiment, int overlay) { return (experiment << 16) | ((overlay + 1) & 0xFFFF); }
} // namespace

UGOverlaysGrid::UGOverlaysGrid(const KST_ExperimentList& list, QWidget* parent) : GridView(parent), list_(list)
{
    setObjectName(QStringLiteral("UGOverlaysGrid"));
    SetColumnCount(2);
    exper_grid::SetUp(*this, kOverlayCellColor);
    Model().SetHeading(0, QStringLiteral("Overlay Name"));
    Model().SetHeading(1, QStringLiteral("Overlay Comment"));
    SetColumnWidth(-1, 10);
    SetColumnWidth(0, 200);
    SetColumnWidth(1, 500);
}

void UGOverlaysGrid::Refill()
{
    // Emptied before the test, so having no current experiment leaves an empty grid.
    SetRowCount(0);
    const KST_Experiment* e = list_.CurrentExperiment();
    if (e == nullptr) {
        return;
    }
    for (int i = 0; i < static_cast<int>(e->overlays.size()); ++i) {
        AddOverlayRow(i);
    }
    HighlightRow(RowOfOverlay(list_.GetCurOverlayIndex()));
}

void UGOverlaysGrid::AddOverlayRow(int overlay)
{
    const KST_Experiment* e = list_.CurrentExperiment();
    // Skipping a missing folder is what makes rows and indexes differ: if overlay 1 of 0, 1 and 2
    // has no folder, rows 0 and 1 carry 0 and 2.
    if (e == nullptr || !OverlayFolderExists(list_, overlay)) {
        return;
    }
    const KST_Overlay& o = e->overlays[static_cast<size_t>(overlay)];
    const int row = exper_grid::AppendRow(*this);
    SetText(row, 0, QString::fromStdString(o.name));
    SetText(row, 1, QString::fromStdString(o.description));
    SetParam(row, 0, overlay);
    SetParam(row, 1, overlay);
}

int UGOverlaysGrid::OverlayOfRow(int row) const { return row >= 0 && row < RowCount() ? Param(row, 0) : -1; }

int UGOverlaysGrid::RowOfOverlay(int overlay) const
{
    // Searches the stored indexes. In that example overlay 2 is found in row 1, and overlay 1
    // gives -1.
    for (int r = 0; r < RowCount(); ++r) {
        if (Param(r, 0) == overlay) {
            return r;
        }
    }
    return -1;
}

// Colours this row alone; a row highlighted earlier stays so until UnhighlightRow is called for it
// or the grid is refilled.
void UGOverlaysGrid::HighlightRow(int row)
{
    SetTextColor(row, 0, exper_grid::kHighlight);
    SetTextColor(row, 1, exper_grid::kHighlight);
}

void UGOverlaysGrid::UnhighlightRow(int row)
{
    SetTextColor(row, 0, Qt::black);
    SetTextColor(row, 1, Qt::black);
}

void UGOverlaysGrid::GotoRow(int row) { SetCurrentCell(row, 0); }

void UGOverlaysGrid::FitWidth(int width)
{
    SetColumnWidth(1, std::max(0, width - ColumnWidth(-1) - ColumnWidth(0) - verticalScrollBar()->sizeHint().width()));
}

UGExperOverlaysGrid::UGExperOverlaysGrid(QWidget* parent) : GridView(parent)
{
    setObjectName(QStringLiteral("UGExperOverlaysGrid"));
    SetColumnCount(2);
    exper_grid::SetUp(*this, exper_grid::kHeadingColor);
    Model().SetHeading(0, QStringLiteral("Overlay Name"));
    Model().SetHeading(1, QStringLiteral("Overlay Comment"));
    SetColumnWidth(-1, 10);
    SetColumnWidth(0, 200);
    SetColumnWidth(1, 500);
}

void UGExperOverlaysGrid::Fill(const KST_ExperimentList& browse, const std::string& folder)
{
    // Spans belong to the view, not to the rows. Left in place, those of an earlier fill could
    // merge the two cells of a row that now holds an overlay.
    clearSpans();
    SetRowCount(0);
    for (int x = 0; x < static_cast<int>(browse.Experiments().size()); ++x) {
        const KST_Experiment& e = *browse.Experiments()[static_cast<size_t>(x)];
        // A skipped experiment still uses up its index, so x remains a valid index into
        // browse.Experiments().
        if (!e.IsVersionAtLeast413()) {
            continue;
        }
        const int head = exper_grid::AppendRow(*this);
        SetText(head, 0, QStringLiteral("\"%1\"").arg(QString::fromStdString(e.name)));
        // Overlay -1 packs to 0 in the lower 16 bits, which marks the row as a heading. The
        // heading stays even if none of the experiment's overlays is listed.
        SetParam(head, 0, Pack(x, -1));
        setSpan(head, 0, 1, 2);
        for (int o = 0; o < static_cast<int>(e.overlays.size()); ++o) {
            // The folder is named by the overlay's id, not its index. The folder argument must end
            // in a slash, because the name is appended directly.
            const std::string of = folder + e.name + "/Overlays/" + std::to_string(e.overlays[static_cast<size_t>(o)].id) + "/";
            struct stat st{};
            // lstat does not follow links, so a symbolic link to a directory is left out too.
            if (::lstat(of.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                continue;
            }
            const int row = exper_grid::AppendRow(*this);
            SetText(row, 0, QString::fromStdString(e.overlays[static_cast<size_t>(o)].name));
            SetText(row, 1, QString::fromStdString(e.overlays[static_cast<size_t>(o)].description));
            for (int c = 0; c < 2; ++c) {
                SetBackground(row, c, kOverlayCellColor);
                SetTextColor(row, c, kOverlayTextColor);
            }
            // Experiment 2 with overlay 3 is stored as (2 << 16) | 4 = 131076. Column 0 alone
            // carries it, and both lookups read that column.
            SetParam(row, 0, Pack(x, o));
        }
    }
}

int UGExperOverlaysGrid::ExperimentOfRow(int row) const
{
    // Zero lower bits mean a heading row, which gives -1 although its upper bits name an
    // experiment.
    if (row < 0 || row >= RowCount() || (Param(row, 0) & 0xFFFF) == 0) {
        return -1;
    }
    return Param(row, 0) >> 16;
}

int UGExperOverlaysGrid::OverlayOfRow(int row) const
{
    if (row < 0 || row >= RowCount() || (Param(row, 0) & 0xFFFF) == 0) {
        return -1;
    }
    // Undoes the + 1 of Pack: 131076 has 4 in its lower bits, so the overlay is 3.
    return (Param(row, 0) & 0xFFFF) - 1;
}

} // namespace kst
