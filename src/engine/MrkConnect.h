#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kst {

// One named, coloured line between two tracked points (LEDs, markers or 3D points).
struct MrkConnection {
    int32_t id = 0;
    std::string name;
    int32_t firstPoint = -1; // 0-based; -1 none
    int32_t secondPoint = -1;
    std::array<uint8_t, 4> bgra{0, 255, 0, 255};
    std::array<double, 4> scalar{0.0, 255.0, 0.0, 0.0}; // blue, green, red, 0 for the line drawing
    std::array<float, 3> fractions{0.0f, 1.0f, 0.0f};   // red, green, blue on 0..1 for the 3D view
};

// The ordered list of connections of one owner (LED list, marker list, 3D list). Positions are not
// checked: every caller passes a position below GetCount(). No lock of its own; the owner's users
// serialise access.
class CMrkConnect {
public:
    CMrkConnect() = default;
    virtual ~CMrkConnect() { RemoveAll(); }
    CMrkConnect(const CMrkConnect&) = delete;
    CMrkConnect& operator=(const CMrkConnect&) = delete;

    // Appends a connection: id = last connection's id + 1 (0 for an empty list), so an id freed at
    // the end of the list comes back; empty name, no end points, green.
    void AddConnection();
    void RemoveAt(int i);
    void RemoveAll();
    int GetCount() const { return static_cast<int>(list_.size()); }

    int GetId(int i) const { return At(i).id; }
    void SetId(int i, int id) { At(i).id = id; }
    std::string GetName(int i) const { return At(i).name; }
    void SetName(int i, const std::string& name) { At(i).name = name; }
    int GetFirstPoint(int i) const { return At(i).firstPoint; }
    void SetFirstPoint(int i, int index) { At(i).firstPoint = index; }
    int GetSecondPoint(int i) const { return At(i).secondPoint; }
    void SetSecondPoint(int i, int index) { At(i).secondPoint = index; }
    void GetColor(int i, uint8_t& red, uint8_t& green, uint8_t& blue) const;
    void SetColor(int i, uint8_t red, uint8_t green, uint8_t blue);
    float GetRedFraction(int i) const { return At(i).fractions[0]; }
    float GetGreenFraction(int i) const { return At(i).fractions[1]; }
    float GetBlueFraction(int i) const { return At(i).fractions[2]; }
    const MrkConnection& Connection(int i) const { return At(i); }

private:
    MrkConnection& At(int i) { return *list_[static_cast<size_t>(i)]; }
    const MrkConnection& At(int i) const { return *list_[static_cast<size_t>(i)]; }

    std::vector<std::unique_ptr<MrkConnection>> list_;
};

} // namespace kst
