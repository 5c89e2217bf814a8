#include "recording/AviWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <filesystem>
#include <new>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/rational.h>
#include <libswscale/swscale.h>
}

#include "foundation/MorvLog.h"
#include "platform/SafeFiles.h"

namespace kst {

namespace {

constexpr uint32_t kSuperIndexRoom = 16372;
constexpr uint32_t kOdmlRoom = 260;
constexpr uint32_t kAviFlags = 0x910; // has index, interleaved, trust chunk type
constexpr size_t kIndexBlock = 16384;
// Room claimed ahead of the frames at a time, so that claiming costs one call per few dozen frames.
constexpr int64_t kReserveAhead = 4 << 20;
// Room kept in the claim beyond what the next frame and the indexes need. When the disk fills, the
// claim fails while this much is still held; Close gives it back, so the side file's last lines
// (at most its 10,000-byte buffer) find room after the video has stopped.
constexpr int64_t kCloseRoom = 64 << 10;
constexpr int64_t kSegmentHeaderBytes = 24; // "RIFF" size "AVIX" "LIST" size "movi"

bool IsDiskFull(int e) { return e == ENOSPC || e == EDQUOT || e == EFBIG; }

} // namespace

AviWriter::AviWriter() = default;

AviWriter::~AviWriter() {
    if (IsOpen()) (void)Close();
    FreeEncoder();
}

size_t AviWriter::InputFrameBytes() const {
    return size_t(width_) * size_t(height_) * (layout_ == AviInputLayout::Bgr24 ? 3u : 2u);
}

int64_t AviWriter::GetBytesWritten() const { return IsOpen() ? afterLastFrame_ - startPos_ : 0; }

AviStatus AviWriter::Fail(AviError error, int osError, const std::string& what) {
    AviStatus s;
    s.error = error;
    s.osError = osError;
    s.message = what + ": " + path_ + (osError ? std::string(": ") + std::strerror(osError) : std::string());
    KST_LOG(0, "C610", "AVI writer: %s", s.message.c_str());
    return s;
}

AviStatus AviWriter::IoFail(const std::string& what) {
    const int e = errno ? errno : EIO;
    sticky_ = Fail(IsDiskFull(e) ? AviError::DiskFull : AviError::Write, e, what);
    return sticky_;
}

bool AviWriter::WriteAt(int64_t at, const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t w = ::pwrite(fd_, p, size, off_t(at));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            if (w == 0) errno = ENOSPC;
            return false;
        }
        p += w;
        size -= size_t(w);
        at += w;
    }
    return true;
}

AviStatus AviWriter::Put(const void* data, size_t size) {
    if (!sticky_.Ok()) return sticky_;
    if (size == 0) return AviStatus::Success();
    errno = 0;
    if (!WriteAt(pos_, data, size)) return IoFail("write failed");
    pos_ += int64_t(size);
    return AviStatus::Success();
}

AviStatus AviWriter::PutU32(uint32_t v) {
    uint8_t b[4];
    riff::PutU32(b, v);
    return Put(b, 4);
}

AviStatus AviWriter::PatchU32(int64_t at, uint32_t v) {
    if (!sticky_.Ok()) return sticky_;
    uint8_t b[4];
    riff::PutU32(b, v);
    errno = 0;
    if (!WriteAt(at, b, 4)) return IoFail("header patch failed");
    return AviStatus::Success();
}

AviStatus AviWriter::PatchSize(int64_t sizeFieldPos) {
    return PatchU32(sizeFieldPos, uint32_t(pos_ - (sizeFieldPos + 4)));
}

