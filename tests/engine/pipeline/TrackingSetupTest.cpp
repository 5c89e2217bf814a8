// Tracker settings reaching the running pipeline: a set-up saved as a settings file and applied to a
// fresh run, as the run command applies one, changes what the tracker reports.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/SourceEngine.h"
#include "engine/trackers/LedTracker.h"
#include "events/KST_TrackEvent.h"
#include "events/SourceEventSet.h"
#include "platform/FileAttributes.h"
#include "recording/AviReader.h"
#include "recording/DynValueBuffer.h"
#include "shell/DemoMaterial.h"
#include "shell/MainFrameCore.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

namespace kst {
namespace {

// Length of the test videos, except the short one of the head-direction test. It is also the row
// count expected of a run and the number of frames read back from a recording.
constexpr int kFrames = 24;

// Writes the set-up of one source into a settings file: the object-contour tracker, then what
// configure changes on the engine.
std::string SaveSetup(const test::TempFolder& dir, const std::string& video, const std::string& name,
                      const std::function<void(SourceEngine&)>& configure)
{
    std::string error;
    // This session ends with the function, so the settings file is the one thing that carries the
    // set-up to the run under test.
    MainFrameCore maker;
    EXPECT_TRUE(maker.OpenVideoFiles({video}, error)) << error;
    maker.UseObjectContourTracker(0);
    {
        SourceEngine& e = *maker.Engine(0);
        // The engine is changed under its lock, which the block gives back before the file is
        // written.
        platform::ScopedLock g(e.Lock());
        configure(e);
    }
    const std::string path = dir.File(name);
    EXPECT_TRUE(maker.WriteSettingsFile(path, error)) << error;
    return path;
}

// Plays the video in a new session that knows nothing but the settings file, and gathers the rows
// of each callback in order. A failed step is reported but does not stop the function, so callers
// check the number of rows before they use them.
std::vector<SessionFrameRow> PlayWithSettings(const std::string& video, const std::string& settings)
{
    std::string error;
    MainFrameCore session;
    EXPECT_TRUE(session.OpenVideoFiles({video}, error)) << error;
    EXPECT_TRUE(session.ApplySettingsFile(settings, error)) << error;
    std::vector<SessionFrameRow> rows;
    EXPECT_TRUE(session.Play(true, [&](const std::vector<SessionFrameRow>& r) {
        rows.insert(rows.end(), r.begin(), r.end());
    }));
    return rows;
}

// Frames whose reported position is farther than tolerance from the truth of the object.
std::vector<uint32_t> FramesOffTruth(const std::vector<SessionFrameRow>& rows, const SyntheticVideo& video,
                                     int object, float tolerance)
{
    std::vector<uint32_t> off;
    for (const SessionFrameRow& r : rows) {
        // The truth is looked up by the row's own frame number, not by its place in the list, so a
        // caller may drop rows first without shifting the comparison.
        const SynthPoint p = video.Truth(object, static_cast<int>(r.frame));
        // A frame without a find counts as off whatever its coordinates; a distance equal to the
        // tolerance still passes.
        if (!r.found || std::hypot(r.x - p.x, r.y - p.y) > tolerance) {
            off.push_back(r.frame);
        }
    }
    return off;
}

// Both cases play the same video and differ in the arena's rectangle alone, so a change of the
// tracked object can come from nothing else.
TEST(TrackingSetupTest, TheArenaDecidesWhichDarkObjectIsTracked)
{
    // The animal crosses the left half; a larger dark object sits still in the right half.
    SynthScene scene = SyntheticVideo::DarkDiscScene(640, 480);
    scene.objects.resize(2);
    scene.objects[0].x0 = 120.0f;
    scene.objects[0].y0 = 240.0f;
    scene.objects[0].vx = 3.0f;
    scene.objects[0].vy = 1.0f;
    // Copied after the first object's start and speed are set, so the second shares its height and
    // colour; the lines below change its size, place and motion.
    scene.objects[1] = scene.objects[0];
    scene.objects[1].radius = 32.0f;
    scene.objects[1].x0 = 500.0f;
    scene.objects[1].vx = scene.objects[1].vy = 0.0f;
    const SyntheticVideo truth(scene);
    test::TempFolder dir("kst-arena");
    const std::string video = dir.File("two.avi");
    std::string error;
    ASSERT_TRUE(WriteSyntheticAvi(truth, kFrames, video, error)) << error;

    // One arena, and the index of the scene's object that must be followed with it. The left one
    // spans x 10 to 310 and the right one x 360 to 600, so each holds one object's starting place
    // and not the other's.
    struct Case {
        const char* what;
        float x, y, halfWidth, halfHeight;
        int object;
    } cases[] = {
        {"arena around the left half", 160.0f, 240.0f, 150.0f, 200.0f, 0},
        {"arena moved to the right half", 480.0f, 240.0f, 120.0f, 200.0f, 1},
    };
    for (const Case& c : cases) {
        const std::string settings = SaveSetup(dir, video, std::string(c.what) + ".vqst", [&](SourceEngine& e) {
            e.AddRectangleToArena(c.x, c.y, c.halfWidth, c.halfHeight, 0.0f, 3);
            // Called once the rectangle is in, so that whatever the engine derives from the arena
            // includes it.
            e.ArenaChanged();
        });
        const std::vector<SessionFrameRow> rows = PlayWithSettings(video, settings);
        ASSERT_EQ(rows.size(), static_cast<size_t>(kFrames)) << c.what;
        // Comparing with an empty list, rather than counting, makes a failure print the numbers of
        // the frames that are off.
        EXPECT_EQ(FramesOffTruth(rows, truth, c.object, 1.0f), std::vector<uint32_t>{}) << c.what;
    }
}

TEST(TrackingSetupTest, TheLedTrackerSearchesOnlyInsideTheArenaToo)
{
    // Two LEDs of one colour: the animal's crosses the left half, a larger one lies still in the
    // right half.
    SynthScene scene = SyntheticVideo::LedScene(640, 480);
    scene.objects.resize(2);
    // Taken after the resize, which may move the elements and would leave an earlier reference
    // dangling. The lambda below also reads the colour through it.
    SynthObject& led = scene.objects[0];
    led.orbitRadius = 0.0f;
    led.radius = 6.0f;
    led.x0 = 120.0f;
    led.y0 = 240.0f;
    led.vx = 3.0f;
    led.vy = 1.0f;
    // The copy keeps the colour, so colour cannot tell the two LEDs apart, and the unwanted one is
    // made larger. Only the arena can settle which is reported.
    scene.objects[1] = led;
    scene.objects[1].radius = 9.0f;
    scene.objects[1].x0 = 500.0f;
    scene.objects[1].vx = scene.objects[1].vy = 0.0f;
    const SyntheticVideo truth(scene);
    test::TempFolder dir("kst-arena-led");
    const std::string video = dir.File("leds.avi");
    std::string error;
    ASSERT_TRUE(WriteSyntheticAvi(truth, kFrames, video, error)) << error;

    struct Case {
        const char* what;
        float x, halfWidth;
        int object;
    } cases[] = {
        {"arena around the left half", 160.0f, 150.0f, 0},
        {"arena moved to the right half", 480.0f, 120.0f, 1},
    };
    for (const Case& c : cases) {
        const std::string settings = SaveSetup(dir, video, std::string(c.what) + ".vqst", [&](SourceEngine& e) {
            // Replaces the object-contour tracker that SaveSetup chose before it called this
            // function.
            e.SetTrackingMode(kTrackLEDs);
            // Comes before the LED's own values, so that those set below are the ones that stay.
            e.RestartLEDDefaults();
            KST_LED& l = e.Objects()->leds[0];
            l.active = true;
            // The target is exactly the colour the scene draws, so any deviation left for the
            // threshold to cover comes from the video's encoding and the drawing of edges.
            l.targetRed = led.red;
            l.targetGreen = led.green;
            l.targetBlue = led.blue;
            l.threshold = 60;
            // The vectors are worked out from the target colours, so this must follow the
            // assignments above; changing a colour later would leave them out of date.
            ComputeLedTargetVectors(*e.Objects());
            e.UpdateLEDColorVectors();
            e.AddRectangleToArena(c.x, 240.0f, c.halfWidth, 200.0f, 0.0f, 3);
            e.ArenaChanged();
        });
        const std::vector<SessionFrameRow> rows = PlayWithSettings(video, settings);
        ASSERT_EQ(rows.size(), static_cast<size_t>(kFrames)) << c.what;
        EXPECT_EQ(FramesOffTruth(rows, truth, c.object, 1.0f), std::vector<uint32_t>{}) << c.what;
    }
}

TEST(TrackingSetupTest, ABrightObjectOnADarkFloorIsTrackedWithTheBackgroundTypeOfBrightObjects)
{
    SynthScene scene = DemoScene();
    // Reverses the usual contrast: a disc of grey level 215 on a floor of 35. Both runs below use
    // this video and differ in the background type alone.
    scene.backgroundRed = scene.backgroundGreen = scene.backgroundBlue = 35;
    scene.objects[0].red = scene.objects[0].green = scene.objects[0].blue = 215;
    const SyntheticVideo truth(scene);
    test::TempFolder dir("kst-bright");
    const std::string video = dir.File("bright.avi");
    std::string error;
    ASSERT_TRUE(WriteSyntheticAvi(truth, kFrames, video, error)) << error;

    const std::string bright =
        SaveSetup(dir, video, "bright.vqst", [](SourceEngine& e) { e.SetObjectBackgroundType(1); });
    const std::vector<SessionFrameRow> rows = PlayWithSettings(video, bright);
    ASSERT_EQ(rows.size(), static_cast<size_t>(kFrames));
    // Half a pixel is allowed here, but five pixels in the opposite check below, so a run that is
    // merely inaccurate satisfies neither.
    EXPECT_EQ(FramesOffTruth(rows, truth, 0, 0.5f), std::vector<uint32_t>{});

    // The default type looks for a dark object and never finds this one where it is.
    const std::string dark = SaveSetup(dir, video, "dark.vqst", [](SourceEngine&) {});
    const std::vector<SessionFrameRow> darkRows = PlayWithSettings(video, dark);
    // Every one of the 24 frames must be off, either without a find or more than 5 pixels from the
    // disc. One lucky hit fails the test.
    EXPECT_EQ(FramesOffTruth(darkRows, truth, 0, 5.0f).size(), static_cast<size_t>(kFrames));
}

// The same level of 12 is used with and without the captured image, so the first two cases show
// that the background makes the difference and not the threshold.
TEST(TrackingSetupTest, ABackgroundCapturedFromAnEmptyFrameFindsAFaintObjectThatThresholdingMisses)
{
    // A grey floor with a larger, darker stain that never moves; the animal is only a little darker
    // than the floor and comes in after the first frames, so the first frame is the empty floor.
    constexpr uint32_t kEnters = 3;
    SynthScene scene = DemoScene();
    // Grey levels: floor 125, animal 95, stain 60. Against the captured floor the animal differs
    // by 30, well above 12, while the stain is in the captured image too and differs by about
    // nothing.
    scene.backgroundRed = scene.backgroundGreen = scene.backgroundBlue = 125;
    scene.objects.resize(2);
    // Both references are taken after the resize, since growing the list may move its elements.
    SynthObject& animal = scene.objects[0];
    animal.red = animal.green = animal.blue = 95;
    animal.firstFrame = static_cast<int>(kEnters);
    SynthObject& stain = scene.objects[1];
    // Assigns through the reference, so the object itself is copied, with the animal's late entry.
    // That is why firstFrame is put back to 0 below: the stain has to be on the floor when the
    // background is captured.
    stain = animal;
    stain.red = stain.green = stain.blue = 60;
    stain.radius = 45.0f;
    stain.x0 = 500.0f;
    stain.vx = 0.0f;
    stain.firstFrame = 0;
    const SyntheticVideo truth(scene);
    test::TempFolder dir("kst-background");
    const std::string video = dir.File("faint.avi");
    std::string error;
    ASSERT_TRUE(WriteSyntheticAvi(truth, kFrames, video, error)) << error;

    // The user's capture on the empty floor, "Use Background" on, then the set-up saved: the image
    // goes beside the settings file.
    constexpr int kDifference = 12;
    const std::string captured = dir.File("captured.vqst");
    {
        // Not made with SaveSetup, because the background has to be captured by playing frames
        // between configuring the engine and writing the file.
        MainFrameCore maker;
        ASSERT_TRUE(maker.OpenVideoFiles({video}, error)) << error;
        maker.UseObjectContourTracker(0);
        SourceEngine& e = *maker.Engine(0);
        {
            platform::ScopedLock g(e.Lock());
            e.SetBodyThreshold(kDifference);
            // This is a request and not yet an image: the capture happens while frames are played,
            // so HasBackgroundImage is asked after Play.
            e.backgroundRequested = true; // what the tracker window's capture asks for
        }
        // The rows are of no interest here; the run serves to fill the background image.
        ASSERT_TRUE(maker.Play(true, [](const std::vector<SessionFrameRow>&) {}));
        {
            platform::ScopedLock g(e.Lock());
            ASSERT_TRUE(e.HasBackgroundImage());
            // Switched on once the image is known to exist, and before the file is written, so
            // that the saved set-up includes it.
            e.SetUseBackground(true);
        }
        ASSERT_TRUE(maker.WriteSettingsFile(captured, error)) << error;
    }
    // The image's name is the settings file's name with a 1 and its own extension: captured.vqst
    // gets captured1.vqbg. A settings file moved without it loses the background.
    ASSERT_TRUE(platform::PathExists(dir.File("captured1.vqbg")));

    // A set-up and whether it must follow the animal. The settings files of the last two cases are
    // written while the array is being initialised, before the first one is played.
    struct Case {
        const char* what;
        std::string settings;
        bool tracked;
    };
    const Case cases[] = {
        {"the captured background", captured, true},
        {"plain thresholding at the same level",
         SaveSetup(dir, video, "plain.vqst", [](SourceEngine& e) { e.SetBodyThreshold(kDifference); }), false},
        // Between the floor and the animal: the darker stain is taken instead.
        {"plain thresholding between floor and animal",
         SaveSetup(dir, video, "between.vqst", [](SourceEngine& e) { e.SetBodyThreshold(145); }), false},
    };
    for (const Case& c : cases) {
        std::vector<SessionFrameRow> rows = PlayWithSettings(video, c.settings);
        ASSERT_EQ(rows.size(), static_cast<size_t>(kFrames)) << c.what;
        // The animal is not in the picture in frames 0 to 2, so there is no truth to compare with;
        // 24 - 3 = 21 rows remain.
        std::erase_if(rows, [&](const SessionFrameRow& r) { return r.frame < kEnters; });
        const std::vector<uint32_t> off = FramesOffTruth(rows, truth, 0, 1.0f);
        if (c.tracked) {
            EXPECT_EQ(off, std::vector<uint32_t>{}) << c.what;
        } else {
            // A set-up that must fail has to fail in all 21 frames, by finding nothing or by
            // reporting another place such as the stain.
            EXPECT_EQ(off.size(), rows.size()) << c.what;
        }
    }
}

// A head-direction event drawn as it runs: with its animation on, the line of its vector from the
// first LED to the second lies on the tracking overlay in the event's colour; without it, nothing
// is drawn between the LEDs.
TEST(TrackingSetupTest, AnAnimatedHeadDirectionEventDrawsItsVectorOnTheOverlay)
{
    // The two LEDs stand still at (200, 240) and (400, 240), so the vector is a horizontal line
    // along row 240 and can be checked pixel by pixel.
    SynthScene scene = SyntheticVideo::LedScene(640, 480);
    scene.objects.resize(2);
    const float xs[2] = {200.0f, 400.0f};
    for (int i = 0; i < 2; ++i) {
        scene.objects[static_cast<size_t>(i)].orbitRadius = 0.0f;
        scene.objects[static_cast<size_t>(i)].radius = 6.0f;
        scene.objects[static_cast<size_t>(i)].x0 = xs[i];
        scene.objects[static_cast<size_t>(i)].y0 = 240.0f;
    }
    test::TempFolder dir("kst-arrow");
    const std::string video = dir.File("leds.avi");
    std::string error;
    ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(scene), 6, video, error)) << error;
    constexpr uint32_t kColour = 10u | 200u << 8 | 250u << 16;
    for (const bool animated : {true, false}) {
        SCOPED_TRACE(animated ? "animated" : "not animated");
        const std::string settings =
            SaveSetup(dir, video, animated ? "animated.vqst" : "still.vqst", [&](SourceEngine& e) {
                e.SetTrackingMode(kTrackLEDs);
                e.RestartLEDDefaults();
                for (int i = 0; i < 2; ++i) {
                    KST_LED& l = e.Objects()->leds[static_cast<size_t>(i)];
                    const SynthObject& o = scene.objects[static_cast<size_t>(i)];
                    l.active = true;
                    l.targetRed = o.red;
                    l.targetGreen = o.green;
                    l.targetBlue = o.blue;
                    l.threshold = 60;
                }
                // As with a single LED, the vectors are computed after the target colours of both
                // are in place.
                ComputeLedTargetVectors(*e.Objects());
                e.UpdateLEDColorVectors();
                SourceEventSet& set = *e.EventSet();
                // AddTrackingEvent returns the new event's index, which GetEvent turns into the
                // event itself; the reference edits the set's own copy, and that is what gets
                // saved.
                KST_TrackEvent& ev = *set.GetEvent(set.AddTrackingEvent());
                // The direction runs from LED 0 to LED 1, the two entries filled in above.
                ev.target = kTargetHeadDirection;
                ev.vectorLed1 = 0;
                ev.vectorLed2 = 1;
                ev.color = kColour;
                ev.animation = animated ? 1 : 0;
            });
        MainFrameCore session;
        ASSERT_TRUE(session.OpenVideoFiles({video}, error)) << error;
        ASSERT_TRUE(session.ApplySettingsFile(settings, error)) << error;
        std::vector<SessionFrameRow> rows;
        ASSERT_TRUE(session.Play(true, [&](const std::vector<SessionFrameRow>& r) { rows.insert(rows.end(), r.begin(), r.end()); }));
        SourceEngine& e = *session.Engine(0);
        // The overlay below is a reference to the engine's own image and not a copy, so the lock
        // is held until the checks on it are done.
        platform::ScopedLock g(e.Lock());
        ASSERT_EQ(e.EventSet()->GetEventCount(), 1);
        EXPECT_EQ(e.EventSet()->GetEvent(0)->animation, animated ? 1 : 0) << "the flag comes back from the file";
        const cv::Mat& overlay = e.Tools().Overlay();
        ASSERT_EQ(overlay.type(), CV_8UC4);
        ASSERT_EQ(overlay.size(), cv::Size(640, 480));
        // Along the vector, away from the LEDs' own marks, and nowhere far above it.
        int drawn = 0;
        // Columns 250 to 350 lie clear of the LEDs, whose discs of radius 6 end at 206 and 394.
        for (int x = 250; x <= 350; ++x) {
            const cv::Vec4b p = overlay.at<cv::Vec4b>(240, x);
            // The event's colour holds red 10 in its lowest byte, then green 200 and blue 250. The
            // overlay stores blue, green, red and alpha, hence the reversed order here.
            drawn += p == cv::Vec4b(250, 200, 10, 255) ? 1 : 0;
            // Alpha 0 means nothing was drawn: row 200 is 40 pixels above the line.
            EXPECT_EQ(overlay.at<cv::Vec4b>(200, x)[3], 0) << "x " << x;
        }
        // Both ends count, so the range has 101 columns. The line must be unbroken and unblended:
        // one pixel of another shade fails.
        EXPECT_EQ(drawn, animated ? 101 : 0);
    }
}

