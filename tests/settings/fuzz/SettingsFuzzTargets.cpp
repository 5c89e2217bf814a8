/*
 * Feeds arbitrary bytes to the readers of text settings, binary settings, recorded settings and
 * per-frame side data, and aborts as soon as a rule that must hold for any input is broken. The
 * settings targets run against a small set-up of two sources that lives in process-wide variables,
 * so only one can exist at a time. A caller may keep that world alive over many inputs; otherwise
 * each call builds and removes its own. Side data needs no world. The seed writer produces
 * starting inputs in the same forms that the targets read.
 */
#include "SettingsFuzzTargets.h"

#include <omp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/EngineServices.h"
#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"
#include "engine/StripeOps.h"
#include "engine/ZonesArena.h"
#include "equipment/DigitalOutputs.h"
#include "equipment/SimulatedLineDriver.h"
#include "events/GlobalEvents.h"
#include "events/KST_EventGlobal.h"
#include "foundation/MorvLog.h"
#include "recording/DynValueBuffer.h"
#include "recording/AviReader.h"
#include "settings/SettingsBinaryFile.h"
#include "settings/SettingsFileOrder.h"
#include "settings/SettingsMemFile.h"
#include "settings/SettingsRecordSet.h"
#include "settings/records/EngineRecordsHost.h"
#include "shell/SettingsLoader.h"
#include "zones/Arena.h"
#include "zones/Zone.h"

namespace kst::fuzz {

namespace {

// The world's fixed set-up. The checks after a load compare with these numbers, so no input may
// change the number of sources or their frame size.
constexpr int kSources = 2;
constexpr int kWidth = 64;
constexpr int kHeight = 48;

// Aborts instead of using assert, so the checks also work in builds with NDEBUG, and a fuzzer
// records a broken rule as a crash.
void Require(bool condition) {
    if (!condition) std::abort();
}

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f != nullptr) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// A read stream over the input, without touching the disk.
FilePtr Stream(const uint8_t* data, size_t size) {
    // A zero-sized fmemopen is not accepted everywhere, so an empty input gets one dummy byte,
    // which is read away at once.
    static const uint8_t empty = 0;
    // The cast only satisfies the signature, as the stream is opened for reading. It uses the
    // caller's bytes directly, so they must outlive it.
    std::FILE* f = fmemopen(const_cast<uint8_t*>(size > 0 ? data : &empty), size > 0 ? size : 1, "rb");
    if (f != nullptr && size == 0) std::fgetc(f); // an empty input is a stream at its end
    return FilePtr(f);
}

// The windows' side of a load: nothing to show, nothing to refresh.
class QuietLoaderUi : public SettingsLoaderUi {
public:
    void ShowWarning(const std::string&) override {}
    void ShowError(const std::string&, const std::string&) override {}
    void StopPlaybackTimer() override {}
    void StartPlaybackTimer() override {}
    // Nothing is shown, but the value is still checked: a damaged file must not get a tracking
    // mode outside 0 to 4 as far as the windows.
    void ApplyTrackingMode(int mode) override { Require(mode >= 0 && mode <= 4); }
    void ApplyFactoryDefaults() override {}
    void SetOverlayStatusText(const std::string&) override {}
    // The limit is the program's maximum and not the two sources of this world, so panes of unused
    // sources may be cleared.
    void ClearSourcePanes(int source) override { Require(source >= 0 && source < kMaxSources); }
    void ClearGlobalPanes() override {}
    void RedrawSourceView(int) override {}
    void RefreshPanes(int) override {}
    void ChangeFrameResolution(int, int, int, bool) override {}
    bool IsVideoViewShown(int) const override { return false; }
};

// The world now alive, or null. It is set as the last step of the constructor and cleared as the
// first of the destructor, so a half-built world is not handed out.
FuzzWorld* gCurrent = nullptr;

// What holds for the sources after any load, however damaged the file.
void CheckSources() {
    for (int i = 0; i < kSources; ++i) {
        SourceEngine* e = EngineOf(i);
        Require(e != nullptr);
        // A file may name any frame size, but a load must leave the engines at the size they were
        // created with.
        Require(e->GetFrameWidth() == kWidth && e->GetFrameHeight() == kHeight);
    }
}

} // namespace

// What a world owns. The order matters because later members hold references to earlier ones:
// global uses outputs, and the loader uses host, options and ui. Members are destroyed from the
// last to the first, so nothing outlives what it refers to. The threads and stripes fields keep
// the earlier settings for the destructor.
struct FuzzWorld::Parts {
    ZonesArenaFactory arenas;
    DigitalOutputs outputs;
    std::unique_ptr<GlobalEvents> global;
    KST_EventGlobal options;
    QuietLoaderUi ui;
    std::unique_ptr<EngineRecordsHost> host;
    std::unique_ptr<SettingsLoader> loader;
    std::string textPath;
    int threads = 1;
    int stripes = 1;
};

