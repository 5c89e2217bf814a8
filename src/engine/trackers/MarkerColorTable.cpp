/*
 * Rates how well a colour's direction agrees with a marker's target direction, as a byte from 0 to
 * 255, and keeps the ratings in tables shared between markers. BuildMarkerColorTable asks the
 * registry for the table of its target; the registry holds weak pointers only, so a table lives as
 * long as somebody holds the shared one. Entries are worked out cube by cube as lookups reach
 * them, without the registry's lock: threads racing on a cube settle it by an atomic exchange of
 * its pointer. Compute and the cube fill go through the same arithmetic, so a lookup gives the
 * same byte either way.
 */
#include "engine/trackers/MarkerColorTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <vector>

#include "engine/TrackedKinds.h"

namespace kst {

namespace {

// Every cube of a black target's table.
const std::array<uint8_t, MarkerColorTable::kCubeSize> kZeroCube{};

// One entry from the colour's squared length n2 and its dot product with the target: for unit
// vectors |u - t|^2 = 2 - 2 u.t. The operations and their order are those the table has always
// been computed with, so that every entry comes out the same to the last bit.
inline uint8_t Entry(float n2, float dot, float scale)
{
    const float cosine = n2 > 0.0f ? dot / std::sqrt(n2) : 0.0f;
    // Rounding can bring the cosine slightly above 1; without the floor at 0 the root would be
    // NaN.
    const float d = std::sqrt(std::max(0.0f, 2.0f - 2.0f * cosine));
    const float v = 255.0f - scale * d;
    return v <= 0.0f ? uint8_t{0} : v >= 255.0f ? uint8_t{255} : static_cast<uint8_t>(v);
}

// The key is the bit pattern of the floats, so only exactly equal directions share a table: (200,
// 0, 0) and (100, 0, 0) both give (1, 0, 0).
std::array<uint32_t, 3> KeyOf(const std::array<float, 3>& t)
{
    std::array<uint32_t, 3> key{};
    for (size_t i = 0; i < 3; ++i) {
        std::memcpy(&key[i], &t[i], sizeof key[i]);
    }
    return key;
}

struct Registry {
    std::mutex lock;
    std::map<std::array<uint32_t, 3>, std::weak_ptr<const MarkerColorTable>> tables;
};

Registry& Tables()
{
    static Registry r;
    return r;
}

std::array<float, 3> DirectionOf(uint8_t red, uint8_t green, uint8_t blue, float& norm)
{
    const float r = red, g = green, b = blue;
    norm = std::sqrt(r * r + g * g + b * b);
    // Black has no direction; zeros stand for it and avoid a division by zero.
    if (norm <= 0.0f) {
        return {0.0f, 0.0f, 0.0f};
    }
    return {r / norm, g / norm, b / norm};
}

} // namespace

MarkerColorTable::MarkerColorTable(const std::array<float, 3>& direction) : direction_(direction)
{
    const float t0 = direction[0], t1 = direction[1], t2 = direction[2];
    blackTarget_ = t0 == 0.0f && t1 == 0.0f && t2 == 0.0f;
    // A black target points every cube at the one static zero cube, so lookups never reach Fill.
    // Relaxed stores are enough while no other thread can see the object.
    for (auto& c : cubes_) {
        c.store(blackTarget_ ? kZeroCube.data() : nullptr, std::memory_order_relaxed);
    }
    if (blackTarget_) {
        return;
    }
    auto dist = [&](float u0, float u1, float u2) {
        return std::sqrt((u0 - t0) * (u0 - t0) + (u1 - t1) * (u1 - t1) + (u2 - t2) * (u2 - t2));
    };
    // A target cannot coincide with all three primaries, so dmax is above 0. For target (1, 0, 0)
    // it is 1.414, scale_ is 180.3, and grey at distance 0.919 gives black_ = 89.
    const float dmax = std::max({dist(1, 0, 0), dist(0, 1, 0), dist(0, 0, 1)});
    scale_ = 255.0f / dmax;
    const float grey = 1.0f / std::sqrt(3.0f);
    const float v = 255.0f - scale_ * dist(grey, grey, grey);
    black_ = static_cast<uint8_t>(std::clamp(static_cast<int>(v), 0, 255));
}

MarkerColorTable::~MarkerColorTable()
{
    // These cubes are the shared static one and must not be deleted.
    if (blackTarget_) {
        return;
    }
    for (auto& c : cubes_) {
        delete[] c.load(std::memory_order_relaxed);
    }
}

uint8_t MarkerColorTable::Compute(uint8_t red, uint8_t green, uint8_t blue) const
{
    if (blackTarget_) {
        return 0;
    }
    if ((red | green | blue) == 0) {
        return black_;
    }
    // Red and green are summed before blue, as in Fill; another order could round differently and
    // change an entry.
    const float fr = red, fg = green, fb = blue;
    const float rg = fr * fr + fg * fg;
    const float dotRG = fr * direction_[0] + fg * direction_[1];
    return Entry(rg + fb * fb, dotRG + fb * direction_[2], scale_);
}

// Returns null when memory runs out, and the lookup then computes its single entry. The cube
// number holds five bits per axis: 1057 = 1024 + 32 + 1 starts at colour (8, 8, 8). Blue runs
// fastest, which is the order InCube indexes.
const uint8_t* MarkerColorTable::Fill(size_t cube) const
{
    std::unique_ptr<uint8_t[]> fresh(new (std::nothrow) uint8_t[kCubeSize]);
    if (!fresh) {
        return nullptr;
    }
    constexpr int side = 1 << kCubeBits;
    constexpr size_t axis = (size_t{1} << kAxisBits) - 1;
    const int red0 = static_cast<int>(cube >> (2 * kAxisBits)) * side;
    const int green0 = static_cast<int>((cube >> kAxisBits) & axis) * side;
    const int blue0 = static_cast<int>(cube & axis) * side;
    const float t0 = direction_[0], t1 = direction_[1], t2 = direction_[2];
    uint8_t* out = fresh.get();
    for (int red = red0; red < red0 + side; ++red) {
        const auto fr = static_cast<float>(red);
        for (int green = green0; green < green0 + side; ++green) {
            const auto fg = static_cast<float>(green);
            const float rg = fr * fr + fg * fg;
            const float dotRG = fr * t0 + fg * t1;
            for (int blue = blue0; blue < blue0 + side; ++blue) {
                const auto fb = static_cast<float>(blue);
                *out++ = Entry(rg + fb * fb, dotRG + fb * t2, scale_);
            }
        }
    }
    // The first entry of cube 0 is black itself, which has no direction to compare.
    if (cube == 0) {
        fresh[0] = black_;
    }
    const uint8_t* expected = nullptr;
    // Release ordering makes the entries visible before the pointer. The thread that loses gets
    // the winner's cube in expected, and its own is freed by the unique_ptr.
    if (cubes_[cube].compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel,
                                             std::memory_order_acquire)) {
        filled_.fetch_add(1, std::memory_order_relaxed);
        return fresh.release();
    }
    return expected; // another thread filled it first, with the same entries
}

