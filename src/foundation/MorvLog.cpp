/*
 * Formats printf-style messages and keeps them in a fixed ring of 1000 entries, numbered by an
 * index that grows with each stored entry. The logging calls end in Write, which formats, stamps
 * and stores the entry and then notifies the subscribers, all under one recursive mutex. Source
 * location and level wait in a thread-local record: Log and LogPlain use what SetLocation or an
 * earlier VLogAt left on the same thread. The getters and ToText map an entry number back to its
 * slot, so an entry can be read until the 1000th newer one overwrites it.
 */
#include "foundation/MorvLog.h"

#include <algorithm>
#include <cstdio>

#include "platform/CLocale.h"

namespace kst {

namespace {

struct PendingLocation {
    std::string fileName;
    int line = 0;
    int level = 0;
};
// Not cleared after an entry, so several Log calls in a row on one thread reuse the same location
// and level.
thread_local PendingLocation tPending;

std::string CutTo(const char* s, size_t n) {
    if (!s) return {};
    std::string r(s);
    if (r.size() > n) r.resize(n);
    return r;
}

} // namespace

MorvLog::MorvLog() : entries_(kRingSize) {}

MorvLog::~MorvLog() = default;

MorvLog& MorvLog::Instance() {
    // Created on first use and never destroyed, so worker threads may log until the process ends.
    static MorvLog* log = new MorvLog();
    return *log;
}

void MorvLog::SetLocation(const char* fileName, int line, int level) {
    // While the log is off the earlier location stays in place. Write tests the flag again,
    // because it may change between the two locks.
    if (!IsEnabled()) return;
    tPending.fileName = CutTo(fileName, kMaxFileName);
    tPending.line = line;
    tPending.level = level;
}

int MorvLog::Log(const char* code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    Write(tPending.fileName.c_str(), tPending.line, tPending.level, code, false, format, args);
    va_end(args);
    return 0;
}

int MorvLog::LogPlain(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Write(tPending.fileName.c_str(), tPending.line, tPending.level, "", true, format, args);
    va_end(args);
    return 0;
}

int MorvLog::LogAt(const char* fileName, int line, int level, const char* code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    VLogAt(fileName, line, level, code, format, args);
    va_end(args);
    return 0;
}

int MorvLog::VLogAt(const char* fileName, int line, int level, const char* code, const char* format,
                    va_list args) {
    if (!IsEnabled()) return 0;
    // Left pending as well, so a later Log or LogPlain on this thread reports this location and
    // level.
    tPending.fileName = CutTo(fileName, kMaxFileName);
    tPending.line = line;
    tPending.level = level;
    Write(tPending.fileName.c_str(), line, level, code, false, format, args);
    return 0;
}

std::string MorvLog::FormatCodedTime(const platform::SystemTime& t) {
    platform::ScopedCLocale c;
    char buf[64];
    double secs = t.second + t.milliseconds * 0.001;
    // Even the shortest seconds text is wider than 2, so seconds below 10 get no leading zero: 09
    // h 05 min 7 s 290 ms gives 09:05:7.29.
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02.2f", t.hour, t.minute, secs);
    return buf;
}

std::string MorvLog::FormatPlainTime(const platform::SystemTime& t) {
    char buf[64];
    // The fraction of the seconds in whole hundredths, from the integer milliseconds: in floating
    // point 7.29 s would give 28.999... and show ".28".
    const int hundredths = t.milliseconds / 10;
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%02d", t.hour, t.minute, t.second, hundredths);
    return buf;
}

int MorvLog::Write(const char* fileName, int line, int level, const char* code, bool plain, const char* format,
                   va_list args) {
    // The mutex is recursive so that a subscriber called below can use the getters or Unsubscribe
    // on this thread without blocking itself.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!enabled_) return 0;

    char message[kMaxMessage + 1];
    {
        platform::ScopedCLocale c;
        int n = std::vsnprintf(message, sizeof message, format ? format : "", args);
        // A failed conversion or an empty text ends here: nothing is stored and no subscriber is
        // called.
        if (n <= 0) return 0;
    }
    const platform::SystemTime now = clock_ ? clock_->LocalTime() : platform::GetLocalTime();

    int slot;
    // An entry above showLevel_ takes no slot and leaves lastIndex_ alone, yet the subscribers
    // still receive it. With showLevel_ 0 and lastIndex_ 1204, a level 1 entry is passed on with
    // slot 204.
    if (level > showLevel_) {
        slot = lastIndex_ < 0 ? -1 : static_cast<int>(lastIndex_ % kRingSize);
    } else {
        // Once the ring is full the oldest entry gives way: index 1000 lands in slot 0, over entry
        // 0.
        ++lastIndex_;
        slot = static_cast<int>(lastIndex_ % kRingSize);
        MorvLogEntry& e = entries_[static_cast<size_t>(slot)];
        e.time = plain ? FormatPlainTime(now) : FormatCodedTime(now);
        e.code = plain ? std::string() : CutTo(code, kMaxMessage);
        e.message = message;
        e.level = level;
    }
    const std::string file = fileName ? fileName : "";
    const std::string text = message;
    // A copy: a subscriber may unsubscribe itself from its own notification.
    const std::vector<MorvLogSubscriber*> subscribers = subscribers_;
    for (MorvLogSubscriber* s : subscribers) s->OnLogMessage(level, file, line, now, text, slot, lastIndex_);
    return 0;
}

void MorvLog::Clear() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Resets the numbering only. The old texts stay in their slots until overwritten, and the next
    // stored entry is number 0 again.
    lastIndex_ = -1;
}

