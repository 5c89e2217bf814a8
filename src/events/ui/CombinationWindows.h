#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "events/KST_EventComb.h"
#include "events/ui/EventListPane.h"

namespace kst {

class MainFrameCore;
class PropertyGrid;
class PropertyGridItem;

// The grid both combination windows share: one category per combination with its name, colour,
// operation, two operands, formula and output rows. The per-source and the global window differ
// in the list they show, the operands they offer, how an output line is assigned and which block
// of the overlay they write.
class CombinationWindow : public EventListWindow {
public:
    CombinationWindow(MainFrameCore& core, QWidget* parent);
    ~CombinationWindow() override;

    PropertyGrid& Grid() const { return *grid_; }
    PropertyGridItem* Item(int i, int code) const;
    int SelectedCombination() const { return selected_; }
    void SelectCombination(int i);
    void RefillGrid() override;
    // The operand lists of every combination again, each showing its stored operand.
    void RefillOperandChoices();
    void EnableItems(bool enable);

protected:
    struct Operand {
        std::string text;
        CombOperandRef ref;
    };
    virtual const std::vector<std::unique_ptr<KST_EventComb>>& List() const = 0;
    virtual int OwnerSource() const = 0; // -1 for the global list
    virtual int ListKind() const = 0;    // 1 global, 3 per source
    virtual uint16_t Block() const = 0;
    virtual std::vector<Operand> OperandEntries(int i) const = 0;
    virtual void AssignLine(int i, int line) = 0;
    // After an accepted operation, operand (which 1 or 2) or duration change (which 0).
    virtual void AfterSharedEdit(int, int, int) {}
    virtual bool Locked() const = 0;
    void WriteBlock(int i);
    KST_EventComb* Record(int i) const;
    void AddCombinationRows(int i);
    void UpdateRows(int i);
    MainFrameCore& core_;
    int selected_ = -1;

private:
    void OnValueChanged(PropertyGridItem* item);
    std::string ApplyOperand(int i, int which, int data);

    PropertyGrid* grid_ = nullptr;
    std::vector<std::vector<Operand>> entries_; // per combination, the operand choices from data 2 on
    int updating_ = 0;
};

// A source's combinations ("Behav Combo %d"), panes 1020-1027, kept in step across the tracking
// sources.
class CEventCombLitePropWnd final : public CombinationWindow {
public:
    static constexpr int kCmdAdd = 33350;
    static constexpr int kCmdDelete = 33351;
    CEventCombLitePropWnd(MainFrameCore& core, int source, QWidget* parent = nullptr);
    ~CEventCombLitePropWnd() override;
    static CEventCombLitePropWnd* Of(int source);
    int Source() const { return source_; }

    bool CanAdd() const override;
    bool CanDelete() const override;
    void OnAdd() override;
    void OnDelete() override;

protected:
    const std::vector<std::unique_ptr<KST_EventComb>>& List() const override;
    int OwnerSource() const override { return source_; }
    int ListKind() const override { return kKindSourceComb; }
    uint16_t Block() const override { return 10100; }
    std::vector<Operand> OperandEntries(int i) const override;
    void AssignLine(int i, int line) override;
    void AfterSharedEdit(int i, int which, int data) override;
    bool Locked() const override;

private:
    int source_;
};

// The global combinations ("Global Combo", pane 915).
class CEventCombPropWnd final : public CombinationWindow {
public:
    static constexpr int kCmdAdd = 33001;
    static constexpr int kCmdDelete = 33002;
    explicit CEventCombPropWnd(MainFrameCore& core, QWidget* parent = nullptr);
    ~CEventCombPropWnd() override;
    static CEventCombPropWnd* Instance();

    bool CanAdd() const override;
    bool CanDelete() const override;
    void OnAdd() override;
    void OnDelete() override;

protected:
    const std::vector<std::unique_ptr<KST_EventComb>>& List() const override;
    int OwnerSource() const override { return -1; }
    int ListKind() const override { return kKindGlobalComb; }
    uint16_t Block() const override { return 10101; }
    std::vector<Operand> OperandEntries(int i) const override;
    void AssignLine(int i, int line) override;
    bool Locked() const override;
};

// Why an add of a combination is refused (C931, C932, C804, C933), empty when it may go ahead.
std::string CombinationAddRefusal(MainFrameCore& core, const std::vector<std::unique_ptr<KST_EventComb>>& list,
                                  bool trackingSource);

} // namespace kst

namespace kst {

class CEventCombLitePropPane final : public EventListPane {
public:
    static constexpr uint32_t kToolbarResource = 389;
    CEventCombLitePropPane(MainFrameCore& core, int paneId, int source);
    CEventCombLitePropWnd* Window() const { return static_cast<CEventCombLitePropWnd*>(ListWindow()); }
};

class CEventCombPropPane final : public EventListPane {
public:
    static constexpr uint32_t kToolbarResource = 239;
    explicit CEventCombPropPane(MainFrameCore& core);
    CEventCombPropWnd* Window() const { return static_cast<CEventCombPropWnd*>(ListWindow()); }
};

} // namespace kst
