#pragma once
#include <QColor>
#include <QFont>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>

#include <map>
#include <memory>
#include <vector>

#include "foundation/ui/CMorvPane.h"

class QAbstractButton;
class QLabel;
class QPushButton;
class QRadioButton;

namespace kst {

class MainFrameCore;

// A multi-line, centred, read-only box whose whole face is light yellow.
class CColoredEditBox final : public QTextEdit {
public:
    CColoredEditBox(const QColor& face, QWidget* parent);
};

// One step of a tracker's wizard.
class CWizardStep {
public:
    virtual ~CWizardStep() = default;
};

// The steps of one tracker kind, owned, with the index of the shown step.
class CWizard {
public:
    virtual ~CWizard() = default;
    std::vector<std::unique_ptr<CWizardStep>> steps;
    int step = 0;
};
class CBodyWizard final : public CWizard {};
class CLedWizard final : public CWizard {};
class CMarkersWizard final : public CWizard {};

// The tracking wizard: a first page with the three tracking modes, the chosen mode's description
// and Start; Start switches to the step page (title, option title, a coloured box, back and next).
class CWizardView final : public QWidget {
public:
    // Control ids (also the widgets' object names, "Wizard<id>").
    static constexpr int kContour = 1500;
    static constexpr int kLed = 1501;
    static constexpr int kMarkers = 1502;
    static constexpr int kStart = 1504;
    static constexpr int kBack = 1505;
    static constexpr int kNext = 1506;
    static constexpr int kTitle = 1507;
    static constexpr int kOptionTitle = 1508;
    static constexpr int kDescription = 1510;
    static constexpr int kStepBox = 1511;
    static constexpr int kResetNote = 1512;
    static constexpr int kDone = 1513;

    static const QColor kStepBoxFace;

    CWizardView(MainFrameCore& core, QWidget* parent);
    ~CWizardView() override;
    // The open wizard view of the process (set by its pane), null when there is none.
    static CWizardView* Current();
    static void SetCurrent(CWizardView* view);

    // Creates the controls that do not exist yet and sets up the existing ones.
    void OnInitialUpdate();
    void OnStart();
    // Posts the wizard's end to the main frame.
    void OnDone();
    void OnModeChosen(int id);

    QWidget* Control(int id) const;
    QTextEdit* Description() const;
    const CWizard& Steps(int trackerKind) const { return *containers_[static_cast<size_t>(trackerKind)]; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Layout(int cx, int cy);
    QWidget* Create(int id);

    MainFrameCore& core_;
    std::map<int, QPointer<QWidget>> controls_;
    QFont normal_;
    QFont bold_;
    std::unique_ptr<CWizard> containers_[3];
};

// The dockable pane "Wizard" holding the view.
class CWizardPane final : public CMorvPane {
public:
    explicit CWizardPane(MainFrameCore& core);
    ~CWizardPane() override;
    QString GetTitle() const override { return QStringLiteral("Wizard"); }
    QSize GetDefaultSize() const override { return QSize(350, 200); }
    QWidget* CreateChild(QWidget* parent) override;
    void SetView(QWidget* child) override;
    CWizardView* View() const { return view_.data(); }

private:
    MainFrameCore& core_;
    QPointer<CWizardView> view_;
};

// Enters the wizard pane in the frame's pane registry.
void RegisterWizardPane(MainFrameCore& core);

} // namespace kst