// Replaces process-wide state: logging, thread counts, the arena factory, source count and slots.
// The destructor has to undo each of these, so a new change here needs its counterpart there. The
// factory is put in place before the engines create their arenas.
FuzzWorld::FuzzWorld() : parts_(std::make_unique<Parts>()) {
    MorvLog::Instance().SetEnabled(false); // a damaged file logs on every read; nobody reads it here
    Parts& p = *parts_;
    // The stripe loops of a load run on frames of a few pixels: helper threads only wait for work.
    p.threads = omp_get_max_threads();
    omp_set_num_threads(1);
    p.outputs.Attach(std::make_unique<SimulatedLineDriver>());
    p.global = std::make_unique<GlobalEvents>(p.outputs);
    Services().arenas = &p.arenas;
    SourceCount = kSources;
    VideoConfig = kConfigFiles;
    for (int i = 0; i < kSources; ++i) {
        CreateSourceSlot(i, 0, 0, kWidth, kHeight);
        EngineOf(i)->CreateArena();
        FileSlotInUse[static_cast<size_t>(i)] = 1;
    }
    p.stripes = StripeThreadCount();
    StripeSetThreadCount(1);
    p.host = std::make_unique<EngineRecordsHost>(*p.global);
    p.loader = std::make_unique<SettingsLoader>(*p.host, p.options, p.ui);
    const std::filesystem::path shm("/dev/shm");
    // Where /dev/shm exists it is kept in memory, which spares the disk a write for each input.
    // The process id in the name keeps fuzzers running side by side from overwriting each other's
    // file.
    const std::filesystem::path folder = std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
    p.textPath = (folder / ("kst-fuzz-settings-" + std::to_string(getpid()) + ".vqst")).string();
    gCurrent = this;
}

FuzzWorld::~FuzzWorld() {
    Parts& p = *parts_;
    gCurrent = nullptr;
    std::remove(p.textPath.c_str());
    // The loader goes first because it refers to the host. The host then detaches its event sets
    // while the sources still exist, and only after that are the source slots destroyed.
    p.loader.reset();
    p.host->DetachEventSets();
    p.host.reset();
    DestroyAllSourceSlots();
    FileSlotInUse.fill(0);
    Services().arenas = nullptr;
    SourceCount = 0;
    VideoConfig = kConfigNone;
    MorvLog::Instance().SetEnabled(true);
    omp_set_num_threads(p.threads);
    StripeSetThreadCount(p.stripes);
}

FuzzWorld* FuzzWorld::Current() { return gCurrent; }

namespace {

// The world alive for this call: the caller's, or one of its own.
class UseWorld {
public:
    // A new world registers itself as the current one, so the second call to Current returns it. A
    // world made here ends with this object and gives each call a fresh state; one held by the
    // caller keeps what earlier inputs left in it.
    UseWorld() {
        if (FuzzWorld::Current() == nullptr) own_ = std::make_unique<FuzzWorld>();
        world_ = FuzzWorld::Current();
    }
    FuzzWorld::Parts& operator*() { return world_->Get(); }
    FuzzWorld::Parts* operator->() { return &world_->Get(); }

private:
    std::unique_ptr<FuzzWorld> own_;
    FuzzWorld* world_ = nullptr;
};

} // namespace

