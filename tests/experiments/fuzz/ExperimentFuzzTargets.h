#pragma once
#include <cstddef>
#include <cstdint>

// Entry points shared by the libFuzzer targets and the mutation test: each feeds one input to the
// readers of one kind of database file and checks what must hold for any input. They abort on a
// broken property.
namespace kst::fuzz {

// An experiment file and its session index: a little-endian uint32 length, that many bytes of the
// experiment file, the rest the index (also read as an overlay list and an excluded-sessions file).
void FuzzExperimentFile(const uint8_t* data, size_t size);
// A session scene file, parsed and applied to a live arena of a circle and three zones.
void FuzzSceneFile(const uint8_t* data, size_t size);
// The head of a photometry data file, parsed and turned into a source's fibres.
void FuzzPhotometryHead(const uint8_t* data, size_t size);

} // namespace kst::fuzz
