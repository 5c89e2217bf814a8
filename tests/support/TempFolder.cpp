/*
 * Makes a uniquely named folder for a test, fills and reads files in it, and deletes it on
 * destruction. The process id, a counter shared by all instances and a random number keep the
 * names of parallel tests apart.
 */
#include "support/TempFolder.h"

#include <atomic>
#include <fstream>
#include <random>
#include <unistd.h>

namespace kst::test {

namespace fs = std::filesystem;

TempFolder::TempFolder(const std::string& tag) {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    for (;;) {
        path_ = fs::temp_directory_path() /
                (tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + std::to_string(rd()));
        std::error_code ec;
        // True only if this call made the folder; a name already taken leads to another round with
        // a new one.
        if (fs::create_directory(path_, ec)) {
            break;
        }
    }
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // Read-only entries must not keep the folder alive.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // A folder is opened up before the iterator steps into it, so its entries can be reached
        // and removed.
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
}

std::string TempFolder::Write(const std::string& name, const std::string& text) const {
    const fs::path p = path_ / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}
