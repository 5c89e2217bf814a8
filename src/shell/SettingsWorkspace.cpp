/*
 * Builds the parts of the program that settings need around file sources, so that settings can be
 * loaded, applied and rendered without a window. The constructor wires host, loader and store
 * together. A load checks the header for its form, probes the source count and frame size, creates
 * the sources, then applies the same stream to them from the start. Applying a further file reuses
 * those sources, so a load must come first; rendering reads what the sources hold then. The source
 * slots and counts are process-wide, and the destructor empties them.
 */
#include "shell/SettingsWorkspace.h"

#include <cstdio>
#include <cstring>

#include "engine/EngineServices.h"
#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"
#include "engine/ZonesArena.h"
#include "equipment/DigitalOutputs.h"
#include "equipment/SimulatedLineDriver.h"
#include "events/GlobalEvents.h"
#include "events/KST_EventGlobal.h"
#include "platform/SafeFiles.h"
#include "settings/SettingsBinaryFile.h"
#include "settings/SettingsFileForm.h"
#include "settings/SettingsFileOrder.h"
#include "settings/records/EngineRecordsHost.h"
#include "threed/CMetr3D.h"
#include "threed/CVistrel.h"
#include "shell/SettingsLoader.h"
#include "shell/SettingsStore.h"

namespace kst {

namespace {

using Stream = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// The stream reads straight from the string's memory, so bytes must outlive it. Mode rb keeps the
// const_cast from leading to writes. Empty input becomes a single zero byte, which is left for the
// header checks to judge.
Stream OpenBytes(const std::string& bytes)
{
    // fmemopen cannot open an empty buffer for reading on every C library.
    static const char kNothing[1] = {0};
    return Stream(fmemopen(const_cast<char*>(bytes.empty() ? kNothing : bytes.data()), bytes.empty() ? 1 : bytes.size(),
                           "rb"),
                  &std::fclose);
}

bool StartsBinary(const std::string& bytes) { return SettingsFormOfStart(bytes) == SettingsFileForm::Binary; }

} // namespace

// The loaders' boxes become messages; nothing runs that a window would.
class SettingsWorkspace::Ui final : public WindowlessLoaderUi {
public:
    void ShowWarning(const std::string& text) override { messages.push_back(text); }
    void ShowError(const std::string& text, const std::string&) override { messages.push_back(text); }

