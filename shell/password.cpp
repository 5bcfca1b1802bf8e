#include "shell/password.h"

#include "platform/trace.h"
#include "shell/settings.h"

#include <QSettings>
#include <QString>
#include <QVariant>

#include <crypt.h>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

const char kPasswordSetting[] = "Password";
const char kInitialPasswordVariable[] = "QUILLMARK_INITIAL_PASSWORD";
const char kSystemConfigPath[] = "/etc/quillmark/quillmark.conf";
const char kInitialPasswordKey[] = "InitialPassword";

bool HoldsNul(const CString& text) {
    return text.str().find('\0') != std::string::npos;
}

// Runs over the longer of the two whatever the contents, so the time tells nothing of where they
// differ.
bool ConstantTimeEquals(std::string_view a, std::string_view b) {
    std::size_t length = a.size() > b.size() ? a.size() : b.size();
    unsigned difference = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < length; ++i) {
        unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        difference |= unsigned(x ^ y);
    }
    return difference == 0;
}

// crypt(3) with the salt and method taken from the setting (a full hash is a valid setting). The
// work area holds copies of the password and is wiped after use.
CString Crypt(const CString& password, const CString& setting) {
    if (HoldsNul(password) || HoldsNul(setting)) return {};
    auto data = std::make_unique<crypt_data>();
    std::memset(data.get(), 0, sizeof(crypt_data));
    const char* hash =
        crypt_rn(password.GetString(), setting.GetString(), data.get(), int(sizeof(crypt_data)));
    CString result = hash ? CString(hash) : CString();
    explicit_bzero(data.get(), sizeof(crypt_data));
    return result;
}

CString UpToLastDollar(const CString& text) {
    std::size_t last = text.str().rfind('$');
    return last == std::string::npos ? CString() : CString(text.str().substr(0, last + 1));
}

// A hash made with the stored value as its setting has the stored value's shape: the same length and
// the same method and salt. A clear value that only starts like a setting ("$6$abc") does not.
bool HasShapeOf(const CString& hash, const CString& stored) {
    return !hash.IsEmpty() && hash.GetLength() == stored.GetLength() &&
           UpToLastDollar(hash) == UpToLastDollar(stored) && !UpToLastDollar(stored).IsEmpty();
}

} // namespace

CString ProtectPassword(const CString& password) {
    if (HoldsNul(password)) return {};
    char setting[CRYPT_GENSALT_OUTPUT_SIZE] = {};
    // No prefix: the system's preferred method; no random bytes: the library draws its own.
    if (!crypt_gensalt_rn(nullptr, 0, nullptr, 0, setting, int(sizeof(setting)))) {
        Trace("password: no salt could be made\n");
        return {};
    }
    CString hash = Crypt(password, setting);
    if (!IsProtectedForm(hash)) return {};
    return hash;
}

bool IsProtectedForm(const CString& stored) {
    // Only the "$id$" methods: the old DES form is thirteen plain characters that a clear password
    // could just as well be.
    if (stored.GetAt(0) != '$') return false;
    return HasShapeOf(Crypt("", stored), stored);
}

bool CheckPassword(const CString& entered, const CString& stored) {
    if (stored.IsEmpty()) return false;
    // A hash is never compared as text: the hash itself must not open the lock.
    if (IsProtectedForm(stored)) return ConstantTimeEquals(Crypt(entered, stored).str(), stored.str());
    return ConstantTimeEquals(entered.str(), stored.str());
}

CString InitialPasswordSetting() {
    return InitialPasswordSetting(kSystemConfigPath);
}

CString InitialPasswordSetting(const CString& systemConfigPath) {
    QByteArray fromEnvironment = qgetenv(kInitialPasswordVariable);
    if (!fromEnvironment.isEmpty()) return CString(fromEnvironment.toStdString());
    QSettings config(QString::fromLocal8Bit(systemConfigPath.GetString()), QSettings::IniFormat);
    QVariant value = config.value(kInitialPasswordKey);
    if (value.typeId() == QMetaType::QString) return CString(value.toString().toLatin1().toStdString());
    if (value.isValid())
        Trace("password: %s of %s is not one text; quote it\n", kInitialPasswordKey,
              systemConfigPath.GetString());
    return {};
}

CString LoadMaintenancePassword() {
    CString stored = GetProfileString(kPasswordSetting, "");
    if (!stored.IsEmpty()) return stored;
    CString initial = InitialPasswordSetting();
    if (initial.IsEmpty()) return {};
    CString protectedForm = IsProtectedForm(initial) ? initial : ProtectPassword(initial);
    if (protectedForm.IsEmpty()) return {};
    WriteProfileString(kPasswordSetting, protectedForm);
    return protectedForm;
}

bool VerifyMaintenancePassword(const CString& entered) {
    CString stored = LoadMaintenancePassword();
    if (!CheckPassword(entered, stored)) return false;
    if (!IsProtectedForm(stored)) StoreMaintenancePassword(entered);
    return true;
}

bool StoreMaintenancePassword(const CString& newPassword) {
    if (newPassword.IsEmpty()) {
        WriteProfileString(kPasswordSetting, "");
        return true;
    }
    CString protectedForm = ProtectPassword(newPassword);
    if (protectedForm.IsEmpty()) return false;
    WriteProfileString(kPasswordSetting, protectedForm);
    return true;
}
