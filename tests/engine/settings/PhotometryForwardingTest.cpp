/*
 * A logging photometry object is handed to the engine and turns each forwarded call into a line of
 * text, so the tests can compare which calls arrive, in what order and with which frame rate. The
 * engine adds its own rate, 25 here, to the calls that need one. The fixture keeps the log, which
 * the tests clear between groups of calls. The last test replaces the object with null and repeats
 * some of the calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../EngineStandIns.h"
#include "equipment/DigitalOutputs.h"

namespace kst {
namespace {

// Logs each call it is forwarded, with its arguments.
class LoggingPhotometry final : public EnginePhotometry {
public:
    explicit LoggingPhotometry(std::vector<std::string>& log) : log_(log) {}
    void Reset() override { log_.push_back("Reset"); }
    void ResetYRange() override { log_.push_back("ResetYRange"); }
    void RemoveFibre(int f) override { log_.push_back("RemoveFibre " + std::to_string(f)); }
    void ResetFibre(int f) override { log_.push_back("ResetFibre " + std::to_string(f)); }
    void SetDefaultWindows(int rate) override { log_.push_back("SetDefaultWindows " + std::to_string(rate)); }
    void SetWindow(int k, int f, double s, int rate) override
    {
        // Seconds are logged as whole hundredths, so 0.75 appears as 75 and the text does not
        // depend on how a double is printed.
        log_.push_back("SetWindow " + std::to_string(k) + " " + std::to_string(f) + " " +
                       std::to_string(static_cast<int>(s * 100)) + " " + std::to_string(rate));
    }
    // Window and fibre are encoded in the result, so a getter that mixes them up returns a
    // different number.
    float GetWindow(int k, int f) const override { return static_cast<float>(k * 10 + f); }
    void Rebuild(const EngineArena*, int rate) override { log_.push_back("Rebuild " + std::to_string(rate)); }
    void AddFibre(int f, int rate) override
    {
        log_.push_back("AddFibre " + std::to_string(f) + " " + std::to_string(rate));
    }
    void SetFrameRate(int rate) override { log_.push_back("SetFrameRate " + std::to_string(rate)); }
    void SetFibreValues(int f, float v, double s, double t) override
    {
        log_.push_back("Values " + std::to_string(f) + " " + std::to_string(static_cast<int>(v)) + " " +
                       std::to_string(static_cast<int>(s)) + " " + std::to_string(static_cast<int>(t)));
    }

private:
    // Held by reference: the test can still read the entries after ownership of this object has
    // passed to the engine.
    std::vector<std::string>& log_;
};

class PhotometryForwardingTest : public ::testing::Test {
protected:
    test::StandInWorld world;
    std::vector<std::string> log;
    SourceEngine* e = nullptr;
    void SetUp() override
    {
        SourceCount = 1;
        CreateSourceSlot(0, 0, 0, 64, 48);
        e = EngineOf(0);
        // The rate is set before the logger is attached, so this call leaves no entry in the log.
        e->SetFrameRate(25);
        e->SetPhotometry(std::make_unique<LoggingPhotometry>(log));
    }
    using Log = std::vector<std::string>;
};

TEST_F(PhotometryForwardingTest, RebuildsAndWindowsUseTheSourcesFrameRate)
{
    // The plot range is reset during a rebuild only if a zone image exists, so the expected list
    // is built from the engine's actual state.
    const bool zoneImage = !e->Tools().fullSet.zoneLayer.mat.empty();
    e->RebuildPhotometry();
    Log expected = {"SetDefaultWindows 25", "Reset"};
    if (zoneImage) {
        expected.push_back("ResetYRange");
    }
    expected.push_back("Rebuild 25");
    EXPECT_EQ(log, expected);

    log.clear();
    e->RebuildPhotometryKeepRate();
    // Keeping the rate differs from a full rebuild in one point: the default windows are not set
    // again, so the first entry is dropped.
    expected.erase(expected.begin());
    EXPECT_EQ(log, expected);

    log.clear();
    // The three setters stand for windows 0, 1 and 2 and pass on the fibre, the seconds and the
    // source's rate: fibre 2 with 0.75 becomes "SetWindow 1 2 75 25".
    e->SetFiberTau0(1, 0.2);
    e->SetFiberTau1(2, 0.75);
    e->SetFiberTau2(3, 3.0);
    e->SetPhotometryFrameRate();
    e->UpdatePhotometry();
    e->ResetPhotometry();
    e->RemovePhotometryFibre(4);
    EXPECT_EQ(log, (Log{"SetWindow 0 1 20 25", "SetWindow 1 2 75 25", "SetWindow 2 3 300 25", "SetDefaultWindows 25",
                        "ResetYRange", "Reset", "RemoveFibre 4"}));
    // The logger answers window * 10 + fibre, so window 1 with fibre 2 reads 12 and window 2 with
    // fibre 3 reads 23.
    EXPECT_FLOAT_EQ(e->GetFiberTau0(1), 1.0f);
    EXPECT_FLOAT_EQ(e->GetFiberTau1(2), 12.0f);
    EXPECT_FLOAT_EQ(e->GetFiberTau2(3), 23.0f);

    log.clear();
    e->RedrawZoneLayer(); // the plot's range starts again with the new zones
    EXPECT_EQ(log, (Log{"ResetYRange"}));
}

TEST_F(PhotometryForwardingTest, FibreResetReachesTheCalculatorsAndTheEvents)
{
    e->CreateEventSet(DigitalOutputs::Instance());
    ASSERT_EQ(e->EventSet()->AddTrackingEvent(), 0);
    e->SetEventTarget(0, kTargetPhotometry);
    e->SetEventZone(0, 2);
    e->GetEvent(0)->currentValue = 0.5;
    // One call has two effects: the calculator for fibre 2 is reset, and the event whose index is
    // 2 loses its value.
    e->ResetFibreEvents(2);
    EXPECT_EQ(log, (Log{"ResetFibre 2"}));
    EXPECT_DOUBLE_EQ(e->GetEvent(0)->currentValue, -2.0);

    // Without a photometry function nothing is forwarded and nothing fails.
    e->SetPhotometry(nullptr);
    e->RebuildPhotometry();
    e->ResetFibreEvents(2);
    EXPECT_FLOAT_EQ(e->GetFiberTau0(0), 0.0f);
}

} // namespace
} // namespace kst