// Writes the starting inputs for one target and returns 0, or 1 if something could not be read or
// written or the target is not known. The text and binary targets need no recording; the other two
// cannot work without one.
int WriteSeeds(const char* target, const char* folder, const char* seedText, const char* seedRecording) {
    const std::string t = target;
    const std::filesystem::path dir(folder);
    std::filesystem::create_directories(dir);
    const auto put = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        std::FILE* f = std::fopen((dir / name).c_str(), "wb");
        const bool ok = f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        if (f != nullptr) std::fclose(f);
        return ok;
    };
    if (t == "text" || t == "binary") {
        UseWorld w;
        SettingsLoader& loader = *w->loader;
        w->host->AttachEventSets();
        // Saves whatever the world holds at that moment, so the order of the calls below decides
        // what each seed contains: the defaults first, then the loaded settings, then the same
        // with the zone changed.
        const auto write = [&](const std::string& name) {
            const std::string path = (dir / name).string();
            return t == "text" ? WriteWholeTextFile(path, TextFileOrder(loader.Layout()), loader.TextWriter())
                               : WriteWholeBinaryFile(path, BinaryFileOrder(loader.Layout()), loader.BinaryWriter(),
                                                      loader.ChunkIndex());
        };
        if (!write(t == "text" ? "default.vqst" : "default.bin")) return 1;
        if (seedText != nullptr && *seedText != '\0') {
            if (!loader.LoadTextSettings(seedText, false)) return 1;
            if (!write(t == "text" ? "demo.vqst" : "demo.bin")) return 1;
            // The largest zone index a file can hold: its zone's number once overflowed.
            KST_Arena* arena = w->host->GetArena(0);
            KST_BasicZOI* zone = arena != nullptr ? arena->ZoneAt(0) : nullptr;
            // The seed text must give the first source at least one zone, otherwise the seeds
            // count as failed.
            if (zone == nullptr) return 1;
            zone->id = std::numeric_limits<int>::max();
            if (!write(t == "text" ? "zone-index-max.vqst" : "zone-index-max.bin")) return 1;
        }
        return 0;
    }
    if (seedRecording == nullptr || *seedRecording == '\0') return 1;
    AviReader r(seedRecording);
    if (!r.HasFrameData()) return 1;
    if (t == "record_set")
        return put("recording.blob", std::vector<uint8_t>(r.GetSettingsBlob(), r.GetSettingsBlob() + r.GetSettingsBlobSize()))
                   ? 0
                   : 1;
    if (t == "side_data") {
        // The input stores the header's length in a single byte, so a longer header cannot be
        // expressed.
        if (r.GetDataHeaderSize() > 255) return 1;
        // Same form as FuzzSideData takes apart: the length, the header, then the data of one
        // frame.
        std::vector<uint8_t> input{uint8_t(r.GetDataHeaderSize())};
        input.insert(input.end(), r.GetDataHeader(), r.GetDataHeader() + r.GetDataHeaderSize());
        std::vector<uint8_t> data(1u << 16);
        int64_t got = 0;
        // Takes a frame from the middle: of 100 frames, the one numbered 50.
        if (r.ReadFrameData(data, &got, r.GetTotalFrames() / 2) != 0) return 1;
        // Only the bytes actually read are added, not the whole buffer.
        input.insert(input.end(), data.begin(), data.begin() + got);
        return put("frame.bin", input) ? 0 : 1;
    }
    return 1;
}

// Loads the input three times in different modes and then runs the reader's separate checks on it.
// The loader wants a path, so the bytes go to a file first. If that file cannot be written, the
// input is dropped, since a full disk says nothing about the reader.
void FuzzTextSettings(const uint8_t* data, size_t size) {
    UseWorld w;
    {
        std::FILE* f = std::fopen(w->textPath.c_str(), "wb");
        if (f == nullptr) return;
        const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
        std::fclose(f);
        if (!ok) return;
    }
    SettingsLoader& loader = *w->loader;
    // The load the user starts, then the checks of the new-experiment and overlay dialogs.
    loader.checkOnly = false;
    loader.experiment.hasSessions = false;
    loader.experiment.makingOverlayCurrent = false;
    loader.LoadTextSettings(w->textPath, false);
    CheckSources();
    loader.checkOnly = true;
    loader.LoadTextSettings(w->textPath, false);
    loader.checkOnly = false;
    loader.experiment.hasSessions = true;
    loader.experiment.makingOverlayCurrent = true;
    loader.LoadTextSettings(w->textPath, false);
    loader.experiment.hasSessions = false;
    loader.experiment.makingOverlayCurrent = false;
    CheckSources();

    SettingsTextReader& reader = loader.TextReader();
    // Every check gets a new stream and a reset reader, so none depends on where the one before
    // stopped. Checks 2 and 3 ask for tracking settings with 1 and 2.
    for (int check = 0; check < 4; ++check) {
        auto f = Stream(data, size);
        reader.Reset();
        reader.SetCheckOnly(true);
        const int r = check == 0   ? reader.CheckFrameSize(f.get())
                      : check == 1 ? reader.CheckCameraFrameSize(f.get())
                                   : reader.CheckTrackingSettings(f.get(), check == 2 ? 1 : 2);
        Require(r >= 0 && r <= 2);
    }
    reader.SetCheckOnly(false);
}

