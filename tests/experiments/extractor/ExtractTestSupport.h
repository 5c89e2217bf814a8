#pragma once
// Recordings and settings records for the Extractor tests, made with the program's own writers: the
// record set through SettingsRecord, the per-frame data through DynValueBuffer, the file through
// AviWriter (small uniform frames, so that a thousand frames encode in a moment).
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "recording/AviWriter.h"
#include "recording/DynValueBuffer.h"
#include "settings/SettingsMemFile.h"
#include "settings/SettingsRecordSet.h"

namespace kst::test {

// Little-endian stores into a record payload.
inline void PutI32(std::vector<uint8_t>& p, size_t at, int32_t v)
{
    for (size_t k = 0; k < 4; ++k) p.at(at + k) = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k));
}
inline void PutF32(std::vector<uint8_t>& p, size_t at, float v)
{
    uint32_t u;
    std::memcpy(&u, &v, 4);
    PutI32(p, at, static_cast<int32_t>(u));
}
inline void PutF64(std::vector<uint8_t>& p, size_t at, double v)
{
    uint64_t u;
    std::memcpy(&u, &v, 8);
    PutI32(p, at, static_cast<int32_t>(u & 0xFFFFFFFFu));
    PutI32(p, at + 4, static_cast<int32_t>(u >> 32));
}
inline void PutText(std::vector<uint8_t>& p, size_t at, const std::string& s)
{
    for (size_t k = 0; k < s.size(); ++k) p.at(at + k) = static_cast<uint8_t>(s[k]);
}

// Appends a fixed-size record whose payload fill sets.
inline void AddFixed(SettingsMemFile& mem, int id, const std::function<void(std::vector<uint8_t>&)>& fill = {})
{
    auto r = SettingsRecord::MakeFixed(id);
    if (fill) fill(r->Payload());
    r->Write(mem);
}

// Record 1004: the source, and the sequence and event counts.
inline void AddViewInfo(SettingsMemFile& mem, int view, int events, int sequences = 0)
{
    AddFixed(mem, 1004, [&](std::vector<uint8_t>& p) {
        PutI32(p, 0, view);
        PutI32(p, 8, 1);
        PutI32(p, 16, sequences);
        PutI32(p, 20, events);
    });
}

// A tracking event in one of its record forms: id, name and type.
inline void AddEvent(SettingsMemFile& mem, int id, int index, const std::string& name, int type)
{
    AddFixed(mem, id, [&](std::vector<uint8_t>& p) {
        PutI32(p, 0, index);
        PutText(p, 4, name);
        PutI32(p, 60, type);
    });
}

// Record 1016 (LEDs) or 1018 (markers) with the given active flags.
inline void AddObjects(SettingsMemFile& mem, int id, const std::vector<uint8_t>& active)
{
    auto r = SettingsRecord::MakeVariable(id, static_cast<int>(active.size()));
    r->Part(0) = active;
    r->Write(mem);
}

inline SettingsRecordSet ReadSet(SettingsMemFile& mem)
{
    SettingsRecordSet set;
    mem.Seek(0);
    set.ReadAll(mem);
    return set;
}

struct TestRecording {
    int width = 64;
    int height = 48;
    int frames = 10;
    float fps = 25.0f;
    SideDataLayoutSource layout; // the per-frame data; noSideData leaves the description out
    bool noSideData = false;
    std::function<void(SettingsMemFile&)> settings;
    // Values of frame n (the time stamp and frame number are preset to n / fps and n + 1).
    std::function<void(DynValueBuffer&, int)> frame;
};

inline bool WriteTestRecording(const std::string& path, const TestRecording& plan, std::string& error)
{
    SettingsMemFile mem;
    if (plan.settings) plan.settings(mem);
    std::vector<uint8_t> blob = mem.Bytes();
    if (blob.size() % 2 != 0) blob.push_back(0);
    DynValueBuffer values;
    BuildSideDataLayout(values, plan.layout);
    const std::vector<uint8_t> header = plan.noSideData ? std::vector<uint8_t>{} : values.BuildHeader();
    AviWriter writer;
    AviEncoderParams params;
    params.layout = AviInputLayout::Bgr24;
    params.frameRate = plan.fps;
    params.width = plan.width;
    params.height = plan.height;
    AviStatus s = writer.Open(path, params, blob, header, static_cast<size_t>(values.GetBufferSize()));
    const std::vector<uint8_t> picture(static_cast<size_t>(plan.width) * static_cast<size_t>(plan.height) * 3, 90);
    std::vector<uint8_t> data(static_cast<size_t>(values.GetBufferSize()));
    for (int n = 0; s && n < plan.frames; ++n) {
        values.SetTimestamp(n / static_cast<double>(plan.fps));
        values.SetFrameNumber(n + 1);
        if (plan.frame) plan.frame(values, n);
        values.StoreFrame(data);
        s = writer.WriteFrame(picture, data);
    }
    const AviStatus closed = writer.Close();
    if (s && !closed) s = closed;
    if (!s) error = s.message;
    return s.Ok();
}

// An object-contour recording: body at (x, y) from the bottom, every frame.
inline TestRecording BodyRecording(int frames, float x, float y)
{
    TestRecording t;
    t.frames = frames;
    t.layout.trackingMode = 1;
    t.settings = [](SettingsMemFile& mem) {
        AddFixed(mem, 1000, [](std::vector<uint8_t>& p) { PutI32(p, 16, 1); });
        AddViewInfo(mem, 0, 0);
    };
    t.frame = [x, y](DynValueBuffer& v, int) { v.SetObjectCoords({x, y}, 0); };
    return t;
}

} // namespace kst::test
