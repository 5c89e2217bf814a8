#include "engine/playback/FileFrameReader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <system_error>

#include "engine/EngineServices.h"
#include "engine/OneRat.h"
#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"
#include "engine/playback/PlaybackControls.h"
#include "foundation/MorvLog.h"
#include "platform/PostedMessages.h"
#include "recording/AviReader.h"

namespace kst {

namespace {
// A sane upper bound of the frames of one file (a day at 1000 frames per second).
constexpr int64_t kMaxFileFrames = int64_t{86400} * 1000;

// The reader gives its pictures in the engine's layout where it can (one conversion from the
// decoded picture); otherwise in 3 bytes a pixel, widened here.
std::unique_ptr<AviReader> OpenReader(const std::string& path)
{
    auto reader = std::make_unique<AviReader>(path);
    const AviReader::OpenStatus st = reader->GetOpenStatus();
    if (st.file != 0 || st.decoder != 0 || reader->GetWidth() <= 0 || reader->GetHeight() <= 0) {
        return nullptr;
    }
    reader->UseEngineLayout();
    return reader;
}
} // namespace

FileFrameReader::FileFrameReader(const std::string& path, SourceEngine& engine, std::unique_ptr<AviReader> reader)
    : path_(path), engine_(engine), reader_(std::move(reader))
{
    width_ = reader_->GetWidth();
    height_ = reader_->GetHeight();
    ownFormat_ = reader_->HasFrameData();
    exactRate_ = reader_->GetFrameRate() > 0.0 ? reader_->GetFrameRate() : 0.0;
    frameCount_ = std::clamp<int64_t>(reader_->GetTotalFrames(), 0, kMaxFileFrames);
    direct_ = reader_->BytesPerPixel() == 4;
    aheadBytesPerPixel_ = reader_->BytesPerPixel();
    const size_t bytes32 = static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4;
    aheadDepth_ = static_cast<int>(std::clamp<size_t>(kAheadBytes / std::max<size_t>(bytes32, 1), 2, kAheadDepth));
    if (!direct_) {
        bgr_.Resize(reader_->GetFrameBytes());
    }
    frameData_.resize(ownFormat_ ? 65536 : 0);
    if (ownFormat_ && reader_->GetFrameDataHeader() != nullptr && reader_->GetFrameDataHeaderSize() > 0) {
        const auto size = static_cast<size_t>(reader_->GetFrameDataHeaderSize());
        sideReady_ = side_.DecodeDynHeader(std::span<const uint8_t>(reader_->GetFrameDataHeader(), size)) &&
                     side_.GetBufferSize() > 0 && static_cast<size_t>(side_.GetBufferSize()) <= frameData_.size();
        if (sideReady_) {
            side_.MakeBuffers4DynValues();
        }
    }
}

FileFrameReader::~FileFrameReader()
{
    // The stages use the reader and the buffers: they end before those go.
    for (std::jthread* t : {&decodeThread_, &convertThread_}) {
        if (t->joinable()) {
            t->request_stop();
            t->join();
        }
    }
}

std::unique_ptr<FileFrameReader> FileFrameReader::Open(const std::string& path, SourceEngine& engine)
{
    auto reader = OpenReader(path);
    if (!reader) {
        return nullptr;
    }
    return std::unique_ptr<FileFrameReader>(new FileFrameReader(path, engine, std::move(reader)));
}

int FileFrameReader::DecodeForeign(uint32_t n, std::span<uint8_t> bgr)
{
    if (static_cast<int64_t>(n) < nextForeign_) {
        auto again = OpenReader(path_);
        if (!again) {
            return -1;
        }
        reader_ = std::move(again);
        nextForeign_ = 0;
    }
    while (nextForeign_ < static_cast<int64_t>(n)) {
        const int r = reader_->DecodeNextFrame(bgr);
        if (r != 0) {
            return r;
        }
        ++nextForeign_;
    }
    const int r = reader_->DecodeNextFrame(bgr);
    if (r == 0) {
        ++nextForeign_;
    }
    return r;
}

void FileFrameReader::LoadSideData(uint32_t n, int result, int64_t size)
{
    // A frame whose data block is not the described size keeps the previous values out of use.
    sideLoaded_ = false;
    if (result == 0 && sideReady_ && size == side_.GetBufferSize()) {
        sideLoaded_ = side_.LoadFrame(std::span<const uint8_t>(frameData_.data(), static_cast<size_t>(size)));
        sideFrame_ = sideLoaded_ ? static_cast<int64_t>(n) : -1;
    }
}

int FileFrameReader::Decode(uint32_t n, std::span<uint8_t> picture)
{
    if (!ownFormat_) {
        return DecodeForeign(n, picture);
    }
    int64_t size = 0;
    int r = 0;
    if (engine_.sequentialRead) {
        r = reader_->DecodeNextFrameWithData(picture, frameData_, &size);
    } else {
        r = reader_->ReadFrame(picture, frameData_, &size, n);
        const int state = PlayState.load();
        if (state == kPlaying || state == kRecordingPlayback) {
            engine_.sequentialRead = true;
        }
    }
    LoadSideData(n, r, size);
    return r;
}

int FileFrameReader::DecodeAhead(Ahead& a)
{
    const auto n = static_cast<uint32_t>(a.frame);
    a.dataSize = 0;
    int r = 0;
    if (!ownFormat_) {
        // Read in file order: the frames before n were read (ahead or not) before it.
        if (static_cast<int64_t>(n) == nextForeign_) {
            r = reader_->DecodeNextPicture(a.picture);
            if (r == 0) {
                ++nextForeign_;
            }
        } else {
            // Frames to pass over (or a file to open again): read converting, as when asked for.
            r = DecodeForeign(n, direct_ ? std::span<uint8_t>(a.frame32.Data(), a.frame32.Size())
                                         : std::span<uint8_t>(a.bgr));
            a.picture.Clear();
        }
    } else {
        // The exact frame: what reading on from frame n - 1 gives.
        r = reader_->ReadPicture(a.picture, a.data, &a.dataSize, a.frame);
    }
    a.totalAfter = reader_->GetTotalFrames();
    return r;
}

int FileFrameReader::ConvertAhead(Ahead& a)
{
    int r = 0;
    if (!a.picture.Empty()) {
        const std::span<uint8_t> picture = direct_ ? std::span<uint8_t>(a.frame32.Data(), a.frame32.Size())
                                                   : std::span<uint8_t>(a.bgr);
        r = aheadConverter_.Convert(a.picture, picture, width_, height_, aheadBytesPerPixel_);
        a.picture.Clear(); // the decoder may have its buffer back
    }
    if (r == 0 && a.widen && !direct_) {
        ConvertFrame24To32(a.frame32.Data(), a.bgr.data(), width_, height_, 1);
    }
    return r;
}

void FileFrameReader::DecodeLoop(std::stop_token stop)
{
    std::unique_lock<std::mutex> lock(aheadMutex_);
    for (;;) {
        decodeWaiting_ = true;
        const bool go = decodeWake_.wait(lock, stop, [this] {
            return !aheadDropping_ && aheadNext_ >= 0 && aheadNext_ < aheadLimit_ && aheadCount_ < aheadDepth_;
        });
        decodeWaiting_ = false;
        if (!go) {
            return;
        }
        // Decoding: the slot, the reader and the decoder are this thread's until it is decoded.
        Ahead& a = AheadSlot(aheadCount_++);
        a.state = Ahead::State::kDecoding;
        a.frame = aheadNext_++;
        a.widen = aheadWiden_;
        if (takeWaiting_) {
            takeWake_.notify_one(); // the frame it waits to begin has begun
        }
        lock.unlock();
        const int r = DecodeAhead(a);
        lock.lock();
        a.result = r;
        a.state = r == 0 ? Ahead::State::kDecoded : Ahead::State::kReady;
        // Each wake-up costs the waker a system call: only a stage that waits is woken, and the
        // conversion stage, while two frames are ready for the engine, only once it has two to
        // convert (or the slots are full, or the engine waits: TakeWait wakes it then).
        if (r == 0 && convertWaiting_ && ConvertDue()) {
            convertWake_.notify_one();
        }
        // The engine's thread waits for a failed frame, or for the stages to stop for a seek.
        if (takeWaiting_ && (r != 0 || aheadDropping_)) {
            takeWake_.notify_one();
        }
    }
}

void FileFrameReader::ConvertLoop(std::stop_token stop)
{
    std::unique_lock<std::mutex> lock(aheadMutex_);
    for (;;) {
        Ahead* next = nullptr;
        convertWaiting_ = true;
        const bool go = convertWake_.wait(lock, stop, [this, &next] {
            for (int i = 0; i < aheadCount_ && !aheadDropping_; ++i) {
                if (AheadSlot(i).state == Ahead::State::kDecoded) {
                    next = &AheadSlot(i);
                    return true;
                }
            }
            return false;
        });
        convertWaiting_ = false;
        if (!go) {
            return;
        }
        // Converting: the slot is this thread's until it is ready.
        next->state = Ahead::State::kConverting;
        lock.unlock();
        const int r = ConvertAhead(*next);
        lock.lock();
        next->result = r;
        next->state = Ahead::State::kReady;
        if (takeWaiting_) {
            takeWake_.notify_one();
        }
    }
}

FileFrameReader::Ahead* FileFrameReader::TakeAhead(uint32_t n, int* result, bool* dropped)
{
    std::unique_lock<std::mutex> lock(aheadMutex_);
    if (aheadNext_ < 0) {
        return nullptr;
    }
    // Frame n asked for but not yet begun: the decode stage is about to.
    TakeWait(lock, [this, n] {
        return aheadCount_ > 0 || aheadNext_ != static_cast<int64_t>(n) || aheadNext_ >= aheadLimit_;
    });
    if (aheadCount_ > 0 && AheadSlot(0).frame == static_cast<int64_t>(n)) {
        Ahead& a = AheadSlot(0);
        TakeWait(lock, [&a] { return a.state == Ahead::State::kReady; });
        a.state = Ahead::State::kTaken;
        *result = a.result;
        return &a;
    }
    // Another frame: what the stages work on waits for them, then everything ahead goes. The
    // decoder has read on from the last frame it was asked for, whether or not frames are left.
    *dropped = true;
    aheadDropping_ = true;
    TakeWait(lock, [this] {
        for (int i = 0; i < aheadCount_; ++i) {
            const Ahead::State st = AheadSlot(i).state;
            if (st == Ahead::State::kDecoding || st == Ahead::State::kConverting) {
                return false;
            }
        }
        return true;
    });
    for (Ahead& a : ahead_) {
        a.picture.Clear();
        a.state = Ahead::State::kFree;
    }
    aheadCount_ = 0;
    aheadNext_ = -1;
    aheadDropping_ = false;
    return nullptr;
}

bool FileFrameReader::ConvertDue()
{
    int decoded = 0, ready = 0;
    for (int i = 0; i < aheadCount_; ++i) {
        decoded += AheadSlot(i).state == Ahead::State::kDecoded ? 1 : 0;
        ready += AheadSlot(i).state == Ahead::State::kReady ? 1 : 0;
    }
    return ready < 2 || decoded >= 2 || aheadCount_ == aheadDepth_ || aheadNext_ >= aheadLimit_ || takeWaiting_;
}

template <class Ready>
void FileFrameReader::TakeWait(std::unique_lock<std::mutex>& lock, Ready ready)
{
    if (ready()) {
        return;
    }
    // The engine waits: a conversion stage left to wait for a second frame has one to do now.
    if (convertWaiting_) {
        convertWake_.notify_one();
    }
    takeWaiting_ = true;
    takeWake_.wait(lock, ready);
    takeWaiting_ = false;
}

void FileFrameReader::ReleaseAhead()
{
    std::lock_guard<std::mutex> g(aheadMutex_);
    AheadSlot(0).state = Ahead::State::kFree;
    aheadHead_ = (aheadHead_ + 1) % aheadDepth_;
    --aheadCount_;
    // A full decode stage is woken once two slots are free, so it decodes two frames in a row
    // for one wake-up; the frames still ahead keep the engine busy meanwhile.
    if (decodeWaiting_ && aheadCount_ <= std::max(aheadDepth_ - 2, 1)) {
        decodeWake_.notify_one();
    }
}

bool FileFrameReader::StartAheadThreads()
{
    try {
        if (!decodeThread_.joinable()) {
            decodeThread_ = std::jthread([this](std::stop_token st) { DecodeLoop(st); });
        }
        if (!convertThread_.joinable()) {
            convertThread_ = std::jthread([this](std::stop_token st) { ConvertLoop(st); });
        }
    } catch (const std::system_error&) {
        // No thread to spare: the frames are read when asked for, as without look-ahead (nothing
        // is read ahead before both stages run).
        return false;
    }
    return true;
}

void FileFrameReader::RequestAhead(uint32_t n, bool widen)
{
    if (!StartAheadThreads()) {
        return;
    }
    const size_t bytes32 = static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4;
    std::lock_guard<std::mutex> g(aheadMutex_);
    // Brightness and contrast go onto the engine's frame once it is taken, so every frame ahead
    // is converted into the engine's layout.
    aheadWiden_ = direct_ || widen;
    // The decode stage has something new to do only when reading ahead starts here or the file
    // grew past where it stopped; otherwise the frame taken wakes it (ReleaseAhead).
    const bool more = aheadNext_ < 0 || (aheadNext_ >= aheadLimit_ && aheadNext_ < frameCount_);
    aheadLimit_ = frameCount_;
    if (aheadNext_ < 0) {
        // Not reading ahead: every slot is free, and this thread's until the request is posted.
        for (int i = 0; i < aheadDepth_; ++i) {
            Ahead& a = ahead_[static_cast<size_t>(i)];
            a.data.resize(frameData_.size());
            if (!direct_) {
                a.bgr.Resize(bgr_.size());
            }
            if (aheadWiden_ && a.frame32.Size() != bytes32 && !a.frame32.Allocate(bytes32)) {
                if (direct_) {
                    return; // no memory for frames ahead: the frames are read when asked for
                }
                aheadWiden_ = false; // no memory for widened copies: frames are widened when taken
            }
        }
        aheadNext_ = n;
    }
    if (more && decodeWaiting_ && aheadCount_ < aheadDepth_) {
        decodeWake_.notify_one();
    }
}

void FileFrameReader::EndAt(uint32_t frames)
{
    frameCount_ = std::min<int64_t>(frameCount_, frames);
    engine_.frameCount = static_cast<uint32_t>(frameCount_);
}

void FileFrameReader::ReportFailure(uint32_t n, int result)
{
    if (failureReported_) {
        return;
    }
    failureReported_ = true;
    KST_LOG(0, "C440", "Source %d: frame %u of \"%s\" cannot be read (%d); the file may be corrupted",
            engine_.sourceIndex + 1, n, path_.c_str(), result);
    if (engine_.mainWindow != 0 && engine_.dataOutputKind != 5) {
        platform::Post(engine_.mainWindow, kMsgVideoFileCorrupted, static_cast<uint64_t>(engine_.sourceIndex), 0);
    }
}

bool FileFrameReader::ReadFrame(uint32_t n, uint8_t* frame32, int width, int height)
{
    return Read(n, frame32, nullptr, width, height);
}

bool FileFrameReader::ReadFrameInto(uint32_t n, AlignedBuffer& frame32, int width, int height)
{
    return Read(n, frame32.Data(), &frame32, width, height);
}

bool FileFrameReader::Read(uint32_t n, uint8_t* frame32, AlignedBuffer* into, int width, int height)
{
    if (frame32 == nullptr || width != width_ || height != height_) {
        return false;
    }
    int r = 0;
    bool dropped = false;
    Ahead* a = TakeAhead(n, &r, &dropped);
    const bool ok = Deliver(n, a != nullptr ? r : ReadNow(n, frame32, dropped), frame32, into, a);
    if (a != nullptr) {
        ReleaseAhead();
    }
    if (!ok) {
        return false;
    }
    // Playing on: the next frames are read while the engine works on this one.
    const int state = PlayState.load();
    if ((state == kPlaying || state == kRecordingPlayback) && static_cast<int64_t>(n) + 1 < frameCount_) {
        RequestAhead(n + 1, brightness_ == 1.0f && contrast_ == 1.0f);
    }
    return true;
}

int FileFrameReader::ReadNow(uint32_t n, uint8_t* frame32, bool dropped)
{
    if (dropped && ownFormat_) {
        // The decoder has moved on past the frames dropped: reading on would not give frame n.
        engine_.sequentialRead = false;
    }
    const size_t bytes32 = static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4;
    return direct_ ? Decode(n, std::span<uint8_t>(frame32, bytes32)) : Decode(n, bgr_);
}

bool FileFrameReader::Deliver(uint32_t n, int r, uint8_t* frame32, AlignedBuffer* into, Ahead* a)
{
    bool widened = false;
    int64_t total = 0;
    if (a != nullptr) {
        if (!direct_) {
            bgr_.swap(a->bgr);
        }
        if (ownFormat_) {
            frameData_.swap(a->data);
            LoadSideData(n, r, a->dataSize);
            const int state = PlayState.load();
            if (state == kPlaying || state == kRecordingPlayback) {
                engine_.sequentialRead = true;
            }
        }
        widened = r == 0 && a->widen;
        total = a->totalAfter;
    } else {
        total = reader_->GetTotalFrames();
    }
    if (r != 0) {
        if (r > 0 && static_cast<int64_t>(n) < frameCount_ && total <= static_cast<int64_t>(n)) {
            // The file held fewer frames than its header stated: it ends here, nothing is lost.
            EndAt(n);
            return false;
        }
        if (r < 0 || static_cast<int64_t>(n) < frameCount_) {
            failedFrames_.fetch_add(1);
            ReportFailure(n, r);
            // A long run of frames that cannot be read (a damaged index, a file cut inside its
            // frames) ends the file where the run began, rather than failing on to its stated end.
            if (++failureRun_ >= kMaxFailureRun) {
                KST_LOG(0, "C618", "Source %d: frames %u to %u of \"%s\" cannot be read; the file ends there",
                        engine_.sourceIndex + 1, n + 1 - static_cast<uint32_t>(failureRun_), n, path_.c_str());
                EndAt(n + 1);
            }
        }
        return false;
    }
    failureRun_ = 0;
    const bool plain = brightness_ == 1.0f && contrast_ == 1.0f;
    if (direct_) {
        const size_t bytes32 = static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4;
        uint8_t* pixels = frame32;
        if (widened) {
            if (into != nullptr && into->Size() == a->frame32.Size()) {
                into->swap(a->frame32); // the engine's old block is a later frame's
                pixels = into->Data();
            } else {
                std::memcpy(frame32, a->frame32.Data(), bytes32);
            }
        }
        if (observer_) {
            observer_(n, pixels, bytes32);
        }
        if (brightness_ != 1.0f) {
            ApplyTableToColours(pixels, bytes32 / 4, engine_.gainTable[static_cast<size_t>(TableLevel(brightness_))]);
        }
        if (contrast_ != 1.0f) {
            ApplyTableToColours(pixels, bytes32 / 4,
                                engine_.contrastTable[static_cast<size_t>(TableLevel(contrast_))]);
        }
    } else {
        if (observer_) {
            observer_(n, bgr_.data(), bgr_.size());
        }
        if (widened && plain) {
            if (into != nullptr && into->Size() == a->frame32.Size()) {
                into->swap(a->frame32); // the engine's old block is a later frame's
            } else {
                std::memcpy(frame32, a->frame32.Data(), a->frame32.Size());
            }
        } else {
            if (brightness_ != 1.0f) {
                ApplyTable(bgr_.data(), bgr_.size(), engine_.gainTable[static_cast<size_t>(TableLevel(brightness_))]);
            }
            if (contrast_ != 1.0f) {
                ApplyTable(bgr_.data(), bgr_.size(),
                           engine_.contrastTable[static_cast<size_t>(TableLevel(contrast_))]);
            }
            ConvertFrame24To32(frame32, bgr_.data(), width_, height_, threads_);
        }
    }
    return true;
}

bool FileFrameReader::FrameStamp(uint32_t n, double& time, uint32_t& frameNumber)
{
    if (!sideLoaded_ || sideFrame_ != static_cast<int64_t>(n)) {
        return false;
    }
    time = side_.GetTimestamp();
    frameNumber = static_cast<uint32_t>(std::max(side_.GetFrameNumber(), 0));
    return true;
}

namespace {

// A stored position: x, y counted from the bottom; found when both are above 0.
void PutStored(KST_TrackObject& o, const DynObjectCoords& c, int height)
{
    o.found = c.x > 0.0f && c.y > 0.0f;
    const float y = static_cast<float>(height) - c.y;
    o.full.x = c.x;
    o.full.y = y;
    o.full.packed = PackPoint(c.x, y);
    o.half.x = c.x / 2.0f;
    o.half.y = y / 2.0f;
    o.half.packed = PackPoint(o.half.x, o.half.y);
}

} // namespace

void FileFrameReader::ApplyStoredResults(uint32_t n, SourceEngine& e)
{
    KST_OneRat* rat = e.Objects();
    if (!sideLoaded_ || sideFrame_ != static_cast<int64_t>(n) || rat == nullptr || e.FullFrame() == nullptr) {
        return;
    }
    const int h = e.FullFrame()->height;
    // Never more items than the buffer holds.
    const int items = side_.GetCount(DynValueBuffer::kObject);
    int next = 0;
    if (e.trackingMode == kTrackBody) {
        if (items > 0) {
            PutStored(rat->body, side_.GetObjectCoords(0), h);
        }
        EngineTracker* body = e.Tracker(kTrackBody);
        if (body != nullptr && e.bodyMotionMeasure && side_.GetCount(DynValueBuffer::kMotionMeasure) > 0) {
            body->SetMotionMeasure(side_.GetMotionMeasure());
        }
    } else if (e.trackingMode == kTrackLEDs) {
        for (KST_LED& l : rat->leds) {
            if (l.active && next < items) {
                PutStored(l, side_.GetObjectCoords(next++), h);
            }
        }
    } else if (e.IsMarkerMode()) {
        for (KST_Marker& m : rat->markers) {
            if (m.active && next < items) {
                PutStored(m, side_.GetObjectCoords(next++), h);
            }
        }
    }
}

void FileFrameReader::SetBrightness(float value)
{
    brightness_ = ClampFactor(value);
    if (ownFormat_) {
        engine_.currentFileFrame = -1;
        engine_.sequentialRead = false;
    }
}

void FileFrameReader::SetContrast(float value)
{
    contrast_ = ClampFactor(value);
    if (ownFormat_) {
        engine_.currentFileFrame = -1;
        engine_.sequentialRead = false;
    }
}

FileFrameReader* FileFrameReaderOf(SourceEngine& engine)
{
    return dynamic_cast<FileFrameReader*>(engine.FileReader());
}

bool IsVideoFileOpened(SourceEngine& engine) { return engine.IsFileSource() && FileFrameReaderOf(engine) != nullptr; }

bool OpenVideoFile(SourceEngine& e)
{
    const std::string path = e.videoFilePath;
    e.CloseVideoFile(false);
    e.videoFilePath = path;
    auto reader = FileFrameReader::Open(path, e);
    if (!reader) {
        KST_LOG(0, "C441", "Source %d: the video file \"%s\" cannot be opened", e.sourceIndex + 1, path.c_str());
        return false;
    }
    const int width = reader->Width();
    const int height = reader->Height();
    const int64_t frames = reader->FrameCount();
    e.frameCount = static_cast<uint32_t>(std::min<int64_t>(frames, std::numeric_limits<uint32_t>::max()));
    e.fileFrameRate = FileFrameRateOf(reader->ExactFrameRate(), e.sourceIndex);
    e.fileExactFrameRate = ExactFileFrameRate(reader->ExactFrameRate(), e.fileFrameRate);
    UpdatePlayInterval(e.FilePlayRate());
    const bool resize = e.FullFrame() == nullptr || e.FullFrame()->width != width || e.FullFrame()->height != height;
    e.fileFirstTimeStamp.fill(0);
    if (reader->HasFrameData()) {
        reader->Reader().GetHeaderReserved(e.fileFirstTimeStamp.data());
    }
    e.SetFileReader(std::move(reader));
    if (resize) {
        e.Resize(width, height, false);
    }
    // The noise of the last file's scene says nothing about this one's.
    e.ResetFrameNoise();
    GlobalFrame.store(0);
    e.currentFileFrame = -1;
    e.playbackFrame = 0;
    e.sequentialRead = false;
    e.retrackTimeOffset = 0.0;
    e.retrackFrameOffset = 0;
    e.geometryChanged = true;
    // The float records of kinds 5 and 6 are timed at the experiment's rate: once its sessions
    // fixed that rate, a file (checked against it) does not replace it. Without such an
    // experiment nothing else gives the rate, so the file's is taken.
    const bool keepExperimentRate =
        e.IsFloatOutputKind() && Services().experimentHasSessions && Services().experimentHasSessions();
    if (!keepExperimentRate) {
        e.SetNominalFrameRate(e.fileFrameRate);
    }
    return true;
}

void ResetPlaybackAfterSettings(SourceEngine& e)
{
    SetFilePlaySpeed(0);
    e.sequentialRead = false;
    if (FileFrameReader* r = FileFrameReaderOf(e)) {
        r->SetBrightness(1.0f);
        r->SetContrast(1.0f);
        e.fileFrameRate = FileFrameRateOf(r->ExactFrameRate(), e.sourceIndex);
        e.fileExactFrameRate = ExactFileFrameRate(r->ExactFrameRate(), e.fileFrameRate);
    }
    UpdatePlayInterval(e.FilePlayRate());
    PlayState.store(kStopped);
    e.playbackState = kStopped;
}

void ResetPlayback(SourceEngine& e)
{
    ResetPlaybackAfterSettings(e);
    GlobalFrame.store(0);
    TargetFrame.store(0);
    e.playbackFrame = 0;
    e.currentFileFrame = -1;
}

void RequestFrameRefresh(SourceEngine& e)
{
    e.sequentialRead = false;
    if (e.HasValidVideoFile()) {
        e.currentFileFrame = -1;
    }
}

} // namespace kst
