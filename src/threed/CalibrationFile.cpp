/*
 * Stores a calibration as a header followed by records, each a 4-byte id and a body without a
 * stored length, and reads that layout as well as an older text one. Both readers gather what they
 * find in a Contents, and Apply then hands it to the manager, so damage found halfway leaves no
 * half-read camera there. Order in the file matters: an extrinsics record holds no row count, so
 * the settings, calibration type and reference tables that determine it must come first, and
 * SaveCalibration writes them so. DescribeRecords walks the same records with a table of sizes of
 * its own, which has to change together with the encoders and ReadCalibration.
 */
#include "threed/CalibrationFile.h"

#include <cmath>
#include <cstring>
#include <optional>

#include "foundation/MorvLog.h"
#include "foundation/UserPrompts.h"
#include "platform/NumberText.h"
#include "platform/SafeFiles.h"
#include "settings/SettingsBytes.h"
#include "threed/CVistrel.h"

namespace kst::zkl {

namespace {

constexpr int kCameras = CVistrel::kCameras;
constexpr int kPairs = CVistrel::kPairs;

// The board (inner corners across x down plus one) and the snapshot count size every later record:
// what no board has is refused before any of them is used.
bool BoardAndSnapshotsFit(int32_t across, int32_t down, int32_t frames) {
    // The counts here are those stored in the file, one more than the inner corners. A 9 x 6 board
    // has 8 * 5 = 40 corners and fits; 21 x 21 gives exactly 400 and still fits; 22 x 21 gives 420
    // and is refused. The product is taken in 64 bits because two large 32-bit counts would
    // overflow.
    return across >= 4 && down >= 4 && static_cast<int64_t>(across - 1) * (down - 1) <= CVistrel::kMaxCorners &&
           frames >= 0 && frames <= CVistrel::kMaxFrames;
}

// ------------------------------------------------------------------ encoders

void PutHeader(ByteWriter& w) {
    // Written with neither a length nor a terminator: the first record id follows directly, and
    // the readers skip exactly kHeader.size() bytes.
    w.Bytes(std::span(reinterpret_cast<const uint8_t*>(kHeader.data()), kHeader.size()));
}

// ------------------------------------------------------------------ binary reader

// Reads fields off the file's bytes; every read past the end fails the cursor.
class Cursor {
public:
    explicit Cursor(std::span<const uint8_t> bytes) : view_(bytes) {}

    size_t Left() const { return view_.size() - at_; }
    bool AtEnd() const { return at_ == view_.size(); }
    // Counted from the start of the span the cursor was given. Both callers pass the bytes after
    // the header, so DescribeRecords adds the header size to get a position in the file.
    size_t Offset() const { return at_; }

    bool I32(int32_t& v) { return Take(4, [&] { v = view_.I32(at_); }); }
    bool U8(uint8_t& v) { return Take(1, [&] { v = view_.U8(at_); }); }
    bool F32(float& v) { return Take(4, [&] { v = view_.F32(at_); }); }
    bool F64(double& v) { return Take(8, [&] { v = view_.F64(at_); }); }
    bool Skip(size_t n) { return Take(n, [] {}); }

private:
    // A failed read moves nothing and leaves the caller's variable as it was, so Left() still
    // tells how many bytes remain after a failure.
    template <typename F>
    bool Take(size_t n, F read) {
        // Compared with what is left rather than as at_ + n, which could wrap around for a huge n.
        if (n > Left()) return false;
        read();
        at_ += n;
        return true;
    }

    ByteView view_;
    size_t at_ = 0;
};

// What a file holds, gathered before any of it reaches the manager.
struct Contents {
    // Starts as a copy of the manager's settings, so a file without a settings record keeps the
    // current ones, and the older settings record can leave out fields.
    ThreeDCalibSettings settings;
    int calibType = 0;
    bool multiRefByTrials = false;
    int multiRefTrials = 10;
    // Where each camera stands in the reference chain; -1 means it has no place. positionCamera is
    // the reverse table.
    std::array<int, kCameras> cameraPosition{};
    std::array<int, kCameras> positionCamera{};
    std::array<bool, kCameras> sideB{};
    std::array<CameraCalibration, kCameras> cameras;
    // Marks cameras already counted in extrinsicsRecords, so a second record for the same camera
    // does not raise the count.
    std::array<bool, kCameras> hasExtrinsics{};
    std::array<bool, kPairs> hasPair{};
    std::array<cv::Matx33d, kPairs> pairs;
    bool pairwise = false;
    int extrinsicsRecords = 0;

    explicit Contents(const CVistrel& m) {
        settings = m.GetSettings();
        calibType = m.GetCalibType();
        multiRefByTrials = m.GetPairTrialsByNumber();
        multiRefTrials = m.GetMaxPairTrials();
        cameraPosition.fill(-1);
        positionCamera.fill(-1);
    }

    // The length of the chain, taken as the number of positions that have a camera. It is 0 until
    // a reference tables record has been read.
    int Positions() const {
        int n = 0;
        for (int c : positionCamera) n += c >= 0 ? 1 : 0;
        return n;
    }

