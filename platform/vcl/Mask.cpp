/*
 * Parses an edit mask into one cell per shown position and converts between three forms of the
 * value: the shown edit text, the entered characters alone, and Text, which keeps literals only
 * when the mask's save field allows. The control hands a QLineEdit subclass to TEdit and routes
 * that widget's key and input-method events back into MaskKey and MaskInsert. Each edit takes a
 * UTF-32 copy of the shown text fitted to the mask (Cells), changes positions in it, and writes it
 * back with ShowCells. CellAt and ShowCells convert between positions and the widget's UTF-16
 * caret offsets. An empty mask leaves every call to plain TEdit behaviour.
 */
#include "Mask.h"

#include "TypInfo.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>

// ---------------------------------------------------------------------------------------
// The mask engine

static std::u32string U32(const std::string& s) {
    return QString::fromStdString(s).toStdU32String();
}
static std::string U8(const std::u32string& s) {
    return QString::fromStdU32String(s).toStdString();
}

// Works in two passes: first it splits on ';' into at most three fields, then it turns the first
// field into cells. For example, "00/00;0;*" gives the mask "00/00", drops literals from Text and
// shows '*' in unfilled positions.
TEditMask::TEditMask(const std::string& maskText) {
    std::u32string m = U32(maskText);
    // Split off the save and blank fields: unescaped ';' separate them.
    std::vector<std::u32string> fields(1);
    for (size_t i = 0; i < m.size(); ++i) {
        // A backslash and the character after it are copied together, and only while still in the
        // mask field, so an escaped ';' stays in the mask for the second pass.
        if (m[i] == U'\\' && i + 1 < m.size() && fields.size() == 1) {
            fields.back() += m[i];
            fields.back() += m[++i];
            continue;
        }
        // Only two separators split; a later ';' becomes part of the blank field.
        if (m[i] == U';' && fields.size() < 3) {
            fields.emplace_back();
            continue;
        }
        fields.back() += m[i];
    }
    // Only a first character of '0' turns literal saving off; an empty field keeps the default.
    if (fields.size() >= 2 && !fields[1].empty())
        save_ = fields[1][0] != U'0';
    if (fields.size() >= 3 && !fields[2].empty())
        blank_ = fields[2][0];
    const std::u32string& mask = fields[0];
    int caseMode = 0;
    for (size_t i = 0; i < mask.size(); ++i) {
        char32_t c = mask[i];
        Cell cell;
        switch (c) {
        case U'!':
            reverse_ = true;
            continue;
        case U'>':
            // A '>' directly followed by '<' turns case conversion off for the cells after it; a
            // lone '>' selects upper case. Directives add no cell, which is why they use continue.
            if (i + 1 < mask.size() && mask[i + 1] == U'<') {
                caseMode = 0;
                ++i;
            } else {
                caseMode = 1;
            }
            continue;
        case U'<':
            caseMode = 2;
            continue;
        case U'\\':
            if (i + 1 < mask.size())
                cell.literal = mask[++i];
            break;
        case U'L':
            cell = {Letter, true};
            break;
        case U'l':
            cell = {Letter, false};
            break;
        case U'A':
            cell = {AlphaNum, true};
            break;
        case U'a':
            cell = {AlphaNum, false};
            break;
        case U'C':
            cell = {AnyChar, true};
            break;
        case U'c':
            cell = {AnyChar, false};
            break;
        case U'0':
            cell = {Digit, true};
            break;
        case U'9':
            cell = {Digit, false};
            break;
        case U'#':
            cell = {DigitSign, false};
            break;
        case U'_':
            cell.literal = U' ';
            break;
        default:
            cell.literal = c;
            break;
        }
        // Every cell records the case mode in force, literals included, but only Accepts reads it.
        cell.caseMode = caseMode;
        cells_.push_back(cell);
    }
}

bool TEditMask::IsLiteral(int pos) const {
    return pos < 0 || pos >= Length() || cells_[static_cast<size_t>(pos)].kind == Literal;
}

// Case conversion applies only inside the Basic Multilingual Plane. A character above U+FFFF
// becomes a null QChar, so Letter and AlphaNum reject it, while AnyChar tests the original value.
// Example: a cell from ">l" given 'a' rewrites ch to 'A' and returns true.
bool TEditMask::Accepts(int pos, char32_t& ch) const {
    if (IsLiteral(pos))
        return false;
    const Cell& c = cells_[static_cast<size_t>(pos)];
    QChar q = ch < 0x10000 ? QChar(static_cast<char16_t>(ch)) : QChar();
    if (c.caseMode == 1)
        q = q.toUpper();
    else if (c.caseMode == 2)
        q = q.toLower();
    if (ch < 0x10000)
        ch = q.unicode();
    switch (c.kind) {
    case Letter:
        return q.isLetter();
    case AlphaNum:
        return q.isLetterOrNumber();
    case AnyChar:
        return ch >= 0x20;
    case Digit:
        return ch >= U'0' && ch <= U'9';
    case DigitSign:
        return (ch >= U'0' && ch <= U'9') || ch == U'+' || ch == U'-';
    default:
        return false;
    }
}

