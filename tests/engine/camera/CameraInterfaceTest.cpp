/*
 * Drives the camera classes with simulated drivers and property interfaces that log each call, so
 * the tests can compare the exact order, ids and values that reach the hardware side. Expectations
 * are whole logs: an extra, missing or swapped call fails as a wrong value does. The camera
 * manager is global state, so the test that replaces it installs null again at its end.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/camera/SimulatedCamera.h"

namespace kst {
namespace {

using Calls = std::vector<CameraCall>;

TEST(CameraInterfaceTest, WhiteBalanceOrderAndAutomaticValue)
{
    SimulatedCameraDriver driver;
    KST_Camera camera(&driver);
    camera.StoreWhiteBalanceCR(610);
    camera.StoreWhiteBalanceCB(420);
    EXPECT_TRUE(driver.calls.empty()); // store only
    camera.SetAutoWhiteBalance(true);
    camera.SetAutoWhiteBalance(false);
    // Switching to automatic sends -2 for 6 and then 5. Switching back sends the stored 610 and
    // 420 in the same order, the first time those two values reach the driver.
    EXPECT_EQ(driver.calls, (Calls{{"Set", 6, -2, 0}, {"Set", 5, -2, 0}, {"Set", 6, 610, 0}, {"Set", 5, 420, 0}}));
    EXPECT_FALSE(camera.GetAutoWhiteBalance());

    driver.calls.clear();
    camera.SetBrightness(300);
    camera.SetAutoBrightness(true);
    camera.SetAutoBrightness(false);
    // The manual 300 survives the automatic phase and is sent again when that ends.
    EXPECT_EQ(driver.calls, (Calls{{"Set", 2, 300, 0}, {"Set", 2, -2, 0}, {"Set", 2, 300, 0}}));
}

TEST(CameraInterfaceTest, EachSetterSendsItsFeatureId)
{
    // Pairs a setter, as a member pointer, with the id it must send. Each case gets a fresh
    // driver, so its log holds that one call.
    struct Case {
        void (KST_Camera::*set)(int32_t);
        int id;
    };
    for (const Case c : {Case{&KST_Camera::SetGain, 11}, Case{&KST_Camera::SetGamma, 9}, Case{&KST_Camera::SetHue, 7},
                         Case{&KST_Camera::SetSaturation, 8}, Case{&KST_Camera::SetSharpness, 4},
                         Case{&KST_Camera::SetWhiteBalanceCB, 5}, Case{&KST_Camera::SetWhiteBalanceCR, 6}}) {
        SimulatedCameraDriver driver;
        KST_Camera camera(&driver);
        (camera.*c.set)(77);
        EXPECT_EQ(driver.calls, (Calls{{"Set", c.id, 77, 0}})) << c.id;
    }
}

TEST(CameraInterfaceTest, FrameSizeReadsTheDriverFirstAndFlushRunsTheCommand)
{
    SimulatedCameraDriver driver;
    KST_Camera camera(&driver);
    camera.SetFrameWidth(800);
    camera.SetFrameHeight(600);
    camera.FlushDriver();
    // Each size setter asks the driver first, and the Get entry shows the old value (640, 480)
    // ahead of the new one.
    EXPECT_EQ(driver.calls, (Calls{{"Get", 26, 640, 0}, {"Set", 26, 800, 0}, {"Get", 27, 480, 0}, {"Set", 27, 600, 0},
                                   {"Command", 0, 0, 0}}));
    EXPECT_EQ(camera.GetFrameWidth(), 800);
    EXPECT_EQ(camera.GetFrameHeight(), 600);

    KST_Camera noDriver(nullptr); // a source without its driver object: nothing is sent
    noDriver.SetFrameWidth(320);
    noDriver.SetGain(3);
    // The value is kept in the camera object even though no driver took it.
    EXPECT_EQ(noDriver.GetFrameWidth(), 320);
}

TEST(CameraInterfaceTest, PropertyScalingAndFlags)
{
    struct Case {
        int lower, upper, v, expected;
    };
    // Scale maps 0..255 onto lower..upper and drops the fraction: 1 * 1000 / 255 = 3.92 gives 3,
    // and -100 + 128 * 200 / 255 = 0.39 gives 0.
    for (const Case c : {Case{0, 255, 255, 255}, Case{-100, 100, 128, 0}, Case{10, 20, 0, 10}, Case{0, 1000, 1, 3},
                         Case{0, 10000, 200, 7843}}) {
        EXPECT_EQ(CameraPropertyControl::Scale({c.lower, c.upper, 0}, c.v), c.expected) << c.upper << " " << c.v;
    }

    // Both interfaces write to this one log, so calls to the picture and the camera side can be
    // checked in one sequence.
    Calls log;
    auto picture = std::make_unique<SimulatedPropertyInterface>(log, "P");
    auto cameraProps = std::make_unique<SimulatedPropertyInterface>(log, "C");
    {
        CameraPropertyControl control(picture.get(), cameraProps.get());
        // Lower, upper and default. Picture0 turns 128 into 128 * 510 / 255 = 256, while its
        // default of 100 is sent as it stands.
        control.picture0 = {0, 510, 100};
        control.picture1 = {10, 265, 50};
        control.camera4 = {0, 0, 33};
        control.SetAutoPicture(true);
        control.SetPicture0(128);        // automatic
        control.SetPicture1(255);        // shared flag clear: manual
        control.SetAutoExposure(true);
        control.SetCamera4(9);           // unscaled, shared flag set
        control.ReapplyCamera4();
        control.SetPicture3(0);
        control.ApplyDefault0();
        // The last number is 1 for automatic and 2 for manual. Switching a shared flag logs
        // nothing itself; it shows in the next value sent. Reapplying camera4 reads the current 9
        // and sends it back.
        EXPECT_EQ(log, (Calls{{"PSet", 0, 256, 1}, {"PSet", 1, 265, 2}, {"CSet", 4, 9, 1}, {"CGet", 4, 9, 1},
                              {"CSet", 4, 9, 1}, {"PSet", 3, 0, 2}, {"PSet", 0, 100, 1}}));
        log.clear();
        control.Release();
        control.SetPicture0(1); // interfaces gone: nothing happens
        control.ApplyDefaultCamera4();
        // The two entries come from Release, one for each interface; the setter calls after it add
        // none.
        EXPECT_EQ(log.size(), 2u);
        EXPECT_EQ(picture->references, 0);
        EXPECT_EQ(cameraProps->references, 0);
    }
    EXPECT_EQ(log.size(), 2u); // destruction after Release releases nothing twice
}

TEST(CameraInterfaceTest, WithoutADriverLayerTheSystemRunsOnFiles)
{
    // With null installed, Cameras() still returns a manager that can be asked: it reports no
    // model, no secondary camera and -1 as master.
    InstallCameraManager(nullptr);
    const CameraManager& m = Cameras();
    for (CameraModel model : {CameraModel::kStingray, CameraModel::kPike, CameraModel::kPikeHighRes,
                              CameraModel::kGuppyPro, CameraModel::kAuxiliary}) {
        EXPECT_FALSE(m.IsModel(0, model));
        EXPECT_EQ(m.CountOf(model), 0);
    }
    EXPECT_EQ(m.GetMasterSource(), -1);
    EXPECT_EQ(m.GetSecondaryCameraCount(), 0);
    EXPECT_FALSE(m.IsCameraConfiguration());

    auto sim = std::make_unique<SimulatedCameraManager>();
    sim->models = {{0, CameraModel::kPike}, {1, CameraModel::kPike}, {2, CameraModel::kAuxiliary}};
    sim->secondaryB = 2;
    sim->master = 0;
    InstallCameraManager(std::move(sim));
    EXPECT_TRUE(Cameras().IsModel(1, CameraModel::kPike));
    EXPECT_EQ(Cameras().CountOf(CameraModel::kPike), 2);
    EXPECT_EQ(Cameras().GetSecondaryCameraCount(), 2);
    EXPECT_TRUE(Cameras().IsCameraConfiguration());
    // The manager outlives this test, so the simulated one is taken out again.
    InstallCameraManager(nullptr);
}

TEST(CameraInterfaceTest, SyntheticFramesShowTheDiscWhereItIsSaid)
{
    SimulatedCameraDriver driver;
    const int w = 64, h = 48;
    std::vector<uint8_t> frame(static_cast<size_t>(w) * h * 4);
    for (uint32_t n : {0u, 30u, 77u}) {
        ASSERT_TRUE(driver.DeliverFrame(n, frame.data(), w, h, frame.size()));
        int x = 0, y = 0;
        SimulatedCameraDriver::DiscCentre(n, w, h, x, y);
        // Four bytes a pixel: the first byte at the disc's centre is 240, while the picture's
        // corner shows the background's 16.
        EXPECT_EQ(frame[(static_cast<size_t>(y) * w + x) * 4], 240) << n;
        EXPECT_EQ(frame[0], 16);
    }
    // One row more needs 64 * 49 * 4 = 12544 bytes, but the buffer has 12288, so the frame must be
    // refused.
    EXPECT_FALSE(driver.DeliverFrame(0, frame.data(), w, h + 1, frame.size()));
}

} // namespace
} // namespace kst
