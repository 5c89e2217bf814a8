#pragma once
#include <QDialog>
#include <QWidget>

#include <vector>

#include "foundation/UserTools.h"

class QAction;
class QCheckBox;
class QComboBox;
class QKeySequence;
class QKeySequenceEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kst {

class CMorvMainFrame;

// The Tools page ("Run Menu"): edits a working copy of the user tools; StoreTools writes it back.
class CCustomizeToolsPage : public QWidget {
public:
    explicit CCustomizeToolsPage(QWidget* parent = nullptr);
    // Names and fields may not hold "(", "," or ")"; a refused one is answered with a message.
    bool AddTool(const QString& title);
    bool RenameTool(int row, const QString& title);
    void DeleteTool(int row);
    void MoveTool(int row, int delta);
    void SelectTool(int row);
    // Field edits of the selected tool; refused (with the message) when a field holds a delimiter.
    bool SetFields(const QString& command, const QString& arguments, const QString& directory);
    // "%1" (46102) or "%2" (46103) after the arguments edit's selection.
    void InsertArgument(const QString& placeholder);
    void StoreTools();
    const std::vector<CToolRec>& Working() const { return working_; }
    QLineEdit* CommandEdit() const { return command_; }
    QLineEdit* ArgumentsEdit() const { return arguments_; }
    QLineEdit* DirectoryEdit() const { return directory_; }
    QListWidget* List() const { return list_; }

private:
    void ShowSelected();
    void OnFieldEdited();
    std::vector<CToolRec> working_;
    QListWidget* list_;
    QLineEdit *command_, *arguments_, *directory_;
    QLabel *commandLabel_, *argumentsLabel_, *directoryLabel_;
    bool filling_ = false;
};

// The toolbar options page: personalised menus, large icons and text under icons of the frame's
// toolbars, and the reset of the menu usage data; each box takes effect when clicked.
class CCustomizeToolbarsOptionsPage : public QWidget {
public:
    CCustomizeToolbarsOptionsPage(CMorvMainFrame* frame, QWidget* parent = nullptr);
};

// The commands of the frame by category: one category per top-level menu of the menu bar, then
// "All Commands" with every command.
struct CommandCategory {
    QString name;
    std::vector<QAction*> commands;
};
std::vector<CommandCategory> CommandCategories(CMorvMainFrame* frame, bool withSubItems);

// The Commands page: the categories and the commands of the chosen one.
class CCustomizeCommandsPage : public QWidget {
public:
    CCustomizeCommandsPage(CMorvMainFrame* frame, QWidget* parent = nullptr);
    QListWidget* Categories() const { return categories_; }
    QListWidget* Commands() const { return commands_; }
    void SelectCategory(int row);

private:
    std::vector<CommandCategory> categories;
    QListWidget* categories_;
    QListWidget* commands_;
};

// The Keyboard page: a command of a category, its keys, and a new key assigned to it or its keys
// removed.
class CCustomizeKeyboardPage : public QWidget {
public:
    CCustomizeKeyboardPage(CMorvMainFrame* frame, QWidget* parent = nullptr);
    void SelectCategory(int index);
    void SelectCommand(int row);
    // The chosen command gets the key (taken from any command that had it); false without one.
    bool Assign(const QKeySequence& key);
    void RemoveKeys();
    QListWidget* Commands() const { return commands_; }
    QLabel* CurrentKeys() const { return keys_; }

private:
    QAction* Current() const;
    std::vector<CommandCategory> categories;
    QComboBox* category_;
    QListWidget* commands_;
    QLabel* keys_;
    QKeySequenceEdit* edit_;
    CMorvMainFrame* frame_;
};

// The customize dialog of the main frame.
class CCustomizeDialog : public QDialog {
public:
    CCustomizeDialog(CMorvMainFrame* frame, bool withToolsPage);
    void done(int result) override;
    CCustomizeToolsPage* ToolsPage() const { return tools_; }

private:
    CCustomizeToolsPage* tools_ = nullptr;
    bool stored_ = false;
};

} // namespace kst
