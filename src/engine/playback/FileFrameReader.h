#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "engine/AlignedBuffer.h"
#include "engine/EngineInterfaces.h"
#include "recording/AviReader.h"
#include "recording/DynValueBuffer.h"

namespace kst {

class SourceEngine;

// A frame's bytes, sized without being filled: a decode writes every byte before any is read, so
// zeros would be written for nothing (and would make the whole frame resident at the opening).
class FrameBytes {
public:
    void Resize(size_t bytes)
    {
        if (bytes != size_) {
            data_ = std::make_unique_for_overwrite<uint8_t[]>(bytes);
            size_ = bytes;
        }
    }
    uint8_t* data() { return data_.get(); }
    const uint8_t* data() const { return data_.get(); }
    size_t size() const { return size_; }
    operator std::span<uint8_t>() { return {data_.get(), size_}; }
    void swap(FrameBytes& other) noexcept
    {
        data_.swap(other.data_);
        std::swap(size_, other.size_);
    }

private:
    std::unique_ptr<uint8_t[]> data_;
    size_t size_ = 0;
};

// Posted once per opened file to the main window when its frames cannot be decoded
// (wParam the source index); the user-interface thread tells the user.
constexpr uint32_t kMsgVideoFileCorrupted = 0x420;

// The engine's file frames over the AVI reader: reads frame n (seeking, or on from the last frame
// while stepping), applies brightness and contrast and widens the picture to the engine's 4-byte
// frame. Files of other programs can only be read in file order: a frame ahead is reached by
// decoding the frames before it, a frame behind by opening the file again.
// Called with the engine lock held, like the engine it belongs to.
//
// While a file plays, the reader reads the frames after frame n as soon as frame n is handed over,
// a few frames ahead, in two stages of a thread each: one decodes, the other converts the decoded
// pictures to the engine's layout. So the decode of one frame, the conversion of the one before and
// the engine's work on the one before that run at once. A read of any other frame (a seek, a step
// back) waits for the stages, drops what they read and reads the frame asked for exactly; the
// frames given are the same as without the look-ahead.
class FileFrameReader final : public EngineFileReader {
public:
    // Null when the file cannot be opened or has no decodable video.
    static std::unique_ptr<FileFrameReader> Open(const std::string& path, SourceEngine& engine);
    ~FileFrameReader() override;

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    bool HasFrameData() const override { return ownFormat_; }
    bool ReadFrame(uint32_t n, uint8_t* frame32, int width, int height) override;
    // The frame decoded ahead, already widened, changes places with the working frame's block;
    // the block given back is where the next frame is decoded.
    bool ReadFrameInto(uint32_t n, AlignedBuffer& frame32, int width, int height) override;
    bool FrameStamp(uint32_t n, double& time, uint32_t& frameNumber) override;
    // The positions (and the motion measure) stored with frame n go into the tracked objects: the
    // body from object entry 0, the LEDs (markers) in use from the entries in their order.
    void ApplyStoredResults(uint32_t n, SourceEngine& engine) override;
    // The per-frame values of the last frame read with its data; null for files without them.
    const DynValueBuffer* SideData() const { return sideLoaded_ ? &side_ : nullptr; }
    double ExactFrameRate() const override { return exactRate_; }

    int64_t FrameCount() const { return frameCount_; }
    // The video file's reader (its header blobs, version and settings block).
    const AviReader& Reader() const { return *reader_; }
    // Frames of the file that could not be read or decoded (a damaged or cut file).
    int64_t FailedFrames() const { return failedFrames_.load(); }
    // Brightness and contrast factors 0.1..5.1 (1.0 unchanged); a file with frame data reads the
    // frame again with the new value.
    void SetBrightness(float value);
    void SetContrast(float value);
    float Brightness() const { return brightness_; }
    float Contrast() const { return contrast_; }
    void SetConversionThreads(int threads) { threads_ = threads < 1 ? 1 : threads; }
    // The per-frame data block read with the last frame (files with frame data).
    const std::vector<uint8_t>& FrameData() const { return frameData_; }
    // Told of every frame decoded (index, picture before brightness and contrast, in the reader's
    // layout of 3 or 4 bytes a pixel): a trace of what each source plays, for diagnosis and tests.
    using ReadObserver = std::function<void(uint32_t n, const uint8_t* bgr, size_t bytes)>;
    void SetReadObserver(ReadObserver observer) { observer_ = std::move(observer); }

private:
    FileFrameReader(const std::string& path, SourceEngine& engine, std::unique_ptr<AviReader> reader);
    // ReadFrame into frame32; into, when given, is frame32's buffer, which the widened frame
    // decoded ahead may replace.
    bool Read(uint32_t n, uint8_t* frame32, AlignedBuffer* into, int width, int height);
    // Frame n read on this thread (the stages idle), into frame32 or bgr_: the read's result.
    int ReadNow(uint32_t n, uint8_t* frame32, bool dropped);
    // Frame n read with result r (a, when read ahead) handed over into frame32 (into, when given,
    // is frame32's buffer, which a frame read ahead may replace), brightness and contrast applied.
    struct Ahead;
    bool Deliver(uint32_t n, int r, uint8_t* frame32, AlignedBuffer* into, Ahead* a);
    // Frame n into picture (in the reader's layout).
    int Decode(uint32_t n, std::span<uint8_t> picture);
    int DecodeForeign(uint32_t n, std::span<uint8_t> picture);
    void LoadSideData(uint32_t n, int result, int64_t size);
    void ReportFailure(uint32_t n, int result);
    // The file ends after that many frames (fewer than it stated).
    void EndAt(uint32_t frames);

