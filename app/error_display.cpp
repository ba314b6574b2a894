/*
 * Turns an exception into the title, text and details of an error box, then either hands them to a
 * hook or shows a modal critical message box. The text comes from the program's own Exception
 * message or from what(). The details come from a transport error's lines or an engine error's
 * entries.
 */
#include "app/error_display.h"

#include <QApplication>
#include <QMessageBox>
#include <QStringList>

#include "generate/errors.h"
#include "sources/remote/remote_errors.h"

namespace kestrow {

namespace {

QString ErrorMessage(const std::exception& error) {
    // The program's own exceptions carry a Message, which is used in preference to what().
    if (const auto* own = dynamic_cast<const Exception*>(&error)) {
        return QString::fromStdString(own->Message());
    }
    return QString::fromUtf8(error.what());
}

QString EntryLine(const TDBError& entry) {
    // For example, an entry with no SQL state, code 13059 and native code 0 reads "[13059/0]
    // text".
    const QString code = entry.SqlState.empty()
                             ? QStringLiteral("%1/%2").arg(entry.ErrorCode).arg(entry.NativeError)
                             : QString::fromStdString(entry.SqlState);
    return QStringLiteral("[%1] %2").arg(code, QString::fromStdString(entry.Message));
}

void ShowMessageBox(const QString& title, const QString& text, const QString& details) {
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    // Errors other than transport and engine ones yield empty details, and the box then has no
    // detail section.
    if (!details.isEmpty()) box.setDetailedText(details);
    box.exec();
}

}  // namespace

QString ErrorBoxText(const QString& message) {
    // Letters and digits sort after '.', so "code 5" becomes "code 5.".
    if (message.isEmpty() || message.back() <= QLatin1Char('.')) return message;
    return message + QLatin1Char('.');
}

QString ErrorDetails(const std::exception& error) {
    QStringList lines;
    // A transport's failure keeps the transport's own words under the readable message.
    if (const auto* transport = dynamic_cast<const ETransportError*>(&error)) {
        for (const std::string& detail : transport->Details())
            lines.append(QString::fromStdString(detail));
        return lines.join(QLatin1Char('\n'));
    }
    const auto* engineError = dynamic_cast<const EDBEngineError*>(&error);
    if (engineError == nullptr) return {};
    for (const TDBError& entry : engineError->Errors()) lines.append(EntryLine(entry));
    return lines.join(QLatin1Char('\n'));
}

void TErrorDisplay::Show(const std::exception& error) const {
    const QString title = QCoreApplication::applicationName();
    const QString text = ErrorBoxText(ErrorMessage(error));
    const QString details = ErrorDetails(error);
    if (hook_) {
        hook_(title, text, details);
    } else {
        ShowMessageBox(title, text, details);
    }
}

}  // namespace kestrow
