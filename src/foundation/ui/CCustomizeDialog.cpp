/*
 * Builds the tabbed dialog that edits the user tools, the command shortcuts and the menu and
 * toolbar options of the main frame. Tool edits go to a working copy and reach the shared tool
 * list when the dialog finishes, while shortcuts and options take effect on the frame as soon as
 * they are changed. The command pages get their contents from one walk over the menu bar and keep
 * plain pointers to its actions, so those actions must stay alive while the pages use them. On the
 * tools page a list row and a position in the working copy are the same number, and each edit must
 * change both.
 */
#include "foundation/ui/CCustomizeDialog.h"

#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "foundation/UserPrompts.h"
#include "foundation/ui/CMorvMainFrame.h"

namespace kst {

// Fills the working copy and the list before the signals are connected, so the handlers first run
// when the initial row is selected at the end.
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
    // Returns the row layout together with its narrow button: the form takes the layout, and the
    // button is still needed further down to connect its click.
    auto field = [this](QLineEdit* edit, const QString& button) {
        auto* box = new QHBoxLayout;
        box->addWidget(edit, 1);
        auto* b = new QPushButton(button, this);
        b->setMaximumWidth(30);
        box->addWidget(b);
        return std::make_pair(box, b);
    };
    auto [commandRow, browseCommand] = field(command_, QStringLiteral("..."));
    browseCommand->setObjectName(QStringLiteral("BrowseCommand"));
    auto [argumentsRow, argumentMenu] = field(arguments_, QStringLiteral(">"));
    auto [directoryRow, browseDirectory] = field(directory_, QStringLiteral("..."));
    form->addRow(commandLabel_, commandRow);
    form->addRow(argumentsLabel_, argumentsRow);
    form->addRow(directoryLabel_, directoryRow);
    layout->addLayout(form);

