#pragma once
#include <cstddef>
#include <cstdint>

// Entry points shared by the libFuzzer targets and the mutation test: each feeds one input to one
// settings reader and checks what must hold for any input. They abort on a broken property.
namespace kst::fuzz {

void FuzzTextSettings(const uint8_t* data, size_t size);
void FuzzBinarySettings(const uint8_t* data, size_t size);
void FuzzRecordSet(const uint8_t* data, size_t size);
void FuzzSideData(const uint8_t* data, size_t size);

} // namespace kst::fuzz
