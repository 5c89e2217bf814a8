// Every test program runs with a home and a configuration folder of its own, made before any test
// and removed at the end: the window writes its layout, the data folder and the per-user settings
// under them, and one test's leftovers (or the user's own files) must never change what another
// test sees. Programs and tools a test starts inherit the same folders; a test program started by
// another one keeps its parent's.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

constexpr const char* kMarker = "KST_TEST_ISOLATED_HOME";

class IsolatedHome {
public:
    IsolatedHome()
    {
        if (std::getenv(kMarker) != nullptr) {
            return;
        }
        std::error_code ec;
        std::string pattern = (std::filesystem::temp_directory_path(ec) / "kst-home-XXXXXX").string();
        if (ec || ::mkdtemp(pattern.data()) == nullptr) {
            return;
        }
        folder_ = pattern;
        owner_ = ::getpid();
        std::filesystem::create_directories(folder_ + "/.config", ec);
        ::setenv("HOME", folder_.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (folder_ + "/.config").c_str(), 1);
        ::setenv(kMarker, folder_.c_str(), 1);
    }
    ~IsolatedHome()
    {
        // A forked child that returns through exit() must not take its parent's folder with it.
        if (!folder_.empty() && ::getpid() == owner_) {
            std::error_code ec;
            std::filesystem::remove_all(folder_, ec);
        }
    }

private:
    std::string folder_;
    pid_t owner_ = 0;
};

// Made before any other static object of the program, which might already look for these folders.
__attribute__((init_priority(101))) const IsolatedHome kHome;

} // namespace
