#pragma once
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace kst {

class CMetr3D;
class CVistrel;
class DigitalOutputs;
class EngineRecordsHost;
class GlobalEvents;
class KST_EventGlobal;
class SettingsLoader;
class SettingsStore;
class ZonesArenaFactory;

// The program's settings machinery over file sources without videos, for the tools that convert,
// compare and update settings files through the real loaders and writers: as many sources as a file
// names, of the frame size it was made for. One workspace at a time (the source slots are
// process-wide); user-interface thread only.
class SettingsWorkspace {
public:
    // Largest frame a settings file may ask the workspace to allocate.
    static constexpr int kMaxFrameSide = 4096;
    static constexpr long long kMaxFramePixels = 2048LL * 2048LL;

    SettingsWorkspace();
    ~SettingsWorkspace();
    SettingsWorkspace(const SettingsWorkspace&) = delete;
    SettingsWorkspace& operator=(const SettingsWorkspace&) = delete;

    // Makes the sources the file names (text or binary settings) and loads it into them. False with
    // a message when the file is no settings file, names no or too many sources, asks for a frame
    // size out of range or is refused by its loader.
    bool Load(const std::string& path, std::string& error);
    // The same for bytes in memory; nothing is loaded from beside a file (no background images).
    bool LoadBytes(const std::string& bytes, std::string& error);
    // Loads another settings file into the sources made by Load (their number and frame size stay).
    bool Apply(const std::string& path, std::string& error);

    // The whole settings in either form, as they would be written.
    std::string TextBytes();
    std::string BinaryBytes();

    int SourceCount() const { return sources_; }
    SettingsLoader& Loader() { return *loader_; }
    SettingsStore& Store() { return *store_; }
    // The boxes the loaders would have shown.
    const std::vector<std::string>& Messages() const;

private:
    class Ui;
    bool MakeSources(int count, int width, int height, std::string& error);
    // Applies the whole stream (from its start) to the sources; false with where it is damaged.
    bool ApplyStream(std::FILE* file, bool binary, std::string& error);

    int sources_ = 0;
    std::unique_ptr<ZonesArenaFactory> arenas_;
    std::unique_ptr<DigitalOutputs> outputs_;
    std::unique_ptr<GlobalEvents> global_;
    std::unique_ptr<KST_EventGlobal> eventOptions_;
    std::unique_ptr<Ui> ui_;
    // The program always has its 3D objects, so their records are read and written here as well.
    std::unique_ptr<CMetr3D> metr_;
    std::unique_ptr<CVistrel> manager_;
    std::unique_ptr<EngineRecordsHost> host_;
    std::unique_ptr<SettingsLoader> loader_;
    std::unique_ptr<SettingsStore> store_;
};

} // namespace kst
