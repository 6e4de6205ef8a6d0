// Status bar and its panels.
#include "ComCtrls.h"
#include "ComCtrlsShared.h"
#include "ExtCtrls.h"
#include "TypInfo.h"

#include <algorithm>

// =======================================================================================
// Status bar

STEWARD_REGISTER_CLASS(TStatusPanel, [](TPropertyBuilder<TStatusPanel>& b) {
    // The two enum types are built once, since the statics keep them across registrations; their
    // value names follow the order of the TStatusPanelBevel and TStatusPanelStyle enumerators,
    // which the ordinal properties depend on.
    static const TTypeInfo& bevel =
        b.Own(MakeEnumType("TStatusPanelBevel", {"pbNone", "pbLowered", "pbRaised"}));
    static const TTypeInfo& style =
        b.Own(MakeEnumType("TStatusPanelStyle", {"psText", "psOwnerDraw"}));
    b.Str("Text", &TStatusPanel::Text, &TStatusPanel::SetText);
    b.Int("Width", &TStatusPanel::Width, &TStatusPanel::SetWidth);
    b.Ord("Alignment", TypeInfoAlignment(), &TStatusPanel::Alignment, &TStatusPanel::SetAlignment);
    b.Ord("Bevel", bevel, &TStatusPanel::Bevel, &TStatusPanel::SetBevel);
    b.Ord("Style", style, &TStatusPanel::Style, &TStatusPanel::SetStyle);
});

TStatusPanel::TStatusPanel(TCollection* collection) : TCollectionItem(collection) {}

// Every setter and Assign end here. A panel whose collection is a TStatusPanels with an owner
// repaints that bar. A panel held anywhere else only stores the value.
void TStatusPanel::Changed() {
    if (auto* panels = dynamic_cast<TStatusPanels*>(Collection()))
        if (panels->Owner())
            panels->Owner()->Invalidate();
}

void TStatusPanel::SetText(const std::string& s) {
    text_ = s;
    Changed();
}
void TStatusPanel::SetWidth(int v) {
    width_ = v;
    Changed();
}
void TStatusPanel::SetAlignment(TAlignment v) {
    alignment_ = v;
    Changed();
}
void TStatusPanel::SetBevel(TStatusPanelBevel v) {
    bevel_ = v;
    Changed();
}
void TStatusPanel::SetStyle(TStatusPanelStyle v) {
    style_ = v;
    Changed();
}

// A TStatusPanel source has all five fields copied and triggers one repaint, not one per field.
// Any other source goes to the base class.
void TStatusPanel::Assign(TPersistent* source) {
    if (auto* p = dyn<TStatusPanel>(source)) {
        text_ = p->text_;
        width_ = p->width_;
        alignment_ = p->alignment_;
        bevel_ = p->bevel_;
        style_ = p->style_;
        Changed();
        return;
    }
    TCollectionItem::Assign(source);
}

STEWARD_REGISTER_CLASS(TStatusPanels, [](auto&) {});

// The factory makes TCollection::Add create TStatusPanel items, which is what lets Add and Items
// below use static_cast.
TStatusPanels::TStatusPanels(TStatusBar* owner)
    : TCollection([](TCollection* c) { return new TStatusPanel(c); }), owner_(owner) {}

TStatusPanel* TStatusPanels::Add() {
    return static_cast<TStatusPanel*>(TCollection::Add());
}

TStatusPanel* TStatusPanels::Items(int index) const {
    return static_cast<TStatusPanel*>(TCollection::Items(index));
}

// The changed item is ignored and the whole bar repaints, because one panel's width shifts every
// later panel.
void TStatusPanels::Update(TCollectionItem*) {
    if (owner_)
        owner_->Invalidate();
}

STEWARD_REGISTER_CLASS(TStatusBar, [](TPropertyBuilder<TStatusBar>& b) {
    b.Object("Panels", &TStatusBar::Panels, &TStatusBar::SetPanels);
    b.Bool("SimplePanel", &TStatusBar::SimplePanel, &TStatusBar::SetSimplePanel);
    b.Str("SimpleText", &TStatusBar::SimpleText, &TStatusBar::SetSimpleText);
    b.Bool("SizeGrip", &TStatusBar::SizeGrip, &TStatusBar::SetSizeGrip);
    b.Event("OnDrawPanel", "TDrawPanelEvent", &TStatusBar::OnDrawPanel);
});

