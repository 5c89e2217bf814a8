#pragma once
// Shared set-up of the main-frame command tests: an experiment of the program's database in a
// folder of its own, selected with its master overlay, and the log and the settings tool read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "experiments/ExperimentDisk.h"
#include "experiments/ExperimentList.h"
#include "foundation/MorvLog.h"
#include "shell/FactorySettingsFile.h"
#include "shell/MainFrameCore.h"
#include "support/TempFolder.h"
#include "support/ToolRun.h"

namespace kst::test {

// Log lines ("code text") written after mark.
inline std::vector<std::string> LogLinesSince(int64_t mark)
{
    std::vector<std::string> out;
    MorvLog& log = MorvLog::Instance();
    for (int64_t i = mark + 1; i <= log.GetLastIndex(); ++i) {
        out.push_back(log.GetCode(i) + " " + log.GetMessage(i));
    }
    return out;
}

inline int CountLines(const std::vector<std::string>& lines, const std::string& line)
{
    int n = 0;
    for (const std::string& l : lines) {
        n += l == line ? 1 : 0;
    }
    return n;
}

// A program of the build (the tools stand beside the test programs' folder).
inline std::string BuiltProgram(const std::string& name)
{
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    return (self.parent_path().parent_path() / name).string();
}

// kst-settings' dump of a settings file (binary or text), as a person reads it.
inline std::string SettingsDump(const std::string& path)
{
    const bool binary = [&] {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        char c[2] = {0, 0};
        const bool b = f != nullptr && std::fread(c, 1, 2, f) == 2 && !(c[0] == '/' && c[1] == '/');
        if (f != nullptr) {
            std::fclose(f);
        }
        return b;
    }();
    const ToolRun r = RunTool(BuiltProgram("kst-settings"), {binary ? "dump-bin" : "dump-text", path});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

// An experiment of the program's database (in a folder of its own), created as the experiments
// view creates one, its master overlay's settings file holding the frame's settings, and selected.
// The database is emptied again at the end.
class SelectedExperiment : public ExperimentCreationHost {
public:
    SelectedExperiment(MainFrameCore& core, const std::string& name = "Exp") : core_(core)
    {
        ExperimentDb().ClearExperiments();
        ExperimentDb().SetRecordingFolder(root_.Path().string());
        NewExperimentRequest request;
        request.name = name;
        index_ = CreateExperiment(ExperimentDb(), request, *this);
        EXPECT_GE(index_, 0);
        Select();
    }
    ~SelectedExperiment() override
    {
        ExperimentDb().SetCurExperimentIndex(-1);
        ExperimentDb().SetCurrentOverlay(-1);
        ExperimentDb().ClearExperiments();
        ExperimentDb().SetMode(1);
    }
    SelectedExperiment(const SelectedExperiment&) = delete;
    SelectedExperiment& operator=(const SelectedExperiment&) = delete;

    void Select()
    {
        ExperimentDb().SetCurExperimentIndex(index_);
        ExperimentDb().SetCurrentOverlay(0);
    }
    int Index() const { return index_; }
    std::string OverlayPath() const { return ExperimentDb().CurrentOverlaySettingsPath(); }
    std::string Folder() const { return ExperimentDb().CurrentExperimentFolder(); }
    const TempFolder& Root() const { return root_; }

    void CloseVideoFiles() override {}
    bool StoreFactorySettings(const std::string& path) override
    {
        return WriteBinarySettingsFile(path, core_.Loader());
    }
    void SetCurrentSettingsFile(const std::string&) override {}

private:
    MainFrameCore& core_;
    TempFolder root_{"kst-exp"};
    int index_ = -1;
};

} // namespace kst::test
