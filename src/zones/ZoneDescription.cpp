/*
 * Reads a zone from text with one frame size or shape per line, and prints a zone as a character
 * map. Each shape goes into the caller's zone as soon as its line is read, which also updates the
 * outline. The first bad line ends the parse with its number in the error, and shapes from earlier
 * lines stay in the zone.
 */
#include "zones/ZoneDescription.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <vector>

#include "platform/CLocale.h"

namespace kst {
namespace {

constexpr int kMaxFrameSide = 4096;
constexpr double kMaxCoordinate = 100000.0;

// The C locale keeps the decimal point a dot whatever the user's settings. The end check refuses
// trailing characters, as in "12px", and the finite check refuses "nan" and overflowing values
// such as "1e999".
bool ParseNumber(const std::string& word, double& out) {
    char* end = nullptr;
    out = strtod_l(word.c_str(), &end, platform::CLocaleHandle());
    return end != word.c_str() && *end == '\0' && std::isfinite(out) && std::fabs(out) <= kMaxCoordinate;
}

// The position in the table is the stored operation code, so the order of the names matters. On
// failure op keeps the caller's default.
bool ParseOperation(const std::string& word, int& op) {
    static const char* const kNames[4] = {"difference", "intersection", "xor", "union"};
    for (int k = 0; k < 4; ++k) {
        if (word == kNames[k]) {
            op = k;
            return true;
        }
    }
    return false;
}

} // namespace

bool ParseZoneDescription(const std::string& text, KST_BasicZOI& zone, ZoneDescription& description,
                          std::string& error) {
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (const auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;)
            w.push_back(s);
        if (w.empty())
            continue;
        const std::string kind = w[0];
        std::vector<double> nums;
        int op = 3;
        std::size_t first = 1;
        // A polygon names its operation before its points, the other shapes as their last word:
        // "poly xor 0 0 10 0 10 10" gives op 2, "circle 50 50 20 difference" gives op 0. Without a
        // name op stays 3, union.
        if (kind == "poly" && w.size() > 1 && ParseOperation(w[1], op))
            first = 2;
        for (std::size_t k = first; k < w.size(); ++k) {
            double v = 0;
            if (ParseNumber(w[k], v)) {
                nums.push_back(v);
            } else if (k + 1 == w.size() && kind != "poly" && kind != "frame" && ParseOperation(w[k], op)) {
                break;
            } else {
                return fail("bad value '" + w[k] + "'");
            }
        }
        auto f = [&](std::size_t i) { return static_cast<float>(nums[i]); };
        std::unique_ptr<KST_Shape> shape;
        if (kind == "frame") {
            if (nums.size() != 2 || nums[0] < 1 || nums[1] < 1 || nums[0] > kMaxFrameSide || nums[1] > kMaxFrameSide)
                return fail("frame needs a width and a height of 1.." + std::to_string(kMaxFrameSide));
            // Fractions are cut off, so 640.9 becomes 640, and a later frame line replaces an
            // earlier one.
            description.frameWidth = static_cast<int>(nums[0]);
            description.frameHeight = static_cast<int>(nums[1]);
            continue;
        }
        if (kind == "circle") {
            if (nums.size() != 3)
                return fail("circle needs X Y R");
            shape = std::make_unique<KST_CircleShape>(zone.sourceIndex, f(0), f(1), f(2), f(2), 0.0f, op);
        } else if (kind == "ellipse" || kind == "rect") {
            if (nums.size() != 4 && nums.size() != 5)
                return fail(kind + " needs X Y HW HH [ANGLE]");
            const float angle = nums.size() == 5 ? static_cast<float>(nums[4] * M_PI / 180.0) : 0.0f;
            if (kind == "rect")
                shape = std::make_unique<KST_RectangleShape>(zone.sourceIndex, f(0), f(1), f(2), f(3), angle, op);
            else
                shape = std::make_unique<KST_EllipseShape>(zone.sourceIndex, f(0), f(1), f(2), f(3), angle, op);
        } else if (kind == "poly") {
            if (nums.size() < 6 || nums.size() % 2 != 0)
                return fail("poly needs at least three X Y pairs");
            auto poly = std::make_unique<KST_FreehandShape>(zone.sourceIndex, 0.0f, op);
            for (std::size_t k = 0; k < nums.size(); k += 2) {
                if (!poly->AddPoint(f(k), f(k + 1)))
                    return fail("too many points");
            }
            // This must come before AddShape: until it succeeds the polygon's outline is empty and
            // would add nothing to the zone.
            if (!poly->BuildOutline())
                return fail("the points of the polygon lie on one line");
            shape = std::move(poly);
        } else {
            return fail("unknown shape '" + kind + "'");
        }
        // The shape is never null here, so a refusal means the zone is full; shapes it held before
        // the parse count too.
        if (!zone.AddShape(std::move(shape)))
            return fail("a zone holds at most " + std::to_string(KST_BasicZOI::kMaxShapes) + " shapes");
    }
    return true;
}

// Samples start at 0 and stay below the limits: width 25 and step 10 give three columns, at x = 0,
// 10 and 20. A step of 0 would never end the loops, hence the early return.
std::string RenderContainmentMap(const KST_BasicZOI& zone, int width, int height, int step) {
    std::string out;
    if (width <= 0 || height <= 0 || step <= 0)
        return out;
    for (int y = 0; y < height; y += step) {
        for (int x = 0; x < width; x += step)
            out += zone.ContainsPoint(x, y) ? '#' : '.';
        out += '\n';
    }
    return out;
}

} // namespace kst