// A negative pos starts the search at 0.
int TEditMask::NextEditable(int pos) const {
    for (int i = std::max(0, pos); i < Length(); ++i)
        if (!IsLiteral(i))
            return i;
    return -1;
}

// A pos past the end starts at the last position; a negative pos finds nothing and gives -1.
int TEditMask::PrevEditable(int pos) const {
    for (int i = std::min(pos, Length() - 1); i >= 0; --i)
        if (!IsLiteral(i))
            return i;
    return -1;
}

std::u32string TEditMask::EmptyEditText() const {
    std::u32string s;
    for (const Cell& c : cells_)
        s += c.kind == Literal ? c.literal : blank_;
    return s;
}

// With saved literals the text lines up with positions. Without them it holds only entered
// characters and is laid out by EditTextFromEntered. In both cases spaces and refused characters
// leave the blank in place.
std::u32string TEditMask::EditTextFromText(const std::u32string& text) const {
    std::u32string edit = EmptyEditText();
    if (save_) {
        // The text lines up with every position, literals included.
        for (int i = 0; i < Length() && i < static_cast<int>(text.size()); ++i) {
            char32_t ch = text[static_cast<size_t>(i)];
            if (!IsLiteral(i) && ch != U' ' && Accepts(i, ch))
                edit[static_cast<size_t>(i)] = ch;
        }
        return edit;
    }
    return EditTextFromEntered(text);
}

// Each blank becomes a space, so a full-length edit text gives exactly one character per editable
// position.
std::u32string TEditMask::EnteredFromEditText(const std::u32string& edit) const {
    std::u32string out;
    for (int i = 0; i < Length() && i < static_cast<int>(edit.size()); ++i)
        if (!IsLiteral(i))
            out += edit[static_cast<size_t>(i)] == blank_ ? U' ' : edit[static_cast<size_t>(i)];
    return out;
}

// Example: mask "!999" with entered "12" gives positions {0,1,2}, n = 2 and offset 1, so the
// result is "_12". Surplus entered characters at the end of the text are ignored.
std::u32string TEditMask::EditTextFromEntered(const std::u32string& text) const {
    std::u32string edit = EmptyEditText();
    // They fill the editable positions in order, from the right when the mask asks for
    // right alignment.
    std::vector<int> positions;
    for (int i = 0; i < Length(); ++i)
        if (!IsLiteral(i))
            positions.push_back(i);
    size_t n = std::min(positions.size(), text.size());
    size_t offset = reverse_ ? positions.size() - n : 0;
    for (size_t k = 0; k < n; ++k) {
        int pos = positions[offset + k];
        char32_t ch = text[k];
        if (ch != U' ' && Accepts(pos, ch))
            edit[static_cast<size_t>(pos)] = ch;
    }
    return edit;
}

// A position past the end of edit counts as blank and comes out as a space; literals are written
// only when save_ is set.
std::u32string TEditMask::TextFromEditText(const std::u32string& edit) const {
    std::u32string text;
    for (int i = 0; i < Length(); ++i) {
        char32_t ch = i < static_cast<int>(edit.size()) ? edit[static_cast<size_t>(i)] : blank_;
        if (IsLiteral(i)) {
            if (save_)
                text += cells_[static_cast<size_t>(i)].literal;
            continue;
        }
        text += ch == blank_ ? U' ' : ch;
    }
    return text;
}

// A space counts as missing just as the blank character does.
int TEditMask::FirstMissing(const std::u32string& edit) const {
    for (int i = 0; i < Length(); ++i) {
        const Cell& c = cells_[static_cast<size_t>(i)];
        if (c.kind != Literal && c.required &&
            (i >= static_cast<int>(edit.size()) || edit[static_cast<size_t>(i)] == blank_ ||
             edit[static_cast<size_t>(i)] == U' '))
            return i;
    }
    return -1;
}

// Literals are taken from the mask, never from edit, so a literal the widget shows altered is
// restored.
std::u32string TEditMask::FitEditText(const std::u32string& edit) const {
    std::u32string fitted = EmptyEditText();
    for (int i = 0; i < Length() && i < static_cast<int>(edit.size()); ++i)
        if (!IsLiteral(i))
            fitted[static_cast<size_t>(i)] = edit[static_cast<size_t>(i)];
    return fitted;
}

