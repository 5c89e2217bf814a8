#pragma once
// Helpers of the loader tests: text settings files made from a common block and the live blocks of
// the engines, log lookups and a loader whose second open of a file fails.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../settings/records/WholeFileWorld.h"
#include "foundation/MorvLog.h"
#include "settings/SettingsFileOrder.h"
#include "support/TempFolder.h"

namespace kst::test {

// Lines 1 to 3 and the values of block 1000.
inline std::string CommonBlockText(int sources, int trackingMode, const std::string& header = "//Ombrial Application Settings",
                                   int version = 40)
{
    std::ostringstream s;
    s << header << "\n"
      << "KST_1000\t//Common settings\n"
      << version << "\t//Version\n"
      << sources << "\t//Number of sources\n"
      << "25\t//Camera frame rate\n"
      << "1\t//File play speed\n"
      << trackingMode << "\t//Tracking mode\n"
      << "0\t//Independent 3D\n";
    return s.str();
}

inline std::string ReadAllText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The blocks as the live writers write them.
inline std::string BlocksText(EngineWorld& world, const TempFolder&, const std::vector<SettingsBlockRequest>& blocks)
{
    return RenderWholeTextFile(blocks, world.loader->TextWriter()).value_or("");
}

// True when the log holds an entry of that code written after the given index.
inline bool LoggedSince(int64_t since, const std::string& code)
{
    const MorvLog& log = MorvLog::Instance();
    for (int64_t i = std::max<int64_t>(since + 1, log.GetLastIndex() - MorvLog::kRingSize + 1);
         i <= log.GetLastIndex(); ++i) {
        if (log.GetCode(i) == code) return true;
    }
    return false;
}

// A loader whose opens of settings files fail from the given one on (1 = the first).
class FailingReopenLoader : public SettingsLoader {
public:
    using SettingsLoader::SettingsLoader;
    int failFrom = 2;
    int opens = 0;

protected:
    FileHandle OpenTextFile(const std::string& path) override
    {
        if (++opens >= failFrom) return FileHandle(nullptr, &std::fclose);
        return SettingsLoader::OpenTextFile(path);
    }
};

} // namespace kst::test