    // The rows of a camera's 1057 record: snapshots + 1, one more for a camera inside a chain.
    int Rows(int camera) const {
        // With 10 snapshots and single reference a camera has 11 rows. In a multi-reference chain
        // of four, the cameras at positions 1 and 2 have 12, and those at the two ends, 0 and 3,
        // have 11. A snapshot count out of range gives 0, which ReadCalibration refuses as a row
        // count for extrinsics.
        const int frames = settings.frameCount;
        if (frames < 0 || frames > CVistrel::kMaxFrames) return 0;
        int rows = frames + 1;
        if (calibType == 1) {
            const int position = cameraPosition[static_cast<size_t>(camera)];
            if (position > 0 && position < Positions() - 1) ++rows;
        }
        return rows;
    }
};

bool Finite(double v) { return std::isfinite(v); }

// The offset is where reading had got to, so it lies after the record's id and after the fields
// already read, not at the start of the record.
std::string Where(const Cursor& c, int id) { return platform::FormatC("record %d at byte %zu", id, c.Offset()); }

// Applies what a file held; calibrated only when every source in use has its camera.
LoadReport Apply(CVistrel& m, const Contents& c, LoadReport report) {
    // Settings, type, trials and sides are applied before the result is looked at. After a parse
    // error the manager therefore takes over those read before the damage, but no cameras, pairs
    // or reference tables.
    m.SetSettings(c.settings);
    m.SetCalibType(c.calibType);
    m.SetPairTrials(c.multiRefByTrials, c.multiRefTrials);
    for (int i = 0; i < kCameras; ++i) m.SetSideB(i, c.sideB[static_cast<size_t>(i)]);
    if (report.result == LoadResult::kParseError) return report;
    m.SetReferenceTables(c.cameraPosition, c.positionCamera);
    for (int i = 0; i < kCameras; ++i) {
        // A camera with neither intrinsics nor extrinsics in the file is left as the manager has
        // it; a values record on its own does not cause a copy.
        if (!c.hasExtrinsics[static_cast<size_t>(i)] && !c.cameras[static_cast<size_t>(i)].hasIntrinsics) continue;
        m.MutableCamera(i) = c.cameras[static_cast<size_t>(i)];
    }
    // The old pairs go first, so that pairs of an earlier calibration do not stay among those of
    // this file.
    m.ClearPairs();
    for (int k = 0; k < kPairs; ++k)
        if (c.hasPair[static_cast<size_t>(k)]) m.SetPairMatrix(k, c.pairs[static_cast<size_t>(k)]);
    m.SetHasPairwiseCalib(c.pairwise);
    report.cameraRecords = c.extrinsicsRecords;
    // Compares numbers of cameras: with four sources in use, a file with extrinsics for three
    // gives kTooFewCameras. The data has been handed over by then, but the calibrated flag,
    // cleared by the reader at its start, stays off. Without a source view nothing counts as in
    // use and the test passes.
    int inUse = 0;
    if (const auto* v = m.SourceView(); v != nullptr)
        for (int i = 0; i < kCameras; ++i) inUse += v->IsSourceInUse(i) ? 1 : 0;
    if (c.extrinsicsRecords < inUse) {
        report.result = LoadResult::kTooFewCameras;
        return report;
    }
    // Comes after the cameras, pairs and tables have been stored, so the flag is not raised over
    // data still being replaced.
    m.SetCalibrated(true);
    report.result = LoadResult::kLoaded;
    return report;
}

// The common way out for damaged content. It sets kParseError before calling Apply, which makes
// Apply stop after the settings part, and the returned report carries the text of the error.
LoadReport Fail(CVistrel& m, const Contents& c, std::string error) {
    LoadReport r;
    r.result = LoadResult::kParseError;
    r.error = std::move(error);
    KST_LOG(0, "C776", "3D calibration file is damaged (%s); the system stays uncalibrated", r.error.c_str());
    return Apply(m, c, r);
}

// ------------------------------------------------------------------ old text layout

std::vector<std::string_view> Lines(std::string_view text) {
    // The views point into the text passed in, which must outlive them. Empty lines are kept
    // because the old layout is read by line number, while a newline at the very end adds no
    // further line: "a\r\n\nb\n" gives "a", "" and "b".
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Tab- (or blank-) separated numbers of a line.
std::vector<double> Numbers(std::string_view line) {
    std::vector<double> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == '\t' || line[i] == ' ')) ++i;
        size_t j = i;
        while (j < line.size() && line[j] != '\t' && line[j] != ' ') ++j;
        if (j > i) {
            double v;
            // One token that is not a number empties the whole result. Callers compare the size
            // with what they need, so a bad token is refused in the same way as a line that is too
            // short.
            if (!platform::ParseDouble(line.substr(i, j - i), v)) return {};
            out.push_back(v);
        }
        i = j;
    }
    return out;
}