AviStatus AviWriter::Open(const std::string& path, const AviEncoderParams& params,
                          std::span<const uint8_t> settingsBlob, std::span<const uint8_t> dataHeader,
                          size_t frameDataSize) {
    if (IsOpen()) (void)Close();
    FreeEncoder();
    path_ = path;
    sticky_ = AviStatus::Success();
    segments_ = 0;
    pos_ = 0;
    framesTotal_ = 0;
    dataChunks_ = 0;
    firstSegmentFrames_ = -1;
    pts_ = 0;
    committedSegments_ = 1;
    committedIndex_ = 0;
    committedFrames_ = 0;
    segmentIndex_.clear();

    // 4:2:0 pictures and UYVY pixel pairs need even sizes.
    if (params.width <= 0 || params.height <= 0 || params.width > kMaxDimension || params.height > kMaxDimension ||
        params.width % 2 || params.height % 2)
        return Fail(AviError::InvalidArgument, 0, "frame size not usable");
    if (!(params.frameRate > 0.0f) || !std::isfinite(params.frameRate) || params.frameRate > 1000.0f)
        return Fail(AviError::InvalidArgument, 0, "frame rate not usable");
    if (params.bitRate <= 0 || params.groupOfPictures <= 0)
        return Fail(AviError::InvalidArgument, 0, "bit rate or group of pictures not usable");
    if (settingsBlob.size() > kMaxBlobSize || dataHeader.size() > kMaxBlobSize || frameDataSize > kMaxFrameDataSize)
        return Fail(AviError::InvalidArgument, 0, "header blob or frame data too large");
    if (params.layout != AviInputLayout::Uyvy && params.layout != AviInputLayout::Bgr24)
        return Fail(AviError::InvalidArgument, 0, "input layout not usable");

    width_ = params.width;
    height_ = params.height;
    layout_ = params.layout;
    frameDataSize_ = frameDataSize;
    fourcc_ = params.codec == AviCodec::Mpeg2 ? riff::FourCC("mpg2") : riff::FourCC("FMP4");
    AVRational tb = av_d2q(1.0 / double(params.frameRate), 1001000);
    // MPEG-4 allows time-base denominators up to 65535; a measured camera rate such as 29.8731
    // would otherwise make the encoder refuse to open and the recording fail to start.
    if (params.codec == AviCodec::Mpeg4 && tb.den > 65535) tb = av_d2q(1.0 / double(params.frameRate), 65535);
    if (tb.num <= 0 || tb.den <= 0) return Fail(AviError::InvalidArgument, 0, "frame rate not usable");
    timeBaseNum_ = tb.num;
    timeBaseDen_ = tb.den;

    if (AviStatus s = OpenEncoder(params); !s) {
        FreeEncoder();
        return s;
    }
    try {
        zeroData_.assign(frameDataSize_, 0);
        segmentIndex_.reserve(kIndexBlock);
    } catch (const std::bad_alloc&) {
        FreeEncoder();
        return Fail(AviError::Memory, ENOMEM, "out of memory");
    }

    // A recording is always a new file: a name that any directory entry holds (a file, a device, a
    // dangling link) is refused, never written through or replaced.
    std::FILE* created = nullptr;
    errno = 0;
    if (platform::FileResult r = platform::CreateNewFile(path, "wb", &created); !r) {
        const int e = errno ? errno : EIO;
        FreeEncoder();
        return Fail(AviError::FileCreate, e, "cannot create file");
    }
    file_.reset(created);
    fd_ = ::fileno(created);
    reserving_ = true;
    tightRoom_ = false;
    reservedEnd_ = 0;
    claimLimit_ = 0;
    claimedAhead_.store(0, std::memory_order_relaxed);
    // Held while the file is written: whoever finds it unclosed can tell a live recording from one
    // cut short by a kill (whose lock went with the process).
    (void)::flock(fd_, LOCK_EX | LOCK_NB);
    if (AviStatus s = WriteHeader(settingsBlob, dataHeader); !s) {
        file_.reset();
        fd_ = -1;
        std::remove(path.c_str()); // the file is ours: it was created just now
        FreeEncoder();
        return s;
    }
    framesSincePatch_ = 0;
    patchEvery_ = std::max(1, int(std::lround(params.frameRate)));
    return AviStatus::Success();
}

