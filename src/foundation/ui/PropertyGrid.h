#pragma once
#include <QColor>
#include <QIcon>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class QLineEdit;

class QLabel;
class QPainter;
class QTreeWidget;
class QTreeWidgetItem;

namespace kst {

class PropertyGrid;
class PropertyGridDelegate;

// One row of a property grid: a category (a row with children and no value) or an item with a
// caption, a value text, a description and a fixed numeric id (a packed item id or a plain number).
// Read-only, hidden and enabled are three independent states: a read-only row is drawn normally but
// takes no input, a disabled row is greyed and takes no input, a hidden row is not shown at all.
//
// The grid owns its rows. Every change the user makes ends in OnValueChanged, which stores the
// value text and sends the grid's one ValueChanged notification with the row.
class PropertyGridItem {
public:
    // Flags of the row's own in-place editing.
    enum Flags : unsigned { kNoEdit = 0, kEdit = 1 };

    explicit PropertyGridItem(QString caption, QString value = QString());
    virtual ~PropertyGridItem();
    PropertyGridItem(const PropertyGridItem&) = delete;
    PropertyGridItem& operator=(const PropertyGridItem&) = delete;

    // Children. A row with children is drawn as a category.
    PropertyGridItem* AddChild(std::unique_ptr<PropertyGridItem> child);
    template <class T>
    T* AddChildItem(std::unique_ptr<T> child) {
        T* raw = child.get();
        AddChild(std::unique_ptr<PropertyGridItem>(std::move(child)));
        return raw;
    }
    int ChildCount() const { return static_cast<int>(children_.size()); }
    PropertyGridItem* Child(int i) const;
    PropertyGridItem* Parent() const { return parent_; }
    void RemoveChildren();
    bool IsCategory() const { return category_; }
    void Expand();
    void Collapse();
    bool IsExpanded() const;

    const QString& Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    const QString& Value() const { return value_; }
    // Sets the value text without notifying (the owner's own update of a row).
    void SetValue(const QString& value);
    const QString& Description() const { return description_; }
    void SetDescription(const QString& text);
    uint32_t GetID() const { return id_; }
    void SetID(uint32_t id) { id_ = id; }

    unsigned GetFlags() const { return flags_; }
    void SetFlags(unsigned flags) { flags_ = flags; }
    bool IsReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);
    bool IsHidden() const { return hidden_; }
    void SetHidden(bool hidden);
    bool IsEnabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Per-row colours of the value area; an invalid colour means the grid's own.
    void SetTextColor(const QColor& c);
    void SetBackColor(const QColor& c);
    QColor TextColor() const { return textColor_; }
    QColor BackColor() const { return backColor_; }
    // Background of the caption area; an invalid colour means the grid's own.
    void SetCaptionBackColor(const QColor& c);
    QColor CaptionBackColor() const { return captionBackColor_; }
    // Edit mask of the in-place text edit: mask characters 0 (digit), 9 (digit or space), # (digit or
    // sign), L (letter), ? (letter or space), A (letter or digit), a (letter, digit or space), & (any
    // character); every other mask character is a literal. Empty mask: free text.
    void SetMask(const QString& mask, const QString& literal, QChar prompt = QLatin1Char('_'));
    QString InputMask() const; // the mask in the form the line edit takes
    void SetMaxLength(int n) { maxLength_ = n; }
    int MaxLength() const { return maxLength_; }
    // The same limit, kept while typing: a text that grows past n characters beeps, is selected
    // whole and replaced by its first n characters (the names of the event windows).
    void SetBeepingMaxLength(int n)
    {
        maxLength_ = n;
        beepBeyondMaxLength_ = true;
    }
    // The in-place edit's text cut back to n characters with a beep, when it is longer.
    static void CutWithBeep(QLineEdit* edit, int n);

    PropertyGrid* Grid() const { return grid_; }
    // Shown: attached to a grid, not hidden and every parent expanded.
    bool IsShown() const;
    // The value area in grid viewport coordinates; empty when the row is not shown.
    QRect ValueRect() const;
    bool IsSelected() const;
    void Select();

    // The value-changed operation: stores the text and notifies the grid's owner.
    virtual void OnValueChanged(const QString& text);
    void NotifyValueChanged();
    // Repaints this row when shown; RedrawGrid repaints the whole grid at once.
    void InvalidateItem();
    void RedrawGrid();

    // Hooks the grid calls. Points are in grid viewport coordinates.
    virtual void DrawValue(QPainter& painter, const QRect& valueRect, bool active);
    virtual bool OnLButtonDown(const QPoint& p);
    virtual bool OnLButtonDblClk(const QPoint& p);
    virtual bool OnChar(QChar c);
    virtual void OnSelect() {}
    virtual void OnDeselect() {}
    // The row moved, was shown or hidden: place or hide in-place windows.
    virtual void OnLayout() {}
    // In-place editor of the value; null when the row has none now.
    virtual QWidget* CreateEditor(QWidget* parent);
    // The user finished editing in the editor: read it and commit.
    virtual void OnEditorCommitted(QWidget* editor);
    // A finished text edit; the default stores a changed text and notifies.
    virtual void OnEditText(const QString& text);
    bool AcceptsInput() const { return !readOnly_ && enabled_; }

