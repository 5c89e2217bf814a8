/*
 * Checks the camera, calibration and sync output records in text, binary and record set form. The
 * basic pattern uses two independent sides: one writes a record, the other loads the bytes and
 * writes the record again, and both outputs must be identical. Further tests cover what a byte
 * comparison cannot show, such as the calls that reach the camera driver, values that go to a
 * slot's stored settings, and records that must be ignored. Text and binary input finds its reader
 * by block number, while a record set has to be applied by an explicit call.
 */
#include "settings/records/CameraRecords.h"

#include <gtest/gtest.h>

#include "equipment/CameraStrobe.h"

#include <functional>
#include <string>

#include "../SettingsStandIns.h"
#include "RecordsStandIns.h"
#include "settings/SettingsBinaryFile.h"
#include "settings/SettingsBinaryReader.h"
#include "settings/SettingsBinaryWriter.h"
#include "settings/SettingsChunkIndex.h"
#include "settings/SettingsDump.h"
#include "settings/SettingsFileOrder.h"
#include "settings/SettingsRecordSet.h"
#include "settings/SettingsTextReader.h"
#include "settings/SettingsTextWriter.h"

namespace kst {
namespace {

using test::FakeRecordsHost;
using test::FakeSettingsEnvironment;
using test::FilePtr;
using test::TempFolder;

enum class Form { Text, Binary, RecordSet };
const char* Name(Form f) { return f == Form::Text ? "text" : f == Form::Binary ? "binary" : "record set"; }

// One host with the family installed on the readers and writers of every form.
struct Side {
    // The environment's number of active sources is set to match the host, since blocks for other
    // sources are not applied. The family is registered once per form, so one side can write and
    // read all three.
    explicit Side(int sources = 1) : host(sources), records(host), textReader(env), binaryReader(env, readIndex),
                                      binaryWriter(writeIndex) {
        env.activeSources = sources;
        records.Register(textReader, textWriter);
        records.Register(binaryReader, binaryWriter);
        records.Register(recordWriter);
    }

    // The record of the given number of source 0 in the form, as stored bytes.
    std::string Write(Form form, int number) {
        // Lives until the function returns, so the file is read into a string before its folder
        // goes away.
        TempFolder folder;
        const std::string path = folder.File("s.vqst");
        if (form == Form::Text) {
            EXPECT_TRUE(WriteWholeTextFile(path, {{number, 0}}, textWriter));
            return test::ReadTextFile(path);
        }
        if (form == Form::Binary) {
            {
                // The inner braces close the file before it is read back below; otherwise buffered
                // bytes could be missing.
                FilePtr f(std::fopen(path.c_str(), "wb"));
                settings_binary::WriteFileHeader(f.get());
                // The binary id is the record number plus 9000, so 1040 becomes 10040. Record 1094
                // is the exception and uses 10096, not 10094.
                const uint16_t id = number == 1094 ? 10096 : static_cast<uint16_t>(number + 9000);
                EXPECT_TRUE(binaryWriter.WriteBlock(f.get(), id, 0));
            }
            return test::ReadFileBytes(path);
        }
        // A record set needs no file on disk and has no file header: the result is the bare
        // record, which lets a test join two of them or change the number in one.
        SettingsMemFile file;
        EXPECT_TRUE(recordWriter.WriteRecord(file, number, 0));
        return std::string(file.Bytes().begin(), file.Bytes().end());
    }