// What a recording of the scene stores of the motion measure: per frame the per-frame data's value
// and the last word of the side file's line (0 where none was stored).
struct RecordedMotionValues {
    std::vector<int> sideData;
    std::vector<int> sideFile;
};

// Declared ahead because RecordedMotion calls it. It is kept apart from the recording step so that
// files written by kst-run can be read in the same way.
RecordedMotionValues ReadRecordedMotion(const std::string& videoPath, const std::string& dataPath);

// Records a run inside this process and reads its files back. The play callback is empty, because
// the values wanted are those stored and not those reported.
RecordedMotionValues RecordedMotion(const test::TempFolder& dir, const std::string& video, const std::string& settings)
{
    std::string error;
    MainFrameCore session;
    EXPECT_TRUE(session.OpenVideoFiles({video}, error)) << error;
    EXPECT_TRUE(session.ApplySettingsFile(settings, error)) << error;
    EXPECT_TRUE(session.StartRecording(dir.File("rec"), error)) << error;
    EXPECT_TRUE(session.Play(true, [](const std::vector<SessionFrameRow>&) {}));
    // The recording is ended before its files are opened for reading.
    session.StopRecording();
    // With no source in the summary, at() throws, which fails the test instead of reading past the
    // end.
    const SessionSourceSummary recorded = session.Summary().sources.at(0);
    return ReadRecordedMotion(recorded.videoPath, recorded.dataPath);
}

