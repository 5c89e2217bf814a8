#pragma once
#include <QColor>
#include <QString>

namespace kst {

class GridView;

// The look and the key filters that every grid of the experiment database shares.
namespace exper_grid {

inline const QColor kHeadingColor{182, 207, 242};
inline const QColor kExperimentCellColor{255, 255, 240};
inline const QColor kSessionCellColor{238, 255, 238};
inline const QColor kConfigValueColor{228, 238, 250};
inline const QColor kHighlight{255, 0, 0};

constexpr int kBackspace = 8;
constexpr int kDelete = 127;

// Heading row of height 20 (when it has one), single selection, no context menu, trimmed edits,
// the heading and cell colours, Tahoma 13 bold headings and Tahoma 13 cells.
void SetUp(GridView& grid, const QColor& cellColor, bool headingRow = true);
// Appends a row: side cell in the heading colour, cells left-aligned in the cell colour; its index.
int AppendRow(GridView& grid);

// Typed characters by what is edited; text is the editor's text before the key.
// A name or text of at most limit characters: at the limit only backspace and delete.
bool AcceptLimited(int ch, const QString& text, int limit);
// Digits of an integer of at most 10 characters.
bool AcceptInteger(int ch, const QString& text);
// Digits and one full stop, no sign, at most 6 characters; maxDecimals -1: any number of decimals.
bool AcceptNumeric(int ch, const QString& text, int maxDecimals);
// An experiment name in the experiments grid: at most 40 characters, none of the characters a
// folder name may not carry.
bool AcceptExperimentNameKey(int ch, const QString& text);

} // namespace exper_grid
} // namespace kst
