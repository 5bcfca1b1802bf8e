#pragma once

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// A home and settings folder of the test's own, so that no test reads or writes the user's
// settings, and a way to forget every setting between cases.
class PrivateHome {
public:
    bool Install() {
        if (!m_configHome.isValid() || !m_home.isValid()) return false;
        qputenv("XDG_CONFIG_HOME", m_configHome.path().toLocal8Bit());
        qputenv("HOME", m_home.path().toLocal8Bit());
        return true;
    }
    QString HomePath() const { return m_home.path(); }
    QString FilePath(const QString& name) const { return m_home.filePath(name); }

    static void ClearSettings() {
        QSettings settings(QSettings::IniFormat, QSettings::UserScope,
                           "Local AppWizard-Generated Applications", "Quillmark Configuration Tool");
        settings.remove("Quillmark");
        settings.sync();
    }

private:
    QTemporaryDir m_configHome;
    QTemporaryDir m_home;
};