AviStatus AviWriter::OpenEncoder(const AviEncoderParams& params) {
    const AVCodecID id = params.codec == AviCodec::Mpeg2 ? AV_CODEC_ID_MPEG2VIDEO : AV_CODEC_ID_MPEG4;
    const AVCodec* codec = avcodec_find_encoder(id);
    if (!codec) return Fail(AviError::Encoder, 0, "codec not found");
    codec_ = avcodec_alloc_context3(codec);
    picture_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!codec_ || !picture_ || !packet_) return Fail(AviError::Memory, ENOMEM, "could not allocate encoder");

    codec_->codec_type = AVMEDIA_TYPE_VIDEO;
    codec_->bit_rate = params.bitRate;
    codec_->width = width_;
    codec_->height = height_;
    codec_->time_base = AVRational{timeBaseNum_, timeBaseDen_};
    codec_->framerate = AVRational{timeBaseDen_, timeBaseNum_};
    codec_->gop_size = params.groupOfPictures;
    codec_->max_b_frames = 0; // one packet per frame, none held back: each frame's data chunk follows it
    codec_->pix_fmt = AV_PIX_FMT_YUV420P;
    codec_->thread_count = 1; // each source already has its own writer thread
    if (avcodec_open2(codec_, codec, nullptr) < 0) return Fail(AviError::Encoder, 0, "could not open codec");

    picture_->format = AV_PIX_FMT_YUV420P;
    picture_->width = width_;
    picture_->height = height_;
    if (av_frame_get_buffer(picture_, 0) < 0) return Fail(AviError::Memory, ENOMEM, "could not allocate picture");

    const AVPixelFormat in = layout_ == AviInputLayout::Bgr24 ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_UYVY422;
    sws_ = sws_getContext(width_, height_, in, width_, height_, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr,
                          nullptr);
    if (!sws_) return Fail(AviError::Encoder, 0, "could not create the colour conversion");
    return AviStatus::Success();
}

void AviWriter::FreeEncoder() {
    if (sws_) sws_freeContext(sws_);
    sws_ = nullptr;
    avcodec_free_context(&codec_);
    av_frame_free(&picture_);
    av_packet_free(&packet_);
}

AviStatus AviWriter::BeginRiff(const char (&riffType)[5], const char (&listType)[5]) {
    AviStatus s = PutCode("RIFF");
    riffSizePos_ = pos_;
    if (s) s = PutU32(0);
    if (s) s = PutCode(riffType);
    if (s) s = PutCode("LIST");
    const int64_t listSizePos = pos_;
    if (s) s = PutU32(0);
    const int64_t listCodePos = pos_;
    if (s) s = PutCode(listType);
    if (!s) return s;
    ++segments_;
    if (std::strcmp(listType, "movi") == 0) {
        moviSizePos_ = listSizePos;
        moviPos_ = listCodePos;
        segmentIndex_.clear();
    } else {
        moviSizePos_ = listSizePos; // the hdrl list until the first "movi" begins
    }
    return s;
}

