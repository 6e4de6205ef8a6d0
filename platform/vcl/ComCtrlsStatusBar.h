// Status bar with panels or one simple text.
// Included through ComCtrls.h.
#pragma once

#include "Controls.h"
#include "StdCtrls.h"

#include <memory>
#include <string>
// The order here must match the name lists registered in ComCtrlsStatusBar.cpp, since the ordinal
// properties map between them by position.
enum TStatusPanelBevel { pbNone, pbLowered, pbRaised };
enum TStatusPanelStyle { psText, psOwnerDraw };

// A panel setter stores its value and repaints the owning status bar through Changed. Assign
// copies all of a panel's fields at once.
class TStatusPanel : public TCollectionItem {
    STEWARD_CLASS(TStatusPanel, TCollectionItem)
    explicit TStatusPanel(TCollection* collection);
    const std::string& Text() const { return text_; }
    void SetText(const std::string& s);
    int Width() const { return width_; }
    void SetWidth(int v);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment v);
    TStatusPanelBevel Bevel() const { return bevel_; }
    void SetBevel(TStatusPanelBevel v);
    TStatusPanelStyle Style() const { return style_; }
    void SetStyle(TStatusPanelStyle v);
    void Assign(TPersistent* source) override;

private:
    void Changed();
    std::string text_;
    // New panels are 50 px wide, left-aligned, lowered and text-styled.
    int width_ = 50;
    TAlignment alignment_ = taLeftJustify;
    TStatusPanelBevel bevel_ = pbLowered;
    TStatusPanelStyle style_ = psText;
};

class TStatusBar;

// The status bar creates and owns this collection. owner_ is the bar repainted on any item update,
// and a null owner_ only skips that repaint.
class TStatusPanels : public TCollection {
    STEWARD_CLASS(TStatusPanels, TCollection)
    explicit TStatusPanels(TStatusBar* owner);
    TStatusPanel* Add();
    TStatusPanel* Items(int index) const;
    TStatusPanel* operator[](int index) const { return Items(index); }
    TStatusBar* Owner() const { return owner_; }

protected:
    void Update(TCollectionItem* item) override;

private:
    TStatusBar* owner_;
};

using TDrawPanelEvent = TEvent<void(TStatusBar* StatusBar, TStatusPanel* Panel, const TRect& Rect)>;

class TStatusBar : public TCustomControl {
    STEWARD_CLASS(TStatusBar, TCustomControl)
    explicit TStatusBar(TComponent* owner);
    ~TStatusBar() override;

    TStatusPanels* Panels() const { return panels_.get(); }
    // The bar keeps its own collection, and p's panels are copied into it through Assign.
    void SetPanels(TStatusPanels* p) { panels_->Assign(p); }
    // One text across the whole bar instead of the panels.
    bool SimplePanel() const { return simplePanel_; }
    void SetSimplePanel(bool v);
    const std::string& SimpleText() const { return simpleText_; }
    void SetSimpleText(const std::string& s);
    bool SizeGrip() const { return sizeGrip_; }
    void SetSizeGrip(bool v);
    // The rectangle of a panel (the last reaches the right edge).
    TRect PanelRect(int index) const;

    // Paint calls this only for psOwnerDraw panels, passing the rectangle inside the panel's
    // bevel.
    TDrawPanelEvent OnDrawPanel;

protected:
    void Paint() override;

private:
    std::unique_ptr<TStatusPanels> panels_;
    bool simplePanel_ = false;
    std::string simpleText_;
    // This is on by default, which takes 14 px from the simple text or the last panel.
    bool sizeGrip_ = true;
};
