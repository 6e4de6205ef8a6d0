/*
 * Draws and drives two picture buttons that share a glyph strip and caption layout.
 * ButtonGlyphImage cuts the cell for a button state out of a strip of up to four images,
 * CalcButtonLayout places glyph and caption in a rectangle, and DrawGlyphAndCaption paints both.
 * TBitBtn puts a Qt push button underneath: its widget subclass lets the style paint the bevel,
 * then calls back into PaintContent through a back pointer the control sets and clears.
 * TSpeedButton paints its own frame in Paint, tracks pressing and hovering in its mouse handlers,
 * and keeps the down state of same-group siblings of one parent consistent through UpdateExclusive
 * and ButtonPressed.
 */
#include "Buttons.h"

#include "Forms.h"
#include "TypInfo.h"

#include <QEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>

// Converts with QString::fromStdString, so the bytes are read as UTF-8.
static QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

namespace {

// Built once as a function-local static and used by both classes' Layout property; the names
// follow the order of the TButtonLayout values.
const TTypeInfo& ButtonLayoutType() {
    static const TTypeInfo t = MakeEnumType(
        "TButtonLayout", {"blGlyphLeft", "blGlyphRight", "blGlyphTop", "blGlyphBottom"});
    return t;
}

// Top-left alignment is enough because the caption rectangle is exactly the text extent measured
// by CaptionSize with the same mnemonic flag, so "&" underlines the next letter instead of being
// drawn.
constexpr int kTextFlags = Qt::TextShowMnemonic | Qt::AlignLeft | Qt::AlignTop;

// The caption's extent as buttons lay it out ("&" marks an accelerator and takes no room).
TPoint CaptionSize(const QFont& font, const std::string& caption) {
    // A zero size tells CalcButtonLayout there is no caption, which drops the spacing so the glyph
    // is centred on its own.
    if (caption.empty())
        return {0, 0};
    QSize s = QFontMetrics(font).size(Qt::TextShowMnemonic, Q(caption));
    return {s.width(), s.height()};
}

// Glyph and caption of a button: the glyph image of the state, the caption in the text
// colour, or embossed when disabled.
void DrawGlyphAndCaption(QPainter& p, const TRect& client, TPoint offset, const TBitmap& glyph,
                         TNumGlyphs numGlyphs, TButtonState state, const std::string& caption,
                         TButtonLayout layout, int margin, int spacing, const QColor& textColor) {
    // A null image gives a 0x0 glyph size, which likewise removes the spacing from the layout.
    QImage image = ButtonGlyphImage(glyph, numGlyphs, state);
    TPoint glyphSize{image.width(), image.height()};
    TPoint textSize = CaptionSize(p.font(), caption);
    TPoint glyphPos;
    TRect textBounds;
    CalcButtonLayout(client, glyphSize, textSize, layout, margin, spacing, glyphPos, textBounds);
    if (!image.isNull())
        p.drawImage(glyphPos.X + offset.X, glyphPos.Y + offset.Y, image);
    if (caption.empty())
        return;
    QRect r(textBounds.Left + offset.X, textBounds.Top + offset.Y, textBounds.Width(),
            textBounds.Height());
    // The disabled caption is drawn twice: first in the highlight colour one pixel down and right,
    // then in the shadow colour on top, giving an engraved look.
    if (state == bsDisabled) {
        p.setPen(ColorToQColor(clBtnHighlight));
        p.drawText(r.translated(1, 1), kTextFlags, Q(caption));
        p.setPen(ColorToQColor(clBtnShadow));
    } else {
        p.setPen(textColor);
    }
    p.drawText(r, kTextFlags, Q(caption));
}

} // namespace

// ---------------------------------------------------------------------------------------
// Glyph strips