AviStatus AviWriter::WriteHeader(std::span<const uint8_t> settingsBlob, std::span<const uint8_t> dataHeader) {
    pos_ = 0;
    segments_ = 0;
    AviStatus s = BeginRiff("AVI ", "hdrl");
    if (!s) return s;
    const int64_t hdrlSizePos = moviSizePos_;
    const uint32_t frameBytes = uint32_t(width_) * uint32_t(height_) * 3u;
    const int64_t bitRate = codec_->bit_rate;

    uint8_t avih[8 + 56] = {};
    riff::PutU32(avih, riff::FourCC("avih"));
    riff::PutU32(avih + 4, 56);
    riff::PutU32(avih + 8, uint32_t(int64_t(timeBaseNum_) * 1000000 / timeBaseDen_));
    riff::PutU32(avih + 12, uint32_t(bitRate / 8));
    riff::PutU32(avih + 20, kAviFlags);
    avihFramesPos_ = pos_ + 24;
    riff::PutU32(avih + 32, 1); // streams
    riff::PutU32(avih + 36, frameBytes);
    riff::PutU32(avih + 40, uint32_t(width_));
    riff::PutU32(avih + 44, uint32_t(height_));
    riff::PutU32(avih + 48, 4); // reserved words: the program's version 4, 0, 0, 0
    if (!(s = Put(avih, sizeof avih))) return s;

    if (!(s = PutCode("LIST"))) return s;
    const int64_t strlSizePos = pos_;
    if (!(s = PutU32(0)) || !(s = PutCode("strl"))) return s;

    uint8_t strh[8 + 56] = {};
    riff::PutU32(strh, riff::FourCC("strh"));
    riff::PutU32(strh + 4, 56);
    riff::PutU32(strh + 8, riff::FourCC("vids"));
    riff::PutU32(strh + 12, fourcc_);
    riff::PutU32(strh + 28, uint32_t(timeBaseNum_)); // scale
    riff::PutU32(strh + 32, uint32_t(timeBaseDen_)); // rate
    strhLengthPos_ = pos_ + 40;
    riff::PutU32(strh + 44, frameBytes);
    riff::PutU32(strh + 48, 0xFFFFFFFFu);
    riff::PutU16(strh + 60, uint16_t(width_));
    riff::PutU16(strh + 62, uint16_t(height_));
    if (!(s = Put(strh, sizeof strh))) return s;

    uint8_t strf[8 + 40] = {};
    riff::PutU32(strf, riff::FourCC("strf"));
    riff::PutU32(strf + 4, 40);
    riff::PutU32(strf + 8, 40);
    riff::PutU32(strf + 12, uint32_t(width_));
    riff::PutU32(strf + 16, uint32_t(height_));
    riff::PutU16(strf + 20, 1);
    riff::PutU16(strf + 22, 24);
    riff::PutU32(strf + 24, fourcc_);
    riff::PutU32(strf + 28, uint32_t(width_) * uint32_t(height_));
    if (!(s = Put(strf, sizeof strf))) return s;

    superIndexPos_ = pos_;
    std::vector<uint8_t> room(8 + std::max(kSuperIndexRoom, kOdmlRoom), 0);
    riff::PutU32(room.data(), riff::FourCC("JUNK"));
    riff::PutU32(room.data() + 4, kSuperIndexRoom);
    if (!(s = Put(room.data(), 8 + kSuperIndexRoom)) || !(s = PatchSize(strlSizePos))) return s;

    // Header blobs. RIFF readers step over size + (size & 1), so an odd blob gets a pad byte that
    // its size field does not count.
    if (!(s = PutCode("LIST"))) return s;
    const int64_t qrdnSizePos = pos_;
    if (!(s = PutU32(0)) || !(s = PutCode("QRDN"))) return s;
    const uint8_t pad = 0;
    for (const auto& [code, blob] : {std::pair{riff::FourCC("QRSB"), settingsBlob},
                                     std::pair{riff::FourCC("QRLN"), dataHeader}}) {
        if (!(s = PutU32(code)) || !(s = PutU32(uint32_t(blob.size()))) || !(s = Put(blob.data(), blob.size())))
            return s;
        if (blob.size() % 2 && !(s = Put(&pad, 1))) return s;
    }
    if (!(s = PatchSize(qrdnSizePos))) return s;

    odmlPos_ = pos_;
    std::fill(room.begin(), room.end(), 0);
    riff::PutU32(room.data(), riff::FourCC("JUNK"));
    riff::PutU32(room.data() + 4, kOdmlRoom);
    riff::PutU32(room.data() + 8, riff::FourCC("odml"));
    riff::PutU32(room.data() + 12, riff::FourCC("dmlh"));
    riff::PutU32(room.data() + 16, 248);
    if (!(s = Put(room.data(), 8 + kOdmlRoom)) || !(s = PatchSize(hdrlSizePos))) return s;

    if (!(s = PutCode("LIST"))) return s;
    moviSizePos_ = pos_;
    if (!(s = PutU32(0))) return s;
    moviPos_ = firstMoviPos_ = pos_;
    if (!(s = PutCode("movi"))) return s;
    startPos_ = afterLastFrame_ = pos_;
    segmentIndex_.clear();
    return Reserve(IndexBytes(1));
}

