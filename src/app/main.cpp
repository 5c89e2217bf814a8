#include <QApplication>
#include <QStyleFactory>

#include "foundation/ui/QtUserPrompts.h"
#include "shell/ui/MinimalMainFrame.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Kestrio Atelion"));
    QApplication::setApplicationVersion(QStringLiteral("4.3.0.0"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    kst::QtUserPrompts prompts;
    kst::SetPrompts(&prompts);
    int result = 0;
    {
        kst::MinimalMainFrame frame;
        frame.ReadWindowPlacement(frame.AutoLayoutPath());
        frame.Create();
        if (frame.PaneCount() == 0) frame.CreateDefaultPanes(1);
        frame.ShowWindowFromPlacement(1);
        result = QApplication::exec();
    }
    kst::SetPrompts(nullptr);
    return result;
}
