#pragma once
#include <QDialog>
#include <QPointer>

#include <map>
#include <memory>

#include "experiments/extractor/ExtractorController.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace kst {

class KSTListCtrlEx;
class UserPrompts;

// The Extractor: the recorded file of the first active file source, its "Available Data", the
// user's ordered "Data to Extract" and the three exports. Items move between the lists by dragging
// (from Available Data only into Data to Extract, within Data to Extract to reorder, back to
// remove); Delete removes the selected items of Data to Extract and Ctrl+A selects a whole list.
// While an export runs the lists stay as they are (no drag, no Delete), the dialog cannot be closed,
// and the worker writes from its own copy of the chosen items.
class CExtractDialog : public QDialog {
    Q_OBJECT
public:
    CExtractDialog(const ExtractSource& source, UserPrompts& prompts, QWidget* parent = nullptr);
    ~CExtractDialog() override;

    ExtractorController& Controller() { return controller_; }
    KSTListCtrlEx& AvailableList() { return *listA_; }
    KSTListCtrlEx& ChosenList() { return *listB_; }

    // The drag of the items selected in from, begun at the item under point (list coordinates).
    void BeginDrag(KSTListCtrlEx& from, QPoint point);
    // The cursor (screen coordinates) while dragging: the drag image follows; the cursor shows
    // where a drop is refused.
    void DragTo(QPoint global);
    // Drops at the cursor (screen coordinates).
    void DropAt(QPoint global);
    bool IsDragging() const { return dragging_; }
    bool DropRefusedAt(QPoint global) const;
    // Moves the start list's selected items into target at the drop index.
    void MoveItems(KSTListCtrlEx& start, KSTListCtrlEx& target, int dropIndex);
    // The Delete key on Data to Extract.
    void DeleteChosen();
    bool IsExporting() const { return controller_.IsExporting(); }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildWindow();
    void FillDataLists();
    void AddEntry(KSTListCtrlEx& list, int index, const QString& text, std::unique_ptr<ExtractDataItem> item);
    ExtractDataItem* ItemOf(KSTListCtrlEx& list, int index) const;
    void RemoveEntry(KSTListCtrlEx& list, int index);
    int FindByPrefix(const KSTListCtrlEx& list, const QString& text) const;
    void UpdateExtractDataButton();
    void OnExtractSettings();
    void OnExtractData();
    void OnMakeDvt();
    void OnStop();
    int Decimals() const;
    void EnterExporting();
    ExtractExport::Callbacks WorkerCallbacks();
    void OnProgress(int percent);
    void OnExportEnded(const ExtractExportResult& result);
    KSTListCtrlEx* ListUnder(QPoint global) const;

    ExtractorController controller_;
    std::map<const ExtractDataItem*, std::unique_ptr<ExtractDataItem>> items_;

    QLineEdit* videoPath_ = nullptr;
    QLineEdit* settingsName_ = nullptr;
    QLineEdit* dataName_ = nullptr;
    KSTListCtrlEx* listA_ = nullptr;
    KSTListCtrlEx* listB_ = nullptr;
    QPushButton* extractSettings_ = nullptr;
    QPushButton* extractData_ = nullptr;
    QPushButton* makeDvt_ = nullptr;
    QPushButton* stop_ = nullptr;
    QPushButton* close_ = nullptr;
    QComboBox* precision_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* started_ = nullptr;
    QLabel* dragImage_ = nullptr;

    KSTListCtrlEx* activeList_ = nullptr;
    KSTListCtrlEx* dragStart_ = nullptr;
    bool dragging_ = false;
    int dragIndex_ = -1;
    int dropIndex_ = -1;
    QPoint dragHotspot_;
    QPoint pressPoint_;
    bool pressed_ = false;
};

} // namespace kst