AviStatus AviWriter::Encode(std::span<const uint8_t> frame, std::vector<uint8_t>& out, bool& key) {
    out.clear();
    key = false;
    if (av_frame_make_writable(picture_) < 0) return Fail(AviError::Memory, ENOMEM, "could not allocate picture");
    const int bpp = layout_ == AviInputLayout::Bgr24 ? 3 : 2;
    const uint8_t* src[4] = {frame.data(), nullptr, nullptr, nullptr};
    const int srcStride[4] = {width_ * bpp, 0, 0, 0};
    sws_scale(sws_, src, srcStride, 0, height_, picture_->data, picture_->linesize);
    picture_->pts = pts_++;
    if (avcodec_send_frame(codec_, picture_) < 0) return Fail(AviError::Encoder, 0, "encoder refused a frame");
    for (;;) {
        const int r = avcodec_receive_packet(codec_, packet_);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
        if (r < 0) return Fail(AviError::Encoder, 0, "encoder failed");
        if (out.empty()) key = (packet_->flags & AV_PKT_FLAG_KEY) != 0;
        out.insert(out.end(), packet_->data, packet_->data + packet_->size);
        av_packet_unref(packet_);
    }
    if (out.size() % 2) out.push_back(0); // video chunks keep an even size; the byte carries no meaning
    return AviStatus::Success();
}

AviStatus AviWriter::WriteFrame(std::span<const uint8_t> frame, std::span<const uint8_t> frameData) {
    if (!IsOpen()) return Fail(AviError::NotOpen, 0, "no file open");
    if (!sticky_.Ok()) return sticky_;
    if (frame.size() < InputFrameBytes()) return Fail(AviError::InvalidArgument, 0, "frame buffer too small");
    if (!frameData.empty() && frameData.size() < frameDataSize_)
        return Fail(AviError::InvalidArgument, 0, "frame data buffer too small");
    bool key = false;
    try {
        if (AviStatus s = Encode(frame, packetBuffer_, key); !s) return s;
    } catch (const std::bad_alloc&) {
        return Fail(AviError::Memory, ENOMEM, "out of memory");
    }
    const int64_t chunks = 16 + int64_t(packetBuffer_.size()) + int64_t(frameDataSize_ + (frameDataSize_ & 1));
    // A segment always holds at least one frame, however low the limit.
    if (uint64_t(pos_ - (riffSizePos_ + 4)) > segmentLimit_ && !segmentIndex_.empty()) {
        if (segments_ >= kMaxSuperIndexEntries) {
            sticky_ = Fail(AviError::Limit, 0, "file has reached its largest number of segments");
            return sticky_;
        }
        // The ended segment's indexes, the new segment's header, this frame and its index entry.
        if (AviStatus s = Reserve(IndexBytes(segmentIndex_.size()) + kSegmentHeaderBytes + chunks + 40); !s) return s;
        if (AviStatus s = EndSegment(false); !s) return s;
        if (AviStatus s = BeginRiff("AVIX", "movi"); !s) return s;
        afterLastFrame_ = pos_;
        committedSegments_ = segments_;
        committedIndex_ = 0;
    } else if (AviStatus s = Reserve(chunks + IndexBytes(segmentIndex_.size() + 1)); !s) {
        return s;
    }
    if (AviStatus s = WriteChunk(riff::FourCC("00dc"), packetBuffer_.data(), packetBuffer_.size(), key, true); !s)
        return s;
    const uint8_t* data = frameData.empty() ? zeroData_.data() : frameData.data();
    if (AviStatus s = WriteChunk(riff::FourCC("01qr"), data, frameDataSize_, false, false); !s) return s;
    afterLastFrame_ = pos_;
    claimedAhead_.store(std::max<int64_t>(0, reservedEnd_ - pos_), std::memory_order_relaxed);
    committedSegments_ = segments_;
    committedIndex_ = segmentIndex_.size();
    committedFrames_ = framesTotal_;
    // About once a second of video the open segment's sizes are brought up to date, so a recording
    // cut short (a kill, a power cut) is a RIFF file whose sizes cover nearly all of its frames.
    if (++framesSincePatch_ >= patchEvery_) {
        framesSincePatch_ = 0;
        return PatchOpenSizes();
    }
    return AviStatus::Success();
}

