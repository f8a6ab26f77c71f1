// The standard pictures the program shows read their files only at the sizes painted, and
// paint pixel for pixel what the style's own icon paints: at every size, in every mode and
// state, on a plain screen and a high-density one.
#include "platform/widgets/DBEditors.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <gtest/gtest.h>

namespace {
// Draws through QIcon::paint into an off-screen image, so the test covers the painting path as
// well as the pixmaps that QIcon::pixmap hands out.
QImage painted(const QIcon& icon, QSize size, qreal dpr, QIcon::Mode mode, QIcon::State state)
{
    // The buffer is in device pixels: 16x16 at ratio 2.0 gives 32x32. For QSize(0, 0) the image is
    // null, so both icons yield equal null images.
    QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, the painter works in logical units, so the unscaled rectangle below
    // covers the whole buffer.
    image.setDevicePixelRatio(dpr);
    // A new QImage holds uninitialised pixels; without this fill, the parts an icon leaves bare
    // could differ between two images.
    image.fill(Qt::transparent);
    QPainter p(&image);
    icon.paint(&p, QRect(QPoint(0, 0), size), Qt::AlignCenter, mode, state);
    return image;
}
} // namespace

TEST(StandardIcons, EachPicturePaintsWhatTheStylesOwnIconPaints)
{
    QStyle* style = QApplication::style();
    const QStyle::StandardPixmap icons[] = {
        QStyle::SP_FileIcon, QStyle::SP_DialogOpenButton, QStyle::SP_DialogCloseButton, QStyle::SP_ComputerIcon,
        QStyle::SP_FileDialogDetailedView, QStyle::SP_DirHomeIcon, QStyle::SP_BrowserReload,
        QStyle::SP_FileDialogInfoView, QStyle::SP_FileDialogListView, QStyle::SP_FileDialogContentsView,
        QStyle::SP_MessageBoxInformation};
    // Includes an empty size, an odd one (33) and one that isn't square (24x40).
    const QSize sizes[] = {QSize(0, 0), QSize(12, 12), QSize(16, 16), QSize(20, 20), QSize(24, 24), QSize(32, 32),
                           QSize(33, 33), QSize(48, 48), QSize(24, 40), QSize(64, 64), QSize(128, 128), QSize(200, 200)};
    for (QStyle::StandardPixmap sp : icons) {
        // Fresh icons each time: sizes asked for in this order and in the reverse order.
        for (bool reverse : {false, true}) {
            const QIcon mine = StandardIconAsPainted(style, sp);
            const QIcon theirs = style->standardIcon(sp);
            EXPECT_EQ(mine.isNull(), theirs.isNull()) << sp;
            // Compared before any pixmap is requested from either icon in this pass.
            for (QIcon::State state : {QIcon::Off, QIcon::On})
                for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected})
                    EXPECT_EQ(mine.availableSizes(mode, state), theirs.availableSizes(mode, state)) << sp;
            for (int k = 0; k < int(std::size(sizes)); ++k) {
                // With 12 sizes, the reverse pass maps k = 0 to index 11, starting at 200x200.
                const QSize size = sizes[reverse ? std::size(sizes) - 1 - k : k];
                for (qreal dpr : {1.0, 2.0})
                    for (QIcon::State state : {QIcon::Off, QIcon::On})
                        for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
                            const QPixmap a = mine.pixmap(size, dpr, mode, state);
                            const QPixmap b = theirs.pixmap(size, dpr, mode, state);
                            // A size mismatch ends the whole test here; the EXPECT checks record a
                            // failure and carry on.
                            ASSERT_EQ(a.size(), b.size()) << sp << " " << size.width() << "x" << size.height() << " @" << dpr;
                            // Checked separately because QImage equality ignores the device pixel
                            // ratio.
                            EXPECT_EQ(a.devicePixelRatio(), b.devicePixelRatio()) << sp;
                            EXPECT_EQ(a.toImage(), b.toImage()) << sp << " " << size.width() << " @" << dpr << " m" << mode;
                            EXPECT_EQ(painted(mine, size, dpr, mode, state), painted(theirs, size, dpr, mode, state))
                                << sp << " " << size.width() << " @" << dpr << " m" << mode;
                        }
                // Uses the default mode and state, Normal and Off, so once per size is enough.
                EXPECT_EQ(mine.actualSize(size), theirs.actualSize(size)) << sp << " " << size.width();
            }
        }
    }
}
