/*
 * Lets the user choose data by dragging rows from list A to list B, then exports them, the
 * settings or a DVT file through the controller. Each row carries a raw pointer to an item that
 * items_ owns, so rows and items are added and removed in pairs. A drag passes from the event
 * filter to BeginDrag, then to the dialog's own mouse handlers, and ends in DropAt and MoveItems.
 * An export runs from EnterExporting to OnExportEnded, fed by callbacks queued to this window;
 * meanwhile the lists are frozen and the window refuses to close.
 */
#include "experiments/ui/CExtractDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "experiments/ui/KSTListCtrlEx.h"

namespace kst {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

} // namespace

CExtractDialog::CExtractDialog(const ExtractSource& source, UserPrompts& prompts, QWidget* parent)
    : QDialog(parent), controller_(prompts)
{
    // Has to come first: everything below uses the widgets, and FillDataLists relies on the
    // connections made here.
    BuildWindow();
    precision_->setCurrentIndex(0);
    // Leaves 15 pixels free but never goes below 60: a viewport of 200 gives 185, one of 70 gives
    // 60 instead of 55. List B takes the width measured on list A.
    const int width = std::max(listA_->viewport()->width() - 15, 60);
    listA_->InsertColumn(0, "Available Data", Qt::AlignCenter, width);
    listB_->InsertColumn(0, "Data to Extract", Qt::AlignCenter, width);
    for (KSTListCtrlEx* list : {listA_, listB_}) {
        list->SetGridLines(true);
        list->SetFullRowSelect(false);
        list->SetupHeader();
    }
    // Without a valid index and a played file nothing is opened, and both lists stay empty.
    if (source.index >= 0 && source.playsFile) {
        controller_.Open(source);
        FillDataLists();
    }
    // List B starts empty, so there is nothing to extract yet; UpdateExtractDataButton enables
    // this after a drop.
    extractData_->setEnabled(false);
    extractSettings_->setEnabled(controller_.CanExtractSettings());
    stop_->setEnabled(false);
    progress_->setRange(0, 100);
    progress_->hide();
    started_->hide();
}

CExtractDialog::~CExtractDialog()
{
    // The worker reports to this window: it must be gone before the window is.
    controller_.Cancel();
}

void CExtractDialog::BuildWindow()
{
    setWindowTitle("Extractor");
    setObjectName("ExtractDialog");
    auto* grid = new QGridLayout(this);
    videoPath_ = new QLineEdit(this);
    videoPath_->setReadOnly(true);
    videoPath_->setObjectName("videoPath");
    settingsName_ = new QLineEdit(this);
    settingsName_->setObjectName("settingsName");
    dataName_ = new QLineEdit(this);
    dataName_->setObjectName("dataName");
    grid->addWidget(new QLabel("Name of Source AVI File ", this), 0, 0);
    grid->addWidget(videoPath_, 0, 1, 1, 3);
    grid->addWidget(new QLabel("Settings File Name", this), 1, 0);
    grid->addWidget(settingsName_, 1, 1, 1, 3);
    grid->addWidget(new QLabel("Data File Name", this), 2, 0);
    grid->addWidget(dataName_, 2, 1, 1, 3);

    listA_ = new KSTListCtrlEx(this);
    listA_->setObjectName("availableData");
    listB_ = new KSTListCtrlEx(this);
    listB_->setObjectName("dataToExtract");
    grid->addWidget(listA_, 3, 0, 1, 2);
    grid->addWidget(listB_, 3, 2, 1, 2);

    auto* buttons = new QHBoxLayout();
    extractSettings_ = new QPushButton("Extract Settings", this);
    extractData_ = new QPushButton("Extract Data", this);
    makeDvt_ = new QPushButton("Make DVT 2.0", this);
    stop_ = new QPushButton("Stop", this);
    close_ = new QPushButton("Close", this);
    close_->setDefault(true);
    for (QPushButton* b : {extractSettings_, extractData_, makeDvt_, stop_, close_}) {
        // Only Close may act as the default button, so Enter in a name field can't start an
        // export.
        b->setAutoDefault(b == close_);
        buttons->addWidget(b);
    }
    extractSettings_->setObjectName("extractSettings");
    extractData_->setObjectName("extractData");
    makeDvt_->setObjectName("makeDvt");
    stop_->setObjectName("stop");
    close_->setObjectName("close");
    grid->addLayout(buttons, 4, 0, 1, 4);

    precision_ = new QComboBox(this);
    precision_->setObjectName("precision");
    precision_->setEditable(true);
    precision_->setInsertPolicy(QComboBox::InsertAlphabetically);
    precision_->addItems({"2", "3"});
    progress_ = new QProgressBar(this);
    progress_->setObjectName("progress");
    started_ = new QLabel("Data extraction started ...", this);
    started_->setObjectName("started");
    grid->addWidget(new QLabel("Data Precision", this), 5, 0);
    grid->addWidget(precision_, 5, 1);
    grid->addWidget(progress_, 5, 2);
    grid->addWidget(started_, 5, 3);
    resize(640, 440);

    // textChanged also fires on setText, not just on typing; FillDataLists needs that to pass its
    // initial names back to the controller.
    connect(settingsName_, &QLineEdit::textChanged, this,
            [this](const QString& t) { controller_.SetSettingsName(t.toStdString()); });
    connect(dataName_, &QLineEdit::textChanged, this, [this](const QString& t) { controller_.SetDataName(t.toStdString()); });
    connect(extractSettings_, &QPushButton::clicked, this, &CExtractDialog::OnExtractSettings);
    connect(extractData_, &QPushButton::clicked, this, &CExtractDialog::OnExtractData);
    connect(makeDvt_, &QPushButton::clicked, this, &CExtractDialog::OnMakeDvt);
    connect(stop_, &QPushButton::clicked, this, &CExtractDialog::OnStop);
    connect(close_, &QPushButton::clicked, this, &CExtractDialog::reject);
    // Decimals looks at both the index and the text, so both signals are needed: typing can change
    // the text while the index stays the same.
    connect(precision_, &QComboBox::currentIndexChanged, this, [this] { controller_.SetDecimals(Decimals()); });
    connect(precision_, &QComboBox::editTextChanged, this, [this] { controller_.SetDecimals(Decimals()); });
    for (KSTListCtrlEx* list : {listA_, listB_}) {
        // Qt sends focus and key events to the list itself but mouse events to its viewport, so
        // the filter has to sit on both.
        list->installEventFilter(this);
        list->viewport()->installEventFilter(this);
    }
}

