#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "recording/RiffChunks.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace kst {

// A decoded picture as the decoder gave it, before any conversion: a reference to the decoder's
// buffers, which stay valid (and unchanged) until it is cleared or another picture replaces it.
// It may be converted on another thread than the reader's.
class DecodedPicture {
public:
    DecodedPicture();
    ~DecodedPicture();
    DecodedPicture(const DecodedPicture&) = delete;
    DecodedPicture& operator=(const DecodedPicture&) = delete;
    bool Empty() const;
    void Clear();
    const AVFrame* Get() const { return frame_; }
    AVFrame* Get() { return frame_; }

private:
    AVFrame* frame_ = nullptr;
};

// Converts decoded pictures to width x height pictures of 3 bytes a pixel (blue, green, red) or of
// the engine's 4 bytes (blue, green, red, 0). Keeps its converter while the pictures keep their
// size and format. One converter belongs to one thread at a time.
class PictureConverter {
public:
    PictureConverter() = default;
    ~PictureConverter();
    PictureConverter(const PictureConverter&) = delete;
    PictureConverter& operator=(const PictureConverter&) = delete;
    // 0 converted into out (at least width x height x bytesPerPixel bytes); -1 otherwise.
    int Convert(const AVFrame* picture, std::span<uint8_t> out, int width, int height, int bytesPerPixel);
    int Convert(const DecodedPicture& picture, std::span<uint8_t> out, int width, int height, int bytesPerPixel) {
        return picture.Empty() ? -1 : Convert(picture.Get(), out, width, height, bytesPerPixel);
    }

private:
    SwsContext* sws_ = nullptr;
    struct SwsKey {
        int width = 0, height = 0, format = -1, bytesPerPixel = 0;
        bool operator==(const SwsKey&) const = default;
    };
    SwsKey swsKey_; // what sws_ converts
    std::vector<uint8_t> converted_; // pictures whose rows the converter would overrun
    std::vector<uint8_t> zeroPlane_; // the alpha of 4:2:0 pictures given in the 4-byte layout
};

// Reads a video file for a file source, the 3D reconstruction or the export tool.
//
// Files of the program's own making (".AVI" with the super index and both header blobs, see
// HasFrameData) are read through their own indexes: any frame and its per-frame data chunk can be
// reached by number, decoding from the nearest key frame. Any other file FFmpeg can open plays in
// file order. Pictures come out as width x height x 3 bytes in the engine's order (blue, green, red),
// rows top to bottom; or, after UseEngineLayout, as 4 bytes a pixel (blue, green, red, 0).
//
// A file of our own making that was never closed (the program killed, the machine off, the file
// cut at any byte) still has its header and blobs but no usable index: the reader then walks its
// "movi" lists, RIFF sizes notwithstanding, up to the last whole pair of video and data chunks,
// builds the index from what it found (key frames from the coded pictures) and says so in the log.
// A closed one with a damaged field reads every frame its chunks still hold: an index entry is
// checked against the chunk it points at and, where it misses, the frame is taken where walking
// the "movi" lists finds it; a damaged stream type or codec field is read from the stream's format
// and chunks (or from the first picture, when the two codec fields disagree).
//
// Return values of the frame operations: 0 a frame (or its data) was read; 1 no such frame (a number
// at or past the total, the end of the file, or data asked of a file without per-frame data);
// -1 the file is damaged there, the decoder or the colour conversion failed, or a buffer is too
// small. A damaged file never crashes the reader: every count, size and offset read from it is
// checked against its chunk and the file size, and blobs against kMaxBlobSize.
// Not thread-safe; one reader belongs to one user. Two readers of one file are independent.
class AviReader {
public:
    static constexpr size_t kMaxBlobSize = 64u << 20;
    static constexpr uint32_t kMaxPacketSize = 64u << 20;
    static constexpr int kMaxDimension = 8192;
    static constexpr uint32_t kLargeChunk = 1000000; // an unknown chunk this large before "movi" ends the parse
    static constexpr int kMaxKeySearch = 1024;       // frames walked back to find a key frame
    // The largest file read: 1021 segments of about 1 GiB each.
    static constexpr uint64_t kMaxFileBytes = 1100ull << 30;

    struct OpenStatus {
        int file = -1;    // 0 the file is open
        int header = -1;  // 0 a RIFF "AVI " header was parsed up to "movi"
        int decoder = -1; // 0 a decoder is ready
    };

    // Only a regular file is read (a FIFO, a device or a folder is refused at once, never waited on).
    explicit AviReader(const std::string& path);
    ~AviReader();
    AviReader(const AviReader&) = delete;
    AviReader& operator=(const AviReader&) = delete;

