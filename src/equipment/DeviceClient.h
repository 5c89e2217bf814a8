#pragma once
#include <cstdint>

// Entry points of the newer acquisition system's device-client module. All four must be exported;
// only SendTimeStampedEventWords is called. Each returns 0 on success.
extern "C" {
using TVADAQStartedFn = int (*)();
using GetRecordingTimeZeroFn = int (*)(int64_t* ticks);
using GetRecordingFileNameFn = int (*)(char* name, int capacity);
using SendTimeStampedEventWordsFn = int (*)(const uint16_t* words, const int64_t* ticks, int count);
}
