#include "recording/AviReader.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstring>
#include <filesystem>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "foundation/MorvLog.h"
#include "platform/SafeFiles.h"
#include "recording/AviWriter.h"

namespace kst {

namespace {

constexpr uint32_t kList = riff::FourCC("LIST");

// The rate the file states; 0 when it states none usable. The player decides the fallback (and
// logs it), so a file without a rate is never silently played at an invented one.
double SaneRate(double fps) { return (std::isfinite(fps) && fps > 0.0) ? fps : 0.0; }

bool SaneSize(int w, int h) { return w > 0 && h > 0 && w <= AviReader::kMaxDimension && h <= AviReader::kMaxDimension; }

} // namespace

bool AviReader::IsAviExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
    return ext == ".AVI";
}

AviReader::AviReader(const std::string& path) : path_(path) {
    isAvi_ = IsAviExtension(path);
    std::FILE* opened = nullptr;
    if (platform::FileResult r = platform::OpenRegularFile(path, kMaxFileBytes, &opened); r) {
        file_.reset(opened);
        fileSize_ = riff::FileSize(file_.get());
        if (fileSize_ >= 0) status_.file = 0;
    } else {
        openError_ = r.message();
        KST_LOG(0, "C614", "AVI reader: %s", openError_.c_str());
        return; // nothing else may open it either: a FIFO would block the decoder
    }
    if (status_.file == 0) {
        status_.header = ParseHeader();
        if (status_.header != 0) KST_LOG(0, "C612", "AVI reader: no program header in %s", path.c_str());
        // The program's own recordings are known by what they hold (the settings and the data
        // description), whatever their name ends in.
        if (status_.header == 0 && hasSettings_ && hasDataHeader_ && hasAvih_) isAvi_ = true;
        // Only the program's own recordings are decoded by this reader's own codec choice; FFmpeg
        // reads every other file by its own rules.
        if (status_.header == 0 && hasSettings_ && hasDataHeader_ && hasAvih_ && haveVideoHeader_) {
            if (typeRecovered_)
                KST_LOG(0, "C615",
                        "The stream header of %s gives the type \"%s\"; its format and its chunks are a video "
                        "stream's, which is read.",
                        path.c_str(), riff::FourCCText(candidate_.type).c_str());
            // A damaged codec field: the other one, or the first picture, names the decoder.
            if (const uint32_t decodes = ChooseHandler(); decodes != handler_) {
                KST_LOG(0, "C615", "The stream header of %s names the codec \"%s\"; its frames are decoded as \"%s\".",
                        path.c_str(), riff::FourCCText(handler_).c_str(), riff::FourCCText(decodes).c_str());
                handler_ = decodes;
            }
        }
        if (hasSuperIndex_ && !LoadStandardIndex(0)) hasSuperIndex_ = false;
        // A file of our own that was never closed: no super index, or no OpenDML header (which is
        // written last) while further segments were open.
        const bool ours = status_.header == 0 && isAvi_ && hasSettings_ && hasDataHeader_ && hasAvih_ &&
                          haveVideoHeader_;
        // A closed file whose header and indexes disagree on its frames was damaged: which count
        // is right only the frames themselves tell, so it is walked like a file cut short.
        if (ours && hasSuperIndex_ && dmlhFrames_ >= 0 && !CountsAgree() && Recover()) {
            KST_LOG(0, "C616",
                    "The header and the indexes of %s disagree on its frames; %lld complete frames and their data "
                    "were found by walking it.",
                    path.c_str(), static_cast<long long>(dmlhFrames_));
        } else if (ours && (!hasSuperIndex_ || dmlhFrames_ < 0) && Recover()) {
            KST_LOG(0, "C611",
                    "The recording %s was not closed (cut short); %lld complete frames and their data were recovered.",
                    path.c_str(), static_cast<long long>(dmlhFrames_));
            // Its writer died with disk space claimed past the end: that space goes back to the disk.
            (void)AviWriter::GiveBackRoomOfUnclosedFile(path);
        }
    }
    ownFile_ = HasFrameData() && hasAvih_ && haveVideoHeader_;
    if (ownFile_) {
        width_ = int(riff::GetU32(avih_ + 32));
        height_ = int(riff::GetU32(avih_ + 36));
        if (!SaneSize(width_, height_)) ownFile_ = false;
    }
    if (ownFile_) {
        const int64_t indexed = super_.empty() ? 0 : super_.back().first + super_.back().frames;
        totalFrames_ = std::clamp<int64_t>(dmlhFrames_, 0, indexed);
        frameRate_ = scale_ ? SaneRate(double(rate_) / double(scale_)) : 0.0;
        status_.decoder = OpenOwnDecoder();
    } else {
        width_ = height_ = 0;
        hasSuperIndex_ = false;
        status_.decoder = OpenForeignDecoder(path);
    }
    if (status_.decoder != 0) KST_LOG(0, "C613", "AVI reader: cannot decode %s", path.c_str());
}

AviReader::~AviReader() { CloseDecoder(); }

bool AviReader::HasFrameData() const { return isAvi_ && hasSuperIndex_ && hasSettings_ && hasDataHeader_; }

void AviReader::GetHeaderReserved(uint8_t out[16]) const { std::memcpy(out, avih_ + 40, 16); }

void AviReader::GetVersion(int32_t out[4]) const {
    for (int i = 0; i < 4; ++i) out[i] = int32_t(riff::GetU32(avih_ + 40 + 4 * i));
}

// ---------------------------------------------------------------- header

bool AviReader::ReadBlob(int64_t dataPos, uint32_t size, std::vector<uint8_t>& out) {
    if (size > kMaxBlobSize || int64_t(size) > fileSize_ - dataPos) return false;
    out.resize(size);
    return riff::SeekTo(file_.get(), dataPos) && riff::ReadExact(file_.get(), out.data(), size);
}