// Takes only the digits the line starts with, without a sign or leading blanks: "12 KST_1059"
// gives 12, and a line starting with a letter gives nothing.
std::optional<int> LeadingInt(std::string_view line) {
    int32_t v = 0;
    size_t n = 0;
    while (n < line.size() && line[n] >= '0' && line[n] <= '9') ++n;
    // Nine digits are the most that surely fit an int32_t, so longer runs are turned away before
    // parsing.
    if (n == 0 || n > 9 || !platform::ParseInt(line.substr(0, n), v)) return std::nullopt;
    return v;
}

} // namespace

// Returns three records: settings, calibration type and multi-reference switching. The board goes
// out as one more than its inner corners, so 8 x 5 is stored as 9 x 6 and ReadCalibration
// subtracts the one again. The reference delay precedes the frame delay, and the settings body is
// 31 bytes long; the readers depend on both.
std::vector<uint8_t> EncodeSettingsRecords(const CVistrel& m) {
    ByteWriter w;
    w.I32(kSettings);
    w.I32(m.GetBoardWidth() + 1);
    w.I32(m.GetBoardHeight() + 1);
    w.F32(m.GetSquareSize());
    w.I32(m.GetCalibFrameCount());
    w.I32(m.GetRefFrameDelay());
    w.I32(m.GetCalibFrameDelay());
    w.U8(m.GetPairwiseCalib() ? 1 : 0);
    w.U8(m.GetUseAllTrialsForPairwise() ? 1 : 0);
    w.I32(m.GetPairwiseTrialCount());
    w.U8(m.GetVerticalReference() ? 1 : 0);
    w.I32(kCalibType);
    w.I32(m.GetCalibType() == 1 ? 1 : 0);
    w.I32(kMultiRefSwitch);
    w.U8(m.GetPairTrialsByNumber() ? 1 : 0);
    w.I32(m.GetMaxPairTrials());
    return w.Take();
}

// The count comes first, then the whole camera-to-position table, then the whole
// position-to-camera table, so the body is 4 + 8 * count bytes.
std::vector<uint8_t> EncodeReferenceRecord(const CVistrel& m) {
    ByteWriter w;
    w.I32(kReferenceTables);
    w.I32(kCameras);
    for (int i = 0; i < kCameras; ++i) w.I32(m.GetReferencePosition(i));
    for (int p = 0; p < kCameras; ++p) w.I32(m.GetPositionCamera(p));
    return w.Take();
}

// Returns three records for one camera. The extrinsics are written without a row count, so the
// table must have just the number of rows that Contents::Rows works out from the settings and
// reference tables; any other number shifts the records behind it.
std::vector<uint8_t> EncodeCameraRecords(const CVistrel& m, int camera) {
    const CameraCalibration& c = m.Camera(camera);
    ByteWriter w;
    w.I32(kIntrinsics);
    w.I32(camera);
    for (double v : c.k.val) w.F64(v);
    for (int i = 0; i < 4; ++i) w.F64(c.dist[i]);
    w.I32(kExtrinsics);
    w.I32(camera);
    for (double v : c.extrinsics) w.F64(v);
    w.I32(kCameraValues);
    w.I32(camera);
    // Only the error of the first view is stored. On reading, ReadCalibration fills the errors of
    // the other views with 0.
    w.F64(c.viewErrors.empty() ? 0.0 : c.viewErrors.front());
    w.F64(c.rms);
    return w.Take();
}

// The pair index is stored from 0, unlike the old text layout, which counts pairs from 1. The nine
// values go out row by row, as cv::Matx holds them.
std::vector<uint8_t> EncodePairRecord(const CVistrel& m, int pair) {
    ByteWriter w;
    w.I32(kPairMatrix);
    w.I32(pair);
    for (double v : m.Pair(pair).val) w.F64(v);
    return w.Take();
}

std::vector<uint8_t> EncodeSidesRecord(const CVistrel& m) {
    ByteWriter w;
    w.I32(kSides);
    w.I32(kCameras);
    for (int i = 0; i < kCameras; ++i) w.U8(m.GetSideB(i) ? 1 : 0);
    return w.Take();
}

