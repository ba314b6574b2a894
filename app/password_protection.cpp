/*
 * Seals passwords for the settings with libsodium's secretbox and opens them again. The sealing
 * key is a keyed hash of this computer's machine id, keyed with a random key kept in settings.key
 * in the key folder. ProtectPassword makes that file if it is missing; UnprotectPassword only
 * reads it. A protected value is kProtectedPrefix followed by the Base64 of nonce, MAC and
 * ciphertext.
 */
#include "app/password_protection.h"

#include <sodium.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <array>
#include <optional>

#include "app/settings_section.h"

namespace kestrow {

namespace {

using TKey = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

const char* const kKeyFileName = "settings.key";

// Key and password bytes do not outlive their use.
void Wipe(TKey& key) {
    sodium_memzero(key.data(), key.size());
}
void Wipe(QByteArray& bytes) {
    sodium_memzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
}

void InitSodium() {
    // sodium_init returns 1 when it has already run, so calling it on every protect and unprotect
    // is allowed.
    if (sodium_init() < 0) throw ESettingsError("The password cannot be protected");
}

QByteArray MachineId() {
    // The first readable file wins; trimmed drops its trailing line break.
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) return file.readAll().trimmed();
    }
    return {};
}

std::optional<TKey> ReadStoredKey(const QString& keyFolder) {
    QFile file(QDir(keyFolder).filePath(kKeyFileName));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = file.readAll();
    // A file of any other length counts as no key. ProtectPassword then writes a new key in its
    // place.
    if (bytes.size() != static_cast<qsizetype>(TKey().size())) return std::nullopt;
    TKey key;
    std::copy(bytes.begin(), bytes.end(), key.begin());
    Wipe(bytes);
    return key;
}

// A new random key, written to a temporary file readable by its owner only and renamed.
TKey MakeStoredKey(const QString& keyFolder) {
    TKey key;
    randombytes_buf(key.data(), key.size());
    QDir().mkpath(keyFolder);
    const std::string target = QDir(keyFolder).filePath(kKeyFileName).toStdString();
    std::string temporary = target + ".XXXXXX";
    const int fd = mkstemp(temporary.data());  // mode 0600
    bool written = fd >= 0;
    if (written) {
        written = write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) &&
                  fsync(fd) == 0;
        // close runs even after a failed write, and its own failure also counts as not written.
        written = close(fd) == 0 && written;
        // The rename comes only after a full write and fsync, so the key file name points either
        // to the earlier file or to a complete new key. On any failure the temporary file is
        // removed.
        written = written && std::rename(temporary.c_str(), target.c_str()) == 0;
        if (!written) std::remove(temporary.c_str());
    }
    if (!written) {
        throw ESettingsError("The password key cannot be made in " + keyFolder.toStdString());
    }
    return key;
}

// The sealing key: the stored key mixed with this computer's machine id.
TKey SealingKey(const TKey& stored) {
    const QByteArray machine = MachineId();
    TKey key;
    // A keyed BLAKE2b hash with the machine id as the message and the stored key as the key; its
    // output is exactly one secretbox key.
    crypto_generichash(key.data(), key.size(),
                       reinterpret_cast<const unsigned char*>(machine.constData()),
                       static_cast<unsigned long long>(machine.size()), stored.data(),
                       stored.size());
    return key;
}

}  // namespace

bool IsProtected(const QString& stored) {
    return stored.startsWith(QLatin1String(kProtectedPrefix));
}

QString ProtectPassword(const QString& password, const QString& keyFolder) {
    InitSodium();
    std::optional<TKey> stored = ReadStoredKey(keyFolder);
    if (!stored) stored = MakeStoredKey(keyFolder);
    TKey key = SealingKey(*stored);
    QByteArray plain = password.toUtf8();
    // Layout: nonce, then MAC, then ciphertext. Example: a 5-byte password gives 24 + 16 + 5 = 45
    // bytes, which is 60 Base64 characters after the prefix.
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), 0);
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.constData()),
                          static_cast<unsigned long long>(plain.size()), nonce, key.data());
    Wipe(key);
    Wipe(plain);
    if (stored) Wipe(*stored);
    return QLatin1String(kProtectedPrefix) + QString::fromLatin1(sealed.toBase64());
}

QString UnprotectPassword(const QString& stored, const QString& keyFolder) {
    // Values without the prefix are returned unchanged, so a plain stored password still loads.
    if (!IsProtected(stored)) return stored;
    InitSodium();
    std::optional<TKey> storedKey = ReadStoredKey(keyFolder);
    const QByteArray sealed = QByteArray::fromBase64(
        stored.mid(static_cast<qsizetype>(strlen(kProtectedPrefix))).toLatin1());
    const qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // A missing or wrong-sized key file, or data shorter than nonce plus MAC, gives an empty
    // password instead of an error.
    if (!storedKey || sealed.size() < overhead) return {};
    TKey key = SealingKey(*storedKey);
    Wipe(*storedKey);
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData());
    // The plaintext length is the sealed size minus the overhead, e.g. 45 - 40 = 5.
    QByteArray plain(sealed.size() - overhead, 0);
    // The MAC check fails for a replaced key file, another machine's id or altered text; the
    // password is then empty.
    const bool opened =
        crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   static_cast<unsigned long long>(sealed.size() -
                                                                   crypto_secretbox_NONCEBYTES),
                                   nonce, key.data()) == 0;
    Wipe(key);
    QString password = opened ? QString::fromUtf8(plain) : QString();
    Wipe(plain);
    return password;
}

}  // namespace kestrow
