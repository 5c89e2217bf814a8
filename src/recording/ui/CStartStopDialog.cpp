/*
 * Shows the start and stop conditions in two groups built alike and edits them in copy_.
 * ShowConditions fills copy_ and the controls from the caller's record, each mode click reads the
 * controls back and greys out what the mode does not use, and OK checks the copy before it
 * overwrites the record. Cancel leaves the record as it was. The record is held by reference, so
 * it must outlive the dialog.
 */
#include "recording/ui/CStartStopDialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "foundation/UserPrompts.h"
#include "foundation/ui/CKSTEditCheck.h"

namespace kst {

namespace {

// A two-digit time field with its up-down buttons: the edit takes digits and backspace only.
class TimeField final : public QSpinBox {
public:
    explicit TimeField(QWidget* parent) : QSpinBox(parent) { setLineEdit(new CKSTEditCheck(this)); }
};

// One group: three mode buttons, HH:MM:SS fields (hours to 99, minutes and seconds to 59) and the
// input-event list.
QGroupBox* MakeGroup(QWidget* parent, const QString& title, const QStringList& modes, const QString& after,
                     QButtonGroup*& buttons, std::vector<QSpinBox*>& fields, QComboBox*& events)
{
    auto* box = new QGroupBox(title, parent);
    auto* grid = new QGridLayout(box);
    buttons = new QButtonGroup(box);
    for (int m = 0; m < 3; ++m) {
        auto* b = new QRadioButton(modes[m], box);
        // The button id is the mode number kept in the conditions: 0 at once or by button, 1 after
        // a time, 2 at an input event. The texts in modes must therefore come in that order, three
        // of them.
        buttons->addButton(b, m);
        grid->addWidget(b, m, 0);
    }
    auto* times = new QHBoxLayout;
    const char* const labels[] = {"HH", "MM", "SS"};
    for (int k = 0; k < 3; ++k) {
        auto* f = new TimeField(box);
        f->setRange(0, k == 0 ? 99 : 59);
        f->setObjectName(QString::fromLatin1(labels[k]));
        // Appended as hours, minutes, seconds. ShowConditions and ReadControls use the indexes 0,
        // 1 and 2 in that sense, so fields must be empty on entry.
        fields.push_back(f);
        times->addWidget(f);
        times->addWidget(new QLabel(QString::fromLatin1(labels[k]), box));
        if (k < 2) {
            times->addWidget(new QLabel(QStringLiteral(":"), box));
        }
    }
    if (!after.isEmpty()) {
        times->addWidget(new QLabel(after, box));
    }
    grid->addLayout(times, 1, 1);
    events = new QComboBox(box);
    grid->addWidget(events, 2, 1);
    return box;
}

} // namespace

CStartStopDialog::CStartStopDialog(StartStopConditions& record, std::vector<std::string> inputEvents, QWidget* parent)
    : QDialog(parent), record_(record), inputEvents_(std::move(inputEvents))
{
    setWindowTitle(QStringLiteral("Start/Stop Conditions"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MakeGroup(this, QStringLiteral("Start"),
                                {QStringLiteral("Immediately after REC button pressed"), QStringLiteral("After"),
                                 QStringLiteral("Input Event")},
                                QString(), startModes_, startFields_, startEvents_));
    layout->addWidget(MakeGroup(this, QStringLiteral("Stop"),
                                {QStringLiteral("When STOP REC button pressed"), QStringLiteral("After"),
                                 QStringLiteral("Input Event")},
                                QStringLiteral("of Recording"), stopModes_, stopFields_, stopEvents_));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CStartStopDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CStartStopDialog::reject);
    for (QButtonGroup* g : {startModes_, stopModes_}) {
        // idClicked comes from a click and not from setChecked, so filling the controls in
        // ShowConditions does not run this and read half-filled fields into copy_.
        connect(g, &QButtonGroup::idClicked, this, [this] {
            ReadControls();
            ShowModes();
        });
    }
    ShowConditions();
}

void CStartStopDialog::ShowConditions()
{
    copy_ = record_;
    for (QComboBox* list : {startEvents_, stopEvents_}) {
        list->clear();
        for (const std::string& name : inputEvents_) {
            list->addItem(QString::fromStdString(name));
        }
    }
    const int32_t start[] = {copy_.startDelayHours, copy_.startDelayMinutes, copy_.startDelaySeconds};
    const int32_t stop[] = {copy_.stopDurationHours, copy_.stopDurationMinutes, copy_.stopDurationSeconds};
    for (int k = 0; k < 3; ++k) {
        // The spin box limits the value to its range: a stored 75 minutes shows as 59, and
        // ReadControls then takes 59 into the copy.
        startFields_[static_cast<size_t>(k)]->setValue(start[k]);
        stopFields_[static_cast<size_t>(k)]->setValue(stop[k]);
    }
    // An index past the end of the list selects nothing; the copy keeps it until the user chooses.
    const int events = static_cast<int>(inputEvents_.size());
    startEvents_->setCurrentIndex(copy_.startInputEvent >= 0 && copy_.startInputEvent < events ? copy_.startInputEvent : -1);
    stopEvents_->setCurrentIndex(copy_.stopInputEvent >= 0 && copy_.stopInputEvent < events ? copy_.stopInputEvent : -1);
    // activated reports the user's choice only, so the setCurrentIndex calls above do not
    // overwrite an index that the list could not show.
    connect(startEvents_, &QComboBox::activated, this, [this](int i) { copy_.startInputEvent = i; });
    connect(stopEvents_, &QComboBox::activated, this, [this](int i) { copy_.stopInputEvent = i; });
    // A mode outside 0 to 2 has no button. None is checked then, checkedId gives -1, and
    // ReadControls keeps the stored mode.
    if (QAbstractButton* b = startModes_->button(copy_.startMode)) {
        b->setChecked(true);
    }
    if (QAbstractButton* b = stopModes_->button(copy_.stopMode)) {
        b->setChecked(true);
    }
    ShowModes();
}

// Enables the time fields in mode 1 and the event list in mode 2, for each group by itself.
// Disabled controls keep their values, so switching modes back and forth loses nothing.
void CStartStopDialog::ShowModes()
{
    const int start = startModes_->checkedId();
    const int stop = stopModes_->checkedId();
    for (QSpinBox* f : startFields_) {
        f->setEnabled(start == 1);
    }
    for (QSpinBox* f : stopFields_) {
        f->setEnabled(stop == 1);
    }
    startEvents_->setEnabled(start == 2);
    stopEvents_->setEnabled(stop == 2);
}

// Takes modes and times into copy_, including the times of disabled fields. The event indexes are
// not read here, because the list handlers have already stored them and an unselected list would
// give -1.
void CStartStopDialog::ReadControls()
{
    if (startModes_->checkedId() >= 0) {
        copy_.startMode = startModes_->checkedId();
    }
    if (stopModes_->checkedId() >= 0) {
        copy_.stopMode = stopModes_->checkedId();
    }
    copy_.startDelayHours = startFields_[0]->value();
    copy_.startDelayMinutes = startFields_[1]->value();
    copy_.startDelaySeconds = startFields_[2]->value();
    copy_.stopDurationHours = stopFields_[0]->value();
    copy_.stopDurationMinutes = stopFields_[1]->value();
    copy_.stopDurationSeconds = stopFields_[2]->value();
}

void CStartStopDialog::accept()
{
    ReadControls();
    // An empty text means the conditions are complete. Otherwise the early return keeps the dialog
    // open, with record_ untouched and the user's entries still in the controls.
    const std::string refused = copy_.Validate();
    if (!refused.empty()) {
        Prompts().ShowMessage(refused, PromptButtons::Ok, PromptIcon::Warning);
        return;
    }
    // The seconds are brought up to date in the copy first, so that the record receives them
    // together with the fields.
    copy_.UpdateSeconds();
    record_ = copy_;
    QDialog::accept();
}

} // namespace kst