    QTreeWidgetItem* Row() const { return row_; }

protected:
    virtual void OnAttached() {}

private:
    friend class PropertyGrid;
    void Attach(PropertyGrid* grid, QTreeWidgetItem* row);
    void RefreshRow();

    QString caption_;
    QString value_;
    QString description_;
    uint32_t id_ = 0;
    unsigned flags_ = kEdit;
    bool readOnly_ = false;
    bool hidden_ = false;
    bool enabled_ = true;
    bool category_ = false;
    QColor textColor_;
    QColor backColor_;
    QColor captionBackColor_;
    QString mask_;
    QString literal_;
    QChar prompt_ = QLatin1Char('_');
    int maxLength_ = 0;
    bool beepBeyondMaxLength_ = false;
    PropertyGridItem* parent_ = nullptr;
    PropertyGrid* grid_ = nullptr;
    QTreeWidgetItem* row_ = nullptr;
    std::vector<std::unique_ptr<PropertyGridItem>> children_;
};

// A drop-down row: choices of text and item data; the row's value is the chosen text.
class PropertyGridEnumItem : public PropertyGridItem {
public:
    PropertyGridEnumItem(QString caption, int value);
    void AddConstraint(const QString& text, int data);
    void ClearConstraints();
    int ConstraintCount() const { return static_cast<int>(choices_.size()); }
    QString ConstraintText(int i) const;
    int ConstraintData(int i) const;
    // Selects the choice with that data (no notification); an unknown value keeps the text.
    void SetEnum(int data);
    int GetEnum() const { return data_; }
    QWidget* CreateEditor(QWidget* parent) override;
    void OnEditorCommitted(QWidget* editor) override;
    // A choice by position, as the user's pick in the list.
    void ChooseConstraint(int index);

private:
    struct Choice {
        QString text;
        int data;
    };
    std::vector<Choice> choices_;
    int data_;
};

// The grid: categories and rows in a tree with caption and value columns, and a description
// area below. Sends ValueChanged(row) for every value change, whoever caused it.
class PropertyGrid : public QWidget {
    Q_OBJECT
public:
    explicit PropertyGrid(QWidget* parent = nullptr);
    ~PropertyGrid() override;

    PropertyGridItem* AddCategory(const QString& caption);
    PropertyGridItem* AddItem(std::unique_ptr<PropertyGridItem> item);
    int TopLevelCount() const { return static_cast<int>(top_.size()); }
    PropertyGridItem* TopLevel(int i) const;
    // Removes every row. Safe also from inside a ValueChanged handler: the rows of the notifying
    // call are destroyed only after it returns.
    void ResetContent();
    // The first row (depth first) with that id; null when none.
    PropertyGridItem* FindItem(uint32_t id) const;
    PropertyGridItem* SelectedItem() const;
    void SelectItem(PropertyGridItem* item);
    // Grid theme numbers of the windows: 2 (plain) or 6 (the look of the blue Vista theme).
    void SetTheme(int theme);
    int Theme() const { return theme_; }
    void SetHelpVisible(bool visible);
    // The value area's background when a row sets none.
    QColor ValueBackColor() const;

    // Places every row's in-place windows now (the grid also does it after every change).
    void LayoutInplaceWindows();
    void ScheduleLayout();

    // The user's own input, for tests and automation: each goes through the same editor and event
    // paths as a person at the screen, so the owner sees exactly what an edit produces.
    // Opens the in-place editor of the row, enters the text and commits it; false when the row has
    // no editor (read-only, disabled, hidden or not editable).
    bool EnterText(PropertyGridItem* item, const QString& text);
    // Picks choice index of a drop-down row through its list; false without an editor.
    bool PickChoice(PropertyGridEnumItem* item, int index);
    // A left click (or double click) at an offset from the value area's top-left corner.
    void ClickValue(PropertyGridItem* item, const QPoint& offset, bool doubleClick = false);
    // A key press while the row is selected.
    void PressKey(PropertyGridItem* item, int key, const QString& text = QString());

    QTreeWidget* Tree() const { return tree_; }

signals:
    // The value of a row changed (the owner identifies it by GetID()).
    void ValueChanged(kst::PropertyGridItem* item);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class PropertyGridItem;
    friend class PropertyGridDelegate;
    void AttachTree(PropertyGridItem* item, QTreeWidgetItem* parentRow);
    PropertyGridItem* ItemOfRow(QTreeWidgetItem* row) const;
    void OnCurrentChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void Emit(PropertyGridItem* item);
    // Rows removed while a notification is being handled live on until it returns.
    void Retire(std::vector<std::unique_ptr<PropertyGridItem>>& items);
    void UpdateHelp();

    QTreeWidget* tree_ = nullptr;
    QLabel* help_ = nullptr;
    PropertyGridDelegate* delegate_ = nullptr;
    std::vector<std::unique_ptr<PropertyGridItem>> top_;
    std::vector<std::unique_ptr<PropertyGridItem>> retired_;
    int emitting_ = 0;
    int theme_ = 2;
    bool layoutPending_ = false;
    PropertyGridItem* selected_ = nullptr;
};

} // namespace kst
