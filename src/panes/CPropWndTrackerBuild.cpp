// The rows of the tracker window, made once when the window is built.
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers
#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

#include "foundation/PackedItemIds.h"
#include "foundation/ui/CKSTCustomGridItem.h"
#include "foundation/ui/CKSTCustomSliderItem.h"
#include "foundation/ui/PropertyGrid.h"
#include "engine/MrkConnect.h"
#include "panes/CPropWndTracker.h"
#include "platform/NumberText.h"

namespace kst {

using namespace tracker_item;

namespace {

// Row backgrounds: AddRow picks kTrackerBack for tracking settings and kVisualBack when its visual
// argument is true, so the two kinds of rows can be told apart in one grid.
const QColor kTrackerBack(236, 236, 255);
const QColor kVisualBack(215, 255, 255);
// The longest name, in characters, that a connection's row accepts. It limits typing in the grid
// only; names read from the engine's list are put into the row as they are.
constexpr int kMaxConnectionName = 50;

// Formats a caption with one integer. The format must hold exactly one integer conversion, and a
// literal percent sign has to be doubled: "Mrk %d S (%%)" with 3 gives "Mrk 3 S (%)".
QString Text(const char* format, int n) { return QString::fromStdString(platform::FormatC(format, n)); }

// The small send picture of the coordinate buttons: an arrow leaving a box.
QIcon SendIcon()
{
    // The size matches the SetIconSize(15, 11) calls of the rows that carry this picture. The
    // arrow's tip is at x = 14, the last column, so a narrower pixmap would cut it off.
    QPixmap p(15, 11);
    // A new QPixmap has undefined contents, so it has to be cleared before drawing. Transparent
    // lets the button's own face show around the lines.
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setPen(QColor(0, 0, 128));
    g.drawRect(0, 2, 7, 7);
    g.drawLine(5, 5, 14, 5);
    g.drawLine(11, 2, 14, 5);
    g.drawLine(11, 8, 14, 5);
    return QIcon(p);
}

// Takes the icon from the application's current style, so a QApplication must exist before any row
// that uses it is built.
QIcon StandardIcon(QStyle::StandardPixmap which) { return QApplication::style()->standardIcon(which); }

// Last step of every row maker here: stamps the id, description and colours, then hands ownership
// to the parent. Everything is set before the move because the unique_ptr is empty afterwards. The
// returned pointer does not own the row; it keeps the concrete type so that callers can go on
// configuring it or add children, and it is dead once the parent removes its children.
template <class T>
T* AddRow(PropertyGridItem* parent, std::unique_ptr<T> item, uint32_t group, uint32_t code, int index,
          const QString& description, bool visual = false)
{
    // The id is how Item() finds the row later, so group, index and code together must be unique
    // in the grid. The hue tolerance of marker 7 is group 8, index 6, code 918. The argument order
    // here is group, index, code, while Item() takes group, code, index.
    item->SetID(MakeItemId(group, static_cast<uint32_t>(index), code));
    item->SetDescription(description);
    item->SetTextColor(Qt::black);
    item->SetBackColor(visual ? kVisualBack : kTrackerBack);
    return parent->AddChildItem(std::move(item));
}

// Makes a row that only heads a group of child rows; kNoEdit keeps the user from typing into it.
PropertyGridItem* AddPlain(PropertyGridItem* parent, const QString& caption, uint32_t group, uint32_t code, int index,
                           const QString& description, bool visual = false)
{
    auto row = std::make_unique<PropertyGridItem>(caption);
    row->SetFlags(PropertyGridItem::kNoEdit);
    return AddRow(parent, std::move(row), group, code, index, description, visual);
}

// The limits go in twice: as floats for the value and cut to int for the slider's travel. A
// fractional limit would make the two differ (0.5 would become 0 on the slider), so pass whole
// numbers, as every caller below does.
CKSTCustomSliderItem* AddSlider(PropertyGridItem* parent, const QString& caption, float lo, float hi, int page,
                                uint32_t group, uint32_t code, int index, const QString& description,
                                bool visual = false)
{
    auto s = std::make_unique<CKSTCustomSliderItem>(caption, lo, hi, false);
    s->SetSliderRange(static_cast<int>(lo), static_cast<int>(hi));
    s->SetPageSize(page);
    return AddRow(parent, std::move(s), group, code, index, description, visual);
}

CKSTCustomCheckBoxItem* AddCheck(PropertyGridItem* parent, const QString& caption, uint32_t group, uint32_t code,
                                 int index, const QString& description, bool visual = false)
{
    return AddRow(parent, std::make_unique<CKSTCustomCheckBoxItem>(caption), group, code, index, description, visual);
}

CKSTCustomColorCheckBoxItem* AddColorCheck(PropertyGridItem* parent, const QString& caption, uint32_t group,
                                           uint32_t code, int index, const QString& description, bool visual = false)
{
    return AddRow(parent, std::make_unique<CKSTCustomColorCheckBoxItem>(caption), group, code, index, description,
                  visual);
}

// A colour row without a choice to switch it on or off: the same item class as AddColorCheck with
// the box hidden, so code that handles colour check items can handle it as well.
CKSTCustomColorCheckBoxItem* AddSwatch(PropertyGridItem* parent, const QString& caption, uint32_t group, uint32_t code,
                                       int index, const QString& description)
{
    CKSTCustomColorCheckBoxItem* c = AddColorCheck(parent, caption, group, code, index, description);
    c->ShowCheckBox(false);
    return c;
}

// Entries get the values 1, 2, 3 and so on in list order, so for the contour treatment "None" is 1
// and "Advanced Filter" is 4. Moving or inserting an entry renumbers those after it, and code that
// compares the item's value must follow. The index is fixed at 0, so use it for rows that exist
// once per group.
CKSTCustomEnumItem* AddEnum(PropertyGridItem* parent, const QString& caption,
                            std::initializer_list<const char*> entries, uint32_t group, uint32_t code,
                            const QString& description, bool visual = false)
{
    auto e = std::make_unique<CKSTCustomEnumItem>(caption, 1);
    int v = 1;
    for (const char* t : entries) {
        e->AddConstraint(QString::fromUtf8(t), v++);
    }
    // Starts on the first entry, so the list must not be empty. The engine's actual value has to
    // be set by a later refresh.
    e->SetEnum(1);
    return AddRow(parent, std::move(e), group, code, 0, description, visual);
}

// A target row: check box (tracked), swatch (target colour) and, in the first source's window,
// the button that sends the object's coordinates.
CKSTCustomColorCheckBoxButtonItem* AddTarget(PropertyGridItem* parent, const QString& caption, uint32_t group,
                                             uint32_t code, int index, const QString& description,
                                             const QString& tip, bool firstSource)
{
    // The send button is shown, offered and enabled by the same flag, so windows of the other
    // sources get the identical row without a usable button. The icon and tip are set in either
    // case.
    auto t = std::make_unique<CKSTCustomColorCheckBoxButtonItem>(caption);
    t->ShowButton(firstSource);
    t->SetButtonOption(firstSource);
    t->EnableButton(firstSource);
    t->SetButtonDown(false);
    t->SetIconSize(15, 11);
    t->SetButtonIcon(SendIcon());
    t->SetButtonTip(tip);
    return AddRow(parent, std::move(t), group, code, index, description);
}

PropertyGridItem* AddCategory(PropertyGrid& grid, const char* caption, uint32_t group, const char* description)
{
    PropertyGridItem* c = grid.AddCategory(QString::fromUtf8(caption));
    // A category uses its group number as its code too, with index 0, so Item(group, group) finds
    // it. Groups run from 1 to 10 and row codes start at 801, so a category's id cannot coincide
    // with that of a row in its group.
    c->SetID(MakeItemId(group, 0, group));
    c->SetDescription(QString::fromUtf8(description));
    return c;
}

} // namespace

// Builds the rows for tracking by object contour. All of them exist once, hence index 0
// throughout. The starting states set here describe a source without a background image and
// without contour treatment; they hold until the window is refreshed from the engine.
void CPropWndTracker::AddObjectContourCategory()
{
    PropertyGridItem* cat = AddCategory(*grid_, "Object Contour Tracker", kContour, "Tracker settings");
    AddEnum(cat, QStringLiteral("Object vs. Background"), {"Dark on Bright", "Bright on Dark"}, kContour,
            kObjectVsBackground,
            QStringLiteral("Selects relative color of the tracked object vs. background. Currently it is set for "
                           "tracking a dark target object on a bright background."));
    auto box = std::make_unique<CKSTCustom3ButtonBoxItem>(QStringLiteral("Background Image"));
    // Buttons of this box are numbered from 1: capture, show, delete.
    box->SetButtonCount(3);
    box->SetIconSize(20, 11);
    box->SetButtonIcon(1, StandardIcon(QStyle::SP_DialogSaveButton));
    box->SetButtonIcon(2, StandardIcon(QStyle::SP_FileDialogContentsView));
    box->SetButtonIcon(3, StandardIcon(QStyle::SP_TrashIcon));
    box->SetButtonTip(1, QStringLiteral("Capture background image"));
    box->SetButtonTip(2, QStringLiteral("Show background image in another window"));
    box->SetButtonTip(3, QStringLiteral("Delete background image"));
    // With no image captured yet there is nothing to show, delete or subtract, so only the capture
    // button starts enabled and the "Use Background" box below starts disabled.
    box->EnableButton(1, true);
    box->EnableButton(2, false);
    box->EnableButton(3, false);
    AddRow(cat, std::move(box), kContour, kBackgroundImage, 0, QStringLiteral("Capture, show or delete background image."));
    CKSTCustomCheckBoxItem* use = AddCheck(
        cat, QStringLiteral("Use Background"), kContour, kUseBackground, 0,
        QStringLiteral("When selected, a previously saved background image is subtracted from each frame.  Define and "
                       "use a background image when parts of the arena have color similar to the target."));
    use->EnableItem(false);
    AddSlider(cat, QStringLiteral("Threshold"), 0.0f, 255.0f, 5, kContour, kThreshold, 0,
              QStringLiteral("With \"ShowContours\" selected, adjust the threshold so that the object countours "
                             "correspond with the image of the tracked object as closely as possible. Camera "
                             "brightness and contrast may also require adjustment."));
    AddEnum(cat, QStringLiteral("Contour Treatment"), {"None", "Close Contour", "Detail Filter", "Advanced Filter"},
            kContour, kContourTreatment, QStringLiteral("Select contour treatment procedure"));
    // This row and the detail filter start hidden because the treatment list above starts on
    // "None", which needs neither value. The leading spaces in the caption indent it under the
    // list, as it is a sibling row and not a child.
    AddSlider(cat, QStringLiteral("     Close Contour"), 0.0f, 10.0f, 1, kContour, kCloseContour, 0,
              QStringLiteral("Adjusts as desired to merge segmented images of an animal's body into a single image."))
        ->SetHidden(true);
    AddSlider(cat, QStringLiteral("     Detail Filter"), 0.0f, 10.0f, 1, kContour, kDetailFilter, 0,
              QStringLiteral("Adjusts the fineness of detail removed from the animal body. Also helps to remove "
                             "parasite objects."))
        ->SetHidden(true);
    AddSlider(cat, QStringLiteral("Min Object Size"), 1.0f, 10000.0f, 100, kContour, kMinObjectSize, 0,
              QStringLiteral("Select the smallest allowable size - in pixels - for trackable objects. Spurious "
                             "tracking results are reduced because smaller objects are then ignored by tracking "
                             "logic."));
    const bool first = source_ == 0;
    auto motion = std::make_unique<CKSTCustomColorCheckBoxButtonItem>(QStringLiteral("Motion Measure"));
    // Reuses the target row's class for its check box and send button. There is no colour to
    // choose, so both the swatch and the gap kept for it are turned off. As with the target rows,
    // the button exists only in the first source's window.
    motion->ShowSwatch(false);
    motion->ShowButton(first);
    motion->SetButtonOption(first);
    motion->EnableButton(first);
    motion->SetButtonDown(false);
    motion->SetSwatchGap(false);
    motion->SetIconSize(15, 11);
    motion->SetButtonIcon(SendIcon());
    motion->SetButtonTip(QStringLiteral("Press to send motion measure values to QRD file"));
    AddRow(cat, std::move(motion), kContour, kMotionMeasure, 0,
           QStringLiteral("When selected, a measure of frame-to-frame dissimilarity is written to the Zorbel and the "
                          "DVT file for each video frame."));
    cat->Expand();
}

// Builds the LED settings, then one target row per LED with its drawing colours nested below, and
// last the connections category. Nested rows carry the category's group and the LED's index, not
// anything of their parent row, so they can be looked up without walking the tree.
void CPropWndTracker::AddLedCategories()
{
    PropertyGridItem* props = AddCategory(*grid_, "LED Properties", kLedProps, "Properties for LED Tacking");
    AddCheck(props, QStringLiteral("Pure Colors"), kLedProps, kPureColors, 0,
             QStringLiteral("When checked, Velmora automatically finds LEDs using pure red, green, and/or blue hues. "
                            "The user can not select other colors."));
    AddSlider(props, QStringLiteral("Min Object Size"), 1.0f, 300.0f, 10, kLedProps, kLedMinSize, 0,
              QStringLiteral("Select the smallest allowable size - in pixels - for trackable objects. Spurious "
                             "tracking results are reduced because smaller objects are then ignored by tracking "
                             "logic."));
    AddSlider(props, QStringLiteral("Max Object Size"), 2.0f, 10000.0f, 100, kLedProps, kLedMaxSize, 0,
              QStringLiteral("Select the biggest allowable size - in pixels - for trackable objects. Spurious "
                             "tracking results are reduced because bigger objects are then ignored by tracking "
                             "logic."));
    AddCheck(props, QStringLiteral("Filter Details"), kLedProps, kLedFilter, 0,
             QStringLiteral("Adjusts the fineness of detail removed from the tracked objects. Also helps to remove "
                            "parasite objects."));
    AddSlider(props, QStringLiteral("Threshold"), 0.0f, 255.0f, 5, kLedProps, kLedThreshold, 0,
              QStringLiteral("Threshold for brightness."));
    props->Expand();

    PropertyGridItem* colors = AddCategory(*grid_, "LED Colors", kLedColors, "LED colors");
    // Ids count LEDs from 0 and captions from 1: the row "LED 1" has index 0. Use i for ids and n
    // for text only.
    for (int i = 0; i < kLeds; ++i) {
        const int n = i + 1;
        CKSTCustomColorCheckBoxButtonItem* led =
            AddTarget(colors, Text("LED %d", n), kLedColors, kLed, i, Text("Select color of LED %d to track.", n),
                      Text("Press to send coordinates of LED %d to QRD file", n), source_ == 0);
        PropertyGridItem* vis =
            AddPlain(led, Text("LED %d Visualizations", n), kLedColors, kLedVisual, i, Text("Colors to draw LED %d", n));
        AddSwatch(vis, QStringLiteral("Track"), kLedColors, kLedTrack, i, Text("Select color to draw track of LED %d.", n));
        AddSwatch(vis, QStringLiteral("Cent.Grav."), kLedColors, kLedCG, i,
                  Text("Select color to draw center of gravity of LED %d.", n));
        AddSwatch(vis, QStringLiteral("Contour"), kLedColors, kLedContour, i,
                  Text("Select color to show contour of LED %d tracked.", n));
        AddSwatch(vis, QStringLiteral("Fill"), kLedColors, kLedFill, i,
                  Text("Select color to fill contour of LED %d tracked.", n));
        // Both levels start closed, so the category first shows just the three target rows, each
        // with its check box and colour.
        vis->Collapse();
        led->Collapse();
    }
    colors->Expand();
    AddLedConnectionCategory();
}

// Builds the settings shared by all markers, the twelve marker rows spread over two categories,
// and the marker connections. Markers 1 to 5 go into the open category and 6 to 12 into the
// collapsed one.
void CPropWndTracker::AddMarkerCategories()
{
    PropertyGridItem* props = AddCategory(*grid_, "Marker Properties", kMarkerProps, "Properties for Color Marker Tracker");
    AddCheck(props, QStringLiteral("Default Colors"), kMarkerProps, kDefaultColors, 0,
             QStringLiteral("When checked, Velmora automatically finds Markers using default colors. The user can not "
                            "select other colors."));
    AddSlider(props, QStringLiteral("Filter Details"), 0.0f, 30.0f, 1, kMarkerProps, kMarkerFilter, 0,
              QStringLiteral("Adjusts the fineness of detail removed from the tracked objects. Also helps to remove "
                             "parasite objects."));
    props->Expand();
    PropertyGridItem* colors = AddCategory(*grid_, "Marker Colors", kMarkerColors, "Marker colors");
    PropertyGridItem* more = AddCategory(*grid_, "Additional Marker Colors", kMoreMarkerColors, "Marker colors");
    for (int i = 0; i < kMarkers; ++i) {
        // This split must agree with MarkerGroup(), from which AddMarkerItems takes the group for
        // the ids. If the 5 changed in one place only, a row would sit under one category while
        // its id named the other.
        AddMarkerItems(i, i < 5 ? colors : more);
    }
    colors->Expand();
    more->Collapse();
    AddMarkerConnectionCategory();
}

// Builds the whole subtree of marker i (0 to 11): threshold and tolerances directly under the
// target row, then the HSV values, the object size and the drawing colours each under a heading of
// their own. Every row, however deep, carries group g and index i, so the code alone tells the
// rows of one marker apart.
void CPropWndTracker::AddMarkerItems(int i, PropertyGridItem* category)
{
    const int n = i + 1;
    const uint32_t g = MarkerGroup(i);
    CKSTCustomColorCheckBoxButtonItem* m =
        AddTarget(category, Text("Marker %d", n), g, kMarker, i, Text("Select color of Marker %d to track.", n),
                  Text("Press to send coordinates of Marker %d to QRD file", n), source_ == 0);
    AddSlider(m, Text("Mrk %d Threshold", n), 0.0f, 255.0f, 5, g, kMarkerThreshold, i,
              QStringLiteral("Threshold for brightness."));
    AddSlider(m, Text("Mrk %d, H Tolerance", n), 0.0f, 120.0f, 5, g, kMarkerHTol, i,
              QStringLiteral("Range for hue in degrees."));
    AddSlider(m, Text("Mrk %d, S Tolerance (%%)", n), 0.0f, 100.0f, 5, g, kMarkerSTol, i,
              QStringLiteral("Range for saturation."));
    AddSlider(m, Text("Mrk %d, V Tolerance (%%)", n), 0.0f, 100.0f, 5, g, kMarkerVTol, i,
              QStringLiteral("Range for value."));
    // A text row for showing which markers overlap this one in HSV. It is output only: kNoEdit
    // stops the user from typing, while code can still set its value.
    auto intersects = std::make_unique<CKSTCustomGridItem>(Text("Mrk %d HSV Intersects", n));
    intersects->SetFlags(PropertyGridItem::kNoEdit);
    AddRow(m, std::move(intersects), g, kMarkerIntersects, i, QStringLiteral("HSV intersections with other markers"));
    PropertyGridItem* hsv =
        AddPlain(m, QStringLiteral("Adjust HSV"), g, kAdjustHsv, i, Text("Threshold for H, S and V for Mrk %d", n));
    AddSlider(hsv, Text("Mrk %d H", n), 0.0f, 360.0f, 5, g, kMarkerHue, i, QStringLiteral("Threshold for hue in degrees."));
    AddSlider(hsv, Text("Mrk %d S (%%)", n), 0.0f, 100.0f, 5, g, kMarkerSat, i,
              QStringLiteral("Threshold for saturation."));
    AddSlider(hsv, Text("Mrk %d V (%%)", n), 0.0f, 100.0f, 5, g, kMarkerVal, i, QStringLiteral("Threshold for value."));
    PropertyGridItem* size = AddPlain(m, Text("Mrk %d Object Size (pixels)", n), g, kMarkerSize, i,
                                      Text("Allowable size - in pixels - for trackable object Marker %d", n));
    AddSlider(size, QStringLiteral("Min Size"), 1.0f, 10000.0f, 10, g, kMarkerMinSize, i,
              Text("Select the smallest allowable size - in pixels - for trackable object Marker %d. Spurious tracking "
                   "results are reduced because smaller objects are then ignored by tracking logic.",
                   n));
    // The range starts at 2, one above the lowest minimum size, so a range of sizes can still be
    // set when the minimum is at its lowest value of 1.
    AddSlider(size, QStringLiteral("Max Size"), 2.0f, 10000.0f, 10, g, kMarkerMaxSize, i,
              Text("Select the biggest allowable size - in pixels - for trackable object Marker %d. Spurious tracking "
                   "results are reduced because bigger objects are then ignored by tracking logic.",
                   n));
    size->Expand();
    PropertyGridItem* vis =
        AddPlain(m, Text("Mrk %d Visualizations", n), g, kMarkerVisual, i, Text("Colors to draw Marker %d", n));
    AddSwatch(vis, QStringLiteral("Track"), g, kMarkerTrack, i, Text("Select color to draw track of Marker %d", n));
    AddSwatch(vis, QStringLiteral("Cent.Grav."), g, kMarkerCG, i,
              Text("Select color to draw center of gravity of Marker %d", n));
    AddSwatch(vis, QStringLiteral("Contour"), g, kMarkerContour, i,
              Text("Select color to show contour of Marker %d tracked.", n));
    AddSwatch(vis, QStringLiteral("Fill"), g, kMarkerFill, i, Text("Select color to fill contour of Marker %d tracked.", n));
    vis->Collapse();
    // Closing the marker row hides its children but keeps their own state: on opening it, the size
    // limits are visible at once, while the drawing colours need another click.
    m->Collapse();
}

void CPropWndTracker::AddLedConnectionCategory()
{
    // The category has to exist before the rebuild, which looks it up by id and does nothing when
    // it isn't found.
    AddCategory(*grid_, "LED Connections", kLedConnections, "Connections between LEDs")->Collapse();
    RebuildConnectionRows(false);
}

void CPropWndTracker::AddMarkerConnectionCategory()
{
    AddCategory(*grid_, "Marker Connections", kMarkerConnections, "Connections between markers")->Collapse();
    RebuildConnectionRows(true);
}

// Throws away all rows of one connections category and makes them again from the engine's list.
// Rows are identified by their position in the list, so after a removal the later ones need new
// indices: with three connections, removing the second turns index 2 into 1. Any pointer to an old
// row is invalid after this call.
void CPropWndTracker::RebuildConnectionRows(bool marker)
{
    PropertyGridItem* cat = Item(marker ? kMarkerConnections : kLedConnections, marker ? kMarkerConnections : kLedConnections);
    if (cat == nullptr) {
        return;
    }
    const uint32_t group = marker ? kMarkerConnections : kLedConnections;
    // Setting values below notifies the window as a user edit would; a count above zero marks
    // these as its own. It is a counter because AddConnectionRows raises it again inside this
    // span. The early return stands before it, so each raise is matched by the decrement further
    // down.
    ++filling_;
    // "Show Connections" has an id of the visualisation group but is a child of the marker
    // connections category, so the removal below destroys it. Its state is therefore read first
    // and put back into the new row. On the first build there is no such row and the result is
    // false.
    const bool showWas = [&] {
        auto* c = dynamic_cast<CKSTCustomCheckBoxItem*>(Item(kVisual, kShowConnections));
        return c != nullptr && c->GetCheck();
    }();
    cat->RemoveChildren();
    auto box = std::make_unique<CKSTCustom3ButtonBoxItem>(QStringLiteral("Add/Remove Connection"));
    box->SetButtonCount(2);
    box->SetIconSize(15, 11);
    box->SetButtonIcon(1, StandardIcon(QStyle::SP_FileDialogNewFolder));
    box->SetButtonIcon(2, StandardIcon(QStyle::SP_TrashIcon));
    box->SetButtonTip(1, QStringLiteral("Add new connection"));
    box->SetButtonTip(2, QStringLiteral("Remove existing connection"));
    AddRow(cat, std::move(box), group, marker ? kMarkerConnButtons : kLedConnButtons, 0,
           marker ? QStringLiteral("Add or remove connection between markers")
                  : QStringLiteral("Add or remove connection between LEDs"));
    // Only the marker category gets this row. Adding it to the LED category too would give two
    // rows the same id, and Item() could not tell them apart.
    if (marker) {
        CKSTCustomCheckBoxItem* show =
            AddCheck(cat, QStringLiteral("Show Connections"), kVisual, kShowConnections, 0,
                     QStringLiteral("If checked connections between tracking objects will be shown in the Video view."));
        show->SetCheck(showWas);
    }
    SourceEngine* e = Engine();
    CMrkConnect* list = e == nullptr ? nullptr : (marker ? e->GetMarkerConnections() : e->GetLEDConnections());
    if (list != nullptr) {
        for (int k = 0; k < list->GetCount(); ++k) {
            AddConnectionRows(marker, k);
        }
        // The button row shows the number of connections. For an empty list nothing is written,
        // and the new row keeps its initial text.
        if (list->GetCount() > 0) {
            if (PropertyGridItem* b = Item(group, marker ? kMarkerConnButtons : kLedConnButtons)) {
                b->SetValue(QString::number(list->GetCount()));
            }
        }
    }
    // The selection is an index into the rows just replaced and could now point at a different
    // connection or past the end, so it goes back to -1, none selected.
    if (marker) {
        selectedMarkerConnection_ = -1;
    } else {
        selectedLedConnection_ = -1;
    }
    // Lowered before the refresh, which thus runs at the caller's own level. The refresh comes
    // last because it needs all rows in place.
    --filling_;
    UpdateConnectionItems(marker);
}

// Adds the name row of connection k with its colour and two end points as children. The connection
// must already be in the engine's list: k equal to the count is refused, as are a missing engine,
// list or category, and then nothing is added. Used by the rebuild for each position in turn.
void CPropWndTracker::AddConnectionRows(bool marker, int k)
{
    SourceEngine* e = Engine();
    CMrkConnect* list = e == nullptr ? nullptr : (marker ? e->GetMarkerConnections() : e->GetLEDConnections());
    const uint32_t group = marker ? kMarkerConnections : kLedConnections;
    PropertyGridItem* cat = Item(group, group);
    if (list == nullptr || cat == nullptr || k < 0 || k >= list->GetCount()) {
        return;
    }
    ++filling_;
    if (PropertyGridItem* b = Item(group, marker ? kMarkerConnButtons : kLedConnButtons)) {
        // Rows are added in list order, so k + 1 is the number of connections shown so far; after
        // the last one it equals the list's count.
        b->SetValue(QString::number(k + 1));
    }
    // The caption is made of the source number and the connection's id in the list, both counted
    // from 1: source 0 with id 2 reads "Connection 1.3". The id of the grid row uses the position
    // k instead. The name given by the user is the row's value, not its caption.
    auto name = std::make_unique<CKSTCustomGridItem>(
        QString::fromStdString(platform::FormatC("Connection %d.%d", source_ + 1, list->GetId(k) + 1)));
    name->SetMaxLength(kMaxConnectionName);
    CKSTCustomGridItem* row = AddRow(cat, std::move(name), group, marker ? kMarkerConnName : kLedConnName, k, QString());
    row->SetValue(QString::fromStdString(list->GetName(k)));
    CKSTCustomColorCheckBoxItem* colour =
        AddSwatch(row, QStringLiteral("Color"), group, marker ? kMarkerConnColor : kLedConnColor, k,
                  QStringLiteral("Connection color."));
    uint8_t r = 0, g = 0, b = 0;
    list->GetColor(k, r, g, b);
    colour->SetColor(r, g, b);
    for (int end = 0; end < 2; ++end) {
        const QString caption = marker ? QStringLiteral("Marker %1").arg(end + 1) : QStringLiteral("LED %1").arg(end + 1);
        auto point = std::make_unique<CKSTCustomEnumItem>(caption, 1);
        // Value 1 is taken by "Please Select", so object o has value o + 2: marker 1 is 2 and
        // marker 12 is 13. Subtract 2 to get back to the object's index; a result of -1 means that
        // no object is chosen.
        point->AddConstraint(QStringLiteral("Please Select"), 1);
        const int objects = marker ? kMarkers : kLeds;
        for (int o = 0; o < objects; ++o) {
            point->AddConstraint(marker ? QStringLiteral("Mrk %1").arg(o + 1) : QStringLiteral("LED %1").arg(o + 1), o + 2);
        }
        // Both ends start unselected, as the objects stored in the list are not read here. The
        // rebuild calls UpdateConnectionItems once all rows exist.
        point->SetEnum(1);
        const uint32_t code = marker ? (end == 0 ? kMarkerConnFirst : kMarkerConnSecond)
                                     : (end == 0 ? kLedConnFirst : kLedConnSecond);
        AddRow(row, std::move(point), group, code, k,
               (marker ? QStringLiteral("Marker %1 for Connection %2") : QStringLiteral("LED %1 for Connection %2"))
                   .arg(end + 1)
                   .arg(k + 1));
    }
    row->Expand();
    TintRows(cat);
    --filling_;
}

// Builds the drawing settings that apply to all objects of the source. Several settings come as
// two rows with the same caption, one with a colour and one with just a check box; only their
// codes differ (contour: 1020 and 1021), so never look these up by caption. The group's "Show
// Connections" row is not made here but by RebuildConnectionRows.
void CPropWndTracker::AddVisualizationCategory()
{
    PropertyGridItem* cat = AddCategory(
        *grid_, "Visualizations", kVisual,
        "Visualization settings for tracking. Applicable for all objects in this source.");
    // Starts hidden, since no tracking mode has been laid out yet; a layout that needs the
    // category has to show it.
    cat->SetHidden(true);
    // Passed as the visual argument of each row maker below. A row added without it would get the
    // tracker background instead.
    const bool v = true;
    PropertyGridItem* track = AddPlain(cat, QStringLiteral("Track"), kVisual, kTrack, 0,
                                       QStringLiteral("Track visualization settings"), v);
    AddColorCheck(track, QStringLiteral("Connect Points"), kVisual, kConnectPointsColor, 0,
                  QStringLiteral("When checked, the trajectory of the tracked object will be shown using the color "
                                 "selected."),
                  v);
    AddCheck(track, QStringLiteral("Connect Points"), kVisual, kConnectPoints, 0,
             QStringLiteral("When checked, the trajectory points of the tracked object(s) will be shown connected using "
                            "the color selected."),
             v);
    AddCheck(track, QStringLiteral("Show Points"), kVisual, kShowPoints, 0,
             QStringLiteral("When checked, the trajectory points will be shown using the color and shape selected for "
                            "the center of gravity."),
             v);
    AddEnum(track, QStringLiteral("Track Portion"), {"Whole", "Part"}, kVisual, kTrackPortion,
            QStringLiteral("To select whether the complete trajectory or some portion will be shown."), v);
    AddSlider(track, QStringLiteral("Points to Show"), 30.0f, 300.0f, 10, kVisual, kPointsToShow, 0,
              QStringLiteral("Number of points in the track to show."), v);
    AddCheck(track, QStringLiteral("Static Zone Color"), kVisual, kZoneColor, 0,
             QStringLiteral("When checked, the trajectory will be shown using the color of corresponding zone of "
                            "interest."),
             v)
        ->SetHidden(true);
    track->Expand();
    AddColorCheck(cat, QStringLiteral("Tracking Window"), kVisual, kTrackingWindow, 0,
                  QStringLiteral("When checked, the tracking window around each tracked object will be shown."), v);
    // Built by hand and not through AddTarget, because AddTarget leaves the visual flag at false
    // and the row would have the wrong background.
    auto cg = std::make_unique<CKSTCustomColorCheckBoxButtonItem>(QStringLiteral("Center of Gravity"));
    const bool first = source_ == 0;
    cg->ShowButton(first);
    cg->SetButtonOption(first);
    cg->EnableButton(first);
    cg->SetIconSize(15, 11);
    cg->SetButtonIcon(SendIcon());
    cg->SetButtonTip(QStringLiteral("Press to send coordinates of of the center gravidy to QRD file"));
    AddRow(cat, std::move(cg), kVisual, kCGColor, 0,
           QStringLiteral("When checked, center of gravity of the tracked object will be shown using the color "
                          "selected."),
           v);
    AddCheck(cat, QStringLiteral("Center of Gravity"), kVisual, kCG, 0,
             QStringLiteral("When checked, center of gravity of the tracked object(s) will be shown using the color "
                            "selected."),
             v);
    CKSTCustomColorCheckBoxItem* av =
        AddColorCheck(cat, QStringLiteral("Averaged Cent.Grav."), kVisual, kAvCG, 0,
                      QStringLiteral("When checked, the averaged center of gravity for LED or Marker objects will be "
                                     "shown."),
                      v);
    // LED and marker boxes share the group and count from 0 alike, so they need separate codes:
    // LED 1 is code 1015 with index 0 and marker 1 is code 1016 with index 0. All fifteen are
    // children of the averaged centre row.
    for (int i = 0; i < kLeds; ++i) {
        AddCheck(av, Text("LED%d selected", i + 1), kVisual, kAvCGLed, i,
                 Text("When checked, LED %d is used in computation of the averaged center of gravity.", i + 1), v);
    }
    for (int i = 0; i < kMarkers; ++i) {
        AddCheck(av, Text("Mrk%d selected", i + 1), kVisual, kAvCGMarker, i,
                 Text("When checked, Marker %d is used in computation of the averaged center of gravity.", i + 1), v);
    }
    av->Expand();
    // Values follow the list order from 1: cross-hair 1, circle 2, filled circle 3, square 4,
    // filled square 5.
    AddEnum(cat, QStringLiteral("Cent.Grav.Shape"), {"Cross-hair", "Circle", "Filled circle", "Square", "Filled square"},
            kVisual, kCGShape,
            QStringLiteral("Shape of the point representing center of gravity of the tracked object or averaged center "
                           "of gravity. Currently set to a cross-hair."),
            v);
    AddSlider(cat, QStringLiteral("Cent.Grav. Size"), 10.0f, 100.0f, 10, kVisual, kCGSize, 0,
              QStringLiteral("Size - in pixels - of the cross-hair or circle indicating the center of gravity of the "
                             "object."),
              v);
    const QString contour =
        QStringLiteral("When checked, contour of the tracked object(s) will be shoun using the color selected.");
    AddColorCheck(cat, QStringLiteral("Contour"), kVisual, kContourColor, 0, contour, v);
    AddCheck(cat, QStringLiteral("Contour"), kVisual, kContourPlain, 0, contour, v);
    const QString fill = QStringLiteral("When checked, body of the tracked object(s) will be filled with the color selected.");
    AddColorCheck(cat, QStringLiteral("Fill Contour"), kVisual, kFillColor, 0, fill, v);
    AddCheck(cat, QStringLiteral("Fill Contour"), kVisual, kFillPlain, 0, fill, v);
    AddColorCheck(cat, QStringLiteral("Fill All Objects"), kVisual, kFillAll, 0,
                  QStringLiteral("Fill contours of all objects found."), v);
    cat->Expand();
}

} // namespace kst
