/*
 * Turns '&'-marked captions into Alt+letter window shortcuts. StripAccel removes the markers and
 * records where the marked character landed in the shown text. Update then sets the key of the
 * QShortcut that the hook creates on the control's widget, or clears it. When the shortcut fires,
 * CM_DIALOGCHAR is performed on the control.
 */
#include "Accelerator.h"

#include "Controls.h"
#include "Forms.h"

#include <QKeySequence>
#include <QShortcut>

// "&&" yields a literal '&', only the first single marker counts, and a trailing '&' is kept as
// text. For "Save && &Quit" the shown text is "Save & Quit" and marked is 7.
TAccelText StripAccel(const std::string& caption) {
    TAccelText t;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] != '&' || i + 1 >= caption.size()) {
            t.shown += caption[i];
            continue;
        }
        ++i;
        if (caption[i] != '&' && t.marked < 0)
            t.marked = static_cast<int>(t.shown.size());
        t.shown += caption[i];
    }
    return t;
}

// The length comes from the lead byte alone: below 0x80 it is 1, below 0xE0 it is 2, below 0xF0 it
// is 3, otherwise 4.
int Utf8CharLength(const std::string& text, std::size_t pos) {
    if (pos >= text.size())
        return 0;
    auto c = static_cast<unsigned char>(text[pos]);
    return c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
}

TAcceleratorHook::TAcceleratorHook(TControl* control)
    : control_(control), shortcut_(new QShortcut(control->Widget())) {
    shortcut_->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut_, &QShortcut::activated, control->Widget(), [c = control_] {
        // Nothing may throw into Qt: a failure is reported as in any other event.
        try {
            c->Perform(CM_DIALOGCHAR, 0, 0);
        } catch (...) {
            Application->HandleException(c);
        }
    });
}

void TAcceleratorHook::Update(const std::string& caption) {
    TAccelText t = StripAccel(caption);
    // Only a one-byte marked character gets a shortcut. No marker, or a multi-byte character,
    // clears the key.
    if (t.marked < 0 || Utf8CharLength(t.shown, t.marked) != 1) {
        shortcut_->setKey(QKeySequence());
        return;
    }
    QString letter = QString(QChar(t.shown[t.marked])).toUpper();
    shortcut_->setKey(QKeySequence(QStringLiteral("Alt+") + letter));
}
