/*
 * Draws and sizes four controls on top of the canvas and control layer: a panel with optional
 * outer and inner bevels and a caption, a bevel shape, an image that shows an owned bitmap, and a
 * splitter bar. Each control registers its published properties with the class registry so they
 * can be set by name. Setters store the value and ask for a repaint. The panel also realigns its
 * children, because AdjustClientRect shrinks its client rect by the same border and bevel widths
 * that Paint draws. The splitter follows a left-button drag and resizes the neighbouring control
 * aligned to the same side, clamped between MinSize and the room left by the other aligned
 * controls.
 */
#include "ExtCtrls.h"

#include "TypInfo.h"

#include <QWidget>
#include <algorithm>

// Each pass outlines r one pixel thick, left and top edges in topLeft and right and bottom edges
// in bottomRight, then moves every side in by one, so the caller's r ends up shrunk by width on
// each side. For r = {0,0,10,10} and width 2 the passes outline rows and columns 0 and 9, then 1
// and 8, leaving r = {2,2,8,8}. The bottom edge is drawn through r.Left - 1, one column past the
// left edge.
void Frame3D(TCanvas* canvas, TRect& r, TColor topLeft, TColor bottomRight, int width) {
    for (int i = 0; i < width; ++i) {
        canvas->Pen()->SetColor(topLeft);
        canvas->MoveTo(r.Left, r.Bottom - 1);
        canvas->LineTo(r.Left, r.Top);
        canvas->LineTo(r.Right - 1, r.Top);
        canvas->Pen()->SetColor(bottomRight);
        canvas->MoveTo(r.Right - 1, r.Top);
        canvas->LineTo(r.Right - 1, r.Bottom - 1);
        canvas->LineTo(r.Left - 1, r.Bottom - 1);
        r.Left += 1;
        r.Top += 1;
        r.Right -= 1;
        r.Bottom -= 1;
    }
}

namespace {
// One enum type serves both bevel properties. Its names follow the order of TBevelCut, so the
// ordinal stored for a name is the matching enumerator.
const TTypeInfo& BevelCutType() {
    static const TTypeInfo t =
        MakeEnumType("TPanelBevel", {"bvNone", "bvLowered", "bvRaised", "bvSpace"});
    return t;
}
} // namespace

// Publishes the panel's properties under these names; each bevel property reads and writes a
// TBevelCut ordinal through its getter and setter pair.
STEWARD_REGISTER_CLASS(TCustomPanel, [](TPropertyBuilder<TCustomPanel>& b) {
    const TTypeInfo& alignment = TypeInfoAlignment();
    b.Str("Caption", &TControl::Caption, &TControl::SetCaption);
    b.Ord("BevelOuter", BevelCutType(), &TCustomPanel::BevelOuter, &TCustomPanel::SetBevelOuter);
    b.Ord("BevelInner", BevelCutType(), &TCustomPanel::BevelInner, &TCustomPanel::SetBevelInner);
    b.Int("BevelWidth", &TCustomPanel::BevelWidth, &TCustomPanel::SetBevelWidth);
    b.Int("BorderWidth", &TCustomPanel::BorderWidth, &TCustomPanel::SetBorderWidth);
    b.Ord("Alignment", alignment, &TCustomPanel::Alignment, &TCustomPanel::SetAlignment);
});
STEWARD_REGISTER_CLASS(TPanel, [](auto&) {});

TCustomPanel::TCustomPanel(TComponent* owner) : TCustomControl(owner) {
    Widget()->setFocusPolicy(Qt::NoFocus);
    SetParentColor(false);
    SetColor(clBtnFace);
    SetBounds(0, 0, 185, 41);
}

// Paint draws the caption, so a text change needs a repaint.
void TCustomPanel::SetText(const std::string& s) {
    TCustomControl::SetText(s);
    Invalidate();
}

// A bevel change alters the inset that AdjustClientRect reports, so children are realigned before
// the repaint.
void TCustomPanel::SetBevelOuter(TBevelCut v) {
    bevelOuter_ = v;
    AlignControls();
    Invalidate();
}

// The inner bevel counts toward the inset just as the outer one does.
void TCustomPanel::SetBevelInner(TBevelCut v) {
    bevelInner_ = v;
    AlignControls();
    Invalidate();
}

void TCustomPanel::SetBevelWidth(int v) {
    // A width below 1 is stored as 1; for example, SetBevelWidth(0) leaves 1.
    bevelWidth_ = std::max(1, v);
    AlignControls();
    Invalidate();
}