// Reads the two stores independently, the per-frame data inside the video and the text file beside
// it, so that callers can compare them entry by entry.
RecordedMotionValues ReadRecordedMotion(const std::string& videoPath, const std::string& dataPath)
{
    RecordedMotionValues out;
    AviReader reader(videoPath);
    DynValueBuffer values;
    // The header has to be decoded before anything else: it describes the layout of a frame's
    // values and gives the buffer size used below. A recording without it ends the function with
    // both lists empty.
    if (!reader.HasFrameData() ||
        !values.DecodeDynHeader({reader.GetDataHeader(), static_cast<size_t>(reader.GetDataHeaderSize())})) {
        ADD_FAILURE() << "the recording has no per-frame data";
        return out;
    }
    EXPECT_EQ(values.GetCount(DynValueBuffer::kMotionMeasure), 1);
    std::vector<uint8_t> data(static_cast<size_t>(values.GetBufferSize()));
    for (int n = 0; n < kFrames; ++n) {
        int64_t got = 0;
        // Only the bytes actually read, as counted in got, are handed to LoadFrame, and nothing is
        // loaded when the read failed.
        const bool read = reader.ReadFrameData(data, &got, n) == 0 &&
                          values.LoadFrame({data.data(), static_cast<size_t>(got)});
        // A failed frame still adds an entry, so index n stays frame n. Its 0 lies below the
        // minimum of 1 that the callers demand from frame 2 on.
        out.sideData.push_back(read ? values.GetMotionMeasure() : 0);
    }
    // "frame, time,x,y,motion": the motion word follows the two position words.
    std::ifstream side(dataPath);
    EXPECT_TRUE(side.good()) << dataPath;
    std::string line;
    while (std::getline(side, line)) {
        std::vector<std::string> fields;
        std::stringstream cells(line);
        for (std::string f; std::getline(cells, f, ',');) {
            fields.push_back(f);
        }
        // The motion word is the fifth field, index 4. A line with another number of fields is
        // reported and stored as 0, which keeps the later lines in step with their frames.
        EXPECT_EQ(fields.size(), 5u) << line;
        out.sideFile.push_back(fields.size() == 5 ? std::stoi(fields[4]) : 0);
    }
    return out;
}

