#pragma once
#include <QDialog>

#include "foundation/ProgramFolders.h"

class QRadioButton;

namespace kst {

// The "System Report" dialog: runs the configured report program on screen or into a text file.
// Without a report program it says so; the dialog closes after OK whatever happened.
class CRunMSInfo : public QDialog {
public:
    explicit CRunMSInfo(QWidget* parent = nullptr, const MorvPaths& paths = MorvPaths());
    void ChooseSaveToFile(bool toFile);
    void accept() override;

private:
    void RunReport();
    MorvPaths paths_;
    QRadioButton* display_;
    QRadioButton* toFile_;
};

// The empty view behind the panes: draws nothing, handles nothing.
class CDoNothingView : public QWidget {
public:
    explicit CDoNothingView(QWidget* parent = nullptr) : QWidget(parent) {}
};

} // namespace kst