    // Both containers are filled in the same order, which makes the list row usable as an index
    // into working_.
    for (const CToolRec& t : UserTools().tools) {
        working_.push_back(t);
        list_->addItem(QString::fromStdString(t.title));
    }
    connect(list_, &QListWidget::currentRowChanged, this, [this](int) { ShowSelected(); });
    // textEdited reports typing but not setText, so code that puts text into an edit has to call
    // OnFieldEdited itself to get it stored.
    for (QLineEdit* e : {command_, arguments_, directory_}) connect(e, &QLineEdit::textEdited, this, [this] { OnFieldEdited(); });
    connect(add, &QPushButton::clicked, this, [this] {
        bool ok = false;
        const QString name = QInputDialog::getText(this, QStringLiteral("New tool"), QStringLiteral("Name:"), QLineEdit::Normal, QString(), &ok);
        // A cancelled dialog or an empty name adds nothing.
        if (ok && !name.isEmpty()) AddTool(name);
    });
    connect(rename, &QPushButton::clicked, this, [this] {
        const int r = list_->currentRow();
        if (r < 0) return;
        bool ok = false;
        const QString name = QInputDialog::getText(this, QStringLiteral("Rename tool"), QStringLiteral("Name:"), QLineEdit::Normal,
                                                   list_->item(r)->text(), &ok);
        if (ok) RenameTool(r, name);
        // r was read before the input dialog opened; selecting it again also refills the fields,
        // whether or not the name was accepted.
        SelectTool(r);
    });
    // Without a selection currentRow() is -1, which DeleteTool and MoveTool refuse by their range
    // checks.
    connect(remove, &QPushButton::clicked, this, [this] { DeleteTool(list_->currentRow()); });
    connect(up, &QPushButton::clicked, this, [this] { MoveTool(list_->currentRow(), -1); });
    connect(down, &QPushButton::clicked, this, [this] { MoveTool(list_->currentRow(), 1); });
    connect(browseCommand, &QPushButton::clicked, this, [this] {
        FileDialogRequest r;
        r.title = "Browse";
        // Label and pattern alternate, separated by "|"; several patterns of one entry are
        // separated by ";", and "||" ends the list.
        r.filter = "Executable (*.exe)|*.exe|Command (*.com)|*.com|Information (*.pif)|*.pif|Batch (*.bat;*.cmd)|*.bat; *.cmd|All Files (*.*)|*.*||";
        if (auto path = Prompts().AskOpenFile(r)) {
            command_->setText(QString::fromStdString(*path));
            // setText does not raise textEdited, so without this call the chosen path would be
            // shown but not stored in the working copy.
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
        // Opens the menu at the lower left corner of the button and blocks until it closes, so the
        // menu can live on the stack.
        menu.exec(argumentMenu->mapToGlobal(QPoint(0, argumentMenu->height())));
    });
    SelectTool(working_.empty() ? -1 : 0);
    ShowSelected();
}

// Appends to the working copy and the list together, then selects the new tool so that its empty
// fields can be filled in. A refused name changes neither.
bool CCustomizeToolsPage::AddTool(const QString& title) {
    if (HasToolDelimiter(title.toStdString())) {
        Prompts().ShowMessage("The tool name may not contain commas or parentheses", PromptButtons::Ok, PromptIcon::None);
        return false;
    }
    working_.emplace_back(title.toStdString(), std::string());
    list_->addItem(title);
    // The new tool is the last one: with two tools before the call the size is now 3 and row 2 is
    // selected.
    SelectTool(static_cast<int>(working_.size()) - 1);
    return true;
}

// The range check comes first because list_->item(row) is dereferenced below. The title is changed
// in the working copy and in the list, so both keep showing the same name.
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

// Removes the tool from both containers; a row out of range, such as -1 for no selection, is
// ignored.
void CCustomizeToolsPage::DeleteTool(int row) {
    if (row < 0 || row >= static_cast<int>(working_.size())) return;
    working_.erase(working_.begin() + row);
    // takeItem gives up ownership of the item, so it has to be deleted here.
    delete list_->takeItem(row);
    // The list can move its selection while the item is being taken out, when rows and working_
    // are briefly out of step. This call refills the fields from the final row, or clears and
    // disables them when no tool is left.
    ShowSelected();
}

// Moves a tool by delta rows, where the target is its position in the final order. Moving row 0 of
// A, B, C by 1 gives to = 1: the erase leaves B, C and the insert at 1 gives B, A, C. A move past
// either end is ignored, for example row 0 by -1.
void CCustomizeToolsPage::MoveTool(int row, int delta) {
    const int to = row + delta;
    if (row < 0 || to < 0 || row >= static_cast<int>(working_.size()) || to >= static_cast<int>(working_.size())) return;
    // Copied out first, since the erase destroys the element in the vector.
    CToolRec moved = working_[static_cast<size_t>(row)];
    working_.erase(working_.begin() + row);
    working_.insert(working_.begin() + to, std::move(moved));
    // The item is handed out by takeItem and handed back by insertItem, so the same object moves
    // and nothing is deleted.
    QListWidgetItem* item = list_->takeItem(row);
    list_->insertItem(to, item);
    // The selection follows the tool, so pressing Up or Down again moves the same one further.
    SelectTool(to);
}

// setCurrentRow raises its signal when the row changes; the direct ShowSelected call also
// refreshes the fields when the row was already current.
void CCustomizeToolsPage::SelectTool(int row) {
    list_->setCurrentRow(row);
    ShowSelected();
}

// Copies the selected record into the edits. Without a valid row the edits are emptied and
// disabled together with their labels. filling_ is set meanwhile, which makes OnFieldEdited ignore
// changes that come from here.
void CCustomizeToolsPage::ShowSelected() {
    const int r = list_->currentRow();
    const bool has = r >= 0 && r < static_cast<int>(working_.size());
    filling_ = true;
    command_->setText(has ? QString::fromStdString(working_[static_cast<size_t>(r)].command) : QString());
    arguments_->setText(has ? QString::fromStdString(working_[static_cast<size_t>(r)].arguments) : QString());
    directory_->setText(has ? QString::fromStdString(working_[static_cast<size_t>(r)].initialDirectory) : QString());
    filling_ = false;
    // The element type is spelled out because edits and labels have different pointer types, from
    // which a common one cannot be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{command_, arguments_, directory_, commandLabel_, argumentsLabel_, directoryLabel_}) {
        w->setEnabled(has);
    }
}

// Checks the three values before writing the first one, so a refusal leaves the whole record as it
// was. It needs a selected tool and returns false without one.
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
    // filling_ is already set when the call comes from OnFieldEdited; the edits are then left
    // alone, since rewriting them would move the cursor while the user types.
    if (!filling_) {
        // The edits show what is stored, also when the values came from elsewhere.
        filling_ = true;
        // Differing text alone is replaced, because setText puts the cursor at the end and drops
        // the selection.
        if (command_->text() != command) command_->setText(command);
        if (arguments_->text() != arguments) arguments_->setText(arguments);
        if (directory_->text() != directory) directory_->setText(directory);
        filling_ = false;
    }
    return true;
}

