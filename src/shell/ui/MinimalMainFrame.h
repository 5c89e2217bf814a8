#pragma once
#include "foundation/ui/CMorvMainFrame.h"

namespace kst {

// The program's frame until the application's own one exists: the empty view, the Messages pane
// and the frame's layout, theme and tools commands.
class MinimalMainFrame : public CMorvMainFrame {
public:
    static constexpr int kCmdMessages = 46063;

    explicit MinimalMainFrame(const QString& configFolder = QString());
    void CreateDefaultPanes(int flag) override;
    std::unique_ptr<CMorvPane> CreatePane(int typeId, uint32_t dockId) override;
    int OnCreateCommandBars() override;
    // The Messages command: brings the pane to the front, or opens a new one.
    void ShowMessagesPane();
};

} // namespace kst
