#pragma once
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "recording/AviStatus.h"
#include "recording/RiffChunks.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace kst {

// Codec choice of the encoder parameters; the recorder always chooses MPEG-4 Part 2.
enum class AviCodec { Mpeg4 = 0, Mpeg2 = 1 };

// Byte layout of the frames handed to AviWriter::WriteFrame. The recorder's ring holds UYVY 4:2:2
// (U, Y0, V, Y1 per pixel pair); Bgr24 is the engine's 3-byte frame (blue, green, red per pixel).
enum class AviInputLayout { Bgr24 = 0, Uyvy = 2 };

struct AviEncoderParams {
    AviCodec codec = AviCodec::Mpeg4;
    AviInputLayout layout = AviInputLayout::Uyvy;
    float frameRate = 30.0f;
    int width = 0;
    int height = 0;
    int64_t bitRate = 2000000; // bits per second
    int groupOfPictures = 12;
};

// Writes one recording into an OpenDML AVI file of the program's own making: one MPEG-4 (or MPEG-2)
// video stream, the "QRDN" header list with the settings blob ("QRSB") and the per-frame data
// description ("QRLN"), and after every video chunk "00dc" a "01qr" chunk with that frame's data.
// A file grows by "AVIX" segments once a segment passes the segment limit; every segment carries a
// standard index "ix00", the first also "idx1", and the super index "indx" lists the segments.
//
// Failure contract: every file operation is checked. Open creates a new file only (an existing
// name is refused) and fails without leaving a writer open (the file it created is removed). While
// frames are written, disk space for the indexes is claimed ahead of them where the file system
// allows it, so a full disk fails a frame before it is written and Close can still write complete
// headers and indexes. A failed WriteFrame reports why; later frames are refused with the same
// error; Close cuts away what the failed frame left and completes the file. Where even that does not
// fit, the file keeps its frames with up-to-date RIFF sizes and no index, which readers walk.
// The open segment's sizes are brought up to date about once a second, so a file cut short by a
// kill is read up to its last whole frame.
// Not thread-safe: one writer belongs to one recorder thread.
class AviWriter {
public:
    static constexpr uint64_t kSegmentLimit = 0x3F000000;
    static constexpr size_t kMaxBlobSize = 64u << 20;
    static constexpr size_t kMaxFrameDataSize = 16u << 20;
    static constexpr int kMaxSuperIndexEntries = 1021;
    static constexpr int kMaxDimension = 8192;

    AviWriter();
    ~AviWriter(); // closes an open file
    AviWriter(const AviWriter&) = delete;
    AviWriter& operator=(const AviWriter&) = delete;

    // Creates the file, opens the encoder and writes the header; "movi" is then open for frames.
    AviStatus Open(const std::string& path, const AviEncoderParams& params, std::span<const uint8_t> settingsBlob,
                   std::span<const uint8_t> dataHeader, size_t frameDataSize);
    // Encodes one frame (width x height in the input layout) and writes its video chunk and its
    // per-frame data chunk (frameData holds at least the frame-data size given to Open).
    AviStatus WriteFrame(std::span<const uint8_t> frame, std::span<const uint8_t> frameData);
    // Writes the indexes and the frame counts and closes the file. Without an open file: success.
    AviStatus Close();

    bool IsOpen() const { return file_ != nullptr; }
    // The file being written (or last written).
    const std::string& Path() const { return path_; }
    // Bytes of frames written since the first "movi" list began; 0 without an open file.
    int64_t GetBytesWritten() const;
    int64_t GetFrameCount() const { return framesTotal_; }
    int GetSegmentCount() const { return segments_; }
    size_t InputFrameBytes() const;

    // Disk space claimed past the end of the file for what is still to come; readable from any
    // thread. Free-space checks count it as free: it is the recording's own room.
    int64_t GetClaimedAheadBytes() const { return claimedAhead_.load(std::memory_order_relaxed); }

    // A recording cut short by a kill keeps the room its writer had claimed past its end. Gives it
    // back when the file is writable and no writer holds it; the bytes freed (0 when none).
    static int64_t GiveBackRoomOfUnclosedFile(const std::string& path);

