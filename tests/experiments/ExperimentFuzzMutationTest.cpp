// The fuzz entry points run over mutated copies of valid files, so every build checks that damaged
// database files are refused or read within their bounds.
#include <gtest/gtest.h>

#include "fuzz/ExperimentFuzzTargets.h"
#include "support/ByteMutator.h"

namespace kst {
namespace {

using Bytes = std::vector<uint8_t>;

// The seeds are those of the fuzzer's corpus (the program's own encoders).
void RunMutations(const std::string& target, void (*run)(const uint8_t*, size_t), int perSeed)
{
    const std::vector<Bytes> seeds = fuzz::SeedInputs(target);
    ASSERT_FALSE(seeds.empty()) << target;
    std::mt19937 rng(2025);
    for (const Bytes& seed : seeds) {
        run(seed.data(), seed.size());
        for (int i = 0; i < perSeed; ++i) {
            const Bytes m = test::MutateBytes(seed, rng);
            run(m.data(), m.size());
        }
    }
    run(nullptr, 0);
}

TEST(ExperimentFuzzMutation, ExperimentFileAndIndex) { RunMutations("experiment_file", fuzz::FuzzExperimentFile, 1500); }

TEST(ExperimentFuzzMutation, SceneFile) { RunMutations("scene_file", fuzz::FuzzSceneFile, 1500); }

TEST(ExperimentFuzzMutation, PhotometryHead) { RunMutations("photometry_head", fuzz::FuzzPhotometryHead, 1500); }

} // namespace
} // namespace kst
