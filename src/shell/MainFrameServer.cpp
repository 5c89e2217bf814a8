#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <string>
#include <vector>

#include "engine/SourceEngine.h"
#include "equipment/EventWordQueue.h"
#include "foundation/MorvLog.h"
#include "platform/FileAttributes.h"
#include "recording/RecordingNames.h"
#include "shell/Dvr.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFrameServices.h"

namespace kst {

namespace {
constexpr uint32_t kTagFileName = 60;
constexpr uint32_t kTagTimeZero = 61;
constexpr uint32_t kTagRecordingCommand = 62;
} // namespace

bool MainFrameCore::ListenForServer(const std::string& path, std::string& error)
{
    return server_.Listen(path.empty() ? CopyDataChannel::DefaultPath() : path, error);
}

int MainFrameCore::PollServer()
{
    return server_.Poll([this](uint32_t tag, const std::vector<uint8_t>& bytes) { return OnCopyData(tag, bytes); });
}

bool MainFrameCore::OnCopyData(uint32_t tag, const std::vector<uint8_t>& bytes)
{
    if (tag == kTagFileName) {
        // At most 255 bytes up to the first NUL: a record without its terminator cannot run on.
        size_t n = 0;
        while (n < bytes.size() && n < 255 && bytes[n] != 0) {
            ++n;
        }
        std::string name(bytes.begin(), bytes.begin() + static_cast<long>(n));
        // A name with path parts is refused, not cut: the recording stays in its own folder, and a
        // sender that meant another place learns that its name was not used.
        if (!IsAcceptableRecordingName(name)) {
            KST_LOG(0, "C307", "A recording file name from the server was refused: it is no plain file name");
            return false;
        }
        for (int i = 0; i < kst::SourceCount && i < kMaxSources; ++i) {
            nameReceived_[static_cast<size_t>(i)] = true;
        }
        receivedName_ = name;
        KST_LOG(0, "C186", "File name %s received from Morvane Server to rename temp files at the end of recording",
                name.c_str());
        return true;
    }
    if (tag == kTagRecordingCommand) {
        // The acquisition system starts, pauses and stops the recording it was armed for.
        const int command = bytes.empty() ? -1 : static_cast<int>(bytes[0]);
        dvr_->OnRemoteCommand(command);
        return command >= 0 && command <= 2;
    }
    if (tag == kTagTimeZero) {
        if (bytes.size() < 5) {
            KST_LOG(0, "C308", "A recording time zero from the server was refused: %zu bytes", bytes.size());
            return false;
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
        // then on the words go out: at once, or batched per frame while armed for remote control.
        SourceEngine* lead = camera ? Engine(0) : nullptr;
        if (lead != nullptr) {
            platform::ScopedLock g(lead->Lock());
            services_->WordQueue().SetTimeZero(zero);
            services_->WordQueue().SetSendNow(zero > 0);
        }
        KST_LOG(0, "C185", "Recording time zero %" PRIu64 " received from Morvane Server", zero);
        return true;
    }
    // Records of other tags are not for this program: ignored, unlogged, answered as refused.
    return false;
}

namespace {
// Moves from to to unless to exists (a received name never replaces a file).
bool RenameWithoutReplacing(const std::string& from, const std::string& to, std::string& why)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    why = std::strerror(errno);
    return false;
}
} // namespace

void MainFrameCore::ApplyReceivedName()
{
    if (receivedName_.empty()) {
        return;
    }
    // A name without '.' is used whole: cutting at a missing dot would leave an empty name.
    const size_t dot = receivedName_.find_last_of('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? receivedName_ : receivedName_.substr(0, dot);
    const PathExists exists = FileSystemPathExists();
    struct Rename {
        std::string* path;
        std::string wanted;
        bool video;
        std::string kind;
    };
    std::vector<Rename> renames;
    for (int i = 0; i < sourceCount_ && i < kMaxSources; ++i) {
        if (!nameReceived_[static_cast<size_t>(i)]) {
            continue;
        }
        const std::string suffix = sourceCount_ > 1 ? "_" + std::to_string(i + 1) : std::string();
        for (std::string* path : {&videoPaths_[static_cast<size_t>(i)], &dataPaths_[static_cast<size_t>(i)]}) {
            if (path->empty()) {
                continue;
            }
            const bool video = path == &videoPaths_[static_cast<size_t>(i)];
            const size_t slash = path->find_last_of('/');
            const std::string folder = slash == std::string::npos ? std::string() : path->substr(0, slash + 1);
            const size_t own = path->find_last_of('.');
            const std::string ownExt = own == std::string::npos || own < slash + 1 ? std::string() : path->substr(own);
            renames.push_back({path, folder + stem + suffix + (video ? std::string(".AVI") : ownExt), video,
                               video ? "AVI" : (ownExt == ".DVT" ? "DVT" : "data")});
        }
    }
    // The 3D data file lies beside the first camera's video.
    const size_t slash = videoPaths_[0].find_last_of('/');
    const std::string folder3D = slash == std::string::npos ? std::string() : videoPaths_[0].substr(0, slash + 1);
    const std::string wanted3D = slash == std::string::npos ? std::string() : dvr_->Temporary3DFileTarget(folder3D, stem);
    // An earlier recording of that name is never replaced: the new recording's files all take the
    // first suffix free for every one of them, so they still share one name.
    std::vector<std::string> wanted{wanted3D};
    for (const Rename& r : renames) {
        wanted.push_back(r.wanted);
    }
    const int suffix = FirstFreeSuffix(wanted, exists);
    for (Rename& r : renames) {
        std::string target;
        bool renamed = false;
        std::string why;
        for (int attempt = 0; attempt < 5 && !renamed; ++attempt) {
            // A file of that name that appeared meanwhile: the next free suffix for this one.
            target = PathWithSuffix(r.wanted, std::max(suffix, FirstFreeSuffix({r.wanted}, exists)));
            renamed = RenameWithoutReplacing(*r.path, target, why);
        }
        if (renamed) {
            // The recorder marks a closed file read-only by its temporary name, and the stop that
            // leads here can overtake it: the file is marked again under the name it now has.
            if (std::string readOnlyWhy; !platform::SetReadOnly(target, true, &readOnlyWhy)) {
                KST_LOG(0, "C792", "Recording %s could not be made read-only: %s", target.c_str(), readOnlyWhy.c_str());
            }
            KST_LOG(0, r.video ? "C181" : "C183", "Temporary %s file \"%s\" renamed to \"%s\"", r.kind.c_str(),
                    r.path->c_str(), target.c_str());
            *r.path = target;
        } else {
            KST_LOG(0, r.video ? "C182" : "C184", "Renaming temporary %s file \"%s\" failed", r.kind.c_str(),
                    r.path->c_str());
            KST_LOG(0, "C524", "Recording %s keeps its name: %s cannot be used (%s)", r.path->c_str(), target.c_str(),
                    why.c_str());
        }
    }
    if (!wanted3D.empty()) {
        dvr_->RenameTemporary3DFile(folder3D, stem, suffix);
    }
    receivedName_.clear();
    nameReceived_.fill(false);
}

} // namespace kst
