#pragma once
#include <string>

namespace kst {

// Names of the arena, zones and zone sequences are stored in settings lines whose reader ends a
// value at '/' or a tab and whose lines end at a line break, so such a name would come back cut or
// would break the file. Gives the refusal text for a name holding one of those characters ("<what>
// name can not contain ..."), or an empty text when the name may be stored.
std::string NameCharacterRefusal(const std::string& name, const std::string& what);

// The longest name the name items keep while typing.
constexpr int kMaxZoneNameLength = 50;

} // namespace kst
