/*
 * Runs the commands of a console tool on top of the calibration and reconstruction classes: the
 * command word picks a function, which checks its arguments, builds what it needs on the stack and
 * returns the exit code. Results go to out, complaints to err. Calibrate, Load and Triangulate
 * install console prompts, then give a CVistrel a source view that counts the first cameras as in
 * use, and a CMetr3D. Triangulate also fills that view with an entry per DVT file before the
 * CMetr3D loads them. Dump works from the bytes of one file alone.
 */
#include "threed/ThreeDTool.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include "foundation/UserPrompts.h"
#include "platform/NumberText.h"
#include "platform/SafeFiles.h"
#include "recording/TrackingSideFile.h"
#include "recording/AviReader.h"
#include "threed/CMetr3D.h"
#include "threed/CVistrel.h"
#include "threed/CalibrationFile.h"
#include "threed/CalibrationSounds.h"
#include "threed/ReconstructionFiles.h"
#include "threed/StillFrameCalibration.h"

namespace kst {

namespace {

constexpr const char* kUsage =
    "usage: kst-3d calibrate [--cameras N] [--snapshots S] [--board AxD] [--square MM] [--no-pairwise]\n"
    "                        -o OUT.zkl IMAGE...\n"
    "       kst-3d load FILE.zkl [--cameras N]\n"
    "       kst-3d triangulate ZKL DVT|VIDEO... [-o OUT.dv3] [--width W] [--height H] [--mode leds|markers]\n"
    "       kst-3d dump FILE\n";

// Message boxes of a tool are lines on the error stream.
class ConsolePrompts final : public UserPrompts {
public:
    // Keeps a reference, so the stream must outlive the object.
    explicit ConsolePrompts(std::ostream& err) : err_(err) {}
    // Returns at once, since nobody is there to answer: a plain message is acknowledged, and a box
    // with any other buttons gets Cancel, so no question is ever confirmed on the user's behalf.
    PromptAnswer ShowMessage(const std::string& text, PromptButtons buttons, PromptIcon, const std::string&) override {
        err_ << text << "\n";
        return buttons == PromptButtons::Ok ? PromptAnswer::Ok : PromptAnswer::Cancel;
    }
    // The pickers answer like a dialog closed without a choice.
    std::optional<std::string> AskOpenFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<std::string> AskSaveFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<std::string> AskFolder(const std::string&, const std::string&) override { return std::nullopt; }
    std::optional<uint32_t> AskColor(uint32_t) override { return std::nullopt; }
    bool OpenUrl(const std::string&) override { return false; }

private:
    std::ostream& err_;
};

// Installs the console prompts for one command.
struct ScopedConsolePrompts {
    // The address of the member is registered, so the object must stay where it was built; a copy
    // would leave the registration pointing at the first one.
    explicit ScopedConsolePrompts(std::ostream& err) : prompts(err) { SetPrompts(&prompts); }
    // Clears the registration instead of restoring an earlier one, so these scopes must not be
    // nested.
    ~ScopedConsolePrompts() { SetPrompts(nullptr); }
    ConsolePrompts prompts;
};

// Cameras 0 .. n − 1 in use.
class ToolSources final : public ThreeDSourceView {
public:
    // A count of 0 is valid and means that no source is in use.
    ToolSources(int cameras, int mode) : cameras_(cameras), mode_(mode) {}
    int GetTrackingMode() const override { return mode_; }
    bool IsSourceInUse(int source) const override { return source >= 0 && source < cameras_; }
    std::vector<OfflineSource> GetFileSources() const override { return files; }
    // Public because Triangulate appends to it after the object has been handed out;
    // GetFileSources returns a copy of what is there at the time of the call.
    std::vector<OfflineSource> files;

private:
    int cameras_, mode_;
};

// Drops every cue, so a calibration can run without sound.
class QuietSounds final : public CalibrationSounds {
public:
    void Play(SoundCue) override {}
};

// The split command line. Keys and flags keep their dashes, a repeated valued option keeps its
// last value, and positional arguments keep their order, which later decides the camera each file
// belongs to.
struct Options {
    std::vector<std::string> positional;
    std::map<std::string, std::string> values;
    std::vector<std::string> flags;
    bool Has(const std::string& f) const { return std::find(flags.begin(), flags.end(), f) != flags.end(); }
};

// Sorts the arguments from index from on into o, and stops with a message at the first unknown
// option or missing value. What o holds after a false return is incomplete, so callers leave at
// once.
bool Parse(const std::vector<std::string>& args, size_t from, const std::vector<std::string>& valued,
           const std::vector<std::string>& switches, Options& o, std::ostream& err) {
    for (size_t i = from; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (std::find(valued.begin(), valued.end(), a) != valued.end()) {
            if (i + 1 >= args.size()) {
                err << a << " needs a value\n";
                return false;
            }
            // The next argument is taken as the value whatever it looks like, so "--cameras -1"
            // reaches IntOption and is refused there by its range. The increment keeps the loop
            // from reading it again.
            o.values[a] = args[++i];
        } else if (std::find(switches.begin(), switches.end(), a) != switches.end()) {
            // A lone "-" fails the length test below and counts as positional.
            o.flags.push_back(a);
        } else if (a.size() > 1 && a[0] == '-') {
            err << "unknown option " << a << "\n";
            return false;
        } else {
            o.positional.push_back(a);
        }
    }
    return true;
}

// Leaves out alone when the option is absent, so the caller's default stands, and writes it only
// after the range check. Both bounds are allowed values.
bool IntOption(const Options& o, const std::string& name, int lo, int hi, int& out, std::ostream& err) {
    auto it = o.values.find(name);
    if (it == o.values.end()) return true;
    int32_t v = 0;
    if (!platform::ParseInt(it->second, v) || v < lo || v > hi) {
        err << name << " must be a number from " << lo << " to " << hi << "\n";
        return false;
    }
    out = v;
    return true;
}

// Pictures read through the video reader (any picture file FFmpeg opens), as 4-byte pixels.
class PictureFiles final : public StillFrames {
public:
    PictureFiles(std::vector<std::string> paths, int cameras) : paths_(std::move(paths)), cameras_(cameras) {}

