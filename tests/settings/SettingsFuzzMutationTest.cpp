/*
 * Runs the settings readers over well-formed inputs and randomly damaged copies of them. Four
 * tests each build one input in memory, as literal text or through writer classes, and pass it to
 * RunMutations, which calls a fuzz target with the input itself, with thousands of copies changed
 * by Mutate, and with no data. The other test feeds seed files from disk to the same targets
 * unchanged. The targets return nothing, so a mutation run passes when it ends without a crash, an
 * escaping exception or a failure raised inside a target. Each test keeps one FuzzWorld alive
 * across all its target calls.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "fuzz/SettingsFuzzTargets.h"
#include "recording/DynValueBuffer.h"
#include "settings/SettingsBinaryFile.h"
#include "settings/SettingsBytes.h"
#include "settings/SettingsRecordSet.h"

namespace kst {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes FromText(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A deterministic mutator: bit flips, byte changes, inserted and removed runs, and int32 fields
// overwritten with values that make counts and indexes interesting.
Bytes Mutate(const Bytes& seed, std::mt19937& rng) {
    // Works on a copy, so each call starts from the intact seed and damage does not pile up from
    // one input to the next.
    Bytes b = seed;
    const int32_t special[] = {0, -1, 1, 3, 12, 0x7fffffff, INT32_MIN, 1000, 1020, 1101, 2002, 2005, 10028, 65535};
    const int steps = 1 + static_cast<int>(rng() % 4);
    for (int s = 0; s < steps; ++s) {
        // Drawn again at each step because the size changes. An earlier step can empty the buffer,
        // and the test for that avoids a modulo by zero; position 0 is still valid for the insert
        // and the resize below.
        const size_t pos = b.empty() ? 0 : rng() % b.size();
        switch (rng() % 6) {
        case 0:
            if (!b.empty()) b[pos] ^= static_cast<uint8_t>(1u << (rng() % 8));
            break;
        case 1:
            if (!b.empty()) b[pos] = static_cast<uint8_t>(rng());
            break;
        // Inserts one to eight copies of a single byte. This is the one case that can refill an
        // emptied buffer.
        case 2: b.insert(b.begin() + static_cast<long>(pos), 1 + rng() % 8, static_cast<uint8_t>(rng())); break;
        case 3:
            // Removes up to 16 bytes, clamped to the end: with 10 bytes, pos 8 and a draw of 5,
            // the end would be 14 and becomes 10, so two bytes go.
            if (!b.empty()) b.erase(b.begin() + static_cast<long>(pos), b.begin() + static_cast<long>(std::min(b.size(), pos + 1 + rng() % 16)));
            break;
        case 4:
            if (b.size() >= 4) {
                const int32_t v = special[rng() % std::size(special)];
                // Rounds down to a multiple of four while leaving room for four bytes: with 10
                // bytes the draw is 0 to 6, so the field starts at 0 or 4.
                const size_t at = (rng() % (b.size() - 3)) & ~static_cast<size_t>(3);
                // Stores the value low byte first whatever the host's byte order; 1020 becomes FC
                // 03 00 00.
                for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
            }
            break;
        default: b.resize(pos); break; // cut short
        }
    }
    return b;
}

// The generator has a fixed seed, so a failing run repeats. It is shared by all seeds of a call,
// so changing perSeed or the order of the seeds changes the mutations that later seeds get.
void RunMutations(const std::vector<Bytes>& seeds, void (*target)(const uint8_t*, size_t), int perSeed) {
    std::mt19937 rng(12345);
    for (const Bytes& seed : seeds) {
        target(seed.data(), seed.size());
        for (int i = 0; i < perSeed; ++i) {
            const Bytes m = Mutate(seed, rng);
            target(m.data(), m.size());
        }
    }
    // A null pointer with length zero is a valid empty input, and a target must not read through
    // it.
    target(nullptr, 0);
}

// Every seed kept with the fuzz targets (what the program writes, and each input a fuzz run found
// a fault with) goes through its target here too, under the sanitizers of the test build.
TEST(SettingsFuzzMutation, EveryKeptSeedPassesThroughItsTarget) {
    fuzz::FuzzWorld world;
    const struct {
        const char* folder;
        void (*target)(const uint8_t*, size_t);
    } targets[] = {{"settings_text", fuzz::FuzzTextSettings},
                   {"settings_binary", fuzz::FuzzBinarySettings},
                   {"settings_record_set", fuzz::FuzzRecordSet},
                   {"settings_side_data", fuzz::FuzzSideData}};
    for (const auto& t : targets) {
        const std::filesystem::path folder = std::filesystem::path(KST_SETTINGS_SEEDS) / t.folder;
        int seeds = 0;
        for (const auto& e : std::filesystem::directory_iterator(folder)) {
            SCOPED_TRACE(e.path().string());
            std::ifstream in(e.path(), std::ios::binary);
            // Binary mode matters here, since text mode could turn CR LF into LF on some platforms
            // and change the seed.
            const Bytes bytes{std::istreambuf_iterator<char>(in), {}};
            t.target(bytes.data(), bytes.size());
            ++seeds;
        }
        // An empty folder would otherwise pass without testing anything.
        EXPECT_GT(seeds, 0) << folder;
    }
}

TEST(SettingsFuzzMutation, TextReader) {
    fuzz::FuzzWorld world; // one set of sources for every input
    const std::string text =
        "//Kestrio Atelion Settings\r\nKST_1000\t//Common settings\r\n40\t//Version\r\n2\t//Num\r\n30\t//Rate\r\n1\r\n2\r\n0\r\n"
        "KST_1004\t//View info\r\n0\t//View num\r\nKST_1016\t//LED\r\n3\r\n1\r\n0\r\n1\r\nKST_1083\t//Tracking event\r\n2\r\na\r\nb\r\n"
        "KST_1004\t//View info\r\n1\r\nKST_1072\t//Whole body\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n1\r\n"
        "KST_1039\t//Frame size\r\n640\r\n480\r\n";
    RunMutations({FromText(text)}, fuzz::FuzzTextSettings, 3000);
}

TEST(SettingsFuzzMutation, BinaryReader) {
    fuzz::FuzzWorld world; // one set of sources for every input
    ByteWriter w;
    std::string header(settings_binary::kHeaderText);
    // Fills the header text with zero bytes up to its fixed size, so that the first block starts
    // right after it.
    header.resize(settings_binary::kHeaderSize, '\0');
    w.Bytes(std::span(reinterpret_cast<const uint8_t*>(header.data()), header.size()));
    // Writes the four tag characters without their terminator, a 16-bit id, the words and then
    // zeros for the rest of the block. Block 10016 takes 4 + 2 + 8 + 48 = 62 bytes.
    auto block = [&](uint16_t id, const std::vector<int32_t>& words, size_t pad) {
        w.Bytes(std::span(reinterpret_cast<const uint8_t*>("KST_"), 4));
        w.U16(id);
        for (int32_t v : words) w.I32(v);
        w.Zeros(pad);
    };
    block(10000, {420, 2, 30, 1, 2}, 0);
    block(10039, {640, 480}, 0);
    block(10016, {0, 3}, 48);
    block(10028, {1, -1, 0, 0, 0, 1, -1, 0, 2}, 16);
    block(10083, {1, 0}, 192);
    block(10072, {0}, 36);
    RunMutations({w.bytes()}, fuzz::FuzzBinarySettings, 3000);
}

TEST(SettingsFuzzMutation, RecordSet) {
    fuzz::FuzzWorld world; // one set of sources for every input
    SettingsMemFile file;
    // Mixes both kinds of record. The first takes 28 bytes and the second 11, so the third starts
    // at offset 39 and the aligned int32 overwrites in Mutate straddle its fields.
    SettingsRecord::MakeFixed(1000)->Write(file);
    SettingsRecord::MakeVariable(1020, 3)->Write(file);
    SettingsRecord::MakeVariable(1030, 2)->Write(file);
    SettingsRecord::MakeVariable(1058, 1)->Write(file);
    SettingsRecord::MakeFixed(1076)->Write(file);
    SettingsRecord::MakeVariable(1036, 16)->Write(file);
    RunMutations({MakeSettingsBlob(file)}, fuzz::FuzzRecordSet, 5000);
}

TEST(SettingsFuzzMutation, SideData) {
    DynValueBuffer buffer;
    SideDataLayoutSource source;
    source.trackingMode = 1;
    source.motionMeasure = true;
    source.eventTargets = {0, 2, 3, 5, 6};
    source.sourceCombinations = 1;
    source.globalCombinations = 1;
    BuildSideDataLayout(buffer, source);
    Bytes header = buffer.BuildHeader();
    Bytes input;
    // The input is one length byte, the header, then the buffer contents. The header must stay
    // within 255 bytes for its length to fit.
    input.push_back(static_cast<uint8_t>(header.size()));
    input.insert(input.end(), header.begin(), header.end());
    input.insert(input.end(), buffer.Buffer().begin(), buffer.Buffer().end());
    RunMutations({input}, fuzz::FuzzSideData, 5000);
}

} // namespace
} // namespace kst