    std::vector<std::string> messages;
};

SettingsWorkspace::SettingsWorkspace()
    : arenas_(std::make_unique<ZonesArenaFactory>()), outputs_(std::make_unique<DigitalOutputs>()),
      eventOptions_(std::make_unique<KST_EventGlobal>()), ui_(std::make_unique<Ui>()),
      metr_(std::make_unique<CMetr3D>()), manager_(std::make_unique<CVistrel>(640, 480))
{
    // Built in order of dependence: outputs before the events that refer to them, then host,
    // loader and store. Each is handed references or raw pointers to earlier ones, which must
    // therefore outlive it.
    manager_->SetTriangulation(metr_.get());
    outputs_->Attach(std::make_unique<SimulatedLineDriver>());
    global_ = std::make_unique<GlobalEvents>(*outputs_);
    Services().arenas = arenas_.get();
    host_ = std::make_unique<EngineRecordsHost>(*global_);
    host_->Set3DObjects(manager_.get(), metr_.get());
    // The program always has its external data sender, so the tools read and write its record as
    // the program does; without it a conversion would drop the TDT choice.
    host_->State().externalSender = true;
    loader_ = std::make_unique<SettingsLoader>(*host_, *eventOptions_, *ui_);
    store_ = std::make_unique<SettingsStore>(*loader_);
}

SettingsWorkspace::~SettingsWorkspace()
{
    // Taken down in reverse: the store refers to the loader and the loader to the host. The event
    // sets are detached while the host still exists, and the shared arenas pointer is cleared
    // before the member that owns the arenas is destroyed.
    store_.reset();
    loader_.reset();
    host_->DetachEventSets();
    host_.reset();
    DestroyAllSourceSlots();
    FileSlotInUse.fill(0);
    // Qualified because the member function SourceCount hides the process-wide variable inside
    // this class.
    kst::SourceCount = 0;
    ActiveFileCount = 0;
    VideoConfig = kConfigNone;
    Services().arenas = nullptr;
    outputs_->Detach();
}

const std::vector<std::string>& SettingsWorkspace::Messages() const { return ui_->messages; }

bool SettingsWorkspace::MakeSources(int count, int width, int height, std::string& error)
{
    // Source 9 is the photometry source's slot; files name the behavioural sources.
    if (count < 1 || count > kMaxSources - 1) {
        error = "the settings name " + std::to_string(count) + " sources (1 to " + std::to_string(kMaxSources - 1) +
                " are possible)";
        return false;
    }
    // The product is widened before multiplying so it cannot overflow. 4096 x 1024 gives 4194304
    // pixels, exactly the limit, and passes; 4096 x 2048 is refused although both sides are in
    // range.
    if (width < 2 || height < 2 || width > kMaxFrameSide || height > kMaxFrameSide ||
        static_cast<long long>(width) * height > kMaxFramePixels) {
        error = "the settings are made for a frame of " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels, which is not a frame size this program works with";
        return false;
    }
    // Reached only once count and size are accepted, so a refused file leaves the sources of an
    // earlier load standing.
    DestroyAllSourceSlots();
    VideoConfig = kConfigFiles;
    FileSlotInUse.fill(0);
    for (int i = 0; i < count; ++i) {
        VideoSourceSlot* slot = CreateSourceSlot(i, 0, 0, width, height);
        if (slot == nullptr || slot->Engine() == nullptr) {
            error = "source " + std::to_string(i + 1) + " cannot be created";
            return false;
        }
        slot->SetKind(kSourceFile);
        slot->width = width;
        slot->height = height;
        FileSlotInUse[static_cast<size_t>(i)] = 1;
        slot->Engine()->CreateArena();
    }
    sources_ = count;
    kst::SourceCount = count;
    ActiveFileCount = count;
    host_->AttachEventSets();
    return true;
}

bool SettingsWorkspace::Load(const std::string& path, std::string& error)
{
    std::string bytes;
    const platform::FileResult read = ReadSettingsFile(path, bytes);
    if (!read) {
        error = read.message();
        return false;
    }
    return LoadBytes(bytes, error);
}

bool SettingsWorkspace::ApplyStream(std::FILE* file, bool binary, std::string& error)
{
    // Header checks and probing have moved the position; the loader has to see the stream from its
    // first byte.
    std::rewind(file);
    if (binary ? loader_->ApplyBinaryStream(file, "", false) : loader_->ApplyTextStream(file, "", false)) return true;
    // The sources hold only the blocks before the damage: nothing written from them is the file.
    error = "damaged: " + (binary ? loader_->BinaryReader().LastStop() : loader_->TextReader().LastStop()) +
            "; the settings after it cannot be read";
    return false;
}

bool SettingsWorkspace::LoadBytes(const std::string& bytes, std::string& error)
{
    Stream f = OpenBytes(bytes);
    if (!f) {
        error = "the settings cannot be read from memory";
        return false;
    }
    const bool binary = StartsBinary(bytes);
    int sources = 0, width = 640, height = 480;
    if (binary) {
        if (CheckBinarySettingsHeader(f.get()) != BinaryHeaderCheck::Accepted) {
            error = "not a binary settings file of a version this program reads (damaged or of another program)";
            return false;
        }
        sources = SettingsBinaryReader::ReadSourceCount(f.get());
        SettingsBinaryReader& reader = loader_->BinaryReader();
        reader.Reset();
        // A probe only: the sources do not exist yet, and their count and frame size must be known
        // before they can be made. The common block is read first and its mode dropped.
        reader.SetCheckOnly(true);
        int mode = 0;
        reader.ReadCommonBlock(f.get(), mode);
        reader.CheckDefaultFrameSize(f.get());
        width = reader.GetFrameWidth();
        height = reader.GetFrameHeight();
        // The same reader does the real load in ApplyStream, so nothing of the probe may stay in
        // it.
        reader.Reset();
    } else {
        if (CheckTextSettingsHeader(f.get()) != TextHeaderCheck::Accepted) {
            error = "not a settings file of a version this program reads (its first lines are those of another "
                    "file)";
            return false;
        }
        std::rewind(f.get());
        sources = SettingsTextReader::ReadSourceCount(f.get());
        std::rewind(f.get());
        SettingsTextReader& reader = loader_->TextReader();
        reader.Reset();
        reader.SetCheckOnly(true);
        reader.CheckDefaultFrameSize(f.get());
        width = reader.GetFrameWidth();
        height = reader.GetFrameHeight();
        reader.Reset();
    }
    if (!MakeSources(sources, width, height, error)) return false;
    return ApplyStream(f.get(), binary, error);
}

bool SettingsWorkspace::Apply(const std::string& path, std::string& error)
{
    // Zero until MakeSources has succeeded once.
    if (sources_ == 0) {
        error = "no sources to apply the settings to";
        return false;
    }
    std::string bytes;
    const platform::FileResult read = ReadSettingsFile(path, bytes);
    if (!read) {
        error = read.message();
        return false;
    }
    Stream f = OpenBytes(bytes);
    const bool binary = StartsBinary(bytes);
    // A null stream stops at the first operand, so no header check is given one, and it is
    // reported with the same message as a wrong header.
    const bool accepted = f && (binary ? CheckBinarySettingsHeader(f.get()) == BinaryHeaderCheck::Accepted
                                       : CheckTextSettingsHeader(f.get()) == TextHeaderCheck::Accepted);
    if (!accepted) {
        error = path + ": not a settings file of a version this program reads";
        return false;
    }
    if (ApplyStream(f.get(), binary, error)) return true;
    error = path + ": " + error;
    return false;
}

std::string SettingsWorkspace::TextBytes()
{
    // Renders in the order and with the writer that WriteTextSettings uses. A render that yields
    // no value comes back as an empty string.
    return RenderWholeTextFile(TextFileOrder(loader_->Layout()), loader_->TextWriter()).value_or("");
}

std::string SettingsWorkspace::BinaryBytes()
{
    return RenderWholeBinaryFile(BinaryFileOrder(loader_->Layout()), loader_->BinaryWriter(), loader_->ChunkIndex())
        .value_or("");
}

} // namespace kst
