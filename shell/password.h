#pragma once

#include "platform/cstring.h"

// The maintenance password is kept in the setting "Password" as a salted one-way hash in the
// crypt(3) form ("$y$...", "$6$..."); a value found in the clear, as older installations stored it,
// is still accepted.

// The hash form of a password with a fresh salt, by the strongest method the system offers; empty
// only when hashing fails (or the password holds a NUL byte, which crypt cannot take).
CString ProtectPassword(const CString& password);
// Exact, case-sensitive comparison without trimming: against the hash when the stored value is one,
// else as text; both in constant time. An empty stored value matches nothing.
bool CheckPassword(const CString& entered, const CString& stored);
// True when the value is a complete crypt(3) hash of a method this system implements.
bool IsProtectedForm(const CString& stored);

// The installation's initial maintenance password: QUILLMARK_INITIAL_PASSWORD when set and not
// empty, else the key "InitialPassword" of /etc/quillmark/quillmark.conf (INI; quote a value that
// holds commas or a semicolon), else empty. The value may be clear text or already a crypt(3) hash,
// so that an installation need not keep the password readable. When it is empty and no password is
// stored, no maintenance login is possible until an installer supplies one.
CString InitialPasswordSetting();
// The same from a given configuration file; the environment variable still comes first.
CString InitialPasswordSetting(const CString& systemConfigPath);

// The stored password; when none is stored, the initial password put in place in its protected form
// (and stored, so that later changes of the installation value do not affect this user). Empty when
// neither exists.
CString LoadMaintenancePassword();
// Checks a typed password against the stored (or initial) one. A match on a value still kept in the
// clear stores it in the protected form at once.
bool VerifyMaintenancePassword(const CString& entered);
// Stores a new password in the protected form; an empty one clears the setting, so that the initial
// password applies again. False (and nothing changed) when hashing fails.
bool StoreMaintenancePassword(const CString& newPassword);