// Both calibration flags are cleared before anything is checked, so each early return leaves the
// system uncalibrated. Contents is built from the manager afterwards and collects the records
// until the cursor stands exactly at the end.
LoadReport ReadCalibration(CVistrel& m, std::span<const uint8_t> bytes) {
    m.Set(CVistrel::kCalibrated, false);
    m.SetHasPairwiseCalib(false);
    Contents c(m);
    if (bytes.size() < kHeader.size() || std::memcmp(bytes.data(), kHeader.data(), kHeader.size()) != 0)
        return Fail(m, c, "no header");
    Cursor in(bytes.subspan(kHeader.size()));
    while (!in.AtEnd()) {
        int32_t id = 0;
        // One to three bytes are left here, too few for an id. The failed read did not move the
        // cursor, so Left() is their exact number.
        if (!in.I32(id)) return Fail(m, c, platform::FormatC("%zu stray bytes at the end", in.Left()));
        bool ok = true;
        switch (id) {
        case kSettings:
        case kOldSettings: {
            // The older record has no trial switch and no trial count, so these two start from the
            // current settings and keep them. Its body is 26 bytes instead of 31, with the
            // vertical flag straight after the pairwise flag.
            int32_t across = 0, down = 0, frames = 0, refDelay = 0, frameDelay = 0, trials = c.settings.pairwiseTrialCount;
            float square = 0;
            uint8_t pairwise = 0, byTrials = c.settings.useAllTrialsForPairwise ? 1 : 0, vertical = 0;
            ok = in.I32(across) && in.I32(down) && in.F32(square) && in.I32(frames) && in.I32(refDelay) &&
                 in.I32(frameDelay) && in.U8(pairwise);
            if (ok && id == kSettings) ok = in.U8(byTrials) && in.I32(trials);
            ok = ok && in.U8(vertical);
            if (!ok) break;
            // The board and the snapshot count size every later record: refuse what no board has.
            if (!BoardAndSnapshotsFit(across, down, frames) || !std::isfinite(square) || square <= 0.0f)
                return Fail(m, c, Where(in, id) + ": board or snapshot count out of range");
            c.settings.boardWidth = across - 1;
            c.settings.boardHeight = down - 1;
            c.settings.squareSize = square;
            c.settings.frameCount = frames;
            c.settings.refFrameDelay = refDelay;
            c.settings.frameDelay = frameDelay;
            c.settings.pairwiseCalib = pairwise != 0;
            c.settings.useAllTrialsForPairwise = byTrials != 0;
            c.settings.pairwiseTrialCount = trials;
            c.settings.verticalReference = vertical != 0;
            break;
        }
        case kCalibType: {
            int32_t type = 0;
            ok = in.I32(type);
            // Another value is passed over and the type stays as it was. The type counts from here
            // on, since it decides whether Rows adds a row for cameras inside the chain.
            if (ok && (type == 0 || type == 1)) c.calibType = type;
            break;
        }
        case kMultiRefSwitch: {
            uint8_t byTrials = 0;
            int32_t trials = 0;
            ok = in.U8(byTrials) && in.I32(trials);
            if (ok) {
                c.multiRefByTrials = byTrials != 0;
                c.multiRefTrials = trials;
            }
            break;
        }
        case kReferenceTables: {
            int32_t n = 0;
            if (!in.I32(n)) {
                ok = false;
                break;
            }
            // Two tables of n 4-byte entries take n * 8 bytes. Checking this in 64 bits first also
            // keeps the Skip below from being given a size that overflowed.
            if (n < 0 || static_cast<uint64_t>(n) * 8 > in.Left())
                return Fail(m, c, Where(in, id) + platform::FormatC(": %d entries do not fit the file", n));
            // With fewer entries than sources the rest stays -1, and a second tables record in a
            // file replaces the first instead of mixing with it.
            c.cameraPosition.fill(-1);
            c.positionCamera.fill(-1);
            if (n > kCameras) {
                // More positions than sources: the tables are left empty, and the record's bytes
                // are stepped over so the next record is read where it starts.
                ok = in.Skip(static_cast<size_t>(n) * 8);
                break;
            }
            for (auto* table : {&c.cameraPosition, &c.positionCamera})
                for (int i = 0; i < n && ok; ++i) {
                    int32_t v = 0;
                    ok = in.I32(v);
                    // One range serves both tables, because there are as many positions as
                    // cameras; -1 marks an entry without a partner.
                    if (ok && (v < -1 || v >= kCameras))
                        return Fail(m, c, Where(in, id) + platform::FormatC(": entry %d is not a camera", v));
                    (*table)[static_cast<size_t>(i)] = v;
                }
            break;
        }
        case kIntrinsics:
        case kExtrinsics:
        case kCameraValues: {
            int32_t camera = 0;
            if (!in.I32(camera)) {
                ok = false;
                break;
            }
            if (camera < 0 || camera >= kCameras)
                return Fail(m, c, Where(in, id) + platform::FormatC(": camera %d", camera));
            CameraCalibration& cam = c.cameras[static_cast<size_t>(camera)];
            if (id == kIntrinsics) {
                // Once ok is false the && stops further reads, so the loop runs out without
                // touching the cursor. NaN and infinity end the load like a short file, which
                // keeps them out of the camera matrix.
                for (double& v : cam.k.val) ok = ok && in.F64(v) && Finite(v);
                for (int i = 0; i < 4; ++i) ok = ok && in.F64(cam.dist[i]) && Finite(cam.dist[i]);
                cam.hasIntrinsics = ok;
            } else if (id == kExtrinsics) {
                const int rows = c.Rows(camera);
                // A row is six doubles, 48 bytes, so 11 rows need 528. The check comes before the
                // table is allocated, so its size is bounded by what the file really holds.
                if (rows == 0 || static_cast<uint64_t>(rows) * 48 > in.Left())
                    return Fail(m, c, Where(in, id) + platform::FormatC(": %d rows do not fit the file", rows));
                cam.extrinsics.assign(static_cast<size_t>(rows) * 6, 0.0);
                for (double& v : cam.extrinsics) ok = ok && in.F64(v) && Finite(v);
                // A repeated record replaces the camera's table but is counted once, since Apply
                // compares this count with the number of sources in use.
                if (ok && !c.hasExtrinsics[static_cast<size_t>(camera)]) {
                    c.hasExtrinsics[static_cast<size_t>(camera)] = true;
                    ++c.extrinsicsRecords;
                }
            } else {
                double first = 0.0;
                ok = in.F64(first) && in.F64(cam.rms);
                const int rows = c.Rows(camera);
                // Gives one error per view to match the extrinsics, and at least one element,
                // because front() is written next.
                cam.viewErrors.assign(static_cast<size_t>(std::max(rows, 1)), 0.0);
                cam.viewErrors.front() = first;
            }
            if (!ok) return Fail(m, c, Where(in, id) + ": cut short or not a number");
            break;
        }
        case kPairMatrix: {
            int32_t pair = 0;
            if (!in.I32(pair)) {
                ok = false;
                break;
            }
            if (pair < 0 || pair >= kPairs) return Fail(m, c, Where(in, id) + platform::FormatC(": pair %d", pair));
            // Read into a local matrix, so a pair is marked present only after all nine values
            // arrived and were finite.
            cv::Matx33d f;
            for (double& v : f.val) ok = ok && in.F64(v) && Finite(v);
            if (!ok) break;
            c.pairs[static_cast<size_t>(pair)] = f;
            c.hasPair[static_cast<size_t>(pair)] = true;
            c.pairwise = true;
            break;
        }
        case kSides: {
            int32_t n = 0;
            if (!in.I32(n)) {
                ok = false;
                break;
            }
            // Each flag takes one byte, so the count itself is compared with the bytes left; a
            // negative count is refused before the cast.
            if (n < 0 || static_cast<uint64_t>(n) > in.Left())
                return Fail(m, c, Where(in, id) + platform::FormatC(": %d flags do not fit the file", n));
            for (int i = 0; i < n && ok; ++i) {
                uint8_t v = 0;
                ok = in.U8(v);
                // Flags beyond the sources are stepped over.
                if (ok && i < kCameras) c.sideB[static_cast<size_t>(i)] = v != 0;
            }
            break;
        }
        default:
            // An unknown record has no known size: nothing after it can be trusted.
            return Fail(m, c, Where(in, id) + ": unknown record");
        }
        if (!ok) return Fail(m, c, Where(in, id) + ": cut short");
    }
    // A file with a header and no records gets here too. Apply then decides by the sources in use
    // whether it counts as loaded.
    LoadReport r;
    r.result = LoadResult::kLoaded;
    return Apply(m, c, r);
}

