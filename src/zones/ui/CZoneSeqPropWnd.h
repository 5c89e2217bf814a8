#pragma once
#include <QWidget>

#include <cstdint>

namespace kst {

class CKSTCustomEnumItem;
class MainFrameCore;
class PropertyGrid;
class PropertyGridItem;
class SourceEngine;

// The zone-sequence window of one source: one category per sequence with its name, colours and
// steps, each step a choice of the arena's zones. Rows carry packed shape item ids of kind 0:
// owner the sequence, shape the step number (from 1; 0 for the sequence's own rows), field below.
// Changes are mirrored to every other source of the group, and the overlay blocks are written once
// every source agrees again. User-interface thread only.
class CZoneSeqPropWnd final : public QWidget {
public:
    enum Field : uint32_t { kCategory = 0, kName = 1, kOutline = 2, kFill = 3, kZones = 4, kStep = 5 };
    static constexpr int kCmdAddSequence = 32929;
    static constexpr int kCmdDeleteSequence = 32930;
    static constexpr int kCmdAddZone = 32931;
    static constexpr int kCmdDeleteZone = 32932;
    static uint32_t ItemId(uint32_t sequence, uint32_t step, uint32_t field);

    CZoneSeqPropWnd(MainFrameCore& core, int source, QWidget* parent);
    ~CZoneSeqPropWnd() override;
    static CZoneSeqPropWnd* WindowOf(int source);

    int SourceIndex() const { return source_; }
    PropertyGrid& Grid() { return *grid_; }
    PropertyGridItem* FindItem(uint32_t sequence, uint32_t step, uint32_t field) const;
    int SelectedSequence() const { return selectedSequence_; }
    int SelectedStep() const { return selectedStep_; }

    void RefillGrid();
    void ClearGrid();
    // The rows directly under each sequence read-only (false) or editable; steps keep their state.
    void EnableItems(bool enable);
    void EnableForTrackingMode(int mode) { EnableItems(mode != 0); }
    void RedrawGrid();
    // The zone choices of every step again (after a zone was added, renamed or deleted).
    void RefillStepZoneChoices();

    // The toolbar: state and action of the four commands.
    struct CommandState {
        bool enabled = false;
    };
    CommandState StateOf(int id) const;
    bool OnCommand(int id);
    void OnAddSequence();
    void OnDeleteSequence();
    void OnAddZone();
    void OnDeleteZone();

    // The grid's notifications: 2 selection changed, 3 value changed.
    void OnGridNotify(int code, PropertyGridItem* item);

    // Operations on the engine of a source and, when its window is open, on its grid.
    static void AddSequenceStep(MainFrameCore& core, int source, int sequence);
    static void RemoveSequenceStep(MainFrameCore& core, int source, int sequence, int step);
    static void ClearSequenceSteps(MainFrameCore& core, int source, int sequence);
    static void RemoveSequence(MainFrameCore& core, int source, int sequence);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SourceEngine* Engine() const;
    bool CommandsLocked() const;
    void AddSequenceCategory(int i);
    void FillStepChoices(CKSTCustomEnumItem& step, int zone) const;
    static void ColorStepItem(PropertyGridItem& step, int zone);
    void OnItemValueChanged(PropertyGridItem* item);
    void OnStepZoneChanged(CKSTCustomEnumItem& item, int sequence, int step);
    void EditColour(PropertyGridItem* item, int sequence, bool outline);

    MainFrameCore& core_;
    const int source_;
    PropertyGrid* grid_ = nullptr;
    bool refilling_ = false;
    int selectedSequence_ = -1;
    int selectedStep_ = -1;
};

} // namespace kst
