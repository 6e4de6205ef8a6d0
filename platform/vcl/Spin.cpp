/*
 * Implements the spin edit on a QLineEdit: two auto-repeating arrow buttons are children of the
 * edit, laid over its right edge, and each click moves the focus to the edit and runs UpClick or
 * DownClick. Value parses the free text and CheckValue clamps the result to MinValue..MaxValue
 * when that range is non-empty, while SetValue writes a clamped number back as text. Up and Down
 * keys go to the same step methods, typed characters pass through IsValidChar, and DoExit rewrites
 * an out-of-range number when the focus leaves.
 */
#include "Spin.h"

#include "TypInfo.h"

#include <QApplication>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>
#include <charconv>
#include <climits>

namespace {
// Width in pixels of the button column; the edit's right text margin uses the same number so typed
// text does not run under the buttons.
constexpr int kButtonWidth = 15;
} // namespace

// Value is published through Value and SetValue, which parse and write the text; no separate value
// field exists.
STEWARD_REGISTER_CLASS(TSpinEdit, [](TPropertyBuilder<TSpinEdit>& b) {
    b.Int("MinValue", &TSpinEdit::MinValue, &TSpinEdit::SetMinValue);
    b.Int("MaxValue", &TSpinEdit::MaxValue, &TSpinEdit::SetMaxValue);
    b.Int("Value", &TSpinEdit::Value, &TSpinEdit::SetValue);
    b.Int("Increment", &TSpinEdit::Increment, &TSpinEdit::SetIncrement);
    b.Bool("EditorEnabled", &TSpinEdit::EditorEnabled, &TSpinEdit::SetEditorEnabled);
});

TSpinEdit::TSpinEdit(TComponent* owner) : TCustomEdit(owner, new QLineEdit) {
    QLineEdit* edit = LineEdit();
    // Builds one arrow button as a child of the line edit; step is the member function that each
    // of its clicks invokes.
    auto makeButton = [&](Qt::ArrowType arrow, void (TSpinEdit::*step)()) {
        auto* b = new QToolButton(edit);
        b->setArrowType(arrow);
        b->setFocusPolicy(Qt::NoFocus);
        b->setCursor(Qt::ArrowCursor);
        // Holding a button repeats clicked after 400 ms and then every 100 ms, and each repeat
        // steps the value once more.
        b->setAutoRepeat(true);
        b->setAutoRepeatDelay(400);
        b->setAutoRepeatInterval(100);
        b->setIconSize(QSize(7, 4));
        b->setStyleSheet("QToolButton { border: 1px solid palette(mid); padding: 0px;"
                         " background: palette(button); }"
                         "QToolButton:pressed { background: palette(midlight); }");
        // The button is the context object, so the connection ends when the button is destroyed.
        QObject::connect(b, &QToolButton::clicked, b, [this, step] {
            Guard([&] {
                // A click on the buttons brings the focus to the edit, as on the text.
                if (!Focused() && CanFocus())
                    SetFocus();
                (this->*step)();
            });
        });
        return b;
    };
    up_ = makeButton(Qt::UpArrow, &TSpinEdit::UpClick);
    down_ = makeButton(Qt::DownArrow, &TSpinEdit::DownClick);
    // Reserves kButtonWidth pixels on the right of the text area for the buttons.
    edit->setTextMargins(0, 0, kButtonWidth, 0);
    // Places the buttons for the initial size; Resized places them again on each later size
    // change.
    PlaceButtons();
}

TSpinEdit::~TSpinEdit() = default;

void TSpinEdit::PlaceButtons() {
    QWidget* w = Widget();
    // Nothing to place while there is no widget or the buttons have not been made.
    if (!w || !up_)
        return;
    // Splits the inner height (widget height less one pixel top and bottom) between the buttons.
    // With height 21 the inner height is 19, so the up button gets 9 pixels from y = 1 and the
    // down button 10 pixels from y = 10, both starting one pixel left of the right edge minus
    // kButtonWidth.
    int h = std::max(0, w->height() - 2);
    int top = h / 2;
    int x = w->width() - kButtonWidth - 1;
    up_->setGeometry(x, 1, kButtonWidth, top);
    down_->setGeometry(x, 1 + top, kButtonWidth, h - top);
}

void TSpinEdit::Resized() {
    PlaceButtons();
    TCustomEdit::Resized();
}

