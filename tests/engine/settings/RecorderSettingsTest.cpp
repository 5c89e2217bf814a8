/*
 * A recorder double with plain public fields replaces the real one, so the tests can set what it
 * reports and see what the engine passes to it. The engine obtains it from a factory registered in
 * Services, and the factory keeps a pointer through which the fixture reaches the same object. One
 * group of tests sets recorder state and reads it through the engine; the other calls the engine
 * and reads the recorder.
 */
#include <gtest/gtest.h>

#include "../EngineStandIns.h"

namespace kst {
namespace {

// A recorder that keeps the recording settings and state a source reports.
class RecordingStateRecorder final : public EngineRecorder {
public:
    bool IsStartFlag() const override { return startFlag; }
    bool IsStartedFromFile() const override { return false; }
    void ClearStartedFromFile() override {}
    bool IsRecording() const override { return recording; }
    bool IsPaused() const override { return paused; }
    bool IsHold() const override { return false; }
    void SetHold(bool) override {}
    void SetResume(bool) override {}
    void SetStopDue() override {}
    bool IsRunFlag() const override { return false; }
    bool AreFilesOpen() const override { return filesOpen; }
    bool StartAtThisFrame() override { return true; }
    bool UpdateRecordingState() override { return false; }
    void HandleStop() override {}
    void SetFrameTime(double, uint32_t) override {}
    double FrameTime() const override { return 0.0; }
    void LockFrame() override {}
    void UnlockFrame() override {}
    void QueueFrame() override {}
    uint8_t* RecordFrame() override { return nullptr; }
    void MarkWordsReady() override {}
    void WriteBinaryDataRecord() override {}
    void Start() override {}
    // Raises the flag that IsStartFlag reports, so a start asked for by the engine is visible to
    // its later queries.
    void SetStartFlag() override { startFlag = true; }
    void ClearFrameCounters() override {}
    // Shares its field with SetPaused and IsPaused, so a resume can be seen as this field turning
    // false.
    void Pause() override { paused = true; }
    void ResetFileNames() override {}
    void ClearRunFlag() override {}
    int OpenFilesResult() const override { return 0; }
    void SetFrameSize(int, int) override {}
    void SetSourceKind(int) override {}
    void SetRole(int) override {}
    bool TakeDiscardedRemote(int) override { return false; }
    bool IsSideFileOpen() const override { return textOpen; }

    double MeasuredFrameRate() const override { return measured; }
    double MeasuredFrameRate2() const override { return measured2; }
    int NominalFrameRate() const override { return 25; }
    bool IsBinarySideFileOpen() const override { return binaryOpen; }
    // The times are fixed and not zero, so a 0 returned by the engine cannot have come from here.
    double RecordedTime() const override { return 12.5; }
    double PausedTime() const override { return 2.5; }
    void SetPaused(bool on) override { paused = on; }
    void ClearPendingRequests() override { ++pendingCleared; }
    void SetBitRate(int bits) override { bitRate = bits; }
    void SetRecordingFrameRate(int rate, int divisor) override
    {
        recRate = rate;
        recDivisor = divisor;
    }
    void SetOutputs(bool avi, bool data) override
    {
        aviOut = avi;
        dataOut = data;
    }
    void SetDataOutputKind(int kind) override { outputKind = kind; }
    void Discard(int kind) override { discardedKind = kind; }

