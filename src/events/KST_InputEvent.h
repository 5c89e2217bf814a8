#pragma once
#include <cstdint>
#include <string>

#include "events/KST_TrackEventBasic.h"

namespace kst {

// A digital input line the program reacts to (a recording start or stop condition).
class KST_InputEvent {
public:
    virtual ~KST_InputEvent() = default;
    std::string GetName() const { return name; }

    int32_t id = 0;
    int32_t kind = kKindInputEvent;
    std::string name;
    std::string shortName;
    int32_t reserved = -1;
    int32_t inputLine = -1; // slot 12-23 of DigitalOutputs, -1 none
    uint32_t color = 0x00FF00;
    uint8_t animation = 0;
};

} // namespace kst
