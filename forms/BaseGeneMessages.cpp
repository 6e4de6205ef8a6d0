// Messages by code: the texts come from the host's catalogue, the form keeps the codes and
// distinct texts that occurred since the lists were last cleared.
#include "BaseGene.h"
#include "LibStrs.h"
#include "Messages.h"
#include "NumText.h"
#include "StdCtrls.h"
#include "StewardINI.h"
#include "SysUtils.h"

#include <array>
#include <memory>

namespace {

// Upper bound of arguments a coded message carries; AddMessage pads or folds its arguments to
// exactly this many before filling the text.
constexpr std::size_t kMaxArguments = 10;
constexpr const char* kListSeparator = "; ";
// Entry written to messageCodes_ for a plain text passed to AddErrorText, where there is no
// catalogue code.
constexpr const char* kRawErrorCode = "E;-1";
constexpr const char* kFormSection = "TfrmBaseGene";
// Text used by GetMessageText when there is no service object; its two %s placeholders take the
// type and the number.
constexpr const char* kNoCatalogue = "Can not Get Message\rType= %s, ID= %s ";

using TArguments = std::array<std::string, kMaxArguments>;

// Every separator starts a new part, so "E;12;" gives "E", "12" and an empty third part, and a
// text without the separator gives one part.
std::vector<std::string> SplitAt(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// Fills "%s" (and "%d" with an integer text) in order; "%%" is a percent sign. A
// placeholder without an argument or of another kind is an error, as the catalogue's texts
// must fit their codes.
std::string FillPlaceholders(const std::string& text, const std::vector<std::string>& args) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 1 >= text.size())
            throw EConvertError("format ends with %");
        const char kind = text[++i];
        if (kind == '%') {
            out += '%';
            continue;
        }
        // Arguments are used strictly in order; AddMessage always passes ten, so an eleventh
        // placeholder throws.
        if (next >= args.size())
            throw EConvertError("format has more placeholders than arguments");
        const std::string& arg = args[next++];
        // A %d argument must read as an integer, but it is copied as written, not reformatted.
        if (kind == 'd' && !TextToInt64(arg))
            throw EConvertError("format wants a number");
        if (kind != 's' && kind != 'd')
            throw EConvertError("format has an unknown placeholder");
        out += arg;
    }
    return out;
}

// The type letter of a code picks the dialog kind; any letter not listed gives a custom dialog.
TMsgDlgType KindForLetter(const std::string& letter) {
    if (letter == "C" || letter == "D" || letter == "W")
        return mtWarning;
    if (letter == "E")
        return mtError;
    if (letter == "I")
        return mtInformation;
    if (letter == "Q")
        return mtConfirmation;
    return mtCustom;
}

// Buttons used by ShowCodedMessage when the caller passes an empty set.
TMsgDlgButtons DefaultButtonsForLetter(const std::string& letter) {
    if (letter == "C" || letter == "Q" || letter == "W")
        return mbOKCancel;
    if (letter == "D")
        return mbYesNoCancel;
    return TMsgDlgButtons{mbOK};
}

} // namespace

// AddMessage and AddErrorText record nothing while the component named btnCancel has the focus.
bool TfrmBaseGene::CancelIsActive() const {
    TWinControl* active = ActiveControl();
    return active && active == FindComponent("btnCancel");
}

void TfrmBaseGene::ClearMessages() {
    messageCodes_.clear();
    messageTexts_.clear();
}

// The new text is looked for as a substring of the whole list, so a text already contained in an
// earlier entry is not added again.
void TfrmBaseGene::RecordText(const std::string& text) {
    if (messageTexts_.find(text) == std::string::npos)
        messageTexts_ += text + kListSeparator;
}

