/*
 * Buffers words by frame in a ring and passes them, with tick stamps, to whichever of two clients
 * is connected. For each frame the caller resets the word count, adds words, sets the slot time
 * and closes the slot with NextSlot; Flush later sends the closed slots. SetCurrentTime and
 * SendWord bypass the ring and send at once. Both paths meet in SendOne, which picks the client by
 * mode_ and records success or failure.
 */
#include "equipment/EventWordQueue.h"

#include "equipment/ModuleLoader.h"
#include "equipment/MorvClient.h"
#include "foundation/MorvLog.h"

namespace kst {

EventWordQueue::EventWordQueue() = default;
EventWordQueue::~EventWordQueue() = default;

void EventWordQueue::Warn(const std::string& text) {
    if (warn_) {
        warn_(text);
    }
}

// Only the first failure after a successful connection is logged, because this can run for each
// word sent. The connection is kept, so later words are still tried, but outputWorking_ stays
// false until a new connection succeeds.
void EventWordQueue::ReportFailure(const char* what, int result) {
    outputWorking_.store(false, std::memory_order_release);
    if (!failureLogged_) {
        failureLogged_ = true;
        KST_LOG(0, "C501", "Acquisition client: %s failed (result %d)", what, result);
    }
}

// An existing connection of either kind is kept and reported as true, without initialising the
// client passed in.
bool EventWordQueue::ConnectOlderClient(MorvClient* client, void* window) {
    if (client == nullptr || connected_) {
        return connected_;
    }
    const int result = client->MV_InitClientEx3(0, nullptr, window);
    if (result != 0) {
        ReportFailure("MV_InitClientEx3", result);
        return false;
    }
    olderClient_ = client;
    mode_ = kOlderClient;
    connected_ = true;
    outputWorking_.store(true, std::memory_order_release);
    failureLogged_ = false;
    return true;
}

void EventWordQueue::CloseOlderClient() {
    if (connected_ && mode_ == kOlderClient && olderClient_ != nullptr) {
        olderClient_->MV_CloseClient();
    }
    if (mode_ == kOlderClient) {
        Disconnect();
    }
}

// The function pointers point into the module, so they are cleared before it is released.
void EventWordQueue::Disconnect() {
    mode_ = kNoClient;
    connected_ = false;
    olderClient_ = nullptr;
    daqStarted_ = nullptr;
    getTimeZero_ = nullptr;
    getFileName_ = nullptr;
    sendWords_ = nullptr;
    module_.reset();
}

bool EventWordQueue::LoadDeviceClient(const std::string& modulePath) {
    ModuleLoadResult loaded = LoadModuleByPath(modulePath);
    if (!loaded.module) {
        KST_LOG(0, "C502", "Device client not loaded: %s", loaded.error.c_str());
        Warn("Couldn't load Kestrio.dll!\n");
        return false;
    }
    struct Entry {
        const char* name;
        void* address;
    };
    Entry entries[] = {{"TVADAQStarted", nullptr},
                       {"GetRecordingTimeZero", nullptr},
                       {"GetRecordingFileName", nullptr},
                       {"SendTimeStampedEventWords", nullptr}};
    // Every entry is looked up before any member changes, so a missing one leaves an existing
    // connection as it was. The array order must match the indices used in the casts below.
    for (Entry& e : entries) {
        e.address = loaded.module->Symbol(e.name);
        if (e.address == nullptr) {
            KST_LOG(0, "C503", "Device client %s lacks %s", modulePath.c_str(), e.name);
            Warn(std::string("Couldn't find ") + e.name + " function in Kestrio.dll!\n");
            return false; // the module is released with `loaded`
        }
    }
    // This has to come before the new module is stored, because CloseOlderClient ends in
    // Disconnect, which clears module_ and the function pointers.
    if (mode_ == kOlderClient && connected_) {
        CloseOlderClient();
    }
    module_ = std::move(loaded.module);
    daqStarted_ = reinterpret_cast<TVADAQStartedFn>(entries[0].address);
    getTimeZero_ = reinterpret_cast<GetRecordingTimeZeroFn>(entries[1].address);
    getFileName_ = reinterpret_cast<GetRecordingFileNameFn>(entries[2].address);
    sendWords_ = reinterpret_cast<SendTimeStampedEventWordsFn>(entries[3].address);
    mode_ = kDeviceClient;
    connected_ = true;
    outputWorking_.store(true, std::memory_order_release);
    failureLogged_ = false;
    KST_LOG(0, "C504", "Device client loaded from %s", modulePath.c_str());
    return true;
}

// Only the indices go back to 0; slot contents and wordsAdded_ stay, so the word count needs its
// own ResetWordsAdded.
void EventWordQueue::Reset() {
    writeIndex_ = 0;
    readIndex_ = 0;
}

// The limit starts at 0, and Flush sends no words until it is raised. A count of 9 becomes 6 and
// -1 becomes 0.
void EventWordQueue::SetWordsPerSlot(int count) {
    wordsPerSlot_ = count < 0 ? 0 : (count > kWordsPerSlot ? kWordsPerSlot : count);
}

void EventWordQueue::AddWord(uint16_t word) {
    if (wordsAdded_ < 0 || wordsAdded_ >= kWordsPerSlot) {
        ++droppedWords_;
        return;
    }
    Slot& slot = slots_[static_cast<size_t>(writeIndex_)];
    slot.words[static_cast<size_t>(wordsAdded_)] = word;
    ++wordsAdded_;
}

void EventWordQueue::SetSlotTime(double seconds) {
    slots_[static_cast<size_t>(writeIndex_)].time = seconds;
}

// wordsAdded_ is not reset here; without ResetWordsAdded the next frame would carry on at the old
// word position.
void EventWordQueue::NextSlot() {
    // A slot sends only the words that were added to it in its own frame, never those left from the
    // frame that used it 80 frames earlier.
    slots_[static_cast<size_t>(writeIndex_)].count = wordsAdded_;
    writeIndex_ = writeIndex_ >= kSlotCount - 1 ? 0 : writeIndex_ + 1;
}

uint64_t EventWordQueue::TicksFor(double seconds) const {
    const double ticks = static_cast<double>(timeZero_) + seconds * kTicksPerSecond;
    // Written as a negation so that NaN also ends up as 0. With time zero 1000, 0.5 s gives 1000 +
    // 20000 = 21000 ticks.
    if (!(ticks > 0.0)) {
        return 0;
    }
    // Converting a double beyond the range of uint64_t is undefined, so large values are capped
    // before the cast.
    if (ticks >= 18446744073709551615.0) {
        return UINT64_MAX;
    }
    return static_cast<uint64_t>(ticks);
}

bool EventWordQueue::SendOne(uint16_t word, uint64_t ticks) {
    if (!connected_) {
        return false;
    }
    int result = 0;
    if (mode_ == kOlderClient && olderClient_ != nullptr) {
        // The stamp is split into its low 32 bits and the next 8, so 0x100000005 is passed as 5
        // and 1. Bits above the fortieth are not sent.
        result = olderClient_->MV_SendTimestampedUserEventWord(
            word, static_cast<uint32_t>(ticks & 0xFFFFFFFFu), static_cast<uint32_t>((ticks >> 32) & 0xFFu));
        if (result != 0) {
            ReportFailure("MV_SendTimestampedUserEventWord", result);
        }
    } else if (mode_ == kDeviceClient && sendWords_ != nullptr) {
        const int64_t signedTicks = static_cast<int64_t>(ticks);
        result = sendWords_(&word, &signedTicks, 1);
        if (result != 0) {
            ReportFailure("SendTimeStampedEventWords", result);
        }
    }
    if (result == 0) {
        wordsDelivered_.fetch_add(1, std::memory_order_relaxed);
    }
    return result == 0;
}

// Call it after NextSlot: words in a slot that is still open are not sent, and the indices return
// to 0. Equal indices mean that nothing is waiting.
void EventWordQueue::Flush() {
    if (mode_ != kOlderClient && mode_ != kDeviceClient) {
        return;
    }
    int i = readIndex_;
    while (i != writeIndex_) {
        const Slot& slot = slots_[static_cast<size_t>(i)];
        uint64_t ticks = TicksFor(slot.time);
        const int count = slot.count < wordsPerSlot_ ? slot.count : wordsPerSlot_;
        for (int w = 0; w < count; ++w) {
            // Words of one slot get consecutive ticks: a slot at tick 81000 with three words sends
            // 81000, 81001 and 81002. A failed word is not retried and still uses up its tick.
            SendOne(slot.words[static_cast<size_t>(w)], ticks);
            ++ticks;
        }
        i = i >= kSlotCount - 1 ? 0 : i + 1;
    }
    readIndex_ = 0;
    writeIndex_ = 0;
}

void EventWordQueue::SetCurrentTime(double seconds) {
    currentTicks_ = TicksFor(seconds);
}

// The tick advances even when the send fails, so words sent after one SetCurrentTime keep distinct
// stamps. Without a client it stays put.
void EventWordQueue::SendWord(uint16_t word) {
    if (mode_ != kOlderClient && mode_ != kDeviceClient) {
        return;
    }
    SendOne(word, currentTicks_);
    ++currentTicks_;
}

} // namespace kst