// Carries the contents of the edits into the selected record through SetFields, which applies the
// delimiter check.
void CCustomizeToolsPage::OnFieldEdited() {
    if (filling_) return;
    filling_ = true; // the edits already show the typed values
    SetFields(command_->text(), arguments_->text(), directory_->text());
    filling_ = false;
}

// Inserts after a selection without replacing it: in "-o out" with "out" selected the end is 6,
// and "%1" gives "-o out%1". Without a selection the text goes in at the cursor.
void CCustomizeToolsPage::InsertArgument(const QString& placeholder) {
    const int end = arguments_->hasSelectedText() ? arguments_->selectionEnd() : arguments_->cursorPosition();
    QString text = arguments_->text();
    text.insert(end, placeholder);
    arguments_->setText(text);
    OnFieldEdited();
}

// Replaces the shared list as a whole, so additions, deletions and the new order take effect
// together.
void CCustomizeToolsPage::StoreTools() { UserTools().tools = working_; }

// The boxes get their initial state from the frame before they are connected, so building the page
// does not call the frame's setters.
CCustomizeToolbarsOptionsPage::CCustomizeToolbarsOptionsPage(CMorvMainFrame* frame, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    auto* personal = new QLabel(QStringLiteral("<b>Personalized Menus and Toolbars</b>"), this);
    personal->setObjectName(QStringLiteral("Static46084"));
    layout->addWidget(personal);
    auto* fullMenus = new QCheckBox(QStringLiteral("Always show full me&nus"), this);
    fullMenus->setObjectName(QStringLiteral("Check46078"));
    auto* delayed = new QCheckBox(QStringLiteral("Show full menus after a short &delay"), this);
    delayed->setObjectName(QStringLiteral("Check46079"));
    fullMenus->setChecked(frame->AlwaysFullMenus());
    delayed->setChecked(frame->FullMenusAfterDelay());
    // The delay has a meaning only while full menus are not permanently on; the toggled handler
    // below keeps this in step.
    delayed->setEnabled(!fullMenus->isChecked());
    auto* reset = new QPushButton(QStringLiteral("&Reset menu and toolbar usage data"), this);
    reset->setObjectName(QStringLiteral("Button46080"));
    layout->addWidget(fullMenus);
    layout->addWidget(delayed);
    layout->addWidget(reset);
    auto* bars = new QLabel(QStringLiteral("<b>Tool Bars</b>"), this);
    bars->setObjectName(QStringLiteral("Static46083"));
    layout->addWidget(bars);
    auto* large = new QCheckBox(QStringLiteral("&Large icons"), this);
    large->setObjectName(QStringLiteral("Check46081"));
    auto* text = new QCheckBox(QStringLiteral("Show Text Under Icons"), this);
    text->setObjectName(QStringLiteral("Check46068"));
    text->setChecked(frame->TextBelowIcons());
    const auto toolbars = frame->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly);
    // The first toolbar stands for the rest: a width of 32 or more ticks the box, 16 leaves it
    // clear, and so does a frame without toolbars.
    large->setChecked(!toolbars.isEmpty() && toolbars.front()->iconSize().width() >= 32);
    layout->addWidget(large);
    layout->addWidget(text);
    layout->addStretch();
    connect(fullMenus, &QCheckBox::toggled, frame, [frame, delayed](bool on) {
        frame->SetAlwaysFullMenus(on);
        delayed->setEnabled(!on);
    });
    connect(delayed, &QCheckBox::toggled, frame, [frame](bool on) { frame->SetFullMenusAfterDelay(on); });
    // An answer other than Yes leaves the usage data untouched.
    connect(reset, &QPushButton::clicked, frame, [frame] {
        if (Prompts().ShowMessage("Are you sure you want to reset the data?", PromptButtons::YesNo, PromptIcon::Warning) ==
            PromptAnswer::Yes) {
            frame->ResetMenuUsage();
        }
    });
    connect(text, &QCheckBox::toggled, frame, [frame](bool on) { frame->SetTextBelowIcons(on); });
    connect(large, &QCheckBox::toggled, frame, [frame](bool on) {
        // The toolbars are looked up at the time of the click, so ones added after the page was
        // built are resized too.
        for (QToolBar* bar : frame->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly)) {
            bar->setIconSize(on ? QSize(32, 32) : QSize(16, 16));
        }
    });
}

