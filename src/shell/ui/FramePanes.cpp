/*
 * Makes the frame's dock panes from their numeric ids and works out their titles. Create asks the
 * registered factories first, then handles the built-in Messages pane, then falls back to an empty
 * pane for an id the presentation table or the local list knows. The factories sit in one map
 * shared by all the static methods, which has no lock of its own, so Register has to run before
 * the Create call that should use it.
 */
#include "shell/ui/FramePanes.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <map>

#include "foundation/ui/CMessagesPane.h"
#include "shell/FrameCommands.h"

namespace kst {

namespace {

std::map<int, FramePaneRegistry::Factory>& Factories()
{
    // Built on first use, so a Register call made during static initialisation in another source
    // file still finds a live map.
    static std::map<int, FramePaneRegistry::Factory> factories;
    return factories;
}

// The panes only the frame's own code opens (no View command).
constexpr int kLayoutOnlyPanes[] = {cmd::kPaneSingleTrack, cmd::kPaneGroupTrack, cmd::kPaneAnalysisGraph,
                                    cmd::kPaneReport, cmd::kWizard};

QString StripAccelerator(const std::string& caption)
{
    QString s = QString::fromStdString(caption);
    s.remove(QLatin1Char('&'));
    return s;
}

bool IsPaneId(int id)
{
    PanePresentation p;
    if (FindPanePresentation(id, p)) {
        return true;
    }
    for (const int l : kLayoutOnlyPanes) {
        if (l == id) {
            return true;
        }
    }
    return false;
}

} // namespace

QString FramePaneTitle(int id)
{
    switch (id) {
    case cmd::kPaneSingleTrack: return QStringLiteral("Single Track");
    case cmd::kPaneGroupTrack: return QStringLiteral("Group Track");
    case cmd::kPaneAnalysisGraph: return QStringLiteral("Analysis Graph");
    case cmd::kPaneReport: return QStringLiteral("Analysis Report");
    case cmd::kWizard: return QStringLiteral("Wizard");
    case cmd::kPaneMessages: return QStringLiteral("Messages");
    default: break;
    }
    PanePresentation p;
    if (!FindPanePresentation(id, p)) {
        return QString();
    }
    SourceFamily family{};
    int source = 0;
    // The source index counts from 0 and the title from 1, so source 0 reads "Source 1".
    if (FindSourceFamily(id, family, source)) {
        return StripAccelerator(p.caption) + QStringLiteral(" - Source %1").arg(source + 1);
    }
    return StripAccelerator(p.caption);
}

EmptyFramePane::EmptyFramePane(int id) : CMorvPane(id), title_(FramePaneTitle(id)) {}

QWidget* EmptyFramePane::CreateChild(QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("EmptyPane%1").arg(TypeId()));
    return w;
}

void FramePaneRegistry::Register(int id, Factory factory) { Factories()[id] = std::move(factory); }

bool FramePaneRegistry::Knows(int id) { return Factories().count(id) != 0 || IsPaneId(id); }

std::unique_ptr<CMorvPane> FramePaneRegistry::Create(int id)
{
    const auto it = Factories().find(id);
    // An entry whose function is empty falls through to the cases below, although Knows still
    // answers true for its id.
    if (it != Factories().end() && it->second) {
        return it->second(id);
    }
    if (id == cmd::kPaneMessages) {
        return std::make_unique<CMessagesPane>(true);
    }
    if (IsPaneId(id)) {
        return std::make_unique<EmptyFramePane>(id);
    }
    return nullptr;
}

} // namespace kst
