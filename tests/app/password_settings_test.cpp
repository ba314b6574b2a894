// The password kept between runs: sealed in the settings file, with a key only its owner reads.
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <optional>

#include "app/password_protection.h"
#include "settings_window.h"
#include "qtest_entry.h"

namespace kestrow {

using testing::TSettingsHome;
using testing::TSettingsWindow;

namespace {

// Shows a window over the stored settings and closes it; the password it showed.
QString RunOnce(QStringList* errors = nullptr) {
    TSettingsWindow w;
    w.Show();
    const QString password = w.Value("edPassword");
    w.form.close();
    if (errors != nullptr) *errors = w.errors;
    return password;
}

}  // namespace

class PasswordSettingsTest : public QObject {
    Q_OBJECT

  private slots:
    void PlainPasswordIsSealedAtTheNextSave() {
        TSettingsHome home;
        home.Store("edPassword_Text", " s3cret pass ");
        QStringList errors;
        QCOMPARE(RunOnce(&errors), QString("s3cret pass"));
        QVERIFY(errors.isEmpty());
        const QString stored = home.Stored("edPassword_Text").toString();
        QVERIFY(stored.startsWith(kProtectedPrefix));
        QVERIFY(!stored.contains("s3cret"));
        QFile settings(home.File());
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QVERIFY(!settings.readAll().contains("s3cret"));
        QCOMPARE(QFile::permissions(home.KeyFile()) & 0x7777,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                     QFileDevice::WriteUser);
        QCOMPARE(RunOnce(), QString("s3cret pass"));
    }

    void PasswordEditHidesTheRestoredPassword() {
        TSettingsHome home;
        home.Store("edPassword_Text", "pw");
        TSettingsWindow w;
        w.Show();
        QCOMPARE(w.Find<QLineEdit>("edPassword")->echoMode(), QLineEdit::Password);
        QCOMPARE(w.Value("edPassword"), QString("pw"));
    }

    // A sealed value that no longer opens leaves the password empty, without an error.
    void SealedValueThatNoLongerOpens_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("altered text") << "alter";
        QTest::newRow("cut short") << "cut";
        QTest::newRow("key lost") << "key";
        QTest::newRow("another key") << "other key";
    }
    void SealedValueThatNoLongerOpens() {
        QFETCH(QString, damage);
        TSettingsHome home;
        home.Store("edPassword_Text", "pw1234");
        RunOnce();
        QString stored = home.Stored("edPassword_Text").toString();
        QVERIFY(stored.startsWith(kProtectedPrefix));
        if (damage == "alter") {
            const qsizetype at = stored.size() - 5;
            stored[at] = stored[at] == 'A' ? 'B' : 'A';
        }
        if (damage == "cut") stored = kProtectedPrefix + stored.mid(stored.size() - 8);
        if (damage != "alter" && damage != "cut") QVERIFY(QFile::remove(home.KeyFile()));
        if (damage == "other key") ProtectPassword("x", QFileInfo(home.KeyFile()).path());
        home.Store("edPassword_Text", stored);
        QStringList errors;
        QCOMPARE(RunOnce(&errors), QString());
        QVERIFY(errors.isEmpty());
    }

    void EmptyPasswordIsStoredEmpty() {
        TSettingsHome home;
        RunOnce();
        QCOMPARE(home.Stored("edPassword_Text"), QVariant(""));
        QVERIFY(!QFile::exists(home.KeyFile()));
    }

    // When no key can be made the password is not written at all, and the message does not
    // show it.
    void NoKeyNoPassword() {
        TSettingsHome home;
        home.Store("edPassword_Text", "hidden-pw");
        QVERIFY(QDir().mkpath(QFileInfo(home.KeyFile()).path()));
        QVERIFY(QDir().mkpath(home.KeyFile()));  // a folder takes the key file's place
        QStringList errors;
        RunOnce(&errors);
        QCOMPARE(errors, QStringList{"Failed to set data for 'edPassword_Text'"});
        QCOMPARE(home.Stored("edPassword_Text"), QVariant("hidden-pw"));
    }
};

}  // namespace kestrow

KESTROW_QTEST_MAIN(password_settings_test, kestrow::PasswordSettingsTest)
#include "password_settings_test.moc"
