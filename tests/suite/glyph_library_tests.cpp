/*
 * Checks the numbered picture library: LoadBmp fills a TBitmap with the picture for an id, made up
 * of square images laid side by side, whose bottom-left pixel gives the transparent colour. The
 * fixture creates one QGuiApplication for the whole suite unless one already exists. One test
 * looks at the strip layout and the transparent key, one compares the enabled and disabled images,
 * and one checks that unknown ids and a null bitmap are refused.
 */
#include "Graphics.h"
#include "TvResD5.h"

#include <QGuiApplication>
#include <QImage>
#include <gtest/gtest.h>

namespace {

class GlyphLibraryTest : public testing::Test {
protected:
    // argc and argv are static because QGuiApplication keeps referring to them for as long as it
    // lives.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "glyph-tests";
        static char* argv[] = {name, nullptr};
        if (QGuiApplication::instance() == nullptr)
            app_ = new QGuiApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        // app_ stays null if another application object already existed, and deleting null does
        // nothing.
        delete app_;
        app_ = nullptr;
    }

    static inline QGuiApplication* app_ = nullptr;
};

TEST_F(GlyphLibraryTest, ServesEveryPictureTheFormsNameAsSquareStrips) {
    struct Case {
        int id;
        int images;
    };
    // lookup, date picker, delete-all (with its disabled image), delete-one, users,
    // footer/sign-off, tree, and the scheme panel's image lists
    const Case cases[] = {{8, 1},  {9, 1},   {4, 2},   {47, 1},  {39, 1},  {81, 1},
                          {84, 1}, {101, 1}, {105, 1}, {111, 1}, {115, 1}, {1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        TBitmap bitmap;
        ASSERT_TRUE(LoadBmp(&bitmap, c.id));
        ASSERT_GT(bitmap.Height(), 0);
        // A strip of n square images is n times as wide as it is high; id 4 has two images, so its
        // width is twice its height.
        EXPECT_EQ(bitmap.Width(), bitmap.Height() * c.images);
        EXPECT_LE(c.id, GetMaxBmpID());

        // The corner names the transparent colour, and the picture is not all background.
        const QImage& image = bitmap.Image();
        const QRgb key = image.pixel(0, image.height() - 1);
        EXPECT_EQ(bitmap.TransparentColor(), QColorToColor(QColor(key)));
        int drawn = 0;
        for (int y = 0; y < image.height(); ++y) {
            // x stops at the height, so only the first square is counted, and more than a tenth of
            // its pixels must differ from the key.
            for (int x = 0; x < image.height(); ++x)
                drawn += image.pixel(x, y) != key ? 1 : 0;
        }
        EXPECT_GT(drawn, image.height() * image.height() / 10);
    }
}

TEST_F(GlyphLibraryTest, DisabledImageDiffersFromTheEnabledOne) {
    TBitmap bitmap;
    ASSERT_TRUE(LoadBmp(&bitmap, 4));
    const QImage& image = bitmap.Image();
    const int size = image.height();
    // The first square is the enabled image and the second one is the disabled image.
    EXPECT_NE(image.copy(0, 0, size, size), image.copy(size, 0, size, size));
}

TEST_F(GlyphLibraryTest, RefusesNumbersItDoesNotHold) {
    TBitmap bitmap;
    // After each failed load the bitmap is left empty.
    for (int id : {0, -1, 11, GetMaxBmpID() + 1}) {
        EXPECT_FALSE(LoadBmp(&bitmap, id)) << id;
        EXPECT_TRUE(bitmap.Empty()) << id;
    }
    EXPECT_FALSE(LoadBmp(nullptr, 8));
}

} // namespace
