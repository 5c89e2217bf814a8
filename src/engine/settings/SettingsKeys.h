/*
 * Supplies the fixed key texts and the small functions that join a prefix, a number or short name,
 * and a suffix into a full key. Plain keys are used as they stand, while constants ending in
 * Suffix are fragments that mean nothing until joined. The joining functions insert no separator,
 * so each suffix carries its own leading space. The texts are a file format: changing a letter, a
 * space or a full stop makes a different key, and lines saved under the old one no longer match.
 */
#pragma once

// Settings-file keys of a source's settings, exactly as the settings file spells them. The
// settings record families build their lines from these; indexed keys take the 1-based number.
#include <string>

namespace kst::keys {

// Tracking mode and tracker options.
inline constexpr const char* kTrackingMode = "//Tracking mode";
// Automatic colours and detail filtering have separate keys for LEDs and markers. The LED filter
// key is worded as a switch, the marker one as a level.
inline constexpr const char* kUseAutoColorsLED = "//Use auto colors LED";
inline constexpr const char* kUseDetailFilterLED = "//Use detail filter LED";
inline constexpr const char* kMultipleAnimals = "//Single or multiple animals";
inline constexpr const char* kUseAutoColorsMarkers = "//Use auto colors Markers";
inline constexpr const char* kDetailFilterLevelMarkers = "//Detail filter level Markers";
inline constexpr const char* kJitterDetection = "//Use jitter detection";

// Whole body and body tracker.
inline constexpr const char* kContTreatment = "//Cont treatment";
// A body setting although the text does not say so. The engine clamps this level and the close
// contour level to 0..10.
inline constexpr const char* kDetailFilter = "//Detail filter";
inline constexpr const char* kCloseContourLevel = "//Close contour level";
inline constexpr const char* kObjectBackgroundType = "//Object background type";
inline constexpr const char* kUseBackground = "//Use background";
inline constexpr const char* kMotionMeasure = "//Motion measure";
// The engine clamps this value to 0..255 when it is set.
inline constexpr const char* kBodyThreshold = "//Body threshold";
// Areas are given for the full frame. The engine derives the half-frame limit by integer division
// by 4, so 200 becomes 50.
inline constexpr const char* kBodyMinArea = "//Body min area";
inline constexpr const char* kBodyMaxArea = "//Body max area";
inline constexpr const char* kBodyTrackColor = "//Body track color";
inline constexpr const char* kBodyCGColor = "//Body cent. grav. color";
inline constexpr const char* kBodyContourColor = "//Body contour color";
inline constexpr const char* kBodyFillColor = "//Body fill contour color";
inline constexpr const char* kNoseColor = "//Color of nose point";
inline constexpr const char* kTailColor = "//Color of tail point";
inline constexpr const char* kSendBodyCGToMMF = "//Send body cent. grav. to MMF";
inline constexpr const char* kSendMotionToMMF = "//Send motion measure to MMF";

// LEDs: "//LED " n suffix, n = index + 1; threshold and areas are one value for all three.
inline constexpr const char* kLEDThreshold = "//LED threshold";
// The engine reads the areas back from the first LED and writes them to all of them. An area of 30
// gives a half-frame limit of 7, as the division drops the remainder.
inline constexpr const char* kLEDMinArea = "//LED min area";
inline constexpr const char* kLEDMaxArea = "//LED max area";
// With the number 1 this suffix gives "//LED 1 active".
inline constexpr const char* kLEDActiveSuffix = " active";
inline constexpr const char* kLEDTargetColorSuffix = " target color";
inline constexpr const char* kLEDTrackColorSuffix = " track color";
// Setting this colour also sets the LED's tracking-window colour, which has no key of its own
// here.
inline constexpr const char* kLEDCGColorSuffix = " cent. grav. color";
inline constexpr const char* kLEDContourColorSuffix = " contour color";
inline constexpr const char* kLEDFillColorSuffix = " contour fill color";
inline constexpr const char* kLEDCGToMMFSuffix = " cent. grav. to MMF";
inline constexpr const char* kLEDAvCGSuffix = " selected for computation of Averaged CG";
// The number is not checked or shifted: passing a 0-based index would address the wrong LED's
// line, and 0 would give "//LED 0". The suffix must not be null.
inline std::string LED(int n, const char* suffix) { return "//LED " + std::to_string(n) + suffix; }

// Colour markers: "//Marker " n suffix.
inline constexpr const char* kMarkerActiveSuffix = " active";
// Applying a target colour recomputes hue, saturation and value, so H, S and V values must be
// applied after it or they are overwritten.
inline constexpr const char* kMarkerTargetColorSuffix = " target color";
inline constexpr const char* kMarkerThresholdSuffix = " threshold";
// Despite the wording, the H, S and V keys hold the target values of their channels, and DH, DS
// and DV hold the tolerances around them.
inline constexpr const char* kMarkerHueSuffix = " H threshold";
inline constexpr const char* kMarkerHToleranceSuffix = " DH threshold";
inline constexpr const char* kMarkerSaturationSuffix = " S threshold";
inline constexpr const char* kMarkerSToleranceSuffix = " DS threshold";
inline constexpr const char* kMarkerValueSuffix = " V threshold";
inline constexpr const char* kMarkerVToleranceSuffix = " DV threshold";
inline constexpr const char* kMarkerSensitivitySuffix = " sensitivity threshold";
// Half-resolution limits keep sizes below 4 and divide larger ones by 4: 3 stays 3, 4 becomes 1
// and 20 becomes 5.
inline constexpr const char* kMarkerMinSizeSuffix = " min size";
inline constexpr const char* kMarkerMaxSizeSuffix = " max size";
inline constexpr const char* kMarkerTrackColorSuffix = " track color";
inline constexpr const char* kMarkerCGColorSuffix = " cent. grav. color";
inline constexpr const char* kMarkerContourColorSuffix = " contour color";
inline constexpr const char* kMarkerFillColorSuffix = " contour fill color";
inline constexpr const char* kMarkerCGToMMFSuffix = " cent. grav. to MMF";
// Marker(2, kMarkerHueSuffix) gives "//Marker 2 H threshold".
inline std::string Marker(int n, const char* suffix) { return "//Marker " + std::to_string(n) + suffix; }
// The averaged-centre selection of a marker is spelt with a small m.
inline std::string MarkerAvCG(int n)
{
    // Returns the whole key, as Marker() would write a capital M and so miss the line. The LED
    // counterpart has no such exception and goes through LED().
    return "//marker " + std::to_string(n) + " selected for computation of Averaged CG";
}

// Averaged centre of gravity and speed window.
inline constexpr const char* kShowAvCG = "//Show average cent. grav.";
inline constexpr const char* kAvCGColor = "//Color of averaged cent. grav.";
// In seconds, raised to one frame period if smaller. At 30 frames per second, 0.5 gives a history
// of 15 positions.
inline constexpr const char* kSpeedWindow = "//Speed window size";

// Tracking events: "//Event " short name suffix; zone sequences: "//Seq " short name suffix.
inline constexpr const char* kNumTrackingEvents = "//Num tracking events";
// The short name is the only thing that tells events apart, so two events sharing one would share
// all their keys.
inline std::string Event(const std::string& shortName, const char* suffix) { return "//Event " + shortName + suffix; }
inline std::string Seq(const std::string& shortName, const char* suffix) { return "//Seq " + shortName + suffix; }
inline std::string SeqStep(int step, const std::string& shortName)
{
    // Here the step number comes before the name, which is why Seq() cannot build it: step 2 of
    // "S1" gives "//Zone 2 of sequence S1".
    return "//Zone " + std::to_string(step) + " of sequence " + shortName;
}
// Used with Seq(): "S1" gives "//Seq S1 number of zones".
inline constexpr const char* kSeqZoneCountSuffix = " number of zones";

// Suffixes of a tracking event's keys ("//Event " + short name + suffix).
inline constexpr const char* kEventIndexSuffix = " index";
inline constexpr const char* kEventNameSuffix = " name";
inline constexpr const char* kEventColorSuffix = " color";
inline constexpr const char* kEventAnimationSuffix = " animation";
inline constexpr const char* kEventTargetSuffix = " target";
inline constexpr const char* kEventZoneNumberSuffix = " zone number";
inline constexpr const char* kEventZoneSequenceSuffix = " zone sequence";
inline constexpr const char* kEventSpeedThresholdSuffix = " speed threshold";
inline constexpr const char* kEventAngleThresholdSuffix = " angle threshold";
inline constexpr const char* kEventPhotometryThresholdSuffix = " photometry threshold";
inline constexpr const char* kEventAngleToleranceSuffix = " angle tolerance";
// Counted in frames, so the duration depends on the frame rate: 30 frames last 1 s at 30 per
// second but 0.5 s at 60.
inline constexpr const char* kEventTimeThresholdSuffix = " time threshold in frames";
inline constexpr const char* kEventConditionSuffix = " condition";
// Written without a space after "cent.", unlike the other centre of gravity keys.
inline constexpr const char* kEventUseAvCGSuffix = " use averaged cent.grav.";
inline constexpr const char* kEventActiveLEDSuffix = " active LED";
inline constexpr const char* kEventActiveMarkerSuffix = " active marker";
inline constexpr const char* kEventVectorLEDSuffix = " vector points for LED";
inline constexpr const char* kEventVectorMarkersSuffix = " vector points for markers";
inline constexpr const char* kEventLEDConnectionsSuffix = " LED connections";
// "Markers" has a capital here but not in the vector points suffix above.
inline constexpr const char* kEventMarkerConnectionsSuffix = " Markers connections";
inline constexpr const char* kEventHeadingTypeSuffix = " Head direction to zone - type";
inline constexpr const char* kEventHeadingZoneSuffix = " Head direction zone";
inline constexpr const char* kEventHeadingCorrectionSuffix = " Head direction zone - correction angle";
// The four head points have one set of keys for LEDs and another for markers, the latter shortened
// to "Mrk".
inline constexpr const char* kEventHeadingLeftLEDSuffix = " Head direction Left LED";
inline constexpr const char* kEventHeadingRightLEDSuffix = " Head direction Right LED";
inline constexpr const char* kEventHeadingNoseLEDSuffix = " Head direction Nose LED";
inline constexpr const char* kEventHeadingNeckLEDSuffix = " Head direction Neck LED";
inline constexpr const char* kEventHeadingLeftMrkSuffix = " Head direction Left Mrk";
inline constexpr const char* kEventHeadingRightMrkSuffix = " Head direction Right Mrk";
inline constexpr const char* kEventHeadingNoseMrkSuffix = " Head direction Nose Mrk";
inline constexpr const char* kEventHeadingNeckMrkSuffix = " Head direction Neck Mrk";
inline constexpr const char* kEventBitNumberSuffix = " bit number";
inline constexpr const char* kEventSignalTypeSuffix = " signal type";
inline constexpr const char* kEventPulseDurationSuffix = " pulse duration";

// Photometry windows of a fibre: "//Fiber " + the short name of its zone + suffix.
inline constexpr const char* kFiberTau0Suffix = " Tau0";
inline constexpr const char* kFiberTau1Suffix = " Tau1";
inline constexpr const char* kFiberTau2Suffix = " Tau2";
inline std::string Fiber(const std::string& zoneShortName, const char* suffix)
{
    // Fiber("Z1", kFiberTau1Suffix) gives "//Fiber Z1 Tau1".
    return "//Fiber " + zoneShortName + suffix;
}

// Calibration.
inline constexpr const char* kUseCalib = "//Use calib";
inline constexpr const char* kCalibUnits = "//Calib units";
inline constexpr const char* kCalibType = "//Calib type";
inline constexpr const char* kCalibBarsColor = "//Calib bars color";
// The single count and the horizontal and vertical counts have separate keys, as do the bar ends,
// so storing one form does not overwrite the other.
inline constexpr const char* kNumUnits = "//Num units";
inline constexpr const char* kNumHorizUnits = "//Num horiz units";
inline constexpr const char* kNumVertUnits = "//Num vert units";
inline constexpr const char* kBarEnds = "//Bar ends";
inline constexpr const char* kHorizBarEnds = "//Horiz bar ends";
inline constexpr const char* kVertBarEnds = "//Vert bar ends";

// Text overlays, outputs and recording.
inline constexpr const char* kTimecodeVisible = "//Timecode visible";
inline constexpr const char* kTimecodeLocation = "//Timecode location";
inline constexpr const char* kTimecodeFormat = "//Timecode format";
inline constexpr const char* kTimecodeColor = "//Timecode color";
inline constexpr const char* kFrameNumberVisible = "//Frame number visible";
inline constexpr const char* kFilenameVisible = "//Filename visible";
inline constexpr const char* kFilenameLocation = "//Filename location";
inline constexpr const char* kFilenameColor = "//Filename color";
inline constexpr const char* kSendingCoords = "//Sending coords to QRD";
inline constexpr const char* kOutputSyncPulse = "//Output sync pulse";
// The interval is a number of frames, not a time.
inline constexpr const char* kSyncPulseInterval = "//N frames between sync output pulses";
inline constexpr const char* kOutputRecordLevel = "//Output record level";
inline constexpr const char* kOutputAvi = "//Output Avi";
inline constexpr const char* kOutputDvt = "//Output Dvt";
// Quality 7 means 3,500,000 bits per second; anything above 10 is held at 5,000,000.
inline constexpr const char* kMpegQuality = "//MPEG quality";
inline constexpr const char* kRecFolder = "//Rec Folder";
inline constexpr const char* kArenaTranspar = "//Arena transpar";

} // namespace kst::keys