int AviReader::ParseHeader() {
    std::FILE* f = file_.get();
    uint8_t b[64];
    if (!riff::SeekTo(f, 0) || !riff::ReadExact(f, b, 12) || riff::GetU32(b) != riff::FourCC("RIFF") ||
        riff::GetU32(b + 8) != riff::FourCC("AVI "))
        return -1;
    // Open lists: where each ends, and where the chunk after it begins.
    struct Open {
        int64_t end;
        int64_t next;
    };
    // A recording cut short has a RIFF size of 0, or one past the end of the file: the file then
    // ends where its bytes end.
    riffSize_ = riff::GetU32(b + 4);
    const int64_t riffEnd = (riffSize_ < 4 || 8 + int64_t(riffSize_) > fileSize_) ? fileSize_ : 8 + int64_t(riffSize_);
    std::vector<Open> lists{{riffEnd, riffEnd}};
    int64_t pos = 12;
    int streams = 0;      // stream headers seen
    int formatOf = -1;    // the stream whose format ("strf") may come next
    for (;;) {
        while (!lists.empty() && pos + 8 > lists.back().end) {
            pos = std::max(pos, lists.back().next);
            lists.pop_back();
        }
        if (lists.empty()) return -1; // no "movi"
        if (!riff::SeekTo(f, pos) || !riff::ReadExact(f, b, 8)) return -1;
        const uint32_t code = riff::GetU32(b);
        const uint32_t size = riff::GetU32(b + 4);
        const int64_t data = pos + 8;
        const int64_t room = lists.back().end - data;
        if (code == kList && room >= 4) {
            // The frames' list: its size is 0 or short while the recording is open.
            if (!riff::ReadExact(f, b, 4)) return -1;
            if (riff::GetU32(b) == riff::FourCC("movi")) {
                firstMovi_ = data;
                if (size >= 4 && int64_t(size) <= room) moviEnd_ = data + size + (size & 1);
                if (!haveVideoHeader_) typeRecovered_ = ResolveVideoStream();
                return 0;
            }
        }
        // A chunk larger than what holds it, or a list too small for its type: inside a header list
        // the parse goes on after that list (a damaged size field loses that list's chunks, not the
        // file); at the top level nothing says where the next chunk begins.
        if (int64_t(size) > room || (code == kList && size < 4)) {
            if (lists.size() <= 1) return -1;
            pos = lists.back().next;
            lists.pop_back();
            continue;
        }
        int64_t next = data + size + (size & 1);
        if (code == kList) {
            if (lists.size() > 16) return -1;
            lists.push_back({data + size, next});
            pos = data + 4;
            continue;
        }
        if (code == riff::FourCC("avih")) {
            if (size < 56 || !riff::ReadExact(f, avih_, 56)) return -1;
            hasAvih_ = true;
        } else if (code == riff::FourCC("strh")) {
            const int number = streams++;
            formatOf = -1;
            if (size == 56 || size == 64) {
                if (!riff::ReadExact(f, b, size)) return -1;
                const uint32_t type = riff::GetU32(b);
                formatOf = number;
                if (!haveVideoHeader_ && (type == riff::FourCC("vids") || type == riff::FourCC("VIDS"))) {
                    haveVideoHeader_ = true;
                    videoStreamNumber_ = number;
                    handler_ = riff::GetU32(b + 4);
                    scale_ = riff::GetU32(b + 20);
                    rate_ = riff::GetU32(b + 24);
                } else if (!haveVideoHeader_ && (candidate_.number < 0 || !candidate_.pictureFormat)) {
                    candidate_ = {number, type, riff::GetU32(b + 4), riff::GetU32(b + 20), riff::GetU32(b + 24), 0,
                                  false};
                }
            }
        } else if (code == riff::FourCC("strf")) {
            // A picture's format (a bitmap header): its compression names the codec too, and it
            // tells a video stream whose header's type is damaged.
            if (formatOf >= 0 && size >= 40) {
                if (!riff::ReadExact(f, b, 40)) return -1;
                const uint32_t headerSize = riff::GetU32(b);
                const int32_t w = int32_t(riff::GetU32(b + 4)), h = int32_t(riff::GetU32(b + 8));
                const bool picture = headerSize >= 40 && headerSize <= size && riff::GetU16(b + 12) == 1 &&
                                     SaneSize(w, h == INT32_MIN ? 0 : std::abs(h));
                if (picture && haveVideoHeader_ && formatOf == videoStreamNumber_) {
                    formatCompression_ = riff::GetU32(b + 16);
                } else if (picture && formatOf == candidate_.number) {
                    candidate_.pictureFormat = true;
                    candidate_.compression = riff::GetU32(b + 16);
                }
            }
            formatOf = -1;
        } else if (code == riff::FourCC("dmlh")) {
            // Too short to hold the count: as if the file had none (it is then walked).
            if (size >= 4) {
                if (!riff::ReadExact(f, b, 4)) return -1;
                dmlhFrames_ = riff::GetU32(b);
            }
        } else if (code == riff::FourCC("indx")) {
            hasSuperIndex_ = ParseSuperIndex(data, size);
        } else if (code == riff::FourCC("QRSB") || code == riff::FourCC("QRLN")) {
            const bool settings = code == riff::FourCC("QRSB");
            std::vector<uint8_t>& blob = settings ? settings_ : dataHeader_;
            if (!ReadBlob(data, size, blob)) return -1;
            (settings ? hasSettings_ : hasDataHeader_) = true;
            // Older writers left odd blobs unpadded: take the pad byte only when it is there (no
            // chunk code begins with a zero byte).
            next = data + size;
            if (size & 1) {
                uint8_t pad = 1;
                if (riff::ReadExact(f, &pad, 1) && pad == 0) ++next;
            }
        } else if (size > kLargeChunk) {
            return 0;
        }
        pos = next;
    }
}

// The stream whose header's type is damaged is the video stream when its format is a picture's and
// the first of its chunks in "movi" is a video chunk ("NNdc" or "NNdb").
bool AviReader::ResolveVideoStream() {
    if (candidate_.number < 0 || candidate_.number > 99 || !candidate_.pictureFormat || firstMovi_ < 0) return false;
    const char tens = char('0' + candidate_.number / 10), ones = char('0' + candidate_.number % 10);
    const int64_t end = moviEnd_ > 0 ? moviEnd_ : fileSize_;
    int64_t p = firstMovi_ + 4;
    uint8_t h[8];
    for (int chunk = 0; chunk < 64 && p + 8 <= end; ++chunk) {
        if (!riff::SeekTo(file_.get(), p) || !riff::ReadExact(file_.get(), h, 8)) return false;
        const uint32_t size = riff::GetU32(h + 4);
        if (riff::GetU32(h) == kList) {
            p += 12; // into a "rec " list
            continue;
        }
        if (h[0] == tens && h[1] == ones) {
            if (h[2] != 'd' || (h[3] != 'c' && h[3] != 'b')) return false;
            haveVideoHeader_ = true;
            videoStreamNumber_ = candidate_.number;
            handler_ = candidate_.handler;
            scale_ = candidate_.scale;
            rate_ = candidate_.rate;
            formatCompression_ = candidate_.compression;
            return true;
        }
        p += 8 + int64_t(size) + (size & 1);
    }
    return false;
}

