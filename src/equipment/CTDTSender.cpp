/*
 * Sends tracking frames as fixed-length UDP datagrams to a host found by name. PrepareLayout sizes
 * the packets and allocates a ring of them, Fill3D refreshes the 3D coordinates, BuildPacket
 * writes one frame into the next slot, and SendPending empties the ring in order. Connect and
 * Disconnect open and close the socket and mark the start and end of the link with control words.
 * packetLock_ guards the ring, layout, address and socket; it is a std::mutex, so code that
 * already holds it must use SendPendingLocked and not SendPending.
 */
#include "equipment/CTDTSender.h"

#include <arpa/inet.h>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ifaddrs.h>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <unistd.h>

#include "foundation/MorvLog.h"
#include "platform/CLocale.h"
#include "platform/SafeFiles.h"

namespace kst {

namespace {

// Stands in each coordinate of a 3D point that is not valid, and fills the 3D values until the
// first points arrive.
constexpr float kNotReconstructed = -10000.0f;

// Counts distinct names, so an interface with several IPv4 addresses counts once. The loopback
// interface counts too, which is why Connect reads a result of 1 as no network. Returns -1 when
// the list cannot be read.
int CountIpv4Interfaces() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return -1;
    }
    std::set<std::string> names;
    for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        if (a->ifa_addr != nullptr && a->ifa_addr->sa_family == AF_INET && a->ifa_name != nullptr) {
            names.insert(a->ifa_name);
        }
    }
    freeifaddrs(list);
    return static_cast<int>(names.size());
}

// Writes the value in network byte order: 1 becomes 00 00 00 01. The memcpy makes no demand on the
// alignment of the target.
void PutWord(uint8_t* at, uint32_t hostValue) {
    const uint32_t net = htonl(hostValue);
    std::memcpy(at, &net, 4);
}

// Sends the IEEE bit pattern and not a converted integer: 1.0f goes out as 3F 80 00 00.
void PutFloat(uint8_t* at, float v) {
    PutWord(at, std::bit_cast<uint32_t>(v));
}

} // namespace

CTDTSender::CTDTSender() : countInterfaces_(CountIpv4Interfaces) {}

CTDTSender::~CTDTSender() {
    CloseSocket();
}

void CTDTSender::SetNetBiosName(const std::string& name) {
    std::lock_guard<std::mutex> guard(packetLock_);
    netBiosName_ = name;
}

std::string CTDTSender::GetNetBiosName() const {
    std::lock_guard<std::mutex> guard(packetLock_);
    return netBiosName_;
}

std::string CTDTSender::GetAddress() const {
    std::lock_guard<std::mutex> guard(packetLock_);
    return address_;
}

// Takes no lock itself: Connect and Disconnect call it with packetLock_ held. Setting socket_ to
// -1 makes a repeated call harmless and turns SendControl into a no-op.
void CTDTSender::CloseSocket() {
    if (socket_ >= 0) {
        close(socket_);
        socket_ = -1;
    }
}

// Returns the first IPv4 address in network byte order, ready to be stored in s_addr without
// conversion.
std::optional<uint32_t> CTDTSender::ResolveWithSystem(const std::string& name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(name.c_str(), nullptr, &hints, &found);
    // Frees the list on every return path; unique_ptr does not call its deleter for a null
    // pointer, so a failed look-up is covered as well.
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> results(found, &freeaddrinfo);
    if (rc == 0) {
        for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
            if (a->ai_family == AF_INET && a->ai_addr != nullptr && a->ai_addrlen >= sizeof(sockaddr_in)) {
                return reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
            }
        }
    }
    KST_LOG(1, "C506", "TDT host %s not resolved: %s", name.c_str(), rc != 0 ? gai_strerror(rc) : "no IPv4 address");
    return std::nullopt;
}

void CTDTSender::SetResolver(NameResolver resolver) {
    std::lock_guard<std::mutex> guard(packetLock_);
    // An empty resolver restores the system look-up, so resolve_ can be called after this without
    // a test.
    resolve_ = resolver ? std::move(resolver) : NameResolver(ResolveWithSystem);
}