// By default the bar is 200 by 19, docked to the bottom and never focused; panels_ exists before
// any property can be set.
TStatusBar::TStatusBar(TComponent* owner) : TCustomControl(owner) {
    panels_ = std::make_unique<TStatusPanels>(this);
    Widget()->setFocusPolicy(Qt::NoFocus);
    SetBounds(0, 0, 200, 19);
    SetAlign(alBottom);
}

TStatusBar::~TStatusBar() {
    Destroying();
}

void TStatusBar::SetSimplePanel(bool v) {
    simplePanel_ = v;
    Invalidate();
}

void TStatusBar::SetSimpleText(const std::string& s) {
    simpleText_ = s;
    Invalidate();
}

void TStatusBar::SetSizeGrip(bool v) {
    sizeGrip_ = v;
    Invalidate();
}

// Each panel starts 2 px after the previous one ends. For widths 50, 80 and 60, panel 1 spans x 52
// to 132, and panel 2, being last, spans 134 to ClientWidth. std::max keeps Right at or above Left
// on a narrow bar. An index out of range gives an empty TRect.
TRect TStatusBar::PanelRect(int index) const {
    if (index < 0 || index >= panels_->Count())
        return {};
    int x = 0;
    for (int i = 0; i < index; ++i)
        x += panels_->Items(i)->Width() + 2;
    int right = index == panels_->Count() - 1 ? ClientWidth() : x + panels_->Items(index)->Width();
    return Rect(x, 2, std::max(x, right), ClientHeight());
}

void TStatusBar::Paint() {
    TCanvas* c = Canvas();
    c->Brush()->SetColor(Color());
    c->Brush()->SetStyle(bsSolid);
    c->FillRect(ClientRect());
    // Text gets 3 px padding at the left or right edge and is centred vertically. For example,
    // centring 40 px of text in a rect from 52 with width 80 starts it at 72.
    auto drawText = [&](TRect r, const std::string& text, TAlignment a) {
        c->Brush()->SetStyle(bsClear);
        TPoint ext = c->TextExtent(text);
        int x = a == taRightJustify ? r.Right - ext.X - 3
                : a == taCenter     ? r.Left + (r.Width() - ext.X) / 2
                                    : r.Left + 3;
        c->TextRect(r, x, r.Top + (r.Height() - ext.Y) / 2, text);
    };
    // With a size grip, 14 px on the right are kept free of the simple text and of the last panel.
    int gripRoom = sizeGrip_ ? 14 : 0;
    // With no panels and SimplePanel off, only the background and the grip are painted. Simple
    // text is always left-aligned.
    if (simplePanel_ || panels_->Count() == 0) {
        TRect r = Rect(0, 2, ClientWidth() - gripRoom, ClientHeight());
        if (simplePanel_)
            drawText(r, simpleText_, taLeftJustify);
    } else {
        for (int i = 0; i < panels_->Count(); ++i) {
            TStatusPanel* p = panels_->Items(i);
            TRect r = PanelRect(i);
            // Only the last panel gives up the grip's room, and it never shrinks past its own left
            // edge.
            if (i == panels_->Count() - 1)
                r.Right = std::max(r.Left, r.Right - gripRoom);
            TRect inner = r;
            // Owner drawing and text both receive inner after Frame3D has had it. A lowered bevel
            // swaps the colours of a raised one.
            if (p->Bevel() != pbNone) {
                bool lowered = p->Bevel() == pbLowered;
                Frame3D(c, inner, lowered ? clBtnShadow : clBtnHighlight,
                        lowered ? clBtnHighlight : clBtnShadow, 1);
            }
            // An owner-draw panel without a handler shows only its bevel. The handler runs through
            // Guard, so the rest of the bar still paints.
            if (p->Style() == psOwnerDraw) {
                if (OnDrawPanel)
                    Guard([&] { OnDrawPanel(this, p, inner); });
            } else {
                drawText(inner, p->Text(), p->Alignment());
            }
        }
    }
    // Three diagonal pairs at offsets 4, 8 and 12 px run from the bottom edge to the right edge.
    // Each pair is a highlight line with a shadow line one pixel further in.
    if (sizeGrip_) {
        int w = ClientWidth(), h = ClientHeight();
        for (int k = 0; k < 3; ++k) {
            int d = 4 + k * 4;
            c->Pen()->SetColor(clBtnHighlight);
            c->MoveTo(w - d, h - 1);
            c->LineTo(w, h - d - 1);
            c->Pen()->SetColor(clBtnShadow);
            c->MoveTo(w - d + 1, h - 1);
            c->LineTo(w, h - d);
        }
    }
}
