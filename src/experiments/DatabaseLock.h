#pragma once
#include <string>

namespace kst {

// The experiment database is a set of files that several processes may use at once (the program,
// kst-run recording into an experiment, kst-exper). One lock per database keeps them from seeing
// each other's half-written records: a writer holds it exclusively from reading the counters it
// will raise until its last byte is written, a reader holds it shared while it reads the files.
// It is an advisory lock (flock) on the file "database.lock" in the database root, so it goes away
// with a process that dies.
//
// Within one process the lock is counted per root: nested holders (kst-exper holding it around a
// scan and an append) share the one lock, and an exclusive holder inside a shared one turns the
// lock exclusive until it lets go. Threads of one process are kept apart by the experiment list's
// own lock, not by this one.
class DatabaseLock {
public:
    enum class Mode { kShared, kExclusive };
    static constexpr const char* kFileName = "database.lock";

    // Waits for the lock of the database at root (a folder). A root whose lock file can neither be
    // opened nor created (a read-only database, a missing folder) is used without a lock: Held()
    // is then false, and a writer fails on its own writes.
    DatabaseLock(const std::string& root, Mode mode);
    ~DatabaseLock();
    DatabaseLock(const DatabaseLock&) = delete;
    DatabaseLock& operator=(const DatabaseLock&) = delete;

    bool Held() const { return held_; }
    // Lets go before the end of the scope (before a message box, say); nothing after the first call.
    void Release();

private:
    std::string key_;
    Mode mode_;
    bool held_ = false;
};

} // namespace kst
