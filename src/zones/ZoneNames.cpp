/*
 * Searches a name for a slash, tab or line break; an empty name passes too.
 */
#include "zones/ZoneNames.h"

namespace kst {

std::string NameCharacterRefusal(const std::string& name, const std::string& what)
{
    if (name.find_first_of("/\t\r\n") == std::string::npos) {
        return {};
    }
    return what + " name can not contain '/', tab or line break characters.";
}

} // namespace kst