// The same scene is recorded at three speeds. Single values are held to a range; the rise is
// checked on the averages.
TEST(TrackingSetupTest, TheBodyMotionMeasureRisesWithTheSpeedOfTheObject)
{
    test::TempFolder dir("kst-motion");
    std::string error;
    std::vector<double> means;
    for (const float speed : {1.0f, 4.0f, 10.0f}) {
        SCOPED_TRACE(testing::Message() << "speed " << speed);
        SynthScene scene = DemoScene();
        scene.objects[0].vx = speed;
        const std::string video = dir.File("speed" + std::to_string(static_cast<int>(speed)) + ".avi");
        ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(scene), kFrames, video, error)) << error;
        // Each round writes the same settings name again, before RecordedMotion reads it, so every
        // speed runs with a set-up made from its own video.
        const std::string settings =
            SaveSetup(dir, video, "motion.vqst", [](SourceEngine& e) { e.SetMotionMeasure(true); });
        const RecordedMotionValues motion = RecordedMotion(dir, video, settings);
        ASSERT_EQ(motion.sideData.size(), static_cast<size_t>(kFrames));
        // The side file's word carries the same measure as the per-frame data.
        EXPECT_EQ(motion.sideFile, motion.sideData);
        double sum = 0.0;
        // The first two frames have no earlier silhouette of the same search to compare with.
        for (size_t n = 2; n < motion.sideData.size(); ++n) {
            EXPECT_GE(motion.sideData[n], 1) << "frame " << n;
            EXPECT_LE(motion.sideData[n], 1023) << "frame " << n;
            sum += motion.sideData[n];
        }
        // The average of the 22 values left after the first two frames.
        means.push_back(sum / static_cast<double>(motion.sideData.size() - 2));
    }
    // Only the order is required, so the measure's scale can change without breaking this test as
    // long as it stays within 1 to 1023.
    EXPECT_LT(means[0], means[1]);
    EXPECT_LT(means[1], means[2]);
}

