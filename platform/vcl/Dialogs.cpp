/*
 * Builds message dialogs as ordinary forms and shows them modally. CreateMessageDialog places an
 * optional style icon, a word-wrapped message label and a centred row of buttons taken from
 * kButtons, then sizes the form to fit them all. MessageDlg shows that form and frees it, even
 * when ShowModal throws. ShowMessage is the plain case: no icon and the application title as
 * caption. During static initialisation the file also installs a handler that turns user notices
 * into information dialogs.
 */
#include "Dialogs.h"

#include "ExtCtrls.h"
#include "StdCtrls.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <algorithm>

namespace {
struct ButtonInfo {
    const char* name;
    const char* caption;
    TModalResult result;
};

// Indexed directly by TMsgDlgBtn value, so the rows must stay in the enum's order; Help carries
// mrNone.
const ButtonInfo kButtons[] = {
    {"Yes", "&Yes", mrYes},
    {"No", "&No", mrNo},
    {"OK", "OK", mrOk},
    {"Cancel", "Cancel", mrCancel},
    {"Abort", "&Abort", mrAbort},
    {"Retry", "&Retry", mrRetry},
    {"Ignore", "&Ignore", mrIgnore},
    {"All", "&All", mrAll},
    {"NoToAll", "N&o to All", mrNoToAll},
    {"YesToAll", "Yes to &All", mrYesToAll},
    {"Help", "&Help", mrNone},
};

// Null for mtCustom, so the caller falls back to the application title.
const char* CaptionOf(TMsgDlgType type) {
    switch (type) {
    case mtWarning:
        return "Warning";
    case mtError:
        return "Error";
    case mtInformation:
        return "Information";
    case mtConfirmation:
        return "Confirm";
    default:
        return nullptr;
    }
}

// For mtCustom nothing is drawn; otherwise the style's standard icon is painted over an opaque
// clBtnFace background.
void DrawIcon(TBitmap* target, TMsgDlgType type) {
    QStyle::StandardPixmap sp;
    switch (type) {
    case mtWarning:
        sp = QStyle::SP_MessageBoxWarning;
        break;
    case mtError:
        sp = QStyle::SP_MessageBoxCritical;
        break;
    case mtInformation:
        sp = QStyle::SP_MessageBoxInformation;
        break;
    case mtConfirmation:
        sp = QStyle::SP_MessageBoxQuestion;
        break;
    default:
        return;
    }
    QImage img(32, 32, QImage::Format_RGB32);
    img.fill(ColorToQColor(clBtnFace));
    QPainter p(&img);
    QApplication::style()->standardIcon(sp).paint(&p, QRect(0, 0, 32, 32));
    p.end();
    target->SetImage(img);
}
} // namespace

std::string MsgDlgButtonName(TMsgDlgBtn b) {
    return kButtons[b].name;
}
TModalResult MsgDlgButtonResult(TMsgDlgBtn b) {
    return kButtons[b].result;
}

