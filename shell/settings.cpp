#include "shell/settings.h"
#include "shell/latin1.h"

#include "platform/trace.h"

#include <QDir>
#include <QSettings>
#include <QString>
#include <QVariant>

namespace {

const char kOrganisation[] = "Local AppWizard-Generated Applications";
const char kApplication[] = "Quillmark Configuration Tool";
const char kSection[] = "Quillmark";

// Names carry device text (the manufacturer ID of "NAME%s" and "%dMACRO%s"), and QSettings reads
// '/' and '\' in a key as group separators. They are stored as %2F and %5C, and '%' itself as %25,
// so that no name makes a group and two distinct names never meet in one key.
QString ProfileKey(const CString& name) {
    QString key;
    key.reserve(name.GetLength());
    for (char ch : name.str()) {
        switch (ch) {
        case '%': key += QLatin1String("%25"); break;
        case '/': key += QLatin1String("%2F"); break;
        case '\\': key += QLatin1String("%5C"); break;
        default: key += QChar(uchar(ch));
        }
    }
    return key;
}

class ProfileSection {
public:
    ProfileSection() : m_settings(QSettings::IniFormat, QSettings::UserScope, kOrganisation, kApplication) {
        m_settings.beginGroup(kSection);
    }

    QVariant Read(const CString& name) {
        if (name.IsEmpty()) return {};
        return m_settings.value(ProfileKey(name));
    }

    void Write(const CString& name, const QVariant& value) {
        if (name.IsEmpty()) return;
        m_settings.setValue(ProfileKey(name), value);
        m_settings.sync();
        if (m_settings.status() != QSettings::NoError)
            Trace("settings: writing \"%s\" to %s failed\n", name.GetString(),
                  m_settings.fileName().toLocal8Bit().constData());
    }

private:
    QSettings m_settings;
};

CString InHomeDirectory(const char* fileName) {
    return FromLatin1(QDir(QDir::homePath()).filePath(fileName));
}

} // namespace

CString GetProfileString(const CString& name, const CString& defaultValue) {
    QVariant value = ProfileSection().Read(name);
    switch (value.typeId()) {
    case QMetaType::QString: return FromLatin1(value.toString());
    case QMetaType::QByteArray: return CString(value.toByteArray().toStdString());
    case QMetaType::Int: return FromLatin1(value.toString());
    // A hand-edited text with bare commas comes back as a list; it is not the text that was meant.
    default: return defaultValue;
    }
}

void WriteProfileString(const CString& name, const CString& value) {
    ProfileSection().Write(name, Latin1(value));
}

int GetProfileInt(const CString& name, int defaultValue) {
    QVariant value = ProfileSection().Read(name);
    if (value.typeId() == QMetaType::Int) return value.toInt();
    if (value.typeId() != QMetaType::QString) return defaultValue;
    bool ok = false;
    int number = value.toString().trimmed().toInt(&ok, 10);
    return ok ? number : defaultValue;
}

void WriteProfileInt(const CString& name, int value) {
    ProfileSection().Write(name, value);
}

bool IsProfileOn(const CString& name, int defaultValue) {
    return GetProfileInt(name, defaultValue) == 1;
}

CString DefaultMacroToolPath() {
    return InHomeDirectory("Cuesmith.EXE");
}

CString DefaultLogPath() {
    return InHomeDirectory("LOG.TXT");
}
