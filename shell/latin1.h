#pragma once

#include "platform/cstring.h"

#include <QString>

// The system's texts are single bytes; the GUI shows them as Latin-1.
inline QString Latin1(const CString& text) {
    return QString::fromLatin1(text.GetString(), text.GetLength());
}
inline CString FromLatin1(const QString& text) {
    return CString(text.toLatin1().toStdString());
}
