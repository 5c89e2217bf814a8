// Calibration of a source: the live record everything converts lengths with, and the saved copy.
// Keys: "//Use calib", "//Calib units", "//Calib type", "//Calib bars color", "//Num units",
// "//Num horiz units", "//Num vert units", "//Bar ends", "//Horiz bar ends", "//Vert bar ends".
#include "engine/SourceEngine.h"
#include "foundation/MorvLog.h"

namespace kst {

namespace {

// Edits, saves and restores the calibration of a source. Every change of a bar's ends goes through
// Place, which refuses a bar that measures nothing, or else stores it and recomputes the factors;
// a new reference recomputes them too, so the factors follow their inputs. SaveCalibration and
// RestoreCalibration carry the settings between the live record and savedCalibration, and a
// restore ends by renewing the speed thresholds in units. Without a full frame the record is
// initialised for a size of 0 by 0.
int FrameWidth(const KST_Frame* f) { return f ? f->width : 0; }
int FrameHeight(const KST_Frame* f) { return f ? f->height : 0; }

// A zero-length bar would give an infinite factor that flows into speeds, thresholds and exports.
bool MeasuresSomething(const CalibrBar& b, bool horizontal, bool vertical, bool euclidean)
{
    KST_CalibrDirectView probe;
    // The candidate sits in all three places of a scratch record, so the record's own length
    // methods measure it while the live calibration stays untouched.
    probe.horizontalBar = probe.verticalBar = probe.oneBar = b;
    if (euclidean) {
        return probe.OneBarLength() > 0;
    }
    // A direction that was not asked for passes, so a horizontal bar is judged by its width alone
    // and a vertical one by its height alone.
    return (!horizontal || probe.HorizontalBarWidth() > 0) && (!vertical || probe.VerticalBarHeight() > 0);
}

enum class Bar { kOne, kHorizontal, kVertical };

// Returns a reference into the record because Place assigns through it.
CalibrBar& BarOf(KST_CalibrDirectView& c, Bar which)
{
    return which == Bar::kOne ? c.oneBar : which == Bar::kHorizontal ? c.horizontalBar : c.verticalBar;
}

// On refusal the previous bar and its factors stay in force, and the false result reaches the
// caller of the setter.
bool Place(KST_CalibrDirectView& c, Bar which, const CalibrBar& next)
{
    if (!MeasuresSomething(next, which == Bar::kHorizontal, which == Bar::kVertical, which == Bar::kOne)) {
        KST_LOG(1, "C435", "A calibration bar of zero length was refused");
        return false;
    }
    BarOf(c, which) = next;
    (void)c.ComputeFactors();
    return true;
}

void Ends(const CalibrBar& b, int& x1, int& y1, int& x2, int& y2)
{
    x1 = b.x1;
    y1 = b.y1;
    x2 = b.x2;
    y2 = b.y2;
}

} // namespace

void SourceEngine::SetCalibUnits(int units) { (void)calibration.ChangeUnits(units); }

// Stored blue, green, red; written to the settings file red, green, blue.
void SourceEngine::GetCalibBarsColor(uint8_t bgr[3]) const
{
    bgr[0] = calibration.barColour[0];
    bgr[1] = calibration.barColour[1];
    bgr[2] = calibration.barColour[2];
}

// Takes red first, while GetCalibBarsColor hands out blue first: (255, 128, 0) is stored as 0,
// 128, 255. Feeding the getter's array straight back in order would swap red and blue.
void SourceEngine::SetCalibBarsColor(uint8_t r, uint8_t g, uint8_t b)
{
    calibration.barColour[0] = b;
    calibration.barColour[1] = g;
    calibration.barColour[2] = r;
}

// The factors derive from the bar and its reference together, so a new reference needs the same
// recomputation as a new bar.
void SourceEngine::SetCalibNumUnits(double units)
{
    calibration.oneBarReference = units;
    (void)calibration.ComputeFactors();
}

void SourceEngine::SetCalibNumHorizUnits(double units)
{
    calibration.horizontalReference = units;
    (void)calibration.ComputeFactors();
}

void SourceEngine::SetCalibNumVertUnits(double units)
{
    calibration.verticalReference = units;
    (void)calibration.ComputeFactors();
}

void SourceEngine::GetCalibBarEnds(int& x1, int& y1, int& x2, int& y2) const { Ends(calibration.oneBar, x1, y1, x2, y2); }
void SourceEngine::GetCalibHorizBarEnds(int& x1, int& y1, int& x2, int& y2) const
{
    Ends(calibration.horizontalBar, x1, y1, x2, y2);
}
void SourceEngine::GetCalibVertBarEnds(int& x1, int& y1, int& x2, int& y2) const
{
    Ends(calibration.verticalBar, x1, y1, x2, y2);
}

bool SourceEngine::SetCalibBarEnds(int x1, int y1, int x2, int y2)
{
    return Place(calibration, Bar::kOne, CalibrBar{x1, y1, x2, y2});
}
bool SourceEngine::SetCalibHorizBarEnds(int x1, int y1, int x2, int y2)
{
    return Place(calibration, Bar::kHorizontal, CalibrBar{x1, y1, x2, y2});
}
bool SourceEngine::SetCalibVertBarEnds(int x1, int y1, int x2, int y2)
{
    return Place(calibration, Bar::kVertical, CalibrBar{x1, y1, x2, y2});
}

// Moves one end and keeps the other, so the bar between two such calls must also measure
// something. Taking (10,10)-(110,10) to (110,10)-(200,10) with end 1 first gives both ends the
// same point and is refused; SetCalibBarEnds makes that move in one step.
bool SourceEngine::SetCalibBarEnd1(int x, int y)
{
    const CalibrBar& b = calibration.oneBar;
    return Place(calibration, Bar::kOne, CalibrBar{x, y, b.x2, b.y2});
}
bool SourceEngine::SetCalibBarEnd2(int x, int y)
{
    const CalibrBar& b = calibration.oneBar;
    return Place(calibration, Bar::kOne, CalibrBar{b.x1, b.y1, x, y});
}
bool SourceEngine::SetCalibHorizBarEnd1(int x, int y)
{
    const CalibrBar& b = calibration.horizontalBar;
    return Place(calibration, Bar::kHorizontal, CalibrBar{x, y, b.x2, b.y2});
}
bool SourceEngine::SetCalibHorizBarEnd2(int x, int y)
{
    const CalibrBar& b = calibration.horizontalBar;
    return Place(calibration, Bar::kHorizontal, CalibrBar{b.x1, b.y1, x, y});
}
bool SourceEngine::SetCalibVertBarEnd1(int x, int y)
{
    const CalibrBar& b = calibration.verticalBar;
    return Place(calibration, Bar::kVertical, CalibrBar{x, y, b.x2, b.y2});
}
bool SourceEngine::SetCalibVertBarEnd2(int x, int y)
{
    const CalibrBar& b = calibration.verticalBar;
    return Place(calibration, Bar::kVertical, CalibrBar{b.x1, b.y1, x, y});
}

void SourceEngine::GetCalibHorizBarEnd1(int& x, int& y) const
{
    x = calibration.horizontalBar.x1;
    y = calibration.horizontalBar.y1;
}
void SourceEngine::GetCalibHorizBarEnd2(int& x, int& y) const
{
    x = calibration.horizontalBar.x2;
    y = calibration.horizontalBar.y2;
}
void SourceEngine::GetCalibVertBarEnd1(int& x, int& y) const
{
    x = calibration.verticalBar.x1;
    y = calibration.verticalBar.y1;
}

void SourceEngine::ResetCalibration()
{
    calibration.InitForFrame(FrameWidth(fullFrame_.get()), FrameHeight(fullFrame_.get()));
    (void)calibration.ComputeFactors();
}

// Copies the settings and lets the saved record compute its own factors from them. A setting added
// to the record needs a line here and in RestoreCalibration, or it falls back to its initial
// value.
void SourceEngine::SaveCalibration()
{
    // RestoreCalibration takes the same lock, so a save and a restore on two threads cannot mix
    // their fields.
    platform::ScopedLock guard(lock_);
    KST_CalibrDirectView& s = savedCalibration;
    (void)s.InitAndComputeFactors(FrameWidth(fullFrame_.get()), FrameHeight(fullFrame_.get()));
    s.flag = calibration.flag;
    s.units = calibration.units;
    s.type = calibration.type;
    for (int k = 0; k < 3; ++k) {
        s.barColour[k] = calibration.barColour[k];
    }
    s.oneBarReference = calibration.oneBarReference;
    s.oneBar = calibration.oneBar;
    s.horizontalBar = calibration.horizontalBar;
    s.verticalBar = calibration.verticalBar;
    s.horizontalReference = calibration.horizontalReference;
    s.verticalReference = calibration.verticalReference;
    (void)s.ComputeFactors();
}

void SourceEngine::RestoreCalibration()
{
    platform::ScopedLock guard(lock_);
    KST_CalibrDirectView& c = calibration;
    const KST_CalibrDirectView& s = savedCalibration;
    (void)c.InitAndComputeFactors(FrameWidth(fullFrame_.get()), FrameHeight(fullFrame_.get()));
    // Cleared while the fields come back one by one; the end of this function sets it again for
    // types 0 and 1 alone.
    c.initialised = false;
    // The units change before the bars and references are copied, so the saved values below
    // replace whatever ChangeUnits makes of those fields.
    c.flag = s.flag;
    (void)c.ChangeUnits(s.units);
    c.type = s.type;
    for (int k = 0; k < 3; ++k) {
        c.barColour[k] = s.barColour[k];
    }
    // Each step recomputes, as the property window would after each field.
    c.oneBar = s.oneBar;
    (void)c.ComputeFactors();
    c.oneBarReference = s.oneBarReference;
    (void)c.ComputeFactors();
    c.horizontalBar = s.horizontalBar;
    (void)c.ComputeFactors();
    c.horizontalReference = s.horizontalReference;
    (void)c.ComputeFactors();
    c.verticalBar = s.verticalBar;
    (void)c.ComputeFactors();
    c.verticalReference = s.verticalReference;
    (void)c.ComputeFactors();
    (void)savedCalibration.ComputeFactors();
    // Must follow the last recomputation above, since the conversion needs the scale of the
    // restored bars and references.
    if (c.type == 0 || c.type == 1) {
        // Speed thresholds are kept in pixels; their unit values follow the restored factors.
        for (int i = 0; i < GetEventCount(); ++i) {
            if (GetEventTarget(i) == kTargetSpeed) {
                const double t = GetEventThreshold(i);
                // With a mean scale of 0.5 a threshold of 40 pixels becomes 20 units; with
                // calibration not in use it stays 40.
                SetEventThresholdInUnits(i, GetUseCalibration() ? GetMeanScale() * t : t);
            }
        }
        c.initialised = true;
    }
}

} // namespace kst
