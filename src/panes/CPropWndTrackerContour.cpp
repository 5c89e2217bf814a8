// The object-contour category: the whole-body tracker's threshold, background, contour treatment,
// minimum size and motion measure.
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers
#include <QApplication>

#include <vector>

#include "engine/SourceSlots.h"
#include "foundation/PackedItemIds.h"
#include "foundation/ui/CKSTCustomGridItem.h"
#include "foundation/ui/CKSTCustomSliderItem.h"
#include "foundation/ui/PropertyGrid.h"
#include "panes/CPropWndTracker.h"
#include "recording/SourceControl.h"
#include "shell/MainFrameCore.h"
#include "views/CShowBgrImageDialog.h"

namespace kst {

using namespace tracker_item;

namespace {

// Rewritten for nearly each edit in this category: once at the end of the handler, or for each
// tracking source when the motion measure changes.
constexpr uint16_t kContourBlock = 10072;

// This text goes with background type 0 and the next one with type 1. Both the handler and
// UpdateObjectContourItems set it, so that the description follows the choice.
const char* const kDarkOnBright = "Selects relative color of the tracked object vs. background. Currently it is set for "
                                  "tracking a dark target object on a bright background.";
const char* const kBrightOnDark = "Selects relative color of the tracked object vs. background. Currently it is set for "
                                  "tracking a bright target object on a dark background.";

// The slider's float is cut towards zero, so 7.9 gives 7. An item that is not a slider gives 0.
int SliderInt(PropertyGridItem* item)
{
    auto* s = dynamic_cast<CKSTCustomSliderItem*>(item);
    return s != nullptr ? static_cast<int>(s->GetValue()) : 0;
}

bool Checked(PropertyGridItem* item)
{
    auto* c = dynamic_cast<CKSTCustomCheckBoxItem*>(item);
    return c != nullptr && c->GetCheck();
}

} // namespace

// Cases that end in break reach the block rewrite at the bottom; those that end in return have
// either changed nothing the block is rewritten for or written what they need themselves.
void CPropWndTracker::OnObjectContourItemChanged(PropertyGridItem* item)
{
    const uint32_t code = ItemIdCode(item->GetID());
    switch (code) {
    case kBackgroundImage: {
        auto* box = dynamic_cast<CKSTCustom3ButtonBoxItem*>(item);
        const int button = box != nullptr ? box->GetPressedButton() : -1;
        if (button == 1) {
            // The next frame step copies its frame into the background and reports it (0x402).
            WithLock([](SourceEngine& e) { e.backgroundRequested = true; });
        } else if (button == 2) {
            ShowBackgroundImage();
        } else if (button == 3) {
            // Without an image there is nothing to compare with, so the use of the background is
            // switched off in the same lock, and the rows below follow: the check box is cleared
            // and disabled and the dark or bright choice comes back.
            WithLock([](SourceEngine& e) {
                e.SetBackgroundImagePresent(false);
                e.SetUseBackground(false);
            });
            // The button number is 3 only when the cast succeeded, so box is not null here.
            box->EnableButton(2, false);
            box->EnableButton(3, false);
            box->SetValue(QStringLiteral("No Image"));
            SetCheck(kContour, kUseBackground, false);
            Enable(kContour, kUseBackground, false);
            Show(kContour, kObjectVsBackground, true);
        }
        return; // no block: the image is stored with the whole settings
    }
    case kObjectVsBackground: {
        auto* e = dynamic_cast<CKSTCustomEnumItem*>(item);
        // Entry 2 is type 1, a bright object. Any other entry, or an item that is not an enum,
        // gives type 0.
        const bool bright = e != nullptr && e->GetEnum() == 2;
        WithLock([bright](SourceEngine& en) { en.SetObjectBackgroundType(bright ? 1 : 0); });
        item->SetDescription(QString::fromUtf8(bright ? kBrightOnDark : kDarkOnBright));
        break;
    }
    case kUseBackground: {
        const bool on = Checked(item);
        WithLock([on](SourceEngine& e) { e.SetUseBackground(on); });
        // The dark or bright choice is offered only while no background image is used, the same
        // rule UpdateObjectContourItems applies.
        Show(kContour, kObjectVsBackground, !on);
        break;
    }
    case kThreshold: {
        const int v = SliderInt(item);
        WithLock([v](SourceEngine& e) { e.SetBodyThreshold(v); });
        break;
    }
    case kContourTreatment: {
        auto* e = dynamic_cast<CKSTCustomEnumItem*>(item);
        const int entry = e != nullptr ? e->GetEnum() : 1;
        // Entries 1 to 4 map to treatments 0 to 3. Anything else leaves before the engine or the
        // block is touched.
        if (entry < 1 || entry > 4) {
            return;
        }
        WithLock([entry](SourceEngine& en) { en.SetContourTreatment(entry - 1); });
        // Reads the treatment back from the engine and shows the slider that goes with it, so it
        // has to follow the change above.
        UpdateContourTreatmentItems();
        break;
    }
    case kCloseContour: {
        const int v = SliderInt(item);
        WithLock([v](SourceEngine& e) { e.SetBodyCloseContourLevel(v); });
        break;
    }
    case kDetailFilter: {
        const int v = SliderInt(item);
        WithLock([v](SourceEngine& e) { e.SetBodyDetailFilter(v); });
        break;
    }
    case kMinObjectSize: {
        const int v = SliderInt(item);
        WithLock([v](SourceEngine& e) { e.SetBodyMinArea(v); });
        break;
    }
    case kMotionMeasure: {
        auto* m = dynamic_cast<CKSTCustomColorCheckBoxButtonItem*>(item);
        // The row holds a check box and a send button. The button is looked at first, since a
        // press on it must not be taken as a change of the motion measure.
        if (m != nullptr && m->WasButtonClicked()) {
            const bool down = m->IsButtonDown();
            WithLock([down](SourceEngine& e) {
                e.SetSendMotionMeasureToMMF(down);
                // The word count is refreshed in the same lock as the send flag, so the two do not
                // disagree for the next holder of the lock.
                e.UpdateCoordinateWordCount();
            });
            m->EnableButton(true);
            return;
        }
        const bool on = Checked(item);
        WithLock([on](SourceEngine& e) { e.SetMotionMeasure(on); });
        if (!IsTrackingSourceAllowed(source_)) {
            return;
        }
        // Every tracking source measures motion alike; each is written under its own lock only.
        const int count = SourceCount;
        for (int j = 0; j < count; ++j) {
            SourceEngine* other = EngineOf(j);
            // Sources that already agree are skipped, which spares their lock and leaves their
            // window alone.
            if (j == source_ || other == nullptr || !IsTrackingSourceAllowed(j) || other->GetMotionMeasure() == on) {
                continue;
            }
            {
                platform::ScopedLock lock(other->Lock());
                other->SetMotionMeasure(on);
            }
            if (CPropWndTracker* w = TrackerPropertyWindow(j)) {
                w->SetCheck(kContour, kMotionMeasure, on);
            }
        }
        // Source 0 is the reference for the comparison; without its engine agree starts false and
        // no block is written.
        SourceEngine* first = EngineOf(0);
        bool agree = first != nullptr;
        for (int j = 1; j < count && agree; ++j) {
            SourceEngine* other = EngineOf(j);
            if (other != nullptr && IsTrackingSourceAllowed(j)) {
                agree = other->GetMotionMeasure() == first->GetMotionMeasure();
            }
        }
        // The blocks are written for the tracking sources together or not at all, so the stored
        // settings do not mix old and new values. This replaces the single rewrite at the end of
        // the method, hence the return.
        if (agree) {
            for (int j = 0; j < count; ++j) {
                if (EngineOf(j) != nullptr && IsTrackingSourceAllowed(j)) {
                    RewriteBlock(kContourBlock, j);
                }
            }
        }
        return;
    }
    default: return;
    }
    RewriteBlock(kContourBlock, source_);
}

void CPropWndTracker::UpdateContourTreatmentItems()
{
    SourceEngine* e = Engine();
    if (e == nullptr) {
        return;
    }
    SetSlider(kContour, kDetailFilter, static_cast<float>(e->GetBodyDetailFilter()));
    SetSlider(kContour, kCloseContour, static_cast<float>(e->GetBodyCloseContourLevel()));
    const int t = e->GetContourTreatment();
    // An unknown treatment leaves the enum and the visible rows as they were; the two sliders have
    // been refreshed by then.
    if (t < 0 || t > 3) {
        return;
    }
    SetEnumItem(kContour, kContourTreatment, t + 1);
    // Treatment 0 shows neither slider, 2 shows the detail filter, and 1 and 3 show the
    // close-contour slider.
    Show(kContour, kDetailFilter, t == 2);
    Show(kContour, kCloseContour, t == 1 || t == 3);
    if (PropertyGridItem* level = Item(kContour, kCloseContour); level != nullptr && (t == 1 || t == 3)) {
        // Treatments 1 and 3 share one slider and one engine level, so the caption has to tell
        // which of the two the level is for.
        level->SetCaption(t == 1 ? QStringLiteral("\t     Close Contour") : QStringLiteral("\t     Advanced Filter"));
    }
}

// Brings the rows into line with the engine, without writing to the engine or to any block.
void CPropWndTracker::UpdateObjectContourItems()
{
    SourceEngine* e = Engine();
    if (e == nullptr) {
        return;
    }
    const int type = e->GetObjectBackgroundType();
    if (type == 0 || type == 1) {
        SetEnumItem(kContour, kObjectVsBackground, type + 1);
        if (PropertyGridItem* i = Item(kContour, kObjectVsBackground)) {
            i->SetDescription(QString::fromUtf8(type == 1 ? kBrightOnDark : kDarkOnBright));
        }
    }
    SetSlider(kContour, kThreshold, static_cast<float>(e->GetBodyThreshold()));
    UpdateContourTreatmentItems();
    SetSlider(kContour, kMinObjectSize, static_cast<float>(e->GetBodyMinArea()));
    if (auto* m = dynamic_cast<CKSTCustomColorCheckBoxButtonItem*>(Item(kContour, kMotionMeasure))) {
        // The send button is set up for the first source only, as SendButtonsShown is false for
        // the others.
        if (source_ == 0) {
            m->SetButtonOption(SendButtonsShown());
            m->SetButtonDown(e->GetSendMotionMeasureToMMF());
        }
    }
    SetCheck(kContour, kMotionMeasure, e->GetMotionMeasure());
    const bool image = e->HasBackgroundImage();
    Enable(kContour, kUseBackground, image);
    SetCheck(kContour, kUseBackground, e->GetUseBackground());
    Show(kContour, kObjectVsBackground, !e->GetUseBackground());
    if (auto* box = dynamic_cast<CKSTCustom3ButtonBoxItem*>(Item(kContour, kBackgroundImage))) {
        // Buttons 2 and 3, show and discard, need an image; button 1, which requests one, is left
        // as it is.
        box->EnableButton(2, image);
        box->EnableButton(3, image);
        box->SetValue(image ? QStringLiteral("Ready") : QStringLiteral("No image"));
    }
}

// The first source's send buttons exist while a camera source sends coordinates other than by
// mode 2.
bool CPropWndTracker::SendButtonsShown() const
{
    // The null test has to come before the kind is read; the order of the conditions matters.
    if (source_ != 0 || SourceSlots[0] == nullptr || SourceSlots[0]->kind != kSourceCamera) {
        return false;
    }
    SourceEngine* e = EngineOf(0);
    return e != nullptr && e->GetSendingCoords() != 2;
}

void CPropWndTracker::ShowBackgroundImage()
{
    // The image is copied under the lock and shown after it is released, so the source's frames
    // go on while the dialog is open.
    CShowBgrImageDialog dialog(this);
    WithLock([&dialog](SourceEngine& e) {
        // Leaving early here ends only the copying: the dialog still opens, just without an image
        // set.
        if (!e.HasBackgroundImage()) {
            return;
        }
        SourceEngine::BackgroundRecord r;
        // The copy below reads height rows of width * 4 bytes, so other pixel sizes and short
        // buffers are turned away first. A 640 x 480 image needs 1,228,800 bytes. The casts make
        // the product a size_t one, which a large image would overflow as int.
        if (!e.StoreBackgroundInRecord(r) || r.width <= 0 || r.height <= 0 || r.bytesPerPixel != 4 ||
            r.pixels.size() < static_cast<size_t>(r.width) * static_cast<size_t>(r.height) * 4) {
            return;
        }
        // The dialog is told the size before it is given the rows.
        dialog.SetImage(static_cast<size_t>(r.width) * static_cast<size_t>(r.height) * 4, r.width, r.height);
        dialog.CopyTopDownRows(r.pixels.data(), r.width * 4);
    });
    dialog.exec();
}

} // namespace kst
