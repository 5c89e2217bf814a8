#pragma once
#include <QPointer>
#include <QMenu>
#include <QWidget>

#include <cstdint>

#include "foundation/ui/CMorvPane.h"

class QTimer;

namespace kst {

class CMetr3D;
class CVistrel;
class MainFrameCore;
class MainFrameThreeD;
class PropertyGrid;
class PropertyGridItem;

// The 3D property window: one property grid with the calibration category (the calibration
// manager's settings, start and stop of a calibration, the calibration file) and the 3D settings
// category (the triangulation's sources and tolerances, the offline reconstruction, .dv3 files,
// the 3D view's look and the marker connections). Items carry index × 65536 + code as their id.
// User-interface thread only.
class CPropWndVistrel : public QWidget {
public:
    CPropWndVistrel(MainFrameCore& core, QWidget* parent = nullptr);
    ~CPropWndVistrel() override;

    void BuildGrid();
    void Refresh();
    void UpdateVisibility();
    // Locks the window while a calibration runs; lockAll also locks Start/Stop and Next Pair.
    void UpdateCalibState(bool lockAll);
    void UpdateStatusItems();
    void RebuildCameraItems();
    void ClearGrid();
    PropertyGridItem* FindItem(uint32_t id) const;
    PropertyGridItem* Item(int code, int index = 0) const;
    void Uncalibrate();

    PropertyGrid& Grid() const { return *grid_; }
    int SelectedConnection() const { return selectedConnection_; }

    // The grid's theme for the main frame's: 6 with the frame's theme 4, else 2.
    void ApplyGridTheme();
    // The context menu last shown by a right click (null once it closed).
    QMenu* ContextMenu() const { return contextMenu_.data(); }

    // Value changes of the grid, whoever made them.
    void OnItemValueChanged(PropertyGridItem* item);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void FollowArming(bool calibrating);
    void BuildCalibrationGroup();
    void BuildSettingsGroup();
    void BuildConnectionItems(PropertyGridItem* group);
    void AddConnectionItems(PropertyGridItem* group, int i);
    void FillCalibrationValues();
    void FillSettingsValues();
    void UpdateToleranceRange();
    void ShowToleranceItems(bool pairwise);
    void ApplySideBEffects();
    void OnCameraSideChanged(int camera, bool sideB);
    void StartOrStopCalibration();
    void LoadCalibrationFile();
    void SaveCalibrationFile();
    void StartReconstruction();
    void LoadReconstructionFile();
    void AddConnection();
    void RemoveSelectedConnection();
    void RenameConnection(PropertyGridItem* item, int i);
    void RecolourConnection(PropertyGridItem* item, int i);
    void RedrawView();
    void SetStatus(int code, const char* text, bool good);
    void Enable(int code, bool on, int index = 0);
    void Show(int code, bool on, int index = 0);
    void FollowCalibration();
    void Repaint();

    MainFrameCore& core_;
    MainFrameThreeD& threeD_;
    CVistrel& m_;
    CMetr3D& t_;
    PropertyGrid* grid_ = nullptr;
    QTimer* steps_ = nullptr;
    int selectedConnection_ = -1;
    int filling_ = 0;
    bool wasCalibrating_ = false;
    bool lockedAll_ = false;
    QPointer<QMenu> contextMenu_;
};

// The dockable pane "3D Properties" (id 33242) that hosts the 3D property window.
class CPropPaneVistrel final : public CMorvPane {
public:
    static constexpr int kPaneId = 33242;

    explicit CPropPaneVistrel(MainFrameCore& core);
    ~CPropPaneVistrel() override;
    QString GetTitle() const override { return QStringLiteral("3D Properties"); }
    QSize GetDefaultSize() const override { return QSize(300, 500); }
    QWidget* CreateChild(QWidget* parent) override;
    // Theme changes re-apply the grid's theme; a refresh of the panes re-reads the 3D objects.
    void OnUpdate(CMorvPane* sender, int hint, intptr_t object) override;

private:
    MainFrameCore& core_;
    QPointer<CPropWndVistrel> wnd_;
};

// The process-wide 3D property window while its pane exists; null otherwise.
CPropWndVistrel* VistrelPropertyWindow();

} // namespace kst
