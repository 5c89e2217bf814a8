#include "shell/StatusPanes.h"

#include "platform/NumberText.h"

namespace kst {

std::string FrameRateText(const double* rates, int count)
{
    if (count <= 1) {
        return platform::FormatC("  %3.1f fps ", count == 1 ? rates[0] : 0.0);
    }
    std::string s = " ";
    for (int i = 0; i < count; ++i) {
        s += platform::FormatC("%3.1f", rates[i]);
        s += i + 1 < count ? "/" : " fps ";
    }
    return s;
}

} // namespace kst
