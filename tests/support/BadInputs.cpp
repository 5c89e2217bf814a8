/*
 * Writes one damaged, odd or awkwardly named input after another into a caller's temporary folder
 * and lists each path with the outcome a tool must show for it. Put stores the bytes and returns
 * the path, which goes straight into the table; inputs that are not regular files, or cannot
 * exist, bypass it. The paths point into the TempFolder, so the table is of use only while that
 * folder lives.
 */
#include "support/BadInputs.h"

#include <climits>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace kst::test {

namespace {

std::string Put(const TempFolder& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = dir / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
}

} // namespace

std::vector<BadInput> MakeBadInputs(const TempFolder& dir, const std::vector<uint8_t>& good, const std::string& extension,
                                    const std::vector<std::vector<uint8_t>>& absurd, std::size_t keepHead) {
    std::vector<BadInput> out;
    for (const int percent : {10, 50, 90}) {
        // Integer division rounds the length down: a file of 1005 bytes is cut to 100, 502 and 904
        // bytes.
        const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(good.size() * percent / 100));
        out.push_back({"cut at " + std::to_string(percent) + " %",
                       Put(dir, "cut" + std::to_string(percent) + extension, cut), Expect::Refused});
    }
    // Needs a good file of at least one byte, as end() - 1 is not valid on an empty vector.
    out.push_back({"cut by one byte", Put(dir, "cut-1" + extension, {good.begin(), good.end() - 1}), Expect::Refused});
    // The fixed seed gives the same random bytes and flips in each run, so a failing case can be
    // repeated.
    std::mt19937 rng(52);
    std::vector<uint8_t> random(good.begin(), good.begin() + static_cast<long>(std::min(keepHead, good.size())));
    while (random.size() < good.size()) random.push_back(static_cast<uint8_t>(rng()));
    out.push_back({"random bytes", Put(dir, "random" + extension, random), Expect::Refused});
    for (int i = 0; i < 8; ++i) {
        std::vector<uint8_t> flipped = good;
        // The eight files get 1, 2, 3, 1, 2, 3, 1 and 2 flips. Two flips may hit the same bit and
        // cancel out, one reason why the outcome is left open.
        for (int bit = 0; bit < 1 + i % 3; ++bit) {
            // Keeps the flips behind the header: with keepHead 100 and 1000 bytes, at lies in 100
            // to 999. keepHead must be smaller than the file, or the remainder is taken by zero.
            const std::size_t at = keepHead + rng() % (flipped.size() - keepHead);
            flipped[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
        }
        out.push_back({"bit flips " + std::to_string(i), Put(dir, "flip" + std::to_string(i) + extension, flipped),
                       Expect::Either});
    }
    for (std::size_t i = 0; i < absurd.size(); ++i)
        out.push_back({"absurd count " + std::to_string(i), Put(dir, "absurd" + std::to_string(i) + extension, absurd[i]),
                       Expect::Refused});
    out.push_back({"empty file", Put(dir, "empty" + extension, {}), Expect::Refused});
    const std::string folder = dir / ("folder" + extension);
    ::mkdir(folder.c_str(), 0700);
    out.push_back({"a folder", folder, Expect::Refused});
    // A plain open for reading blocks on a FIFO until a writer comes, so a tool has to notice the
    // file type first.
    const std::string fifo = dir / ("fifo" + extension);
    ::mkfifo(fifo.c_str(), 0600);
    out.push_back({"a FIFO", fifo, Expect::Refused});
    // Reading it never reaches an end, which catches a tool that loads its input until end of
    // file.
    out.push_back({"/dev/zero", "/dev/zero", Expect::Refused});
    if (::geteuid() != 0) {
        // The content is good, so a refusal can only come from the permissions, which are taken
        // away after the write.
        const std::string locked = Put(dir, "locked" + extension, good);
        ::chmod(locked.c_str(), 0);
        out.push_back({"no read permission", locked, Expect::Refused});
    }
    // Only the path is made, since no such file can exist. With NAME_MAX 255 and a four-byte
    // extension, 252 letters give 256 bytes; the next case uses 251 and just fits.
    out.push_back({"name too long", dir / (std::string(NAME_MAX + 1 - extension.size(), 'n') + extension), Expect::Refused});
    out.push_back({"longest name", Put(dir, std::string(NAME_MAX - extension.size(), 'L') + extension, good), Expect::Whole});
    out.push_back({"newline in the name", Put(dir, "two\nlines" + extension, good), Expect::Whole});
    out.push_back({"newline in the name, cut", Put(dir, "cut\nshort" + extension, {good.begin(), good.begin() + static_cast<long>(good.size() / 2)}),
                   Expect::Refused});
    return out;
}

} // namespace kst::test
