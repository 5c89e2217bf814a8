#include <cinttypes>
#include <string>

#include "engine/SourceEngine.h"
#include "equipment/EventWordQueue.h"
#include "foundation/MorvLog.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFrameServices.h"

namespace kst {

namespace {
constexpr uint32_t kTagFileName = 60;
constexpr uint32_t kTagTimeZero = 61;
} // namespace

bool MainFrameCore::ListenForServer(const std::string& path, std::string& error)
{
    return server_.Listen(path.empty() ? CopyDataChannel::DefaultPath() : path, error);
}

int MainFrameCore::PollServer()
{
    return server_.Poll([this](uint32_t tag, const std::vector<uint8_t>& bytes) { OnCopyData(tag, bytes); });
}

void MainFrameCore::OnCopyData(uint32_t tag, const std::vector<uint8_t>& bytes)
{
    if (tag == kTagFileName) {
        // At most 255 bytes up to the first NUL: a record without its terminator cannot run on.
        size_t n = 0;
        while (n < bytes.size() && n < 255 && bytes[n] != 0) {
            ++n;
        }
        const std::string name(bytes.begin(), bytes.begin() + static_cast<long>(n));
        if (!IsAcceptableRecordingName(name)) {
            KST_LOG(0, "C307", "A recording file name from the server was refused: it is no plain file name");
            return;
        }
        for (int i = 0; i < kst::SourceCount && i < kMaxSources; ++i) {
            nameReceived_[static_cast<size_t>(i)] = true;
        }
        receivedName_ = name;
        KST_LOG(0, "C186", "File name %s received from Morvane Server to rename temp files at the end of recording",
                name.c_str());
        return;
    }
    if (tag == kTagTimeZero) {
        if (bytes.size() < 5) {
            KST_LOG(0, "C308", "A recording time zero from the server was refused: %zu bytes", bytes.size());
            return;
        }
        const uint64_t zero = static_cast<uint64_t>(bytes[0]) | static_cast<uint64_t>(bytes[1]) << 8 |
                              static_cast<uint64_t>(bytes[2]) << 16 | static_cast<uint64_t>(bytes[3]) << 24 |
                              static_cast<uint64_t>(bytes[4]) << 32;
        // The time zero stamps the event words of the camera sources' recording.
        bool camera = false;
        for (int i = 0; i < kst::SourceCount && i < kMaxSources; ++i) {
            camera = camera || CameraSlotInUse[static_cast<size_t>(i)] != 0;
        }
        // The source that leads acquisition timing (source 0) stores it under its engine lock; from
        // then on the words go out at once.
        SourceEngine* lead = camera ? Engine(0) : nullptr;
        if (lead != nullptr) {
            platform::ScopedLock g(lead->Lock());
            services_->WordQueue().SetTimeZero(zero);
            services_->WordQueue().SetSendNow(zero > 0 && !lead->armed);
        }
        KST_LOG(0, "C185", "Recording time zero %" PRIu64 " received from Morvane Server", zero);
    }
}

} // namespace kst
