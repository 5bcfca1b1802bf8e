/*
 * Drives the profile settings functions, the command-line switch search and the maintenance
 * password through their calls, and checks what lands in the ini file on disk. initTestCase points
 * XDG_CONFIG_HOME and HOME at temporary directories and places a hand-written settings file there.
 * The later tests read and change that same file, so a value written by one test is still there in
 * the next. Qt Test runs the slots in the order of their declaration, so handEditedValues sees the
 * file before a test has written to it. The tests of the stored password begin by setting it
 * themselves.
 */
#include "shell/command_line.h"
#include "shell/password.h"
#include "shell/settings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Passes the length along, so a zero byte inside the text is kept instead of ending it.
QString Latin1(const CString& text) {
    return QString::fromLatin1(text.GetString(), text.GetLength());
}

} // namespace

class SettingsTest : public QObject {
    Q_OBJECT

private:
    // Both directories are deleted with their contents when the test object is destroyed.
    QTemporaryDir m_configHome;
    QTemporaryDir m_home;

    // This must be the path that the settings code derives from XDG_CONFIG_HOME. If the two
    // differed, the hand-written values would not be found and the file checks would see only the
    // lines that initTestCase wrote.
    QString SettingsFilePath() const {
        return m_configHome.filePath(
            "Local AppWizard-Generated Applications/Quillmark Configuration Tool.ini");
    }
    // Opens the file anew on each call, so the result is what is on disk and not what a settings
    // object holds in memory. A file that cannot be opened gives an empty string, on which the
    // checks for an expected line fail.
    QString SettingsFileText() const {
        QFile file(SettingsFilePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private slots:
    void initTestCase() {
        QVERIFY(m_configHome.isValid());
        QVERIFY(m_home.isValid());
        // Both variables are set before the first profile call, so that no path is worked out from
        // the real user's environment.
        qputenv("XDG_CONFIG_HOME", m_configHome.path().toLocal8Bit());
        qputenv("HOME", m_home.path().toLocal8Bit());
        // A value inherited from the environment of the test run would win over the file in
        // initialPasswordFromTheInstallation.
        qunsetenv("QUILLMARK_INITIAL_PASSWORD");
        // Values as a user might have edited them by hand, in place before the first read.
        QVERIFY(QDir().mkpath(QFileInfo(SettingsFilePath()).path()));
        // The local file object closes at the end of initTestCase, which puts the buffered text on
        // disk before the first test reads it.
        QFile file(SettingsFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Quillmark]\n"
                   "HandTheme=abc\n"
                   "HandList=one, two\n"
                   "HandPadded= 7 \n"
                   "HandOn=1\n");
    }

    // Text that is no number gives the default when read as a number, but comes back unchanged
    // when read as a string.
    void handEditedValues() {
        QCOMPARE(GetProfileInt("HandTheme", 4), 4);
        QCOMPARE(GetProfileString("HandTheme", "x"), CString("abc"));
        // QSettings reads a value with an unquoted comma as a list of strings. Such a list counts
        // as neither text nor number here, so both calls give their default.
        QCOMPARE(GetProfileString("HandList", "default"), CString("default"));
        QCOMPARE(GetProfileInt("HandList", 3), 3);
        // Blanks around a hand-typed number do no harm: " 7 " gives 7 and not the default 0.
        QCOMPARE(GetProfileInt("HandPadded", 0), 7);
        QVERIFY(IsProfileOn("HandOn", 0));
    }

    void textRoundTrip() {
        // Besides a byte above 127, the text holds quotes, a comma, a semicolon, an equals sign
        // and a backslash, which would be misread in an ini file if they were written without
        // quoting or escaping.
        const CString latin1("Gr\xE9gory's \"LOG\", ; = [x] \\ end", 31);
        WriteProfileString("LoggingPath", latin1);
        QCOMPARE(GetProfileString("LoggingPath", "none"), latin1);
        // An empty value counts as stored, so reading it gives the empty text. Only the name that
        // was never written gives the default.
        WriteProfileString("LoggingPath", "");
        QCOMPARE(GetProfileString("LoggingPath", "none"), CString());
        QCOMPARE(GetProfileString("NeverWritten", "fallback"), CString("fallback"));
    }

    void intRoundTrip() {
        // The smallest int is written as a subtraction because the literal 2147483648 does not fit
        // an int, and its wider type would not go into one list with the others.
        for (int value : {0, 10, -1, 2147483647, -2147483647 - 1}) {
            WriteProfileInt("ThemeIndex", value);
            // The default 99 is not among the values tried, so a write that got lost would show.
            QCOMPARE(GetProfileInt("ThemeIndex", 99), value);
            // A number is stored as its decimal text, so -1 can also be read as the string "-1".
            QCOMPARE(GetProfileString("ThemeIndex", ""), FormatText("%d", value));
        }
        QCOMPARE(GetProfileInt("NeverWrittenInt", 42), 42);
    }

    void unreadableIntGivesDefault_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("letters") << "abc";
        QTest::newRow("empty") << "";
        QTest::newRow("fraction") << "1.5";
        QTest::newRow("hex") << "0x1";
        // One more than the largest int, 2147483647, which intRoundTrip shows to be still
        // readable.
        QTest::newRow("overflow") << "2147483648";
        QTest::newRow("trailing text") << "3 themes";
    }
    void unreadableIntGivesDefault() {
        QFETCH(QString, stored);
        WriteProfileString("ThemeIndex", CString(stored.toLatin1().toStdString()));
        QCOMPARE(GetProfileInt("ThemeIndex", 5), 5);
        // IsProfileOn falls back in the same way: with unreadable text the answer comes from the
        // default alone, on for 1 and off for 0.
        QCOMPARE(IsProfileOn("ThemeIndex", 1), true);
        QCOMPARE(IsProfileOn("ThemeIndex", 0), false);
    }

