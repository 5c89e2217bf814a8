/*
 * Turns the values of one recorded frame into one line of text, either as CSV with the columns the
 * chosen items ask for or in the fixed DVT layout. The constructors settle what stays the same for
 * a whole recording: the version class, the lists of active objects and the units or scale. After
 * that, the CSV header and rows walk the same item list in the same order, which keeps each title
 * above its values. The row functions append to the caller's string and keep nothing between
 * frames, so the frame's values must be in the buffer before its row is asked for.
 */
#include "experiments/extractor/ExtractRows.h"

#include <cmath>

#include "experiments/extractor/ExtractItems.h"
#include "foundation/Numerics.h"
#include "platform/NumberText.h"
#include "recording/DynValueBuffer.h"
#include "settings/SettingsRecordSet.h"

namespace kst {

ExtractVersionClass ClassifyVersion(const std::array<int, 4>& v)
{
    const bool three = v[0] == 3 && v[1] >= 0 && v[2] >= 0;
    if (v[0] > 3 || (three && v[3] >= 4)) {
        return ExtractVersionClass::Current;
    }
    if (three && v[3] <= 3) {
        return ExtractVersionClass::Early;
    }
    return ExtractVersionClass::Older;
}

namespace {

// Header columns of each item kind.
int ColumnsOf(uint8_t kind)
{
    // These counts must equal the number of commas that Header and AppendItem write for the same
    // kind, because ColumnCount is added up from them. An unknown kind counts 0 and writes nothing
    // in those two either.
    switch (kind) {
    case kItemTimestamp:
    case kItemFrameNumber:
    case kItemMotionMeasure:
    case kItemSourceCombination:
    case kItemGlobalCombination: return 1;
    case kItemLEDCoords:
    case kItemMarkerCoords:
    case kItemCenterOfGravity:
    case kItemZoneEvent:
    case kItemSequenceEvent:
    case kItemHeadingToZoneEvent: return 2;
    case kItemSpeedEvent:
    case kItemHeadDirectionEvent:
    case kItemAngleEvent: return 3;
    default: return 0;
    }
}

void Append(std::string& out, const char* format, double v) { out += platform::FormatC(format, v); }

// ",%.2f" or ",%.3f" of the value brought to that many decimals.
void AppendRounded(std::string& out, double v, int decimals)
{
    Append(out, decimals == 2 ? ",%.2f" : ",%.3f", RoundToDecimals(v, static_cast<unsigned>(decimals)));
}

// An empty field is just its separator, so two columns add ",," and the fields after them keep
// their places.
void AppendEmpty(std::string& out, int columns) { out.append(static_cast<size_t>(columns), ','); }

} // namespace

// The settings are read here and not kept, so the set need not outlive the constructor.
CsvRowWriter::CsvRowWriter(std::vector<ExtractDataItem> items, const ExtractUnits& units,
                           const std::array<int, 4>& version, const SettingsRecordSet& set, bool hasSideData)
    : items_(std::move(items)), units_(units), version_(version), versionClass_(ClassifyVersion(version)),
      hasSideData_(hasSideData), activeLEDs_(extract_records::ActiveObjects(set, true)),
      activeMarkers_(extract_records::ActiveObjects(set, false))
{
}

int CsvRowWriter::ColumnCount() const
{
    // The 1 is the frame number column "#": a time stamp and one speed event give 1 + 1 + 3 = 5.
    // Without per-frame data there is no such column, and only time stamp items count.
    int n = hasSideData_ ? 1 : 0;
    for (const ExtractDataItem& item : items_) {
        n += hasSideData_ ? ColumnsOf(item.kind) : (item.kind == kItemTimestamp ? 1 : 0);
    }
    return n;
}

// The empty test must come first, as front() on an empty vector is undefined.
bool CsvRowWriter::WritesTimeOnly() const { return !items_.empty() && items_.front().kind == kItemTimestamp; }

std::string CsvRowWriter::Header() const
{
    if (!hasSideData_) {
        // The only item such a file offers.
        return "Timestamp";
    }
    // The unit setting matters only while calibration is on; otherwise the titles say pix, to
    // match the unscaled values in the rows.
    const char* unit = !units_.useCalibration ? "pix" : (units_.calibUnits == 0 ? "cm" : "inches");
    std::string h = "#";
    for (const ExtractDataItem& item : items_) {
        const int s = item.source + 1;
        const int k = item.subIndex + 1;
        switch (item.kind) {
        case kItemTimestamp: h += ",Timestamp"; break;
        case kItemFrameNumber: h += ",Frame_Number"; break;
        case kItemLEDCoords:
        // The object number comes before the source number here, the reverse of the event titles:
        // subIndex 1 of source 0 gives X2.1, but an event with the same numbers gives EV1.2.
        case kItemMarkerCoords: h += platform::FormatC(",X%d.%d_%s,Y%d.%d_%s", k, s, unit, k, s, unit); break;
        case kItemCenterOfGravity: h += platform::FormatC(",X_%s,Y_%s", unit, unit); break;
        case kItemMotionMeasure: h += ",MM"; break;
        case kItemZoneEvent:
        case kItemSequenceEvent:
        case kItemHeadingToZoneEvent: h += platform::FormatC(",EV%d.%d,EV%d.%d_Track_Length_%s", s, k, s, k, unit); break;
        case kItemSpeedEvent:
            h += platform::FormatC(",EV%d.%d,EV%d.%d_Track_Length_%s,EV%d.%d_Speed_%s/s", s, k, s, k, unit, s, k, unit);
            break;
        case kItemHeadDirectionEvent:
        case kItemAngleEvent:
            h += platform::FormatC(",EV%d.%d,EV%d.%d_Track_Length_%s,EV%d.%d_Angle", s, k, s, k, unit, s, k);
            break;
        case kItemSourceCombination: h += platform::FormatC(",EC%d.%d", s, k); break;
        case kItemGlobalCombination: h += platform::FormatC(",EC%d", k); break;
        default: break;
        }
    }
    return h;
}

void CsvRowWriter::AppendRow(std::string& out, int64_t n, const DynValueBuffer& values, int decimals) const
{
    // The number has no comma in front because each item brings its own, so it must be written
    // before the items.
    out += platform::FormatC("%u", static_cast<unsigned>(n + 1));
    for (const ExtractDataItem& item : items_) {
        AppendItem(out, item, values, decimals);
    }
}

// Each case writes its fields with their leading commas, or the same number of bare commas when
// the value cannot be given. The small functions at the top hold the unit rules, so the cases only
// choose what to write.
void CsvRowWriter::AppendItem(std::string& out, const ExtractDataItem& item, const DynValueBuffer& values,
                              int decimals) const
{
    const bool c = units_.useCalibration;
    const double s = units_.meanScale;
    // Calibrated coordinates are scaled in every version class, unlike track lengths: x = 250 with
    // a mean scale of 0.1 and two decimals is written as ",25.00".
    const auto coords = [&](int entry) {
        const DynObjectCoords p = values.GetObjectCoords(entry);
        AppendRounded(out, c ? p.x * s : p.x, decimals);
        AppendRounded(out, c ? p.y * s : p.y, decimals);
    };
    // Calibrated values of the oldest recordings cannot be converted: their fields stay empty.
    const bool convertible = !c || versionClass_ != ExtractVersionClass::Older;
    // Early recordings pass unchanged even when calibrated. Calibrated Older ones never get this
    // far, since eventEntry has refused them.
    const auto length = [&](double stored) {
        return c && versionClass_ == ExtractVersionClass::Current ? stored * s : stored;
    };
    // Fills e and returns true only when the value can be converted and the buffer has an entry
    // for the item; after false, e holds nothing worth writing. The offset is tested before the
    // getters so that they are not asked for a missing entry.
    const auto eventEntry = [&](int kind, DynEventEntry& e) {
        if (!convertible || values.GetEventOffset(kind, item.ordinal) < 0) {
            return false;
        }
        switch (kind) {
        case DynValueBuffer::kZoneEvent: e = values.GetZoneEventEntry(item.ordinal); break;
        case DynValueBuffer::kSpeedEvent: e = values.GetSpeedEventEntry(item.ordinal); break;
        case DynValueBuffer::kAngleEvent: e = values.GetAngleEventEntry(item.ordinal); break;
        default: e = values.GetHeadingEventEntry(item.ordinal); break;
        }
        return true;
    };
    DynEventEntry e;
    switch (item.kind) {
    case kItemTimestamp: Append(out, ",%f", values.GetTimestamp()); break;
    case kItemFrameNumber: out += platform::FormatC(",%u", static_cast<unsigned>(values.GetFrameNumber())); break;
    case kItemCenterOfGravity:
        if (values.GetCount(DynValueBuffer::kObject) > 0) {
            coords(0);
        } else {
            AppendEmpty(out, 2);
        }
        break;
    case kItemLEDCoords:
    case kItemMarkerCoords: {
        // The k-th entry belongs to the k-th active object of the recording's object record.
        const std::vector<int>& active = item.kind == kItemLEDCoords ? activeLEDs_ : activeMarkers_;
        // Both limits are needed: the settings may name more active objects than the frame data
        // holds, or fewer.
        if (item.subIndex < active.size() && item.subIndex < values.GetCount(DynValueBuffer::kObject)) {
            coords(item.subIndex);
        } else {
            AppendEmpty(out, 2);
        }
        break;
    }
    case kItemMotionMeasure:
        if (values.GetCount(DynValueBuffer::kMotionMeasure) > 0) {
            out += platform::FormatC(",%d", values.GetMotionMeasure());
        } else {
            AppendEmpty(out, 1);
        }
        break;
    case kItemZoneEvent:
    case kItemSequenceEvent:
    case kItemHeadingToZoneEvent: {
        // Sequence events are read from the zone event entries; the ordinal picks the right one.
        const int kind = item.kind == kItemHeadingToZoneEvent ? DynValueBuffer::kHeadingEvent : DynValueBuffer::kZoneEvent;
        if (eventEntry(kind, e)) {
            out += platform::FormatC(",%d", e.state);
            AppendRounded(out, length(e.first), decimals);
        } else {
            AppendEmpty(out, 2);
        }
        break;
    }
    case kItemSpeedEvent:
        if (eventEntry(DynValueBuffer::kSpeedEvent, e)) {
            // Negative speeds mark "not measured" and keep their value.
            const bool scaled = c && e.first >= 0.0f &&
                                (versionClass_ == ExtractVersionClass::Current || version_[3] >= 2);
            out += platform::FormatC(",%d", e.state);
            AppendRounded(out, length(e.second), decimals);
            AppendRounded(out, scaled ? e.first * s : e.first, decimals);
        } else {
            AppendEmpty(out, 3);
        }
        break;
    case kItemHeadDirectionEvent:
    case kItemAngleEvent:
        if (eventEntry(DynValueBuffer::kAngleEvent, e)) {
            out += platform::FormatC(",%d", e.state);
            AppendRounded(out, length(e.second), decimals);
            // An angle does not depend on the length unit, so it is rounded but never scaled.
            AppendRounded(out, e.first, decimals);
        } else {
            AppendEmpty(out, 3);
        }
        break;
    case kItemSourceCombination:
    case kItemGlobalCombination: {
        const int kind = item.kind == kItemGlobalCombination ? DynValueBuffer::kGlobalComb : DynValueBuffer::kSourceComb;
        // Combination states carry no unit, so they skip eventEntry and are written for Older
        // recordings too. The state lies 4 places after the start of the entry, and the size test
        // keeps that read inside the buffer.
        const int at = values.GetEventOffset(kind, item.ordinal);
        if (at >= 0 && static_cast<size_t>(at) + 4 < values.Buffer().size()) {
            out += platform::FormatC(",%d", values.Buffer()[static_cast<size_t>(at) + 4]);
        } else {
            AppendEmpty(out, 1);
        }
        break;
    }
    default: break;
    }
}

DvtRowWriter::DvtRowWriter(int trackingMode, float scale, const SettingsRecordSet& set)
    : trackingMode_(trackingMode), scale_(scale)
{
    // Mode 2 lists the active LEDs, modes 3 and 4 the active markers. Any other mode leaves the
    // list empty, so mode 0 gives lines with number and time only.
    if (trackingMode == 2 || trackingMode == 3 || trackingMode == 4) {
        active_ = extract_records::ActiveObjects(set, trackingMode == 2);
    }
}

namespace {

// The single-precision product with the fraction dropped, as the coordinate words take it.
unsigned TenBit(float v, float scale)
{
    const float p = v * scale;
    // The negated comparison also catches NaN, which would pass a plain test for p < 0.
    if (!(p >= 0.0f)) {
        return 0;
    }
    // Converting a float beyond the unsigned range is undefined, so the value is capped at the
    // largest float below 2^32. In the normal case a frame 641 wide has a scale of 1023 / 640, and
    // x = 320 gives 511.5, written as 511.
    return p >= 4294967040.0f ? 4294967040u : static_cast<unsigned>(p);
}

} // namespace

void DvtRowWriter::AppendRow(std::string& out, int64_t n, const DynValueBuffer& values) const
{
    out += platform::FormatC("%u,%f", static_cast<unsigned>(n + 1), values.GetTimestamp());
    const auto pair = [&](int entry) {
        const DynObjectCoords p = values.GetObjectCoords(entry);
        out += platform::FormatC(",%u,%u", TenBit(p.x, scale_), TenBit(p.y, scale_));
    };
    if (trackingMode_ == 1) {
        pair(0);
        // The measure is added only when the layout holds exactly one; otherwise the line ends
        // after the position.
        if (values.GetCount(DynValueBuffer::kMotionMeasure) == 1) {
            out += platform::FormatC(",%d", values.GetMotionMeasure());
        }
    } else {
        // Position i in the active list is also the entry number in the frame data, so the values
        // in the list are not needed here.
        for (size_t i = 0; i < active_.size(); ++i) {
            pair(static_cast<int>(i));
        }
    }
}

} // namespace kst
