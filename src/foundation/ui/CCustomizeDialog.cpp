#include "foundation/ui/CCustomizeDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "foundation/UserPrompts.h"
#include "foundation/ui/CMorvMainFrame.h"

namespace kst {

CCustomizeToolsPage::CCustomizeToolsPage(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral(" &Menu contents:"), this));
    auto* row = new QHBoxLayout;
    list_ = new QListWidget(this);
    row->addWidget(list_, 1);
    auto* buttons = new QVBoxLayout;
    auto* add = new QPushButton(QStringLiteral("New"), this);
    auto* rename = new QPushButton(QStringLiteral("Rename"), this);
    auto* remove = new QPushButton(QStringLiteral("Delete"), this);
    auto* up = new QPushButton(QStringLiteral("Up"), this);
    auto* down = new QPushButton(QStringLiteral("Down"), this);
    for (QPushButton* b : {add, rename, remove, up, down}) buttons->addWidget(b);
    buttons->addStretch();
    row->addLayout(buttons);
    layout->addLayout(row, 1);
    auto* form = new QFormLayout;
    command_ = new QLineEdit(this);
    arguments_ = new QLineEdit(this);
    directory_ = new QLineEdit(this);
    commandLabel_ = new QLabel(QStringLiteral("&Command:"), this);
    argumentsLabel_ = new QLabel(QStringLiteral("&Arguments:"), this);
    directoryLabel_ = new QLabel(QStringLiteral("&Initial Directory:"), this);
    auto field = [this](QLineEdit* edit, const QString& button) {
        auto* box = new QHBoxLayout;
        box->addWidget(edit, 1);
        auto* b = new QPushButton(button, this);
        b->setMaximumWidth(30);
        box->addWidget(b);
        return std::make_pair(box, b);
    };
    auto [commandRow, browseCommand] = field(command_, QStringLiteral("..."));
    auto [argumentsRow, argumentMenu] = field(arguments_, QStringLiteral(">"));
    auto [directoryRow, browseDirectory] = field(directory_, QStringLiteral("..."));
    form->addRow(commandLabel_, commandRow);
    form->addRow(argumentsLabel_, argumentsRow);
    form->addRow(directoryLabel_, directoryRow);
    layout->addLayout(form);

    for (const CToolRec& t : UserTools().tools) {
        working_.push_back(t);
        list_->addItem(QString::fromStdString(t.title));
    }
    connect(list_, &QListWidget::currentRowChanged, this, [this](int) { ShowSelected(); });
    for (QLineEdit* e : {command_, arguments_, directory_}) connect(e, &QLineEdit::textEdited, this, [this] { OnFieldEdited(); });
    connect(add, &QPushButton::clicked, this, [this] {
        bool ok = false;
        const QString name = QInputDialog::getText(this, QStringLiteral("New tool"), QStringLiteral("Name:"), QLineEdit::Normal, QString(), &ok);
        if (ok && !name.isEmpty()) AddTool(name);
    });
    connect(rename, &QPushButton::clicked, this, [this] {
        const int r = list_->currentRow();
        if (r < 0) return;
        bool ok = false;
        const QString name = QInputDialog::getText(this, QStringLiteral("Rename tool"), QStringLiteral("Name:"), QLineEdit::Normal,
                                                   list_->item(r)->text(), &ok);
        if (ok) RenameTool(r, name);
        SelectTool(r);
    });
    connect(remove, &QPushButton::clicked, this, [this] { DeleteTool(list_->currentRow()); });
    connect(up, &QPushButton::clicked, this, [this] { MoveTool(list_->currentRow(), -1); });
    connect(down, &QPushButton::clicked, this, [this] { MoveTool(list_->currentRow(), 1); });
    connect(browseCommand, &QPushButton::clicked, this, [this] {
        FileDialogRequest r;
        r.title = "Browse";
        r.filter = "Programs (*)|*|All Files (*.*)|*.*||";
        if (auto path = Prompts().AskOpenFile(r)) {
            command_->setText(QString::fromStdString(*path));
            OnFieldEdited();
        }
    });
    connect(browseDirectory, &QPushButton::clicked, this, [this] {
        if (auto path = Prompts().AskFolder("Initial Directory", directory_->text().toStdString())) {
            directory_->setText(QString::fromStdString(*path));
            OnFieldEdited();
        }
    });
    connect(argumentMenu, &QPushButton::clicked, this, [this, argumentMenu] {
        QMenu menu(QStringLiteral("Arguments"), this);
        menu.addAction(QStringLiteral("Active File Path (%1)"), this, [this] { InsertArgument(QStringLiteral("%1")); });
        menu.addAction(QStringLiteral("Active File Folder (%2)"), this, [this] { InsertArgument(QStringLiteral("%2")); });
        menu.exec(argumentMenu->mapToGlobal(QPoint(0, argumentMenu->height())));
    });
    SelectTool(working_.empty() ? -1 : 0);
    ShowSelected();
}

bool CCustomizeToolsPage::AddTool(const QString& title) {
    if (HasToolDelimiter(title.toStdString())) {
        Prompts().ShowMessage("The tool name may not contain commas or parentheses", PromptButtons::Ok, PromptIcon::None);
        return false;
    }
    working_.emplace_back(title.toStdString(), std::string());
    list_->addItem(title);
    SelectTool(static_cast<int>(working_.size()) - 1);
    return true;
}