    void onOffRule_data() {
        QTest::addColumn<QString>("stored"); // "absent" leaves the value out
        QTest::addColumn<int>("defaultValue");
        QTest::addColumn<bool>("on");
        // In the rows with a stored value the default would give the opposite answer, so a stored
        // value that was ignored would fail its row. The default follows the same rule as a stored
        // value: 2 is off in both places.
        QTest::newRow("0") << "0" << 1 << false;
        QTest::newRow("1") << "1" << 0 << true;
        QTest::newRow("2 counts as off") << "2" << 1 << false;
        QTest::newRow("-1 counts as off") << "-1" << 1 << false;
        QTest::newRow("absent, default 1") << "absent" << 1 << true;
        QTest::newRow("absent, default 0") << "absent" << 0 << false;
        QTest::newRow("absent, default 2") << "absent" << 2 << false;
    }
    void onOffRule() {
        QFETCH(QString, stored);
        QFETCH(int, defaultValue);
        QFETCH(bool, on);
        // The row's name becomes part of the key, so each row has its own value and the absent
        // rows cannot find one left by an earlier row.
        const CString name = CString("OnOff_") + QTest::currentDataTag();
        if (stored != "absent") WriteProfileInt(name, stored.toInt());
        QCOMPARE(IsProfileOn(name, defaultValue), on);
    }

    // Nothing is flushed between a write and the look at the file, so a write that stayed in
    // memory would fail here.
    void everyWriteReachesTheFileAtOnce() {
        WriteProfileInt("Logging", 1);
        // The line breaks on both sides make this match the whole line; "Logging=10" would not
        // pass.
        QVERIFY(SettingsFileText().contains("\nLogging=1\n"));
        WriteProfileString("CuesmithPath", "/opt/cuesmith");
        QVERIFY(SettingsFileText().contains("\nCuesmithPath=/opt/cuesmith\n"));
        WriteProfileInt("Logging", 0);
        QVERIFY(SettingsFileText().contains("\nLogging=0\n"));
        QVERIFY(SettingsFileText().startsWith("[Quillmark]\n"));
    }

