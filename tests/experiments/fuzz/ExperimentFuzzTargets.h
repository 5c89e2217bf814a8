#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// Valid inputs of a target ("experiment_file", "scene_file", "photometry_head"), the seeds of its
// fuzzer and of the mutation test: made with the program's own encoders from a small experiment
// (two versions, with overlays, excluded sessions and analysis elements after it) and from the
// live arena the scene target applies its input to. The photometry head has no writer in the
// program (the acquisition side writes it): its seed is laid out field by field as the reader
// documents it. Empty for an unknown target.
std::vector<std::vector<uint8_t>> SeedInputs(const std::string& target);
// Writes SeedInputs(target) into folder as seed-N.bin. 0 when every file was written.
int WriteSeeds(const char* target, const char* folder);

} // namespace kst::fuzz