// Whether a decoder of that FourCC makes a picture of the file's size out of the first coded one.
bool AviReader::DecodesFirstPicture(uint32_t fourcc, std::span<const uint8_t> packet) {
    const AVCodecTag* const tags[] = {avformat_get_riff_video_tags(), nullptr};
    const AVCodecID id = av_codec_get_id(tags, fourcc);
    const AVCodec* codec = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(id);
    if (!codec || packet.empty()) return false;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    AVFrame* picture = av_frame_alloc();
    AVPacket* p = av_packet_alloc();
    const int w = int(riff::GetU32(avih_ + 32)), h = int(riff::GetU32(avih_ + 36));
    std::vector<uint8_t> bytes(packet.begin(), packet.end());
    bytes.resize(packet.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    bool decoded = false;
    if (c && picture && p) {
        c->width = w;
        c->height = h;
        c->codec_tag = fourcc;
        c->thread_count = 1;
        c->log_level_offset = AV_LOG_DEBUG; // a trial of the wrong codec is no error to report
        p->data = bytes.data();
        p->size = int(packet.size());
        p->flags = AV_PKT_FLAG_KEY;
        if (avcodec_open2(c, codec, nullptr) == 0 && avcodec_send_packet(c, p) == 0) {
            avcodec_send_packet(c, nullptr);
            decoded = avcodec_receive_frame(c, picture) == 0 && picture->width == w && picture->height == h;
        }
        p->data = nullptr;
        p->size = 0;
    }
    av_packet_free(&p);
    av_frame_free(&picture);
    avcodec_free_context(&c);
    return decoded;
}

// The FourCC whose decoder reads the frames. The stream header's handler and the stream format's
// compression both name the codec: where one of them is damaged the other serves, and where they
// name different codecs (or none) the first coded picture decides, the recorder's own codecs
// tried last. Without a picture to decide, the header's handler stays.
uint32_t AviReader::ChooseHandler() {
    const AVCodecTag* const tags[] = {avformat_get_riff_video_tags(), nullptr};
    const auto decodable = [&](uint32_t fourcc) {
        const AVCodecID id = av_codec_get_id(tags, fourcc);
        return id != AV_CODEC_ID_NONE && avcodec_find_decoder(id) != nullptr ? id : AV_CODEC_ID_NONE;
    };
    const AVCodecID stated = decodable(handler_), format = decodable(formatCompression_);
    if (stated != AV_CODEC_ID_NONE && (format == AV_CODEC_ID_NONE || format == stated)) return handler_;
    if (stated == AV_CODEC_ID_NONE && format != AV_CODEC_ID_NONE) return formatCompression_;
    // The first coded picture of the video stream in "movi".
    std::vector<uint8_t> packet;
    const int n = videoStreamNumber_;
    const int64_t end = moviEnd_ > 0 ? moviEnd_ : fileSize_;
    int64_t p = firstMovi_ < 0 ? end : firstMovi_ + 4;
    uint8_t h[8];
    for (int chunk = 0; chunk < 64 && p + 8 <= end && n <= 99; ++chunk) {
        if (!riff::SeekTo(file_.get(), p) || !riff::ReadExact(file_.get(), h, 8)) break;
        const uint32_t size = riff::GetU32(h + 4);
        if (riff::GetU32(h) == kList) {
            p += 12;
            continue;
        }
        if (h[0] == '0' + n / 10 && h[1] == '0' + n % 10 && h[2] == 'd' && size > 0) {
            if (size > kMaxPacketSize || int64_t(size) > end - p - 8) break;
            packet.resize(size);
            if (!riff::ReadExact(file_.get(), packet.data(), size)) packet.clear();
            break;
        }
        p += 8 + int64_t(size) + (size & 1);
    }
    const uint32_t tries[] = {handler_, formatCompression_, riff::FourCC("FMP4"), riff::FourCC("mpg2")};
    for (size_t i = 0; i < std::size(tries); ++i) {
        if (i >= 2 && (stated != AV_CODEC_ID_NONE || format != AV_CODEC_ID_NONE)) break;
        if (DecodesFirstPicture(tries[i], packet)) return tries[i];
    }
    return handler_;
}

bool AviReader::ParseSuperIndex(int64_t dataPos, uint32_t size) {
    std::FILE* f = file_.get();
    uint8_t h[24];
    if (size < 24 || !riff::SeekTo(f, dataPos) || !riff::ReadExact(f, h, 24)) return false;
    const uint32_t inUse = riff::GetU32(h + 4);
    if (riff::GetU16(h) != 4 || h[3] != 0 || inUse == 0 || inUse > (size - 24) / 16) return false;
    std::vector<uint8_t> raw(size_t(inUse) * 16);
    if (!riff::ReadExact(f, raw.data(), raw.size())) return false;
    super_.clear();
    int64_t first = 0;
    for (uint32_t i = 0; i < inUse; ++i) {
        const uint8_t* e = &raw[16 * size_t(i)];
        SuperEntry s{riff::GetU64(e), riff::GetU32(e + 8), riff::GetU32(e + 12), first};
        if (s.offset > uint64_t(fileSize_) || s.size > uint64_t(fileSize_) - s.offset || s.frames > (1u << 30))
            return false;
        first += s.frames;
        super_.push_back(s);
    }
    return true;
}

// Whether the frame counts agree: the OpenDML header's total with the super index's sum, and each
// segment's count in the super index with the one its standard index gives.
bool AviReader::CountsAgree() {
    int64_t sum = 0;
    for (const SuperEntry& s : super_) {
        uint8_t h[32];
        if (s.size < 32 || !riff::SeekTo(file_.get(), int64_t(s.offset)) || !riff::ReadExact(file_.get(), h, 32) ||
            riff::GetU32(h + 12) != s.frames)
            return false;
        sum += s.frames;
    }
    return sum == dmlhFrames_;
}

bool AviReader::LoadStandardIndex(int i) {
    if (i == loadedIndex_) return true;
    if (i < 0 || i >= int(super_.size())) return false;
    std::FILE* f = file_.get();
    const SuperEntry& s = super_[size_t(i)];
    uint8_t h[32];
    loadedIndex_ = -1;
    indexEntries_.clear();
    if (s.memory >= 0) {
        const WalkedSegment& w = walked_[size_t(s.memory)];
        indexBase_ = w.base;
        indexEntries_ = w.entries;
        entryChecked_.assign(indexEntries_.size(), 1);
        loadedIndex_ = i;
        return true;
    }
    if (s.size < 32 || !riff::SeekTo(f, int64_t(s.offset)) || !riff::ReadExact(f, h, 32)) return false;
    const uint32_t chunkSize = riff::GetU32(h + 4);
    const uint32_t n = riff::GetU32(h + 12);
    if (riff::GetU16(h + 8) != 2 || h[11] != 1 || chunkSize < 24 || chunkSize > s.size - 8 ||
        n > (chunkSize - 24) / 8)
        return false;
    // The base offset is not trusted here: each entry is compared with the chunk it points at.
    indexBase_ = riff::GetU64(h + 20);
    std::vector<uint8_t> raw(size_t(n) * 8);
    if (!riff::ReadExact(f, raw.data(), raw.size())) return false;
    indexEntries_.resize(n);
    entryChecked_.assign(n, 0);
    for (uint32_t k = 0; k < n; ++k) indexEntries_[k] = riff::GetU64(&raw[8 * size_t(k)]);
    loadedIndex_ = i;
    return true;
}

// Where a segment's RIFF ends: its size when that is plausible and up to date (the end of the file
// or the next segment follows), else the end of the file.
int64_t AviReader::SegmentEnd(int64_t riffPos, uint32_t riffSize) {
    const int64_t end = riffPos + 8 + int64_t(riffSize) + (riffSize & 1);
    if (riffSize < 4 || end - (riffSize & 1) > fileSize_) return fileSize_;
    if (end >= fileSize_) return fileSize_;
    uint8_t b[4];
    if (!riff::SeekTo(file_.get(), end) || !riff::ReadExact(file_.get(), b, 4)) return fileSize_;
    return riff::GetU32(b) == riff::FourCC("RIFF") ? end : fileSize_;
}

// Whether a coded picture starts a group (an intra picture): the picture header's coding type of
// MPEG-4 Part 2 (VOP) or MPEG-2; pictures of other codecs are taken as intra.
bool AviReader::IsKeyPicture(int64_t dataPos, uint32_t size) {
    if (size == 0) return false;
    const uint32_t h = handler_ | 0x20202020u; // lower case
    const bool mpeg4 = h == riff::FourCC("fmp4") || h == riff::FourCC("xvid") || h == riff::FourCC("divx") ||
                       h == riff::FourCC("dx50") || h == riff::FourCC("mp4v") || h == riff::FourCC("ffp4");
    const bool mpeg2 = h == riff::FourCC("mpg2");
    if (!mpeg4 && !mpeg2) return true;
    uint8_t b[512];
    const size_t n = std::min<size_t>(size, sizeof b);
    if (!riff::SeekTo(file_.get(), dataPos) || !riff::ReadExact(file_.get(), b, n)) return false;
    for (size_t i = 0; i + 5 < n; ++i) {
        if (b[i] != 0 || b[i + 1] != 0 || b[i + 2] != 1) continue;
        if (mpeg4 && b[i + 3] == 0xB6) return (b[i + 4] >> 6) == 0;
        if (mpeg2 && b[i + 3] == 0x00) return ((b[i + 5] >> 3) & 7) == 1;
    }
    return false;
}

// The frames of every segment as its "movi" list holds them, each a video chunk followed by its
// data chunk, up to the first that is not whole (RIFF sizes notwithstanding: a file cut short has
// them out of date). A segment that does not end where its index begins ends the walk.
std::vector<AviReader::WalkedSegment> AviReader::WalkSegments() {
    std::FILE* f = file_.get();
    std::vector<WalkedSegment> segments;
    if (firstMovi_ < 0) return segments;
    int64_t total = 0;
    int64_t riffPos = 0;
    uint32_t riffSize = riffSize_;
    int64_t movi = firstMovi_;
    for (int segment = 0; segment < 100000; ++segment) {
        const int64_t end = SegmentEnd(riffPos, riffSize);
        WalkedSegment w{uint64_t(movi), {}};
        int64_t p = movi + 4;
        uint8_t h[8];
        bool whole = true; // the segment's frames end where its index begins (it was closed)
        for (;;) {
            if (p + 8 > end || !riff::SeekTo(f, p) || !riff::ReadExact(f, h, 8)) {
                whole = false;
                break;
            }
            const uint32_t id = riff::GetU32(h);
            const uint32_t size = riff::GetU32(h + 4);
            if (id != riff::FourCC("00dc")) break;
            const int64_t q = p + 8 + int64_t(size) + (size & 1);
            if (size > kMaxPacketSize || q + 8 > end || !riff::SeekTo(f, q) || !riff::ReadExact(f, h, 8) ||
                riff::GetU32(h) != riff::FourCC("01qr")) {
                whole = false;
                break;
            }
            const uint32_t dataSize = riff::GetU32(h + 4);
            const int64_t next = q + 8 + int64_t(dataSize) + (dataSize & 1);
            if (q + 8 + int64_t(dataSize) > end) {
                whole = false;
                break;
            }
            if (p + 8 - movi > int64_t(UINT32_MAX)) break; // beyond what a segment's index can hold
            const bool key = w.entries.empty() && total == 0 ? true : IsKeyPicture(p + 8, size);
            w.entries.push_back(uint64_t(uint32_t(p + 8 - movi)) | uint64_t(size | (key ? 0u : 0x80000000u)) << 32);
            p = next;
        }
        total += int64_t(w.entries.size());
        segments.push_back(std::move(w));
        // The next segment: "RIFF" size "AVIX" "LIST" size "movi".
        if (!whole || end >= fileSize_) break;
        uint8_t r[24];
        if (!riff::SeekTo(f, end) || !riff::ReadExact(f, r, 24) || riff::GetU32(r) != riff::FourCC("RIFF") ||
            riff::GetU32(r + 8) != riff::FourCC("AVIX") || riff::GetU32(r + 12) != kList ||
            riff::GetU32(r + 20) != riff::FourCC("movi"))
            break;
        riffPos = end;
        riffSize = riff::GetU32(r + 4);
        movi = end + 20;
    }
    return segments;
}

bool AviReader::Recover() {
    if (firstMovi_ < 0) return false;
    std::vector<WalkedSegment> segments = WalkSegments();
    super_.clear();
    walked_.clear();
    int64_t total = 0;
    for (size_t i = 0; i < segments.size(); ++i) {
        const uint32_t frames = uint32_t(segments[i].entries.size());
        if (frames == 0 && i > 0) continue;
        super_.push_back(SuperEntry{0, 0, frames, total, int(walked_.size())});
        walked_.push_back(std::move(segments[i]));
        total += frames;
    }
    loadedIndex_ = -1;
    hasSuperIndex_ = true;
    recovered_ = true;
    dmlhFrames_ = total;
    return true;
}

bool AviReader::LocateFrame(int64_t n, FrameLocation& loc) {
    if (n < 0 || n >= totalFrames_) return false;
    const auto it = std::upper_bound(super_.begin(), super_.end(), n,
                                     [](int64_t v, const SuperEntry& s) { return v < s.first + s.frames; });
    if (it == super_.end()) return false;
    const size_t segment = size_t(it - super_.begin());
    const uint64_t k = uint64_t(n - it->first);
    if (LoadStandardIndex(int(segment)) && IndexedLocation(k, loc)) return true;
    // An index entry that points at no chunk of its frame: the frame where the walk finds it.
    return it->memory < 0 && WalkedLocation(segment, k, loc);
}

// Entry k of the loaded index, when the chunk it points at is there: a video chunk of the stream
// with the entry's size. A damaged base offset or entry fails this and nothing else.
bool AviReader::IndexedLocation(uint64_t k, FrameLocation& loc) {
    if (k >= indexEntries_.size()) return false;
    const uint32_t offset = uint32_t(indexEntries_[k]);
    const uint32_t size = uint32_t(indexEntries_[k] >> 32);
    const uint64_t pos = indexBase_ + offset;
    loc.dataPos = int64_t(pos);
    loc.size = size & 0x7FFFFFFFu;
    loc.key = !(size & 0x80000000u);
    if (pos < indexBase_ || pos < 8 || pos > uint64_t(fileSize_) || loc.size > kMaxPacketSize ||
        int64_t(loc.size) > fileSize_ - loc.dataPos)
        return false;
    if (super_[size_t(loadedIndex_)].memory >= 0) return true; // found by walking: the chunks themselves
    uint8_t& checked = entryChecked_[k];
    if (checked == 0) {
        uint8_t h[8];
        const int n = videoStreamNumber_;
        const bool there = riff::SeekTo(file_.get(), loc.dataPos - 8) && riff::ReadExact(file_.get(), h, 8) &&
                           h[0] == '0' + n / 10 && h[1] == '0' + n % 10 && h[2] == 'd' &&
                           (h[3] == 'c' || h[3] == 'b') && riff::GetU32(h + 4) == loc.size;
        checked = there ? 1 : 2;
    }
    return checked == 1;
}

bool AviReader::WalkedLocation(size_t segment, uint64_t k, FrameLocation& loc) {
    if (!fallbackWalked_) {
        fallbackWalked_ = true;
        fallback_ = WalkSegments();
    }
    if (segment >= fallback_.size() || k >= fallback_[segment].entries.size()) return false;
    const WalkedSegment& w = fallback_[segment];
    const uint32_t size = uint32_t(w.entries[k] >> 32);
    loc.dataPos = int64_t(w.base + uint32_t(w.entries[k]));
    loc.size = size & 0x7FFFFFFFu;
    loc.key = !(size & 0x80000000u);
    if (!fallbackLogged_) {
        fallbackLogged_ = true;
        KST_LOG(0, "C619", "The index of %s does not point at all its frames; they are read where its frame lists hold them.",
                path_.c_str());
    }
    return true;
}

int AviReader::ReadDataChunk(const FrameLocation& loc, std::span<uint8_t> data, int64_t* dataSize) {
    if (dataSize) *dataSize = 0;
    // The "01qr" chunk directly follows the video chunk and its pad byte.
    const int64_t d = loc.dataPos + loc.size + (loc.size & 1) + 8;
    uint8_t b[4];
    if (d > fileSize_ || !riff::SeekTo(file_.get(), d - 4) || !riff::ReadExact(file_.get(), b, 4)) return -1;
    const uint32_t stored = riff::GetU32(b);
    if (int64_t(stored) > fileSize_ - d) return -1;
    const size_t n = std::min<size_t>(stored, data.size());
    if (n && !riff::ReadExact(file_.get(), data.data(), n)) return -1;
    if (dataSize) *dataSize = int64_t(n);
    return 0;
}

// ---------------------------------------------------------------- decoders

int AviReader::OpenOwnDecoder() {
    const AVCodecTag* const tags[] = {avformat_get_riff_video_tags(), nullptr};
    const AVCodecID id = av_codec_get_id(tags, handler_);
    const AVCodec* codec = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(id);
    if (!codec) return -1;
    codec_ = avcodec_alloc_context3(codec);
    picture_ = av_frame_alloc();
    lastPicture_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!codec_ || !picture_ || !lastPicture_ || !packet_) return -1;
    codec_->width = width_;
    codec_->height = height_;
    codec_->codec_tag = handler_;
    codec_->thread_count = 1; // no frame threading: a picture comes out for the packet that holds it
    return avcodec_open2(codec_, codec, nullptr) < 0 ? -1 : 0;
}