// An empty name returns before anything is touched, so an existing link stays up. Past that point
// the old link is ended even when the look-up failed. The name and resolver are copied under the
// lock because both may be replaced while the look-up runs without it.
CTDTSender::ConnectResult CTDTSender::Connect() {
    std::string name;
    NameResolver resolve;
    {
        std::lock_guard<std::mutex> guard(packetLock_);
        name = netBiosName_;
        resolve = resolve_;
    }
    if (name.empty()) {
        return kFailed;
    }
    // The look-up may wait on the network for seconds: the packet builders must not wait with it.
    const std::optional<uint32_t> found = resolve(name);

    std::lock_guard<std::mutex> guard(packetLock_);
    // The old link is finished before destAddress_ changes: waiting packets and the stop word 0x03
    // must still reach the previous host through the previous socket.
    if (connected_.load(std::memory_order_acquire)) {
        SendPendingLocked();
        SendControl(0x03);
        connected_.store(false, std::memory_order_release);
    }
    CloseSocket();
    if (!found) {
        return kNotResolved;
    }
    destAddress_ = *found;
    in_addr a{};
    a.s_addr = destAddress_;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof text);
    address_ = text;

    // A datagram to this machine (a processor simulated here) never leaves it: the network check
    // is for destinations beyond the one interface a machine without a network still has.
    const bool loopback = (ntohl(destAddress_) >> 24) == 127;
    // The 2 for a loopback target is only a value that passes both tests below. Without a counting
    // function the result is -1, which ends in kFailed.
    const int interfaces = loopback ? 2 : countInterfaces_ ? countInterfaces_() : -1;
    if (interfaces < 0) {
        return kFailed;
    }
    if (interfaces == 1) {
        return kNoNetwork;
    }
    socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (socket_ < 0) {
        KST_LOG(1, "C507", "socket failed with error: %s", std::strerror(errno));
        return kFailed;
    }
    KST_LOG(0, "C508", "TDT host %s at %s port %u", netBiosName_.c_str(), address_.c_str(),
            static_cast<unsigned>(port_));
    // The start word goes out under the same lock hold that created the socket, so no data packet
    // can precede it.
    SendControl(0x02);
    connected_.store(true, std::memory_order_release);
    return kConnected;
}