bool CCustomizeToolsPage::RenameTool(int row, const QString& title) {
    if (row < 0 || row >= static_cast<int>(working_.size())) return false;
    if (HasToolDelimiter(title.toStdString())) {
        Prompts().ShowMessage("The tool name may not contain commas or parentheses", PromptButtons::Ok, PromptIcon::None);
        return false;
    }
    working_[static_cast<size_t>(row)].title = title.toStdString();
    list_->item(row)->setText(title);
    return true;
}

void CCustomizeToolsPage::DeleteTool(int row) {
    if (row < 0 || row >= static_cast<int>(working_.size())) return;
    working_.erase(working_.begin() + row);
    delete list_->takeItem(row);
    ShowSelected();
}

void CCustomizeToolsPage::MoveTool(int row, int delta) {
    const int to = row + delta;
    if (row < 0 || to < 0 || row >= static_cast<int>(working_.size()) || to >= static_cast<int>(working_.size())) return;
    CToolRec moved = working_[static_cast<size_t>(row)];
    working_.erase(working_.begin() + row);
    working_.insert(working_.begin() + to, std::move(moved));
    QListWidgetItem* item = list_->takeItem(row);
    list_->insertItem(to, item);
    SelectTool(to);
}

void CCustomizeToolsPage::SelectTool(int row) {
    list_->setCurrentRow(row);
    ShowSelected();
}

void CCustomizeToolsPage::ShowSelected() {
    const int r = list_->currentRow();
    const bool has = r >= 0 && r < static_cast<int>(working_.size());
    filling_ = true;
    command_->setText(has ? QString::fromStdString(working_[static_cast<size_t>(r)].command) : QString());
    arguments_->setText(has ? QString::fromStdString(working_[static_cast<size_t>(r)].arguments) : QString());
    directory_->setText(has ? QString::fromStdString(working_[static_cast<size_t>(r)].initialDirectory) : QString());
    filling_ = false;
    for (QWidget* w : std::initializer_list<QWidget*>{command_, arguments_, directory_, commandLabel_, argumentsLabel_, directoryLabel_}) {
        w->setEnabled(has);
    }
}

bool CCustomizeToolsPage::SetFields(const QString& command, const QString& arguments, const QString& directory) {
    const int r = list_->currentRow();
    if (r < 0 || r >= static_cast<int>(working_.size())) return false;
    if (HasToolDelimiter(command.toStdString()) || HasToolDelimiter(arguments.toStdString()) ||
        HasToolDelimiter(directory.toStdString())) {
        Prompts().ShowMessage("The tool parameters may not contain commas or parentheses", PromptButtons::Ok, PromptIcon::None);
        return false;
    }
    CToolRec& t = working_[static_cast<size_t>(r)];
    t.command = command.toStdString();
    t.arguments = arguments.toStdString();
    t.initialDirectory = directory.toStdString();
    if (!filling_) {
        // The edits show what is stored, also when the values came from elsewhere.
        filling_ = true;
        if (command_->text() != command) command_->setText(command);
        if (arguments_->text() != arguments) arguments_->setText(arguments);
        if (directory_->text() != directory) directory_->setText(directory);
        filling_ = false;
    }
    return true;
}

void CCustomizeToolsPage::OnFieldEdited() {
    if (filling_) return;
    filling_ = true; // the edits already show the typed values
    SetFields(command_->text(), arguments_->text(), directory_->text());
    filling_ = false;
}

void CCustomizeToolsPage::InsertArgument(const QString& placeholder) {
    const int end = arguments_->hasSelectedText() ? arguments_->selectionEnd() : arguments_->cursorPosition();
    QString text = arguments_->text();
    text.insert(end, placeholder);
    arguments_->setText(text);
    OnFieldEdited();
}

void CCustomizeToolsPage::StoreTools() { UserTools().tools = working_; }

CCustomizeToolbarsOptionsPage::CCustomizeToolbarsOptionsPage(CMorvMainFrame* frame, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("<b>Tool Bars</b>"), this));
    auto* large = new QCheckBox(QStringLiteral("&Large icons"), this);
    auto* text = new QCheckBox(QStringLiteral("Show Text Under Icons"), this);
    text->setChecked(frame->TextBelowIcons());
    const auto bars = frame->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly);
    large->setChecked(!bars.isEmpty() && bars.front()->iconSize().width() >= 32);
    layout->addWidget(large);
    layout->addWidget(text);
    layout->addStretch();
    connect(text, &QCheckBox::toggled, frame, [frame](bool on) { frame->SetTextBelowIcons(on); });
    connect(large, &QCheckBox::toggled, frame, [frame](bool on) {
        for (QToolBar* bar : frame->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly)) {
            bar->setIconSize(on ? QSize(32, 32) : QSize(16, 16));
        }
    });
}

CCustomizeDialog::CCustomizeDialog(CMorvMainFrame* frame, bool withToolsPage) : QDialog(frame) {
    setWindowTitle(QStringLiteral("Customize"));
    auto* layout = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    if (withToolsPage) {
        tools_ = new CCustomizeToolsPage(tabs);
        tabs->addTab(tools_, QStringLiteral("Run Menu"));
    }
    tabs->addTab(new CCustomizeToolbarsOptionsPage(frame, tabs), QStringLiteral("Options"));
    layout->addWidget(tabs);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
    resize(520, 420);
}

void CCustomizeDialog::done(int result) {
    if (tools_ && !stored_) {
        stored_ = true;
        tools_->StoreTools();
        if (auto* frame = CMorvMainFrame::Instance()) frame->RebuildToolsMenu();
    }
    QDialog::done(result);
}

} // namespace kst