void CExtractDialog::FillDataLists()
{
    videoPath_->setText(Q(controller_.Source().videoPath));
    // The edits hand their names to the controller, which also names the DVT file.
    settingsName_->setText(Q(controller_.SettingsName()));
    dataName_->setText(Q(controller_.DataName()));
    // Rows are cleared before items_, since they hold raw pointers to the items that map owns.
    listA_->DeleteAllItemsIf();
    listB_->DeleteAllItemsIf();
    items_.clear();
    for (const ExtractListEntry& e : controller_.Available())
        AddEntry(*listA_, listA_->ItemCount(), Q(e.text), std::make_unique<ExtractDataItem>(e.item));
}

// Gives the item to items_, keyed by its own address, while the row keeps only the bare pointer.
// RemoveEntry is the counterpart.
void CExtractDialog::AddEntry(KSTListCtrlEx& list, int index, const QString& text, std::unique_ptr<ExtractDataItem> item)
{
    const int at = list.InsertItemWithTexts(index, {text});
    list.SetItemUserData(at, item.get());
    // std::move is only a cast here; ownership passes in the assignment itself, after get() has
    // supplied the key.
    items_[item.get()] = std::move(item);
}

// The pointer is borrowed from items_ and dies with RemoveEntry, so copy the item before removing
// its row.
ExtractDataItem* CExtractDialog::ItemOf(KSTListCtrlEx& list, int index) const
{
    return static_cast<ExtractDataItem*>(list.GetItemUserData(index));
}

// The pointer is read first because the index means another row once this one is deleted; the item
// is freed last, when no row refers to it.
void CExtractDialog::RemoveEntry(KSTListCtrlEx& list, int index)
{
    const ExtractDataItem* data = ItemOf(list, index);
    list.DeleteItemAt(index, false);
    items_.erase(data);
}

// Pairs rows of the two lists by text, as a copy in list B has no link to its original in list A.
// Case is ignored, only the start of the row's text has to match, the first hit wins, and -1 means
// none.
int CExtractDialog::FindByPrefix(const KSTListCtrlEx& list, const QString& text) const
{
    for (int i = 0; i < list.ItemCount(); ++i)
        if (list.ItemTexts(i).value(0).startsWith(text, Qt::CaseInsensitive)) return i;
    return -1;
}