int64_t AviWriter::IndexBytes(size_t frames) const {
    int64_t bytes = 32 + 8 * int64_t(frames);         // "ix00"
    if (segments_ <= 1) bytes += 8 + 16 * int64_t(frames); // "idx1" of the first segment
    return bytes;
}

// Claims disk space ahead of the frames (without growing the file) so that at any moment the
// indexes of what is written still fit: when the disk fills, the claim fails before a frame is
// lost, the recording stops, and Close writes the indexes into the space already claimed.
AviStatus AviWriter::Reserve(int64_t bytes) {
    if (!reserving_ || pos_ + bytes + kCloseRoom <= reservedEnd_) return AviStatus::Success();
    const int64_t needed = bytes + kCloseRoom;
    int64_t length = tightRoom_ ? needed : std::max(needed, kReserveAhead);
    for (;;) {
        if (Claim(pos_, length)) {
            reservedEnd_ = std::max(reservedEnd_, pos_ + length);
            claimedAhead_.store(reservedEnd_ - pos_, std::memory_order_relaxed);
            return AviStatus::Success();
        }
        const int e = errno;
        if (e == EINTR) continue;
        if (IsDiskFull(e) && length > needed) {
            // The last bit of room: from now on take only what each frame needs.
            tightRoom_ = true;
            length = needed;
            continue;
        }
        if (IsDiskFull(e)) {
            errno = e;
            return IoFail("no room left on the disk");
        }
        // A file system that cannot claim space: frames are written as they come, and a failure
        // leaves a file that the reader walks frame by frame.
        reserving_ = false;
        return AviStatus::Success();
    }
}

// One fallocate past the end of the file. A claim that fails for want of space may still have kept
// part of the range (ext4 keeps the blocks it found): that part is given back at once, so a failed
// claim never holds space that the claim's bookkeeping does not know of.
bool AviWriter::Claim(int64_t from, int64_t length) {
    claimLimit_ = std::max(claimLimit_, from + length);
    if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, off_t(from), off_t(length)) == 0) return true;
    const int e = errno;
    const int64_t held = std::max(reservedEnd_, from);
    if (IsDiskFull(e) && from + length > held)
        (void)::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(held), off_t(from + length - held));
    errno = e;
    return false;
}

int64_t AviWriter::GiveBackRoomPastEnd(int fd, int64_t end, int64_t limit) {
    struct stat st{};
    if (::fstat(fd, &st) != 0) return -1;
    const int64_t before = int64_t(st.st_blocks) * 512;
    // A truncation to the file's own size frees blocks claimed past it on ext4 and tmpfs; a hole
    // punched past the end frees them where the truncation does not.
    (void)::ftruncate(fd, off_t(end));
    if (limit > end) (void)::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(end), off_t(limit - end));
    if (::fstat(fd, &st) != 0) return -1;
    return std::max<int64_t>(0, before - int64_t(st.st_blocks) * 512);
}