LoadReport ReadOldCalibration(CVistrel& m, std::string_view text) {
    m.Set(CVistrel::kCalibrated, false);
    m.SetHasPairwiseCalib(false);
    Contents c(m);
    c.calibType = 0;
    const std::vector<std::string_view> lines = Lines(text);
    // Gives an empty view past the last line, so a block cut off by the end of the file reads as
    // lines without numbers and is refused by the size checks below.
    const auto line = [&](size_t i) { return i < lines.size() ? lines[i] : std::string_view(); };
    int across = 0, down = 0;
    char sep = 0;
    // Copied because the scan needs a terminated string, and a view into the text has no
    // terminator. From "9x6" the scan takes 9, 'x' and 6, which become 8 x 5 inner corners. If the
    // line does not scan, the current settings stay.
    const std::string second(line(1));
    if (platform::ScanC(second.c_str(), "%d%c%d", &across, &sep, &down) == 3 && across > 0 && down > 0) {
        double square = 0;
        int32_t frames = 0, refDelay = 0, frameDelay = 0, pairwise = 0, vertical = 0;
        if (!platform::ParseDouble(line(2), square) || !platform::ParseInt(line(3), frames) ||
            !platform::ParseInt(line(4), refDelay) || !platform::ParseInt(line(5), frameDelay) ||
            !platform::ParseInt(line(6), pairwise) || !platform::ParseInt(line(7), vertical))
            return Fail(m, c, "settings lines 3 to 8 are not numbers");
        if (!BoardAndSnapshotsFit(across, down, frames) || !std::isfinite(square) || square <= 0.0)
            return Fail(m, c, "board or snapshot count out of range");
        c.settings.boardWidth = across - 1;
        c.settings.boardHeight = down - 1;
        c.settings.squareSize = static_cast<float>(square);
        c.settings.frameCount = frames;
        c.settings.refFrameDelay = refDelay;
        c.settings.frameDelay = frameDelay;
        c.settings.pairwiseCalib = pairwise != 0;
        c.settings.verticalReference = vertical != 0;
    }
    // Taken after the settings lines, since it depends on the snapshot count just read: 10
    // snapshots give 11 rows, or 66 numbers on a camera's extrinsics line.
    const size_t rows = static_cast<size_t>(c.settings.frameCount) + 1;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view l = lines[i];
        if (l.find("KST_1064") != std::string_view::npos) {
            int32_t n = 0;
            if (!platform::ParseInt(line(i + 1), n) || n < 0) return Fail(m, c, "sides block without a count");
            const std::vector<double> flags = Numbers(line(i + 2));
            if (flags.size() < static_cast<size_t>(std::min(n, kCameras))) return Fail(m, c, "sides block cut short");
            for (int k = 0; k < std::min(n, kCameras); ++k) c.sideB[static_cast<size_t>(k)] = flags[static_cast<size_t>(k)] != 0.0;
            // Steps over the count and the flags; the loop's own increment then passes the marker
            // line. The pair and camera blocks below do the same with 1 and 5.
            i += 2;
        } else if (l.find("KST_1059") != std::string_view::npos) {
            const std::optional<int> pair = LeadingInt(l);
            // Pairs are numbered from 1 here, so pair 1 goes to index 0 and a leading 0 is
            // refused.
            if (!pair || *pair < 1 || *pair > kPairs) return Fail(m, c, "pair block with a pair outside 1..36");
            const std::vector<double> v = Numbers(line(i + 1));
            if (v.size() < 9) return Fail(m, c, "pair block cut short");
            cv::Matx33d f;
            for (size_t k = 0; k < 9; ++k) f.val[k] = v[k];
            c.pairs[static_cast<size_t>(*pair - 1)] = f;
            c.hasPair[static_cast<size_t>(*pair - 1)] = true;
            c.pairwise = true;
            i += 1;
        } else if (l.find("Camera") != std::string_view::npos && LeadingInt(l)) {
            // The condition above tests whether there is a number, not whether it is nonzero, so a
            // leading 0 does come in here, becomes -1 and is refused.
            const int camera = *LeadingInt(l) - 1;
            if (camera < 0 || camera >= kCameras) return Fail(m, c, "camera block with a camera outside 1..9");
            // The five lines after the marker hold the camera matrix, the four distortion
            // coefficients, the extrinsics of all views on one line, the errors per view and the
            // overall error.
            const std::vector<double> k = Numbers(line(i + 1)), d = Numbers(line(i + 2)), e = Numbers(line(i + 3)),
                                      row = Numbers(line(i + 4)), value = Numbers(line(i + 5));
            if (k.size() < 9 || d.size() < 4 || e.size() < rows * 6 || value.empty())
                return Fail(m, c, platform::FormatC("camera %d block cut short", camera + 1));
            CameraCalibration& cam = c.cameras[static_cast<size_t>(camera)];
            for (size_t j = 0; j < 9; ++j) cam.k.val[j] = k[j];
            for (int j = 0; j < 4; ++j) cam.dist[j] = d[static_cast<size_t>(j)];
            cam.extrinsics.assign(e.begin(), e.begin() + static_cast<std::ptrdiff_t>(rows * 6));
            cam.viewErrors.assign(rows, 0.0);
            // The line of view errors may be short or empty, unlike the other four: errors that
            // are missing stay 0 and surplus ones are dropped.
            for (size_t j = 0; j < std::min(rows, row.size()); ++j) cam.viewErrors[j] = row[j];
            cam.rms = value.front();
            cam.hasIntrinsics = true;
            if (!c.hasExtrinsics[static_cast<size_t>(camera)]) {
                c.hasExtrinsics[static_cast<size_t>(camera)] = true;
                ++c.extrinsicsRecords;
            }
            i += 5;
        }
    }
    LoadReport r;
    r.result = LoadResult::kLoaded;
    r.oldLayout = true;
    r = Apply(m, c, r);
    r.oldLayout = true;
    return r;
}

