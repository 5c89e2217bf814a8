#pragma once
#include "foundation/ui/GridView.h"

namespace kst {

class KST_Experiment;

// The sessions grid: one row per session of the current experiment. Column 0 is the session
// number, columns 1 to 20 the session variables (those beyond the experiment's definitions have
// width 0), then camera, date, time, duration and the "Analyze" check cell. Each cell's number
// tells what it holds: 1 integer, 2 numeric, 3 text variable, 5 camera, 6 date, 7 time,
// 8 duration, 9 analyze.
class UGTrialsGrid final : public GridView {
    Q_OBJECT
public:
    static constexpr int kColNumber = 0;
    static constexpr int kColFirstVariable = 1;
    static constexpr int kMaxVariables = 20;
    static constexpr int kColCamera = 21;
    static constexpr int kColDate = 22;
    static constexpr int kColTime = 23;
    static constexpr int kColDuration = 24;
    static constexpr int kColAnalyze = 25;
    static constexpr int kColumns = 26;

    explicit UGTrialsGrid(QWidget* parent = nullptr);
    // withAnalyze: sessions with a duration get a check cell (a tracker is set for source 0).
    void FillGrid(const KST_Experiment& e, const std::string& experimentFolder, bool withAnalyze);
    void ColourRow(const KST_Experiment& e, int row);
    void SetDurationCell(int row, double seconds);
};

} // namespace kst
