#include "foundation/ui/QtUserPrompts.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QInputDialog>
#include <QTimeEdit>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

namespace kst {

namespace {

QWidget* Parent() { return QApplication::activeWindow(); }

QString Caption(const std::string& caption) {
    if (!caption.empty()) return QString::fromStdString(caption);
    const QString name = QApplication::applicationDisplayName();
    return name.isEmpty() ? QStringLiteral("Kestrio Atelion") : name;
}

std::optional<std::string> WithExtension(const QString& path, const std::string& extension) {
    if (path.isEmpty()) return std::nullopt;
    QString p = path;
    if (!extension.empty() && QFileInfo(p).suffix().isEmpty()) p += QLatin1Char('.') + QString::fromStdString(extension);
    return p.toStdString();
}

} // namespace

QString QtFileFilter(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        QString label = parts[i];
        const int paren = label.indexOf(QLatin1Char('('));
        if (paren > 0) label = label.left(paren).trimmed();
        out << QStringLiteral("%1 (%2)").arg(label, patterns.simplified());
    }
    return out.join(QStringLiteral(";;"));
}

PromptAnswer QtUserPrompts::ShowMessage(const std::string& text, PromptButtons buttons, PromptIcon icon, const std::string& caption) {
    QMessageBox box(Parent());
    box.setWindowTitle(Caption(caption));
    box.setText(QString::fromStdString(text));
    switch (icon) {
    case PromptIcon::Information: box.setIcon(QMessageBox::Information); break;
    case PromptIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case PromptIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case PromptIcon::Question: box.setIcon(QMessageBox::Question); break;
    case PromptIcon::None: break;
    }
    switch (buttons) {
    case PromptButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case PromptButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case PromptButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case PromptButtons::YesNoCancel: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
    }
    switch (box.exec()) {
    case QMessageBox::Ok: return PromptAnswer::Ok;
    case QMessageBox::Yes: return PromptAnswer::Yes;
    case QMessageBox::No: return PromptAnswer::No;
    default: return PromptAnswer::Cancel;
    }
}

std::optional<std::string> QtUserPrompts::AskOpenFile(const FileDialogRequest& r) {
    const QString start = QString::fromStdString(r.folder.empty() ? r.fileName : r.folder + r.fileName);
    return WithExtension(QFileDialog::getOpenFileName(Parent(), QString::fromStdString(r.title), start, QtFileFilter(r.filter)), std::string());
}

std::optional<std::string> QtUserPrompts::AskSaveFile(const FileDialogRequest& r) {
    const QString start = QString::fromStdString(r.folder.empty() ? r.fileName : r.folder + r.fileName);
    const QFileDialog::Options options = r.overwritePrompt ? QFileDialog::Options() : QFileDialog::DontConfirmOverwrite;
    return WithExtension(QFileDialog::getSaveFileName(Parent(), QString::fromStdString(r.title), start, QtFileFilter(r.filter), nullptr, options),
                         r.defaultExtension);
}

std::optional<std::string> QtUserPrompts::AskFolder(const std::string& title, const std::string& startFolder) {
    const QString dir = QFileDialog::getExistingDirectory(Parent(), QString::fromStdString(title), QString::fromStdString(startFolder));
    if (dir.isEmpty()) return std::nullopt;
    return (dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/')).toStdString();
}

std::optional<uint32_t> QtUserPrompts::AskColor(uint32_t initial) {
    const QColor start(static_cast<int>(initial & 0xFF), static_cast<int>((initial >> 8) & 0xFF), static_cast<int>((initial >> 16) & 0xFF));
    const QColor c = QColorDialog::getColor(start, Parent());
    if (!c.isValid()) return std::nullopt;
    return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) | (static_cast<uint32_t>(c.blue()) << 16);
}

std::optional<TimeInterval> QtUserPrompts::AskTimeInterval(const std::string& title, const TimeInterval& current) {
    QDialog dialog(Parent());
    dialog.setWindowTitle(QString::fromStdString(title));
    auto* form = new QFormLayout(&dialog);
    auto edit = [&](int seconds, const char* label) {
        auto* t = new QTimeEdit(QTime(0, 0).addSecs(seconds), &dialog);
        t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        form->addRow(QString::fromLatin1(label), t);
        return t;
    };
    QTimeEdit* from = edit(current.from, "Start (h:m:s)");
    QTimeEdit* to = edit(current.to, "End (h:m:s)");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return TimeInterval{QTime(0, 0).secsTo(from->time()), QTime(0, 0).secsTo(to->time())};
}

std::optional<int> QtUserPrompts::AskChoice(const std::string& title, const std::vector<std::string>& items, int current) {
    QStringList list;
    for (const std::string& i : items) list << QString::fromStdString(i);
    bool ok = false;
    const QString chosen = QInputDialog::getItem(Parent(), Caption(std::string()), QString::fromStdString(title), list,
                                                 current >= 0 ? current : 0, false, &ok);
    if (!ok) return std::nullopt;
    const int index = static_cast<int>(list.indexOf(chosen));
    return index >= 0 ? std::optional<int>(index) : std::nullopt;
}

bool QtUserPrompts::OpenUrl(const std::string& url) { return QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); }

} // namespace kst
