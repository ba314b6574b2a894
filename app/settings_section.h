// One section of the per-user settings file: string values by name, read with a default and
// written back together.
#pragma once

#include <QSettings>
#include <QString>
#include <memory>

#include "generate/errors.h"

namespace kestrow {

// A value that cannot be read or written, a section that cannot be made.
class ESettingsError : public Exception {
  public:
    using Exception::Exception;
};

class TSettingsSection {
  public:
    // For reading: the file is made (empty) when missing and it can be; a file that cannot be
    // made reads as empty.
    static TSettingsSection ForReading(const QString& file, const QString& section);
    // For writing: fails with "Failed to create key <section>" when the file cannot be made.
    static TSettingsSection ForWriting(const QString& file, const QString& section);

    // The value, or `fallback` when it is missing. A value held as anything but a plain string
    // fails with "Invalid data type for '<name>'".
    QString Read(const QString& name, const QString& fallback) const;
    // Fails with "Failed to set data for '<name>'" when the file cannot be written.
    void Write(const QString& name, const QString& value);
    // Writes the file; a failure names the first value written.
    void Commit();

  private:
    TSettingsSection(const QString& file, const QString& section, bool writable);

    std::unique_ptr<QSettings> settings_;
    bool writable_;
    QString firstWritten_;
};

}  // namespace kestrow
