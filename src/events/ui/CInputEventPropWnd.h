#pragma once
#include <string>

#include "events/ui/EventListPane.h"

namespace kst {

class MainFrameCore;
class PropertyGrid;
class PropertyGridItem;

// The "Input Events" window: one category per input event of the program with its name and its
// input line. Deleting one keeps the recording conditions on the events they named.
class CInputEventPropWnd final : public EventListWindow {
public:
    static constexpr int kCmdAdd = 33346;
    static constexpr int kCmdDelete = 33347;

    explicit CInputEventPropWnd(MainFrameCore& core, QWidget* parent = nullptr);
    ~CInputEventPropWnd() override;
    static CInputEventPropWnd* Instance();

    PropertyGrid& Grid() const { return *grid_; }
    PropertyGridItem* Item(int i, int code) const;
    int SelectedEvent() const { return selected_; }
    void SelectEvent(int i);
    void RefillGrid() override;
    void EnableItems(bool enable);

    bool CanAdd() const override;
    bool CanDelete() const override;
    void OnAdd() override;
    void OnDelete() override;
    bool DeleteKeyAllowed() const override;

private:
    void AddEventRows(int i);
    void ShowValues(int i);
    void OnValueChanged(PropertyGridItem* item);

    MainFrameCore& core_;
    PropertyGrid* grid_ = nullptr;
    int selected_ = -1;
    int updating_ = 0;
};

class CInputEventPropPane final : public EventListPane {
public:
    static constexpr int kTypeId = 1015;
    static constexpr uint32_t kToolbarResource = 387;
    explicit CInputEventPropPane(MainFrameCore& core);
    CInputEventPropWnd* Window() const { return static_cast<CInputEventPropWnd*>(ListWindow()); }
};

} // namespace kst