    void deviceTextInNamesMakesNoGroups() {
        // QSettings takes a slash or backslash in a key as a group separator, so such names need
        // encoding. The names with %2F, %5C and %25 look like encoded ones already and must still
        // stay apart from the names they resemble.
        const CString names[] = {"NAMEab/cd", "NAMEab\\cd", "NAMEab%2Fcd", "NAMEab%5Ccd",
                                 "NAMEab%cd", "NAME/",      "1MACRO//x",   "NAMEab%25cd"};
        // All names are written before the first is read, so two names sharing a key would show.
        // If "NAMEab/cd" were stored under "NAMEab%2Fcd", the third write would replace the first,
        // and reading the first would give "value 2" instead of "value 0".
        int index = 0;
        for (const CString& name : names)
            WriteProfileString(name, FormatText("value %d", index++));
        index = 0;
        for (const CString& name : names)
            QCOMPARE(GetProfileString(name, "missing"), FormatText("value %d", index++));

        // Reads the file without the profile functions, which could hide a stray group by
        // translating names the same way in both directions.
        QSettings direct(SettingsFilePath(), QSettings::IniFormat);
        QCOMPARE(direct.childGroups(), QStringList{"Quillmark"});
        direct.beginGroup("Quillmark");
        QCOMPARE(direct.childGroups(), QStringList{});
        for (const QString& key : direct.childKeys())
            QVERIFY2(!key.contains('/'), qPrintable(key));
        QVERIFY(!GetProfileString("NAMEab", "").GetLength());
    }

    // Neither the write nor the read fails on an empty name; the write has no effect and the read
    // gives the default.
    void emptyNameIsNeverStored() {
        WriteProfileString("", "x");
        QCOMPARE(GetProfileString("", "default"), CString("default"));
    }

    // The expected paths are built from the directory that initTestCase put into HOME, so both
    // functions have to follow that variable.
    void defaultPathsAreInTheHomeDirectory() {
        QCOMPARE(Latin1(DefaultMacroToolPath()), QDir(m_home.path()).filePath("Cuesmith.EXE"));
        QCOMPARE(Latin1(DefaultLogPath()), QDir(m_home.path()).filePath("LOG.TXT"));
    }

    // Command-line switches.

    void switches_data() {
        // A switch is found anywhere in the text, whatever surrounds it, but only in certain
        // spellings: all small, all capital, and one mixed form. There is no general comparison
        // without regard to case, as the row "cRX" shows.
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<int>("crx");
        QTest::addColumn<int>("loadKey");
        QTest::addColumn<int>("slowDownload");
        QTest::addColumn<int>("showDsfid");
        QTest::newRow("none") << "" << 0 << 0 << 0 << 0;
        QTest::newRow("unrelated") << "/home/user/site.NCFG -v" << 0 << 0 << 0 << 0;
        QTest::newRow("crx") << "crx" << 1 << 0 << 0 << 0;
        QTest::newRow("CRX") << "CRX" << 1 << 0 << 0 << 0;
        QTest::newRow("Crx") << "Crx" << 1 << 0 << 0 << 0;
        QTest::newRow("cRX") << "cRX" << 0 << 0 << 0 << 0;
        QTest::newRow("loadkey") << "loadkey" << 0 << 1 << 0 << 0;
        QTest::newRow("LOADKEY") << "LOADKEY" << 0 << 1 << 0 << 0;
        QTest::newRow("Loadkey") << "Loadkey" << 0 << 1 << 0 << 0;
        QTest::newRow("LoadKey") << "LoadKey" << 0 << 0 << 0 << 0;
        QTest::newRow("slowdownload") << "slowdownload" << 0 << 0 << 1 << 0;
        QTest::newRow("SLOWDOWNLOAD") << "SLOWDOWNLOAD" << 0 << 0 << 1 << 0;
        QTest::newRow("Slowdownload") << "Slowdownload" << 0 << 0 << 1 << 0;
        QTest::newRow("SlowDownload") << "SlowDownload" << 0 << 0 << 0 << 0;
        QTest::newRow("showdsfid") << "showdsfid" << 0 << 0 << 0 << 1;
        QTest::newRow("SHOWDSFID") << "SHOWDSFID" << 0 << 0 << 0 << 1;
        // The mixed form of this switch is ShowDSFID, while the other three have just their first
        // letter as a capital. Showdsfid is therefore not accepted.
        QTest::newRow("ShowDSFID") << "ShowDSFID" << 0 << 0 << 0 << 1;
        QTest::newRow("Showdsfid") << "Showdsfid" << 0 << 0 << 0 << 0;
        // The file name contains an accepted spelling, so naming this file turns the switch on.
        // The next row differs only in the small s and does not.
        QTest::newRow("file name with ShowDSFID") << "C:\\tags\\ShowDSFIDtest.txt" << 0 << 0 << 0 << 1;
        QTest::newRow("file name with showDSFID") << "C:\\tags\\showDSFIDtest.txt" << 0 << 0 << 0 << 0;
        QTest::newRow("inside a word") << "microcrxloadkeyz" << 1 << 1 << 0 << 0;
        QTest::newRow("with dashes") << "-slowdownload /SHOWDSFID" << 0 << 0 << 1 << 1;
        QTest::newRow("all") << "crx loadkey slowdownload showdsfid" << 1 << 1 << 1 << 1;
    }
    void switches() {
        QFETCH(QString, commandLine);
        QFETCH(int, crx);
        QFETCH(int, loadKey);
        QFETCH(int, slowDownload);
        QFETCH(int, showDsfid);
        CommandLineSwitches found = FindSwitches(CString(commandLine.toLatin1().toStdString()));
        QCOMPARE(int(found.crx), crx);
        QCOMPARE(int(found.loadKey), loadKey);
        QCOMPARE(int(found.slowDownload), slowDownload);
        QCOMPARE(int(found.showDsfid), showDsfid);
    }

