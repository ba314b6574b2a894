// The password as the settings keep it: sealed with a per-user key that is bound to this
// computer, so that the settings file alone does not reveal it.
#pragma once

#include <QString>

namespace kestrow {

// Texts that start with this are sealed passwords; any other text is a plain one.
inline constexpr const char* kProtectedPrefix = "kestrow-sealed:";

bool IsProtected(const QString& stored);

// The sealed form of `password` with the key kept in `keyFolder` (made, readable by its owner
// only, on first need). Fails with an ESettingsError that does not contain the password.
QString ProtectPassword(const QString& password, const QString& keyFolder);

// The password back from its sealed form; empty when it no longer opens (key lost or another
// computer's, text altered). A plain text comes back as it is.
QString UnprotectPassword(const QString& stored, const QString& keyFolder);

}  // namespace kestrow
