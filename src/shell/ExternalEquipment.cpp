/*
 * Both lookups compare the whole name, case included, so an unknown or empty name becomes the
 * default, whose mode is also the 0 EquipmentModeOf falls back to.
 */
#include "shell/ExternalEquipment.h"

namespace kst {

std::string KnownEquipmentName(const std::string& name)
{
    for (const ExternalEquipmentName& e : kExternalEquipmentNames) {
        if (name == e.name) {
            return name;
        }
    }
    return kDefaultEquipment;
}

int EquipmentModeOf(const std::string& name)
{
    for (const ExternalEquipmentName& e : kExternalEquipmentNames) {
        if (name == e.name) {
            return e.mode;
        }
    }
    return 0;
}

} // namespace kst