    void commandLineIsTheTextAfterTheProgramName() {
        char program[] = "quillmark";
        char first[] = "my file.NCFG";
        char second[] = "crx";
        char* argv[] = {program, first, second, nullptr};
        // The arguments are joined by one blank and without quotes, so the blank inside the file
        // name can no longer be told from the one between arguments.
        QCOMPARE(JoinCommandLine(3, argv), CString("my file.NCFG crx"));
        QCOMPARE(JoinCommandLine(1, argv), CString());
        // With a count of 0 the null argument array must not be read.
        QCOMPARE(JoinCommandLine(0, nullptr), CString());
        // The program's own name never switches anything on.
        char named[] = "/opt/crx/quillmark";
        char* onlyProgram[] = {named, nullptr};
        QCOMPARE(int(FindSwitches(JoinCommandLine(1, onlyProgram)).crx), 0);
    }

    // Maintenance password.

    void protectedPasswordChecks() {
        const CString password("Quill-Maint 2024!");
        const CString stored = ProtectPassword(password);
        QVERIFY(!stored.IsEmpty());
        // The leading dollar sign alone does not make a text count as protected, as
        // clearOlderValues shows.
        QCOMPARE(stored.GetAt(0), '$');
        QVERIFY(IsProtectedForm(stored));
        QVERIFY(stored.Find(password.GetString()) < 0);
        QVERIFY(stored.Find("Quill") < 0);
        QVERIFY(CheckPassword(password, stored));
        QVERIFY(!CheckPassword("quill-maint 2024!", stored));
        QVERIFY(!CheckPassword("Quill-Maint 2024! ", stored));
        QVERIFY(!CheckPassword("Quill-Maint 2024", stored));
        QVERIFY(!CheckPassword("", stored));
        // The stored text is not its own password: the plain comparison used for clear values must
        // not be applied to a protected one.
        QVERIFY(!CheckPassword(stored, stored));
        // The length 19 covers the 17 characters of the password, the zero byte and the x. A check
        // that stopped at the zero byte would accept this entry.
        QVERIFY(!CheckPassword(CString("Quill-Maint 2024!\0x", 19), stored));
        // A fresh salt every time.
        QVERIFY(!(ProtectPassword(password) == stored));
    }

    // A stored text that is not in protected form is compared as it stands, with case, blanks and
    // length all counting.
    void clearOlderValues() {
        QVERIFY(!IsProtectedForm("secret"));
        QVERIFY(CheckPassword("secret", "secret"));
        QVERIFY(!CheckPassword("Secret", "secret"));
        QVERIFY(!CheckPassword("secret ", "secret"));
        QVERIFY(!CheckPassword("secre", "secret"));
        // Clear values that only start like a hash setting stay clear values.
        for (const char* lookalike : {"$6$abc", "$y$", "$", "$1$$"}) {
            // A clear password mistaken for a hash would match no entry, and its user could not
            // log in any more.
            QVERIFY2(!IsProtectedForm(lookalike), lookalike);
            QVERIFY2(CheckPassword(lookalike, lookalike), lookalike);
        }
        // An empty stored text matches nothing, not even an empty entry.
        QVERIFY(!CheckPassword("", ""));
        QVERIFY(!CheckPassword("anything", ""));
    }

    // The protected form of an empty password is a real stored value that an empty entry matches,
    // unlike the empty stored text in clearOlderValues.
    void emptyPasswordProtects() {
        const CString stored = ProtectPassword("");
        QVERIFY(IsProtectedForm(stored));
        QVERIFY(CheckPassword("", stored));
        QVERIFY(!CheckPassword(" ", stored));
    }

