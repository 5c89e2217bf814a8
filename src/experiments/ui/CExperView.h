#pragma once
#include <QPointer>
#include <QWidget>

#include <string>

#include "shell/CommandStates.h"

namespace kst {

class KST_ExperimentList;
class MainFrameCore;
class UGExperConfigGrid;
class UGExperGrid;
class UGExperInfoGrid;

// The experiments view: the configuration grid, the experiments grid and the descriptors grid of
// the current experiment, stacked. It shows the experiment database and keeps no copy of it:
// every refresh reads the list again. It asks the main frame to open an experiment by posting
// 0x416 (lParam the experiment's index). User-interface thread.
class CExperView final : public QWidget {
    Q_OBJECT
public:
    // The toolbar's commands.
    static constexpr int kCmdRecordingFolder = 33364;
    static constexpr int kCmdAddExperiment = 33289;
    static constexpr int kCmdDeleteExperiment = 33290;
    static constexpr int kCmdOverlays = 33363;
    static constexpr int kCmdOriginalOverlay = 33359;
    static constexpr int kCmdOptions = 33354;
    static constexpr int kCmdComment = 1144;
    static constexpr int kCmdConvert = 33360;

    // core: the main frame's core (null: a view without a frame, whose commands keep their state).
    CExperView(MainFrameCore* core, KST_ExperimentList& list, QWidget* parent = nullptr);
    ~CExperView() override;

    UGExperConfigGrid& ConfigGrid() { return *config_; }
    UGExperGrid& ExperGrid() { return *exper_; }
    UGExperInfoGrid& InfoGrid() { return *info_; }

    // ---- what the main frame and the dialogs call
    void FillExperimentGrid();
    void AddExperimentRow(int i);
    void UpdateSessionCount();
    void SelectExperimentRow(int i);
    void FillInfoGrid();
    void UpdateConfigRows();
    void UpdateCurrentOverlayRow();
    void UpdateModeLabel();
    void ShowNoExperiment();
    void SetRecordingFolderCell(const std::string& path);
    bool IsRenamingExperiment() const;
    void ClearExperimentSelection();
    // Whether the user may switch to another experiment now (the armed warning is shown here).
    bool CanSwitchExperiment();

    // ---- commands
    bool OnCommand(int id);
    CommandState CommandStateOf(int id) const;
    void OnRecordingFolder();
    void OnAddExperiment();
    void OnDeleteExperiment();
    void OnExperimentComment();
    void OnConvertExperiment();
    void OnOverlays();
    void OnOriginalOverlay();
    void OnExperimentOptions();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void LayoutGrids();
    void PostOpenExperiment(int index);
    bool FileConfiguration() const;
    void CloseVideoFiles();
    void WireExperimentGrid();
    void WireInfoGrid();

    MainFrameCore* core_;
    KST_ExperimentList& list_;
    UGExperConfigGrid* config_;
    UGExperGrid* exper_;
    UGExperInfoGrid* info_;
};

// The one experiments view of the program; null when none is shown.
CExperView* ExperimentsView();

// After the main frame opened an experiment (or left none open): the experiments view and the
// sessions view show the list's current experiment.
void ShowSelectedExperiment(KST_ExperimentList& list);

} // namespace kst
