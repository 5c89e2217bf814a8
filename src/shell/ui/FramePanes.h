#pragma once
#include <functional>
#include <memory>

#include "foundation/ui/CMorvPane.h"

namespace kst {

// A registered pane whose subsystem has not brought its window yet: its caption and an empty
// child, so layouts, commands and check marks already work with it.
class EmptyFramePane final : public CMorvPane {
public:
    explicit EmptyFramePane(int id);
    QString GetTitle() const override { return title_; }
    QSize GetDefaultSize() const override { return QSize(350, 300); }
    QWidget* CreateChild(QWidget* parent) override;

private:
    QString title_;
};

// The pane classes by pane id. Every id of the frame's pane tables is registered (with an empty
// pane until its subsystem registers its own); a subsystem that brings a pane registers its
// factory once at start, before the frame creates its panes.
class FramePaneRegistry {
public:
    using Factory = std::function<std::unique_ptr<CMorvPane>(int id)>;
    static void Register(int id, Factory factory);
    // The pane of id, or null for an id that names no pane.
    static std::unique_ptr<CMorvPane> Create(int id);
    static bool Knows(int id);
};

// The title of a pane: its View-menu caption without the accelerator, "Source N" added for a
// per-source pane.
QString FramePaneTitle(int id);

} // namespace kst
