/*
 * A line edit of at most 40 characters that drops listed punctuation while it is typed, by testing
 * key presses before QLineEdit handles them.
 */
#include "experiments/ui/CKSTExperNameEditCheck.h"

#include <QKeyEvent>

namespace kst {

CKSTExperNameEditCheck::CKSTExperNameEditCheck(QWidget* parent) : QLineEdit(parent)
{
    setObjectName(QStringLiteral("ExperimentName"));
    setMaxLength(40);
}

bool CKSTExperNameEditCheck::IsSwallowed(QChar c)
{
    static const QString kSwallowed = QStringLiteral("\"#%&*/:<>?\\{|}~");
    return kSwallowed.contains(c);
}

void CKSTExperNameEditCheck::keyPressEvent(QKeyEvent* event)
{
    const QString t = event->text();
    // Key presses with Ctrl skip the test and reach QLineEdit.
    if (t.size() == 1 && !(event->modifiers() & Qt::ControlModifier) && IsSwallowed(t.at(0))) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace kst