void TCustomPanel::SetBorderWidth(int v) {
    // A negative border width is stored as 0.
    borderWidth_ = std::max(0, v);
    AlignControls();
    Invalidate();
}

// Alignment only moves the caption, so the client rect and the children stay as they are.
void TCustomPanel::SetAlignment(TAlignment v) {
    alignment_ = v;
    Invalidate();
}

// Insets the rect by the border plus one bevel width for each bevel that is not bvNone, bvSpace
// included, which matches how far Paint moves r. With BorderWidth 2, BevelWidth 3 and both bevels
// set, the inset is 8, so a 185 by 41 client becomes {8,8,177,33}.
void TCustomPanel::AdjustClientRect(TRect& r) const {
    int inset = borderWidth_;
    if (bevelOuter_ != bvNone)
        inset += bevelWidth_;
    if (bevelInner_ != bvNone)
        inset += bevelWidth_;
    r.Left += inset;
    r.Top += inset;
    r.Right -= inset;
    r.Bottom -= inset;
}

// Fills the whole client area first, then works inwards on r: outer bevel, border gap, inner
// bevel, and finally the caption, centred vertically in what remains.
void TCustomPanel::Paint() {
    TCanvas* c = Canvas();
    TRect r = ClientRect();
    c->Brush()->SetColor(Color());
    c->Brush()->SetStyle(bsSolid);
    c->FillRect(r);
    // Shrinks r by one bevel width for every cut except bvNone. bvSpace leaves a blank gap, while
    // raised and lowered swap highlight and shadow between the top-left and bottom-right edges.
    auto bevel = [&](TBevelCut cut) {
        if (cut == bvNone)
            return;
        if (cut == bvSpace) {
            r.Left += bevelWidth_;
            r.Top += bevelWidth_;
            r.Right -= bevelWidth_;
            r.Bottom -= bevelWidth_;
            return;
        }
        bool raised = cut == bvRaised;
        Frame3D(c, r, raised ? clBtnHighlight : clBtnShadow, raised ? clBtnShadow : clBtnHighlight,
                bevelWidth_);
    };
    bevel(bevelOuter_);
    r.Left += borderWidth_;
    r.Top += borderWidth_;
    r.Right -= borderWidth_;
    r.Bottom -= borderWidth_;
    bevel(bevelInner_);
    std::string text = Caption();
    if (text.empty())
        return;
    // A clear brush keeps the text from painting a background box over the face.
    c->Brush()->SetStyle(bsClear);
    int w = c->TextWidth(text), h = c->TextHeight(text);
    // Left and right alignment keep a 2 pixel margin. Centred text 40 wide in an r that is 100
    // wide and starts at 8 begins at x = 38.
    int x = alignment_ == taLeftJustify    ? r.Left + 2
            : alignment_ == taRightJustify ? r.Right - w - 2
                                           : r.Left + (r.Width() - w) / 2;
    int y = r.Top + (r.Height() - h) / 2;
    // A disabled panel, or one inside a disabled parent, draws its text grey.
    if (!EnabledInParents())
        c->Font()->SetColor(clGrayText);
    c->TextOut(x, y, text);
}

// ---------------------------------------------------------------------------------------

STEWARD_REGISTER_CLASS(TBevel, [](TPropertyBuilder<TBevel>& b) {
    // The enum names follow the order of TBevelShape and TBevelStyle. The static references are
    // built on the first run of this lambda, and the types are owned through b.Own.
    static const TTypeInfo& shape =
        b.Own(MakeEnumType("TBevelShape", {"bsBox", "bsFrame", "bsTopLine", "bsBottomLine",
                                           "bsLeftLine", "bsRightLine", "bsSpacer"}));
    static const TTypeInfo& style = b.Own(MakeEnumType("TBevelStyle", {"bsLowered", "bsRaised"}));
    b.Ord("Shape", shape, &TBevel::Shape, &TBevel::SetShape);
    b.Ord("Style", style, &TBevel::Style, &TBevel::SetStyle);
});

// A new bevel is a 50 by 50 box.
TBevel::TBevel(TComponent* owner) : TGraphicControl(owner) {
    SetBounds(0, 0, 50, 50);
}

void TBevel::SetShape(TBevelShape v) {
    shape_ = v;
    Invalidate();
}

void TBevel::SetStyle(TBevelStyle v) {
    style_ = v;
    Invalidate();
}