size_t MarkerColorTable::BytesInUse() const
{
    return sizeof(*this) + filled_.load(std::memory_order_relaxed) * kCubeSize;
}

std::shared_ptr<const MarkerColorTable> SharedMarkerColorTable(uint8_t red, uint8_t green, uint8_t blue)
{
    float norm = 0.0f;
    const std::array<float, 3> t = DirectionOf(red, green, blue, norm);
    Registry& r = Tables();
    // Held from lookup to storing, so two callers with one direction cannot each make a table.
    std::lock_guard<std::mutex> g(r.lock);
    std::weak_ptr<const MarkerColorTable>& slot = r.tables[KeyOf(t)];
    if (std::shared_ptr<const MarkerColorTable> held = slot.lock()) {
        return held;
    }
    // Drops the entries of tables nobody holds any more. The slot just looked up is expired too,
    // but must stay because the reference to it is used below; erasing other map entries leaves
    // that reference valid.
    for (auto i = r.tables.begin(); i != r.tables.end();) {
        i = i->second.expired() && &i->second != &slot ? r.tables.erase(i) : std::next(i);
    }
    std::shared_ptr<const MarkerColorTable> made;
    try {
        made = std::make_shared<const MarkerColorTable>(t);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    slot = made;
    return made;
}

size_t MarkerColorTableBytesInUse()
{
    Registry& r = Tables();
    std::lock_guard<std::mutex> g(r.lock);
    size_t bytes = 0;
    for (const auto& [key, table] : r.tables) {
        if (std::shared_ptr<const MarkerColorTable> held = table.lock()) {
            bytes += held->BytesInUse();
        }
    }
    return bytes;
}

// On failure the vector and norm are already the new target's while lookup is null, so the marker
// no longer holds its former table.
bool BuildMarkerColorTable(KST_Marker& m)
{
    m.targetVector = DirectionOf(m.targetRed, m.targetGreen, m.targetBlue, m.targetNorm);
    m.lookup = SharedMarkerColorTable(m.targetRed, m.targetGreen, m.targetBlue);
    return m.lookup != nullptr;
}

} // namespace kst