static int Utf16Width(char32_t ch) {
    return ch >= 0x10000 ? 2 : 1;
}

// Example: mask "0-C" with the default '_' blank gives 1 + 1 + 2 = 4 units.
int TEditMask::MaxUtf16Length() const {
    int units = 0;
    for (const Cell& c : cells_) {
        if (c.kind == Literal)
            units += Utf16Width(c.literal);
        else if (c.kind == AnyChar)
            units += 2; // any character may be entered there
        else
            units += Utf16Width(blank_); // the other classes take only BMP characters
    }
    return units;
}

// ---------------------------------------------------------------------------------------
// The control

namespace {
// A line edit whose editing keys go through the mask.
class TMaskLineEdit : public QLineEdit {
public:
    // Set by the TMaskEdit constructor; while null the widget behaves as a plain QLineEdit.
    TMaskEdit* owner = nullptr;

protected:
    // When MaskKey returns false, the key (navigation, shortcuts, paste) goes to QLineEdit's own
    // handling.
    void keyPressEvent(QKeyEvent* e) override {
        if (owner && owner->IsMasked() && !isReadOnly() && owner->MaskKey(e->key(), e->text())) {
            e->accept();
            return;
        }
        QLineEdit::keyPressEvent(e);
    }
    // Preedit text is dropped; only the committed string reaches the mask.
    void inputMethodEvent(QInputMethodEvent* e) override {
        if (owner && owner->IsMasked() && !isReadOnly()) {
            if (!e->commitString().isEmpty())
                owner->MaskInsert(e->commitString());
            e->accept();
            return;
        }
        QLineEdit::inputMethodEvent(e);
    }
};
} // namespace

STEWARD_REGISTER_CLASS(TMaskEdit, [](TPropertyBuilder<TMaskEdit>& b) {
    b.Str("EditMask", &TMaskEdit::EditMask, &TMaskEdit::SetEditMask);
    b.Str("EditText", &TMaskEdit::EditText, &TMaskEdit::SetEditText);
    b.Str("Text", &TMaskEdit::GetText, &TMaskEdit::SetText);
});

// Gives the widget its back pointer so its overridden event handlers can reach MaskKey and
// MaskInsert.
TMaskEdit::TMaskEdit(TComponent* owner) : TEdit(owner, new TMaskLineEdit) {
    static_cast<TMaskLineEdit*>(LineEdit())->owner = this;
}

// The entered characters are read before engine_ is replaced because reading them needs the old
// mask. Example: "12/34" under "00/00" gives "1234", which under "00-00" shows as "12-34". Without
// a mask, TEdit's own maximum length is applied again.
void TMaskEdit::SetEditMask(const std::string& mask) {
    // The entered characters carry over to the new mask; the old literals do not.
    std::u32string entered = engine_.IsMasked() ? engine_.EnteredFromEditText(Cells())
                                                : LineEdit()->text().toStdU32String();
    std::string text = U8(entered);
    mask_ = mask;
    engine_ = TEditMask(mask);
    if (engine_.IsMasked()) {
        LineEdit()->setMaxLength(engine_.MaxUtf16Length());
        LineEdit()->setText(QString::fromStdU32String(engine_.EditTextFromEntered(entered)));
    } else {
        SetMaxLength(MaxLength());
        LineEdit()->setText(QString::fromStdString(text));
    }
}

std::u32string TMaskEdit::Cells() const {
    return engine_.FitEditText(LineEdit()->text().toStdU32String());
}

// Counts code points before the UTF-16 offset, so a surrogate pair is one position. Example: shown
// "😀1" at unit 2 gives cell 1. The result never exceeds Length().
int TMaskEdit::CellAt(int unit) const {
    const QString shown = LineEdit()->text();
    int cell = 0;
    for (int i = 0; i < unit && i < shown.size(); ++i, ++cell)
        if (shown[i].isHighSurrogate() && i + 1 < shown.size() && shown[i + 1].isLowSurrogate())
            ++i;
    return std::min(cell, engine_.Length());
}

void TMaskEdit::ShowCells(const std::u32string& cells, int caret) {
    int unit = 0;
    for (int i = 0; i < caret && i < static_cast<int>(cells.size()); ++i)
        unit += Utf16Width(cells[static_cast<size_t>(i)]);
    LineEdit()->setText(QString::fromStdU32String(cells));
    LineEdit()->setCursorPosition(unit);
}

