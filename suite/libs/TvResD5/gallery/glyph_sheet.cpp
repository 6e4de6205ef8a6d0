// glyph-sheet: every picture of the glyph library on one contact sheet, each at its own size
// and enlarged twice, with its number, to look at.
//   glyph-sheet FILE.png   renders the sheet offscreen to a PNG and exits
#include "Graphics.h"
#include "TvResD5.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace {
constexpr int kCell = 80;
constexpr int kColumns = 12;

QImage ContactSheet() {
    std::vector<std::pair<int, QPixmap>> glyphs;
    for (int id = 1; id <= GetMaxBmpID(); ++id) {
        TBitmap bitmap;
        if (LoadBmp(&bitmap, id))
            glyphs.emplace_back(id, bitmap.ToPixmap(true));
    }
    const int rows = std::max<int>(1, (static_cast<int>(glyphs.size()) + kColumns - 1) / kColumns);
    QImage sheet(kCell * kColumns, kCell * rows, QImage::Format_RGB32);
    sheet.fill(QColor(240, 240, 240));
    QPainter painter(&sheet);
    int cell = 0;
    for (const auto& [id, pixmap] : glyphs) {
        const int x = (cell % kColumns) * kCell;
        const int y = (cell / kColumns) * kCell;
        painter.drawPixmap(x + 4, y + 4, pixmap);
        painter.drawPixmap(QRect(x + 4, y + 28, pixmap.width() * 2, pixmap.height() * 2), pixmap);
        painter.drawText(x + 30, y + 16, QString::number(id));
        ++cell;
    }
    return sheet;
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE.png\n", argv[0]);
        return 2;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (!ContactSheet().save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s\n", argv[1]);
    return 0;
}
