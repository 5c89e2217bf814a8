/*
 * Renders the main frame off screen and saves the picture for people to judge. A pane fills its
 * grid with rows of many kinds, the test docks it beside other panes, lets Qt work through the
 * layout, and grabs the frame. The checks cover only the number of panes, a non-empty image and a
 * successful save, so a wrong look does not fail the test. The frame lives in an inner block, so
 * it is gone before its data folder is deleted.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>

#include <filesystem>

#include "foundation/ui/CKSTCustomSliderItem.h"
#include "foundation/ui/CMorvGridPane.h"
#include "foundation/ui/FrameTestSupport.h"

using namespace kst;

namespace {

// A property pane with a row of every kind.
class EveryItemPane : public CMorvGridPane {
public:
    // 914 is the pane's id; the test looks the pane up again with FindPane(914), so the two
    // numbers must agree.
    EveryItemPane() : CMorvGridPane(914) {}
    QString GetTitle() const override { return QStringLiteral("Global Settings"); }
    QSize GetDefaultSize() const override { return QSize(380, 560); }

protected:
    // Each AddChildItem takes ownership of the new row and hands back a plain pointer to it, which
    // is used here only to set the row up.
    void FillGrid(PropertyGrid& grid) override {
        PropertyGridItem* general = grid.AddCategory(QStringLiteral("General"));
        auto* text = general->AddChildItem(std::make_unique<CKSTCustomGridItem>(QStringLiteral("Experiment name")));
        text->SetValue(QStringLiteral("Open field, day 3"));
        text->SetDescription(QStringLiteral("A free text row."));
        auto* masked = general->AddChildItem(std::make_unique<CKSTCustomGridItem>(QStringLiteral("Start time")));
        // The value below has the mask's shape, with digits where the mask has 0 and colons in the
        // same places.
        masked->SetMask(QStringLiteral("00:00:00"), QStringLiteral("__:__:__"));
        masked->SetValue(QStringLiteral("08:30:00"));
        auto* choice = general->AddChildItem(std::make_unique<CKSTCustomEnumItem>(QStringLiteral("Tracking mode"), 2));
        choice->AddConstraint(QStringLiteral("None"), 0);
        choice->AddConstraint(QStringLiteral("Object contour"), 1);
        choice->AddConstraint(QStringLiteral("LEDs"), 2);
        auto* check = general->AddChildItem(std::make_unique<CKSTCustomCheckBoxItem>(QStringLiteral("Record video")));
        check->SetCheck(true);
        auto* readOnly = general->AddChildItem(std::make_unique<CKSTCustomGridItem>(QStringLiteral("Frame size")));
        readOnly->SetValue(QStringLiteral("640 x 480"));
        readOnly->SetReadOnly(true);
        auto* coloured = general->AddChildItem(std::make_unique<CKSTCustomGridItem>(QStringLiteral("Status")));
        coloured->SetValue(QStringLiteral("Camera lost"));
        coloured->SetTextColor(QColor(180, 0, 0));
        coloured->SetBackColor(QColor(255, 240, 200));

        PropertyGridItem* colours = grid.AddCategory(QStringLiteral("Colours"));
        auto* swatch = colours->AddChildItem(std::make_unique<CKSTCustomColorCheckBoxItem>(QStringLiteral("Red LED")));
        swatch->SetColor(230, 40, 40);
        swatch->SetColorText(QStringLiteral("LED 1"));
        auto* indented = colours->AddChildItem(std::make_unique<CKSTCustomColorCheckBoxItem>(QStringLiteral("Arena")));
        // The same item class as the row above, now without its check box and with the swatch
        // indented, so the picture shows both forms.
        indented->ShowCheckBox(false);
        indented->SetSwatchIndent(true);
        indented->SetColor(40, 160, 60);
        auto* button = colours->AddChildItem(std::make_unique<CKSTCustomColorCheckBoxButtonItem>(QStringLiteral("Marker")));
        button->SetColor(50, 90, 220);
        button->ShowButton(true);
        button->SetButtonOption(true);
        button->SetButtonTip(QStringLiteral("Pick from the video"));
        button->SetButtonIcon(QApplication::style()->standardIcon(QStyle::SP_ArrowRight));
        auto* three = colours->AddChildItem(std::make_unique<CKSTCustom3ButtonBoxItem>(QStringLiteral("Zone")));
        three->SetValue(QStringLiteral("Zone 1"));
        // Buttons are numbered from 1: the first gets the new folder icon, the second the save
        // icon and the third the trash icon.
        for (int k = 1; k <= 3; ++k) {
            three->SetButtonIcon(k, QApplication::style()->standardIcon(k == 1 ? QStyle::SP_FileDialogNewFolder
                                                                                : k == 2 ? QStyle::SP_DialogSaveButton
                                                                                         : QStyle::SP_TrashIcon));
        }

        PropertyGridItem* numbers = grid.AddCategory(QStringLiteral("Numbers"));
        auto* slider = numbers->AddChildItem(std::make_unique<CKSTCustomSliderItem>(QStringLiteral("Threshold"), 0.0f, 255.0f, false));
        // The positions match the value range of 0 to 255 one to one, so 128 sits at position 128.
        slider->SetSliderRange(0, 255);
        slider->SetValue(128);
        auto* logSlider = numbers->AddChildItem(std::make_unique<CKSTCustomSliderItem>(QStringLiteral("Gain"), 1.0f, 1000.0f, true));
        // On a log scale from 1 to 1000, 100 is two of the three decades, about two thirds of the
        // way along instead of a tenth.
        logSlider->SetValue(100);
        auto* step = numbers->AddChildItem(std::make_unique<CKSTCustomFloatValueSliderItem>(QStringLiteral("Smoothing")));
        step->SetValue(0.3f);
        auto* shutter = numbers->AddChildItem(std::make_unique<CKSTCustomShutterSliderItem>(QStringLiteral("Shutter (ms)")));
        // The maximum decides how far the shutter slider reaches; the value 10 lies below it.
        shutter->SetMaxValue(33);
        shutter->SetValue(10);
        // The numbers are minimum 0, maximum 100, at most 8 typed characters and 2 decimals; the
        // value below is already written with two decimals.
        auto* number = numbers->AddChildItem(std::make_unique<CKSTCustomEditFloatGridItem>(QStringLiteral("Pixels per cm"), 0, 100, 8, 2));
        number->SetValue(QStringLiteral("12.50"));
        // A slider control exists only while its row is selected, so without this the picture
        // would show no slider at all.
        grid.SelectItem(slider);
    }
};

TEST(ScreenshotTest, MainFrameWithThreeDockedPanesRenders) {
    // The process id in the name keeps test programs running at the same time out of each other's
    // folder.
    const auto folder = std::filesystem::temp_directory_path() / ("kst_shot_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    test::ScriptedUserPrompts prompts;
    test::ScopedPrompts scoped(prompts);
    {
        test::TestFrame frame(QString::fromStdString(folder.string()));
        frame.Create();
        frame.resize(1280, 800);
        frame.show();
        KST_LOG(0, "C108", "Screenshot frame ready");
        frame.CreateDefaultPanes(1);
        frame.AttachPane(std::make_unique<EveryItemPane>(), 0);
        frame.AttachPane(std::make_unique<test::TestPane>(QStringLiteral("Event Statistics"), 913, QSize(300, 400)), 1);
        // Handling one round of show, dock and resize events can post further ones, so several
        // rounds are run. After each, the controls inside the grid are placed again to follow
        // their rows. The checks skip the round if the pane is not found or has no grid.
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            if (auto* pane = dynamic_cast<CMorvGridPane*>(frame.FindPane(914)); pane && pane->Grid()) pane->Grid()->LayoutInplaceWindows();
        }
        // Two panes are attached above, so the third is the one from CreateDefaultPanes(1).
        EXPECT_EQ(frame.PaneCount(), 3);
        const QImage image = frame.grab().toImage();
        ASSERT_FALSE(image.isNull());
        // Beside the test program, in the build folder, for people to look at.
        const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
        // QImage::save does not create folders and would return false if this one were absent; an
        // existing folder is no error here.
        std::filesystem::create_directories(dir.toStdString());
        EXPECT_TRUE(image.save(dir + QStringLiteral("/main_frame.png")));
    }
    std::error_code ec;
    // With the error code a failed removal does not throw, so a leftover folder cannot fail the
    // test.
    std::filesystem::remove_all(folder, ec);
}

} // namespace