    // The apply function is called for a record set alone. For text and binary the registered
    // readers do the work during ReadAll, so tests of those forms may pass null.
    void Read(Form form, const std::string& bytes, const std::function<void(const SettingsRecordSet&)>& apply) {
        if (form == Form::Text) {
            FilePtr f = test::MemoryStream(bytes);
            textReader.ReadAll(f.get());
        } else if (form == Form::Binary) {
            FilePtr f = test::MemoryStream(bytes);
            // The reader starts at the first block, so the file header that Write put in front is
            // skipped.
            std::fseek(f.get(), static_cast<long>(settings_binary::kHeaderSize), SEEK_SET);
            EXPECT_TRUE(binaryReader.ReadAll(f.get()));
        } else {
            SettingsMemFile file(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
            SettingsRecordSet set;
            set.ReadAll(file);
            apply(set);
        }
    }

    // The order of these members matters: the readers and writers are built on the environment,
    // the host's records and the two indexes, which have to be constructed before them.
    FakeSettingsEnvironment env;
    FakeRecordsHost host;
    CameraRecords records;
    SettingsTextReader textReader;
    SettingsTextWriter textWriter;
    SettingsChunkIndex readIndex, writeIndex;
    SettingsBinaryReader binaryReader;
    SettingsBinaryWriter binaryWriter;
    SettingsRecordWriter recordWriter;
};

// Chooses the method that applies a record number to source 0. The returned function refers to the
// given records object, so the side that owns it must outlive it.
std::function<void(const SettingsRecordSet&)> Applier(CameraRecords& r, int number) {
    using Fn = void (CameraRecords::*)(int, const SettingsRecordSet&);
    Fn fn = nullptr;
    switch (number) {
    case 1007: fn = &CameraRecords::ApplyStingrayCamera; break;
    case 1040: fn = &CameraRecords::ApplyPikeCamera; break;
    case 1048: fn = &CameraRecords::ApplyPikeHighResCamera; break;
    case 1094: fn = &CameraRecords::ApplyGuppyProCamera; break;
    case 1079: fn = &CameraRecords::ApplyFireflyColorCamera; break;
    case 1081: fn = &CameraRecords::ApplyFireflyMonoCamera; break;
    case 1010: fn = &CameraRecords::ApplyCalibSettings; break;
    case 1011: fn = &CameraRecords::ApplyOneBarCalib; break;
    case 1012: fn = &CameraRecords::ApplyTwoBarCalib; break;
    // Stands for 1041, the one remaining number that the tests pass in.
    default: fn = &CameraRecords::ApplySyncOutputs; break;
    }
    return [&r, fn](const SettingsRecordSet& set) { (r.*fn)(0, set); };
}

// What the camera itself decides (the records carry it but never set it): the same on both sides.
void CameraOwnValues(KST_Camera& c) {
    c.externalTrigger = true;
    c.autoGain = true;
    c.shutter = 333;
}

// Gives the numeric fields distinct values so that a mix-up between two of them changes the bytes.
// Automatic brightness is a parameter because the text form does not keep it: a text round trip
// compares equal only if it was off to begin with.
void ExampleCamera(KST_Camera& c, bool autoBrightness) {
    CameraOwnValues(c);
    c.frameWidth = 800;
    c.frameHeight = 600;
    c.gain = 17;
    c.autoWhiteBalance = true;
    c.whiteBalanceCR = 512;
    c.whiteBalanceCB = 301;
    c.autoBrightness = autoBrightness;
    c.brightness = 44;
    c.gamma = 2;
    c.sharpness = 5;
    c.saturation = 120;
    c.hue = 9;
}

TEST(CameraRecords, EveryCameraRecordRoundTripsThroughASimulatedCameraInEveryForm) {
    for (int number : {1007, 1040, 1048, 1094, 1079, 1081}) {
        for (Form form : {Form::Text, Form::Binary, Form::RecordSet}) {
            SCOPED_TRACE(std::to_string(number) + " " + Name(form));
            // The two FireFly models have fields of their own in the fake host, so they are filled
            // and checked apart from the other cameras.
            const bool firefly = number == 1079 || number == 1081;
            Side a, b;
            a.host.AddEngine(0);
            b.host.AddEngine(0);
            auto& ca = a.host.AddCamera(0, number);
            auto& cb = b.host.AddCamera(0, number);
            if (firefly) {
                ca.firefly->rate = 60;
                ca.firefly->width = 752;
                ca.firefly->height = 480;
                ca.firefly->shutter = 12.25f;
                cb.firefly->rate = 60; // the frame rate is the camera's own
            } else {
                // The text form turns automatic brightness off; the others carry it.
                ExampleCamera(*ca.camera, form != Form::Text);
                // The second side needs the same values from the start. The record contains them
                // but loading does not set them, so its own output would differ in these fields
                // otherwise.
                CameraOwnValues(*cb.camera);
            }
            const std::string first = a.Write(form, number);
            ASSERT_FALSE(first.empty());
            b.Read(form, first, Applier(b.records, number));
            // Writing again from the loaded side and comparing bytes covers each stored field
            // without naming it. The checks below make sure that the values really arrived and
            // were not just equal by default.
            EXPECT_EQ(first, b.Write(form, number));
            if (firefly) {
                EXPECT_EQ(752, cb.firefly->width);
                EXPECT_FLOAT_EQ(12.25f, cb.firefly->shutter);
            } else {
                EXPECT_EQ(17, cb.camera->GetGain());
                // the new size went to the driver, after the driver's own size was read
                const auto& calls = cb.driver.calls;
                ASSERT_GE(calls.size(), 2u);
                // The driver reports 640 first, and then the 800 from the record is set. Reading
                // has to come before writing here.
                EXPECT_EQ((CameraCall{"Get", kFeatureFrameWidth, 640, 0}), calls[0]);
                EXPECT_EQ((CameraCall{"Set", kFeatureFrameWidth, 800, 0}), calls[1]);
            }
        }
    }
}

// A live FireFly camera on its strobe helper keeps its gain, brightness and white balance: every
// form carries them to the other camera, which takes them as properties.
TEST(CameraRecords, StrobeCameraRecordsCarryThePictureSettingsInEveryForm) {
    for (int number : {1079, 1081}) {
        for (Form form : {Form::Text, Form::Binary, Form::RecordSet}) {
            SCOPED_TRACE(std::to_string(number) + " " + Name(form));
            const bool colour = number == 1079;
            const char* model = colour ? CameraStrobe::kFireflyColor : CameraStrobe::kFireflyMono;
            SimulatedStrobeCamera cameraA(colour, 60), cameraB(colour, 60);
            // The second helper starts 640 wide, so the 752 found after the load can have come
            // only from the record.
            CameraStrobe strobeA(&cameraA, model, 60, 752, 480), strobeB(&cameraB, model, 60, 640, 480);
            StrobeFireflyCamera viewA(strobeA), viewB(strobeB);
            Side a, b;
            a.host.AddEngine(0);
            b.host.AddEngine(0);
            // Puts the real strobe helper behind the slot in place of the plain FireFly fields, so
            // the records work through its getters and setters.
            a.host.AddCamera(0, number).fireflyView = &viewA;
            b.host.AddCamera(0, number).fireflyView = &viewB;
            strobeA.SetGain(9);
            strobeA.SetBrightness(40);
            strobeA.SetAutoBrightness(true);
            strobeA.SetWhiteBalanceRed(600);
            strobeA.SetWhiteBalanceBlue(300);
            strobeA.SetShutter(7.5);
            // Remembered before the load, because a mono camera must keep its own white balance.
            // Its expected value is therefore this one and not 600.
            const int redB = strobeB.GetWhiteBalanceRed();

            const std::string first = a.Write(form, number);
            ASSERT_FALSE(first.empty());
            b.Read(form, first, Applier(b.records, number));
            EXPECT_EQ(first, b.Write(form, number));
            EXPECT_EQ(752, strobeB.GetFrameWidth());
            EXPECT_EQ(9, strobeB.GetGain());
            EXPECT_EQ(40, strobeB.GetBrightness());
            EXPECT_TRUE(strobeB.GetAutoBrightness());
            EXPECT_DOUBLE_EQ(7.5, strobeB.GetShutter());
            EXPECT_EQ(colour ? 600 : redB, strobeB.GetWhiteBalanceRed());
            // The camera itself took them, the shutter last.
            ASSERT_FALSE(cameraB.propertyWrites.empty());
            EXPECT_EQ(cameraB.properties.at(StrobeProperty::kGain).valueA, 9u);
            EXPECT_TRUE(cameraB.properties.at(StrobeProperty::kBrightness).automatic);
            // The shutter must be the last property written, after gain, brightness and white
            // balance.
            EXPECT_EQ(cameraB.propertyWrites.back().type, StrobeProperty::kShutter);
            EXPECT_FLOAT_EQ(cameraB.propertyWrites.back().absValue, 7.5f);
            if (colour) {
                EXPECT_EQ(cameraB.properties.at(StrobeProperty::kWhiteBalance).valueB, 300u);
            }
            // The record of the other FireFly model is not this camera's: it writes nothing.
            SettingsMemFile other;
            (void)a.recordWriter.WriteRecord(other, colour ? 1081 : 1079, 0);
            // The slot holds the other model, so its writer must add nothing, not even an empty
            // record.
            EXPECT_TRUE(other.Bytes().empty());
        }
    }
}

TEST(CameraRecords, TextStingrayTurnsAutomaticBrightnessOffTheOtherFormsCarryIt) {
    for (Form form : {Form::Text, Form::Binary, Form::RecordSet}) {
        SCOPED_TRACE(Name(form));
        Side a, b;
        ExampleCamera(*a.host.AddCamera(0, 1007).camera, true);
        KST_Camera& cb = *b.host.AddCamera(0, 1007).camera;
        // Turned on beforehand, so that the text form has to switch it off actively. With the
        // other forms it stays on, as the record says.
        cb.autoBrightness = true;
        b.Read(form, a.Write(form, 1007), Applier(b.records, 1007));
        EXPECT_EQ(form != Form::Text, cb.GetAutoBrightness());
        // Looks at the eighth driver call, where brightness is set. From text the driver gets the
        // number 44, from the other forms the request for automatic control. A change in the order
        // of the driver calls moves this index.
        EXPECT_EQ(form == Form::Text ? (CameraCall{"Set", kFeatureBrightness, 44, 0})
                                     : (CameraCall{"Set", kFeatureBrightness, kFeatureAutomatic, 0}),
                  b.host.slotCameras[0].driver.calls.at(7));
    }
}

// A camera record meets a slot whose live camera is of another model, or none: the values go to
// the slot's stored settings, the fields the model lacks untouched.
TEST(CameraRecords, RecordsForAnotherModelGoToTheStoredSettings) {
    for (Form form : {Form::Text, Form::Binary, Form::RecordSet}) {
        SCOPED_TRACE(Name(form));
        Side a, b;
        ExampleCamera(*a.host.AddCamera(0, 1040).camera, false);
        auto& cb = b.host.AddCamera(0, 1007); // a Stingray is present; the record is a Pike's
        // The stored settings have to exist before the load for the values to have a place to go.
        cb.store = std::make_unique<CameraSettingsStore>();
        // Sharpness and automatic brightness are not part of a Pike record. They are set to values
        // that differ from the writer's 5 and false, so any overwriting would show.
        cb.store->sharpness = 77;
        cb.store->autoBrightness = true;
        b.Read(form, a.Write(form, 1040), Applier(b.records, 1040));
        const CameraSettingsStore& s = *cb.store;
        EXPECT_TRUE(s.trigger);
        EXPECT_TRUE(s.autoGain);
        EXPECT_EQ(800, s.frameWidth);
        EXPECT_EQ(512, s.whiteBalanceCR);
        EXPECT_EQ(333, s.shutter);
        EXPECT_EQ(9, s.hue);
        EXPECT_EQ(77, s.sharpness);
        EXPECT_TRUE(s.autoBrightness);
        // The live Stingray must not notice the load at all: no driver call, neither reading nor
        // setting.
        EXPECT_TRUE(cb.driver.calls.empty());
    }
}

// The FireFly writers store gain, brightness, white balance and automatic brightness as 0; a load
// must not put those zeros into a camera's stored settings.
TEST(CameraRecords, FireflyZerosNeverReachTheStoredSettings) {
    for (int number : {1079, 1081}) {
        for (Form form : {Form::Text, Form::Binary, Form::RecordSet}) {
            SCOPED_TRACE(std::to_string(number) + " " + Name(form));
            Side a, b;
            auto& ca = a.host.AddCamera(0, number);
            // Width and shutter are what the record really carries from this camera, and both
            // differ from the stored values on the other side.
            ca.firefly->width = 320;
            ca.firefly->shutter = 4.5f;
            const std::string bytes = a.Write(form, number);
            auto& slot = b.host.slotCameras[0];
            // Each field is given a value that the record does not hold. After the load, 15, 640
            // and 1.0 must be replaced by 30, 320 and 4.5, while gain, brightness and white
            // balance must still be those set here.
            slot.fireflyStore = std::make_unique<FireflySettingsStore>(
                FireflySettingsStore{15, 640, 480, 80, true, 90, 500, 600, 1.0f});
            b.Read(form, bytes, Applier(b.records, number));
            const FireflySettingsStore& s = *slot.fireflyStore;
            EXPECT_EQ(30, s.frameRate);
            EXPECT_EQ(320, s.frameWidth);
            EXPECT_FLOAT_EQ(4.5f, s.shutter);
            EXPECT_EQ(80, s.gain);
            EXPECT_TRUE(s.autoBrightness);
            EXPECT_EQ(90, s.brightness);
            EXPECT_EQ(500, s.whiteBalanceRed);
            EXPECT_EQ(600, s.whiteBalanceBlue);
        }
    }
}

// The host has an engine but no camera. The fifteen values of the camera block must still be
// consumed, or the reader would not find the sync block after it and the engine would keep its old
// outputs.
TEST(CameraRecords, TextCameraBlockWithoutCameraIsDroppedAndTheNextBlockRead) {
    Side b;
    b.host.AddEngine(0);
    const std::string text = "KST_1007\t//Stingray camera\n1\n800\n600\n1\n17\n1\n512\n301\n1\n44\n333\n2\n5\n120\n9\n"
                             "KST_1041\t//Sync digital outputs\n0\n7\n1\n";
    b.Read(Form::Text, text, nullptr);
    const SourceEngine& e = *b.host.GetEngine(0);
    EXPECT_FALSE(e.GetOutputSyncPulse());
    EXPECT_EQ(7, e.GetSyncPulseInterval());
    EXPECT_TRUE(e.GetOutputRecordLevel());
}

// Fills the calibration for both the one-bar and the two-bar records, so the same engine can serve
// all four record numbers. The numbers of units need at most two decimals, which is what the text
// form writes.
void ExampleCalibration(SourceEngine& e) {
    e.SetUseCalibration(true);
    e.SetCalibUnits(1);
    e.SetCalibType(1);
    e.SetCalibBarsColor(255, 0, 0);
    ASSERT_TRUE(e.SetCalibBarEnds(10, 20, 310, 20));
    e.SetCalibNumUnits(12.5);
    ASSERT_TRUE(e.SetCalibHorizBarEnds(5, 100, 405, 100));
    e.SetCalibNumHorizUnits(40.25);
    ASSERT_TRUE(e.SetCalibVertBarEnds(200, 10, 200, 210));
    e.SetCalibNumVertUnits(20.5);
    e.SetOutputSyncPulse(false);
    e.SetSyncPulseInterval(40); // taken as stored
    e.SetOutputRecordLevel(true);
}

TEST(CameraRecords, CalibrationAndSyncRecordsRoundTripThroughTheEngineInEveryForm) {
    for (int number : {1010, 1011, 1012, 1041}) {
        for (Form form : {Form::Text, Form::Binary, Form::RecordSet}) {
            SCOPED_TRACE(std::to_string(number) + " " + Name(form));
            Side a, b;
            ExampleCalibration(a.host.AddEngine(0));
            SourceEngine& e = b.host.AddEngine(0);
            e.SetCalibUnits(1); // the unit record comes first in a whole file
            // As with the cameras, the loaded side writes the record again and the bytes must
            // match. Here the values pass through the engine's own setters and getters.
            const std::string first = a.Write(form, number);
            b.Read(form, first, Applier(b.records, number));
            EXPECT_EQ(first, b.Write(form, number));
        }
    }
    Side a;
    ExampleCalibration(a.host.AddEngine(0));
    EXPECT_EQ("KST_1010\t//Calib settings\n1\t//Use calib\n1\t//Calib units\n1\t//Calib type\n"
              "255\t0\t0\t//Calib bars color\n",
              a.Write(Form::Text, 1010));
    // The 12.5 units are stored as "12.50", with two decimals, while the bar ends are whole
    // numbers.
    EXPECT_EQ("KST_1011\t//One-bar calib\n10\t20\t310\t20\t//Bar ends\n12.50\t//Num units\n", a.Write(Form::Text, 1011));
}

// Units and types outside their ranges leave the engine's values; a bar record completes the
// calibration (and rescales the speed events) only for the calibration type it belongs to.
TEST(CameraRecords, CalibrationRules) {
    struct Case {
        const char* what;
        std::string text;
        int units, type;
        bool valid;
        double unitsThreshold;
    };
    // %U and %T are plain marks that the function below replaces with numbers; this is not a
    // printf format.
    const std::string calib = "KST_1010\t\n1\t\n%U\t\n%T\t\n255\t0\t0\t\n";
    auto with = [&](int u, int t) {
        std::string s = calib;
        s.replace(s.find("%U"), 2, std::to_string(u));
        s.replace(s.find("%T"), 2, std::to_string(t));
        return s;
    };
    // The bar is 100 long and stands for 50 units, 0.5 units per pixel. A speed threshold of 20
    // then becomes 10 in units. Both bars of the other text, 100 for 50 and 200 for 100, give the
    // same factor.
    const std::string oneBar = "KST_1011\t\n0\t0\t100\t0\t\n50.00\t\n";
    const std::string twoBars = "KST_1012\t\n0\t0\t100\t0\t\n50.00\t\n0\t0\t0\t200\t\n100.00\t\n";
    // The engine starts with units 1 and type 1. Units 2 and type 3 are refused one at a time,
    // while the other value of the same record is still taken. One bar completes type 0 and two
    // bars complete type 1; in the crossed cases the calibration stays incomplete and the
    // threshold in units stays 0.
    const Case cases[] = {
        {"units 2 ignored", with(2, 0), 1, 0, false, 0.0},
        {"type 3 ignored", with(0, 3), 0, 1, false, 0.0},
        {"one bar with type 0", with(0, 0) + oneBar, 0, 0, true, 20.0 * 0.5},
        {"one bar with type 1", with(0, 1) + oneBar, 0, 1, false, 0.0},
        {"two bars with type 1", with(0, 1) + twoBars, 0, 1, true, 20.0 * 0.5},
        {"two bars with type 0", with(0, 0) + twoBars, 0, 0, false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Side b;
        SourceEngine& e = b.host.AddEngine(0);
        e.SetCalibType(1);
        e.SetCalibUnits(1);
        // Starts out valid, so the cases that expect false show that the settings record itself
        // resets the calibration until a fitting bar record arrives.
        e.SetCalibrationValid(true);
        SourceEventSet& events = *b.host.GetEventSet(0);
        events.AddTrackingEvent();
        // Makes the event a speed event, the kind whose threshold is converted into units when a
        // calibration is completed.
        events.GetEvent(0)->target = kTargetSpeed;
        events.GetEvent(0)->threshold = 20.0;
        b.Read(Form::Text, c.text, nullptr);
        EXPECT_EQ(c.units, e.GetCalibUnits());
        EXPECT_EQ(c.type, e.GetCalibType());
        EXPECT_EQ(c.valid, e.calibration.initialised);
        EXPECT_DOUBLE_EQ(c.unitsThreshold, events.GetEvent(0)->thresholdInUnits);
        // The getter fills the array in the order blue, green, red, so the red 255 of the record
        // is found at index 2.
        uint8_t bgr[3];
        e.GetCalibBarsColor(bgr);
        EXPECT_EQ(255, bgr[2]);
        EXPECT_EQ(0, bgr[0]);
    }
}

TEST(CameraRecords, RecordSetAppliesARecordOnlyWhenItIsThereOnce) {
    Side a, b;
    ExampleCamera(*a.host.AddCamera(0, 1040).camera, false);
    const std::string pike = a.Write(Form::RecordSet, 1040);
    KST_Camera& cb = *b.host.AddCamera(0, 1048).camera;
    b.host.slotCameras[0].model = 1048;
    // a set with a Pike record and no high-resolution one changes nothing of a high-resolution Pike
    b.Read(Form::RecordSet, pike, [&](const SettingsRecordSet& set) {
        // The first call finds no record with its number. The second finds its record, but the
        // slot has another model and no stored settings. Neither may reach the driver.
        b.records.ApplyPikeHighResCamera(0, set);
        b.records.ApplyPikeCamera(0, set);
    });
    EXPECT_TRUE(b.host.slotCameras[0].driver.calls.empty());
    // two high-resolution records: neither is applied; one is
    std::string hi = pike;
    // A record begins with its number, low byte first. 1040 and 1048 differ only in that byte,
    // 0x10 and 0x18, so changing one byte turns the Pike record into a high-resolution one.
    hi[0] = static_cast<char>(1048 & 0xff);
    b.Read(Form::RecordSet, hi + hi, [&](const SettingsRecordSet& set) { b.records.ApplyPikeHighResCamera(0, set); });
    EXPECT_TRUE(b.host.slotCameras[0].driver.calls.empty());
    b.Read(Form::RecordSet, hi, [&](const SettingsRecordSet& set) { b.records.ApplyPikeHighResCamera(0, set); });
    EXPECT_EQ(17, cb.GetGain());
}

// The writing side has two sources and the reading side one, so a block of the second source meets
// a program in which that source is not active.
TEST(CameraRecords, BinaryBlocksOfInactiveSourcesAreIndexedNotApplied) {
    Side a(2), b(1);
    a.host.AddEngine(1);
    a.host.GetEngine(1)->SetSyncPulseInterval(3);
    SourceEngine& e = b.host.AddEngine(0);
    TempFolder folder;
    const std::string path = folder.File("s.vqst");
    {
        FilePtr f(std::fopen(path.c_str(), "wb"));
        settings_binary::WriteFileHeader(f.get());
        ASSERT_TRUE(a.binaryWriter.WriteBlock(f.get(), 10041, 1));
    }
    b.Read(Form::Binary, test::ReadFileBytes(path), nullptr);
    // The first source must keep its own interval: the 3 from the block may not be applied to a
    // different source instead.
    EXPECT_EQ(9, e.GetSyncPulseInterval());
    // The block is still entered in the index, although its values were dropped.
    EXPECT_EQ(1u, b.readIndex.Entries().size());
}

} // namespace
} // namespace kst

namespace kst {
namespace {

// The dump tool names every block of the family, the GuppyPro's binary id 10096 included.
TEST(CameraRecords, DumpsNameTheBlocks) {
    Side a;
    a.host.AddEngine(0);
    a.host.AddCamera(0, 1094);
    TempFolder folder;
    const std::string text = folder.File("s.txt"), binary = folder.File("s.vqst");
    // Writes all five blocks for source 0, with the camera first, so one dump has to name blocks
    // of different lengths in a row.
    ASSERT_TRUE(WriteWholeTextFile(text, {{1094, 0}, {1041, 0}, {1010, 0}, {1011, 0}, {1012, 0}}, a.textWriter));
    {
        FilePtr f(std::fopen(binary.c_str(), "wb"));
        settings_binary::WriteFileHeader(f.get());
        // The ids are given directly here, with 10096 for record 1094. The dump has to lead back
        // from that id to the right record number.
        for (uint16_t id : {10096, 10041, 10010, 10011, 10012}) ASSERT_TRUE(a.binaryWriter.WriteBlock(f.get(), id, 0));
    }
    std::string out;
    settings_dump::DumpTextFile(text, out);
    for (const char* want : {"block 1094 //GuppyPro camera", "block 1041 //Sync digital outputs", "block 1010 //Calib settings",
                             "block 1011 //One-bar calib", "block 1012 //Two-bar calib (horiz and vert)"})
        EXPECT_NE(std::string::npos, out.find(want)) << want << "\n" << out;
    // Emptied so that the names looked for next cannot be found in what the text dump left behind.
    out.clear();
    settings_dump::DumpBinaryFile(binary, out);
    // The binary dump shows the id together with the record number and name. The key that follows
    // begins with the source, here 0.
    for (const char* want : {"id 10096 (record 1094 //GuppyPro camera)", "id 10011 (record 1011 //One-bar calib) key (0,"})
        EXPECT_NE(std::string::npos, out.find(want)) << want << "\n" << out;
}

} // namespace
} // namespace kst
