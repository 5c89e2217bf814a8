#pragma once
#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Clock.h"

namespace kst {

// Whoever wants every new log entry (the Messages pane). Called synchronously on the writing
// thread, under the log's lock: an implementation that owns a window posts a message and reads the
// entry back through the getters on its own thread; it must not write to the log itself.
class MorvLogSubscriber {
public:
    virtual ~MorvLogSubscriber() = default;
    // slot: ring slot of the entry; for an entry above showLevel (not stored) the slot of the newest
    // stored entry, -1 for an empty log. lastIndex: the log's lastIndex after the entry.
    virtual void OnLogMessage(int level, const std::string& fileName, int line,
                              const platform::SystemTime& localTime, const std::string& message,
                              int slot, int64_t lastIndex) = 0;
};

struct MorvLogEntry {
    int level = 0;
    std::string time;
    std::string code;
    std::string message;
};

// The process-wide coded message log: the last 1000 entries in a ring, each stamped with local time,
// source location and level (0 normal, 1 debug).
//
// Thread safety: every call may come from any thread. The location travels with the entry (LogAt,
// or the KST_LOG macro), and the pending location of SetLocation is per thread, so one thread's
// entry never carries another thread's file and line. Storing and notifying happen under one lock.
class MorvLog {
public:
    static constexpr int kRingSize = 1000;
    static constexpr size_t kMaxFileName = 511;
    static constexpr size_t kMaxMessage = 1023; // longer messages are cut

    MorvLog();
    ~MorvLog();
    MorvLog(const MorvLog&) = delete;
    MorvLog& operator=(const MorvLog&) = delete;

    static MorvLog& Instance();

    // Stores the location and level for the calling thread's next Log.
    void SetLocation(const char* fileName, int line, int level);
    // Writes a coded entry at the calling thread's pending location and level. Always 0.
    int Log(const char* code, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Writes an entry without a code, with the plain time format. Always 0.
    int LogPlain(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Location, level and entry in one call.
    int LogAt(const char* fileName, int line, int level, const char* code, const char* format, ...)
        __attribute__((format(printf, 6, 7)));
    int VLogAt(const char* fileName, int line, int level, const char* code, const char* format, va_list args);

    void Clear();
    void Subscribe(MorvLogSubscriber* subscriber);
    void Unsubscribe(MorvLogSubscriber* subscriber);

    // Fields of entry number i (slot i mod 1000). The caller keeps i within the held entries.
    int GetLevel(int64_t i) const;
    std::string GetTime(int64_t i) const;
    std::string GetCode(int64_t i) const;
    std::string GetMessage(int64_t i) const;
    MorvLogEntry GetEntry(int64_t i) const;

    bool IsEnabled() const;
    void SetEnabled(bool enabled);
    int GetShowLevel() const;
    void SetShowLevel(int level);
    int64_t GetLastIndex() const;
    int GetRingSize() const { return kRingSize; }

    // The held entries as text, oldest first: "%s %s %s\n" (time, code, message) with withCodes,
    // "%s %s\n" without; debug entries put "*DEBUG*" before the message.
    std::string ToText(bool withCodes) const;

    // Time texts of an entry: coded "%02d:%02d:%02.2f", plain "%02d:%02d:%02d.%02d".
    static std::string FormatCodedTime(const platform::SystemTime& t);
    static std::string FormatPlainTime(const platform::SystemTime& t);

    // Time source (tests replace it); not owned, nullptr restores the system clock.
    void SetClock(const platform::Clock* clock);

private:
    int Write(const char* fileName, int line, int level, const char* code, bool plain, const char* format,
              va_list args);

    mutable std::recursive_mutex mutex_;
    bool enabled_ = true;
    int showLevel_ = 0;
    std::vector<MorvLogSubscriber*> subscribers_;
    std::vector<MorvLogEntry> entries_;
    int64_t lastIndex_ = -1;
    const platform::Clock* clock_ = nullptr;
};

} // namespace kst

// The usual way to write to the log: KST_LOG(0, "C115", "Background image loaded from \"%s\"", name).
#define KST_LOG(level, code, ...) ::kst::MorvLog::Instance().LogAt(__FILE__, __LINE__, (level), (code), __VA_ARGS__)