int64_t AviWriter::GiveBackRoomOfUnclosedFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return 0; // read-only (a closed recording) or not ours to change
    int64_t freed = 0;
    struct stat st{};
    // A writer holds its file locked while it records: its claim is left alone.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        const int64_t blockSize = st.st_blksize > 0 ? int64_t(st.st_blksize) : 4096;
        const int64_t used = (int64_t(st.st_size) + blockSize - 1) / blockSize * blockSize;
        if (int64_t(st.st_blocks) * 512 > used) freed = GiveBackRoomPastEnd(fd, int64_t(st.st_size), 0);
        (void)::flock(fd, LOCK_UN);
    }
    ::close(fd);
    return std::max<int64_t>(0, freed);
}

AviStatus AviWriter::PatchOpenSizes() {
    AviStatus s = PatchU32(riffSizePos_, uint32_t(afterLastFrame_ - (riffSizePos_ + 4)));
    if (s) s = PatchU32(moviSizePos_, uint32_t(afterLastFrame_ - (moviSizePos_ + 4)));
    return s;
}

AviStatus AviWriter::WriteChunk(uint32_t id, const uint8_t* data, size_t size, bool key, bool video) {
    if (video) {
        if (segmentIndex_.size() == segmentIndex_.capacity()) {
            try {
                segmentIndex_.reserve(segmentIndex_.capacity() + kIndexBlock);
            } catch (const std::bad_alloc&) {
                return Fail(AviError::Memory, ENOMEM, "index allocation failed; frame dropped");
            }
        }
        segmentIndex_.push_back({uint32_t(pos_ - moviPos_), uint32_t(size), key});
        ++framesTotal_;
    } else {
        ++dataChunks_;
    }
    AviStatus s = PutU32(id);
    if (s) s = PutU32(uint32_t(size));
    if (s) s = Put(data, size);
    const uint8_t pad = 0;
    if (s && size % 2) s = Put(&pad, 1);
    return s;
}

AviStatus AviWriter::WriteStandardIndex() {
    if (segments_ > kMaxSuperIndexEntries) return Fail(AviError::Limit, 0, "too many segments");
    const int64_t ixPos = pos_;
    const uint32_t n = uint32_t(segmentIndex_.size());
    std::vector<uint8_t> ix;
    try {
        ix.assign(32 + 8 * size_t(n), 0);
    } catch (const std::bad_alloc&) {
        return Fail(AviError::Memory, ENOMEM, "out of memory");
    }
    riff::PutU32(ix.data(), riff::FourCC("ix00"));
    riff::PutU32(ix.data() + 4, 24 + 8 * n);
    riff::PutU16(ix.data() + 8, 2);
    ix[10] = 0;
    ix[11] = 1; // index of chunks
    riff::PutU32(ix.data() + 12, n);
    riff::PutU32(ix.data() + 16, riff::FourCC("00dc"));
    riff::PutU64(ix.data() + 20, uint64_t(moviPos_));
    for (uint32_t i = 0; i < n; ++i) {
        const IndexEntry& e = segmentIndex_[i];
        riff::PutU32(ix.data() + 32 + 8 * i, e.offset + 8);
        riff::PutU32(ix.data() + 36 + 8 * i, e.size | (e.key ? 0u : 0x80000000u));
    }
    if (AviStatus s = Put(ix.data(), ix.size()); !s) return s;

    // The super index: the placeholder becomes "indx" and gains this segment's entry.
    uint8_t head[24] = {};
    riff::PutU32(head, riff::FourCC("indx"));
    riff::PutU32(head + 4, kSuperIndexRoom);
    riff::PutU16(head + 8, 4);
    head[10] = 0;
    head[11] = 0; // index of indexes
    riff::PutU32(head + 12, uint32_t(segments_));
    riff::PutU32(head + 16, riff::FourCC("00dc"));
    uint8_t entry[16];
    riff::PutU64(entry, uint64_t(ixPos));
    riff::PutU32(entry + 8, uint32_t(ix.size()));
    riff::PutU32(entry + 12, n);
    errno = 0;
    if (!WriteAt(superIndexPos_, head, sizeof head) ||
        !WriteAt(superIndexPos_ + 32 + 16 * int64_t(segments_ - 1), entry, sizeof entry))
        return IoFail("index write failed");
    return AviStatus::Success();
}

