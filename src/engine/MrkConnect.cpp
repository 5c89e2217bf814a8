/*
 * Keeps an owned, ordered list of connections, each with an id and one colour held in three forms
 * that SetColor writes together.
 */
#include "engine/MrkConnect.h"

#include "foundation/ItemIds.h"

namespace kst {

void CMrkConnect::AddConnection()
{
    auto c = std::make_unique<MrkConnection>();
    // The first id is 0; later ones come from NextIdAfter, given the last entry's id and a test
    // for ids in use.
    c->id = list_.empty() ? 0 : NextIdAfter(list_.back()->id, [&](int32_t id) {
        for (const auto& m : list_)
            if (m->id == id) return true;
        return false;
    });
    list_.push_back(std::move(c));
    SetColor(GetCount() - 1, 0, 255, 0);
}

void CMrkConnect::RemoveAt(int i) { list_.erase(list_.begin() + i); }

void CMrkConnect::RemoveAll()
{
    while (!list_.empty()) {
        list_.pop_back();
    }
}

void CMrkConnect::GetColor(int i, uint8_t& red, uint8_t& green, uint8_t& blue) const
{
    const MrkConnection& c = At(i);
    blue = c.bgra[0];
    green = c.bgra[1];
    red = c.bgra[2];
}

void CMrkConnect::SetColor(int i, uint8_t red, uint8_t green, uint8_t blue)
{
    MrkConnection& c = At(i);
    // Red 255, green 0, blue 51 gives bgra {51, 0, 255, 255}, scalar {51, 0, 255, 0} and fractions
    // {1, 0, 0.2}, which alone run red first.
    c.bgra = {blue, green, red, 255};
    c.scalar = {static_cast<double>(blue), static_cast<double>(green), static_cast<double>(red), 0.0};
    c.fractions = {static_cast<float>(red / 255.0), static_cast<float>(green / 255.0),
                   static_cast<float>(blue / 255.0)};
}

} // namespace kst