    // Lowers the segment limit so that tests can make multi-segment files of a few frames.
    void SetSegmentLimit(uint64_t bytes) { segmentLimit_ = bytes; }

private:
    struct IndexEntry {
        uint32_t offset; // chunk header position - the segment's "movi" code position
        uint32_t size;
        bool key;
    };

    AviStatus OpenEncoder(const AviEncoderParams& params);
    void FreeEncoder();
    AviStatus WriteHeader(std::span<const uint8_t> settingsBlob, std::span<const uint8_t> dataHeader);
    AviStatus BeginRiff(const char (&riffType)[5], const char (&listType)[5]);
    AviStatus EndSegment(bool lastSegment);
    AviStatus WriteStandardIndex();
    AviStatus WriteLegacyIndex();
    AviStatus PatchFrameCounts();
    AviStatus WriteChunk(uint32_t id, const uint8_t* data, size_t size, bool key, bool video);
    AviStatus Encode(std::span<const uint8_t> frame, std::vector<uint8_t>& out, bool& key);

    int64_t IndexBytes(size_t frames) const;
    AviStatus Reserve(int64_t bytes);
    bool Claim(int64_t from, int64_t length);
    static int64_t GiveBackRoomPastEnd(int fd, int64_t end, int64_t limit);
    AviStatus PatchOpenSizes();
    bool WriteAt(int64_t at, const void* data, size_t size);
    AviStatus Put(const void* data, size_t size);
    AviStatus PutU32(uint32_t v);
    AviStatus PutCode(const char (&code)[5]) { return PutU32(riff::FourCC(code)); }
    AviStatus PatchU32(int64_t pos, uint32_t v);
    AviStatus PatchSize(int64_t sizeFieldPos);
    AviStatus Fail(AviError error, int osError, const std::string& what);
    AviStatus IoFail(const std::string& what);

    std::string path_;
    riff::FilePtr file_; // owns the descriptor; written only by position (pwrite), never buffered
    int fd_ = -1;
    bool reserving_ = false;
    bool tightRoom_ = false;     // a claim ahead failed: each frame claims only what it needs
    int64_t reservedEnd_ = 0;
    int64_t claimLimit_ = 0;     // the farthest any claim reached, kept or not
    std::atomic<int64_t> claimedAhead_{0};
    int framesSincePatch_ = 0;
    int patchEvery_ = 30;
    AviStatus sticky_;
    uint64_t segmentLimit_ = kSegmentLimit;

    int width_ = 0;
    int height_ = 0;
    AviInputLayout layout_ = AviInputLayout::Uyvy;
    uint32_t fourcc_ = 0;
    int timeBaseNum_ = 1;
    int timeBaseDen_ = 30;
    size_t frameDataSize_ = 0;

    int64_t pos_ = 0;            // current write position (always the end of the file between calls)
    int segments_ = 0;
    int64_t riffSizePos_ = 0;    // size field of the current RIFF
    int64_t moviSizePos_ = 0;    // size field of the current "movi" list
    int64_t moviPos_ = 0;        // "movi" code of the current segment
    int64_t firstMoviPos_ = 0;
    int64_t startPos_ = 0;       // right after the first "movi"
    int64_t afterLastFrame_ = 0;
    int64_t superIndexPos_ = 0;  // chunk header of the super index placeholder
    int64_t odmlPos_ = 0;        // chunk header of the OpenDML placeholder
    int64_t avihFramesPos_ = 0;
    int64_t strhLengthPos_ = 0;
    std::vector<IndexEntry> segmentIndex_;
    int64_t firstSegmentFrames_ = -1;            // -1 while the first segment is open
    int64_t framesTotal_ = 0;
    int64_t dataChunks_ = 0;
    int committedSegments_ = 1; // state after the last whole frame
    size_t committedIndex_ = 0;
    int64_t committedFrames_ = 0;

    AVCodecContext* codec_ = nullptr;
    AVFrame* picture_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* sws_ = nullptr;
    int64_t pts_ = 0;
    std::vector<uint8_t> packetBuffer_;
    std::vector<uint8_t> zeroData_;
};

} // namespace kst
