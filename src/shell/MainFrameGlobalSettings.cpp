/*
 * Manages the link to the TDT computer and the change of the recording folder. CloseLocked and
 * ConnectLocked work under TdtSenderLock and note what happened in a LinkOutcome, which is logged
 * after the lock is given back. Changes of the equipment choice or computer name are then copied
 * to the records host. In the other direction, ApplyLoadedTdtLink takes over what the loaded
 * settings left in that host, asking the user before the link moves to another computer.
 */
#include <mutex>
#include <string>
#include <utility>

#include "engine/SourceEngine.h"
#include "engine/SourceSlots.h"
#include "equipment/CExtSender.h"
#include "equipment/CTDTSender.h"
#include "foundation/MorvLog.h"
#include "foundation/UserPrompts.h"
#include "platform/NumberText.h"
#include "experiments/ExperimentList.h"
#include "settings/records/EngineRecordsHost.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFrameWindow.h"

namespace kst {

namespace {
constexpr const char* kLogSource = "PropWndGlobal";
} // namespace

// Name and address are used only for a success. A result outside the four cases is dropped without
// an entry.
void MainFrameCore::LogTdtConnectResult(int result, const std::string& name, const std::string& address)
{
    switch (result) {
    case CTDTSender::kConnected:
        MorvLog::Instance().LogAt(kLogSource, 0, 0, "C214", "Connected to %s %s", name.c_str(), address.c_str());
        break;
    case CTDTSender::kFailed:
        MorvLog::Instance().LogAt(kLogSource, 0, 0, "C985", "Open socket failed");
        break;
    case CTDTSender::kNoNetwork:
        MorvLog::Instance().LogAt(kLogSource, 0, 0, "C986", "No network connection found");
        break;
    case CTDTSender::kNotResolved:
        MorvLog::Instance().LogAt(kLogSource, 0, 0, "C987", "Cannot connect to selected node.");
        break;
    default:
        break;
    }
}

// Without a connection it returns before logging, so C213 is not written for a link that was
// already down.
void MainFrameCore::DisconnectTdtLink()
{
    CTDTSender& s = extSender_->Sender();
    if (!s.IsConnected()) {
        return;
    }
    s.Disconnect();
    MorvLog::Instance().LogAt(kLogSource, 0, 0, "C213", "Disconnected from %s %s", s.GetNetBiosName().c_str(),
                              s.GetAddress().c_str());
}

namespace {

// What one step of the link left to log once TdtSenderLock is given back.
struct LinkOutcome {
    bool closed = false;
    int connectResult = -1; // -1: no connection was tried
    // Two pairs are needed because one step can leave one computer and join another: going from A
    // to B, closedName is A and name is B.
    std::string name, address, closedName, closedAddress;
};

// The caller must hold TdtSenderLock. Name and address are copied before Disconnect, so the log
// names the computer that was left even when the name changes right after.
void CloseLocked(CTDTSender& s, LinkOutcome& out)
{
    if (s.IsConnected()) {
        out.closedName = s.GetNetBiosName();
        out.closedAddress = s.GetAddress();
        s.Disconnect();
        out.closed = true;
    }
}

// The caller must hold TdtSenderLock. The result is noted for failures too, so they reach the log.
void ConnectLocked(CTDTSender& s, LinkOutcome& out)
{
    out.connectResult = s.Connect();
    out.name = s.GetNetBiosName();
    out.address = s.GetAddress();
}

// Called with the lock given back, so that writing the log does not hold up a thread waiting for
// the link. The close is logged first, in the order things happened.
void LogOutcome(const LinkOutcome& out)
{
    if (out.closed) {
        MorvLog::Instance().LogAt(kLogSource, 0, 0, "C213", "Disconnected from %s %s", out.closedName.c_str(),
                                  out.closedAddress.c_str());
    }
    if (out.connectResult >= 0) {
        MainFrameCore::LogTdtConnectResult(out.connectResult, out.name, out.address);
    }
}

} // namespace

// Choice 0 selects the TDT link and any other value turns it off. The index becomes 0 even when
// the connection fails or no name is set, so ReconnectTdtLink can try again later.
void MainFrameCore::SetEquipmentChoice(int choice)
{
    CTDTSender& s = extSender_->Sender();
    LinkOutcome out;
    if (choice == 0) {
        if (!s.IsConnected() && !s.GetNetBiosName().empty()) {
            std::lock_guard<std::mutex> link(extSender_->TdtSenderLock());
            ConnectLocked(s, out);
        }
        extSender_->SetIndex(0);
    } else {
        // Index and connection change under one hold of the lock, so another holder cannot find
        // the link closed here but still selected.
        std::lock_guard<std::mutex> link(extSender_->TdtSenderLock());
        extSender_->SetIndex(-1);
        CloseLocked(s, out);
    }
    LogOutcome(out);
    SyncEquipmentRecords();
}

// Closing, renaming and connecting share one hold of the lock, so no other holder meets the new
// name with the old connection. True means that the name was new, not that the connection
// succeeded.
bool MainFrameCore::ApplyTdtNetBiosName(const std::string& name)
{
    CTDTSender& s = extSender_->Sender();
    if (name == s.GetNetBiosName()) {
        return false;
    }
    LinkOutcome out;
    {
        std::lock_guard<std::mutex> link(extSender_->TdtSenderLock());
        CloseLocked(s, out);
        s.SetNetBiosName(name);
        ConnectLocked(s, out);
    }
    LogOutcome(out);
    SyncEquipmentRecords();
    return true;
}

// The lock is taken twice so that the close is logged before the new attempt begins. With an index
// other than 0 this ends as a plain disconnect.
void MainFrameCore::ReconnectTdtLink()
{
    CTDTSender& s = extSender_->Sender();
    LinkOutcome out;
    {
        std::lock_guard<std::mutex> link(extSender_->TdtSenderLock());
        CloseLocked(s, out);
    }
    LogOutcome(out);
    if (extSender_->GetIndex() != 0) {
        return;
    }
    LinkOutcome again;
    {
        std::lock_guard<std::mutex> link(extSender_->TdtSenderLock());
        ConnectLocked(s, again);
    }
    LogOutcome(again);
}

void MainFrameCore::ApplyLoadedTdtLink()
{
    if (!host_) {
        return;
    }
    RecordsHostState& state = host_->State();
    // Both fields are emptied as they are read, so a second call does not ask the same question
    // again.
    const std::string named = std::exchange(state.tdtNameToConfirm, std::string());
    const bool kept = std::exchange(state.tdtNameKept, false);
    CTDTSender& s = extSender_->Sender();
    // Only 0 and -1 are passed on: a loaded value of 3 becomes -1.
    const int system = state.externalSystem == 0 ? 0 : -1;
    if (system != extSender_->GetIndex()) {
        std::lock_guard<std::mutex> link(extSender_->TdtSenderLock());
        extSender_->SetIndex(system);
    }
    bool reconnect = kept && !s.IsConnected();
    if (!named.empty() && named != s.GetNetBiosName()) {
        // Per-frame tracking data would stream to whichever host answers to that name: a shared or
        // copied settings file must not redirect them without the user's word.
        const std::string current = s.GetNetBiosName().empty() ? std::string("none") : s.GetNetBiosName();
        const std::string text = platform::FormatC(
            "The settings file sends tracking data to the TDT computer \"%s\" (now \"%s\").\nConnect to it?",
            named.c_str(), current.c_str());
        // The question is shown without holding TdtSenderLock, so an open dialog does not block
        // the link's other users.
        if (Prompts().ShowMessage(text, PromptButtons::YesNo, PromptIcon::Question) == PromptAnswer::Yes) {
            // Closed at the old computer before the name changes, so C213 names the one left.
            LinkOutcome out;
            {
                std::lock_guard<std::mutex> link(extSender_->TdtSenderLock());
                CloseLocked(s, out);
                s.SetNetBiosName(named);
            }
            LogOutcome(out);
            reconnect = true;
        } else {
            MorvLog::Instance().LogAt(kLogSource, 0, 0, "C659",
                                      "TDT computer \"%s\" of the settings file not taken; the link stays with \"%s\"",
                                      named.c_str(), current.c_str());
        }
    }
    // ReconnectTdtLink connects only with index 0, so with -1 an accepted name is stored but not
    // connected to.
    if (reconnect) {
        ReconnectTdtLink();
    }
    SyncEquipmentRecords();
}

// Changing the folder also closes the open files and restores the factory settings. The path is
// stored with a closing slash, so /data/a becomes /data/a/ and /data/a/ stays as it is. The early
// return for an empty name also protects back(), which needs at least one character.
void MainFrameCore::ChangeRecordingFolder(const std::string& folder)
{
    if (folder.empty()) {
        return;
    }
    dataFolder_ = folder.back() == '/' ? folder : folder + "/";
    ApplyRecordingFolder();
    OnCloseVideoFiles();
    ExperimentDb().ScanDatabase(dataFolder_);
    OnRestoreFactorySettings();
    Window().RefreshPanes(-1);
    MorvLog::Instance().LogAt(kLogSource, 0, 0, "C157", "Recording folder changed to %s", dataFolder_.c_str());
}

// An empty sender name does not overwrite tdtName, so a name recorded earlier survives.
void MainFrameCore::SyncEquipmentRecords()
{
    if (!host_) {
        return;
    }
    RecordsHostState& state = host_->State();
    state.externalSender = true;
    state.externalSystem = extSender_->GetIndex() == 0 ? 0 : -1;
    const std::string name = extSender_->Sender().GetNetBiosName();
    if (!name.empty()) {
        state.tdtName = name;
    }
}

} // namespace kst
