/*
 * MakeFile makes a missing settings file and its folder when it can and reports whether the file
 * can be written. The two factories use that report: reading goes on regardless, and writing fails
 * only when no file exists. Read and Write act on one INI group. Commit syncs the file and turns a
 * failure into an error naming the first value written.
 */
#include "app/settings_section.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kestrow {

namespace {

// Makes the file (and its folder) when it is missing. A file whose owner may not write it counts
// as read-only, for root too.
enum class TOpened { Writable, ReadOnly, Missing };

TOpened MakeFile(const QString& path) {
    const QFileInfo info(path);
    // A folder at the path is treated like a file that cannot be made.
    if (info.isDir()) return TOpened::Missing;
    // The owner's write bit decides, not actual access, so even root sees such a file as
    // read-only.
    if (info.exists() && !(info.permissions() & QFileDevice::WriteOwner)) return TOpened::ReadOnly;
    if (!QDir().mkpath(info.absolutePath())) return TOpened::Missing;
    QFile file(path);
    // Append creates the file without truncating what is already there.
    if (file.open(QIODevice::Append)) return TOpened::Writable;
    return info.exists() ? TOpened::ReadOnly : TOpened::Missing;
}

}  // namespace

TSettingsSection::TSettingsSection(const QString& file, const QString& section, bool writable)
    : settings_(std::make_unique<QSettings>(file, QSettings::IniFormat)), writable_(writable) {
    settings_->beginGroup(section);
}

TSettingsSection TSettingsSection::ForReading(const QString& file, const QString& section) {
    // The outcome is ignored; QSettings reads a missing file as empty.
    MakeFile(file);
    return TSettingsSection(file, section, false);
}

TSettingsSection TSettingsSection::ForWriting(const QString& file, const QString& section) {
    const TOpened opened = MakeFile(file);
    if (opened == TOpened::Missing) {
        throw ESettingsError("Failed to create key " + section.toStdString());
    }
    return TSettingsSection(file, section, opened == TOpened::Writable);
}

QString TSettingsSection::Read(const QString& name, const QString& fallback) const {
    const QVariant value = settings_->value(name);
    if (!value.isValid()) return fallback;
    // An unquoted INI value holding a comma reads back as a QStringList and so fails here.
    if (value.typeId() != QMetaType::QString) {
        throw ESettingsError("Invalid data type for '" + name.toStdString() + "'");
    }
    return value.toString();
}

void TSettingsSection::Write(const QString& name, const QString& value) {
    // Only the first name is kept, for Commit's message.
    if (firstWritten_.isEmpty()) firstWritten_ = name;
    if (!writable_) throw ESettingsError("Failed to set data for '" + name.toStdString() + "'");
    settings_->setValue(name, value);
}

void TSettingsSection::Commit() {
    settings_->sync();
    if (settings_->status() != QSettings::NoError) {
        // After a failed sync, every later Write fails at once.
        writable_ = false;
        throw ESettingsError("Failed to set data for '" + firstWritten_.toStdString() + "'");
    }
}

}  // namespace kestrow
