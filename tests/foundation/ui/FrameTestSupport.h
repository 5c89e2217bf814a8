/*
 * Gives frame tests a live main window on a temporary folder of their own. SetUp makes the folder
 * before the frame, because the frame receives its path on construction. TestFrame stands in for
 * the program's factories: it counts calls for default panes and tools, and builds panes by type
 * when a layout asks for them. TestPane keeps the sender and hint of each update for later checks.
 */
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "foundation/ui/CMessagesPane.h"
#include "foundation/ui/CMorvMainFrame.h"
#include "support/ScriptedUserPrompts.h"

namespace kst::test {

// A pane of any title, type and size that records the updates it receives.
class TestPane : public CMorvPane {
public:
    TestPane(QString title, int type, QSize size = QSize(400, 400), uint32_t toolbar = 0)
        : CMorvPane(type), title_(std::move(title)), size_(size) {
        // A toolbar id of 0 leaves the pane with neither toolbar nor options.
        if (toolbar) {
            SetToolbar(toolbar, title_ + QStringLiteral(" Toolbar"));
            SetOptions(std::make_unique<CMorvPane::Options>());
        }
    }
    QString GetTitle() const override { return title_; }
    QSize GetDefaultSize() const override { return size_; }
    QWidget* CreateChild(QWidget* parent) override { return new QLabel(title_, parent); }
    void OnUpdate(CMorvPane* sender, int hint, intptr_t) override { updates.push_back({sender, hint}); }
    std::vector<std::pair<CMorvPane*, int>> updates;

private:
    QString title_;
    QSize size_;
};

// A frame whose default set is a Messages pane and whose known pane types are 46063 and 900…999.
class TestFrame : public CMorvMainFrame {
public:
    explicit TestFrame(const QString& folder) : CMorvMainFrame(128, folder) {
        // With both switches off, a test decides itself when a layout is read or written.
        SetLoadLayoutOnCreate(false);
        SetSaveLayoutOnExit(false);
    }
    void CreateDefaultPanes(int) override {
        ++defaultPanesCreated;
        AttachPane(std::make_unique<CMessagesPane>(true), 3);
    }
    std::unique_ptr<CMorvPane> CreatePane(int type, uint32_t) override {
        if (type == CMessagesPane::kTypeId) return std::make_unique<CMessagesPane>(true);
        if (type >= 900 && type < 1000) return std::make_unique<TestPane>(QStringLiteral("Pane %1").arg(type), type);
        // The null return is how tests provoke a layout that names an unknown pane type.
        return nullptr;
    }
    void CreateDefaultTools() override { ++defaultToolsCreated; }
    int defaultPanesCreated = 0;
    int defaultToolsCreated = 0;
};

// A temporary configuration folder, prompts that answer from scripts, and a created frame.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep tests running in parallel out of each other's folders.
        root = std::filesystem::temp_directory_path() /
               ("kst_frame_" + std::to_string(getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(root / "config");
        // The trailing slash matters, as file names are appended directly.
        folder = QString::fromStdString((root / "config").string()) + QStringLiteral("/");
        frame = std::make_unique<TestFrame>(folder);
        frame->Create();
        frame->resize(1000, 800);
        frame->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        // The frame goes before its folder is removed.
        frame.reset();
        QApplication::processEvents();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::filesystem::path root;
    QString folder;
    ScriptedUserPrompts prompts;
    // Declared after prompts, which it refers to, so it is destroyed first.
    ScopedPrompts scoped{prompts};
    std::unique_ptr<TestFrame> frame;
};

} // namespace kst::test
