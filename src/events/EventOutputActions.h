#pragma once

#include "events/KST_TrackEventBasic.h"

namespace kst {

class DigitalOutputs;

// What an event or a combination does to its output line when an occurrence starts and ends. One
// polarity-aware form serves every data-output kind and both level types: start makes the line
// active unless it already is, stop makes it idle when it is active, so a level on a low-true line
// goes 1 -> 0 -> 1 just as one on a high-true line goes 0 -> 1 -> 0. A record without a line
// drives nothing.

// Pulse outputs: a running pulse (line active) ends once pulse duration has passed since it started.
void RunPulseCountdown(KST_TrackEventBasic& record, DigitalOutputs& outputs, double dt);

// levels false: only a pulse may start (used where an occurrence is counted without becoming
// active, so that a level would never be taken back).
void StartRecordOutput(KST_TrackEventBasic& record, DigitalOutputs& outputs, bool levels = true);
void StopRecordOutput(KST_TrackEventBasic& record, DigitalOutputs& outputs, double dt);

// The condition failed: ends an active occurrence; otherwise a running pulse counts on and a
// level stays at rest.
void DeactivateRecord(KST_TrackEventBasic& record, DigitalOutputs& outputs, double dt);
// The object stayed lost: ends the occurrence, a running pulse at once.
void EndRecordOnLoss(KST_TrackEventBasic& record, DigitalOutputs& outputs);

} // namespace kst
