#pragma once
#include <cstddef>
#include <cstdint>

namespace kst::fuzz {

// Reads the bytes as a 3D calibration file, in both layouts, and, when they load, writes and reads
// the calibration again. Aborts when a loaded calibration does not survive that round trip.
void FuzzCalibrationFile(const uint8_t* data, size_t size);

} // namespace kst::fuzz