void FuzzBinarySettings(const uint8_t* data, size_t size) {
    UseWorld w;
    SettingsLoader& loader = *w->loader;
    SettingsBinaryReader& reader = loader.BinaryReader();
    {
        auto f = Stream(data, size);
        CheckBinarySettingsHeader(f.get());
        SettingsBinaryReader::ReadSourceCount(f.get());
        SettingsBinaryReader::ReadFrameRate(f.get());
    }
    {
        // A whole binary file applied through every family, as an overlay load does it.
        auto f = Stream(data, size);
        w->host->AttachEventSets();
        // The common block has to be read first, as it gives the number of sources that the reset
        // needs. With -1 there is nothing to apply, and the load is skipped. The families are told
        // of the start before the reset and of the end after the last block.
        reader.Reset();
        reader.SetCheckOnly(false);
        int mode = 0;
        const int n = reader.ReadCommonBlock(f.get(), mode);
        Require(n >= -1 && n <= kSources);
        Require(mode >= 0 && mode <= 4);
        if (n >= 0) {
            loader.Families().BeginLoad();
            loader.ResetSourceSettings(n, false);
            reader.ReadAll(f.get());
            loader.Families().EndLoad();
        }
        // No index entry may reach past the input. With 100 bytes, an entry at 90 may have size 10
        // but not 11, or a later update in place would write outside the file.
        for (const ChunkIndexEntry& e : reader.Index().Entries())
            Require(e.position >= 0 && e.position + e.size <= static_cast<int64_t>(size));
        CheckSources();
    }
    for (int check = 0; check < 4; ++check) {
        auto f = Stream(data, size);
        reader.Reset();
        reader.SetCheckOnly(true);
        int mode = 0;
        // Read again each time because the stream is new; its result does not matter here, and the
        // checks must cope with a common block that failed.
        reader.ReadCommonBlock(f.get(), mode);
        const int r = check == 0 ? reader.CheckFrameSize(f.get()) : reader.CheckTrackingSettings(f.get(), check);
        Require(r >= 0 && r <= 3);
    }
    reader.SetCheckOnly(false);
}

void FuzzRecordSet(const uint8_t* data, size_t size) {
    SettingsMemFile file(std::span<const uint8_t>(data, size));
    SettingsRecordSet set;
    set.ReadAll(file);
    // Every record read writes back to exactly the bytes it came from.
    SettingsMemFile again;
    for (const auto& r : set.InFileOrder()) r->Write(again);
    // Reading may stop at damage, so the result can be shorter than the input but must match it
    // from the start. If the records of a 100-byte input end at byte 80, those 80 bytes are
    // compared.
    Require(again.Length() <= size);
    for (size_t i = 0; i < again.Length(); ++i) Require(again.Bytes()[i] == data[i]);
    // The range goes beyond the first and last id of interest. For each id, every index below the
    // count must lead to a record with that very id.
    for (int id = 999; id <= 1101; ++id)
        for (int i = 0; i < set.GetCount(id); ++i) Require(set.GetRecord(id, i) != nullptr && set.GetRecord(id, i)->Id() == id);
    if (!set.InFileOrder().empty()) {
        // The results are not used; these lookups only have to survive whatever records the input
        // held.
        set.GetRecordAfter(set.InFileOrder().front().get(), 3);
        set.FindNth(1022, 0, 1076, 1077, 2);
    }
    // The settings of a recording opened on a file source, applied through every family.
    UseWorld w;
    w->host->AttachEventSets();
    const int check = w->loader->CheckRecordingSource(0, set);
    Require(check >= 0 && check <= 2);
    // Applied whatever the check returned, so the families also meet records that the check would
    // have refused.
    w->loader->ApplyVideoFileSettings(0, set, {4, 3, 0, 0});
    CheckSources();
}

void FuzzSideData(const uint8_t* data, size_t size) {
    if (size == 0) return;
    // First byte: the header's length; then the header; the rest is one frame's data chunk.
    const size_t h = data[0] < size - 1 ? data[0] : size - 1;
    const std::span<const uint8_t> header(data + 1, h);
    const std::span<const uint8_t> frame(data + 1 + h, size - 1 - h);
    DynValueBuffer buffer;
    if (!buffer.DecodeDynHeader(header)) return;
    Require(buffer.GetBufferSize() == buffer.GetLayoutSize());
    // A header built from a decoded layout with its time stamp and frame number decodes to a
    // layout of the same size.
    if (buffer.GetCount(DynValueBuffer::kTimestamp) == 1 && buffer.GetCount(DynValueBuffer::kFrameNumber) == 1) {
        const std::vector<uint8_t> rebuilt = buffer.BuildHeader();
        DynValueBuffer again;
        Require(again.DecodeDynHeader(rebuilt));
        Require(again.GetBufferSize() == buffer.GetBufferSize());
    }
    const bool loaded = buffer.LoadFrame(frame);
    // A frame is accepted exactly when its size equals that of the decoded layout; one byte more
    // or less must be refused.
    Require(loaded == (frame.size() == static_cast<size_t>(buffer.GetBufferSize())));
    buffer.GetTimestamp();
    buffer.GetFrameNumber();
    // Starts below zero and goes on to 19 whatever the layout holds, so the getters must cope with
    // indexes out of range. They are also called when the frame was refused.
    for (int i = -1; i < 20; ++i) {
        buffer.GetObjectCoords(i);
        buffer.GetZoneEventEntry(i);
        buffer.GetSpeedEventEntry(i);
        buffer.GetAngleEventEntry(i);
    }
}

} // namespace kst::fuzz