QImage ButtonGlyphImage(const TBitmap& glyph, TNumGlyphs numGlyphs, TButtonState state) {
    // An empty bitmap yields a null image; callers then draw only the caption.
    if (glyph.Empty())
        return QImage();
    // The clamp keeps the division below in range; each cell is the strip width divided by the
    // count, e.g. a 64x16 strip with 4 glyphs gives 16-pixel cells.
    numGlyphs = std::clamp(numGlyphs, 1, 4);
    int w = glyph.Width() / numGlyphs;
    int h = glyph.Height();
    // A strip narrower than its glyph count, e.g. 3 pixels wide with 4 glyphs, gives zero-width
    // cells and a null image.
    if (w <= 0)
        return QImage();
    // The cell index is the state's enum value (up 0, disabled 1, down 2, exclusive 3), so the
    // strip order must match TButtonState; bsDown in a 16-pixel strip starts at x = 32.
    int index = static_cast<int>(state);
    if (state == bsDown && numGlyphs < 3)
        index = 0;
    // Embossing is only generated when the disabled state is asked for and the strip has no
    // disabled cell of its own.
    bool emboss = state == bsDisabled && numGlyphs < 2;
    // A state past the end falls back to the up image, e.g. bsExclusive (3) with a three-cell
    // strip shows cell 0.
    if (index >= numGlyphs)
        index = 0;
    // Transparency comes from the whole strip: its bottom-left pixel is the key colour.
    QImage strip = glyph.ToPixmap(true).toImage().convertToFormat(QImage::Format_ARGB32);
    QImage cell = strip.copy(index * w, 0, w, h);
    if (!emboss)
        return cell;
    // No disabled image of its own: the dark parts of the image, embossed in the button's
    // highlight and shadow colours.
    QImage out(w, h, QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    QRgb highlight = ColorToQColor(clBtnHighlight).rgb();
    QRgb shadow = ColorToQColor(clBtnShadow).rgb();
    // Ink is any opaque pixel whose channel sum is below three times 0xC0; a 0xC0 grey sits
    // exactly on the threshold and counts as background.
    auto ink = [&](int x, int y) {
        QRgb c = cell.pixel(x, y);
        return qAlpha(c) != 0 && qRed(c) + qGreen(c) + qBlue(c) < 3 * 0xC0;
    };
    // The highlight pass runs first, offset one pixel down-right and skipped at the right and
    // bottom edges; the shadow pass then overwrites at the original positions, so where both land
    // the shadow wins.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (ink(x, y) && x + 1 < w && y + 1 < h)
                out.setPixel(x + 1, y + 1, highlight);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (ink(x, y))
                out.setPixel(x, y, shadow);
    return out;
}

void CalcButtonLayout(const TRect& client, TPoint glyphSize, TPoint textSize, TButtonLayout layout,
                      int margin, int spacing, TPoint& glyphPos, TRect& textBounds) {
    TPoint clientSize{client.Width(), client.Height()};
    TPoint textPos;
    glyphPos = {};
    bool horizontal = layout == blGlyphLeft || layout == blGlyphRight;
    // Across the layout direction both parts are centred.
    if (horizontal) {
        // Centring across the layout direction rounds the odd pixel towards the end: a 21-pixel
        // height with a 16-pixel glyph puts it at (5 + 1) / 2 = 3.
        glyphPos.Y = (clientSize.Y - glyphSize.Y + 1) / 2;
        textPos.Y = (clientSize.Y - textSize.Y + 1) / 2;
    } else {
        glyphPos.X = (clientSize.X - glyphSize.X + 1) / 2;
        textPos.X = (clientSize.X - textSize.X + 1) / 2;
    }
    // With only one part present the spacing is zero, which also turns a spacing of -1 into 0 so
    // only the margin rules below apply.
    if (textSize.X == 0 || glyphSize.X == 0)
        spacing = 0;
    int along = horizontal ? clientSize.X : clientSize.Y;
    int glyphAlong = horizontal ? glyphSize.X : glyphSize.Y;
    int textAlong = horizontal ? textSize.X : textSize.Y;
    // Both automatic: three equal gaps, e.g. along 100, glyph 16, text 40 gives margin = spacing =
    // 44 / 3 = 14. Fixed spacing 4 instead centres the pair: margin = (100 - 60 + 1) / 2 = 20.
    if (margin == -1) {
        if (spacing == -1) {
            margin = (along - glyphAlong - textAlong) / 3;
            spacing = margin;
        } else {
            margin = (along - (glyphAlong + spacing + textAlong) + 1) / 2;
        }
    } else if (spacing == -1) {
        // Fixed margin with automatic spacing splits what is left between the glyph-text gap and
        // the far end, e.g. margin 4 gives (100 - 20 - 40) / 2 = 20.
        spacing = (along - (margin + glyphAlong) - textAlong) / 2;
    }
    switch (layout) {
    case blGlyphLeft:
        glyphPos.X = margin;
        textPos.X = glyphPos.X + glyphSize.X + spacing;
        break;
    // Right and bottom layouts measure the margin from the far edge and put the caption before the
    // glyph.
    case blGlyphRight:
        glyphPos.X = clientSize.X - margin - glyphSize.X;
        textPos.X = glyphPos.X - spacing - textSize.X;
        break;
    case blGlyphTop:
        glyphPos.Y = margin;
        textPos.Y = glyphPos.Y + glyphSize.Y + spacing;
        break;
    case blGlyphBottom:
        glyphPos.Y = clientSize.Y - margin - glyphSize.Y;
        textPos.Y = glyphPos.Y - spacing - textSize.Y;
        break;
    }
    // Positions are computed relative to the client rectangle and moved to its origin only at the
    // end.
    glyphPos.X += client.Left;
    glyphPos.Y += client.Top;
    textBounds = Bounds(textPos.X + client.Left, textPos.Y + client.Top, textSize.X, textSize.Y);
}

// ---------------------------------------------------------------------------------------
// TBitBtn

namespace {

// A push button whose face the control paints: the style draws the bevel, the control the
// glyph and caption.
class TBitBtnWidget : public QPushButton {
public:
    // Set by the TBitBtn constructor and cleared by its destructor; while null the widget paints
    // only the bevel and focus frame.
    TBitBtn* owner = nullptr;

protected:
    // The style option loses its text and icon so the style draws a bare bevel; the owner adds
    // glyph and caption, and the focus frame, inset four pixels, is drawn last on top of them.
    void paintEvent(QPaintEvent*) override {
        QStylePainter p(this);
        QStyleOptionButton opt;
        initStyleOption(&opt);
        opt.text.clear();
        opt.icon = QIcon();
        p.drawControl(QStyle::CE_PushButtonBevel, opt);
        if (owner)
            owner->PaintContent(p, isDown() || isChecked());
        if (hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = rect().adjusted(4, 4, -4, -4);
            p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
        }
    }
};

struct KindInfo {
    const char* caption;
    TModalResult result;
};

// Indexed by the enum value, so the table must stay in TBitBtnKind order; kinds without a dialog
// result, such as Help and Close, use mrNone.
const KindInfo& KindOf(TBitBtnKind kind) {
    static const KindInfo kinds[] = {
        {"", mrNone},        {"OK", mrOk},          {"Cancel", mrCancel}, {"&Help", mrNone},
        {"&Yes", mrYes},     {"&No", mrNo},         {"&Close", mrNone},   {"Abort", mrAbort},
        {"&Retry", mrRetry}, {"&Ignore", mrIgnore}, {"&All", mrAll}};
    return kinds[static_cast<int>(kind)];
}

// The picture of a kind: a simple sign on the olive key colour.
void MakeKindGlyph(TBitmap& bmp, TBitBtnKind kind) {
    // bkCustom clears the bitmap through Assign(nullptr) instead of drawing a sign.
    if (kind == bkCustom) {
        bmp.Assign(nullptr);
        return;
    }
    QImage img(18, 18, QImage::Format_RGB32);
    // The background is the olive key colour; since a glyph's transparent colour is its
    // bottom-left pixel, every sign keeps clear of that corner.
    img.fill(QColor(128, 128, 0));
    QPainter p(&img);
    // Without antialiasing no edge pixels are blended into shades near the key colour.
    p.setRenderHint(QPainter::Antialiasing, false);
    auto pen = [&](QColor c) { p.setPen(QPen(c, 2, Qt::SolidLine, Qt::SquareCap)); };
    switch (kind) {
    case bkOK:
    case bkYes:
    case bkAll:
        pen(QColor(0, 128, 0));
        p.drawLine(3, 9, 7, 13);
        p.drawLine(7, 13, 14, 4);
        if (kind == bkAll)
            p.drawLine(9, 13, 15, 6);
        break;
    case bkCancel:
    case bkAbort:
    case bkNo:
        pen(QColor(192, 0, 0));
        p.drawLine(4, 4, 13, 13);
        p.drawLine(13, 4, 4, 13);
        break;
    case bkHelp:
        p.setPen(QColor(0, 0, 160));
        p.setFont(QFont("DejaVu Sans", 11, QFont::Bold));
        p.drawText(QRect(0, 0, 18, 18), Qt::AlignCenter, "?");
        break;
    case bkClose:
        p.fillRect(4, 2, 9, 14, QColor(128, 0, 0));
        p.fillRect(10, 8, 2, 2, QColor(255, 255, 0));
        break;
    case bkRetry:
        pen(QColor(0, 0, 160));
        p.drawArc(4, 4, 10, 10, 90 * 16, 270 * 16);
        p.drawLine(9, 4, 12, 2);
        break;
    case bkIgnore:
        pen(QColor(0, 0, 160));
        p.drawLine(3, 9, 14, 9);
        break;
    default:
        break;
    }
    // Painting is ended before the image is handed to the bitmap.
    p.end();
    bmp.SetImage(img);
}

} // namespace

STEWARD_REGISTER_CLASS(TBitBtn, [](TPropertyBuilder<TBitBtn>& b) {
    // The enum types are owned by the builder and held in statics, so each is created once however
    // often the lambda runs.
    static const TTypeInfo& kind = b.Own(
        MakeEnumType("TBitBtnKind", {"bkCustom", "bkOK", "bkCancel", "bkHelp", "bkYes", "bkNo",
                                     "bkClose", "bkAbort", "bkRetry", "bkIgnore", "bkAll"}));
    static const TTypeInfo& style =
        b.Own(MakeEnumType("TButtonStyle", {"bsAutoDetect", "bsWin31", "bsNew"}));
    b.Object("Glyph", &TBitBtn::Glyph, &TBitBtn::SetGlyph);
    b.Int("NumGlyphs", &TBitBtn::NumGlyphs, &TBitBtn::SetNumGlyphs);
    b.Ord("Kind", kind, &TBitBtn::Kind, &TBitBtn::SetKind);
    b.Ord("Layout", ButtonLayoutType(), &TBitBtn::Layout, &TBitBtn::SetLayout);
    b.Int("Margin", &TBitBtn::Margin, &TBitBtn::SetMargin);
    b.Int("Spacing", &TBitBtn::Spacing, &TBitBtn::SetSpacing);
    b.Ord("Style", style, &TBitBtn::Style, &TBitBtn::SetStyle);
});

// The glyph's OnChange routes every later edit of the bitmap returned by Glyph() through
// GlyphChanged, which marks it as the user's and repaints.
TBitBtn::TBitBtn(TComponent* owner)
    : TButton(owner, new TBitBtnWidget), glyph_(std::make_unique<TBitmap>()) {
    static_cast<TBitBtnWidget*>(PushButton())->owner = this;
    glyph_->OnChange = [this](TObject*) { GlyphChanged(); };
}

// Clearing the back pointer stops the widget's paintEvent from calling into a destroyed button.
TBitBtn::~TBitBtn() {
    if (auto* w = static_cast<TBitBtnWidget*>(PushButton()))
        w->owner = nullptr;
}

void TBitBtn::GlyphChanged() {
    // While SetKind installs a kind's picture, the glyph is not recorded as the user's, so Kind()
    // keeps reporting that kind.
    if (!settingKind_)
        ownGlyph_ = true;
    Invalidate();
}

void TBitBtn::SetGlyph(TBitmap* value) {
    glyph_->Assign(value);
    // A strip of whole squares sets the count: 64x16 gives 4, 80x16 gives 5 and falls back to 1,
    // 50x16 leaves NumGlyphs as it was; a zero height or null value skips the division.
    if (value && value->Height() > 0 && value->Width() % value->Height() == 0) {
        int n = value->Width() / value->Height();
        SetNumGlyphs(n > 4 ? 1 : n);
    }
}

void TBitBtn::SetNumGlyphs(TNumGlyphs value) {
    value = std::clamp(value, 1, 4);
    // Setting the current count again does not repaint.
    if (value == numGlyphs_)
        return;
    numGlyphs_ = value;
    Invalidate();
}

TBitBtnKind TBitBtn::Kind() const {
    if (kind_ == bkCustom)
        return bkCustom;
    // The caption is not compared, so renaming an OK button keeps bkOK; turning off Default or
    // giving it its own glyph reads bkCustom while kind_ still holds bkOK.
    bool defaultKind = kind_ == bkOK || kind_ == bkYes;
    bool cancelKind = kind_ == bkCancel || kind_ == bkNo;
    if (defaultKind != Default() || cancelKind != Cancel() ||
        ModalResult() != KindOf(kind_).result || ownGlyph_)
        return bkCustom;
    return kind_;
}

void TBitBtn::SetKind(TBitBtnKind value) {
    // Returns early only if both the stored and the effective kind already match, so setting bkOK
    // again after its settings drifted reapplies them.
    if (value == kind_ && Kind() == value)
        return;
    kind_ = value;
    // Switching to bkCustom keeps the current caption, role, result and glyph; only the stored
    // kind changes.
    if (value != bkCustom) {
        settingKind_ = true;
        SetDefault(value == bkOK || value == bkYes);
        SetCancel(value == bkCancel || value == bkNo);
        SetModalResult(KindOf(value).result);
        SetCaption(KindOf(value).caption);
        MakeKindGlyph(*glyph_, value);
        // Assigned directly so the kind's single picture is not redrawn twice through
        // SetNumGlyphs.
        numGlyphs_ = 1;
        ownGlyph_ = false;
        settingKind_ = false;
    }
    Invalidate();
}

void TBitBtn::SetLayout(TButtonLayout value) {
    layout_ = value;
    Invalidate();
}

void TBitBtn::SetMargin(int value) {
    // Any negative value is stored as -1, the automatic setting CalcButtonLayout recognises.
    margin_ = std::max(value, -1);
    Invalidate();
}

void TBitBtn::SetSpacing(int value) {
    spacing_ = std::max(value, -1);
    Invalidate();
}

void TBitBtn::TextChanged() {
    Invalidate();
}

void TBitBtn::Click() {
    if (Quiet())
        return;
    TCustomForm* form = GetParentForm(this);
    // Only an effective bkClose kind with a parent form closes it; the form's Close runs before
    // TButton::Click, and a button outside any form just clicks.
    if (kind_ == bkClose && Kind() == bkClose && form) {
        form->Close();
        TButton::Click();
        return;
    }
    TButton::Click();
}

void TBitBtn::PaintContent(QPainter& painter, bool down) {
    QWidget* w = PushButton();
    TRect client = Rect(0, 0, w->width(), w->height());
    // The face inside the bevel.
    client = Rect(client.Left + 2, client.Top + 2, client.Right - 2, client.Bottom - 2);
    TButtonState state = !w->isEnabled() ? bsDisabled : down ? bsDown : bsUp;
    // Pressed content shifts one pixel down and right, matching the speed button.
    TPoint offset = down ? Point(1, 1) : Point(0, 0);
    painter.setFont(w->font());
    DrawGlyphAndCaption(painter, client, offset, *glyph_, numGlyphs_, state, Caption(), layout_,
                        margin_, spacing_, w->palette().color(QPalette::ButtonText));
}

// ---------------------------------------------------------------------------------------
// TSpeedButton

STEWARD_REGISTER_CLASS(TSpeedButton, [](TPropertyBuilder<TSpeedButton>& b) {
    b.Str("Caption", &TControl::Caption, &TControl::SetCaption);
    b.Object("Glyph", &TSpeedButton::Glyph, &TSpeedButton::SetGlyph);
    b.Int("NumGlyphs", &TSpeedButton::NumGlyphs, &TSpeedButton::SetNumGlyphs);
    b.Bool("Flat", &TSpeedButton::Flat, &TSpeedButton::SetFlat);
    b.Bool("Transparent", &TSpeedButton::Transparent, &TSpeedButton::SetTransparent);
    b.Int("GroupIndex", &TSpeedButton::GroupIndex, &TSpeedButton::SetGroupIndex);
    b.Bool("Down", &TSpeedButton::Down, &TSpeedButton::SetDown);
    b.Bool("AllowAllUp", &TSpeedButton::AllowAllUp, &TSpeedButton::SetAllowAllUp);
    b.Ord("Layout", ButtonLayoutType(), &TSpeedButton::Layout, &TSpeedButton::SetLayout);
    b.Int("Margin", &TSpeedButton::Margin, &TSpeedButton::SetMargin);
    b.Int("Spacing", &TSpeedButton::Spacing, &TSpeedButton::SetSpacing);
});

// Starts at 23x22 with the button face colour instead of the parent's.
TSpeedButton::TSpeedButton(TComponent* owner)
    : TGraphicControl(owner), glyph_(std::make_unique<TBitmap>()) {
    // Bitmap edits only repaint; unlike TBitBtn there is no kind to fall out of.
    glyph_->OnChange = [this](TObject*) { Invalidate(); };
    Widget()->setAttribute(Qt::WA_Hover, true);
    SetParentColor(false);
    SetColor(clBtnFace);
    SetBounds(0, 0, 23, 22);
}

TSpeedButton::~TSpeedButton() = default;

void TSpeedButton::SetGlyph(TBitmap* value) {
    glyph_->Assign(value);
    if (value && value->Height() > 0 && value->Width() % value->Height() == 0) {
        int n = value->Width() / value->Height();
        SetNumGlyphs(n > 4 ? 1 : n);
    }
}

void TSpeedButton::SetNumGlyphs(TNumGlyphs value) {
    value = std::clamp(value, 1, 4);
    if (value == numGlyphs_)
        return;
    numGlyphs_ = value;
    Invalidate();
}

void TSpeedButton::SetFlat(bool value) {
    flat_ = value;
    Invalidate();
}

void TSpeedButton::SetTransparent(bool value) {
    transparent_ = value;
    Invalidate();
}

void TSpeedButton::SetGroupIndex(int value) {
    if (value == groupIndex_)
        return;
    groupIndex_ = value;
    // Joining or changing a group makes the other members adopt this button's AllowAllUp and, if
    // both are down, release themselves.
    UpdateExclusive();
}

void TSpeedButton::SetDown(bool value) {
    // While loading the value is stored as is, since GroupIndex and AllowAllUp may come later;
    // Loaded applies the rules.
    if (IsLoading()) {
        // The group may be set later in the description; Loaded settles it.
        down_ = value;
        return;
    }
    if (groupIndex_ == 0)
        value = false;
    if (value == down_)
        return;
    // A latched button stays down unless AllowAllUp: with group 1 and AllowAllUp off,
    // SetDown(false) on the down button does nothing.
    if (down_ && !allowAllUp_)
        return;
    down_ = value;
    Invalidate();
    if (value)
        UpdateExclusive();
}

void TSpeedButton::SetAllowAllUp(bool value) {
    if (value == allowAllUp_)
        return;
    allowAllUp_ = value;
    UpdateExclusive();
}

// Only siblings under the same parent with the same nonzero group are told; buttons in other
// parents are never affected.
void TSpeedButton::UpdateExclusive() {
    if (groupIndex_ == 0 || !Parent())
        return;
    for (int i = 0; i < Parent()->ControlCount(); ++i) {
        auto* other = dynamic_cast<TSpeedButton*>(Parent()->Controls(i));
        if (other && other != this && other->groupIndex_ == groupIndex_)
            other->ButtonPressed(this);
    }
}

void TSpeedButton::ButtonPressed(TSpeedButton* sender) {
    // Sets down_ directly instead of calling SetDown, so releasing a sibling never calls
    // UpdateExclusive again.
    if (sender->down_ && down_) {
        down_ = false;
        Invalidate();
    }
    // Copied even when nothing was released, which keeps AllowAllUp the same across the group.
    allowAllUp_ = sender->allowAllUp_;
}

void TSpeedButton::Loaded() {
    TGraphicControl::Loaded();
    // Applies the SetDown rules once all properties are read: a down button without a group comes
    // up, and a down grouped one releases its siblings.
    if (groupIndex_ == 0)
        down_ = false;
    else if (down_)
        UpdateExclusive();
    Invalidate();
}

TButtonState TSpeedButton::State() const {
    if (!Enabled())
        return bsDisabled;
    // While a press is held inside, an up button paints as bsDown and a latched one stays
    // bsExclusive.
    if (dragging_ && pressedInside_)
        return down_ ? bsExclusive : bsDown;
    return down_ ? bsExclusive : bsUp;
}

void TSpeedButton::Click() {
    TGraphicControl::Click();
}

void TSpeedButton::WndProc(TMessage& m) {
    // Mouse messages sent in code reach a disabled button no more than real clicks do.
    if ((m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONUP || m.Msg == WM_LBUTTONDBLCLK) &&
        !EnabledInParents())
        return;
    TGraphicControl::WndProc(m);
}

bool TSpeedButton::WidgetEvent(QObject* watched, QEvent* event) {
    if (watched == Widget()) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
            // Leaving, or entering while disabled, clears the hover flag; only flat buttons draw a
            // hover frame, so only they repaint.
            mouseInControl_ = event->type() == QEvent::Enter && Enabled();
            if (flat_)
                Invalidate();
        }
    }
    return TGraphicControl::WidgetEvent(watched, event);
}

void TSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseDown(button, shift, x, y);
    // Only a left press on an enabled button starts tracking; the base handler has already run.
    if (button == mbLeft && Enabled()) {
        dragging_ = true;
        pressedInside_ = true;
        Invalidate();
    }
}

void TSpeedButton::MouseMove(TShiftState shift, int x, int y) {
    TGraphicControl::MouseMove(shift, x, y);
    if (!dragging_)
        return;
    bool inside = x >= 0 && x < Width() && y >= 0 && y < Height();
    // Repaints only when the pointer crosses the edge, switching between pressed and raised looks.
    if (inside != pressedInside_) {
        pressedInside_ = inside;
        Invalidate();
    }
}

void TSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseUp(button, shift, x, y);
    if (button != mbLeft || !dragging_)
        return;
    dragging_ = false;
    pressedInside_ = false;
    bool inside = x >= 0 && x < Width() && y >= 0 && y < Height();
    // The toggle happens before the click the release goes on to raise.
    if (groupIndex_ != 0 && inside)
        SetDown(!down_);
    Invalidate();
}

void TSpeedButton::Paint() {
    QPainter* p = Canvas()->Painter();
    // Nothing is drawn when the canvas has no active painter.
    if (!p)
        return;
    TRect r = ClientRect();
    TButtonState state = State();
    bool pressed = state == bsDown || state == bsExclusive;
    p->save();
    p->setRenderHint(QPainter::Antialiasing, false);
    // A frame one pixel wide: topLeft on the left and top edges, bottomRight on the others.
    auto frame = [&](TColor topLeft, TColor bottomRight, int inset) {
        int x1 = r.Left + inset, y1 = r.Top + inset;
        int x2 = r.Right - 1 - inset, y2 = r.Bottom - 1 - inset;
        p->setPen(ColorToQColor(topLeft));
        p->drawLine(x1, y2, x1, y1);
        p->drawLine(x1, y1, x2, y1);
        p->setPen(ColorToQColor(bottomRight));
        p->drawLine(x2, y1, x2, y2);
        p->drawLine(x1, y2, x2, y2);
    };
    QRect face(r.Left, r.Top, r.Width(), r.Height());
    // A flat transparent button leaves its background unpainted while up, so the parent shows
    // through; pressing fills the face.
    if (!flat_ || !transparent_ || pressed)
        p->fillRect(face, ColorToQColor(Color()));
    // The dither appears only when latched and not being pressed again, so a held press looks like
    // a plain sunken face.
    if (state == bsExclusive && !(dragging_ && pressedInside_))
        // Latched down: the face dithered with the highlight colour.
        p->fillRect(face.adjusted(1, 1, -1, -1),
                    QBrush(ColorToQColor(clBtnHighlight), Qt::Dense4Pattern));
    // A flat button draws a single frame, only when pressed or hovered and enabled; a normal one
    // always draws two nested frames, swapping light and dark edges when pressed.
    if (flat_) {
        if (pressed)
            frame(clBtnShadow, clBtnHighlight, 0);
        else if (mouseInControl_ && state != bsDisabled)
            frame(clBtnHighlight, clBtnShadow, 0);
    } else if (pressed) {
        frame(cl3DDkShadow, clBtnHighlight, 0);
        frame(clBtnShadow, clBtnFace, 1);
    } else {
        frame(clBtnHighlight, cl3DDkShadow, 0);
        frame(clBtnFace, clBtnShadow, 1);
    }
    TPoint offset = pressed ? Point(1, 1) : Point(0, 0);
    p->setFont(Font()->ToQFont());
    // The caption uses the control's own font colour instead of the palette colour TBitBtn takes
    // from its widget.
    DrawGlyphAndCaption(*p, r, offset, *glyph_, numGlyphs_, state, Caption(), layout_, margin_,
                        spacing_, ColorToQColor(Font()->Color()));
    p->restore();
}

void TSpeedButton::SetLayout(TButtonLayout value) {
    layout_ = value;
    Invalidate();
}

void TSpeedButton::SetMargin(int value) {
    margin_ = std::max(value, -1);
    Invalidate();
}

void TSpeedButton::SetSpacing(int value) {
    spacing_ = std::max(value, -1);
    Invalidate();
}
