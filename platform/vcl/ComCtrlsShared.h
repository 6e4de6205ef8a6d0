// Internal: small helpers the common controls' files share. Not part of the ComCtrls.h
// interface.
#pragma once

#include "ComCtrls.h"

#include <QIcon>
#include <QString>
#include <string>

namespace comctrls {

inline QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

inline std::string S(const QString& s) {
    return s.toStdString();
}

// An image of a list as an icon; none for a missing list or an index out of range.
inline QIcon ImageIcon(const TImageList* list, int index) {
    if (!list || index < 0 || index >= list->Count())
        return {};
    return QIcon(list->Pixmap(index));
}

// A caption as shown: "&" marks the accelerator and goes, "&&" shows one "&".
inline std::string StripAccel(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&') {
            if (i + 1 < s.size() && s[i + 1] == '&')
                out += s[++i];
            continue;
        }
        out += s[i];
    }
    return out;
}

// Column alignments as item views align their texts.
inline Qt::Alignment QtAlignment(TAlignment a) {
    switch (a) {
    case taRightJustify:
        return Qt::AlignRight | Qt::AlignVCenter;
    case taCenter:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

} // namespace comctrls

using comctrls::ImageIcon;
using comctrls::Q;
using comctrls::QtAlignment;
using comctrls::S;
using comctrls::StripAccel;
