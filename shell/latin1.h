#pragma once

#include "platform/cstring.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QString>

// The system's texts are single bytes; the GUI shows them as Latin-1.
inline QString Latin1(const CString& text) {
    return QString::fromLatin1(text.GetString(), text.GetLength());
}
inline CString FromLatin1(const QString& text) {
    return CString(text.toLatin1().toStdString());
}

// Takes only characters that Latin-1 holds (no NUL), so that no two typed texts become the same bytes.
inline QValidator* Latin1Validator(QObject* parent) {
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[\\x{1}-\\x{FF}]*")), parent);
}
