// The background image dialog: its face with and without an image, scaling on resize, placement.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QStyle>

#include <cstdint>
#include <vector>

#include "views/CShowBgrImageDialog.h"

namespace kst {
namespace {

// Judges the dialog by the pixels it paints and by the header and buffer it exposes. Face resizes
// the dialog, lets the event loop deliver the resize, then grabs the widget as RGB32, so colours
// compare exactly and alpha plays no part. An image is given in two steps: SetImage takes the byte
// count and the size, after which the header and buffer can be read, then CopyTopDownRows fills in
// the pixels. Where SetImage has described no image, the face stays plain grey. The last test
// checks the placement arithmetic, then the same numbers on a dialog that is really shown.
QImage Face(CShowBgrImageDialog& d, QSize client)
{
    d.resize(client);
    QApplication::processEvents();
    return d.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A 2 x 2 image given top-down: red, green / blue, white (4 bytes per pixel: blue, green, red, 0).
std::vector<uint8_t> FourColours()
{
    return {0, 0, 255, 0, 0, 255, 0, 0, //
            255, 0, 0, 0, 255, 255, 255, 0};
}

TEST(BackgroundImageDialogTest, WithoutAnImageTheFaceIsGreyWithItsNotice)
{
    CShowBgrImageDialog d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Background Image"));
    EXPECT_FALSE(d.HasImage());
    const QImage face = Face(d, QSize(400, 300));
    EXPECT_EQ(face.pixelColor(3, 3), QColor(128, 128, 128));
    EXPECT_EQ(face.pixelColor(396, 296), QColor(128, 128, 128));
    // The light grey notice sits on one line around the middle.
    int lightTop = 300, lightBottom = -1, light = 0;
    // The start values lie outside the picture's rows, so the first light pixel replaces both of
    // them. If none is found, the count stays 0 and the check for more than 20 fails.
    for (int y = 0; y < face.height(); ++y) {
        for (int x = 0; x < face.width(); ++x) {
            if (face.pixelColor(x, y) == QColor(192, 192, 192)) {
                ++light;
                lightTop = std::min(lightTop, y);
                lightBottom = std::max(lightBottom, y);
            }
        }
    }
    EXPECT_GT(light, 20);
    EXPECT_LT(lightBottom - lightTop, 40);
    // The middle of the light rows must be within 12 pixels of 150, half the face's height of 300.
    EXPECT_LT(std::abs((lightTop + lightBottom) / 2 - 150), 12);
}

TEST(BackgroundImageDialogTest, TheImageIsDescribedBottomUpAndStretchedOverTheClientAreaAtEverySize)
{
    CShowBgrImageDialog d;
    const std::vector<uint8_t> rows = FourColours();
    d.SetImage(rows.size(), 2, 2);
    ASSERT_TRUE(d.HasImage());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(d.Pixels()) % 16, 0u);
    const BgrBitmapHeader& h = d.Header();
    EXPECT_EQ(h.size, 40u);
    EXPECT_EQ(h.width, 2);
    EXPECT_EQ(h.height, 2);
    EXPECT_EQ(h.planes, 1);
    EXPECT_EQ(h.bitCount, 32);
    EXPECT_EQ(h.compression, 0u);
    EXPECT_EQ(h.sizeImage + h.clrUsed + h.clrImportant, 0u);
    EXPECT_EQ(h.xPelsPerMeter + h.yPelsPerMeter, 0);
    // The stride is 8 bytes: 2 pixels of 4 bytes. Stored in the given order, the buffer would
    // begin with the red pixel, whose blue byte is 0; reversed, it begins with the blue pixel, so
    // byte 0 is 255.
    d.CopyTopDownRows(rows.data(), 8);
    EXPECT_EQ(d.Pixels()[0], 255) << "the bottom row (blue, white) comes first";
    // Each quadrant of the client area shows one pixel, at two sizes.
    for (const QSize s : {QSize(200, 100), QSize(80, 60)}) {
        const QImage face = Face(d, s);
        const int w = s.width(), ht = s.height();
        // The sample points are quadrant centres, for example (50, 25) and (150, 75) at 200 x 100,
        // well away from the seams between the stretched pixels.
        EXPECT_EQ(face.pixelColor(w / 4, ht / 4), QColor(255, 0, 0)) << w;
        EXPECT_EQ(face.pixelColor(3 * w / 4, ht / 4), QColor(0, 255, 0)) << w;
        EXPECT_EQ(face.pixelColor(w / 4, 3 * ht / 4), QColor(0, 0, 255)) << w;
        EXPECT_EQ(face.pixelColor(3 * w / 4, 3 * ht / 4), QColor(255, 255, 255)) << w;
        // The very last pixel is white too, so the stretch leaves no uncovered edge.
        EXPECT_EQ(face.pixelColor(w - 1, ht - 1), QColor(255, 255, 255)) << w;
    }
}

TEST(BackgroundImageDialogTest, SizesThatDescribeNoImageLeaveTheGreyFace)
{
    struct Case {
        size_t bytes;
        int width, height;
    };
    // Each case breaks one condition and keeps the others valid: no bytes, a zero width, a
    // negative height.
    for (const Case c : {Case{0, 2, 2}, Case{16, 0, 2}, Case{16, 2, -1}}) {
        CShowBgrImageDialog d;
        d.SetImage(c.bytes, c.width, c.height);
        EXPECT_FALSE(d.HasImage()) << c.bytes << " " << c.width << "x" << c.height;
        EXPECT_EQ(Face(d, QSize(60, 40)).pixelColor(2, 2), QColor(128, 128, 128));
    }
}

TEST(BackgroundImageDialogTest, ItOpensAtTheFrameCornerWithHalfTheScreenWidthAndAFourByThreeClientArea)
{
    // Half of 1920 is 960, and 960 * 0.75 is 720. The rectangle's height also includes the top
    // offset, giving 743 here.
    EXPECT_EQ(CShowBgrImageDialog::InitialPlacement(4, 23, 1920), QRect(4, 23, 960, 23 + 720));
    // Fractions are cut off: 683 * 0.75 is 512.25, which becomes 512.
    EXPECT_EQ(CShowBgrImageDialog::InitialPlacement(8, 30, 1366), QRect(8, 30, 683, 30 + 512));
    CShowBgrImageDialog d;
    d.show();
    QApplication::processEvents();
    const int s = d.screen()->geometry().width();
    EXPECT_EQ(d.width(), static_cast<int>(s * 0.5));
    // The width is truncated before it is multiplied by 0.75, and the shown height has no top
    // offset added, unlike the height of the InitialPlacement rectangle.
    EXPECT_EQ(d.height(), static_cast<int>(static_cast<int>(s * 0.5) * 0.75));
    EXPECT_EQ(d.pos(), QPoint(d.style()->pixelMetric(QStyle::PM_DefaultFrameWidth),
                              d.style()->pixelMetric(QStyle::PM_TitleBarHeight)));
    d.hide();
}

} // namespace
} // namespace kst
