/*
 * Small conversions between record bytes, text lines and the values the record families hold. Read
 * helpers take a view and an offset and write helpers append to a ByteWriter, so a Put call and
 * its matching Get agree on width and byte order. None of them keeps state between calls; the
 * engine guard and the list reader act on objects the caller owns.
 */
#include "settings/records/RecordFields.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/ItemIds.h"
#include "foundation/MorvLog.h"
#include "foundation/Numerics.h"
#include "foundation/SettingsLineReaders.h"
#include "settings/SettingsRecordSet.h"
#include "settings/records/SettingsRecordsHost.h"

namespace kst::record_fields {

const SettingsRecord* Single(const SettingsRecordSet& set, int id) {
    return set.GetCount(id) == 1 ? set.GetRecord(id, 0) : nullptr;
}

Rgb GetRgb(ByteView v, size_t at) { return {v.U8(at), v.U8(at + 1), v.U8(at + 2)}; }

void PutRgb(ByteWriter& w, const Rgb& c) {
    for (uint8_t x : c) w.U8(x);
}

Rgb ReadRgb(std::FILE* file) {
    Rgb c{};
    ReadByteTriple(file, c[0], c[1], c[2]);
    return c;
}

std::unique_lock<platform::RecursiveLock> LockEngine(SettingsRecordsHost& host, int source) {
    platform::RecursiveLock* lock = host.GetEngineLock(source);
    // The caller must keep the returned guard in a named variable, since the lock is released when
    // the guard is destroyed.
    return lock != nullptr ? std::unique_lock<platform::RecursiveLock>(*lock) : std::unique_lock<platform::RecursiveLock>();
}

void PutName(ByteWriter& w, const std::string& name, size_t field) {
    // One byte is kept back so that a zero ends even a cut name: with field 50, a name of 60
    // characters gives 49 bytes and one zero. The field must be at least 1.
    const size_t n = std::min(name.size(), field - 1);
    w.Bytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(name.data()), n));
    w.Zeros(field - n);
}

std::string GetName(ByteView v, size_t offset, size_t field) {
    std::string out;
    // A view that ends inside the field ends the text there, so a short record gives a shorter
    // name.
    for (size_t i = 0; i < field && v.Has(offset + i, 1); ++i) {
        const char ch = static_cast<char>(v.U8(offset + i));
        if (ch == '\0') break;
        out.push_back(ch);
    }
    return out;
}

void WriteFixedRecord(SettingsMemFile& file, int id, std::vector<uint8_t> payload) {
    std::unique_ptr<SettingsRecord> rec = SettingsRecord::MakeFixed(id);
    if (!rec) return;
    // After this the payload has the stored size exactly, so the move below cannot change the
    // record's length.
    payload.resize(rec->Payload().size(), 0);
    rec->Payload() = std::move(payload);
    rec->Write(file);
}

std::string OneBased(int32_t stored) { return OneBasedNumber(stored); }

std::string Numbered(const char* format, int a) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, a);
    return buf;
}

std::string Numbered(const char* format, int a, int b) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, a, b);
    return buf;
}

int SecondsToFrames(double seconds, int frameRate) {
    const double frames = std::floor(seconds * static_cast<double>(frameRate));
    // For example, 2.5 seconds at 25 frames give 62.5, floored to 62.
    if (!(frames < 1000.0)) return 999; // also NaN
    // Converting a double outside the int range is undefined, so large negative values stop at the
    // lowest int.
    if (frames < -2147483648.0) return INT32_MIN;
    return static_cast<int>(frames);
}

double StoredDegrees(double radians) { return RoundHalfUp(radians * 180.0 / kPiF); }
double DegreesToRadians(double degrees) { return degrees * kPiF / 180.0; }

void ReadListLines(std::FILE* file, int count, int taken, const std::function<void(int)>& read) {
    std::string line;
    for (int i = 0; i < count && !std::feof(file); ++i) {
        if (i < taken)
            read(i);
        else
            ReadSettingsLine(file, line);
    }
}

} // namespace kst::record_fields