void TBevel::Paint() {
    TCanvas* c = Canvas();
    // Lowered uses shadow as a and highlight as b, and raised swaps them; every shape below draws
    // its first line in a and its second in b.
    TColor a = style_ == bsLowered ? clBtnShadow : clBtnHighlight;
    TColor b = style_ == bsLowered ? clBtnHighlight : clBtnShadow;
    TRect r = ClientRect();
    auto line = [&](int x1, int y1, int x2, int y2, TColor col) {
        c->Pen()->SetColor(col);
        c->MoveTo(x1, y1);
        c->LineTo(x2, y2);
    };
    switch (shape_) {
    // bsBox is a single 1 pixel Frame3D.
    case bsBox:
        Frame3D(c, r, a, b, 1);
        break;
    // bsFrame overlaps two rectangles offset by one pixel. The outer one, shrunk at right and
    // bottom, is drawn all in a; the inner one, moved in at left and top, is drawn all in b.
    // Together they give a two-tone etched line.
    case bsFrame: {
        TRect outer = r;
        outer.Right -= 1;
        outer.Bottom -= 1;
        Frame3D(c, outer, a, a, 1);
        TRect inner = {r.Left + 1, r.Top + 1, r.Right, r.Bottom};
        Frame3D(c, inner, b, b, 1);
        break;
    }
    // Line shapes span the full Width or Height and use two adjacent rows or columns, a on the top
    // or left one of the pair and b on the other.
    case bsTopLine:
        line(0, 0, Width(), 0, a);
        line(0, 1, Width(), 1, b);
        break;
    case bsBottomLine:
        line(0, Height() - 2, Width(), Height() - 2, a);
        line(0, Height() - 1, Width(), Height() - 1, b);
        break;
    case bsLeftLine:
        line(0, 0, 0, Height(), a);
        line(1, 0, 1, Height(), b);
        break;
    case bsRightLine:
        line(Width() - 2, 0, Width() - 2, Height(), a);
        line(Width() - 1, 0, Width() - 1, Height(), b);
        break;
    // bsSpacer draws nothing.
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------

STEWARD_REGISTER_CLASS(TImage, [](TPropertyBuilder<TImage>& b) {
    b.Object("Picture", &TImage::Picture, &TImage::SetPicture);
    b.Bool("Stretch", &TImage::Stretch, &TImage::SetStretch);
    b.Bool("Center", &TImage::Center, &TImage::SetCenter);
    b.Bool("Transparent", &TImage::Transparent, &TImage::SetTransparent);
    b.Bool("AutoSize", &TImage::AutoSize, &TImage::SetAutoSize);
});

// The image owns its bitmap from construction, so Picture never returns null. The bitmap's change
// hook resizes the control to the picture when AutoSize is on and the picture is not empty, then
// repaints.
TImage::TImage(TComponent* owner) : TGraphicControl(owner), picture_(std::make_unique<TBitmap>()) {
    SetBounds(0, 0, 105, 105);
    picture_->OnChange = [this](TObject*) {
        if (autoSize_ && !picture_->Empty())
            SetBounds(Left(), Top(), picture_->Width(), picture_->Height());
        Invalidate();
    };
}

// Clears the hook that captures this before the members are destroyed, so nothing the bitmap does
// afterwards calls into the image being destroyed.
TImage::~TImage() {
    picture_->OnChange = nullptr;
}

void TImage::SetStretch(bool v) {
    stretch_ = v;
    Invalidate();
}
void TImage::SetCenter(bool v) {
    center_ = v;
    Invalidate();
}
void TImage::SetTransparent(bool v) {
    transparent_ = v;
    // The bitmap keeps its own transparency flag, which is set here alongside the control's.
    picture_->SetTransparent(v);
    Invalidate();
}
// Switching AutoSize on sizes the control to the picture at once and keeps Left and Top. Switching
// it off leaves the current size.
void TImage::SetAutoSize(bool v) {
    autoSize_ = v;
    if (v && !picture_->Empty())
        SetBounds(Left(), Top(), picture_->Width(), picture_->Height());
}

// Stretch wins over Center: the picture is scaled into the client rect. Otherwise a centred
// picture larger than the control gets a negative offset; a 200 pixel wide picture in a 105 pixel
// control draws at x = -47, cropping both sides.
void TImage::Paint() {
    if (picture_->Empty())
        return;
    if (stretch_) {
        Canvas()->StretchDraw(ClientRect(), picture_.get());
        return;
    }
    int x = center_ ? (Width() - picture_->Width()) / 2 : 0;
    int y = center_ ? (Height() - picture_->Height()) / 2 : 0;
    Canvas()->Draw(x, y, picture_.get());
}

// ---------------------------------------------------------------------------------------

STEWARD_REGISTER_CLASS(TSplitter, [](TPropertyBuilder<TSplitter>& b) {
    b.Int("MinSize", &TSplitter::MinSize, &TSplitter::SetMinSize);
    b.Event("OnMoved", "TNotifyEvent", &TSplitter::OnMoved);
});

// A new splitter is 3 pixels wide, docks left and shows the horizontal-split cursor.
TSplitter::TSplitter(TComponent* owner) : TGraphicControl(owner) {
    SetBounds(0, 0, 3, 100);
    SetAlign(alLeft);
    SetCursor(crHSplit);
}

// Returns the first visible sibling, in the parent's control order, that has the same Align and
// whose edge touches the splitter's near edge. For alLeft, a control at Left 0 with Width 120
// matches a splitter at Left 120. With no parent, or any Align other than the four sides, the
// result is null.
TControl* TSplitter::FindControl() const {
    TWinControl* p = Parent();
    if (!p)
        return nullptr;
    for (int i = 0; i < p->ControlCount(); ++i) {
        TControl* c = p->Controls(i);
        if (c == this || !c->Visible() || c->Align() != Align())
            continue;
        switch (Align()) {
        case alLeft:
            if (c->Left() + c->Width() == Left())
                return c;
            break;
        case alRight:
            if (c->Left() == Left() + Width())
                return c;
            break;
        case alTop:
            if (c->Top() + c->Height() == Top())
                return c;
            break;
        case alBottom:
            if (c->Top() == Top() + Height())
                return c;
            break;
        default:
            break;
        }
    }
    return nullptr;
}

bool TSplitter::Horizontal() const {
    return Align() == alLeft || Align() == alRight;
}

// The largest size that leaves MinSize to the space the aligned controls share.
int TSplitter::MaxSize(const TControl* c) const {
    // Starts from the parent's client extent along the drag axis and subtracts every visible
    // control docked on that axis, the splitter and c included, then gives back c's own size. With
    // a 600 wide client, c at 150, the splitter at 3 and a right panel at 100, room is 347 and the
    // result is 347 - 30 + 150 = 467. The parent must exist; MoveBy calls this only after
    // FindControl has found a sibling.
    TWinControl* p = Parent();
    bool horizontal = Horizontal();
    int room = horizontal ? p->ClientWidth() : p->ClientHeight();
    for (int i = 0; i < p->ControlCount(); ++i) {
        TControl* other = p->Controls(i);
        if (!other->Visible())
            continue;
        TAlign a = other->Align();
        if (horizontal && (a == alLeft || a == alRight))
            room -= other->Width();
        else if (!horizontal && (a == alTop || a == alBottom))
            room -= other->Height();
    }
    return room - minSize_ + (horizontal ? c->Width() : c->Height());
}

void TSplitter::MoveBy(int delta) {
    TControl* c = FindControl();
    if (!c || delta == 0)
        return;
    // Dragging towards the control shrinks it whichever side it is on.
    int grow = Align() == alRight || Align() == alBottom ? -delta : delta;
    int size = Horizontal() ? c->Width() : c->Height();
    // Clamps to MaxSize first and MinSize last, so MinSize wins when the room is smaller. On an
    // alLeft splitter, a size of 150 and a delta of 20 ask for 170.
    int wanted = std::max(minSize_, std::min(size + grow, MaxSize(c)));
    // No change means no resize and no OnMoved, which also absorbs drags past the limits.
    if (wanted == size)
        return;
    if (Horizontal())
        c->SetWidth(wanted);
    else
        c->SetHeight(wanted);
    // OnMoved is held back while the splitter is Quiet.
    if (!Quiet() && OnMoved)
        OnMoved(this);
}

void TSplitter::Paint() {
    Canvas()->Brush()->SetColor(Color());
    Canvas()->FillRect(ClientRect());
}

void TSplitter::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseDown(button, shift, x, y);
    // Only the left button starts a drag. The start point is the coordinate along the drag axis.
    if (button != mbLeft)
        return;
    dragging_ = true;
    dragStart_ = Horizontal() ? x : y;
}

// The splitter keeps the point it was taken at under the mouse, as far as the sizes allow:
// a drag past the limits and back moves nothing until the mouse returns to the splitter.
void TSplitter::MouseMove(TShiftState shift, int x, int y) {
    TGraphicControl::MouseMove(shift, x, y);
    if (!dragging_)
        return;
    // For example, a grab at x = 1 dragged to x = 11 resizes by 10. Once the splitter follows the
    // control, the mouse is at x = 1 again, so the next delta starts from zero.
    MoveBy((Horizontal() ? x : y) - dragStart_);
}

void TSplitter::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseUp(button, shift, x, y);
    // Releasing any button ends the drag.
    dragging_ = false;
}
