// Tool bar and tool buttons.
// Included through ComCtrls.h.
#pragma once

#include "Controls.h"
#include "Menus.h"

#include <string>
#include <vector>

class QToolButton;

class TToolBar;
// Separator and divider are laid out as fixed-width gaps; the other three styles are buttons sized
// in common by the bar.
enum TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };

// A button that lives on a TToolBar. Its look and state are held by a QToolButton, which
// UpdateButton rebuilds from this object's fields and the bar's settings.
class TToolButton : public TGraphicControl {
    STEWARD_CLASS(TToolButton, TGraphicControl)
    explicit TToolButton(TComponent* owner);
    ~TToolButton() override;

    TToolButtonStyle Style() const { return style_; }
    void SetStyle(TToolButtonStyle v);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int v);
    TPopupMenu* DropdownMenu() const { return dropdownMenu_; }
    void SetDropdownMenu(TPopupMenu* m);
    // Read from the Qt button, not from a field.
    bool Down() const;
    void SetDown(bool v);
    bool Grouped() const { return grouped_; }
    // Acts only on tbsCheck buttons of the same TToolBar, when one of them is clicked.
    void SetGrouped(bool v) { grouped_ = v; }
    bool AllowAllUp() const { return allowAllUp_; }
    // When false, clicking the down button of a group leaves it down.
    void SetAllowAllUp(bool v) { allowAllUp_ = v; }
    bool Indeterminate() const { return indeterminate_; }
    // True disables the Qt button.
    void SetIndeterminate(bool v);
    TToolBar* ToolBar() const;
    // Position among the tool bar's buttons.
    int Index() const;
    // Shows the drop-down menu under the button (returns at once); false without one.
    bool CheckMenuDropdown();

    void Click() override;
    void SetText(const std::string& s) override;

    // The widget this control was built with.
    QToolButton* Button() const;

protected:
    void Notification(TComponent* component, TOperation operation) override;
    void WndProc(TMessage& message) override;

private:
    friend class TToolBar;
    // Called by TToolBar whenever its Flat, Images, ShowCaptions or List settings change.
    void UpdateButton();
    TToolButtonStyle style_ = tbsButton;
    int imageIndex_ = -1;
    TPopupMenu* dropdownMenu_ = nullptr;
    bool grouped_ = false, allowAllUp_ = false, indeterminate_ = false;
    // Raised only inside SetDown.
    bool setting_ = false;
};

// Lays its TToolButton children out in one row at a common size, and passes its image list and
// display settings on to each of them.
class TToolBar : public TWinControl {
    STEWARD_CLASS(TToolBar, TWinControl)
    explicit TToolBar(TComponent* owner);
    ~TToolBar() override;

    int ButtonCount() const { return static_cast<int>(buttons_.size()); }
    // Throws EListError for an out-of-range index.
    TToolButton* Buttons(int index) const;
    TImageList* Images() const { return images_; }
    void SetImages(TImageList* v);
    bool ShowCaptions() const { return showCaptions_; }
    void SetShowCaptions(bool v);
    bool Flat() const { return flat_; }
    void SetFlat(bool v);
    // Captions beside the images instead of below them.
    bool List() const { return list_; }
    void SetList(bool v);
    int ButtonWidth() const { return buttonWidth_; }
    void SetButtonWidth(int v);
    int ButtonHeight() const { return buttonHeight_; }
    void SetButtonHeight(int v);
    int Indent() const { return indent_; }
    void SetIndent(int v);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v);
    // Lays the buttons out in a row (called as buttons or settings change).
    void ArrangeButtons();

    void Loaded() override;

protected:
    void InsertControl(TControl* control) override;
    void RemoveControl(TControl* control) override;
    void Notification(TComponent* component, TOperation operation) override;
    void Resized() override;
    void FontChanged() override;

private:
    friend class TToolButton;
    // Tool-button children in insertion order, which is also the order they are laid out in.
    std::vector<TToolButton*> buttons_;
    TImageList* images_ = nullptr;
    bool showCaptions_ = false, flat_ = false, list_ = false, autoSize_ = false;
    // The starting common button size; ArrangeButtons only grows it.
    int buttonWidth_ = 23, buttonHeight_ = 22, indent_ = 0;
    bool arranging_ = false;
};
