// Helpers the condition forms share while they build their windows and read their texts.
#pragma once

#include "Controls.h"
#include "TextUtil.h"

#include <string>
#include <string_view>

namespace formparts {

// A control named, placed on its parent and sized in one step, owned by owner.
template <class T>
T* Make(TComponent* owner, TWinControl* parent, const char* name, int left, int top, int width,
        int height) {
    T* control = new T(owner);
    control->SetName(name);
    control->SetParent(parent);
    control->SetBounds(left, top, width, height);
    return control;
}

// text without leading and trailing blanks and control characters, as an owned string.
inline std::string Trimmed(std::string_view text) {
    return std::string(TrimBlanks(text));
}

} // namespace formparts
