#pragma once
#include <cstddef>
#include <cstdint>

namespace kst::fuzz {

// Reads the bytes as a 3D calibration file, in both layouts, and, when they load, writes and reads
// the calibration again. Aborts when a loaded calibration does not survive that round trip.
void FuzzCalibrationFile(const uint8_t* data, size_t size);

// Writes the seeds of the fuzzer and of the mutation test into folder: "single.zkl" (one board
// pose per camera, pair matrices) and "chain.zkl" (a chained calibration) saved by the program's
// own writer from a simulated three-camera rig, and "older.zkl", a file of the older text layout
// (which the program only reads). 0 when every file was written.
int WriteSeeds(const char* folder);

} // namespace kst::fuzz
