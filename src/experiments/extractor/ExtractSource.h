#pragma once
#include <string>

#include "experiments/extractor/ExtractRows.h"

namespace kst {

class ExtractRecording;

// What the Extractor takes of the source whose recording it exports: the file, and the live
// source's tracking mode, calibration and coordinate-word factor, which the data and DVT files use.
struct ExtractSource {
    int index = -1;
    std::string videoPath;
    bool playsFile = false; // the slot plays a video file
    int trackingMode = 0;
    ExtractUnits units;
    float coordScale = 0.0f; // 1023 / (frame width - 1)
};

// The first active file source of the running program, read under its engine lock; index -1 when
// no file source is active.
ExtractSource FirstFileSourceForExtract();

// A recording on its own (the command-line tool): the tracking mode, calibration and frame width the
// recording's settings and file state, as the source that recorded it had them.
ExtractSource SourceOfRecording(const ExtractRecording& recording);

} // namespace kst