int AviReader::OpenForeignDecoder(const std::string& path) {
    if (avformat_open_input(&input_, path.c_str(), nullptr, nullptr) < 0) return -1;
    if (avformat_find_stream_info(input_, nullptr) < 0) return -1;
    for (unsigned i = 0; i < input_->nb_streams; ++i)
        if (input_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            videoStream_ = int(i);
            break;
        }
    if (videoStream_ < 0) return -1;
    const AVStream* st = input_->streams[videoStream_];
    width_ = st->codecpar->width;
    height_ = st->codecpar->height;
    if (!SaneSize(width_, height_)) {
        width_ = height_ = 0;
        return -1;
    }
    totalFrames_ = std::max<int64_t>(st->nb_frames, 0);
    if (totalFrames_ == 0 && st->duration > 0 && st->time_base.den > 0 && st->r_frame_rate.den > 0)
        totalFrames_ = int64_t(av_rescale_q(st->duration, st->time_base, av_inv_q(st->r_frame_rate)));
    // A header may state any count (a length of 0xFFFFFFFF): an AVI of one RIFF holds the video
    // chunks its "movi" list holds (counted, the empty chunks of dropped frames too); a file cut
    // short still promises its header's frames (those missing are lost), bounded by what its bytes
    // can hold, every frame taking a chunk header of 8 bytes at least.
    const int64_t stated = totalFrames_;
    const bool cut = firstMovi_ >= 0 && 8 + int64_t(riffSize_) > fileSize_;
    bool moreRiffs = false;
    if (firstMovi_ >= 0 && !cut && 8 + int64_t(riffSize_) + 4 <= fileSize_) {
        uint8_t code[4];
        moreRiffs = riff::SeekTo(file_.get(), 8 + int64_t(riffSize_) + (riffSize_ & 1)) &&
                    riff::ReadExact(file_.get(), code, 4) && riff::GetU32(code) == riff::FourCC("RIFF");
    }
    if (firstMovi_ >= 0 && moviEnd_ > 0 && !cut && !moreRiffs)
        totalFrames_ = std::min(totalFrames_, CountVideoChunks(videoStream_));
    totalFrames_ = std::min<int64_t>(totalFrames_, fileSize_ / 8);
    // Only where nothing counted the frames does the decoder's end of input tell how many there are.
    countUnconfirmed_ = !cut && (firstMovi_ < 0 || moviEnd_ <= 0 || moreRiffs);
    if (totalFrames_ < stated)
        KST_LOG(0, "C617", "AVI reader: %s states %lld frames but holds at most %lld", path.c_str(),
                static_cast<long long>(stated), static_cast<long long>(totalFrames_));
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return -1;
    codec_ = avcodec_alloc_context3(codec);
    picture_ = av_frame_alloc();
    lastPicture_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!codec_ || !picture_ || !lastPicture_ || !packet_) return -1;
    if (avcodec_parameters_to_context(codec_, st->codecpar) < 0 || avcodec_open2(codec_, codec, nullptr) < 0)
        return -1;
    const AVRational r = (st->avg_frame_rate.num && st->avg_frame_rate.den) ? st->avg_frame_rate : st->r_frame_rate;
    frameRate_ = r.den ? SaneRate(av_q2d(r)) : 0.0;
    return 0;
}