// The programs beside the test programs' folder.
std::string Program(const std::string& name)
{
    // The link names the running test program. Two steps up from it is the folder of the programs:
    // build/tests/x leads to build/kst-run.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    return (self.parent_path().parent_path() / name).string();
}

// The measure compares this frame's silhouette with the last one's, and a zone elsewhere in the
// picture must not change that: kst-run records the same values with the demo's zone, with an
// arena around the path and with no zone at all, and they rise with the speed of the object.
TEST(TrackingSetupTest, TheMotionMeasureKstRunRecordsDoesNotDependOnTheZones)
{
    test::TempFolder dir("kst-motion-zones");
    std::string error;
    struct Arena {
        const char* what;
        bool zone;
        bool arena;
    };
    // The case without a zone comes first because its values become the reference for the other
    // two.
    const Arena arenas[] = {
        {"no zone", false, false},
        {"the demo's zone", true, false},
        {"the demo's zone inside an arena around the path", true, true},
    };
    std::vector<double> means;
    for (const float speed : {1.0f, 4.0f, 10.0f}) {
        SynthScene scene = DemoScene();
        scene.objects[0].vx = speed;
        const std::string tag = "speed" + std::to_string(static_cast<int>(speed));
        const std::string video = dir.File(tag + ".avi");
        ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(scene), kFrames, video, error)) << error;
        std::vector<int> reference;
        // The video is written once for each speed and shared by the three cases, so their
        // recordings can differ through the zones and the arena alone.
        for (const Arena& a : arenas) {
            SCOPED_TRACE(testing::Message() << "speed " << speed << ", " << a.what);
            // The element's index in the array, 0 to 2, gives names such as speed4-1 and keeps the
            // files of the nine runs apart. This works because a is a reference into arenas; with
            // a copy the subtraction would be meaningless.
            const std::string name = tag + "-" + std::to_string(&a - arenas);
            const std::string settings = dir.File(name + ".vqst");
            {
                // The block ends this session before kst-run starts on the same video.
                MainFrameCore maker;
                ASSERT_TRUE(maker.OpenVideoFiles({video}, error)) << error;
                maker.UseObjectContourTracker(0);
                if (a.zone) {
                    // A result below 0 means that the zone was not added.
                    ASSERT_GE(maker.AddStaticZone(0, kDemoZoneName, DemoZoneDescription(), error), 0) << error;
                }
                {
                    SourceEngine& e = *maker.Engine(0);
                    platform::ScopedLock g(e.Lock());
                    e.SetMotionMeasure(true);
                    if (a.arena) {
                        // Half extents again: the arena covers x 10 to 630 and y 120 to 360.
                        e.AddRectangleToArena(320.0f, 240.0f, 310.0f, 120.0f, 0.0f, 3);
                        e.ArenaChanged();
                    }
                }
                ASSERT_TRUE(maker.WriteSettingsFile(settings, error)) << error;
            }
            const std::string folder = dir.File("rec-" + name);
            // The recording is made by a separate process, so the settings file and the video are
            // all that it gets from this test.
            const test::ToolRun run = test::RunTool(Program("kst-run"), {"--fast", "--settings", settings, "--record",
                                                                         folder, video});
            ASSERT_EQ(run.status, 0) << run.err;
            std::string recorded, data;
            for (const auto& f : std::filesystem::directory_iterator(folder)) {
                // The conditional chooses which string receives the path: the video, the side
                // file, or error as a place for anything else in the folder. Directory entries
                // come in no fixed order, so the extension decides.
                const std::string ext = f.path().extension().string();
                (ext == ".AVI" ? recorded : ext == ".vqtk" ? data : error) = f.path().string();
            }
            const RecordedMotionValues motion = ReadRecordedMotion(recorded, data);
            ASSERT_EQ(motion.sideData.size(), static_cast<size_t>(kFrames));
            EXPECT_EQ(motion.sideFile, motion.sideData);
            for (size_t n = 2; n < motion.sideData.size(); ++n) {
                EXPECT_GE(motion.sideData[n], 1) << "frame " << n;
                EXPECT_LE(motion.sideData[n], 1023) << "frame " << n;
            }
            // True for the first case alone: the size check above guarantees that the reference is
            // not empty afterwards. The average is therefore taken once for each speed.
            if (reference.empty()) {
                reference = motion.sideData;
                double sum = 0.0;
                for (size_t n = 2; n < reference.size(); ++n) {
                    sum += reference[n];
                }
                means.push_back(sum / static_cast<double>(reference.size() - 2));
            } else {
                // The values must be identical frame by frame, including the first two that the
                // range check leaves out.
                EXPECT_EQ(motion.sideData, reference);
            }
        }
    }
    // Stops the test before the indexing below if a speed left no average.
    ASSERT_EQ(means.size(), 3u);
    EXPECT_LT(means[0], means[1]);
    EXPECT_LT(means[1], means[2]);
}

} // namespace
} // namespace kst
