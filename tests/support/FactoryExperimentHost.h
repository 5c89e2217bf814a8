#pragma once
// What the window gives CreateExperiment when a test makes an experiment as the new-experiment
// dialog does: no video files to close, the factory settings as the overlay's settings file.
#include <string>

#include "experiments/ExperimentDisk.h"
#include "shell/FactorySettingsFile.h"

namespace kst::test {

class FactoryExperimentHost final : public ExperimentCreationHost {
public:
    void CloseVideoFiles() override {}
    bool StoreFactorySettings(const std::string& path) override { return WriteBinarySettingsFile(path, nullptr); }
    void SetCurrentSettingsFile(const std::string&) override {}
};

} // namespace kst::test