LoadReport LoadCalibration(CVistrel& m, const std::string& path) {
    std::string bytes;
    if (platform::FileResult r = platform::ReadRegularFile(path, kMaxFileSize, bytes); !r) {
        KST_LOG(0, "C777", "3D calibration file cannot be read: %s", r.message().c_str());
        LoadReport report;
        report.error = r.message();
        return report;
    }
    // Done before the header is looked at, so a file refused for its header still leaves the sides
    // cleared, although Apply does not run for it. A file that cannot be read returns earlier and
    // leaves them alone.
    for (int i = 0; i < kCameras; ++i) m.SetSideB(i, false);
    const size_t firstEnd = bytes.find('\n');
    // Without a newline firstEnd is npos, and the minimum limits the search to 500 bytes. The
    // header may stand anywhere in this first line; ReadCalibration is stricter and wants it at
    // the very first byte.
    const std::string_view first = std::string_view(bytes).substr(0, std::min<size_t>(firstEnd, 500));
    if (first.find(kHeader) == std::string_view::npos) {
        Prompts().ShowMessage(kNotCalibrationFile, PromptButtons::Ok, PromptIcon::Warning);
        LoadReport r;
        r.result = LoadResult::kBadHeader;
        return r;
    }
    const std::vector<std::string_view> lines = Lines(bytes);
    if (lines.size() >= 9 && lines[8].find(kOldMarker) != std::string_view::npos)
        return ReadOldCalibration(m, bytes);
    return ReadCalibration(m, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// Builds the whole file in memory and writes it in one go. The reference tables are written only
// for multi-reference, the one type for which Rows looks at them, and ahead of the cameras whose
// row counts depend on them.
platform::FileResult SaveCalibration(CVistrel& m, const std::string& path) {
    ByteWriter w;
    PutHeader(w);
    w.Bytes(EncodeSettingsRecords(m));
    if (m.GetCalibType() == 1) w.Bytes(EncodeReferenceRecord(m));
    // Cameras without intrinsics or without a single row are left out, so on loading they do not
    // count towards the cameras available.
    for (int c = 0; c < kCameras; ++c)
        if (m.Camera(c).hasIntrinsics && m.Camera(c).Rows() > 0) w.Bytes(EncodeCameraRecords(m, c));
    if (m.HasPairwiseCalib())
        for (int k = 0; k < kPairs; ++k)
            if (m.HasPair(k)) w.Bytes(EncodePairRecord(m, k));
    w.Bytes(EncodeSidesRecord(m));
    const std::vector<uint8_t>& b = w.bytes();
    platform::FileResult r =
        platform::WriteFileReplacing(path, std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
    if (!r) KST_LOG(0, "C774", "3D calibration file cannot be written: %s", r.message().c_str());
    return r;
}

// The present calibration is released and the settings are reset before the file is opened, so a
// load that fails does not bring the earlier state back. The reset also means that settings the
// file lacks come from the defaults, as Contents copies them from the manager.
LoadReport LoadCalibrationCommand(CVistrel& m, const std::string& path, int frameWidth, int frameHeight) {
    m.ReleaseCalibrationData();
    m.Reset(frameWidth, frameHeight);
    LoadReport r = LoadCalibration(m, path);
    if (r.result == LoadResult::kTooFewCameras) {
        MorvLog::Instance().LogAt("PropWndVistrel", 0, 0, "C988",
                                  "Cannot apply calibration: Number of cameras in the calibration file is less than "
                                  "number of active cameras. Please try different calibration file or deactivate "
                                  "cameras.");
    } else if (r.result == LoadResult::kLoaded) {
        // The name is recorded only after a complete load, so a refused or damaged file does not
        // become the current one.
        m.SetFileName(path);
    }
    return r;
}

// Refuses with a message when there is nothing calibrated to save. The caller learns only success
// or failure; the reason for a failed write is in the log entry made by SaveCalibration.
bool SaveCalibrationCommand(CVistrel& m, const std::string& path) {
    if (!m.IsCalibrated()) {
        Prompts().ShowMessage(kUncalibrated, PromptButtons::Ok, PromptIcon::Warning);
        return false;
    }
    return static_cast<bool>(SaveCalibration(m, path));
}

std::vector<std::string> DescribeRecords(std::span<const uint8_t> bytes, std::string* damage) {
    std::vector<std::string> out;
    // Every way the walk can stop before the end is damage: the last line says where and why.
    auto stop = [&](std::string line) {
        // The copy has to come before the move below, which leaves the line's text unspecified.
        if (damage != nullptr) *damage = line;
        out.push_back(std::move(line));
        return out;
    };
    // Cleared at the start, so an empty string afterwards means the walk reached the end of the
    // file.
    if (damage != nullptr) damage->clear();
    if (bytes.size() < kHeader.size() || std::memcmp(bytes.data(), kHeader.data(), kHeader.size()) != 0)
        return stop("not a binary 3D calibration file");
    out.push_back(platform::FormatC("header \"%.*s\"", static_cast<int>(kHeader.size()), kHeader.data()));
    // Walk the file with a scratch manager so the record sizes follow the file's own settings.
    CVistrel scratch(640, 480, false);
    Cursor in(bytes.subspan(kHeader.size()));
    // Not applied to any manager. It carries the snapshot count, type and reference tables from
    // record to record, because Rows needs them to size the extrinsics.
    Contents c(scratch);
    ByteView all(bytes);
    while (!in.AtEnd()) {
        // Position in the whole file, matching the view over all bytes, whereas the cursor counts
        // from the end of the header.
        const size_t at = kHeader.size() + in.Offset();
        int32_t id = 0;
        if (!in.I32(id)) return stop(platform::FormatC("%zu: %zu stray bytes", at, in.Left()));
        size_t size = 0;
        std::string what;
        const size_t body = at + 4;
        switch (id) {
        case kSettings:
            // Six 4-byte fields, two flags, a 4-byte trial count and one more flag: 24 + 2 + 4 + 1
            // = 31. Sizes in this switch leave out the id, which has already been read.
            size = 31;
            if (!BoardAndSnapshotsFit(all.I32(body), all.I32(body + 4), all.I32(body + 12))) {
                return stop(platform::FormatC("%zu: settings: board %d x %d, %d snapshots: out of range; the rest "
                                              "cannot be read",
                                              at, all.I32(body), all.I32(body + 4), all.I32(body + 12)));
            }
            c.settings.boardWidth = all.I32(body) - 1;
            c.settings.boardHeight = all.I32(body + 4) - 1;
            c.settings.frameCount = all.I32(body + 12);
            what = platform::FormatC("settings: board %d x %d, square %.2f mm, %d snapshots, delays %d/%d s, "
                                     "pairwise %d (by trials %d, %d trials), vertical %d",
                                     all.I32(body), all.I32(body + 4), static_cast<double>(all.F32(body + 8)),
                                     all.I32(body + 12), all.I32(body + 16), all.I32(body + 20), all.U8(body + 24),
                                     all.U8(body + 25), all.I32(body + 26), all.U8(body + 30));
            break;
        case kOldSettings:
            // Five bytes fewer than the newer record, which added a one-byte flag and a 4-byte
            // trial count.
            size = 26;
            c.settings.frameCount = all.I32(body + 12);
            what = platform::FormatC("older settings: board %d x %d, %d snapshots", all.I32(body), all.I32(body + 4),
                                     all.I32(body + 12));
            break;
        case kCalibType:
            size = 4;
            c.calibType = all.I32(body) == 1 ? 1 : 0;
            what = platform::FormatC("calibration type %d", all.I32(body));
            break;
        case kMultiRefSwitch:
            size = 5;
            what = platform::FormatC("multi-reference switching: by trials %d, %d trials", all.U8(body), all.I32(body + 1));
            break;
        case kReferenceTables: {
            const int32_t n = all.I32(body);
            // A negative count has no real size; SIZE_MAX is larger than what can be left, so the
            // check after the switch reports the record as cut short.
            size = n >= 0 ? 4 + static_cast<size_t>(n) * 8 : SIZE_MAX;
            what = platform::FormatC("reference tables, %d entries:", n);
            if (n >= 0 && n <= kCameras) {
                // Runs over both tables as one list of 2 * n entries and checks them before any is
                // stored, since Rows uses the stored ones for its row counts.
                for (int i = 0; i < 2 * n; ++i)
                    if (const int32_t v = all.I32(body + 4 + 4 * static_cast<size_t>(i)); v < -1 || v >= kCameras)
                        return stop(platform::FormatC("%zu: reference tables: entry %d is not a camera; the rest cannot be read",
                                                      at, v));
                for (int i = 0; i < n; ++i) {
                    c.cameraPosition[static_cast<size_t>(i)] = all.I32(body + 4 + 4 * static_cast<size_t>(i));
                    c.positionCamera[static_cast<size_t>(i)] =
                        all.I32(body + 4 + 4 * static_cast<size_t>(n + i));
                    what += platform::FormatC(" %d", c.cameraPosition[static_cast<size_t>(i)]);
                }
            }
            break;
        }
        case kIntrinsics:
            size = 4 + 13 * 8;
            // The matrix lies row by row in 8-byte values: fx is element 0, cx element 2 at byte
            // 16, fy element 4 at byte 32 and cy element 5 at byte 40, each after the 4-byte
            // camera number.
            what = platform::FormatC("camera %d intrinsics: fx %.3f fy %.3f cx %.3f cy %.3f", all.I32(body),
                                     all.F64(body + 4), all.F64(body + 4 + 32), all.F64(body + 4 + 16),
                                     all.F64(body + 4 + 40));
            break;
        case kExtrinsics: {
            const int camera = all.I32(body);
            // Must come before Rows, which uses the camera as an index into the position table.
            if (camera < 0 || camera >= kCameras)
                return stop(platform::FormatC("%zu: extrinsics of camera %d: out of range; the rest cannot be read", at, camera));
            const int rows = c.Rows(camera);
            size = 4 + static_cast<size_t>(rows) * 48;
            what = platform::FormatC("camera %d extrinsics: %d rows", camera, rows);
            break;
        }
        case kCameraValues:
            size = 20;
            what = platform::FormatC("camera %d reference error %.4f px, rms %.4f px", all.I32(body),
                                     all.F64(body + 4), all.F64(body + 12));
            break;
        case kPairMatrix:
            size = 4 + 72;
            what = platform::FormatC("pair %d fundamental matrix", all.I32(body));
            break;
        case kSides: {
            const int32_t n = all.I32(body);
            size = n >= 0 ? 4 + static_cast<size_t>(n) : SIZE_MAX;
            what = platform::FormatC("sides, %d flags:", n);
            // Prints at most one flag per source, while size still covers the n flags, so the next
            // record is found where it starts.
            for (int i = 0; i < std::min(n, kCameras); ++i) what += platform::FormatC(" %d", all.U8(body + 4 + static_cast<size_t>(i)));
            break;
        }
        default:
            return stop(platform::FormatC("%zu: unknown record %d; the rest cannot be read", at, id));
        }
        // The description is added before the size is checked, so a record that is cut short
        // appears in the list, followed by the line that says so.
        out.push_back(platform::FormatC("%zu: %d ", at, id) + what);
        if (size > in.Left() || !in.Skip(size)) return stop(platform::FormatC("%zu: record %d cut short", at, id));
    }
    return out;
}

} // namespace kst::zkl