AviStatus AviWriter::WriteLegacyIndex() {
    AviStatus s = PutCode("idx1");
    if (s) s = PutU32(uint32_t(16 * segmentIndex_.size()));
    uint8_t e[16];
    for (size_t i = 0; s && i < segmentIndex_.size(); ++i) {
        riff::PutU32(e, riff::FourCC("00dc"));
        riff::PutU32(e + 4, segmentIndex_[i].key ? 0x10u : 0u);
        riff::PutU32(e + 8, segmentIndex_[i].offset);
        riff::PutU32(e + 12, segmentIndex_[i].size);
        s = Put(e, sizeof e);
    }
    return s;
}

AviStatus AviWriter::EndSegment(bool lastSegment) {
    const bool first = segments_ == 1;
    AviStatus s = WriteStandardIndex();
    if (s) s = PatchSize(moviSizePos_);
    if (s && first) {
        firstSegmentFrames_ = int64_t(segmentIndex_.size());
        s = WriteLegacyIndex();
        if (s && !lastSegment) s = PatchFrameCounts();
    }
    if (s) s = PatchSize(riffSizePos_);
    return s;
}

AviStatus AviWriter::PatchFrameCounts() {
    AviStatus s = PatchU32(strhLengthPos_, uint32_t(framesTotal_));
    if (s && firstSegmentFrames_ >= 0) s = PatchU32(avihFramesPos_, uint32_t(firstSegmentFrames_));
    return s;
}

AviStatus AviWriter::Close() {
    FreeEncoder();
    if (!IsOpen()) return AviStatus::Success();
    const AviStatus before = sticky_;
    sticky_ = AviStatus::Success(); // finish the file's structure even after a failed frame
    if (!before.Ok()) {
        // Forget the frame that failed halfway (and whatever of it reached the disk); the indexes
        // then describe only whole frames.
        segmentIndex_.resize(std::min(segmentIndex_.size(), committedIndex_));
        framesTotal_ = committedFrames_;
        (void)::ftruncate(fd_, off_t(afterLastFrame_));
    }
    pos_ = afterLastFrame_;
    AviStatus s = EndSegment(true);
    if (s) {
        uint8_t code[4];
        riff::PutU32(code, riff::FourCC("LIST"));
        errno = 0;
        if (!WriteAt(odmlPos_, code, 4)) s = IoFail("header patch failed");
    }
    if (s) s = PatchU32(odmlPos_ + 20, uint32_t(framesTotal_));
    if (s) s = PatchFrameCounts();
    if (!s) {
        // Not even the indexes fit. Leave the frames as a RIFF file without them (patches in place
        // need no space), which the program's reader and other players read frame by frame.
        sticky_ = AviStatus::Success();
        (void)::ftruncate(fd_, off_t(afterLastFrame_));
        pos_ = afterLastFrame_;
        (void)PatchOpenSizes();
        (void)PatchFrameCounts();
    }
    // Give back all the room claimed ahead that the indexes did not use, also what a claim that
    // failed halfway may have kept.
    if (claimLimit_ > 0) (void)GiveBackRoomPastEnd(fd_, pos_, std::max(claimLimit_, reservedEnd_));
    reservedEnd_ = 0;
    claimLimit_ = 0;
    claimedAhead_.store(0, std::memory_order_relaxed);
    errno = 0;
    std::FILE* f = file_.release();
    fd_ = -1;
    if (std::fclose(f) != 0 && s) s = IoFail("close failed");
    segmentIndex_.clear();
    segmentIndex_.shrink_to_fit();
    if (!before.Ok()) return before;
    return s;
}

} // namespace kst
