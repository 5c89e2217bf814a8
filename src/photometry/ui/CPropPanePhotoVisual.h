#pragma once
#include <QPointer>
#include <QWidget>

#include "foundation/ui/CMorvPane.h"
#include "settings/records/EngineRecordsHost.h"

namespace kst {

class MainFrameCore;
class PropertyGrid;
class PropertyGridItem;

// The photometry visualisation values of source s as the settings hold them (heat maps, automatic
// Y range, manual minimum and maximum); null for a source outside the slots.
RecordsHostState::Photometry* PhotoVisualOf(MainFrameCore& core, int source);
// The photometry source's fibres as heat maps over its video (the view's object layer), when its
// visualisation settings show them; the layer is emptied once when they stop showing.
void UpdateFibreHeatMaps(MainFrameCore& core, int source);

// The property grid of one source's photometry visualisation: heat maps and the value range the
// results graph and the heat maps use, automatic or a manual minimum and maximum.
class CPropWndPhotoVisual final : public QWidget {
public:
    static constexpr int kCategoryVisual = 11, kShowHeatMaps = 12, kCategoryScaling = 13, kAutoY = 14, kMinY = 15,
                         kMaxY = 16;
    static constexpr int kGridId = 0xE900;

    CPropWndPhotoVisual(MainFrameCore& core, int source, QWidget* parent);
    ~CPropWndPhotoVisual() override;
    // The open window of a source, null when none is open.
    static CPropWndPhotoVisual* Window(int source);

    void FillPhotoVisual();
    void EnablePhotoVisualItems(bool on);
    void SetAutoYItem(bool on);

    PropertyGrid& Grid() { return *grid_; }
    PropertyGridItem* Item(int id) const;
    int Source() const { return source_; }

private:
    void BuildItems();
    void OnValueChanged(PropertyGridItem* item);
    void ShowRange(PropertyGridItem* item, float v);
    void RewriteBlock();

    MainFrameCore& core_;
    int source_;
    PropertyGrid* grid_ = nullptr;
};

// The dockable pane "Photo Visualiz" of one source (ids 1030 to 1037 for sources 1 to 8).
class CPropPanePhotoVisual final : public CMorvPane {
public:
    CPropPanePhotoVisual(MainFrameCore& core, int typeId);
    ~CPropPanePhotoVisual() override;
    QString GetTitle() const override;
    QSize GetDefaultSize() const override { return QSize(300, 500); }
    QWidget* CreateChild(QWidget* parent) override;
    void OnUpdate(CMorvPane* sender, int hint, intptr_t object) override;
    CPropWndPhotoVisual* Window() const { return wnd_.data(); }
    int Source() const { return source_; }

private:
    MainFrameCore& core_;
    int source_;
    QPointer<CPropWndPhotoVisual> wnd_;
};

// Registers the photometry panes with the frame's pane registry and the results graph's handler of
// the photometry message.
void RegisterPhotometryWindows(MainFrameCore& core);

} // namespace kst
