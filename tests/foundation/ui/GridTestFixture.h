#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QTreeWidget>

#include <vector>

#include "foundation/ui/PropertyGrid.h"

// A shown grid that records every value-changed notification it sends.
class GridTest : public ::testing::Test {
protected:
    void SetUp() override {
        grid.resize(420, 500);
        grid.Tree()->header()->resizeSection(0, 160);
        QObject::connect(&grid, &kst::PropertyGrid::ValueChanged, [this](kst::PropertyGridItem* item) { sent.push_back(item); });
        grid.show();
        category = grid.AddCategory(QStringLiteral("General"));
    }
    // Lets the grid lay out its in-place windows, as the event loop would.
    void Settle() {
        QApplication::processEvents();
        grid.LayoutInplaceWindows();
    }
    template <class T>
    T* Add(std::unique_ptr<T> item, uint32_t id) {
        T* raw = category->AddChildItem(std::move(item));
        raw->SetID(id);
        Settle();
        return raw;
    }

    kst::PropertyGrid grid;
    kst::PropertyGridItem* category = nullptr;
    std::vector<kst::PropertyGridItem*> sent;
};