void TfrmBaseGene::AddMessage(const std::string& code) {
    if (CancelIsActive())
        return;
    // An empty code clears both lists instead of adding an entry.
    if (code.empty()) {
        ClearMessages();
        return;
    }
    messageCodes_ += code + kListSeparator;
    // A code reads type;number;arguments, e.g. "W;1200;abc;5" gives type W, number 1200 and
    // arguments abc and 5, padded below with empty ones to ten.
    std::vector<std::string> fields = SplitAt(code, ';');
    const std::string type = fields[0];
    std::string number = fields.size() > 1 ? fields[1] : std::string();
    const auto numeric = TextToInt64(number);
    // Only a number above zero brings up a dialog; the text is recorded in every case.
    const bool show = numeric && *numeric > 0;
    std::vector<std::string> args(fields.size() > 2 ? fields.begin() + 2 : fields.end(),
                                  fields.end());
    // An argument may be a server's text with semicolons of its own: what lies beyond the
    // tenth field stays with the tenth argument instead of failing the message.
    if (args.size() > kMaxArguments) {
        for (std::size_t i = kMaxArguments; i < args.size(); ++i)
            args[kMaxArguments - 1] += ";" + args[i];
    }
    args.resize(kMaxArguments);
    // A number that does not read as above zero loses its first character before the lookup, e.g.
    // "-1200" is looked up as "1200" and recorded without a dialog.
    if (!show && !number.empty())
        number.erase(0, 1);

    std::string fetched;
    std::string text;
    try {
        fetched = GetMessageText(type, number);
        text = FillPlaceholders(fetched, args);
    } catch (const std::exception&) {
        // When the lookup or the filling fails, the fetched text is kept, followed by a line break
        // and each of the ten arguments with a semicolon, so one argument abc gives abc and ten
        // semicolons.
        text = fetched + "\r";
        for (const std::string& arg : args)
            text += arg + ";";
    }
    RecordText(text);
    if (show)
        ShowMessageDialog(text, KindForLetter(type), TMsgDlgButtons{mbOK});
}

void TfrmBaseGene::AddErrorText(const std::string& text) {
    if (CancelIsActive())
        return;
    // Blank or whitespace-only text clears both lists, like an empty code in AddMessage.
    const std::string trimmed(TrimBlanks(text));
    if (trimmed.empty()) {
        ClearMessages();
        return;
    }
    messageCodes_ += std::string(kRawErrorCode) + kListSeparator;
    RecordText(trimmed);
}

std::string TfrmBaseGene::GetMessageText(const std::string& type, const std::string& number) {
    Variant text;
    if (VarIsEmpty(ServiceObject()) || VarIsNull(ServiceObject()))
        text = Variant(FillPlaceholders(kNoCatalogue, {type, number}));
    else
        text = ServiceObject().Call("GetMessage", {Variant::OleStr(type), Variant::OleStr(number)});
    // Both the catalogue's text and the fallback text pass through the converter when there is
    // one.
    if (KtConverter())
        text = KtConverter()->DBToUI(text);
    return text.AsString();
}

int TfrmBaseGene::ShowCodedMessage(const std::string& type, const std::string& number,
                                   TMsgDlgButtons buttons, const std::vector<std::string>& args) {
    const std::string text = FillPlaceholders(GetMessageText(type, number), args);
    const TMsgDlgButtons chosen = buttons.Empty() ? DefaultButtonsForLetter(type) : buttons;
    return ShowMessageDialog(text, KindForLetter(type), chosen);
}

int TfrmBaseGene::ShowMessageDialog(const std::string& text, TMsgDlgType kind,
                                    TMsgDlgButtons buttons) {
    // With suppressDialogs_ set only error dialogs appear; every other kind returns 0 without
    // showing anything.
    if (suppressDialogs_ && kind != mtError)
        return 0;
    const std::unique_ptr<TForm> dialog(CreateMessageDialog(text, kind, buttons));
    dialog->SetCaption(Caption());
    TCodeConverter* converter = KtConverter();
    // Button captions are replaced only for buttons in the requested set whose component the
    // dialog has, and only when the UI code page is not English.
    if (converter && GetUICodePage() != CodePageTextEnglish) {
        for (int b = mbYes; b <= mbHelp; ++b) {
            const auto button = static_cast<TMsgDlgBtn>(b);
            auto* control = dyn<TControl>(dialog->FindComponent(MsgDlgButtonName(button)));
            if (!buttons.Contains(button) || !control)
                continue;
            const std::string caption = DialogButtonCaption(MsgDlgButtonName(button));
            control->SetCaption(converter->DesignToUI(Variant(caption)).AsString());
        }
    }
    if (converter)
        TCodeConverter::SetFontForKind(converter->UIConvertKind(), dialog->Font());
    const int result = dialog->ShowModal();
    if (TWinControl* active = ActiveControl())
        PostMessage(active->Handle(), WM_LBUTTONUP, 0, 0);
    // After an error dialog the focus goes back to lastFocused_ when it is another control that
    // can still take it.
    if (kind == mtError && lastFocused_ && lastFocused_ != this && lastFocused_->CanFocus())
        lastFocused_->SetFocus();
    return result;
}

std::string TfrmBaseGene::FormText(const std::string& key, const std::string& defaultText,
                                   bool convert) {
    std::string result;
    TranslatedText(kFormSection, key, result, convert, defaultText);
    return result;
}
