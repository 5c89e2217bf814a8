#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

// Entry points shared by the libFuzzer targets and the mutation test: each feeds one input to one
// settings reader of the running program and checks what must hold for any input. They abort on a
// broken property.
//
// The settings files go through the program's own loader with every record family registered, so
// the record readers themselves see the damaged input, applied to real source engines: two file
// sources of a small frame size with their arenas, event sets and the global events. That world is
// process-wide state (the source slots); a FuzzWorld keeps one alive for many inputs, otherwise each
// call builds its own.
namespace kst::fuzz {

class FuzzWorld {
public:
    FuzzWorld();
    ~FuzzWorld();
    FuzzWorld(const FuzzWorld&) = delete;
    FuzzWorld& operator=(const FuzzWorld&) = delete;
    struct Parts;
    Parts& Get() { return *parts_; }
    // The world that is alive, or null.
    static FuzzWorld* Current();

private:
    std::unique_ptr<Parts> parts_;
};

// Writes the seed corpus of a target ("text", "binary", "record_set", "side_data") into folder, with
// the program's own writers: the default settings of the world's sources, and a richer settings file
// (seedText) loaded and written again; the settings blob and the per-frame data of a recording
// (seedRecording). 0 when written.
int WriteSeeds(const char* target, const char* folder, const char* seedText, const char* seedRecording);

void FuzzTextSettings(const uint8_t* data, size_t size);
void FuzzBinarySettings(const uint8_t* data, size_t size);
void FuzzRecordSet(const uint8_t* data, size_t size);
void FuzzSideData(const uint8_t* data, size_t size);

} // namespace kst::fuzz
