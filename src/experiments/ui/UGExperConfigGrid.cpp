/*
 * Builds a fixed table of three labelled rows that refuses edits, and lets callers set a row's
 * value in black or in the highlight colour.
 */
#include "experiments/ui/UGExperConfigGrid.h"

#include "experiments/ui/ExperGridLook.h"

namespace kst {

UGExperConfigGrid::UGExperConfigGrid(QWidget* parent) : GridView(parent)
{
    setObjectName(QStringLiteral("UGExperConfigGrid"));
    SetColumnCount(2);
    exper_grid::SetUp(*this, exper_grid::kConfigValueColor, false);
    SetColumnWidth(-1, 0);
    SetColumnWidth(0, 130);
    SetColumnWidth(1, 500);
    Model().SetDefaultFont(0);
    Model().SetColumnColor(0, exper_grid::kHeadingColor);
    SetRowCount(3);
    // The labels must stay in the order of the Row enum, whose values callers can pass as row
    // numbers.
    const char* labels[] = {"Recording Folder", "Showing Sessions in", "Current Overlay"};
    for (int r = 0; r < 3; ++r) {
        SetText(r, 0, QString::fromLatin1(labels[r]));
    }
    canStartEdit = [](int, int) { return false; };
}

// Sets the colour as well as the text, so a row highlighted earlier turns black again.
void UGExperConfigGrid::ShowValueNormal(int row, const QString& text)
{
    SetText(row, 1, text);
    SetTextColor(row, 1, Qt::black);
}

void UGExperConfigGrid::ShowValueHighlighted(int row, const QString& text)
{
    SetText(row, 1, text);
    SetTextColor(row, 1, exper_grid::kHighlight);
}

} // namespace kst