    void initialPasswordFromTheInstallation() {
        QTemporaryDir etc;
        const QString confPath = etc.filePath("quillmark.conf");
        const CString conf(confPath.toLocal8Bit().toStdString());
        // The file does not exist yet, which gives an empty text.
        QCOMPARE(InitialPasswordSetting(conf), CString());

        QFile file(confPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("InitialPassword=\"From, the file\"\n");
        // Closed here because the object lives until the end of the test, and the text must be on
        // disk before it is read back.
        file.close();
        QCOMPARE(InitialPasswordSetting(conf), CString("From, the file"));

        qputenv("QUILLMARK_INITIAL_PASSWORD", "FromEnv");
        QCOMPARE(InitialPasswordSetting(conf), CString("FromEnv"));
        // An empty variable counts as unset and lets the file's value through again.
        qputenv("QUILLMARK_INITIAL_PASSWORD", "");
        QCOMPARE(InitialPasswordSetting(conf), CString("From, the file"));
        qunsetenv("QUILLMARK_INITIAL_PASSWORD");
    }

    // The steps build on each other and cannot be reordered, since a verification may itself write
    // the stored password.
    void maintenancePasswordLifecycle() {
        WriteProfileString("Password", "");
        QCOMPARE(LoadMaintenancePassword(), CString());
        // With neither a stored nor an initial password even an empty entry is refused.
        QVERIFY(!VerifyMaintenancePassword(""));

        // The first login that finds no password stores the initial one, protected.
        qputenv("QUILLMARK_INITIAL_PASSWORD", "Initial1");
        // This login fails because of the small i, yet it already places the initial password in
        // the settings.
        QVERIFY(!VerifyMaintenancePassword("initial1"));
        const CString placed = GetProfileString("Password", "");
        QVERIFY(IsProtectedForm(placed));
        QVERIFY(VerifyMaintenancePassword("Initial1"));
        // The text is the same as before the login. Protecting the password again would have
        // changed it, because each protection uses a new salt.
        QCOMPARE(GetProfileString("Password", ""), placed);
        // Once placed, a later change of the installation value does not affect this user.
        qputenv("QUILLMARK_INITIAL_PASSWORD", "Other");
        QVERIFY(VerifyMaintenancePassword("Initial1"));
        QVERIFY(!VerifyMaintenancePassword("Other"));

        QVERIFY(StoreMaintenancePassword("Changed"));
        QVERIFY(IsProtectedForm(GetProfileString("Password", "")));
        QVERIFY(!VerifyMaintenancePassword("Initial1"));
        QVERIFY(VerifyMaintenancePassword("Changed"));

        // An empty new password clears it: the initial password applies again.
        QVERIFY(StoreMaintenancePassword(""));
        // The empty text instead of the default "x" shows that the value is kept as empty and not
        // removed.
        QCOMPARE(GetProfileString("Password", "x"), CString());
        QVERIFY(VerifyMaintenancePassword("Other"));

        // An installation may supply the hash instead of the password.
        WriteProfileString("Password", "");
        // A value already in protected form has to be stored as it is; hashing it once more would
        // make the login with "Hashed" fail.
        qputenv("QUILLMARK_INITIAL_PASSWORD", ProtectPassword("Hashed").GetString());
        QVERIFY(VerifyMaintenancePassword("Hashed"));
        qunsetenv("QUILLMARK_INITIAL_PASSWORD");
    }

    void clearStoredValueIsProtectedAfterALogin() {
        WriteProfileString("Password", "oldclear");
        QVERIFY(!VerifyMaintenancePassword("OldClear"));
        // The refused login leaves the clear text alone; only a match may replace it.
        QCOMPARE(GetProfileString("Password", ""), CString("oldclear"));
        QVERIFY(VerifyMaintenancePassword("oldclear"));
        const CString now = GetProfileString("Password", "");
        QVERIFY(IsProtectedForm(now));
        QVERIFY(!SettingsFileText().contains("oldclear"));
        // This second login goes through the protected form and must accept the same password as
        // the clear value did.
        QVERIFY(VerifyMaintenancePassword("oldclear"));
    }
};

// Starts a QCoreApplication without a GUI, so these tests need no display.
QTEST_GUILESS_MAIN(SettingsTest)
#include "settings_test.moc"