    // Finds the picture by its place in the list, which runs capture by capture with one picture
    // per camera. With 2 cameras, snapshot 0 of camera 1 is capture 1, so position 1 * 2 + 1 = 3,
    // the fourth path. Camera snapshots and pairwise trials with the same index use the same
    // picture. A position past the end gives false.
    bool Frame(int source, SnapshotKind kind, int index, cv::Mat& bgra) override {
        int capture = 0;
        switch (kind) {
        case SnapshotKind::kReference: capture = 0; break;
        case SnapshotKind::kCamera:
        case SnapshotKind::kPairwise: capture = 1 + index; break;
        default: return false; // multi-reference chains need a camera pair per capture
        }
        const size_t at = static_cast<size_t>(capture) * static_cast<size_t>(cameras_) + static_cast<size_t>(source);
        return at < paths_.size() && Load(paths_[at], bgra);
    }

    // Decodes the first frame of the file. The size outputs are optional and are written only on
    // success.
    static bool Load(const std::string& path, cv::Mat& bgra, int* width = nullptr, int* height = nullptr) {
        AviReader reader(path);
        const int w = reader.GetWidth(), h = reader.GetHeight();
        // Checked before the buffer is made, because its size comes from these dimensions.
        if (reader.GetOpenStatus().decoder != 0 || w <= 0 || h <= 0) return false;
        cv::Mat bgr(h, w, CV_8UC3);
        // A newly created Mat has no gaps between rows, so the span covers it exactly: 640 x 480
        // pixels of 3 bytes are 921600 bytes.
        if (reader.DecodeNextFrame(std::span(bgr.data, bgr.total() * bgr.elemSize())) != 0) return false;
        cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
        if (width != nullptr) *width = w;
        if (height != nullptr) *height = h;
        return true;
    }

private:
    std::vector<std::string> paths_;
    int cameras_;
};

// Prints the board, the cameras that have intrinsics, the pairs that have a matrix and the overall
// state. Load also calls it for a calibration it rejects, so it must cope with a partly filled
// model.
void Summary(const CVistrel& m, std::ostream& out) {
    out << platform::FormatC("board %d x %d inner corners, square %.2f mm, %d snapshots, %s\n", m.GetBoardWidth(),
                             m.GetBoardHeight(), static_cast<double>(m.GetSquareSize()), m.GetCalibFrameCount(),
                             m.GetCalibType() == 1 ? "multi-reference" : "single reference");
    for (int c = 0; c < CVistrel::kCameras; ++c) {
        const CameraCalibration& cam = m.Camera(c);
        if (!cam.hasIntrinsics) continue;
        // Cameras and pairs are shown as letters, index 0 as A and index 8 as I.
        out << platform::FormatC("camera %c: focal %.3f x %.3f px, centre %.3f %.3f, distortion %.5f %.5f %.5f %.5f, "
                                 "%d views, error %.4f px%s\n",
                                 'A' + c, cam.k(0, 0), cam.k(1, 1), cam.k(0, 2), cam.k(1, 2), cam.dist[0], cam.dist[1],
                                 cam.dist[2], cam.dist[3], cam.Rows(), cam.rms, m.GetSideB(c) ? ", side B" : "");
    }
    for (int k = 0; k < CVistrel::kPairs; ++k)
        if (m.HasPair(k)) {
            const auto [a, b] = ThreeDGeometry::PairTable()[static_cast<size_t>(k)];
            out << platform::FormatC("pair %c-%c: fundamental matrix\n", 'A' + a, 'A' + b);
        }
    out << (m.IsCalibrated() ? "calibrated\n" : "uncalibrated\n");
}

// Checks every option before any picture is opened, so bad arguments return 2 and trouble with the
// pictures or the calibration returns 1.
int Calibrate(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Options o;
    if (!Parse(args, 1, {"--cameras", "--snapshots", "--board", "--square", "-o"}, {"--no-pairwise"}, o, err)) return 2;
    int cameras = 2, snapshots = 10, across = 7, down = 4;
    double square = 24.88;
    if (!IntOption(o, "--cameras", 1, CVistrel::kCameras, cameras, err) ||
        !IntOption(o, "--snapshots", 1, CVistrel::kMaxFrames, snapshots, err))
        return 2;
    if (auto it = o.values.find("--board"); it != o.values.end()) {
        char x = 0;
        // All three conversions must succeed: "7x4" gives across 7, x 'x' and down 4. The
        // separator may be any character. The scan writes straight over the defaults, which does
        // no harm because a failed check returns.
        if (platform::ScanC(it->second.c_str(), "%d%c%d", &across, &x, &down) != 3 || across < 3 || down < 3 ||
            across * down > CVistrel::kMaxCorners) {
            err << "--board must be inner corners across x down, such as 7x4\n";
            return 2;
        }
    }
    // ParseDouble runs first, so the sign test sees the value just read.
    if (auto it = o.values.find("--square"); it != o.values.end() && (!platform::ParseDouble(it->second, square) || square <= 0)) {
        err << "--square must be a positive number of millimetres\n";
        return 2;
    }
    auto output = o.values.find("-o");
    if (output == o.values.end() || o.positional.empty()) {
        err << kUsage;
        return 2;
    }
    // Only the size of the first picture is used here: it sets the frame size of the whole
    // calibration. The pixels are read again when the capture is asked for.
    cv::Mat first;
    int width = 0, height = 0;
    if (!PictureFiles::Load(o.positional.front(), first, &width, &height)) {
        err << o.positional.front() << ": not a picture\n";
        return 1;
    }
    // The prompts, sources, sounds and CMetr3D are declared before the CVistrel that is given
    // pointers to them, so they are destroyed after it. Keep this order.
    ScopedConsolePrompts prompts(err);
    ToolSources sources(cameras, 3);
    QuietSounds sounds;
    CMetr3D metr;
    CVistrel m(width, height);
    m.SetSourceView(&sources);
    m.SetTriangulation(&metr);
    m.SetSounds(&sounds);
    m.SetBoard(across, down, static_cast<float>(square));
    m.SetCalibFrameCount(snapshots);
    m.SetPairwiseCalib(!o.Has("--no-pairwise"));
    m.SetUseAllTrialsForPairwise(true);
    // The count is the number of pictures, more than the trials they can hold: 22 pictures of 2
    // cameras are 11 captures, which is the reference and 10 trials.
    m.SetPairwiseTrialCount(static_cast<int>(o.positional.size()));
    PictureFiles pictures(o.positional, cameras);
    const StillCalibrationResult r = RunStillCalibration(m, sources, pictures, output->second);
    // Any outcome but 1 is a failure. Running out of pictures is tested first, so it is the reason
    // given when a timeout is flagged as well.
    if (r.outcome != 1) {
        err << (r.ranOut ? "the pictures ran out before the calibration was complete\n"
                         : r.timedOut ? "the calibration did not finish\n"
                                      : "the calibration failed\n");
        return 1;
    }
    Summary(m, out);
    out << "written " << output->second << "\n";
    return 0;
}

// Needs exactly one file; the frame size is fixed at 640 x 480.
int Load(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Options o;
    if (!Parse(args, 1, {"--cameras"}, {}, o, err) || o.positional.size() != 1) {
        err << kUsage;
        return 2;
    }
    // By default no source is in use; --cameras N makes the first N count as active for the load.
    int cameras = 0;
    if (!IntOption(o, "--cameras", 0, CVistrel::kCameras, cameras, err)) return 2;
    ScopedConsolePrompts prompts(err);
    ToolSources sources(cameras, 3);
    CMetr3D metr;
    CVistrel m(640, 480, false);
    m.SetSourceView(&sources);
    m.SetTriangulation(&metr);
    const zkl::LoadReport r = zkl::LoadCalibrationCommand(m, o.positional.front(), 640, 480);
    switch (r.result) {
    case zkl::LoadResult::kNoFile: err << r.error << "\n"; return 1;
    case zkl::LoadResult::kBadHeader: err << o.positional.front() << ": not a 3D calibration file\n"; return 1;
    case zkl::LoadResult::kParseError: err << o.positional.front() << ": damaged: " << r.error << "\n"; return 1;
    // The summary still goes to out, so the user can see which cameras the file does have, but the
    // exit code is 1.
    case zkl::LoadResult::kTooFewCameras:
        err << "C988 Cannot apply calibration: Number of cameras in the calibration file is less than number of "
               "active cameras. Please try different calibration file or deactivate cameras.\n";
        Summary(m, out);
        return 1;
    case zkl::LoadResult::kLoaded: break;
    }
    if (r.oldLayout) out << "older text layout, read into memory\n";
    Summary(m, out);
    return 0;
}

// A name ending in ".avi" in any case.
bool IsVideoName(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    // The cast to unsigned char is required: tolower is undefined for negative values, which a
    // plain char can hold for non-ASCII names.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".avi";
}

// Needs at least three names, the calibration and two views, as one ray alone fixes no point. The
// frame size has to be settled before the CVistrel is built from it.
int Triangulate(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Options o;
    if (!Parse(args, 1, {"-o", "--width", "--height", "--mode"}, {}, o, err) || o.positional.size() < 3) {
        err << kUsage;
        return 2;
    }
    int width = 640, height = 480;
    if (!IntOption(o, "--width", 2, AviReader::kMaxDimension, width, err)) return 2;
    if (!IntOption(o, "--height", 2, AviReader::kMaxDimension, height, err)) return 2;
    int mode = 3;
    if (auto it = o.values.find("--mode"); it != o.values.end()) {
        if (it->second != "leds" && it->second != "markers") {
            err << "--mode is leds or markers\n";
            return 2;
        }
        mode = it->second == "leds" ? 2 : 3;
    }
    // Everything after the calibration file, in camera order: the first name is camera 0.
    std::vector<std::string> dvts(o.positional.begin() + 1, o.positional.end());
    if (dvts.size() > static_cast<size_t>(CVistrel::kCameras)) {
        err << "at most nine DVT files, one per camera\n";
        return 2;
    }
    // A recorded video stands for the 2D file beside it, as the program's own reconstruction finds
    // it, and gives the frame size unless the options name one.
    bool sizeFromVideo = !o.values.count("--width") && !o.values.count("--height");
    // Each video name is replaced in place by its DVT path, so the code below deals with DVT files
    // only.
    for (std::string& input : dvts) {
        if (!IsVideoName(input)) continue;
        const std::string video = input;
        input = recon_files::DvtPathFor(video);
        std::error_code ec;
        // The error_code form returns false for a path that cannot be examined instead of
        // throwing.
        if (!std::filesystem::is_regular_file(input, ec)) {
            err << video << ": no 2D file beside it (" << input << ")\n";
            return 1;
        }
        // The first video with a usable size decides and clears the flag, so later videos are not
        // opened for it. Giving just --width also turns this off, and the height then stays 480.
        if (sizeFromVideo) {
            AviReader reader(video);
            if (reader.GetWidth() >= 2 && reader.GetHeight() >= 2) {
                width = reader.GetWidth();
                height = reader.GetHeight();
                sizeFromVideo = false;
            }
        }
    }
    // The default output lies beside the first DVT file: a/mouse.dvt gives a/mouse.dv3.
    const std::string dv3 = o.values.count("-o") ? o.values["-o"]
                                                  : std::filesystem::path(dvts.front()).replace_extension(".dv3").string();
    ScopedConsolePrompts prompts(err);
    ToolSources sources(static_cast<int>(dvts.size()), mode);
    CMetr3D metr;
    CVistrel m(width, height, false);
    m.SetSourceView(&sources);
    m.SetTriangulation(&metr);
    metr.SetSourceView(&sources);
    metr.SetDataSource(1);
    const zkl::LoadReport r = zkl::LoadCalibrationCommand(m, o.positional.front(), width, height);
    if (r.result != zkl::LoadResult::kLoaded) {
        err << o.positional.front() << ": no calibration for " << dvts.size() << " cameras\n";
        return 1;
    }
    // Each file holds an x, y pair per point its camera tracks: the first points of the mode.
    const int points = CMetr3D::PointsForMode(mode, true);
    for (size_t c = 0; c < dvts.size(); ++c) {
        std::FILE* f = nullptr;
        // The size limit is 2 to the power 33 bytes, 8 GiB; the constant is 64-bit because the
        // shift would not fit in 32.
        if (!platform::OpenRegularFile(dvts[c], uint64_t(1) << 33, &f)) {
            err << dvts[c] << ": cannot be read\n";
            return 1;
        }
        // A recorder's binary side file says in its header how many points each record holds.
        uint8_t head[32] = {};
        // A short file gives fewer than 32 bytes, so the checks below are passed got and not the
        // size of the array.
        const size_t got = std::fread(head, 1, sizeof head, f);
        // Stays -1 when neither form can be read. A count of 0 is accepted and maps no point.
        int pairs = -1;
        if (TrackingFileFormOf(std::span<const uint8_t>(head, got)) == TrackingFileForm::kBinary) {
            TrackingBinaryFile header;
            uint32_t records = 0;
            std::string reason;
            if (ParseBinaryTrackingHeader(std::span<const uint8_t>(head, got), header, records, reason))
                pairs = header.objects;
        } else {
            // The probe above has consumed the start of the text, so the first line must be read
            // from the beginning again.
            std::rewind(f);
            std::string line;
            const auto parsed = recon_files::ReadLine(f, line) ? recon_files::ParseDvtLine(line) : std::nullopt;
            // Two values make one point, and an odd last value is dropped: 5 values count as 2
            // pairs.
            if (parsed) pairs = static_cast<int>(parsed->values.size() / 2);
        }
        std::fclose(f);
        if (pairs < 0) {
            err << dvts[c] << ": not a DVT file\n";
            return 1;
        }
        // A file may hold more pairs than the mode has points, or fewer, and the smaller number is
        // mapped. With 2 pairs and a mode of at least 2 points, these are points 0 and 1.
        const int mapped = std::min(points, pairs);
        for (int p = 0; p < mapped; ++p) metr.SetPointMapping(static_cast<int>(c), p, true);
        OfflineSource s;
        s.source = static_cast<int>(c);
        // Both paths name the DVT file, even where the user gave a video, since the name was
        // replaced above.
        s.videoPath = dvts[c];
        s.dvtPath = dvts[c];
        s.trackingMode = mode;
        s.validVideo = true;
        s.frameWidth = width;
        s.frameHeight = height;
        // Appending in loop order keeps the slot order that GetFileSources promises.
        sources.files.push_back(s);
    }
    // Must follow the loop, which supplies the mappings and the file list. LoadSourceData runs
    // only if CanReconstruct agrees.
    if (!metr.CanReconstruct() || !metr.LoadSourceData()) {
        err << "the DVT files cannot be reconstructed\n";
        return 1;
    }
    if (platform::FileResult w = metr.ReconstructOffline(dv3); !w) {
        err << w.message() << "\n";
        return 1;
    }
    // The total is frames times points per frame, so 100 frames of 3 points give 300, whether or
    // not a point was found.
    int visible = 0, total = 0;
    for (const Frame3D& f : metr.Frames3D())
        for (int p = 0; p < metr.PointsPerFrame(); ++p) {
            ++total;
            visible += f.points[static_cast<size_t>(p)].visible ? 1 : 0;
        }
    out << platform::FormatC("%zu frames, %d of %d points reconstructed, written %s\n", metr.Frames3D().size(), visible,
                             total, dv3.c_str());
    return 0;
}

// Takes its single argument as a path without calling Parse, even if it starts with a dash. The
// content, not the file extension, decides how it is read.
int Dump(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 2) {
        err << kUsage;
        return 2;
    }
    const std::string& path = args[1];
    std::string bytes;
    if (platform::FileResult r = platform::ReadRegularFile(path, uint64_t(1) << 31, bytes); !r) {
        err << r.message() << "\n";
        return 1;
    }
    // A file shorter than the header compares as different and goes on to the text branch.
    if (bytes.compare(0, zkl::kHeader.size(), zkl::kHeader) == 0) {
        std::string damage;
        // The records obtained are printed before the damage is reported, so the user sees how far
        // the file could be read.
        for (const std::string& l :
             zkl::DescribeRecords(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), &damage))
            out << l << "\n";
        if (!damage.empty()) {
            err << path << ": damaged at byte " << damage << "\n";
            return 1;
        }
        return 0;
    }
    // A text file is a reconstruction file only when every line is one: a line of anything else
    // is damage, and a file without a single 3D line is not one at all.
    size_t start = 0;
    // Line numbers count from 1, which lets firstBad use 0 for none.
    int number = 0;
    int read = 0;
    int firstBad = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        // A last line without a line feed runs to the end of the data. Either way start then
        // passes the end, so a final line feed adds no empty line.
        if (end == std::string::npos) end = bytes.size();
        const std::string_view line(bytes.data() + start, end - start);
        start = end + 1;
        ++number;
        // The 3D form is tried first; a line that parses but holds no points falls through to the
        // 2D form.
        if (const auto d = recon_files::ParseDv3Line(line); d && !d->points.empty()) {
            int visible = 0;
            for (const auto& p : d->points) visible += p.visible != 0 ? 1 : 0;
            out << platform::FormatC("%d: frame %d, time %.6f, %zu points, %d reconstructed\n", number, d->frame, d->time,
                                     d->points.size(), visible);
            ++read;
        } else if (const auto t = recon_files::ParseDvtLine(line)) {
            out << platform::FormatC("%d: frame %d, time %.6f, %zu points\n", number, t->frame, t->time,
                                     t->values.size() / 2);
            ++read;
        } else if (!line.empty() && line != "\r") {
            out << number << ": not a 3D line\n";
            if (firstBad == 0) firstBad = number;
        }
    }
    // Tested before firstBad, so a file with no usable line, an empty one included, is reported as
    // the wrong kind of file and not as damaged.
    if (read == 0) {
        err << path << ": not a 3D calibration or reconstruction file (no 3D line)\n";
        return 1;
    }
    if (firstBad != 0) {
        err << path << ": damaged: line " << firstBad << " is not a 3D line\n";
        return 1;
    }
    return 0;
}

} // namespace

// Hands on the whole argument list with the command still at index 0, which is why Parse is
// started at 1 and Dump expects two entries.
int RunThreeDTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        err << kUsage;
        return 2;
    }
    const std::string& command = args.front();
    if (command == "calibrate") return Calibrate(args, out, err);
    if (command == "load") return Load(args, out, err);
    if (command == "triangulate") return Triangulate(args, out, err);
    if (command == "dump") return Dump(args, out, err);
    err << kUsage;
    return 2;
}

} // namespace kst