// Depends on both the rows of list B and the export state, so it must be called after either
// changes.
void CExtractDialog::UpdateExtractDataButton() { extractData_->setEnabled(listB_->ItemCount() > 0 && !IsExporting()); }

// ------------------------------------------------------------------------------------------ drag

void CExtractDialog::BeginDrag(KSTListCtrlEx& from, QPoint point)
{
    // The lists stay as the export found them.
    if (IsExporting() || (&from == listA_ && !listB_->isVisible())) return;
    activeList_ = &from;
    const QModelIndex under = from.indexAt(point);
    if (!under.isValid()) return;
    // MoveItems moves the selection, not the pressed row, so the pressed row has to be part of it.
    if (!from.topLevelItem(under.row())->isSelected()) from.topLevelItem(under.row())->setSelected(true);
    dragStart_ = &from;
    dragIndex_ = under.row();
    QPixmap image;
    if (from.SelectedIndexes().size() >= 2) {
        image = from.CreateMultiDragImage(&dragHotspot_);
    } else {
        image = from.viewport()->grab(from.visualItemRect(from.topLevelItem(dragIndex_)));
        // The hotspot is subtracted from the cursor position, so negative values put the image to
        // the lower right: a cursor at (200, 100) places it at (210, 114).
        dragHotspot_ = QPoint(-10, -14);
    }
    if (!dragImage_) {
        // A top-level window without a parent, so that it can leave the dialog's area; DropAt
        // deletes it. It ignores the mouse so as not to get in the way of the drag.
        dragImage_ = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
        dragImage_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    dragImage_->setPixmap(image);
    dragImage_->resize(image.size());
    dragImage_->move(from.viewport()->mapToGlobal(point) - dragHotspot_);
    dragImage_->show();
    dragging_ = true;
    dropIndex_ = -1;
    // From here the moves and the release reach the dialog's own handlers, even outside the
    // window, until DropAt releases the mouse.
    grabMouse();
}

// Takes global coordinates, as the cursor may be over either list or neither; a hidden list is
// never returned.
KSTListCtrlEx* CExtractDialog::ListUnder(QPoint global) const
{
    for (KSTListCtrlEx* list : {listA_, listB_}) {
        if (list->isVisible() && list->rect().contains(list->mapFromGlobal(global))) return list;
    }
    return nullptr;
}

// Rows may be reordered within list B but not within list A. Valid only during a drag, since
// DropAt clears dragStart_.
bool CExtractDialog::DropRefusedAt(QPoint global) const
{
    const KSTListCtrlEx* under = ListUnder(global);
    return under == nullptr || (dragStart_ == listA_ && under == listA_);
}

void CExtractDialog::DragTo(QPoint global)
{
    if (!dragging_) return;
    if (dragImage_) dragImage_->move(global - dragHotspot_);
    setCursor(DropRefusedAt(global) ? Qt::ForbiddenCursor : Qt::ArrowCursor);
}

void CExtractDialog::DropAt(QPoint global)
{
    if (!dragging_) return;
    // The drag state, mouse grab, cursor and image are all undone before the target is judged, so
    // a refused drop leaves nothing behind.
    dragging_ = false;
    releaseMouse();
    unsetCursor();
    if (dragImage_) {
        dragImage_->hide();
        delete dragImage_;
        dragImage_ = nullptr;
    }
    KSTListCtrlEx* target = ListUnder(global);
    KSTListCtrlEx* start = dragStart_;
    dragStart_ = nullptr;
    if (target == nullptr || start == nullptr || (start == listA_ && target == listA_) || IsExporting()) return;
    const QPoint at = target->viewport()->mapFromGlobal(global);
    // Appends unless a visible row lies under the cursor. With top 3, 10 rows per page and 8 rows
    // in all, the loop checks rows 3 to min(13, 7) = 7.
    dropIndex_ = target->ItemCount();
    const int top = target->TopIndex();
    const int last = std::min(top + target->CountPerPage(), target->ItemCount() - 1);
    for (int i = top; i <= last; ++i) {
        if (target->visualItemRect(target->topLevelItem(i)).contains(at)) {
            dropIndex_ = i;
            break;
        }
    }
    MoveItems(*start, *target, dropIndex_);
}

// Works by direction: A to B copies, B to A gives back, B to B reorders. The caller must have
// ruled out A to A and a running export.
void CExtractDialog::MoveItems(KSTListCtrlEx& start, KSTListCtrlEx& target, int dropIndex)
{
    // Holds the row objects rather than their indexes, because inserting and removing shifts the
    // indexes; each one is looked up again in the loop.
    std::vector<QTreeWidgetItem*> selected;
    for (int i : start.SelectedIndexes()) selected.push_back(start.topLevelItem(i));
    if (selected.empty()) return;
    target.setUpdatesEnabled(false);
    for (QTreeWidgetItem* item : selected) {
        const int k = start.indexOfTopLevelItem(item);
        if (k < 0) continue;
        const QString text = start.ItemTexts(k).value(0);
        ExtractDataItem* data = ItemOf(start, k);
        if (&start == listA_ && &target == listB_) {
            // A row already present in list B is skipped, so dragging it again adds no duplicate.
            if (FindByPrefix(*listB_, text) >= 0 || data == nullptr) continue;
            auto copy = std::make_unique<ExtractDataItem>(*data);
            // The flag belongs to the original in list A, which stays there marked as taken; the
            // copy starts unmarked.
            copy->taken = 0;
            AddEntry(*listB_, dropIndex, text, std::move(copy));
            data->taken = 1;
            listA_->RedrawItem(k);
            // The next selected row goes below the one just added.
            ++dropIndex;
        } else if (&start == listB_ && &target == listA_) {
            // List A still has the original, so giving back means clearing its flag and dropping
            // the copy; the drop position plays no part.
            const int a = FindByPrefix(*listA_, text);
            if (a < 0) continue;
            if (ExtractDataItem* original = ItemOf(*listA_, a)) original->taken = 0;
            listA_->RedrawItem(a);
            RemoveEntry(*listB_, k);
        } else if (&start == listB_ && &target == listB_) {
            if (data == nullptr) continue;
            // Copied up front, because RemoveEntry frees the item that data points to.
            auto copy = std::make_unique<ExtractDataItem>(*data);
            // The order keeps dropIndex valid. In a, b, c, dragging c onto a removes row 2, then
            // inserts at 0: c, a, b. Dragging a onto c inserts at 2, then removes row 0: b, a, c.
            // A row dropped on itself ends up where it was.
            if (dropIndex < k) {
                RemoveEntry(*listB_, k);
                AddEntry(*listB_, dropIndex, text, std::move(copy));
            } else {
                AddEntry(*listB_, dropIndex, text, std::move(copy));
                RemoveEntry(*listB_, k);
            }
            ++dropIndex;
        }
    }
    target.setUpdatesEnabled(true);
    start.DeselectAll();
    UpdateExtractDataButton();
}

void CExtractDialog::DeleteChosen()
{
    if (!IsExporting() && activeList_ == listB_ && !listB_->SelectedIndexes().isEmpty()) {
        // The selection is read afresh on each pass, since every removal shifts the indexes behind
        // it.
        while (!listB_->SelectedIndexes().isEmpty()) {
            const int k = listB_->SelectedIndexes().front();
            const int a = FindByPrefix(*listA_, listB_->ItemTexts(k).value(0));
            if (a >= 0) {
                if (ExtractDataItem* original = ItemOf(*listA_, a)) original->taken = 0;
                listA_->RedrawItem(a);
            }
            RemoveEntry(*listB_, k);
        }
        listA_->viewport()->update();
        listB_->viewport()->update();
    }
    UpdateExtractDataButton();
}

bool CExtractDialog::eventFilter(QObject* watched, QEvent* event)
{
    KSTListCtrlEx* list = nullptr;
    for (KSTListCtrlEx* l : {listA_, listB_})
        if (watched == l || watched == l->viewport()) list = l;
    if (list == nullptr) return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn: activeList_ = list; break;
    case QEvent::MouseButtonDblClick: activeList_ = listA_; break;
    case QEvent::MouseButtonPress: {
        activeList_ = list;
        auto* m = static_cast<QMouseEvent*>(event);
        // Only remembers a possible drag; it starts once the mouse has moved far enough.
        pressed_ = m->button() == Qt::LeftButton;
        pressPoint_ = m->position().toPoint();
        break;
    }
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(event);
        // The distance is the sum of both axes: with a start distance of 10, moving 6 across and 4
        // down is enough.
        if (pressed_ && !dragging_ && watched == list->viewport() && (m->buttons() & Qt::LeftButton) &&
            (m->position().toPoint() - pressPoint_).manhattanLength() >= QApplication::startDragDistance()) {
            pressed_ = false;
            // Passes the point of the press, not the current one, so the row first pressed is
            // dragged even if the cursor has left it.
            BeginDrag(*list, pressPoint_);
            // BeginDrag may refuse; the list is denied the event only when a drag really began.
            return dragging_;
        }
        break;
    }
    case QEvent::MouseButtonRelease: pressed_ = false; break;
    case QEvent::KeyRelease: {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Delete) {
            DeleteChosen();
            return true;
        }
        if (k->key() == Qt::Key_A && (k->modifiers() & Qt::ControlModifier) && activeList_ != nullptr) {
            activeList_->SelectAll();
            activeList_->viewport()->update();
            return true;
        }
        break;
    }
    default: break;
    }
    return QDialog::eventFilter(watched, event);
}

void CExtractDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_) {
        DragTo(event->globalPosition().toPoint());
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void CExtractDialog::mouseReleaseEvent(QMouseEvent* event)
{
    if (dragging_ && event->button() == Qt::LeftButton) {
        DropAt(event->globalPosition().toPoint());
        return;
    }
    QDialog::mouseReleaseEvent(event);
}

// ---------------------------------------------------------------------------------------- exports

int CExtractDialog::Decimals() const
{
    // Anything but the first entry selected, typed text included, gives three decimals.
    return precision_->currentIndex() == 0 && precision_->currentText() == precision_->itemText(0) ? 2 : 3;
}

void CExtractDialog::OnExtractSettings() { controller_.ExtractSettings(); }

// The worker calls these outside the window's thread, so each one queues its work to this object
// and touches no widget itself. The result is captured by value because it must outlive the call.
ExtractExport::Callbacks CExtractDialog::WorkerCallbacks()
{
    ExtractExport::Callbacks c;
    c.progress = [this](int percent) {
        QMetaObject::invokeMethod(this, [this, percent] { OnProgress(percent); }, Qt::QueuedConnection);
    };
    c.finished = [this](const ExtractExportResult& r) {
        QMetaObject::invokeMethod(this, [this, r] { OnExportEnded(r); }, Qt::QueuedConnection);
    };
    return c;
}

void CExtractDialog::OnExtractData()
{
    // The worker writes from its own copy of the chosen items.
    std::vector<ExtractDataItem> chosen;
    // Walks the rows from top to bottom, so the export gets the items in the order the user
    // arranged.
    for (int i = 0; i < listB_->ItemCount(); ++i)
        if (const ExtractDataItem* d = ItemOf(*listB_, i)) chosen.push_back(*d);
    if (controller_.StartData(std::move(chosen), Decimals(), WorkerCallbacks())) EnterExporting();
}

// Uses neither the rows of list B nor the precision, so it works with nothing chosen.
void CExtractDialog::OnMakeDvt()
{
    if (controller_.StartDvt(WorkerCallbacks())) EnterExporting();
}

// The buttons are left alone here; OnExportEnded restores them when the worker has reported its
// end.
void CExtractDialog::OnStop() { controller_.Stop(); }

void CExtractDialog::EnterExporting()
{
    for (QPushButton* b : {close_, extractData_, makeDvt_, extractSettings_}) b->setEnabled(false);
    stop_->setEnabled(true);
    progress_->setValue(0);
    progress_->show();
    started_->show();
}

void CExtractDialog::OnProgress(int percent)
{
    // A queued report may still arrive after the export has ended, and must not move the bar then.
    if (IsExporting()) progress_->setValue(percent);
}

void CExtractDialog::OnExportEnded(const ExtractExportResult& result)
{
    // Must come before the buttons are set, as their state is worked out from whether an export is
    // still running.
    controller_.FinishExport(result);
    close_->setEnabled(true);
    stop_->setEnabled(false);
    extractSettings_->setEnabled(controller_.CanExtractSettings());
    UpdateExtractDataButton();
    makeDvt_->setEnabled(true);
    progress_->setValue(0);
    progress_->hide();
    started_->hide();
}

// The Close button and Escape both end here, and neither has any effect during an export.
void CExtractDialog::reject()
{
    if (!IsExporting()) QDialog::reject();
}

// Covers closing by the window frame, which must also wait for the export to end.
void CExtractDialog::closeEvent(QCloseEvent* event)
{
    if (IsExporting()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace kst
