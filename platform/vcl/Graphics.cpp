/*
 * Implements the colour, font, pen, brush, canvas and bitmap types on top of Qt. Colours are
 * 32-bit values that ColorToRGB resolves through a fixed system palette before ColorToQColor hands
 * them to Qt, and names and numbers convert both ways through the colour type info. TFont caches a
 * QFont built from its fields and a face mapping, and each setter that changes a value clears that
 * cache and raises OnChange. TCanvas rebuilds Qt pens, brushes and fonts from its own objects on
 * each call and draws through Paint, either on a lent QPainter or on a QImage it points at.
 * TBitmap owns an RGB32 image and a canvas aimed at it, and ToPixmap keys out its transparent
 * colour when the bitmap is drawn.
 */
#include "Graphics.h"

#include "NumText.h"
#include "TypInfo.h"

#include <QColor>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <cmath>

// ---------------------------------------------------------------------------------------
// Colours

namespace {

// A light, classic desktop scheme; fixed so pictures and tests do not depend on the theme.
constexpr TColor kSystemRGB[] = {
    RGB(200, 200, 200), // scroll bar
    RGB(0, 78, 152),    // background
    RGB(153, 180, 209), // active caption
    RGB(191, 205, 219), // inactive caption
    RGB(240, 240, 240), // menu
    RGB(255, 255, 255), // window
    RGB(100, 100, 100), // window frame
    RGB(0, 0, 0),       // menu text
    RGB(0, 0, 0),       // window text
    RGB(0, 0, 0),       // caption text
    RGB(180, 180, 180), // active border
    RGB(244, 247, 252), // inactive border
    RGB(171, 171, 171), // app workspace
    RGB(0, 120, 215),   // highlight
    RGB(255, 255, 255), // highlight text
    RGB(240, 240, 240), // button face
    RGB(160, 160, 160), // button shadow
    RGB(109, 109, 109), // gray text
    RGB(0, 0, 0),       // button text
    RGB(0, 0, 0),       // inactive caption text
    RGB(255, 255, 255), // button highlight
    RGB(105, 105, 105), // 3D dark shadow
    RGB(227, 227, 227), // 3D light
    RGB(0, 0, 0),       // info text
    RGB(255, 255, 225), // info background
};

// Pairs each colour name with its value for TypeInfoColor, and the function-local static is built
// on the first call only. System colours appear by their SysColor values, so clBtnFace maps to
// 0x8000000F, not to its RGB.
const std::vector<std::pair<std::string, std::int64_t>>& ColorIdents() {
    static const std::vector<std::pair<std::string, std::int64_t>> idents = {
        {"clBlack", clBlack},
        {"clMaroon", clMaroon},
        {"clGreen", clGreen},
        {"clOlive", clOlive},
        {"clNavy", clNavy},
        {"clPurple", clPurple},
        {"clTeal", clTeal},
        {"clGray", clGray},
        {"clSilver", clSilver},
        {"clRed", clRed},
        {"clLime", clLime},
        {"clYellow", clYellow},
        {"clBlue", clBlue},
        {"clFuchsia", clFuchsia},
        {"clAqua", clAqua},
        {"clWhite", clWhite},
        {"clMoneyGreen", clMoneyGreen},
        {"clSkyBlue", clSkyBlue},
        {"clCream", clCream},
        {"clMedGray", clMedGray},
        {"clScrollBar", clScrollBar},
        {"clBackground", clBackground},
        {"clActiveCaption", clActiveCaption},
        {"clInactiveCaption", clInactiveCaption},
        {"clMenu", clMenu},
        {"clWindow", clWindow},
        {"clWindowFrame", clWindowFrame},
        {"clMenuText", clMenuText},
        {"clWindowText", clWindowText},
        {"clCaptionText", clCaptionText},
        {"clActiveBorder", clActiveBorder},
        {"clInactiveBorder", clInactiveBorder},
        {"clAppWorkSpace", clAppWorkSpace},
        {"clHighlight", clHighlight},
        {"clHighlightText", clHighlightText},
        {"clBtnFace", clBtnFace},
        {"clBtnShadow", clBtnShadow},
        {"clGrayText", clGrayText},
        {"clBtnText", clBtnText},
        {"clInactiveCaptionText", clInactiveCaptionText},
        {"clBtnHighlight", clBtnHighlight},
        {"cl3DDkShadow", cl3DDkShadow},
        {"cl3DLight", cl3DLight},
        {"clInfoText", clInfoText},
        {"clInfoBk", clInfoBk},
        {"clNone", clNone},
        {"clDefault", clDefault},
    };
    return idents;
}

} // namespace