    OpenStatus GetOpenStatus() const { return status_; }
    bool IsFileOpen() const { return status_.file == 0; }
    // Why the file could not be opened ("path: reason"); empty when it was.
    const std::string& GetOpenError() const { return openError_; }
    bool HasFrameData() const;
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    size_t GetFrameBytes() const { return size_t(width_) * size_t(height_) * size_t(bytesPerPixel_); }
    // Pictures from now on in the source engine's frame layout, 4 bytes a pixel with the fourth 0,
    // converted once from the decoded picture. Taken only where that conversion gives the colours
    // of the 3-byte one bit for bit and writes no byte past the picture: widths that are a multiple
    // of 16, the converter's vector run (the rest of a row is rounded differently in the two
    // layouts). True when taken.
    static constexpr int kVectorRun = 16;
    bool UseEngineLayout();
    int BytesPerPixel() const { return bytesPerPixel_; }
    // Frames per second the file states, 0 when it states none.
    double GetFrameRate() const { return frameRate_; }
    int64_t GetTotalFrames() const { return totalFrames_; }
    // The 16 reserved bytes of the main header, and the same as four numbers (the recorder's version).
    void GetHeaderReserved(uint8_t out[16]) const;
    void GetVersion(int32_t out[4]) const;
    // The "QRSB" blob and its size; nullptr and -1 without it.
    const uint8_t* GetSettingsBlob() const { return hasSettings_ ? settings_.data() : nullptr; }
    int64_t GetSettingsBlobSize() const { return hasSettings_ ? int64_t(settings_.size()) : -1; }
    // The "QRLN" blob (the per-frame data description) and its size; nullptr and -1 without it.
    const uint8_t* GetDataHeader() const { return hasDataHeader_ ? dataHeader_.data() : nullptr; }
    int64_t GetDataHeaderSize() const { return hasDataHeader_ ? int64_t(dataHeader_.size()) : -1; }
    const uint8_t* GetFrameDataHeader() const { return GetDataHeader(); }
    int64_t GetFrameDataHeaderSize() const { return GetDataHeaderSize(); }
    uint32_t GetHandler() const { return handler_; }
    int GetSegmentCount() const { return int(super_.size()); }
    // True when the file was not closed and its frames were found by walking it.
    bool IsRecovered() const { return recovered_; }

    static bool IsAviExtension(const std::string& path);

    // Frame n (from 0) and its per-frame data; *dataSize gets the bytes stored into data (at most
    // its size). Files without per-frame data give their next frame in file order and no data.
    int ReadFrame(std::span<uint8_t> bgr, std::span<uint8_t> data, int64_t* dataSize, int64_t n);
    // Frame n's per-frame data only; the next sequential read then reads frame n + 1.
    int ReadFrameData(std::span<uint8_t> data, int64_t* dataSize, int64_t n);
    // Sequential reads from the frame after the last one read.
    int DecodeNextFrameWithData(std::span<uint8_t> bgr, std::span<uint8_t> data, int64_t* dataSize);
    int ReadNextFrameData(std::span<uint8_t> data, int64_t* dataSize);
    int DecodeNextFrameSkipData(std::span<uint8_t> bgr);
    int DecodeNextFrame(std::span<uint8_t> bgr);

    // The same operations under the names the source engine uses.
    int ReadFrameWithData(std::span<uint8_t> bgr, std::span<uint8_t> data, int64_t* dataSize, int64_t n) {
        return ReadFrame(bgr, data, dataSize, n);
    }
    int ReadFrame(std::span<uint8_t> bgr) { return DecodeNextFrame(bgr); }
    int ReadNextFrameWithData(std::span<uint8_t> bgr, std::span<uint8_t> data, int64_t* dataSize) {
        return DecodeNextFrameWithData(bgr, data, dataSize);
    }
    int ReadNextFrame(std::span<uint8_t> bgr) { return DecodeNextFrame(bgr); }

    // ReadFrame and DecodeNextFrame with the picture left unconverted: *picture refers to what
    // ReadFrame would have converted, for a PictureConverter of another thread (GetWidth x
    // GetHeight in BytesPerPixel). Same results and the same frames as the converting reads.
    int ReadPicture(DecodedPicture& picture, std::span<uint8_t> data, int64_t* dataSize, int64_t n);
    int DecodeNextPicture(DecodedPicture& picture);

private:
    struct SuperEntry {
        uint64_t offset;
        uint32_t size;
        uint32_t frames;
        int64_t first;   // frames of the entries before this one
        int memory = -1; // a segment found by walking the file: its index is in walked_
    };
    struct WalkedSegment {
        uint64_t base; // the segment's "movi" code
        std::vector<uint64_t> entries;
    };
    struct FrameLocation {
        int64_t dataPos;
        uint32_t size;
        bool key;
    };

