#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "settings/SettingsBytes.h"
#include "settings/SettingsMemFile.h"

namespace kst {

// One part of a variable-size record: constantBytes + bytesPerCount * n bytes.
struct RecordPartLayout {
    int constantBytes;
    int bytesPerCount;
};

// One settings record of a recording: a fixed-size payload, or (for the variable-size ids) a
// count and its parts, each sized from the count, in stored order.
class SettingsRecord {
public:
    static constexpr int kFirstId = 1000;
    static constexpr int kLastId = 1100;
    // No record holds anywhere near this many items (a background image is the largest).
    static constexpr int64_t kMaxCount = 64 * 1024 * 1024;

    // A record with a zero payload of the id's stored size; nullptr for an id outside 1000..1100 or
    // a variable-size id.
    static std::unique_ptr<SettingsRecord> MakeFixed(int id);
    // A variable-size record with zeroed parts for count n; nullptr for a fixed id or a bad count.
    static std::unique_ptr<SettingsRecord> MakeVariable(int id, int count);

    // Stored size of a fixed-size id, struct id included; -1 for variable or unknown ids.
    static int StoredSize(int id);
    static bool IsFixedSize(int id);
    // The parts of a variable-size id after its count (empty for a fixed id).
    static std::span<const RecordPartLayout> Layout(int id);

    int Id() const { return id_; }
    bool IsFixed() const { return fixed_; }
    int Count() const { return count_; }
    // Fixed records: the payload after the struct id.
    std::vector<uint8_t>& Payload() { return payload_; }
    const std::vector<uint8_t>& Payload() const { return payload_; }
    ByteView PayloadView() const { return ByteView(payload_); }
    // Variable records: part i in stored order.
    size_t PartCount() const { return parts_.size(); }
    std::vector<uint8_t>& Part(size_t i) { return parts_.at(i); }
    const std::vector<uint8_t>& Part(size_t i) const { return parts_.at(i); }
    // Bytes the record takes in a blob.
    size_t StoredBytes() const;

    // Writes struct id and payload, or struct id, count and parts, at the file's position.
    void Write(SettingsMemFile& file) const;

private:
    SettingsRecord(int id, bool fixed) : id_(id), fixed_(fixed) {}

    int id_;
    bool fixed_;
    int count_ = 0;
    std::vector<uint8_t> payload_;
    std::vector<std::vector<uint8_t>> parts_;
};

// The settings records of one recording, by id and in file order. Owns its records.
class SettingsRecordSet {
public:
    // Reads records from the position to the end; a record cut short by the end, a count larger
    // than the bytes left and an id outside 1000..1100 end the reading, keeping what came before.
    // The pad byte of an even-length blob ends it too. Gives the number of records added.
    int ReadAll(SettingsMemFile& file);
    // One record at the position, or nullptr.
    static std::unique_ptr<SettingsRecord> ReadSet(SettingsMemFile& file);
    static bool IsFixedSize(int id) { return SettingsRecord::IsFixedSize(id); }

    // False (record dropped) for an id outside 1000..1100.
    bool AddRecord(std::unique_ptr<SettingsRecord> record);
    int GetCount(int id) const;
    const SettingsRecord* GetRecord(int id, int i) const;
    const SettingsRecord* GetRecordAfter(const SettingsRecord* record, int k) const;
    // Past the nA-th record of idA (nA 0 skips nothing), the n-th (from 1) record whose id is idB
    // or idC.
    const SettingsRecord* FindNth(int idA, int nA, int idB, int idC, int n) const;
    const std::vector<std::unique_ptr<SettingsRecord>>& InFileOrder() const { return records_; }

private:
    std::vector<std::unique_ptr<SettingsRecord>> records_;
    std::array<std::vector<const SettingsRecord*>, SettingsRecord::kLastId - SettingsRecord::kFirstId + 1> byId_;
};

// Writes the record of an id for a source into a recording's settings (registered per id).
class RecordSetWriter {
public:
    virtual ~RecordSetWriter() = default;
    virtual void Write(SettingsMemFile& file, int id, int source) = 0;
};

// Writes records through the writers registered for their ids; other ids write nothing.
class SettingsRecordWriter {
public:
    void RegisterWriter(int id, std::shared_ptr<RecordSetWriter> writer);
    bool WriteRecord(SettingsMemFile& file, int id, int source) const;

private:
    std::map<int, std::shared_ptr<RecordSetWriter>> writers_;
};

// What the appliers of a record set learn while they apply it.
class SettingsRecordReader {
public:
    void Reset();

    int sourceCount = 0;
    int sourceIndex = 0;
    int ledsPerAnimal = 3;
    int colourMarkers = 12;
    int arenaShapeCount = 0;
    int zoneCount = 0;
    int currentZoneShapeCount = 0;
    int sequenceCount = 0;
    int eventCount = 0;
    int frameWidth = 640;
    int frameHeight = 480;
    std::array<int, 4> recordingVersion{}; // not reset: copied from the opened file before applying
};

} // namespace kst