// Builds the TColor type info once, as an integer kind that carries the named colours, so the
// generic IntToIdent and IdentToInt can convert in both directions.
const TTypeInfo& TypeInfoColor() {
    static const TTypeInfo t = [] {
        TTypeInfo info;
        info.Name = "TColor";
        info.Kind = tkInteger;
        info.Idents = ColorIdents();
        return info;
    }();
    return t;
}

// A set top bit marks a system colour, and only its low byte is used as the palette index.
// clBtnFace (0x8000000F) gives index 15 and so RGB(240, 240, 240). An index of 25 or more, such as
// SysColor(300) with low byte 44, falls back to clBlack. clNone and clDefault have the top bit
// clear and come back unchanged.
TColor ColorToRGB(TColor color) {
    auto u = static_cast<std::uint32_t>(color);
    if (u & 0x80000000u) {
        unsigned index = u & 0xFF;
        if (index < std::size(kSystemRGB))
            return kSystemRGB[index];
        return clBlack;
    }
    return color;
}

// clNone is checked before resolving, because its three low bytes are all 0xFF and would otherwise
// read as white. Any other value is resolved to RGB and split into its bytes, which gives an
// opaque QColor.
QColor ColorToQColor(TColor color) {
    if (color == clNone)
        return QColor(Qt::transparent);
    TColor c = ColorToRGB(color);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// Alpha is dropped, so a transparent QColor comes back as an ordinary RGB value and never as
// clNone or a system colour.
TColor QColorToColor(const QColor& c) {
    return RGB(c.red(), c.green(), c.blue());
}

// Delegates to IntToIdent with the colour type info. ColorToString relies on a false result to
// fall back to hex.
bool ColorToIdent(TColor color, std::string& ident) {
    return IntToIdent(TypeInfoColor(), color, ident);
}

// On failure color is left untouched. Only a successful lookup narrows the 64-bit value to TColor.
bool IdentToColor(std::string_view ident, TColor& color) {
    std::int64_t v;
    if (!IdentToInt(TypeInfoColor(), ident, v))
        return false;
    color = static_cast<TColor>(v);
    return true;
}

// Prefers the name. Otherwise it prints the 32 bits as eight hex digits after a dollar sign:
// RGB(1, 2, 3) = 0x00030201 gives "$00030201", nine characters that fit the 16-byte buffer with
// the terminator.
std::string ColorToString(TColor color) {
    std::string ident;
    if (ColorToIdent(color, ident))
        return ident;
    char buf[16];
    std::snprintf(buf, sizeof buf, "$%08X", static_cast<unsigned>(color));
    return buf;
}

// Tries a colour name first and then a number through TextToInt64OrHex, so "clRed" gives 0x0000FF.
// A text that is neither throws EConvertError quoting the text.
TColor StringToColor(std::string_view text) {
    TColor c;
    if (IdentToColor(text, c))
        return c;
    const auto value = TextToInt64OrHex(text);
    if (!value)
        throw EConvertError("'" + std::string(text) + "' is not a valid colour");
    return static_cast<TColor>(*value);
}

// ---------------------------------------------------------------------------------------
// Fonts

QStringList MapFontFamilies(const std::string& name, TFontCharset charset) {
    // Returns an ordered family list: the first entry is the preferred face and the second a
    // fallback for characters it lacks. Latin names are compared case-insensitively and the
    // Chinese names exactly, both after trimming.
    static const QString sc = QStringLiteral("Noto Serif CJK SC");
    static const QString tc = QStringLiteral("Noto Serif CJK TC");
    static const QString sansSc = QStringLiteral("Noto Sans CJK SC");
    static const QString sansTc = QStringLiteral("Noto Sans CJK TC");
    static const QString latin = QStringLiteral("DejaVu Sans");
    // Trimming lets " Tahoma " match, and it turns a blank name into an empty one so that it takes
    // the Latin branch.
    QString n = QString::fromStdString(name).trimmed();
    QString lower = n.toLower();
    bool traditional = charset == CHINESEBIG5_CHARSET;
    // SimSun group: charset 136 gives Noto Serif CJK TC and any other charset the SC face, each
    // followed by DejaVu Sans.
    if (n == QStringLiteral("宋体") || lower == "simsun" || n == QStringLiteral("新宋体") ||
        lower == "nsimsun")
        return {traditional ? tc : sc, latin};
    // The MingLiU group defaults to the traditional face and switches to the simplified one only
    // for charset 134. For example, "PMingLiU" with DEFAULT_CHARSET gives Noto Serif CJK TC.
    if (lower == "mingliu" || lower == "pmingliu" || n == QStringLiteral("細明體") ||
        n == QStringLiteral("新細明體"))
        return {charset == GB2312_CHARSET ? sc : tc, latin};
    if (n == QStringLiteral("黑体") || lower == "simhei" || lower == "microsoft yahei" ||
        n == QStringLiteral("微软雅黑"))
        return {traditional ? sansTc : sansSc, latin};
    // Windows Latin UI faces and an empty name put DejaVu Sans first and a CJK sans face second,
    // so Chinese text set in these fonts still has glyphs.
    if (lower == "tahoma" || lower == "ms sans serif" || lower == "arial" ||
        lower == "microsoft sans serif" || lower == "verdana" || lower == "segoe ui" || n.isEmpty())
        return {latin, traditional ? sansTc : sansSc};
    if (lower == "courier new" || lower == "courier")
        return {QStringLiteral("DejaVu Sans Mono"), traditional ? sansTc : sansSc};
    if (lower == "times new roman")
        return {QStringLiteral("DejaVu Serif"), traditional ? tc : sc};
    // Unknown names are passed to Qt as they are. For example, "Foo" with charset 1 gives {"Foo",
    // Noto Sans CJK SC}, and Qt moves on to the next family if "Foo" is not installed.
    return {n, traditional ? sansTc : sansSc};
}

// Publishes TFont's properties. Each entry pairs a getter with a setter, so a value loaded by name
// goes through the same change checks as a value set in code.
STEWARD_REGISTER_CLASS(TFont, [](TPropertyBuilder<TFont>& b) {
    // Binding the results of Own to function-local statics means these type infos are created on
    // the first run of this lambda only.
    static const TTypeInfo& styles =
        b.Own(MakeSetType("TFontStyles", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"}));
    static const TTypeInfo& pitch =
        b.Own(MakeEnumType("TFontPitch", {"fpDefault", "fpVariable", "fpFixed"}));
    static const TTypeInfo& charset = b.Own([] {
        TTypeInfo t;
        t.Name = "TFontCharset";
        t.Kind = tkInteger;
        // The names cover the charsets that have constants in the header, plus SYMBOL_CHARSET.
        t.Idents = {{"ANSI_CHARSET", 0},
                    {"DEFAULT_CHARSET", 1},
                    {"SYMBOL_CHARSET", 2},
                    {"GB2312_CHARSET", 134},
                    {"CHINESEBIG5_CHARSET", 136}};
        return t;
    }());
    b.Ord("Charset", charset, &TFont::Charset, &TFont::SetCharset);
    b.Color("Color", &TFont::Color, &TFont::SetColor);
    b.Int("Height", &TFont::Height, &TFont::SetHeight);
    b.Str("Name", &TFont::Name, &TFont::SetName);
    b.Ord("Pitch", pitch, &TFont::Pitch, &TFont::SetPitch);
    b.Int("Size", &TFont::Size, &TFont::SetSize);
    b.Set("Style", styles, &TFont::Style, &TFont::SetStyle);
    b.Event("OnChange", "TNotifyEvent", &TFont::OnChange);
});

TFont::TFont() = default;

// Each change clears the cached QFont before telling listeners, so a handler that calls ToQFont
// already sees the new face.
void TFont::Changed() {
    qfontValid_ = false;
    if (OnChange)
        OnChange(this);
}

void TFont::SetName(const std::string& v) {
    // An empty name is ignored, so this setter never makes name_ empty. An unchanged name raises
    // no OnChange.
    if (v.empty() || v == name_)
        return;
    name_ = v;
    Changed();
}

void TFont::SetHeight(int v) {
    if (v == height_)
        return;
    height_ = v;
    Changed();
}

int TFont::Size() const {
    // Converts the pixel height to points at 96 dpi. The default -11 gives 11 × 72 / 96 = 8.25,
    // rounded to 8. A positive (cell) height gives a negative size.
    return static_cast<int>(std::lround(-height_ * 72.0 / ScreenPixelsPerInch));
}

void TFont::SetSize(int points) {
    // Stores a negative (character) height. 9 points gives 9 × 96 / 72 = 12 and height -12. 8
    // points gives 10.67, rounded to 11, and Size() turns that back into 8.
    SetHeight(-static_cast<int>(std::lround(points * double(ScreenPixelsPerInch) / 72.0)));
}

void TFont::SetCharset(TFontCharset v) {
    if (v == charset_)
        return;
    charset_ = v;
    Changed();
}

void TFont::SetStyle(TFontStyles v) {
    if (v == style_)
        return;
    style_ = v;
    Changed();
}

void TFont::SetColor(TColor v) {
    if (v == color_)
        return;
    color_ = v;
    Changed();
}

void TFont::SetPitch(TFontPitch v) {
    if (v == pitch_)
        return;
    pitch_ = v;
    Changed();
}

// Compares every stored field. OnChange and the cached QFont are not part of the comparison.
bool TFont::SameAs(const TFont& o) const {
    return name_ == o.name_ && height_ == o.height_ && charset_ == o.charset_ &&
           style_ == o.style_ && color_ == o.color_ && pitch_ == o.pitch_;
}

// Copying an equal font does nothing and raises no OnChange.
void TFont::Assign(TPersistent* source) {
    if (auto* f = dynamic_cast<TFont*>(source)) {
        if (SameAs(*f))
            return;
        name_ = f->name_;
        height_ = f->height_;
        charset_ = f->charset_;
        style_ = f->style_;
        color_ = f->color_;
        pitch_ = f->pitch_;
        // Same values, same Qt font: reuse it rather than map the face again.
        qfont_ = f->ToQFont();
        qfontValid_ = true;
        // OnChange is raised directly rather than through Changed(), which would clear the QFont
        // just copied from the source.
        if (OnChange)
            OnChange(this);
        return;
    }
    // Sources that are not fonts go to the base class.
    TPersistent::Assign(source);
}

// Builds the QFont on first use after a change and keeps it in the mutable cache. The returned
// reference points at that member, so its contents change when a later call rebuilds it.
const QFont& TFont::ToQFont() const {
    if (qfontValid_)
        return qfont_;
    QFont& f = qfont_;
    // Starting from a fresh QFont matters because fixed pitch below is only ever set, never
    // cleared. Without the reset, a font switched back from fpFixed would keep it.
    f = QFont();
    f.setFamilies(MapFontFamilies(name_, charset_));
    // A negative height is the character height: the em size in pixels. A positive height
    // is the cell height, which includes the internal leading (about a fifth).
    int px = height_ < 0 ? -height_ : std::max(1, static_cast<int>(std::lround(height_ * 0.8)));
    // Height 15 gives lround(12.0) = 12 pixels and -11 gives 11. A height of 0 rounds to 0 and is
    // raised to 1.
    f.setPixelSize(std::max(1, px));
    f.setBold(style_.Contains(fsBold));
    f.setItalic(style_.Contains(fsItalic));
    f.setUnderline(style_.Contains(fsUnderline));
    f.setStrikeOut(style_.Contains(fsStrikeOut));
    // fpDefault and fpVariable leave Qt's default pitch.
    if (pitch_ == fpFixed)
        f.setFixedPitch(true);
    qfontValid_ = true;
    return f;
}

// ---------------------------------------------------------------------------------------
// Brushes, pens

STEWARD_REGISTER_CLASS(TBrush, [](TPropertyBuilder<TBrush>& b) {
    // The style names are listed in TBrushStyle's enum order.
    static const TTypeInfo& style = b.Own(
        MakeEnumType("TBrushStyle", {"bsSolid", "bsClear", "bsHorizontal", "bsVertical",
                                     "bsFDiagonal", "bsBDiagonal", "bsCross", "bsDiagCross"}));
    b.Color("Color", &TBrush::Color, &TBrush::SetColor);
    b.Ord("Style", style, &TBrush::Style, &TBrush::SetStyle);
});

// Copies colour and style only. TBrush has no change event, so nothing is raised.
void TBrush::Assign(TPersistent* source) {
    if (auto* s = dynamic_cast<TBrush*>(source)) {
        color_ = s->color_;
        style_ = s->style_;
        return;
    }
    TPersistent::Assign(source);
}

STEWARD_REGISTER_CLASS(TPen, [](TPropertyBuilder<TPen>& b) {
    static const TTypeInfo& style =
        b.Own(MakeEnumType("TPenStyle", {"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot",
                                         "psClear", "psInsideFrame"}));
    b.Color("Color", &TPen::Color, &TPen::SetColor);
    b.Int("Width", &TPen::Width, &TPen::SetWidth);
    b.Ord("Style", style, &TPen::Style, &TPen::SetStyle);
});

// Copies colour, width and style only, with no change event.
void TPen::Assign(TPersistent* source) {
    if (auto* s = dynamic_cast<TPen*>(source)) {
        color_ = s->color_;
        width_ = s->width_;
        style_ = s->style_;
        return;
    }
    TPersistent::Assign(source);
}

// ---------------------------------------------------------------------------------------
// Canvas

STEWARD_REGISTER_CLASS(TCanvas, [](TPropertyBuilder<TCanvas>& b) {
    // The canvas holds its font, brush and pen by value. Setting one of these properties copies
    // the values into the canvas's own object instead of keeping the given pointer.
    b.Object("Font", &TCanvas::Font, [](TCanvas* c, TFont* f) { c->Font()->Assign(f); });
    b.Object("Brush", &TCanvas::Brush, [](TCanvas* c, TBrush* v) { c->Brush()->Assign(v); });
    b.Object("Pen", &TCanvas::Pen, [](TCanvas* c, TPen* v) { c->Pen()->Assign(v); });
});

// With neither an image nor a painter, every drawing call does nothing.
TCanvas::TCanvas() = default;
TCanvas::TCanvas(QImage* target) : image_(target) {}
TCanvas::TCanvas(QPainter* painter) : painter_(painter) {}
TCanvas::~TCanvas() = default;

// Runs a drawing step on the lent painter if there is one, and on the image otherwise. The painter
// wins when both are set.
template <class F> void TCanvas::Paint(F&& f) {
    if (painter_) {
        // save and restore keep the pen, brush, font, clip and render hints set by the step from
        // leaking into the control's own later painting.
        painter_->save();
        f(*painter_);
        painter_->restore();
        return;
    }
    // A null or unset image, such as a bitmap of size 0, draws nothing.
    if (!image_ || image_->isNull())
        return;
    // The painter is local, so painting on the image ends when this call returns.
    QPainter p(image_);
    f(p);
}

// Rebuilt on every call from the current TPen, so changes to the pen need no notification.
static QPen MakePen(TPen& pen) {
    if (pen.Style() == psClear)
        return QPen(Qt::NoPen);
    // A pen built from a colour draws a solid line, and psSolid and psInsideFrame keep that style.
    // Width 0 gives Qt's one-pixel cosmetic pen.
    QPen p(ColorToQColor(pen.Color()));
    p.setWidth(pen.Width());
    switch (pen.Style()) {
    case psDash:
        p.setStyle(Qt::DashLine);
        break;
    case psDot:
        p.setStyle(Qt::DotLine);
        break;
    case psDashDot:
        p.setStyle(Qt::DashDotLine);
        break;
    case psDashDotDot:
        p.setStyle(Qt::DashDotDotLine);
        break;
    default:
        break;
    }
    return p;
}

// bsSolid and any unlisted style fall back to a solid fill.
static QBrush MakeBrush(TBrush& brush) {
    if (brush.Style() == bsClear)
        return QBrush(Qt::NoBrush);
    Qt::BrushStyle st = Qt::SolidPattern;
    switch (brush.Style()) {
    case bsHorizontal:
        st = Qt::HorPattern;
        break;
    case bsVertical:
        st = Qt::VerPattern;
        break;
    case bsFDiagonal:
        st = Qt::FDiagPattern;
        break;
    case bsBDiagonal:
        st = Qt::BDiagPattern;
        break;
    case bsCross:
        st = Qt::CrossPattern;
        break;
    case bsDiagCross:
        st = Qt::DiagCrossPattern;
        break;
    default:
        break;
    }
    return QBrush(ColorToQColor(brush.Color()), st);
}

// Draws from the current pen position, then moves the pen to (x, y) even when there is no target.
void TCanvas::LineTo(int x, int y) {
    Paint([&](QPainter& p) {
        p.setPen(MakePen(pen_));
        p.drawLine(penPos_.X, penPos_.Y, x, y);
    });
    penPos_ = {x, y};
}

void TCanvas::FillRect(const TRect& r) {
    Paint([&](QPainter& p) {
        // Fills with the brush alone and draws no outline. Rect(0, 0, 10, 10) covers pixels 0 to 9
        // on each axis.
        if (brush_.Style() != bsClear)
            p.fillRect(QRect(r.Left, r.Top, r.Width(), r.Height()), MakeBrush(brush_));
    });
}

void TCanvas::FrameRect(const TRect& r) {
    Paint([&](QPainter& p) {
        // Outlines in the brush colour with a one-pixel pen, not with the canvas pen.
        p.setPen(ColorToQColor(brush_.Color()));
        p.setBrush(Qt::NoBrush);
        // With a one-pixel pen, Qt strokes a rectangle one pixel wider and taller than its size.
        // Shrinking by one keeps the frame inside r: Rect(0, 0, 10, 10) frames pixels 0 to 9.
        p.drawRect(QRect(r.Left, r.Top, r.Width() - 1, r.Height() - 1));
    });
}

void TCanvas::Rectangle(int l, int t, int r, int b) {
    Paint([&](QPainter& p) {
        p.setPen(MakePen(pen_));
        p.setBrush(MakeBrush(brush_));
        // Right and bottom are exclusive, as in FrameRect, so Rectangle(0, 0, 10, 10) draws
        // QRect(0, 0, 9, 9).
        p.drawRect(QRect(l, t, r - l - 1, b - t - 1));
    });
}

void TCanvas::Ellipse(int l, int t, int r, int b) {
    Paint([&](QPainter& p) {
        // Antialiasing stays within this step, because the lent painter is restored afterwards and
        // the image painter is local.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(MakePen(pen_));
        p.setBrush(MakeBrush(brush_));
        p.drawEllipse(QRect(l, t, r - l - 1, b - t - 1));
    });
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
    Paint([&](QPainter& p) {
        QFont f = font_.ToQFont();
        p.setFont(f);
        QFontMetrics fm(f);
        QString s = QString::fromStdString(text);
        // The background box spans the text's advance width and the font's full line height,
        // starting at (x, y).
        QRect box(x, y, fm.horizontalAdvance(s), fm.height());
        if (brush_.Style() != bsClear)
            p.fillRect(box, MakeBrush(brush_));
        p.setPen(ColorToQColor(font_.Color()));
        // drawText takes a baseline, so adding the ascent makes y the top of the text cell.
        p.drawText(x, y + fm.ascent(), s);
    });
    // Only X moves, to the end of the text. TextWidth is measured outside Paint, so this also
    // happens without a target.
    penPos_.X = x + TextWidth(text);
}

void TCanvas::TextRect(const TRect& r, int x, int y, const std::string& text) {
    Paint([&](QPainter& p) {
        QRect clip(r.Left, r.Top, r.Width(), r.Height());
        // The clip limits both the fill and the text to r. On a lent painter, the restore in Paint
        // undoes it.
        p.setClipRect(clip);
        if (brush_.Style() != bsClear)
            p.fillRect(clip, MakeBrush(brush_));
        QFont f = font_.ToQFont();
        p.setFont(f);
        p.setPen(ColorToQColor(font_.Color()));
        p.drawText(x, y + QFontMetrics(f).ascent(), QString::fromStdString(text));
    });
}

// Measures with the font alone, so it works with no image or painter.
TPoint TCanvas::TextExtent(const std::string& text) {
    QFontMetrics fm(font_.ToQFont());
    return {fm.horizontalAdvance(QString::fromStdString(text)), fm.height()};
}

void TCanvas::Draw(int x, int y, TBitmap* bitmap) {
    if (!bitmap || bitmap->Empty())
        return;
    // The bitmap's Transparent flag decides whether its transparent colour is keyed out.
    Paint([&](QPainter& p) { p.drawPixmap(x, y, bitmap->ToPixmap(bitmap->Transparent())); });
}

void TCanvas::StretchDraw(const TRect& r, TBitmap* bitmap) {
    if (!bitmap || bitmap->Empty())
        return;
    Paint([&](QPainter& p) {
        // The pixmap is scaled to r's width and height.
        p.drawPixmap(QRect(r.Left, r.Top, r.Width(), r.Height()),
                     bitmap->ToPixmap(bitmap->Transparent()));
    });
}

TColor TCanvas::Pixel(int x, int y) const {
    // Reads only from an image target. With a lent painter, or outside the image, the result is
    // clNone.
    if (!image_ || x < 0 || y < 0 || x >= image_->width() || y >= image_->height())
        return clNone;
    return QColorToColor(QColor(image_->pixel(x, y)));
}

void TCanvas::SetPixel(int x, int y, TColor c) {
    if (!image_ || x < 0 || y < 0 || x >= image_->width() || y >= image_->height())
        return;
    // System colours are resolved to RGB before writing.
    image_->setPixel(x, y, ColorToQColor(c).rgb());
}

// ---------------------------------------------------------------------------------------
// Bitmap

STEWARD_REGISTER_CLASS(TBitmap, [](TPropertyBuilder<TBitmap>& b) {
    b.Int("Width", &TBitmap::Width, &TBitmap::SetWidth);
    b.Int("Height", &TBitmap::Height, &TBitmap::SetHeight);
    b.Bool("Transparent", &TBitmap::Transparent, &TBitmap::SetTransparent);
    b.Color("TransparentColor", &TBitmap::TransparentColor, &TBitmap::SetTransparentColor);
});

// image_ is only ever replaced by assignment, which keeps its address, so the canvas keeps drawing
// into the current picture after resizes and loads.
TBitmap::TBitmap() : canvas_(&image_) {}

TBitmap::TBitmap(int width, int height) : canvas_(&image_) {
    SetSize(width, height);
}

TBitmap::~TBitmap() = default;

// Negative sizes are clamped to 0. A resize to the current size of an existing image does nothing
// and raises no OnChange.
void TBitmap::SetSize(int w, int h) {
    w = std::max(0, w);
    h = std::max(0, h);
    if (w == Width() && h == Height() && !image_.isNull())
        return;
    // The new image starts white and the old one is drawn at the origin, so growing pads the right
    // and bottom with white and shrinking crops them. Going from 4×4 to 6×2 keeps the top two rows
    // of the first four columns.
    QImage next(w, h, QImage::Format_RGB32);
    next.fill(Qt::white);
    if (!image_.isNull()) {
        QPainter p(&next);
        p.drawImage(0, 0, image_);
    }
    image_ = next;
    if (OnChange)
        OnChange(this);
}

TColor TBitmap::TransparentColor() const {
    // A fixed colour other than clDefault wins. Otherwise the colour comes from the bottom-left
    // pixel, which is (0, 7) on a bitmap 8 high. An empty bitmap gives clDefault.
    if (transparentMode_ == tmFixed && transparentColor_ != clDefault)
        return transparentColor_;
    if (Empty())
        return clDefault;
    return QColorToColor(QColor(image_.pixel(0, Height() - 1)));
}

void TBitmap::SetTransparentColor(TColor c) {
    // Passing clDefault switches back to automatic mode, and any other value fixes the mode.
    transparentColor_ = c;
    transparentMode_ = c == clDefault ? tmAuto : tmFixed;
}

void TBitmap::LoadFromFile(const std::string& fileName) {
    QImage img;
    // The exception is thrown before SetImage, so a failed load keeps the current picture.
    if (!img.load(QString::fromStdString(fileName)))
        throw EConvertError("Cannot load the picture " + fileName);
    SetImage(img);
}

void TBitmap::SaveToFile(const std::string& fileName) const {
    // Qt picks the file format from the file name's suffix.
    if (!image_.save(QString::fromStdString(fileName)))
        throw EConvertError("Cannot save the picture " + fileName);
}

void TBitmap::SetImage(const QImage& image) {
    // Converting to RGB32 gives loaded pictures the same format SetSize creates, and drops any
    // alpha.
    image_ = image.convertToFormat(QImage::Format_RGB32);
    if (OnChange)
        OnChange(this);
}

void TBitmap::Assign(TPersistent* source) {
    // A null source clears the picture but keeps the transparency settings.
    if (!source) {
        image_ = QImage();
        // Releasing the picture is a change its users must see (a button repaints).
        if (OnChange)
            OnChange(this);
        return;
    }
    if (auto* b = dynamic_cast<TBitmap*>(source)) {
        // copy() gives this bitmap its own pixel buffer, and the transparency fields travel with
        // the picture.
        image_ = b->image_.copy();
        transparent_ = b->transparent_;
        transparentMode_ = b->transparentMode_;
        transparentColor_ = b->transparentColor_;
        if (OnChange)
            OnChange(this);
        return;
    }
    TPersistent::Assign(source);
}

// An empty bitmap gives a null pixmap. With transparency, pixels whose RGB equals the transparent
// colour become fully transparent.
QPixmap TBitmap::ToPixmap(bool useTransparency) const {
    if (Empty())
        return QPixmap();
    if (!useTransparency)
        return QPixmap::fromImage(image_);
    QImage img = image_.convertToFormat(QImage::Format_ARGB32);
    // Only the low 24 bits are compared, so the opaque alpha byte from the RGB32 source does not
    // block a match. In auto mode, a white bottom-left pixel turns every white pixel transparent.
    QRgb key = ColorToQColor(TransparentColor()).rgb() & 0xFFFFFF;
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if ((line[x] & 0xFFFFFF) == key)
                line[x] = 0;
    }
    return QPixmap::fromImage(img);
}