TForm* CreateMessageDialog(const std::string& message, TMsgDlgType type, TMsgDlgButtons buttons) {
    TForm* f = Create<TForm>(nullptr);
    f->SetBorderStyle(bsDialog);
    f->SetBorderIcons({biSystemMenu});
    f->SetPosition(poScreenCenter);
    const char* caption = CaptionOf(type);
    f->SetCaption(caption ? caption : Application->Title());

    constexpr int kMargin = 12, kGap = 8, kButtonHeight = 25, kIcon = 32;
    QFontMetrics fm(f->Font()->ToQFont());
    bool hasIcon = type != mtCustom;
    int textLeft = kMargin + (hasIcon ? kIcon + kMargin : 0);

    if (hasIcon) {
        auto* image = new TImage(f);
        image->SetName("Image");
        image->SetParent(f);
        image->SetBounds(kMargin, kMargin, kIcon, kIcon);
        DrawIcon(image->Picture(), type);
    }

    auto* label = new TLabel(f);
    label->SetName("Message");
    label->SetParent(f);
    label->SetShowAccelChar(false);
    int maxText = 420;
    // Measures the wrapped text at most 420 pixels wide; the 10000 height is only a loose upper
    // bound.
    QRect tr = fm.boundingRect(QRect(0, 0, maxText, 10000), Qt::TextWordWrap,
                               QString::fromStdString(message));
    label->SetAutoSize(false);
    label->SetWordWrap(true);
    label->SetCaption(message);
    // The 4 extra pixels give slack against clipping, and max(...,1) keeps the label from being
    // zero-width when the message is empty.
    label->SetBounds(textLeft, kMargin, std::max(tr.width(), 1) + 4, tr.height());
    // The button row starts below whichever is taller, the text or the icon.
    int textBottom = std::max(kMargin + tr.height(), hasIcon ? kMargin + kIcon : 0);

    // Buttons: as wide as the widest caption needs, centred under the text.
    std::vector<TMsgDlgBtn> list;
    for (int b = mbYes; b <= mbHelp; ++b)
        if (buttons.Contains(static_cast<TMsgDlgBtn>(b)))
            list.push_back(static_cast<TMsgDlgBtn>(b));
    // Buttons are at least 75 wide, or caption width plus 16 when wider. For two 75-wide buttons
    // rowWidth = 2*75 + 8 = 158, so the client is at least 158 + 24 = 182 wide.
    int bw = 75;
    for (TMsgDlgBtn b : list) {
        QString cap = QString(kButtons[b].caption).remove('&');
        bw = std::max(bw, fm.horizontalAdvance(cap) + 16);
    }
    int rowWidth = static_cast<int>(list.size()) * bw + std::max(0, int(list.size()) - 1) * kGap;
    int clientWidth = std::max(textLeft + tr.width() + kMargin, rowWidth + 2 * kMargin);
    int top = textBottom + 2 * kGap;
    int x = (clientWidth - rowWidth) / 2;
    // The default is OK, else Yes, else the first listed button; with no buttons mbOK matches
    // nothing.
    TMsgDlgBtn def = buttons.Contains(mbOK)    ? mbOK
                     : buttons.Contains(mbYes) ? mbYes
                     : list.empty()            ? mbOK
                                               : list.front();
    // The fallback is mbOK, but the check below applies Cancel only to a requested button, so for
    // {mbOK} alone OK is both default and cancel.
    TMsgDlgBtn cancel = buttons.Contains(mbCancel) ? mbCancel
                        : buttons.Contains(mbNo)   ? mbNo
                                                   : mbOK;
    for (TMsgDlgBtn b : list) {
        auto* btn = new TButton(f);
        btn->SetName(kButtons[b].name);
        btn->SetParent(f);
        btn->SetCaption(kButtons[b].caption);
        btn->SetModalResult(kButtons[b].result);
        btn->SetBounds(x, top, bw, kButtonHeight);
        if (b == def) {
            btn->SetDefault(true);
            f->SetActiveControl(btn);
        }
        if (b == cancel && buttons.Contains(cancel))
            btn->SetCancel(true);
        x += bw + kGap;
    }
    f->SetClientWidth(clientWidth);
    f->SetClientHeight(top + kButtonHeight + kMargin);
    return f;
}

// The help context is ignored. The dialog is freed on both the normal and the exception path, and
// the exception is rethrown.
int MessageDlg(const std::string& message, TMsgDlgType type, TMsgDlgButtons buttons, int) {
    TForm* dlg = CreateMessageDialog(message, type, buttons);
    int result = mrNone;
    try {
        result = dlg->ShowModal();
    } catch (...) {
        dlg->Free();
        throw;
    }
    dlg->Free();
    return result;
}

void ShowMessage(const std::string& message) {
    MessageDlg(message, mtCustom, {mbOK});
}

namespace {
// Notices from the layers without windows become an information dialog once a program
// shows windows; a program with only a core application has nobody to answer them.
void ShowNoticeDialog(const std::string& message) {
    // A core-only application cannot show windows, so the notice is dropped.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        return;
    }
    MessageDlg(message, mtInformation, TMsgDlgButtons{mbOK});
}

// The comma expression registers the handler during this file's static initialisation; the bool
// exists only to run that call.
const bool kNoticeHandlerInstalled = (SetUserNoticeHandler(ShowNoticeDialog), true);
} // namespace