int TSpinEdit::CheckValue(int v) const {
    // The range applies only when MaxValue is above MinValue; with the defaults 0 and 0, or
    // MaxValue <= MinValue, every value passes unchanged. With 1..10, 15 becomes 10 and -3 becomes
    // 1.
    if (maxValue_ > minValue_)
        return std::clamp(v, minValue_, maxValue_);
    return v;
}

int TSpinEdit::Value() const {
    std::string t = GetText();
    // Blanks around the number are tolerated, as the user may leave them.
    auto first = t.find_first_not_of(' ');
    auto last = t.find_last_not_of(' ');
    // An empty or all-blank text reads as MinValue, itself passed through CheckValue.
    if (first == std::string::npos)
        return CheckValue(minValue_);
    std::string_view s(t.data() + first, last - first + 1);
    // A leading plus is dropped because from_chars accepts a minus sign but not a plus.
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Leftover characters, a number too large for int, or a lone sign all read as MinValue.
    // Example: " 7 " reads 7, "+7" reads 7, "12a" and "-" read MinValue.
    if (ec != std::errc() || end != s.data() + s.size() || s.empty())
        return CheckValue(minValue_);
    return CheckValue(v);
}

void TSpinEdit::SetValue(int v) {
    SetText(std::to_string(CheckValue(v)));
}

void TSpinEdit::UpClick() {
    // Read-only blocks stepping with a beep and leaves the text alone.
    if (ReadOnly()) {
        QApplication::beep();
        return;
    }
    // Widening to long long lets Value + Increment pass the int range without overflow; the sum is
    // clamped to int and SetValue then applies the MinValue..MaxValue range. Value INT_MAX with
    // Increment 1 stays INT_MAX.
    long long next = static_cast<long long>(Value()) + increment_;
    SetValue(static_cast<int>(std::clamp<long long>(next, INT_MIN, INT_MAX)));
}

void TSpinEdit::DownClick() {
    if (ReadOnly()) {
        QApplication::beep();
        return;
    }
    long long next = static_cast<long long>(Value()) - increment_;
    SetValue(static_cast<int>(std::clamp<long long>(next, INT_MIN, INT_MAX)));
}

bool TSpinEdit::DoKeyDown(WORD& key, TShiftState shift) {
    // The base runs first; when it returns false, because OnKeyDown consumed the key, Up and Down
    // do nothing here.
    if (!TCustomEdit::DoKeyDown(key, shift))
        return false;
    if (key == VK_UP || key == VK_DOWN) {
        if (key == VK_UP)
            UpClick();
        else
            DownClick();
        // The arrow is zeroed and false returned, the same way a consumed key is reported by the
        // base.
        key = 0;
        return false;
    }
    // With EditorEnabled false, Delete and Backspace are swallowed so the text changes only
    // through the buttons and arrow keys.
    if (!editorEnabled_ && (key == VK_DELETE || key == VK_BACK)) {
        key = 0;
        return false;
    }
    return true;
}

bool TSpinEdit::IsValidChar(char key) const {
    // Digits, both signs and control characters below 32 pass, except carriage return.
    bool valid = (key >= '0' && key <= '9') || key == '+' || key == '-' ||
                 (static_cast<unsigned char>(key) < 32 && key != '\r');
    // With the editor disabled, every printable character and Backspace are refused while the
    // other control characters still pass. Example: '5' is refused, Ctrl+C (code 3) passes.
    if (valid && !editorEnabled_ && (static_cast<unsigned char>(key) >= 32 || key == '\b'))
        valid = false;
    return valid;
}

bool TSpinEdit::DoKeyPress(char& key) {
    // A refused character is zeroed and the base, with OnKeyPress, is never reached.
    if (!IsValidChar(key)) {
        key = 0;
        return false;
    }
    return TCustomEdit::DoKeyPress(key);
}

void TSpinEdit::DoExit() {
    TCustomEdit::DoExit();
    // A number out of range is corrected when the user leaves; a blank text stays blank.
    int v = Value();
    // Value is already clamped; the text is rewritten only when the whole text parses as an int
    // that differs from it. Blank text, a lone "-", spaces or a leading plus fail that full parse
    // and stay as typed. With range 1..10, "25" becomes "10".
    std::string t = GetText();
    int typed = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), typed);
    if (ec == std::errc() && end == t.data() + t.size() && typed != v)
        SetValue(v);
}
