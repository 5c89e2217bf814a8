// The LED and marker connections of the tracker window: adding, removing, renaming, recolouring
// and re-pointing them, and copying additions, removals and end points to the other sources.
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers
#include "engine/MrkConnect.h"
#include "engine/SourceSlots.h"
#include "events/KST_TrackEvent.h"

#include <set>
#include <string>

#include "foundation/PackedItemIds.h"
#include "foundation/UserPrompts.h"
#include "foundation/ui/CKSTCustomGridItem.h"
#include "foundation/ui/PropertyGrid.h"
#include "panes/CPropWndTracker.h"
#include "platform/NumberText.h"
#include "shell/MainFrameCore.h"
#include "shell/SettingsStore.h"

namespace kst {

using namespace tracker_item;

namespace {

// Block number handed to RewriteBlock with the source and the connection's index. Name, colour and
// end point edits of the LED list share it, and the marker list uses the one below.
constexpr uint16_t kLedConnectionBlock = 10063;
constexpr uint16_t kMarkerConnectionBlock = 10062;
// Counted in QString characters and applied before the conversion to UTF-8, so a name with
// accented letters can take more than 50 bytes in the list.
constexpr int kMaxConnectionName = 50;

// A missing engine gives a null list, so callers test the returned pointer alone and thereby cover
// the missing engine too.
CMrkConnect* ListOf(SourceEngine* e, bool marker)
{
    if (e == nullptr) {
        return nullptr;
    }
    return marker ? e->GetMarkerConnections() : e->GetLEDConnections();
}

// The result serves twice: as the group of the rows' ids and, paired with itself, as the id of the
// category row.
uint32_t GroupOf(bool marker) { return marker ? kMarkerConnections : kLedConnections; }

// A new connection is named after the source and the list's count; when a removal left that name
// with another connection, the next number no connection's name carries is taken.
void NameNewConnection(CMrkConnect& list, int source)
{
    // The new connection must already be in the list: n counts it and n - 1 is its index. With
    // 1.1, 1.2 and 1.3 in source 0, removing 1.1 and adding one gives n = 3; "Connection 1.3" is
    // still taken, so the new one becomes "Connection 1.4".
    const int n = list.GetCount();
    std::set<std::string> names;
    // The last entry is left out because it is the one being named; its present name must not
    // block a number.
    for (int k = 0; k < n - 1; ++k) {
        names.insert(list.GetName(k));
    }
    int number = n;
    std::string name = platform::FormatC("Connection %d.%d", source + 1, number);
    // This ends after at most n - 1 steps, since no more names than that can be in the set.
    while (names.count(name) != 0) {
        name = platform::FormatC("Connection %d.%d", source + 1, ++number);
    }
    list.SetName(n - 1, name);
}

// The events whose angle is measured between connections let go of connection k of the list; later
// connections move down one place (engine lock held).
void DetachConnectionFromEvents(SourceEngine& e, bool marker, int k)
{
    // Expects k to be the index before the removal and not negative. Run it once for each removal:
    // a second run would shift the later references again.
    for (int ev = 0; ev < e.GetEventCount(); ++ev) {
        if (e.GetEventTarget(ev) != kTargetConnectionAngle) {
            continue;
        }
        // Both arms are renumbered independently. With k = 1, an event between connections 1 and 3
        // ends up with -1 and 2.
        for (int arm = 0; arm < 2; ++arm) {
            const int c = marker ? (arm == 0 ? e.GetEventMarkerConnection1(ev) : e.GetEventMarkerConnection2(ev))
                                 : (arm == 0 ? e.GetEventLEDConnection1(ev) : e.GetEventLEDConnection2(ev));
            int now = c;
            if (c == k) {
                now = -1;
                // With an arm gone there is no angle left to measure, so the event's output is
                // reset together with the reference.
                e.ResetEventOutput(ev);
            } else if (c > k) {
                now = c - 1;
            } else {
                // Connections before k keep their index, and an arm already at -1 also lands here
                // and stays unset.
                continue;
            }
            if (marker) {
                arm == 0 ? e.SetEventMarkerConnection1(ev, now) : e.SetEventMarkerConnection2(ev, now);
            } else {
                arm == 0 ? e.SetEventLEDConnection1(ev, now) : e.SetEventLEDConnection2(ev, now);
            }
        }
    }
}

} // namespace

void CPropWndTracker::OnLedConnectionItemChanged(PropertyGridItem* item) { OnConnectionItemChanged(false, item); }

void CPropWndTracker::OnMarkerConnectionItemChanged(PropertyGridItem* item) { OnConnectionItemChanged(true, item); }

void CPropWndTracker::AddConnectionItems()
{
    RebuildConnectionRows(false);
    RebuildConnectionRows(true);
}

void CPropWndTracker::RemoveConnectionItems()
{
    for (bool marker : {false, true}) {
        PropertyGridItem* cat = Item(GroupOf(marker), GroupOf(marker));
        if (cat == nullptr) {
            continue;
        }
        // Keep the add/remove row (and "Show Connections"): only the connections' rows go.
        for (int k = 0;; ++k) {
            // The walk stops at the first index without a name row, so it relies on the rows being
            // numbered from 0 without gaps.
            PropertyGridItem* name = Item(GroupOf(marker), marker ? kMarkerConnName : kLedConnName, k);
            if (name == nullptr) {
                break;
            }
            name->SetHidden(true);
        }
        if (PropertyGridItem* b = Item(GroupOf(marker), marker ? kMarkerConnButtons : kLedConnButtons)) {
            // The row's value goes back to "0" and the selection to -1, which
            // RemoveSelectedConnection takes as nothing to remove.
            b->SetValue(QStringLiteral("0"));
        }
        (marker ? selectedMarkerConnection_ : selectedLedConnection_) = -1;
    }
}

// Copies colours and end points from the engine's list into rows that must already exist; names
// are not touched here. AddConnection therefore calls it after AddConnectionRows, for its own
// window and for those of the other sources.
void CPropWndTracker::UpdateConnectionItems(bool marker)
{
    CMrkConnect* list = ListOf(Engine(), marker);
    if (list == nullptr) {
        return;
    }
    const uint32_t g = GroupOf(marker);
    for (int k = 0; k < list->GetCount(); ++k) {
        uint8_t r = 0, gr = 0, b = 0;
        list->GetColor(k, r, gr, b);
        SetSwatch(g, marker ? kMarkerConnColor : kLedConnColor, r, gr, b, k);
        // Entry 1 stands for no point and point p is entry p + 2, so -1 gives 1 and point 0 gives
        // 2. OnConnectionItemChanged undoes this by subtracting 2, so both places must change
        // together.
        SetEnumItem(g, marker ? kMarkerConnFirst : kLedConnFirst, list->GetFirstPoint(k) < 0 ? 1 : list->GetFirstPoint(k) + 2, k);
        SetEnumItem(g, marker ? kMarkerConnSecond : kLedConnSecond,
                    list->GetSecondPoint(k) < 0 ? 1 : list->GetSecondPoint(k) + 2, k);
    }
}

void CPropWndTracker::OnConnectionItemChanged(bool marker, PropertyGridItem* item)
{
    const uint32_t code = ItemIdCode(item->GetID());
    const int k = static_cast<int>(ItemIdIndex(item->GetID()));
    const uint16_t block = marker ? kMarkerConnectionBlock : kLedConnectionBlock;
    CMrkConnect* list = ListOf(Engine(), marker);
    if (list == nullptr) {
        return;
    }
    // The button row belongs to no connection, so it is handled before the index check. With an
    // empty list no index passes that check, and the first connection could not be added.
    if (code == (marker ? kMarkerConnButtons : kLedConnButtons)) {
        auto* box = dynamic_cast<CKSTCustom3ButtonBoxItem*>(item);
        const int button = box != nullptr ? box->GetPressedButton() : -1;
        if (button == 1) {
            AddConnection(marker);
        } else if (button == 2) {
            RemoveSelectedConnection(marker);
        }
        return;
    }
    if (k < 0 || k >= list->GetCount()) {
        return;
    }
    if (code == (marker ? kMarkerConnName : kLedConnName)) {
        // A pasted text bypasses the editor's length limit.
        const std::string name = item->Value().left(kMaxConnectionName).toStdString();
        // Kept so that a refused edit can put the former name back into the row; the list itself
        // has not been changed at that point.
        const std::string old = list->GetName(k);
        const char* refusal = nullptr;
        if (name.empty()) {
            refusal = "Connection name can not be blank.";
        } else {
            for (int j = 0; j < list->GetCount(); ++j) {
                // Skipping j == k lets the user confirm a name unchanged without it counting as
                // its own duplicate.
                if (j != k && list->GetName(j) == name) {
                    refusal = "Connection name must be unique.";
                }
            }
        }
        if (refusal != nullptr) {
            Prompts().ShowMessage(refusal, PromptButtons::Ok, PromptIcon::Warning);
            item->SetValue(QString::fromStdString(old));
            item->InvalidateItem();
            return;
        }
        // The row takes the name as stored, which differs from the typed text when that was cut to
        // 50 characters.
        item->SetValue(QString::fromStdString(name));
        WithLock([&](SourceEngine&) { list->SetName(k, name); });
        RewriteBlock(block, source_, k);
        return;
    }
    if (code == (marker ? kMarkerConnColor : kLedConnColor)) {
        // ChooseColor shows the dialog, then runs this function under the engine lock. It returns
        // false on Cancel, and then the block is left alone.
        if (ChooseColor(item, [&](SourceEngine& e, uint8_t r, uint8_t g, uint8_t b) {
                list->SetColor(k, r, g, b);
                e.reprocess = true;
            })) {
            RewriteBlock(block, source_, k);
        }
        return;
    }
    const bool first = code == (marker ? kMarkerConnFirst : kLedConnFirst);
    if (!first && code != (marker ? kMarkerConnSecond : kLedConnSecond)) {
        return;
    }
    auto* e = dynamic_cast<CKSTCustomEnumItem*>(item);
    // Entry 1 becomes -1, no point, and entry 2 becomes point 0. An item that is not an enum
    // counts as entry 1.
    const int p = (e != nullptr ? e->GetEnum() : 1) - 2;
    const int q = first ? list->GetSecondPoint(k) : list->GetFirstPoint(k);
    // Two unset ends are allowed, hence the test for q >= 0. If the second end is point 2 and the
    // user picks entry 4 for the first, p is 2 as well: the message appears and the first end
    // becomes unset instead of returning to its former point.
    if (q >= 0 && p == q) {
        Prompts().ShowMessage("C984 Connection points must be different.", PromptButtons::Ok, PromptIcon::Warning);
        if (e != nullptr) {
            e->SetEnum(1);
        }
        WithLock([&](SourceEngine&) { first ? list->SetFirstPoint(k, -1) : list->SetSecondPoint(k, -1); });
        return;
    }
    WithLock([&](SourceEngine& en) {
        first ? list->SetFirstPoint(k, p) : list->SetSecondPoint(k, p);
        en.reprocess = true;
    });
    // Only a source that is allowed to track passes its end point on to the others.
    if (!IsTrackingSourceAllowed(source_)) {
        return;
    }
    for (int j = 0; j < SourceCount; ++j) {
        SourceEngine* other = EngineOf(j);
        CMrkConnect* theirs = ListOf(other, marker);
        // Lists can differ in length, so k is checked against the other list before its end points
        // are read. A source that already has this point is skipped without taking its lock.
        if (j == source_ || theirs == nullptr || !IsTrackingSourceAllowed(j) || k >= theirs->GetCount() ||
            (first ? theirs->GetFirstPoint(k) : theirs->GetSecondPoint(k)) == p) {
            continue;
        }
        {
            // This source's lock was released when WithLock returned, so the two engine locks are
            // not nested here and two windows cannot wait on each other.
            platform::ScopedLock lock(other->Lock());
            first ? theirs->SetFirstPoint(k, p) : theirs->SetSecondPoint(k, p);
            other->reprocess = true;
        }
        // A source may have no property window; its engine has the new point either way.
        if (CPropWndTracker* w = TrackerPropertyWindow(j)) {
            w->SetEnumItem(GroupOf(marker), code, p + 2, k);
        }
    }
    RewriteBlock(block, source_, k);
}

// The overlay settings are saved in one go, so this waits until the tracking sources have as many
// connections as source 0. With counts 3, 3 and 2 nothing is saved. Sources without a list, or not
// allowed to track, are not compared.
void CPropWndTracker::SaveIfConnectionCountsAgree(bool marker)
{
    CMrkConnect* first = ListOf(EngineOf(0), marker);
    if (first == nullptr || core_.Store() == nullptr) {
        return;
    }
    for (int j = 1; j < SourceCount; ++j) {
        CMrkConnect* theirs = ListOf(EngineOf(j), marker);
        if (theirs != nullptr && IsTrackingSourceAllowed(j) && theirs->GetCount() != first->GetCount()) {
            return;
        }
    }
    core_.Store()->SaveOverlaySettings();
}

void CPropWndTracker::AddConnection(bool marker)
{
    CMrkConnect* list = ListOf(Engine(), marker);
    if (list == nullptr) {
        return;
    }
    // Adding and naming share one lock, so code that takes the lock does not meet the new
    // connection before it has its name.
    WithLock([&](SourceEngine&) {
        list->AddConnection();
        NameNewConnection(*list, source_);
    });
    AddConnectionRows(marker, list->GetCount() - 1);
    UpdateConnectionItems(marker);
    if (!IsTrackingSourceAllowed(source_)) {
        return;
    }
    for (int j = 0; j < SourceCount; ++j) {
        SourceEngine* other = EngineOf(j);
        CMrkConnect* theirs = ListOf(other, marker);
        // A source whose count already equals the new one is left alone. When this list grows from
        // 2 to 3, a source with 2 gets a connection and one with 3 does not.
        if (j == source_ || theirs == nullptr || !IsTrackingSourceAllowed(j) || theirs->GetCount() == list->GetCount()) {
            continue;
        }
        {
            platform::ScopedLock lock(other->Lock());
            theirs->AddConnection();
            // The name carries the other source's own number: the third connection of source index
            // 1 becomes "Connection 2.3", not a copy of this source's name.
            NameNewConnection(*theirs, j);
        }
        if (CPropWndTracker* w = TrackerPropertyWindow(j)) {
            w->AddConnectionRows(marker, theirs->GetCount() - 1);
            w->UpdateConnectionItems(marker);
        }
    }
    SaveIfConnectionCountsAgree(marker);
}

void CPropWndTracker::RemoveSelectedConnection(bool marker)
{
    CMrkConnect* list = ListOf(Engine(), marker);
    int& selected = marker ? selectedMarkerConnection_ : selectedLedConnection_;
    // A copy, because selected refers to the field that is set to -1 below while k is still needed
    // for the other sources.
    const int k = selected;
    if (list == nullptr || k < 0 || k >= list->GetCount()) {
        return;
    }
    const bool view = VideoViewOpen(source_);
    WithLock([&](SourceEngine& e) {
        list->RemoveAt(k);
        // Must share the lock with RemoveAt. Between the two calls the events' indexes still
        // follow the old numbering and could mean a different connection or one past the end.
        DetachConnectionFromEvents(e, marker, k);
        if (view) {
            e.RedrawTrackLayer();
        }
        e.reprocess = true;
    });
    // Later connections take their new positions as the index of their rows' ids.
    RebuildConnectionRows(marker);
    selected = -1;
    if (!IsTrackingSourceAllowed(source_)) {
        return;
    }
    for (int j = 0; j < SourceCount; ++j) {
        SourceEngine* other = EngineOf(j);
        CMrkConnect* theirs = ListOf(other, marker);
        // The count was lowered above, so an equal count means the other source has no surplus
        // connection. When this list goes from 4 to 3, a source with 4 loses its connection k and
        // one with 3 keeps its own.
        if (j == source_ || theirs == nullptr || !IsTrackingSourceAllowed(j) || theirs->GetCount() == list->GetCount() ||
            k >= theirs->GetCount()) {
            continue;
        }
        const bool theirView = VideoViewOpen(j);
        {
            platform::ScopedLock lock(other->Lock());
            theirs->RemoveAt(k);
            if (theirView) {
                other->RedrawTrackLayer();
            }
            // The other source's events hold indexes into that source's own list, so they are
            // renumbered there under its lock.
            DetachConnectionFromEvents(*other, marker, k);
        }
        if (CPropWndTracker* w = TrackerPropertyWindow(j)) {
            w->RebuildConnectionRows(marker);
        }
    }
    SaveIfConnectionCountsAgree(marker);
}

} // namespace kst