    bool startFlag = false, recording = false, paused = false, filesOpen = false;
    bool textOpen = false, binaryOpen = false;
    double measured = 0.0, measured2 = 0.0;
    // Divisor and kinds start at -1 because 0 is a value the engine may really pass.
    int pendingCleared = 0, bitRate = 0, recRate = 0, recDivisor = -1, outputKind = -1, discardedKind = -1;
    bool aviOut = false, dataOut = false;
};

class RecordingStateFactory final : public EngineRecorderFactory {
public:
    // Ownership goes to the caller. The factory remembers the newest recorder without owning it,
    // so the pointer is good for as long as the engine keeps that recorder.
    std::unique_ptr<EngineRecorder> CreateRecorder(int, int, int, SourceEngine&) override
    {
        auto r = std::make_unique<RecordingStateRecorder>();
        last = r.get();
        return r;
    }
    RecordingStateRecorder* last = nullptr;
};

class RecorderSettingsTest : public ::testing::Test {
protected:
    test::StandInWorld world;
    RecordingStateFactory factory;
    SourceEngine* e = nullptr;
    RecordingStateRecorder* rec = nullptr;
    void SetUp() override
    {
        // The factory must be registered before the slot is created, because the recorder is made
        // during that creation. Otherwise there would be no recorder to pick up below, and the
        // assertion would stop the test.
        Services().recorders = &factory;
        SourceCount = 1;
        CreateSourceSlot(0, 0, 0, 64, 48);
        e = EngineOf(0);
        rec = factory.last;
        ASSERT_NE(rec, nullptr);
    }
};

TEST_F(RecorderSettingsTest, MeasuredRatesFallBackToTheNominalRateAtTheStart)
{
    // The limit is 1.0: a measured 0.99 still shows the nominal 25, while exactly 1.0 is shown as
    // measured.
    const struct {
        double measured;
        float shown;
    } cases[] = {{0.0, 25.0f}, {0.99, 25.0f}, {1.0, 1.0f}, {29.5, 29.5f}};
    for (const auto& c : cases) {
        rec->measured = c.measured;
        rec->measured2 = c.measured;
        EXPECT_FLOAT_EQ(e->GetMeasuredFrameRate(), c.shown) << c.measured;
        EXPECT_FLOAT_EQ(e->GetMeasuredFrameRate2(), c.shown) << c.measured;
    }
    EXPECT_EQ(e->GetRecorderNominalRate(), 25);
}

TEST_F(RecorderSettingsTest, SideFileOpenFollowsTheDataOutputKind)
{
    // Kinds 0 and 4 look at the text file and kind 5 at the binary one. Kinds 7 and -1 report
    // closed even with both open, and kind 6 does so with an open text file.
    const struct {
        int kind;
        bool text, binary, open;
    } cases[] = {
        {0, true, false, true},  {4, true, false, true},   {4, false, true, false},
        {5, false, true, true},  {6, true, false, false},  {7, true, true, false},
        {-1, true, true, false},
    };
    for (const auto& c : cases) {
        e->SetDataOutputKind(c.kind);
        rec->textOpen = c.text;
        rec->binaryOpen = c.binary;
        EXPECT_EQ(e->IsSideFileOpen(), c.open) << c.kind;
        // The kind is passed on unchanged, including -1.
        EXPECT_EQ(rec->outputKind, c.kind);
    }
}

TEST_F(RecorderSettingsTest, RecordingOptionsReachTheRecorder)
{
    e->SetMpegQuality(3);
    EXPECT_EQ(rec->bitRate, 1500000);
    e->SetRecorderFrameRate(10);
    EXPECT_EQ(rec->recRate, 10);
    // The divisor for rate 10 is 30 / 10 - 1 = 2, and it travels together with the rate.
    EXPECT_EQ(rec->recDivisor, 2);
    // The recorder takes both output flags in one call, so setting the second must not lose the
    // value of the first.
    e->SetOutputAvi(false);
    e->SetOutputDvt(true);
    EXPECT_FALSE(rec->aviOut);
    EXPECT_TRUE(rec->dataOut);

    // Recording times read 0 while the recorder is not recording.
    EXPECT_DOUBLE_EQ(e->GetRecordingTime(), 0.0);
    rec->recording = true;
    // The same call now returns the recorder's time, so the 0 before came from the recording
    // state.
    EXPECT_DOUBLE_EQ(e->GetRecordingTime(), 12.5);
    EXPECT_DOUBLE_EQ(e->GetRecordingPausedTime(), 2.5);
}

TEST_F(RecorderSettingsTest, StartResumeAndDiscardRequests)
{
    // Kinds that share the start markers clear them before the start is requested.
    for (int kind : {1, 2, 4, 5, 6}) {
        // Both markers are raised again for every kind, so a cleared one is the work of this
        // request and not left over from the round before.
        SourceEngine::sharedStartFlag = true;
        e->startMarker = true;
        e->recordingStartRequested = false;
        e->SetDataOutputKind(kind);
        e->RequestRecordingStart();
        // Of the kinds tried, 1 is the one that leaves the markers alone; the request itself is
        // noted for all of them.
        const bool shares = kind != 1;
        EXPECT_EQ(SourceEngine::sharedStartFlag.load(), !shares) << kind;
        EXPECT_EQ(e->startMarker, !shares) << kind;
        EXPECT_TRUE(e->recordingStartRequested);
    }

    // Only a started recorder can be paused, so only that one is resumed.
    rec->paused = true;
    // Without a start the pause and the resume count stay as they were, but pending requests are
    // cleared all the same.
    e->ResumeRecordingAt(77);
    EXPECT_TRUE(rec->paused);
    EXPECT_EQ(e->resumeCount, 0u);
    EXPECT_EQ(rec->pendingCleared, 1);
    e->StartRecordingAt(5, 0);
    // After the start the same call ends the pause and takes over the count of 77.
    e->ResumeRecordingAt(77);
    EXPECT_FALSE(rec->paused);
    EXPECT_EQ(e->resumeCount, 77u);

    e->SetDataOutputKind(6);
    EXPECT_TRUE(e->DiscardRecording());
    // The recorder is told which output kind to discard, taken from the current setting.
    EXPECT_EQ(rec->discardedKind, 6);

    e->SetDvrRequestKind(3);
    e->SetDvrRequestPending(true);
    // One entry is given a value of its own to show that the reset reaches the array and not just
    // the kind and the pending flag.
    e->dvrRequest.values[5] = 9;
    e->ResetDvrRequest();
    EXPECT_EQ(e->dvrRequest.kind, 0);
    EXPECT_FALSE(e->dvrRequest.pending);
    EXPECT_EQ(e->dvrRequest.values[5], 0);
    // The text colour is not zeroed like the rest but gets a fixed default without any zero byte.
    EXPECT_EQ(e->dvrRequest.textColor, (std::array<uint8_t, 4>{1, 1, 255, 255}));
}

} // namespace
} // namespace kst
