// The rows of the source window, made when the window is built and again when the source's kind
// changes.
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers
#include <QApplication>
#include <QStyle>

#include "engine/SourceSlots.h"
#include "engine/camera/SourceCameras.h"
#include "foundation/ui/CKSTCustomGridItem.h"
#include "foundation/ui/CKSTCustomSliderItem.h"
#include "foundation/ui/PropertyGrid.h"
#include "panes/CPropWndRec.h"

namespace kst {

using namespace rec_item;

namespace {

// Every row of the window but the categories and the check boxes of 525 and 603.
const QColor kValueBack(198, 238, 255);
// Equals the starting value of the window's savedSwatch_, the colour kept for a Video (pixel) row
// while its bar is adjusted; change the two together.
const QColor kAdjustSwatch(220, 233, 255);

// Shared last step of the row helpers below. The item is dressed while this function still holds
// it, because the move into the parent leaves the local pointer empty. Callers get back a plain
// pointer of the item's own type, which lets them go on setting it or hang child rows under it,
// but they must not delete it. With look false the row keeps the grid's own colours.
template <class T>
T* AddRow(PropertyGridItem* parent, std::unique_ptr<T> item, uint32_t id, const char* description, bool look = true)
{
    item->SetID(id);
    item->SetDescription(QString::fromUtf8(description));
    if (look) {
        item->SetTextColor(Qt::black);
        item->SetBackColor(kValueBack);
    }
    return parent->AddChildItem(std::move(item));
}

// A row that only shows text. It also serves as the parent of grouped rows, as with Output or the
// calibration factors, so the returned pointer is often passed on as the next parent.
PropertyGridItem* AddText(PropertyGridItem* parent, const char* caption, uint32_t id, const char* description)
{
    auto row = std::make_unique<PropertyGridItem>(QString::fromUtf8(caption));
    row->SetFlags(PropertyGridItem::kNoEdit);
    row->SetReadOnly(true);
    return AddRow(parent, std::move(row), id, description);
}

// The slider has two scales: lo to hi is the value, posLo to posHi the whole-number positions of
// the handle. They need not be equal: 0.1 to 5.0 over positions 1 to 50 gives 4.9 / 49, or 0.1 per
// position. Such a row must pass integer as false, or its fractions would not be shown.
CKSTCustomSliderItem* AddSlider(PropertyGridItem* parent, const char* caption, float lo, float hi, int posLo, int posHi,
                                int page, uint32_t id, const char* description, bool integer = true)
{
    auto s = std::make_unique<CKSTCustomSliderItem>(QString::fromUtf8(caption), lo, hi, false);
    s->SetSliderRange(posLo, posHi);
    s->SetPageSize(page);
    s->SetIntegerDisplay(integer);
    return AddRow(parent, std::move(s), id, description);
}

// Value and position are the same number here, one unit per position, starting at 0. A slider with
// another lower end has to call AddSlider itself, as Frames between Pulses does.
CKSTCustomSliderItem* AddWholeSlider(PropertyGridItem* parent, const char* caption, int hi, int page, uint32_t id,
                                     const char* description)
{
    return AddSlider(parent, caption, 0.0f, static_cast<float>(hi), 0, hi, page, id, description);
}

CKSTCustomCheckBoxItem* AddCheck(PropertyGridItem* parent, const char* caption, uint32_t id, const char* description,
                                 bool look = true)
{
    return AddRow(parent, std::make_unique<CKSTCustomCheckBoxItem>(QString::fromUtf8(caption)), id, description, look);
}

// Entries are numbered from 1 in the order given, so the position in the list is the row's value:
// with four corners, "Lower Right" is 3. Reordering or inserting captions therefore changes what
// the code that reads or sets the row by number means.
CKSTCustomEnumItem* AddEnum(PropertyGridItem* parent, const char* caption, std::initializer_list<const char*> entries,
                            uint32_t id, const char* description)
{
    auto e = std::make_unique<CKSTCustomEnumItem>(QString::fromUtf8(caption), 1);
    int v = 1;
    for (const char* t : entries) {
        e->AddConstraint(QString::fromUtf8(t), v++);
    }
    // Value 1 is the first caption, so a new row starts on a valid entry until the window sets it
    // from the source.
    e->SetEnum(1);
    return AddRow(parent, std::move(e), id, description);
}

CKSTCustomColorCheckBoxItem* AddColorCheck(PropertyGridItem* parent, const char* caption, uint32_t id,
                                           const char* description)
{
    return AddRow(parent, std::make_unique<CKSTCustomColorCheckBoxItem>(QString::fromUtf8(caption)), id, description);
}

// A swatch the user clicks to start the bar adjustment.
CKSTCustomColorCheckBoxItem* AddAdjustSwatch(PropertyGridItem* parent, uint32_t id, const char* description)
{
    // All three bars use the same caption, so only the id tells which bar a click belongs to;
    // StartBarAdjustment takes that id.
    CKSTCustomColorCheckBoxItem* c = AddColorCheck(parent, "Video (pixel)", id, description);
    c->ShowCheckBox(false);
    c->SetSwatchIndent(true);
    c->SetColorText(QStringLiteral("Adjust"));
    // QColor returns its components as int; they lie within 0 to 255, so the narrowing loses
    // nothing.
    c->SetColor(static_cast<uint8_t>(kAdjustSwatch.red()), static_cast<uint8_t>(kAdjustSwatch.green()),
                static_cast<uint8_t>(kAdjustSwatch.blue()));
    return c;
}

// The caption starts in centimetres to agree with the Units row, whose first entry, "cm", is the
// one AddEnum selects.
CKSTCustomEditFloatGridItem* AddLength(PropertyGridItem* parent, uint32_t id, const char* description)
{
    return AddRow(parent, std::make_unique<CKSTCustomEditFloatGridItem>(QStringLiteral("Actual (cm)"), 1.0, 1000.0, 7, 2),
                  id, description);
}

// The grid creates category rows itself, so they cannot go through AddRow; the id and description
// are set here instead, which is what lets FindItem be asked for a category.
PropertyGridItem* AddCategory(PropertyGrid& grid, const char* caption, uint32_t id, const char* description)
{
    PropertyGridItem* c = grid.AddCategory(QString::fromUtf8(caption));
    c->SetID(id);
    c->SetDescription(QString::fromUtf8(description));
    return c;
}

} // namespace

// Makes the rows with starting values only and chooses the categories by the kind of source. File
// and DVR are built for every source, a camera category only when there is a camera, calibration
// and sync output only for a tracking source.
void CPropWndRec::BuildCategories()
{
    // Setting checks and enum values below can raise the grid's change notification, which must
    // not be taken for a user edit. It is a counter so that fills can nest, and it has to be
    // lowered on every way out: an early return added between here and the end would leave later
    // edits looking like the window's own.
    ++filling_;
    grid_->ResetContent();
    // Each flag is set again only by its own builder, so a category that is not built this time
    // stays marked as absent.
    cameraBuilt_ = false;
    strobeBuilt_ = false;
    calibrationBuilt_ = false;
    // At most one camera category is built, and this kind is tested first.
    if (HasCamera()) {
        AddCameraItems();
    } else if (HasStrobeCamera()) {
        AddStrobeCameraItems();
    }
    AddFileItems();
    AddDvrItems();
    if (IsTrackingSource(source_)) {
        AddCalibrationItems();
        AddSyncOutputItems();
    }
    --filling_;
}

// Compares what was built with what the source needs now. If a strobe camera appears after a build
// without one, strobeBuilt_ is false while HasStrobeCamera() is true, and the answer is false
// until BuildCategories runs again. File and DVR need no flag because they are always built. The
// test relies on the two camera kinds excluding each other, since the builder makes only one of
// them.
bool CPropWndRec::CategoriesFitSource() const
{
    return cameraBuilt_ == HasCamera() && strobeBuilt_ == HasStrobeCamera() &&
           calibrationBuilt_ == IsTrackingSource(source_);
}

// The model's feature sets decide which rows exist and how far they reach. Without whiteBalance
// there is no row for 524 to 527, 530 or 531, and FindItem returns null for those ids, so code
// that touches camera rows must allow for missing ones.
void CPropWndRec::AddCameraItems()
{
    const CameraFeatureSets f = FeatureSetsOf(CameraModelOfSource(source_));
    PropertyGridItem* cat = AddCategory(*grid_, "Camera", kCameraCategory, "Camera settings");
    // Both branches use the same id, so code that finds the row by id serves either range.
    if (f.wideGain) {
        AddWholeSlider(cat, "Gain", 680, 10, kGain, "Adjusts camera gain from 0 up to 680.");
    } else {
        AddWholeSlider(cat, "Gain", 565, 5, kGain, "Adjusts camera gain from 0 up to 565.");
    }
    if (f.whiteBalance) {
        AddCheck(cat, "Auto White Balance", kAutoWhiteBalance,
                 "If selected, balance for red and blue is automatically adjusted by the camera, and the manual "
                 "balance controls is disabled.",
                 false);
        // The leading spaces only make the balance rows look subordinate; in the tree they are
        // siblings of the check box, not its children.
        AddWholeSlider(cat, "     Balance Red", 568, 10, kBalanceRed, "Adjusts balance for red from 0 up to 568.");
        AddWholeSlider(cat, "     Balance Blue", 568, 10, kBalanceBlue, "Adjusts balance for blue from 0 up to 568.");
        // Lies inside the white balance branch, so wideBrightness has no effect for a model
        // without whiteBalance.
        if (f.wideBrightness) {
            AddWholeSlider(cat, "Brightness", 1023, 100, kBrightness, "Adjusts camera brightness from 0 up to 1023.");
        } else {
            AddWholeSlider(cat, "Brightness", 255, 10, kBrightness, "Adjusts camera brightness from 0 up to 255.");
        }
    }
    // Unlike the sliders, this row is given no range here; UpdateShutterRange exists for that.
    AddRow(cat, std::make_unique<CKSTCustomShutterSliderItem>(QStringLiteral("Shutter (ms)")), kShutter,
           "Adjusts camera shutter speed (microseconds).");
    // The caption and the row's value differ by one: "0" is value 1 and "1" is value 2.
    AddEnum(cat, "Gamma", {"0", "1"}, kGamma, "Adjusts camera gamma between 0 and 1.");
    if (f.sharpness) {
        AddWholeSlider(cat, "Sharpness", 4, 1, kSharpness, "Adjusts camera sharpness between 0 and 4.");
    }
    // Tested a second time so that shutter, gamma and sharpness are added between brightness and
    // these two rows.
    if (f.whiteBalance) {
        AddWholeSlider(cat, "Saturation", 511, 10, kSaturation, "Adjusts camera saturation between 0 and 511.");
        AddWholeSlider(cat, "Hue", 256, 10, kHue, "Adjusts camera hue between 0 and 256.");
    }
    cat->Expand();
    cat->Select();
    cameraBuilt_ = true;
}

// The counterpart for strobe-driven cameras, with fixed ranges instead of feature sets. Its ids,
// 532 to 538, are separate from those of the other camera category, so a change can be told apart
// by id alone.
void CPropWndRec::AddStrobeCameraItems()
{
    PropertyGridItem* cat = AddCategory(*grid_, "Camera", kStrobeCategory, "Camera settings");
    AddWholeSlider(cat, "Gain", 12, 1, kStrobeGain, "Adjusts camera gain from 0 up to 12.");
    AddCheck(cat, "Auto Brightness", kStrobeAutoBrightness,
             "If selected, brightness is automatically adjusted by the camera, and the manual brightness control is "
             "disabled.");
    AddWholeSlider(cat, "Brightness", 255, 5, kStrobeBrightness, "Adjusts camera brightness from 1 up to 255.");
    AddWholeSlider(cat, "W.B.(Red)", 1023, 10, kStrobeBalanceRed,
                   "Adjusts camera white balance red value from 0 up to 1023.");
    AddWholeSlider(cat, "W.B. (Blue)", 1023, 10, kStrobeBalanceBlue,
                   "Adjusts camera white balance blue value from 0 up to 1023.");
    // Its range depends on the frame rate, so it is left to UpdateStrobeShutterRange.
    AddRow(cat, std::make_unique<CKSTCustomShutterSliderItem>(QStringLiteral("Shutter (ms)")), kStrobeShutter,
           "Adjusts camera shutter speed (microseconds).");
    cat->Expand();
    cat->Select();
    strobeBuilt_ = true;
}

void CPropWndRec::AddFileItems()
{
    PropertyGridItem* cat = AddCategory(*grid_, "File", kFileCategory, "File settings");
    // The item type offers three buttons and two are used. Their numbers matter: 1 stands for
    // opening and 2 for closing the file.
    auto box = std::make_unique<CKSTCustom3ButtonBoxItem>(QStringLiteral("File Name"));
    box->SetButtonCount(2);
    box->SetIconSize(15, 11);
    box->SetButtonIcon(1, QApplication::style()->standardIcon(QStyle::SP_DialogOpenButton));
    box->SetButtonTip(1, QStringLiteral("Open video file"));
    box->SetButtonIcon(2, QApplication::style()->standardIcon(QStyle::SP_DialogCloseButton));
    box->SetButtonTip(2, QStringLiteral("Close video file"));
    AddRow(cat, std::move(box), kFileName,
           "Open/close file for the current view. Switch from \"View Existing Sessions\" or \"Analyze Existing "
           "Session Data\" to \"Add New Sessions\" to open new files.");
    // Brightness and contrast are created hidden, so they can be found by id and shown later
    // without a rebuild. Each handle position is worth 0.1.
    AddSlider(cat, "Brightness", 0.1f, 5.0f, 1, 50, 1, kFileBrightness, "Adjusts brightness of the frames in file.",
              false)
        ->SetHidden(true);
    AddSlider(cat, "Contrast", 0.1f, 5.0f, 1, 50, 1, kFileContrast, "Adjusts contrast of the frames in file.", false)
        ->SetHidden(true);
    // Comes after the camera builder's own Select, and no later builder selects anything, so this
    // is the last selection of a build.
    cat->Select();
}

// Builds a tree of groups: the output files, the file name text and the timecode text each get a
// parent row with their settings below it.
void CPropWndRec::AddDvrItems()
{
    PropertyGridItem* cat = AddCategory(*grid_, "DVR", kDvrCategory, "Digital video recording settings");
    PropertyGridItem* output = AddText(cat, "Output", kOutput, "DVR output");
    // The AVI box starts checked; the DVT box below is given no check here.
    AddCheck(output, "AVI File", kAviFile, "If selected an AVI file containing video data will be recorded.")
        ->SetCheck(true);
    AddCheck(output, "DVT File", kDvtFile, "If selected a DVT file containing tracking data will be recorded.", false);
    output->Expand();
    PropertyGridItem* name = AddText(cat, "File Name", kFileNameGroup, "File name string.");
    AddColorCheck(name, "In Video", kFileNameInVideo,
                  "If selected, AVI file name is displayed in a corner of the video using the color selected.");
    // Values 1 to 4 run clockwise from the upper left corner. The timecode list further down uses
    // the same order, so one number means the same corner in both.
    AddEnum(name, "Location", {"Upper Left", "Upper Right", "Lower Right", "Lower Left"}, kFileNameLocation,
            "Choose a location for the filename display within the video window.");
    name->Expand();
    PropertyGridItem* code = AddText(cat, "Timecode", kTimecodeGroup, "Timecode string.");
    AddColorCheck(code, "In Video", kTimecodeInVideo,
                  "If selected, elapsed time - since the last recording started - is displayed in a corner of the "
                  "video using the color selected.");
    AddEnum(code, "Location", {"Upper Left", "Upper Right", "Lower Right", "Lower Left"}, kTimecodeLocation,
            "Choose a location for the timecode display within the video window.");
    AddEnum(code, "Format", {"SSSSS.SSSSSS", "HH:MM:SS.SSS"}, kTimecodeFormat, "Choose timecode display format.");
    AddCheck(code, "Frame Number", kFrameNumber,
             "If selected, current frame number is displayed together with the timecode.");
    code->Expand();
    CKSTCustomCheckBoxItem* results =
        AddCheck(cat, "Results in Image", kResultsInImage,
                 "If selected tracking results will be drawn in the each frame of recorded AVI file.");
    // Checked and hidden together: the option starts on, and the user cannot change it from the
    // grid while the row stays hidden.
    results->SetCheck(true);
    results->SetHidden(true);
    cat->Expand();
}

// Creates the rows of the one-bar and the two-bar calibration together, so changing Type needs no
// new rows. Each bar is a small tree; for the single bar, 705 holds 706, which holds 707 and 708.
void CPropWndRec::AddCalibrationItems()
{
    PropertyGridItem* cat = AddCategory(*grid_, "Calibration", kCalibrationCategory, "Calibration settings");
    AddCheck(cat, "Use Calibration", kUseCalibration, "If selected current calibration factors will be used.");
    AddEnum(cat, "Units", {"cm", "in."}, kUnits, "Choose calibration units (centimeters or inches).");
    AddEnum(cat, "Type", {"One-Bar", "Two-Bar"}, kType, "Choose calibration type (number of calibration bars).");
    CKSTCustomColorCheckBoxItem* color = AddColorCheck(cat, "Color", kBarColor, "Color for the reference bar(s).");
    color->ShowCheckBox(false);
    // The table below fills these members by position. The four ids share one type and so do the
    // five texts, so a swapped pair would compile and put a wrong id or help text on a row.
    struct Bar {
        uint32_t factor, reference, video, actual;
        const char *factorCaption, *factorHelp, *referenceHelp, *videoHelp, *actualHelp;
    };
    // The order, one bar, horizontal, vertical, is also that of the bar numbers 1, 2 and 3
    // returned by AdjustedBar.
    const Bar bars[] = {
        {kGlobalFactor, kOneBarReference, kOneBarVideo, kOneBarActual, "Global Factor", "Factor of global calibration.",
         "Size of the reference bar.",
         "Size of the reference bar in pixels. Use right mouse click to exit adjustment mode.",
         "Adjusts actual size of the reference bar in selected units (centimeters or inches)."},
        {kHorizFactor, kHorizReference, kHorizVideo, kHorizActual, "Horizontal Factor", "Horizontal calibration value.",
         "Size of the horizontal reference bar.",
         "Size of the horizontal reference bar in pixels. Use right mouse click to exit adjustment mode.",
         "Adjusts actual length of the horizontal reference bar in selected units (centimeters or inches)."},
        {kVertFactor, kVertReference, kVertVideo, kVertActual, "Vertical Factor", "Vertical calibration value.",
         "Size of the vertical reference bar.",
         "Size of the vertical reference bar in pixels. Use right mouse click to exit adjustment mode.",
         "Adjusts actual length of the vertical reference bar in selected units (centimeters or inches)."},
    };
    for (const Bar& b : bars) {
        PropertyGridItem* factor = AddText(cat, b.factorCaption, b.factor, b.factorHelp);
        PropertyGridItem* reference = AddText(factor, "Reference Size", b.reference, b.referenceHelp);
        AddAdjustSwatch(reference, b.video, b.videoHelp);
        AddLength(reference, b.actual, b.actualHelp);
        reference->Expand();
        factor->Expand();
    }
    cat->Expand();
    calibrationBuilt_ = true;
}

void CPropWndRec::AddSyncOutputItems()
{
    PropertyGridItem* cat = AddCategory(*grid_, "Sync Outputs", kSyncCategory, "Settings for digital sync outputs.");
    // Runs from 1, so zero frames cannot be chosen; 16 positions over 1 to 16 make one step equal
    // one frame.
    AddSlider(cat, "Frames between Pulses", 1.0f, 16.0f, 1, 16, 1, kFramesBetweenPulses,
              "Number of frames between output sync clock pulses (during recording).");
    cat->Expand();
}

} // namespace kst