// Blanks the half-open range [from, to) and leaves literal positions unchanged.
void TMaskEdit::BlankCells(std::u32string& cells, int from, int to) const {
    for (int i = std::max(from, 0); i < to && i < static_cast<int>(cells.size()); ++i)
        if (!engine_.IsLiteral(i))
            cells[static_cast<size_t>(i)] = engine_.Blank();
}

std::string TMaskEdit::EditText() const {
    return LineEdit()->text().toStdString();
}

// Characters line up one-to-one with positions. Unlike EditTextFromText, a space is offered to
// Accepts, and an AnyChar position takes it.
void TMaskEdit::SetEditText(const std::string& s) {
    if (!engine_.IsMasked()) {
        TEdit::SetText(s);
        return;
    }
    std::u32string edit = engine_.EmptyEditText();
    std::u32string in = U32(s);
    for (int i = 0; i < engine_.Length() && i < static_cast<int>(in.size()); ++i) {
        char32_t ch = in[static_cast<size_t>(i)];
        if (!engine_.IsLiteral(i) && engine_.Accepts(i, ch))
            edit[static_cast<size_t>(i)] = ch;
    }
    LineEdit()->setText(QString::fromStdU32String(edit));
}

std::string TMaskEdit::GetText() const {
    if (!engine_.IsMasked())
        return TEdit::GetText();
    return U8(engine_.TextFromEditText(Cells()));
}

// setText is skipped when the shown text already matches, so the widget keeps its current text and
// caret.
void TMaskEdit::SetText(const std::string& s) {
    if (!engine_.IsMasked()) {
        TEdit::SetText(s);
        return;
    }
    QString edit = QString::fromStdU32String(engine_.EditTextFromText(U32(s)));
    if (edit != LineEdit()->text())
        LineEdit()->setText(edit);
}

// The caret moves to the first missing position before the exception leaves.
void TMaskEdit::ValidateEdit() {
    if (!engine_.IsMasked())
        return;
    std::u32string cells = Cells();
    int missing = engine_.FirstMissing(cells);
    if (missing >= 0) {
        ShowCells(cells, missing);
        throw EDBEditError("Invalid input value.  Use escape key to abandon changes");
    }
}

// Validation runs only for a modified, non-quiet control; a thrown EDBEditError skips
// TEdit::DoExit.
void TMaskEdit::DoExit() {
    if (Modified() && !Quiet())
        ValidateEdit();
    TEdit::DoExit();
}

// A selection is blanked first and insertion starts at its start. Each character goes to the next
// editable position, skipping literals. Example: "__/__" with caret 0 and "1234" fills positions
// 0, 1, 3 and 4, and the caret ends at 5.
void TMaskEdit::MaskInsert(const QString& text) {
    QLineEdit* e = LineEdit();
    std::u32string cells = Cells();
    int pos = CellAt(e->hasSelectedText() ? e->selectionStart() : e->cursorPosition());
    if (e->hasSelectedText())
        BlankCells(cells, pos, CellAt(e->selectionEnd()));
    for (char32_t ch : text.toStdU32String()) {
        int p = engine_.NextEditable(pos);
        if (p < 0)
            break;
        if (!engine_.Accepts(p, ch))
            break; // a character the position refuses ends the insertion
        cells[static_cast<size_t>(p)] = ch;
        pos = p + 1;
    }
    // The caret skips the literals that follow.
    int next = engine_.NextEditable(pos);
    ShowCells(cells, next < 0 ? engine_.Length() : next);
}

// Backspace blanks the nearest editable position before the caret and puts the caret there. When
// there is none the key is swallowed unchanged. Delete blanks the position at the caret, which
// does nothing on a literal, and leaves the caret where it was.
bool TMaskEdit::MaskKey(int key, const QString& text) {
    QLineEdit* e = LineEdit();
    switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete: {
        std::u32string cells = Cells();
        int pos = CellAt(e->hasSelectedText() ? e->selectionStart() : e->cursorPosition());
        if (e->hasSelectedText()) {
            BlankCells(cells, pos, CellAt(e->selectionEnd()));
        } else if (key == Qt::Key_Delete) {
            BlankCells(cells, pos, pos + 1);
        } else {
            int p = engine_.PrevEditable(pos - 1);
            if (p < 0)
                return true;
            BlankCells(cells, p, p + 1);
            pos = p;
        }
        ShowCells(cells, pos);
        return true;
    }
    default:
        break;
    }
    if (text.isEmpty() || text[0].unicode() < 0x20)
        return false; // navigation and shortcuts (copy, select all) stay the edit's
    // A key matching the platform Paste sequence is left to QLineEdit.
    if (QKeySequence(key) == QKeySequence::Paste)
        return false;
    MaskInsert(text);
    return true;
}