// The video chunks ("NNdc", "NNdb" of stream NN) in the first "movi" list and the "rec " lists in
// it: the frames an AVI without an index holds. Every step moves on by a chunk header at least.
int64_t AviReader::CountVideoChunks(int stream) {
    if (stream < 0 || stream > 99) return 0;
    const char tens = char('0' + stream / 10), ones = char('0' + stream % 10);
    const int64_t end = moviEnd_ > 0 ? moviEnd_ : fileSize_;
    int64_t count = 0;
    int64_t p = firstMovi_ + 4;
    uint8_t h[12];
    while (p + 8 <= end && riff::SeekTo(file_.get(), p) && riff::ReadExact(file_.get(), h, 8)) {
        const uint32_t size = riff::GetU32(h + 4);
        if (riff::GetU32(h) == kList) {
            p += 12; // into the "rec " list
            continue;
        }
        if (h[0] == tens && h[1] == ones && h[2] == 'd' && (h[3] == 'c' || h[3] == 'b')) ++count;
        p += 8 + int64_t(size) + (size & 1);
    }
    return count;
}

void AviReader::CloseDecoder() {
    av_frame_free(&picture_);
    av_frame_free(&lastPicture_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    if (input_) avformat_close_input(&input_);
}

bool AviReader::UseEngineLayout() {
    if (width_ <= 0 || width_ % kVectorRun != 0) return false;
    bytesPerPixel_ = 4;
    return true;
}

namespace {
// The converter fills the fourth byte of its 4-byte layout with 255; the engine's frames carry 0
// there (the blend and the recorder take the word as it stands).
void ClearFourthBytes(uint8_t* p, size_t pixels) {
    const __m128i keep = _mm_set1_epi32(0x00FFFFFF);
    size_t i = 0;
    for (; i + 4 <= pixels; i += 4) {
        auto* v = reinterpret_cast<__m128i*>(p + 4 * i);
        _mm_storeu_si128(v, _mm_and_si128(_mm_loadu_si128(v), keep));
    }
    for (; i < pixels; ++i) p[4 * i + 3] = 0;
}
} // namespace

DecodedPicture::DecodedPicture() : frame_(av_frame_alloc()) {}
DecodedPicture::~DecodedPicture() { av_frame_free(&frame_); }
bool DecodedPicture::Empty() const { return frame_ == nullptr || frame_->data[0] == nullptr; }
void DecodedPicture::Clear() {
    if (frame_) av_frame_unref(frame_);
}

PictureConverter::~PictureConverter() {
    if (sws_) sws_freeContext(sws_);
}

int PictureConverter::Convert(const AVFrame* picture, std::span<uint8_t> bgr, int width, int height,
                              int bytesPerPixel) {
    if (!SaneSize(width, height) || (bytesPerPixel != 3 && bytesPerPixel != 4)) return -1;
    const size_t bytes = size_t(width) * size_t(height) * size_t(bytesPerPixel);
    if (bgr.size() < bytes || !SaneSize(picture->width, picture->height)) return -1;
    const bool four = bytesPerPixel == 4;
    // The most common decoded format (4:2:0, limited range) goes to the 4-byte layout with a plane
    // of zeros as its alpha: the converter then writes the fourth byte as 0 itself, the same
    // colours, and no second pass over the picture is needed.
    const bool zeroAlpha = four && picture->format == AV_PIX_FMT_YUV420P;
    const int from = zeroAlpha ? AV_PIX_FMT_YUVA420P : picture->format;
    // The converter is kept while the pictures keep their size and format. (Asked to compare its
    // settings itself, the library builds it anew for every picture of several formats, the full
    // range ones among them and those given in the 4-byte layout, at the cost of a conversion.)
    const SwsKey key{picture->width, picture->height, from, bytesPerPixel};
    if (!sws_ || !(key == swsKey_)) {
        if (sws_) sws_freeContext(sws_);
        const AVPixelFormat to = !four ? AV_PIX_FMT_BGR24 : zeroAlpha ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR0;
        sws_ = sws_getContext(picture->width, picture->height, AVPixelFormat(from), width, height, to, SWS_POINT,
                              nullptr, nullptr, nullptr);
        swsKey_ = key;
    }
    if (!sws_) return -1;
    // The converter's vector steps write whole runs of 16 pixels: a row of another width (of the
    // planar formats with 4:2:0 and 4:2:2 colours) has up to 8 pixels written past its end, past
    // the picture's end on the last row. Such pictures are converted into a buffer with room for
    // them, then copied.
    uint8_t* out = bgr.data();
    if (width % AviReader::kVectorRun != 0) {
        converted_.resize(bytes + AviReader::kVectorRun * 4);
        out = converted_.data();
    }
    uint8_t* dst[4] = {out, nullptr, nullptr, nullptr};
    const int dstStride[4] = {width * bytesPerPixel, 0, 0, 0};
    const uint8_t* src[4] = {picture->data[0], picture->data[1], picture->data[2], picture->data[3]};
    int srcStride[4] = {picture->linesize[0], picture->linesize[1], picture->linesize[2], picture->linesize[3]};
    if (zeroAlpha) {
        zeroPlane_.resize(size_t(picture->width) * size_t(picture->height));
        src[3] = zeroPlane_.data();
        srcStride[3] = picture->width;
    }
    if (sws_scale(sws_, src, srcStride, 0, picture->height, dst, dstStride) != height) return -1;
    if (out != bgr.data()) std::memcpy(bgr.data(), out, bytes);
    if (four && !zeroAlpha) ClearFourthBytes(bgr.data(), size_t(width) * size_t(height));
    return 0;
}

int AviReader::Convert(const AVFrame* picture, std::span<uint8_t> bgr) {
    if (deliverTo_ != nullptr) {
        // Left for the caller's converter: the checks a conversion makes of the picture itself.
        if (!SaneSize(picture->width, picture->height)) return -1;
        deliverTo_->Clear();
        return av_frame_ref(deliverTo_->Get(), picture) < 0 ? -1 : 0;
    }
    return converter_.Convert(picture, bgr, width_, height_, bytesPerPixel_);
}

// Feeds frame f's packet; keeps every picture that comes out and notes whether the target's did.
int AviReader::SendOwnPacket(int64_t f, const FrameLocation& loc, bool& gotTarget, int64_t target) {
    if (loc.size > 0) {
        packetData_.assign(size_t(loc.size) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        if (!riff::SeekTo(file_.get(), loc.dataPos) || !riff::ReadExact(file_.get(), packetData_.data(), loc.size))
            return -1;
        av_packet_unref(packet_);
        packet_->data = packetData_.data();
        packet_->size = int(loc.size);
        packet_->pts = f;
        packet_->flags = loc.key ? AV_PKT_FLAG_KEY : 0;
        const int r = avcodec_send_packet(codec_, packet_);
        packet_->data = nullptr;
        packet_->size = 0;
        if (r < 0 && r != AVERROR_INVALIDDATA) return -1;
    }
    while (avcodec_receive_frame(codec_, picture_) == 0) {
        if (picture_->pts == target) gotTarget = true;
        av_frame_unref(lastPicture_);
        av_frame_move_ref(lastPicture_, picture_);
    }
    // A frame stored as an empty chunk repeats the picture before it.
    if (loc.size == 0 && f == target && lastPicture_->data[0]) gotTarget = true;
    return 0;
}

int AviReader::DecodeOwn(int64_t n, std::span<uint8_t> bgr) {
    if (!codec_ || status_.decoder != 0) return -1;
    if (!Fits(bgr)) return -1;
    FrameLocation loc{};
    if (!LocateFrame(n, loc)) return -1;
    // The key frame at or before n; a segment may begin with a frame that depends on the last one.
    int64_t key = n;
    for (FrameLocation k = loc; !k.key && key > 0 && n - key < kMaxKeySearch;) {
        --key;
        if (!LocateFrame(key, k)) return -1;
    }
    int64_t start = key;
    if (decodedUpTo_ >= key && decodedUpTo_ < n) {
        start = decodedUpTo_ + 1; // the pictures since the key frame are already in the decoder
    } else {
        avcodec_flush_buffers(codec_);
        av_frame_unref(lastPicture_);
    }
    bool got = false;
    for (int64_t f = start; f <= n; ++f) {
        FrameLocation fl{};
        if (!LocateFrame(f, fl) || SendOwnPacket(f, fl, got, n) != 0) {
            decodedUpTo_ = -1;
            return -1;
        }
        decodedUpTo_ = f;
    }
    if (!got) {
        // A decoder that holds pictures back gives them up when drained; it then starts afresh.
        avcodec_send_packet(codec_, nullptr);
        while (avcodec_receive_frame(codec_, picture_) == 0) {
            if (picture_->pts == n) got = true;
            av_frame_unref(lastPicture_);
            av_frame_move_ref(lastPicture_, picture_);
            if (got) break;
        }
        avcodec_flush_buffers(codec_);
        decodedUpTo_ = -1;
    }
    if (!got || !lastPicture_->data[0]) return -1;
    return Convert(lastPicture_, bgr);
}

// The next picture out of the decoder in presentation order (into picture_, not yet converted),
// with its index in the file (from its time stamp; the next index in order when it carries none).
// 1 at the end.
int AviReader::ReceiveForeign(int64_t& index) {
    for (;;) {
        const int r = avcodec_receive_frame(codec_, picture_);
        if (r == 0) {
            const int64_t stamp = picture_->best_effort_timestamp;
            index = foreignNext_;
            const AVStream* st = input_->streams[videoStream_];
            const AVRational rate = st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 ? st->avg_frame_rate
                                                                                            : st->r_frame_rate;
            if (stamp != AV_NOPTS_VALUE && rate.num > 0 && rate.den > 0 && st->time_base.num > 0) {
                if (foreignFirstStamp_ == INT64_MIN) foreignFirstStamp_ = stamp;
                index = av_rescale_q_rnd(stamp - foreignFirstStamp_, st->time_base, av_inv_q(rate),
                                         AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
            }
            return 0;
        }
        if (r == AVERROR_EOF) return 1;
        if (r != AVERROR(EAGAIN)) return -1;
        if (inputEnded_) return 1;
        if (av_read_frame(input_, packet_) < 0) {
            inputEnded_ = true;
            avcodec_send_packet(codec_, nullptr); // drain the pictures still held
            continue;
        }
        // An empty packet (a dropped frame's empty chunk) would end the decoder's input: the gap
        // shows in the next picture's time stamp instead.
        if (packet_->stream_index == videoStream_ && packet_->size > 0) {
            const int s = avcodec_send_packet(codec_, packet_);
            if (s < 0 && s != AVERROR_INVALIDDATA && s != AVERROR(EAGAIN)) {
                av_packet_unref(packet_);
                return -1;
            }
        }
        av_packet_unref(packet_);
    }
}

// The decoder's pictures are kept as they come (picture_ the one decoded ahead of its index,
// lastPicture_ the one given last) and converted only into the frame asked for: a gap gives the
// last picture again, converted again to the same bytes.
int AviReader::DecodeForeign(std::span<uint8_t> bgr) {
    if (!codec_ || !input_ || status_.decoder != 0) return -1;
    if (!Fits(bgr)) return -1;
    for (;;) {
        if (foreignPendingIndex_ >= 0) {
            // A picture decoded ahead: the frames up to it repeat the last one given.
            const bool hasLast = lastPicture_->data[0] != nullptr;
            const bool givePending = foreignPendingIndex_ <= foreignNext_ || !hasLast;
            const int c = Convert(givePending ? picture_ : lastPicture_, bgr);
            if (givePending) {
                // A picture that cannot be converted is passed over; the last one given stays.
                if (c == 0) {
                    av_frame_unref(lastPicture_);
                    av_frame_move_ref(lastPicture_, picture_);
                }
                av_frame_unref(picture_);
                foreignPendingIndex_ = -1;
            }
            if (c != 0) return c;
            ++foreignNext_;
            return 0;
        }
        int64_t index = 0;
        const int r = ReceiveForeign(index);
        if (r > 0 && foreignNext_ < totalFrames_ && countUnconfirmed_) {
            // A file without an index ends before the frames its header states: it holds those
            // given so far (frames an index lists and that do not come are frames lost).
            KST_LOG(0, "C617", "AVI reader: the file ends after %lld of the %lld frames it states",
                    static_cast<long long>(foreignNext_), static_cast<long long>(totalFrames_));
            totalFrames_ = foreignNext_;
        }
        if (r != 0) return r;
        // A picture of an index already given (time stamps running backwards) is passed over.
        if (index < foreignNext_ && lastPicture_->data[0] != nullptr) {
            av_frame_unref(picture_);
            continue;
        }
        foreignPendingIndex_ = index;
    }
}

// ---------------------------------------------------------------- frame operations

int AviReader::ReadFrame(std::span<uint8_t> bgr, std::span<uint8_t> data, int64_t* dataSize, int64_t n) {
    if (dataSize) *dataSize = 0;
    if (!ownFile_) return DecodeForeign(bgr);
    if (n < 0 || n >= totalFrames_) return 1;
    cursor_ = n + 1; // a frame that cannot be read is passed over by the reads in order
    const int r = DecodeOwn(n, bgr);
    if (r != 0) return r;
    FrameLocation loc{};
    return LocateFrame(n, loc) ? ReadDataChunk(loc, data, dataSize) : -1;
}

int AviReader::ReadFrameData(std::span<uint8_t> data, int64_t* dataSize, int64_t n) {
    if (dataSize) *dataSize = 0;
    if (!ownFile_ || n < 0 || n >= totalFrames_) return 1;
    FrameLocation loc{};
    cursor_ = n + 1;
    if (!LocateFrame(n, loc)) return -1;
    return ReadDataChunk(loc, data, dataSize);
}

int AviReader::DecodeNextFrameWithData(std::span<uint8_t> bgr, std::span<uint8_t> data, int64_t* dataSize) {
    if (dataSize) *dataSize = 0;
    if (!ownFile_) return DecodeForeign(bgr);
    if (cursor_ >= totalFrames_) return 1;
    return ReadFrame(bgr, data, dataSize, cursor_);
}

int AviReader::ReadNextFrameData(std::span<uint8_t> data, int64_t* dataSize) {
    return ReadFrameData(data, dataSize, cursor_);
}

int AviReader::DecodeNextFrameSkipData(std::span<uint8_t> bgr) { return DecodeNextFrameWithData(bgr, {}, nullptr); }

int AviReader::DecodeNextFrame(std::span<uint8_t> bgr) { return DecodeNextFrameWithData(bgr, {}, nullptr); }

namespace {
// Sets the reader's target of unconverted pictures for one read.
struct Delivering {
    DecodedPicture*& slot;
    Delivering(DecodedPicture*& s, DecodedPicture& p) : slot(s) { slot = &p; }
    ~Delivering() { slot = nullptr; }
};
} // namespace

int AviReader::ReadPicture(DecodedPicture& picture, std::span<uint8_t> data, int64_t* dataSize, int64_t n) {
    if (picture.Get() == nullptr) return -1;
    Delivering d(deliverTo_, picture);
    return ReadFrame({}, data, dataSize, n);
}

int AviReader::DecodeNextPicture(DecodedPicture& picture) {
    if (picture.Get() == nullptr) return -1;
    Delivering d(deliverTo_, picture);
    return DecodeNextFrame({});
}

} // namespace kst