    // One frame read ahead. A slot goes from the decode stage to the conversion stage to the
    // engine's frame thread, in frame order; each stage owns the slots in its states.
    struct Ahead {
        enum class State { kFree, kDecoding, kDecoded, kConverting, kReady, kTaken };
        State state = State::kFree;
        DecodedPicture picture; // as decoded, until converted
        FrameBytes bgr;         // the 3-byte picture, when the reader cannot give the engine's layout
        std::vector<uint8_t> data;
        // The picture in the engine's layout: converted into it directly, or bgr widened when asked
        // for (brightness and contrast 1).
        AlignedBuffer frame32;
        int64_t dataSize = 0;
        int64_t frame = -1;
        int64_t totalAfter = 0; // the reader's frame count once this frame was read
        int result = 0;
        bool widen = false;
    };
    // Frames read ahead at most: enough that neither stage waits on the other for a frame that
    // took a little longer, few enough to keep the memory small; large pictures get fewer (down
    // to 2), so the frames ahead of a source take about kAheadBytes.
    static constexpr int kAheadDepth = 4;
    static constexpr size_t kAheadBytes = size_t{8} << 20;
    // Takes frame n when it is the first frame read ahead (its slot, result in *result; given back
    // with ReleaseAhead); otherwise drops what was read ahead (*dropped true when the stages read).
    // Either way the decoder is the caller's again until the next request.
    Ahead* TakeAhead(uint32_t n, int* result, bool* dropped);
    void ReleaseAhead();
    // Whether the conversion stage, waiting, is woken for what was just decoded (lock held).
    bool ConvertDue();
    // The frame thread's wait on the stages (lock held).
    template <class Ready>
    void TakeWait(std::unique_lock<std::mutex>& lock, Ready ready);
    // Reading ahead from frame n on (nothing changes while it already does).
    void RequestAhead(uint32_t n, bool widen);
    void DecodeLoop(std::stop_token stop);
    void ConvertLoop(std::stop_token stop);
    int DecodeAhead(Ahead& a);
    int ConvertAhead(Ahead& a);
    Ahead& AheadSlot(int i) { return ahead_[static_cast<size_t>((aheadHead_ + i) % aheadDepth_)]; }
    bool StartAheadThreads();

    std::string path_;
    SourceEngine& engine_;
    std::unique_ptr<AviReader> reader_;
    int width_ = 0, height_ = 0;
    bool ownFormat_ = false;
    // The reader gives the engine's 4-byte layout: frames are decoded straight into the engine's
    // block, with no 3-byte picture in between.
    bool direct_ = false;
    double exactRate_ = 0.0;
    int64_t frameCount_ = 0;
    int64_t nextForeign_ = 0; // frame a foreign file's next decode gives
    float brightness_ = 1.0f, contrast_ = 1.0f;
    int threads_ = 1;
    bool failureReported_ = false;
    // Frames in a row that could not be read; this many end the file.
    static constexpr int kMaxFailureRun = 100;
    int failureRun_ = 0;
    std::atomic<int64_t> failedFrames_{0}; // counted on the frame thread, read by the driver
    FrameBytes bgr_;
    std::vector<uint8_t> frameData_;
    // The file's per-frame data description decoded, and the frame whose values it holds.
    DynValueBuffer side_;
    bool sideReady_ = false;
    bool sideLoaded_ = false;
    int64_t sideFrame_ = -1;
    ReadObserver observer_;

    std::mutex aheadMutex_;
    // One wake-up for each waiter, and whether it waits: a stage is woken only when it waits.
    std::condition_variable_any decodeWake_, convertWake_;
    std::condition_variable takeWake_;
    bool decodeWaiting_ = false, convertWaiting_ = false, takeWaiting_ = false;
    std::array<Ahead, kAheadDepth> ahead_;
    int aheadDepth_ = kAheadDepth; // the slots in use, of ahead_
    int aheadHead_ = 0;            // the slot of the first frame ahead
    int aheadCount_ = 0;           // slots in use from aheadHead_ on
    int64_t aheadNext_ = -1;       // the frame the decode stage reads next; -1 while not reading ahead
    int64_t aheadLimit_ = 0;       // and the frame it stops before
    bool aheadWiden_ = false;      // what the frames read from now on are given
    bool aheadDropping_ = false;   // a seek waits for the stages to stop
    int aheadBytesPerPixel_ = 3;
    PictureConverter aheadConverter_; // the conversion stage's own
    // Last: stopped and joined before the buffers they use go.
    std::jthread decodeThread_;
    std::jthread convertThread_;
};

// The reader of a source that plays a file through FileFrameReader; null otherwise.
FileFrameReader* FileFrameReaderOf(SourceEngine& engine);

// Opens the engine's video file path in the engine: closes the current file (keeping the path),
// takes the file's frame count, rate and size (and the time-stamp block of the program's own
// files), resets the noise meter, rewinds playback and takes the file's rate as the engine's
// unless a float data-output kind keeps an experiment's fixed rate. False when the file does not
// open (the source then plays no file). Caller holds the engine lock.
bool OpenVideoFile(SourceEngine& engine);
bool IsVideoFileOpened(SourceEngine& engine);

// Playback rewind: speed index 0, interval recomputed, position and target 0, the frame read
// again, brightness and contrast 1.0, stopped. AfterSettings keeps the position.
void ResetPlayback(SourceEngine& engine);
void ResetPlaybackAfterSettings(SourceEngine& engine);
// The next step reads the frame again (from the file, not on from the last one).
void RequestFrameRefresh(SourceEngine& engine);

} // namespace kst
