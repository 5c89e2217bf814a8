#pragma once
#include <QDialog>

#include <string>
#include <vector>

#include "foundation/StartStopConditions.h"

class QButtonGroup;
class QComboBox;
class QSpinBox;

namespace kst {

// "Start/Stop Conditions": how recordings start (at once, after a delay, at an input event) and stop
// (Stop button, after a duration, at an input event). Edits a working copy of the record; OK checks
// it (a box names what is missing, the dialog stays open) and only then replaces the record.
class CStartStopDialog final : public QDialog {
public:
    // record: the program's conditions; inputEvents: the names of the input events, in list order.
    CStartStopDialog(StartStopConditions& record, std::vector<std::string> inputEvents, QWidget* parent = nullptr);

    const StartStopConditions& WorkingCopy() const { return copy_; }
    // The controls, by their part: "start" / "stop" groups of mode buttons, time fields and lists.
    QButtonGroup* StartModes() const { return startModes_; }
    QButtonGroup* StopModes() const { return stopModes_; }
    QSpinBox* StartField(int i) const { return startFields_[static_cast<size_t>(i)]; }
    QSpinBox* StopField(int i) const { return stopFields_[static_cast<size_t>(i)]; }
    QComboBox* StartEvents() const { return startEvents_; }
    QComboBox* StopEvents() const { return stopEvents_; }

    void accept() override;

private:
    void ShowConditions();
    void ShowModes();
    void ReadControls();

    StartStopConditions& record_;
    StartStopConditions copy_;
    std::vector<std::string> inputEvents_;
    QButtonGroup* startModes_ = nullptr;
    QButtonGroup* stopModes_ = nullptr;
    std::vector<QSpinBox*> startFields_;
    std::vector<QSpinBox*> stopFields_;
    QComboBox* startEvents_ = nullptr;
    QComboBox* stopEvents_ = nullptr;
};

} // namespace kst
