#pragma once
#include "foundation/ui/GridView.h"

namespace kst {

class KST_BasicDescr;

// The experiment descriptors of the new-experiment dialog: Descriptor, Value, Type. The dialog
// that owns it sets its hooks.
class UGExperDescriptGrid final : public GridView {
    Q_OBJECT
public:
    explicit UGExperDescriptGrid(QWidget* parent = nullptr);
    // Appends the descriptor's row, makes it current and starts editing its name; its index.
    int AddDescriptorRow(const KST_BasicDescr& d);
};

} // namespace kst