namespace {
// Walks a menu in display order and appends its commands to out. An entry that opens a submenu is
// not a command itself; its contents are added at that place when withSubItems is set and skipped
// otherwise.
void CollectCommands(QMenu* menu, bool withSubItems, std::vector<QAction*>& out) {
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        if (a->menu() != nullptr) {
            if (withSubItems) CollectCommands(a->menu(), true, out);
            continue;
        }
        // A command carries a positive number in its data. Actions without data are left out, and
        // so are those whose data is 0 or not a number, since toInt() gives 0 for the latter.
        if (a->data().isValid() && a->data().toInt() > 0) out.push_back(a);
    }
}
} // namespace

// Collects twice: per top-level menu as withSubItems asks, and into all with submenus included, so
// the last category is complete in both modes. That category exists even with an empty menu bar,
// and Assign relies on it being last.
std::vector<CommandCategory> CommandCategories(CMorvMainFrame* frame, bool withSubItems) {
    std::vector<CommandCategory> out;
    std::vector<QAction*> all;
    for (QAction* top : frame->menuBar()->actions()) {
        if (top->menu() == nullptr) continue;
        CommandCategory c;
        // text() returns a copy, so removing the mnemonic mark ("&File" becomes "File") leaves the
        // menu itself unchanged.
        c.name = top->text().remove(QLatin1Char('&'));
        CollectCommands(top->menu(), withSubItems, c.commands);
        CollectCommands(top->menu(), true, all);
        out.push_back(std::move(c));
    }
    CommandCategory everything;
    everything.name = QStringLiteral("All Commands");
    for (QAction* a : all) {
        // An action placed in several menus is listed once here, at the position where it was
        // first met, though it appears in each of those menus' categories.
        if (std::find(everything.commands.begin(), everything.commands.end(), a) == everything.commands.end()) {
            everything.commands.push_back(a);
        }
    }
    out.push_back(std::move(everything));
    return out;
}

// Built without submenus, so a command that sits in a submenu is listed under "All Commands"
// alone.
CCustomizeCommandsPage::CCustomizeCommandsPage(CMorvMainFrame* frame, QWidget* parent)
    : QWidget(parent), categories(CommandCategories(frame, false)) {
    auto* layout = new QHBoxLayout(this);
    categories_ = new QListWidget(this);
    commands_ = new QListWidget(this);
    for (const CommandCategory& c : categories) categories_->addItem(c.name);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Categories:"), this));
    left->addWidget(categories_);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Commands:"), this));
    right->addWidget(commands_);
    layout->addLayout(left);
    layout->addLayout(right);
    connect(categories_, &QListWidget::currentRowChanged, this, [this](int row) { SelectCategory(row); });
    // Comes after the connect, because the change of row is what fills the command list for the
    // first time.
    if (!categories.empty()) categories_->setCurrentRow(0);
}

// The list was filled from categories in order, so the row is the index. The old commands are
// cleared before the check, which leaves an empty list for row -1.
void CCustomizeCommandsPage::SelectCategory(int row) {
    commands_->clear();
    if (row < 0 || row >= static_cast<int>(categories.size())) return;
    for (QAction* a : categories[static_cast<size_t>(row)].commands) commands_->addItem(a->text().remove(QLatin1Char('&')));
}

// Takes submenu commands into their menu's category too, so each can be given a key from there.
CCustomizeKeyboardPage::CCustomizeKeyboardPage(CMorvMainFrame* frame, QWidget* parent)
    : QWidget(parent), categories(CommandCategories(frame, true)), frame_(frame) {
    auto* layout = new QVBoxLayout(this);
    category_ = new QComboBox(this);
    for (const CommandCategory& c : categories) category_->addItem(c.name);
    commands_ = new QListWidget(this);
    keys_ = new QLabel(this);
    keys_->setObjectName(QStringLiteral("CurrentKeys"));
    edit_ = new QKeySequenceEdit(this);
    auto* assign = new QPushButton(QStringLiteral("&Assign"), this);
    auto* remove = new QPushButton(QStringLiteral("&Remove"), this);
    layout->addWidget(new QLabel(QStringLiteral("Category:"), this));
    layout->addWidget(category_);
    layout->addWidget(new QLabel(QStringLiteral("Commands:"), this));
    layout->addWidget(commands_);
    layout->addWidget(new QLabel(QStringLiteral("Current Keys:"), this));
    layout->addWidget(keys_);
    layout->addWidget(new QLabel(QStringLiteral("Press New Shortcut Key:"), this));
    layout->addWidget(edit_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(assign);
    buttons->addWidget(remove);
    layout->addLayout(buttons);
    connect(category_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) { SelectCategory(i); });
    connect(commands_, &QListWidget::currentRowChanged, this, [this](int row) { SelectCommand(row); });
    connect(assign, &QPushButton::clicked, this, [this] { Assign(edit_->keySequence()); });
    connect(remove, &QPushButton::clicked, this, [this] { RemoveKeys(); });
    // The combo box made its first item current while it was being filled, before the connect, so
    // the first category has to be loaded by hand.
    SelectCategory(0);
}

