#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "equipment/EventWordQueue.h"
#include "equipment/FrameRecordRing.h"

namespace kst {

// One in-use source as the packet layout sees it, in source order.
struct TdtSourceLayout {
    int sourceIndex = 0;
    int objectCount = 0; // LEDs or markers (LED and marker modes)
    bool motion = false; // object contour: the source sends its motion measure
    int eventCount = 0;
};

struct TdtLayout {
    int mode = 0; // tracking mode: 1 object contour, 2 LEDs, 3 and 4 colour markers
    std::vector<TdtSourceLayout> sources;
    int threeDPoints = 0; // points seen by at least two sources, when the 3D system reconstructs
    int combinations = 0; // global combinations
};

// A reconstructed point as the 3D metrics leave it.
struct TdtPoint3D {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    bool valid = false;
    int trackingSources = 0; // in-use sources on which the point's LED or marker is tracked
};

// The UDP link to a TDT processor: one datagram per synchronised frame, in a ring of 100 prepared
// packets that the sender thread empties.
//
// Threads: Connect and Disconnect from the user-interface thread; Fill3D and BuildPacket from the
// synchronisation thread; SendPending from the sender thread. The packet lock is taken inside each.
class CTDTSender {
public:
    static constexpr uint16_t kDefaultPort = 22022;
    static constexpr int kPacketCount = 100;
    static constexpr int kMaxWordsAfterHeader = 255; // the header's count byte
    static constexpr int kMaxSources = 9;
    static constexpr int kMaxObjects = 12;

    enum ConnectResult { kConnected = 0, kFailed = 1, kNoNetwork = 2, kNotResolved = 3 };

    // Looks a computer's name up: its IPv4 address in network byte order, nothing when it has none.
    // The system's resolver by default; tests name their own computers.
    using NameResolver = std::function<std::optional<uint32_t>(const std::string& name)>;
    static std::optional<uint32_t> ResolveWithSystem(const std::string& name);

    CTDTSender();
    ~CTDTSender();
    CTDTSender(const CTDTSender&) = delete;
    CTDTSender& operator=(const CTDTSender&) = delete;

    void SetNetBiosName(const std::string& name);
    // Destination port; 22022 unless a test moves it.
    void SetPort(uint16_t port) { port_ = port; }
    // How many IPv4 network interfaces the machine has (tests replace it).
    void SetInterfaceCounter(std::function<int()> counter) { countInterfaces_ = std::move(counter); }
    void SetWarningSink(EquipmentWarningSink sink) { warn_ = std::move(sink); }
    void SetResolver(NameResolver resolver);
    uint16_t GetPort() const { return port_; }

    ConnectResult Connect();
    void Disconnect();
    bool IsConnected() const { return connected_.load(std::memory_order_acquire); }

    void Reset();
    void FreePackets();
    void SetLayoutFileName(const char* path);
    // Writes the layout text file and prepares the ring. A layout of more than 255 words after the
    // header (or with counts past the sane maxima) is refused: warning, log entry, no packets, false.
    bool PrepareLayout(const TdtLayout& layout);

    // Copy the points seen by at least two sources (the three LEDs, the twelve markers) into the 3D
    // buffer; nothing unless the used-camera count is at least 2. Extra points are left out.
    void FillLed3D(std::span<const TdtPoint3D> points, int usedCameraCount);
    void FillMarker3D(std::span<const TdtPoint3D> points, int usedCameraCount);

    // Builds the next packet: records[s] is source slot s's unread record or nullptr (a layout source
    // without one sends zeros); frameNumber is that of the first source with a record;
    // combinationActive(k) gives the state of global combination k. When 100 packets wait, the new one is dropped (counted).
    void BuildPacket(int frameNumber, std::span<const FrameRecord* const> records,
                     const std::function<bool(int)>& combinationActive);
    // Sends every built, unsent packet; returns how many.
    int SendPending();

    std::string GetNetBiosName() const;
    std::string GetAddress() const;
    int GetPacketLength() const;
    std::vector<uint8_t> GetPacket(int i) const;
    uint32_t GetWriteCount() const;
    uint32_t GetReadCount() const;
    uint64_t GetDroppedPacketCount() const;
    uint64_t GetSendFailureCount() const { return sendFailures_.load(std::memory_order_relaxed); }
    // What the sender built since it was made, kept when the packets are freed at the end of a
    // recording: the packets and the length of the last one.
    uint64_t GetBuiltPacketCount() const { return packetsBuilt_.load(std::memory_order_relaxed); }
    int GetBuiltPacketLength() const { return builtPacketLength_.load(std::memory_order_relaxed); }

private:
    void Fill3D(std::span<const TdtPoint3D> points, size_t maxPoints, int usedCameraCount);
    // Sends the built, unsent packets; the packet lock is held.
    int SendPendingLocked();
    void SendControl(uint8_t code);
    void CloseSocket();

    mutable std::mutex packetLock_;
    std::atomic<bool> connected_{false};
    int socket_ = -1;
    uint32_t destAddress_ = 0; // network order
    uint16_t port_ = kDefaultPort;
    std::function<int()> countInterfaces_;
    NameResolver resolve_ = ResolveWithSystem;
    EquipmentWarningSink warn_;

    TdtLayout layout_;
    std::string netBiosName_;
    std::string address_ = "0.0.0.0";
    std::string layoutPath_;
    std::vector<std::vector<uint8_t>> packets_;
    int packetLength_ = 0;
    int writeIndex_ = 0;
    int readIndex_ = 0;
    uint32_t writeCount_ = 0;
    uint32_t readCount_ = 0;
    uint64_t droppedPackets_ = 0;
    std::atomic<uint64_t> sendFailures_{0};
    std::atomic<uint64_t> packetsBuilt_{0};
    std::atomic<int> builtPacketLength_{0};
    bool sendFailureLogged_ = false;
    int threeDCount_ = 0;
    std::vector<float> threeD_; // x, y, z per point
    std::array<uint8_t, 4> header_{0x55, 0xAA, 0x00, 0x00};
};

} // namespace kst