void MorvLog::Subscribe(MorvLogSubscriber* subscriber) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The pointer is not owned, so it must be unsubscribed before its object dies. Duplicates are
    // kept: a pointer added twice is notified twice, and Unsubscribe removes one registration at a
    // time.
    subscribers_.push_back(subscriber);
}

void MorvLog::Unsubscribe(MorvLogSubscriber* subscriber) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = std::find(subscribers_.begin(), subscribers_.end(), subscriber);
    if (it != subscribers_.end()) subscribers_.erase(it);
}

namespace {
// The C++ remainder takes the sign of the dividend, so negative numbers are shifted up: -1 % 1000
// is -1 and becomes slot 999. The result is a valid index for any i, whether or not that entry is
// still held.
size_t SlotOf(int64_t i) {
    int64_t s = i % MorvLog::kRingSize;
    if (s < 0) s += MorvLog::kRingSize;
    return static_cast<size_t>(s);
}
} // namespace

int MorvLog::GetLevel(int64_t i) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return entries_[SlotOf(i)].level;
}
std::string MorvLog::GetTime(int64_t i) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return entries_[SlotOf(i)].time;
}
std::string MorvLog::GetCode(int64_t i) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return entries_[SlotOf(i)].code;
}
std::string MorvLog::GetMessage(int64_t i) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return entries_[SlotOf(i)].message;
}
MorvLogEntry MorvLog::GetEntry(int64_t i) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return entries_[SlotOf(i)];
}

bool MorvLog::IsEnabled() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return enabled_;
}
void MorvLog::SetEnabled(bool enabled) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    enabled_ = enabled;
}
int MorvLog::GetShowLevel() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return showLevel_;
}
void MorvLog::SetShowLevel(int level) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    showLevel_ = level;
}
int64_t MorvLog::GetLastIndex() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return lastIndex_;
}
void MorvLog::SetClock(const platform::Clock* clock) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    clock_ = clock;
}

std::string MorvLog::ToText(bool withCodes) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::string out;
    if (lastIndex_ < 0) return out;
    // With lastIndex_ 1204 this runs from 205 to 1204, exactly the 1000 held entries; with fewer
    // than 1000 stored it starts at 0.
    for (int64_t i = std::max<int64_t>(0, lastIndex_ - (kRingSize - 1)); i <= lastIndex_; ++i) {
        const MorvLogEntry& e = entries_[SlotOf(i)];
        out += e.time;
        out += ' ';
        if (withCodes) {
            out += e.code;
            out += ' ';
        }
        if (e.level == 1) out += "*DEBUG* ";
        out += e.message;
        out += '\n';
    }
    return out;
}

} // namespace kst