void CCustomizeKeyboardPage::SelectCategory(int index) {
    commands_->clear();
    if (index < 0 || index >= static_cast<int>(categories.size())) return;
    if (category_->currentIndex() != index) category_->setCurrentIndex(index);
    for (QAction* a : categories[static_cast<size_t>(index)].commands) commands_->addItem(a->text().remove(QLatin1Char('&')));
    // Selecting the first command raises the row signal, and SelectCommand then shows its keys.
    if (commands_->count() > 0) commands_->setCurrentRow(0);
}

// Finds the action from the positions in the combo box and the list. It returns null when either
// has no valid selection, so callers must test the result.
QAction* CCustomizeKeyboardPage::Current() const {
    const int c = category_->currentIndex();
    const int r = commands_->currentRow();
    if (c < 0 || c >= static_cast<int>(categories.size())) return nullptr;
    const auto& list = categories[static_cast<size_t>(c)].commands;
    return r >= 0 && r < static_cast<int>(list.size()) ? list[static_cast<size_t>(r)] : nullptr;
}

// Ignores the row it is given and asks Current(), which lets Assign and RemoveKeys use it to
// refresh the key label.
void CCustomizeKeyboardPage::SelectCommand(int) {
    QAction* a = Current();
    keys_->setText(a != nullptr ? a->shortcut().toString(QKeySequence::NativeText) : QString());
}

// Takes the key from its present holder before giving it to the chosen command. If Ctrl+S belongs
// to Save and is assigned to Save As, Save ends up without a key. Two actions sharing a key would
// be ambiguous to Qt, and neither would be triggered normally.
bool CCustomizeKeyboardPage::Assign(const QKeySequence& key) {
    QAction* a = Current();
    if (a == nullptr || key.isEmpty()) return false;
    // One key, one command.
    const std::vector<CommandCategory> all = CommandCategories(frame_, true);
    // back() is "All Commands", which includes submenus, so a holder in another category is found
    // as well.
    for (QAction* other : all.back().commands) {
        if (other != a && other->shortcut() == key) other->setShortcut(QKeySequence());
    }
    a->setShortcut(key);
    SelectCommand(commands_->currentRow());
    return true;
}

// An empty key sequence removes the shortcut. Without a chosen command just the label is
// refreshed, to empty text.
void CCustomizeKeyboardPage::RemoveKeys() {
    if (QAction* a = Current()) a->setShortcut(QKeySequence());
    SelectCommand(commands_->currentRow());
}

// The tools page goes in first and the two inserts push it back, giving Commands, Keyboard, Run
// Menu, Options. A tab widget keeps its current page during such inserts, so the dialog opens on
// Run Menu when that page is present. Without it tools_ stays null.
CCustomizeDialog::CCustomizeDialog(CMorvMainFrame* frame, bool withToolsPage) : QDialog(frame) {
    setWindowTitle(QStringLiteral("Customize"));
    auto* layout = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    if (withToolsPage) {
        tools_ = new CCustomizeToolsPage(tabs);
        tabs->addTab(tools_, QStringLiteral("Run Menu"));
    }
    tabs->insertTab(0, new CCustomizeCommandsPage(frame, tabs), QStringLiteral("Commands"));
    tabs->insertTab(1, new CCustomizeKeyboardPage(frame, tabs), QStringLiteral("Keyboard"));
    tabs->addTab(new CCustomizeToolbarsOptionsPage(frame, tabs), QStringLiteral("Options"));
    layout->addWidget(tabs);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has the reject role, so the button ends in done() through reject().
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
    resize(520, 420);
}

// Accepting and rejecting both pass through here, so tool edits are kept however the dialog is
// closed; there is no way to cancel them. stored_ limits this to the first call.
void CCustomizeDialog::done(int result) {
    if (tools_ && !stored_) {
        stored_ = true;
        // Has to precede the refresh calls, so that the frame works from the new list. The tools
        // are stored even when there is no frame instance.
        tools_->StoreTools();
        if (auto* frame = CMorvMainFrame::Instance()) {
            frame->RefreshToolIcons();
            frame->RebuildToolsMenu();
        }
    }
    QDialog::done(result);
}

} // namespace kst
