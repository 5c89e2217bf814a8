/*
 * Fills a table with one row per session of an experiment: number, variables, camera, date, time,
 * duration and a check mark. FillGrid empties the grid and appends the sessions in order, so a row
 * number equals the session's index. ColourRow depends on this when it looks up the session of a
 * row. Cells also carry numbers that tell what they hold, while the number cell carries the
 * session's id.
 */
#include "experiments/ui/UGTrialsGrid.h"

#include <QHeaderView>

#include "experiments/ExperimentModel.h"
#include "experiments/ui/ExperGridLook.h"
#include "experiments/ui/SessionEdits.h"
#include "platform/NumberText.h"

namespace kst {

namespace {
const QColor kFlagAColor{230, 230, 230};
const QColor kWriteFailedColor{210, 210, 210};
} // namespace

UGTrialsGrid::UGTrialsGrid(QWidget* parent) : GridView(parent)
{
    setObjectName(QStringLiteral("UGTrialsGrid"));
    SetColumnCount(kColumns);
    exper_grid::SetUp(*this, exper_grid::kSessionCellColor);
    SetColumnWidth(-1, 10);
    horizontalHeader()->setTextElideMode(Qt::ElideRight);
}

void UGTrialsGrid::FillGrid(const KST_Experiment& e, const std::string& experimentFolder, bool withAnalyze)
{
    // Drawing is off while the rows are built and comes back on before the current cell is set.
    SetRedraw(false);
    SetRowCount(0);
    Model().SetHeading(kColNumber, QStringLiteral("#"));
    // All the variable columns are visited, so names left from an experiment with more variables
    // are blanked.
    for (int j = 0; j < kMaxVariables; ++j) {
        Model().SetHeading(kColFirstVariable + j, j < static_cast<int>(e.sessionVariableDefs.size())
                                                      ? QString::fromStdString(e.sessionVariableDefs[static_cast<size_t>(j)]->GetName())
                                                      : QString());
    }
    Model().SetHeading(kColCamera, QStringLiteral("Cam #"));
    Model().SetHeading(kColDate, QStringLiteral("Date"));
    Model().SetHeading(kColTime, QStringLiteral("Time"));
    Model().SetHeading(kColDuration, QStringLiteral("Duration"));
    Model().SetHeading(kColAnalyze, QStringLiteral("Analyze"));
    for (int i = 0; i < static_cast<int>(e.sessions.size()); ++i) {
        const KST_Trial& s = *e.sessions[static_cast<size_t>(i)];
        const int row = exper_grid::AppendRow(*this);
        SetText(row, kColNumber, QString::number(s.id + 1));
        SetAlignment(row, kColNumber, Qt::AlignRight | Qt::AlignVCenter);
        // The stored id counts from 0 and the text from 1: id 4 is shown as 5.
        SetParam(row, kColNumber, s.id);
        int j = 0;
        for (const auto& v : s.variables) {
            // Variables past the last variable column are not shown; writing them would run into
            // the camera column.
            if (j >= kMaxVariables) {
                break;
            }
            std::string text = DescriptorValueText(*v);
            if (v->GetType() == kDescrFloat) {
                // Cuts the text to six characters without rounding, so "1234.56" is shown as
                // "1234.5".
                text = text.substr(0, 6);
            }
            SetText(row, kColFirstVariable + j, QString::fromStdString(text));
            // The type is stored plus one, so type 0 gives 1.
            SetParam(row, kColFirstVariable + j, v->GetType() + 1);
            ++j;
        }
        SetText(row, kColCamera, QString::number(s.source + 1));
        const RecordTime& t = s.recorded;
        SetText(row, kColDate, QString::fromStdString(platform::FormatC("%02d.%02d.%04d", t.month, t.day, t.year)));
        SetText(row, kColTime, QString::fromStdString(platform::FormatC("%02d:%02d:%02d", t.hour, t.minute, t.second)));
        // Takes the session's index in the list, not its id.
        const double duration = e.GetSessionDuration(i, experimentFolder);
        SetDurationCell(row, duration);
        // The check box needs both a positive duration and the caller's consent; otherwise the
        // cell reads "N/A".
        if (duration > 0.0 && withAnalyze) {
            SetCheckCell(row, kColAnalyze, s.included != 0);
        } else {
            SetText(row, kColAnalyze, QStringLiteral("N/A"));
            SetAlignment(row, kColAnalyze, Qt::AlignCenter);
        }
        for (int c = kColCamera; c <= kColAnalyze; ++c) {
            // The camera cell gets 5, and each column after it one more.
            SetParam(row, c, 5 + (c - kColCamera));
        }
        ColourRow(e, row);
    }
    SetRedraw(true);
    // With no sessions there is no cell to make current.
    if (RowCount() > 0) {
        SetCurrentCell(0, kColFirstVariable);
    }
}

void UGTrialsGrid::ColourRow(const KST_Experiment& e, int row)
{
    // The bound is the session count, because the row is used as a session index.
    if (row < 0 || row >= static_cast<int>(e.sessions.size())) {
        return;
    }
    const KST_Trial& s = *e.sessions[static_cast<size_t>(row)];
    for (int c = 0; c < kColumns; ++c) {
        QColor colour = c == kColNumber || c >= kColCamera ? exper_grid::kHeadingColor : exper_grid::kSessionCellColor;
        // A flag colours the whole row, headings included. DataFlagA is tested first, so it wins
        // when a write failure is set too.
        if (s.DataFlagA()) {
            colour = kFlagAColor;
        } else if (s.DataWriteFailed()) {
            colour = kWriteFailedColor;
        }
        SetBackground(row, c, colour);
    }
}

void UGTrialsGrid::SetDurationCell(int row, double seconds)
{
    SetText(row, kColDuration, QString::fromStdString(SessionDurationText(seconds)));
    // Negative durations are centred; zero and above are aligned left.
    SetAlignment(row, kColDuration, seconds < 0.0 ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
}

} // namespace kst
