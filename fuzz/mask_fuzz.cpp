// Edit masks: the first line is the mask, the rest keys typed into a real masked edit.
// Control characters stand for editing actions (see Act); any other character is typed.
#include "Forms.h"
#include "FuzzInput.h"
#include "Mask.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <cstdio>
#include <cstdlib>

namespace {
void Press(TMaskEdit* edit, int key, const QString& text,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(edit->Widget(), &event);
}

// The shown text must keep one character per mask position, or typed characters are lost.
void CheckShape(TMaskEdit* edit, const TEditMask& mask) {
    if (!mask.IsMasked())
        return;
    std::size_t shown = edit->LineEdit()->text().toStdU32String().size();
    if (shown != static_cast<std::size_t>(mask.Length())) {
        std::fprintf(stderr, "edit text has %zu positions, the mask %d\n", shown, mask.Length());
        std::abort();
    }
}

// Applies the action of ch, taking its operands from the following characters.
void Act(TMaskEdit* edit, const std::u32string& keys, std::size_t& i) {
    QLineEdit* line = edit->LineEdit();
    const int units = static_cast<int>(line->text().size());
    auto operand = [&] { return ++i < keys.size() ? static_cast<int>(keys[i] % 0x10000) : 0; };
    switch (char32_t ch = keys[i]) {
    case 1:
        Press(edit, Qt::Key_Backspace, {});
        break;
    case 2:
        Press(edit, Qt::Key_Delete, {});
        break;
    case 3: {
        int start = operand() % (units + 1);
        line->setSelection(start, operand() % (2 * units + 3) - (units + 1));
        break;
    }
    case 4:
        line->setCursorPosition(operand() % (units + 1));
        break;
    case 5:
        edit->SetText(edit->GetText());
        break;
    case 6:
        try {
            edit->ValidateEdit();
        } catch (const EDBEditError&) {
        }
        break;
    case 7:
        edit->SetEditText(edit->EditText());
        break;
    case 8:
        Press(edit, Qt::Key_Left, {}, Qt::ShiftModifier);
        break;
    case 9:
        Press(edit, Qt::Key_End, {});
        break;
    case 10:
        edit->SetEditMask(edit->EditMask()); // the entered characters carry over
        break;
    case 11:
        edit->MaskInsert(QString::fromStdU32String(keys.substr(i + 1, 4)));
        break;
    default: {
        QString text = QString::fromStdU32String(std::u32string(1, ch));
        Press(edit, ch < 0x80 ? QChar(ch).toUpper().unicode() : 0, text);
        break;
    }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::StartHeadlessApplication();
    std::string_view rest = fuzz::AsText(data, size);
    std::string mask(fuzz::TakePart(rest));
    std::u32string keys =
        QString::fromUtf8(rest.data(), static_cast<qsizetype>(rest.size())).toStdU32String();

    TForm* form = Create<TForm>(nullptr);
    auto* edit = new TMaskEdit(form);
    edit->SetParent(form);
    edit->SetEditMask(mask);
    const TEditMask engine(mask);
    edit->LineEdit()->setCursorPosition(0);
    CheckShape(edit, engine);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        Act(edit, keys, i);
        CheckShape(edit, engine);
    }
    (void)edit->GetText();
    form->Free();
    return 0;
}