    int ParseHeader();
    bool ParseSuperIndex(int64_t dataPos, uint32_t size);
    bool ReadBlob(int64_t dataPos, uint32_t size, std::vector<uint8_t>& out);
    bool CountsAgree();
    bool LoadStandardIndex(int i);
    bool ResolveVideoStream();
    uint32_t ChooseHandler();
    bool DecodesFirstPicture(uint32_t fourcc, std::span<const uint8_t> packet);
    std::vector<WalkedSegment> WalkSegments();
    bool Recover();
    bool IndexedLocation(uint64_t k, FrameLocation& loc);
    bool WalkedLocation(size_t segment, uint64_t k, FrameLocation& loc);
    int64_t SegmentEnd(int64_t riffPos, uint32_t riffSize);
    bool IsKeyPicture(int64_t dataPos, uint32_t size);
    bool LocateFrame(int64_t n, FrameLocation& loc);
    int ReadDataChunk(const FrameLocation& loc, std::span<uint8_t> data, int64_t* dataSize);
    int OpenOwnDecoder();
    int OpenForeignDecoder(const std::string& path);
    void CloseDecoder();
    int64_t CountVideoChunks(int stream);
    int DecodeOwn(int64_t n, std::span<uint8_t> bgr);
    int SendOwnPacket(int64_t f, const FrameLocation& loc, bool& gotTarget, int64_t target);
    int DecodeForeign(std::span<uint8_t> bgr);
    int Convert(const AVFrame* picture, std::span<uint8_t> bgr);
    // The picture buffer given is big enough (or the picture goes to deliverTo_, unconverted).
    bool Fits(std::span<uint8_t> bgr) const { return deliverTo_ != nullptr || bgr.size() >= GetFrameBytes(); }

    riff::FilePtr file_;
    std::string path_;
    std::string openError_;
    int64_t fileSize_ = 0;
    OpenStatus status_;
    bool isAvi_ = false;
    bool countUnconfirmed_ = false; // a file of another program without an index: its header's count
    bool ownFile_ = false;

    uint8_t avih_[56] = {};
    bool hasAvih_ = false;
    uint32_t handler_ = 0;
    uint32_t scale_ = 0;
    uint32_t rate_ = 0;
    bool haveVideoHeader_ = false;
    // The video stream's number (its chunks are "NNdc"), and its stream format's compression.
    int videoStreamNumber_ = 0;
    uint32_t formatCompression_ = 0;
    // A stream header whose type is damaged: taken as the video stream when its format is a
    // picture's and its chunks are video chunks.
    struct StreamCandidate {
        int number = -1;
        uint32_t type = 0, handler = 0, scale = 0, rate = 0, compression = 0;
        bool pictureFormat = false;
    } candidate_;
    bool typeRecovered_ = false;
    int64_t dmlhFrames_ = -1;
    std::vector<SuperEntry> super_;
    bool hasSuperIndex_ = false;
    std::vector<uint8_t> settings_;
    std::vector<uint8_t> dataHeader_;
    bool hasSettings_ = false;
    bool hasDataHeader_ = false;
    int64_t firstMovi_ = -1; // the "movi" code of the first segment
    int64_t moviEnd_ = -1;   // where the first "movi" list ends, when its size fits the file
    uint32_t riffSize_ = 0;
    bool recovered_ = false;
    std::vector<WalkedSegment> walked_;

    int loadedIndex_ = -1;
    uint64_t indexBase_ = 0;
    std::vector<uint64_t> indexEntries_; // offset in the low word, size (bit 31 = not key) in the high
    // Per entry of the loaded index: 0 not yet compared with the file, 1 its chunk is there, 2 not.
    std::vector<uint8_t> entryChecked_;
    // The frames as walking the "movi" lists finds them: where index entries point elsewhere.
    std::vector<WalkedSegment> fallback_;
    bool fallbackWalked_ = false;
    bool fallbackLogged_ = false;

    int width_ = 0;
    int height_ = 0;
    int bytesPerPixel_ = 3;
    double frameRate_ = 30.0;
    int64_t totalFrames_ = 0;
    int64_t cursor_ = 0;       // next frame of a sequential read
    int64_t decodedUpTo_ = -1; // last frame fed to the decoder in order since its last key frame

    AVFormatContext* input_ = nullptr;
    int videoStream_ = -1;
    bool inputEnded_ = false;
    AVCodecContext* codec_ = nullptr;
    AVFrame* picture_ = nullptr;
    AVFrame* lastPicture_ = nullptr;
    AVPacket* packet_ = nullptr;
    PictureConverter converter_;
    DecodedPicture* deliverTo_ = nullptr; // set while a read leaves its picture unconverted
    std::vector<uint8_t> packetData_;
    // Foreign files are read in order by their pictures' time stamps, so a frame the file stores as
    // an empty chunk (or leaves out) keeps the later pictures at their own index: the picture
    // before it is given again. foreignNext_ is the index the next read gives.
    int ReceiveForeign(int64_t& index);
    int64_t foreignNext_ = 0;
    int64_t foreignFirstStamp_ = INT64_MIN; // until the first picture with a stamp came
    int64_t foreignPendingIndex_ = -1;      // the index of picture_ while it waits to be given
};

} // namespace kst