// Expects packetLock_ to be held. The word begins with the same two bytes as a data packet; the
// third byte, 0x00 in data packets, carries the code. The result of sendto is not checked, so a
// lost control word goes unnoticed here.
void CTDTSender::SendControl(uint8_t code) {
    if (socket_ < 0) {
        return;
    }
    const uint8_t word[4] = {0x55, 0xAA, code, 0x00};
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port_);
    to.sin_addr.s_addr = destAddress_;
    sendto(socket_, word, sizeof word, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void CTDTSender::Disconnect() {
    std::lock_guard<std::mutex> guard(packetLock_);
    // Frames built before the stop still belong to the recording: they go out ahead of the stop
    // word instead of being left to a sender thread that may no longer get to them.
    SendPendingLocked();
    SendControl(0x03);
    connected_.store(false, std::memory_order_release);
    CloseSocket();
}

// The inner scope releases the lock before FreePackets takes it again; holding it across the call
// would deadlock.
void CTDTSender::Reset() {
    {
        std::lock_guard<std::mutex> guard(packetLock_);
        address_ = "0.0.0.0";
    }
    FreePackets();
}

// With packets_ empty, BuildPacket returns at once and SendPendingLocked has nothing to send,
// until PrepareLayout allocates a new ring. Packets still waiting are discarded, not sent.
void CTDTSender::FreePackets() {
    std::lock_guard<std::mutex> guard(packetLock_);
    threeD_.clear();
    threeDCount_ = 0;
    layout_.combinations = 0;
    packets_.clear();
    packetLength_ = 0;
    writeIndex_ = readIndex_ = 0;
    writeCount_ = readCount_ = 0;
}

// A null or empty path turns off the layout description that PrepareLayout otherwise writes.
void CTDTSender::SetLayoutFileName(const char* path) {
    std::lock_guard<std::mutex> guard(packetLock_);
    layoutPath_ = path != nullptr ? path : "";
}

// The old ring is freed first, so a refused layout leaves no packets and later frames are ignored.
// Mode 1 sends one coordinate pair per source and optional motion, modes 2 to 4 send a pair per
// object and the 3D points, and modes 1 to 4 send events and combinations.
bool CTDTSender::PrepareLayout(const TdtLayout& layout) {
    FreePackets();
    std::lock_guard<std::mutex> guard(packetLock_);
    layout_ = TdtLayout{};
    layout_.mode = layout.mode;

    // Sizes first: a layout that does not fit the header's count byte is refused before anything
    // is written or allocated.
    const bool contour = layout.mode == 1;
    const bool points = layout.mode >= 2 && layout.mode <= 4;
    const bool events = layout.mode >= 1 && layout.mode <= 4;
    // Starts with the 4 header bytes and the 4 bytes of the frame number. In mode 3, one source
    // with 2 objects and 1 event plus one 3D point gives 8 + 16 + 4 + 12 = 40 bytes. The sum is
    // 64-bit so that large int counts do not wrap before they are checked.
    long long length = 8;
    bool sane = layout.sources.size() <= static_cast<size_t>(kMaxSources) && layout.threeDPoints >= 0 &&
                layout.combinations >= 0;
    for (const TdtSourceLayout& s : layout.sources) {
        sane = sane && s.sourceIndex >= 0 && s.sourceIndex < kMaxSources && s.objectCount >= 0 &&
               s.objectCount <= kMaxObjects && s.eventCount >= 0;
        if (contour) {
            length += 8 + (s.motion ? 4 : 0);
        } else if (points) {
            length += 8LL * s.objectCount;
        }
        if (events) {
            length += 4LL * s.eventCount;
        }
    }
    if (points) {
        length += 12LL * layout.threeDPoints;
    }
    if (events) {
        length += 4LL * layout.combinations;
    }
    // The header itself is left out but the frame number is counted: 40 bytes give 9 words. This
    // number becomes the last header byte, hence the upper limit.
    const long long words = (length - 4) / 4;
    if (!sane || words > kMaxWordsAfterHeader) {
        KST_LOG(0, "C509", "TDT packet layout refused: %lld words after the header, at most %d", words,
                kMaxWordsAfterHeader);
        if (warn_) {
            warn_("The TDT packet would carry more than 255 values; no tracking data is sent to the TDT system.");
        }
        return false;
    }
    layout_ = layout;
    // BuildPacket loops over the 3D, event, combination and motion settings without looking at the
    // mode, so those the mode does not send are cleared here.
    if (!points) {
        layout_.threeDPoints = 0;
    }
    if (!events) {
        layout_.combinations = 0;
        for (TdtSourceLayout& s : layout_.sources) {
            s.eventCount = 0;
        }
    }
    if (!contour) {
        for (TdtSourceLayout& s : layout_.sources) {
            s.motion = false;
        }
    }

    // The description lists the fields in the order in which BuildPacket writes them, so a change
    // to one must be made in the other. Failing to write the file is only logged; the packets are
    // still set up.
    if (!layoutPath_.empty()) {
        platform::ScopedCLocale cLocale;
        platform::ReplacingFileWriter file;
        if (const platform::FileResult opened = file.Open(layoutPath_); !opened) {
            KST_LOG(0, "C510", "Cannot write %s", opened.message().c_str());
        } else {
            FILE* f = file.Handle();
            std::fputs("UDP data header\n", f);
            std::fputs("CMD_SEND_DATA Command 4 bytes\n", f);
            std::fputs("Frame_N 4 bytes\n", f);
            for (const TdtSourceLayout& s : layout_.sources) {
                if (contour) {
                    std::fprintf(f, "Body_Coords: %d bytes total, %d bytes per coordinate\n", 8, 4);
                    if (s.motion) {
                        std::fputs("Body_MotionMeasure 4 bytes\n", f);
                    }
                } else if (layout_.mode == 2) {
                    std::fprintf(f, "LED_Coords: %d LEDs, %d bytes total, %d per coordinate\n", s.objectCount,
                                 8 * s.objectCount, 4);
                } else if (points) {
                    std::fprintf(f, "Marker_Coords: %d Markers, %d bytes total, %d per coordinate\n",
                                 s.objectCount, 8 * s.objectCount, 4);
                }
            }
            if (layout_.threeDPoints > 0) {
                std::fprintf(f, "3D_Marker_Coords: %d Markers, %d bytes total, %d per coordinate\n",
                             layout_.threeDPoints, 12 * layout_.threeDPoints, 4);
            }
            if (events) {
                for (const TdtSourceLayout& s : layout_.sources) {
                    if (s.eventCount > 0) {
                        std::fprintf(f, "Cam %d Events: %d events, %d bytes total, %d per event\n",
                                     s.sourceIndex + 1, s.eventCount, 4 * s.eventCount, 4);
                    }
                }
                if (layout_.combinations > 0) {
                    std::fprintf(f, "Combination Events: %d events, %d bytes total, %d per event\n",
                                 layout_.combinations, 4 * layout_.combinations, 4);
                }
            }
            if (const platform::FileResult written = file.Commit(); !written) {
                KST_LOG(0, "C510", "Cannot write %s", written.message().c_str());
            }
        }
    }

    threeDCount_ = layout_.threeDPoints;
    // Three floats per point, x, y and z in a row.
    threeD_.assign(static_cast<size_t>(threeDCount_) * 3, kNotReconstructed);
    packetLength_ = static_cast<int>(length);
    header_ = {0x55, 0xAA, 0x00, static_cast<uint8_t>(words)};
    packets_.assign(kPacketCount, std::vector<uint8_t>(static_cast<size_t>(packetLength_), 0));
    // The header is the same for each frame, so it is written once per slot; BuildPacket starts at
    // byte 4 and leaves it alone.
    for (auto& p : packets_) {
        std::memcpy(p.data(), header_.data(), 4);
    }
    writeIndex_ = readIndex_ = 0;
    writeCount_ = readCount_ = 0;
    return true;
}

// LED and marker points share the same 3D buffer and both start at its beginning, so a later call
// overwrites what an earlier one wrote. They differ only in how many input points are looked at.
void CTDTSender::FillLed3D(std::span<const TdtPoint3D> points, int usedCameraCount) {
    Fill3D(points, 3, usedCameraCount);
}

void CTDTSender::FillMarker3D(std::span<const TdtPoint3D> points, int usedCameraCount) {
    Fill3D(points, 12, usedCameraCount);
}

// With fewer than two cameras in use, the stored values stay as they are.
void CTDTSender::Fill3D(std::span<const TdtPoint3D> points, size_t maxPoints, int usedCameraCount) {
    std::lock_guard<std::mutex> guard(packetLock_);
    if (usedCameraCount < 2) {
        return;
    }
    size_t at = 0;
    for (const TdtPoint3D& p : points.first(std::min(points.size(), maxPoints))) {
        // Such a point takes no place and the next ones move up: points seen by 2, 1 and 3 sources
        // fill the first two triples. An invalid point with enough sources does keep its place, so
        // the positions after it do not shift.
        if (p.trackingSources < 2) {
            continue;
        }
        if (at + 3 > threeD_.size()) {
            break; // more points than the layout made room for
        }
        threeD_[at++] = p.valid ? p.x : kNotReconstructed;
        threeD_[at++] = p.valid ? p.y : kNotReconstructed;
        threeD_[at++] = p.valid ? p.z : kNotReconstructed;
    }
}

// Writes the frame number, then coordinates and motion source by source, then the 3D points, the
// events source by source, and the combinations. combinationActive is called with packetLock_
// held, so it must not call back into a method that takes this lock.
void CTDTSender::BuildPacket(int frameNumber, std::span<const FrameRecord* const> records,
                             const std::function<bool(int)>& combinationActive) {
    std::lock_guard<std::mutex> guard(packetLock_);
    if (packets_.empty()) {
        return;
    }
    // A full ring keeps the waiting packets in order and drops the new frame's packet: writing it into
    // the slot at the write index would replace the oldest waiting packet, the next one to be sent.
    if (writeCount_ - readCount_ >= static_cast<uint32_t>(kPacketCount)) {
        ++droppedPackets_;
        return;
    }
    std::vector<uint8_t>& p = packets_[static_cast<size_t>(writeIndex_)];
    uint8_t* at = p.data() + 4;
    PutWord(at, static_cast<uint32_t>(frameNumber));
    at += 4;
    const size_t n = layout_.sources.size();
    // records is indexed by source number, not by position in the layout: a layout holding only
    // source 2 reads records[2]. A source without a record gives null, and its fields are sent as
    // zeros.
    auto recordOf = [&](size_t i) -> const FrameRecord* {
        const int slot = layout_.sources[i].sourceIndex;
        return slot >= 0 && static_cast<size_t>(slot) < records.size() ? records[static_cast<size_t>(slot)] : nullptr;
    };
    // Every field follows the layout; a record that carries fewer values than its source's share
    // sends zeros, one that carries more is cut, so the packet never runs past its length.
    for (size_t i = 0; i < n; ++i) {
        const TdtSourceLayout& s = layout_.sources[i];
        const FrameRecord* r = recordOf(i);
        const int values = layout_.mode == 1 ? 2 : 2 * s.objectCount;
        for (int v = 0; v < values; ++v) {
            const bool have = r != nullptr && static_cast<size_t>(v) < r->positions.size();
            PutFloat(at, have ? r->positions[static_cast<size_t>(v)] : 0.0f);
            at += 4;
        }
        if (s.motion) {
            // The word keeps its place even when the record has no motion value; leaving it out
            // would shift the fields behind it.
            PutWord(at, r != nullptr && r->motionFlag != 0 ? r->motion : 0u);
            at += 4;
        }
    }
    for (int k = 0; k < threeDCount_ * 3; ++k) {
        PutFloat(at, threeD_[static_cast<size_t>(k)]);
        at += 4;
    }
    for (size_t i = 0; i < n; ++i) {
        const FrameRecord* r = recordOf(i);
        for (int e = 0; e < layout_.sources[i].eventCount; ++e) {
            const bool have = r != nullptr && static_cast<size_t>(e) < r->events.size();
            PutWord(at, have ? r->events[static_cast<size_t>(e)] : 0u);
            at += 4;
        }
    }
    for (int k = 0; k < layout_.combinations; ++k) {
        const bool active = combinationActive ? combinationActive(k) : false;
        // One word per combination holds its state and its number counted from 1: the third one,
        // when active, is 00 01 03 00.
        at[0] = 0x00;
        at[1] = active ? 1 : 0;
        at[2] = static_cast<uint8_t>(k + 1);
        at[3] = 0x00;
        at += 4;
    }
    // The index wraps at the end of the ring while the count runs on; writeCount_ minus readCount_
    // is the number of packets waiting.
    writeIndex_ = writeIndex_ >= kPacketCount - 1 ? 0 : writeIndex_ + 1;
    ++writeCount_;
    packetsBuilt_.fetch_add(1, std::memory_order_relaxed);
    builtPacketLength_.store(packetLength_, std::memory_order_relaxed);
}

int CTDTSender::SendPending() {
    std::lock_guard<std::mutex> guard(packetLock_);
    return SendPendingLocked();
}

// The caller holds packetLock_. Each waiting packet is taken off the ring whether or not it went
// out: without a socket it is dropped, and a failed send is not repeated. The result therefore
// counts released slots, so 5 written and 3 read return 2 even if both sends fail.
int CTDTSender::SendPendingLocked() {
    int sent = 0;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port_);
    to.sin_addr.s_addr = destAddress_;
    while (writeCount_ > readCount_ && !packets_.empty()) {
        if (socket_ >= 0) {
            const std::vector<uint8_t>& p = packets_[static_cast<size_t>(readIndex_)];
            const ssize_t n = sendto(socket_, p.data(), p.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            if (n != static_cast<ssize_t>(p.size())) {
                sendFailures_.fetch_add(1, std::memory_order_relaxed);
                // Each failure is counted but only the first is logged, so an unreachable host
                // does not fill the log at frame rate.
                if (!sendFailureLogged_) {
                    sendFailureLogged_ = true;
                    KST_LOG(0, "C511", "TDT packet not sent: %s", std::strerror(errno));
                }
            }
        }
        readIndex_ = readIndex_ >= kPacketCount - 1 ? 0 : readIndex_ + 1;
        ++readCount_;
        ++sent;
    }
    return sent;
}

int CTDTSender::GetPacketLength() const {
    std::lock_guard<std::mutex> guard(packetLock_);
    return packetLength_;
}

// The index is a slot in the ring, not an age: after a wrap, slot 0 can hold a newer frame than
// slot 1. The caller gets a copy, which later frames do not change.
std::vector<uint8_t> CTDTSender::GetPacket(int i) const {
    std::lock_guard<std::mutex> guard(packetLock_);
    if (i < 0 || static_cast<size_t>(i) >= packets_.size()) {
        return {};
    }
    return packets_[static_cast<size_t>(i)];
}

uint32_t CTDTSender::GetWriteCount() const {
    std::lock_guard<std::mutex> guard(packetLock_);
    return writeCount_;
}

uint32_t CTDTSender::GetReadCount() const {
    std::lock_guard<std::mutex> guard(packetLock_);
    return readCount_;
}

// Unlike the write and read counts, this total is not cleared by FreePackets or PrepareLayout.
uint64_t CTDTSender::GetDroppedPacketCount() const {
    std::lock_guard<std::mutex> guard(packetLock_);
    return droppedPackets_;
}

} // namespace kst
