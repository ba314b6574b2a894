// The "Midas" page against the real kestrow-appserver: connecting over sockets and local
// activation, the login, the provider list, the failures of a connect, closing the window, and
// the registered servers offered in edOLE.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QGuiApplication>
#include <memory>

#include <unistd.h>

#include "app/main_form.h"
#include "app/text_list_box.h"
#include "midas_window.h"
#include "support/silent_listener.h"
#include "sources/engine/sqlite_fixture.h"
#include "qtest_entry.h"

namespace kestrow {

namespace {

using testing::TAppServerProcess;

// The classes the test server offers, as registered for this test's user.
constexpr const char* kOpen = "Kestrow.Open";          // login optional, checked when made
constexpr const char* kLocked = "Kestrow.Locked";      // every call needs a login
constexpr const char* kNoLogin = "Kestrow.NoLogin";    // no "Login" member at all
constexpr const char* kDispatch = "Kestrow.Dispatch";  // its operations late-bound only

std::string ServerClasses(const std::string& hash) {
    return "[class Kestrow.Open]\nCLSID=0b0e7c1a-5d43-4a51-9c43-7d2f3b0a1e01\nKIND=appserver\n"
           "LOGIN=none\n\n"
           "[provider Kestrow.Open/People]\nALIAS=DEMO\nTABLE=person\nKEY=id\n\n"
           "[provider Kestrow.Open/Cities]\nALIAS=DEMO\nSQL=SELECT DISTINCT city FROM person\n"
           "READ ONLY=yes\n\n"
           "[user Kestrow.Open/alice]\nPASSWORD=" + hash + "\n\n"
           "[class Kestrow.Locked]\nCLSID=0b0e7c1a-5d43-4a51-9c43-7d2f3b0a1e02\nKIND=appserver\n"
           "LOGIN=required\n\n"
           "[provider Kestrow.Locked/People]\nALIAS=DEMO\nTABLE=person\nKEY=id\n\n"
           "[user Kestrow.Locked/alice]\nPASSWORD=" + hash + "\n\n"
           "[class Kestrow.NoLogin]\nCLSID=0b0e7c1a-5d43-4a51-9c43-7d2f3b0a1e03\nKIND=appserver\n"
           "LOGIN=absent\n\n"
           "[provider Kestrow.NoLogin/Towns]\nALIAS=DEMO\nSQL=SELECT city FROM person\n\n"
           "[class Kestrow.Dispatch]\nCLSID=0b0e7c1a-5d43-4a51-9c43-7d2f3b0a1e04\nKIND=dispatch\n"
           "LOGIN=none\n\n"
           "[provider Kestrow.Dispatch/Towns]\nALIAS=DEMO\nSQL=SELECT city FROM person\n";
}

using Window = testing::TMidasWindow;
using testing::TPageInput;
using testing::TTransport;

// The class that needs a login, with alice's.
TPageInput LockedAsAlice() {
    TPageInput input;
    input.server = kLocked;
    input.user = "alice";
    input.password = "secret";
    return input;
}

// cdClient open on the first provider of the list.
void OpenClient(Window& w) {
    w.Find<TTextListBox>("lbProvList")->setCurrentRow(0);
    w.form.lbProvListDblClick();
    if (!w.form.ClientDataSet().Active()) qFatal("cdClient did not open");
}

int Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Waits for the server to log a number of ended sessions.
bool WaitForClosedSessions(const TAppServerProcess& server, int count) {
    for (int i = 0; i < 250; ++i) {
        if (Count(server.Stderr(), ": closed") >= count) return true;
        QTest::qWait(20);
    }
    return false;
}

// Counts the paint events of a widget.
class TPaintCount : public QObject {
  public:
    explicit TPaintCount(QWidget& widget) { widget.installEventFilter(this); }
    int count = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

class MidasPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::SqliteFixture> data_;
    std::unique_ptr<testing::TRegisteredServer> server_;
    std::unique_ptr<QTemporaryDir> config_;

    int Port() const { return server_->Port(); }
    QString SettingsFile() const { return config_->filePath("Kestrow.conf"); }

  private slots:
    // One server for all cases, registered in a temporary XDG_DATA_HOME; local activation goes
    // through a temporary XDG_RUNTIME_DIR.
    void initTestCase() {
        data_ = std::make_unique<testing::SqliteFixture>(
            "CREATE TABLE person(id INTEGER PRIMARY KEY, name TEXT, city TEXT);"
            "INSERT INTO person VALUES (1, 'Ann', 'Oslo'), (2, 'Bob', 'Rome');");
        const auto hashed = testing::RunAppServer(KESTROW_APPSERVER, {"passwd"}, {}, "secret\n");
        QVERIFY2(hashed.exitCode == 0, hashed.err.c_str());
        const std::string hash = hashed.out.substr(0, hashed.out.find('\n'));
        server_ = std::make_unique<testing::TRegisteredServer>(
            "[DEMO]\nDRIVER=SQLITE\nPATH=" + data_->Path() + "\n", ServerClasses(hash));
        QVERIFY(Port() > 0);
    }

    void cleanupTestCase() { server_.reset(); }

    // Every window starts from settings of its own.
    void init() {
        config_ = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", config_->path().toUtf8());
    }

    // A refused connect ends the handler at the failing step: the old connection is already
    // gone, cdClient closed and the list empty.
    void connectFailures_data() {
        QTest::addColumn<int>("transport");
        QTest::addColumn<QString>("computer");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("message");
        const int dcom = static_cast<int>(TTransport::DCOM);
        const int sockets = static_cast<int>(TTransport::Sockets);
        QTest::newRow("port of letters with DCOM")
            << dcom << "" << "21x" << kOpen << "'21x' is not a valid integer value.";
        QTest::newRow("blank port") << sockets << "127.0.0.1" << " " << kOpen
                                    << "' ' is not a valid integer value.";
        QTest::newRow("empty ProgID")
            << sockets << "127.0.0.1" << "" << ""
            << "Cannot connect, msRemote must contain a valid ServerName or ServerGUID.";
        QTest::newRow("unregistered ProgID")
            << sockets << "127.0.0.1" << "" << "Kestrow.Nowhere" << "Invalid class string.";
        QTest::newRow("sockets without a computer")
            << sockets << "" << "" << kOpen << "No address specified.";
        QTest::newRow("DCOM to another computer")
            << dcom << "elsewhere.invalid" << "" << kOpen << "DCOM not installed.";
    }
    void connectFailures() {
        QFETCH(int, transport);
        QFETCH(QString, computer);
        QFETCH(QString, port);
        QFETCH(QString, server);
        QFETCH(QString, message);
        Window w;
        w.Connect({}, Port());
        QVERIFY(w.Connected());
        QCOMPARE(w.Items("lbProvList"), (QStringList{"People", "Cities"}));
        OpenClient(w);

        TPageInput input;
        input.transport = static_cast<TTransport>(transport);
        input.computer = computer;
        input.port = port;
        input.server = server;
        w.Connect(input, Port());
        QCOMPARE(w.errors, QStringList{message});
        QVERIFY(!w.Connected());
        QVERIFY(!w.form.MidasConnection().Connected());
        QVERIFY(w.Items("lbProvList").isEmpty());
        QVERIFY(!w.form.ClientDataSet().Active());
    }

    // The login: none without a user name, a refusal shown at once and the providers listed
    // after it.
    void login_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<bool>("logged");
        QTest::addColumn<QStringList>("providers");
        const QStringList open{"People", "Cities"};
        // The class has no "Login": a call would fail, so no message means no call.
        QTest::newRow("no user name") << kNoLogin << "" << "" << QStringList{} << false
                                      << QStringList{"Towns"};
        QTest::newRow("right password")
            << kOpen << "alice" << "secret" << QStringList{} << true << open;
        QTest::newRow("wrong password")
            << kOpen << "alice" << "wrong" << QStringList{"Invalid user name or password."}
            << false << open;
        QTest::newRow("unknown user")
            << kOpen << "mallory" << "secret" << QStringList{"Invalid user name or password."}
            << false << open;
        QTest::newRow("class without Login")
            << kNoLogin << "alice" << "secret"
            << QStringList{"Method 'Login' not supported by automation object."} << false
            << QStringList{"Towns"};
        QTest::newRow("login required and given")
            << kLocked << "alice" << "secret" << QStringList{} << true << QStringList{"People"};
        // The listing itself is refused then: a second box, and the connection stays open.
        QTest::newRow("login required and refused")
            << kLocked << "alice" << "wrong"
            << QStringList{"Invalid user name or password.",
                           "Not logged in: this server requires a login first."}
            << false << QStringList{};
    }
    void login() {
        QFETCH(QString, server);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QStringList, errors);
        QFETCH(bool, logged);
        QFETCH(QStringList, providers);
        Window w;
        TPageInput input;
        input.server = server;
        input.user = user;
        input.password = password;
        w.Connect(input, Port());
        QCOMPARE(w.errors, errors);
        QVERIFY(w.Connected());
        QCOMPARE(w.form.RemoteServer().Logged(), logged);
        QCOMPARE(w.Items("lbProvList"), providers);
    }

    // Each button picks its transport: DCOM reaches the server on this computer through its
    // local socket (no computer name, or this computer's own name in other letter case); Sockets
    // and OLE Enterprise reach it on its port.
    void everyTransport_data() {
        QTest::addColumn<int>("transport");
        QTest::addColumn<QString>("computer");
        QTest::addColumn<int>("connectType");
        char host[256] = {};
        gethostname(host, sizeof host - 1);
        const auto row = [](const char* name, TTransport transport, const QString& computer,
                            TConnectType type) {
            QTest::newRow(name) << static_cast<int>(transport) << computer << static_cast<int>(type);
        };
        row("DCOM, no computer", TTransport::DCOM, "", TConnectType::ctDCOM);
        row("DCOM, own name in capitals", TTransport::DCOM, QString(host).toUpper(),
            TConnectType::ctDCOM);
        row("Sockets", TTransport::Sockets, "127.0.0.1", TConnectType::ctSockets);
        row("OLE Enterprise", TTransport::OLE, "127.0.0.1", TConnectType::ctOLEnterprise);
    }
    void everyTransport() {
        QFETCH(int, transport);
        QFETCH(QString, computer);
        QFETCH(int, connectType);
        Window w;
        TPageInput input;
        input.transport = static_cast<TTransport>(transport);
        input.computer = computer;
        w.Connect(input, Port());
        QCOMPARE(w.errors, QStringList{});
        QVERIFY(w.Connected());
        QCOMPARE(static_cast<int>(w.form.MidasConnection().ConnectType()), connectType);
        QCOMPARE(w.Items("lbProvList"), (QStringList{"People", "Cities"}));
    }

    // "Force IAppServer" makes a class that offers its operations only late-bound usable;
    // without it the class is taken for an older provider server, which it is not.
    void forceAppServerFromTheBox() {
        Window w;
        TPageInput input;
        input.server = kDispatch;
        input.forceAppServer = true;
        w.Connect(input, Port());
        QCOMPARE(w.errors, QStringList{});
        QCOMPARE(w.Items("lbProvList"), QStringList{"Towns"});

        input.forceAppServer = false;
        w.Connect(input, Port());
        QCOMPARE(w.errors,
                 QStringList{"Method 'GetProviderNames' not supported by automation object."});
        QVERIFY(w.Connected());
        QVERIFY(w.Items("lbProvList").isEmpty());
    }

    // The second connect drops the first connection, closes cdClient and fills the list anew.
    void twoConnectsInARow() {
        Window w;
        const int closedBefore = Count(server_->Process().Stderr(), ": closed");
        w.Connect({}, Port());
        const auto firstSerial = w.form.MidasConnection().ConnectionSerial();
        OpenClient(w);
        w.Connect({}, Port());
        QCOMPARE(w.Items("lbProvList"), (QStringList{"People", "Cities"}));
        QVERIFY(!w.form.ClientDataSet().Active());
        QVERIFY(w.form.MidasConnection().ConnectionSerial() != firstSerial);
        QVERIFY(WaitForClosedSessions(server_->Process(), closedBefore + 1));

        TPageInput other;
        other.server = kNoLogin;
        w.Connect(other, Port());
        QCOMPARE(w.Items("lbProvList"), QStringList{"Towns"});
        QVERIFY(w.Connected());
        QCOMPARE(w.errors, QStringList{});
    }

    // With none of the transport buttons checked (as restored settings may leave them) the
    // connect keeps the transport it had: DCOM at first, then that of the previous connect.
    void noTransportCheckedKeepsTheType() {
        QSettings settings(SettingsFile(), QSettings::IniFormat);
        for (const char* name : {"rbDCOM_Checked", "rbSockets_Checked", "rbOLE_Checked"}) {
            settings.setValue(QString("TMainForm/") + name, "False");
        }
        settings.sync();
        Window w;
        QVERIFY(!w.Find<QRadioButton>("rbDCOM")->isChecked());
        TPageInput none;
        none.transport = TTransport::None;
        none.computer = "elsewhere.invalid";
        w.Connect(none, Port());
        QCOMPARE(w.errors, QStringList{"DCOM not installed."});

        w.errors.clear();
        w.Connect({}, Port());
        QVERIFY(w.Connected());
        none.computer = "127.0.0.1";
        w.Connect(none, Port());
        QCOMPARE(w.errors, QStringList{});
        QVERIFY(w.Connected());
        QVERIFY(w.form.MidasConnection().ConnectType() == TConnectType::ctSockets);
        QCOMPARE(w.Items("lbProvList"), (QStringList{"People", "Cities"}));
    }

    // The server stops with an edit pending and starts again: Apply Updates makes a new session
    // with the settings and the login of the last Connect (not the boxes as changed since), and
    // the change goes through. While no server runs, the error says so and the change stays.
    void pendingChangesSurviveALostServer() {
        Window w;
        w.Connect(LockedAsAlice(), Port());
        QCOMPARE(w.errors, QStringList{});
        OpenClient(w);
        TDataSet& cd = w.form.ClientDataSet();
        cd.MoveFirst();
        QCOMPARE(cd.FieldNamed("id").TextValue(), std::string("1"));
        cd.Edit();
        cd.FieldNamed("city").SetValue(std::string("Bergen"));
        cd.Post();
        w.Find<QLineEdit>("edPort")->setText("1");
        w.Find<QLineEdit>("edPassword")->setText("wrong");
        const std::string port = std::to_string(Port());

        server_->Stop();
        w.Click("cmApplyUpdates");
        QCOMPARE(w.errors.size(), 1);
        QVERIFY2(w.errors[0].startsWith(QString::fromStdString(
                     "The connection to the application server was lost, and a new one could not "
                     "be made: Cannot connect to 127.0.0.1:" + port + ": the connection was refused.")),
                 qPrintable(w.errors[0]));
        QVERIFY2(w.errors[0].contains("The change is kept"), qPrintable(w.errors[0]));
        QCOMPARE(w.form.ClientDataSet().ChangeCount(), 1);

        server_->StartAgain();
        w.errors.clear();
        w.Click("cmApplyUpdates");
        QCOMPARE(w.errors, QStringList{});
        QCOMPARE(w.form.ClientDataSet().ChangeCount(), 0);
        QCOMPARE(data_->Scalar("SELECT city FROM person WHERE id = 1"), std::string("Bergen"));
        QVERIFY(server_->Process().Stderr().find("user 'alice' logged in") != std::string::npos);
        QVERIFY(w.form.RemoteServer().Logged());
        data_->Exec("UPDATE person SET city = 'Oslo' WHERE id = 1");
    }

    // A server that takes the connection but never answers: while the connect waits, the busy
    // cursor shows, the window goes on painting and a click is dropped; then the error says in
    // plain words what happened.
    void waitingForASilentServerKeepsPainting() {
        testing::TSilentListener silent;
        Window w;
        TTransportSettings settings = w.form.MidasConnection().Settings();
        settings.connectLimit = std::chrono::milliseconds(1500);
        w.form.MidasConnection().SetSettings(settings);
        auto* list = w.Find<TTextListBox>("lbProvList");
        TPaintCount paints(*list->viewport());
        bool busy = false;
        int paintsWhileWaiting = 0;
        QTimer::singleShot(400, [&] {
            busy = QGuiApplication::overrideCursor() != nullptr &&
                   QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
            paints.count = 0;
            list->viewport()->update();
            QTest::mouseClick(w.Find<QPushButton>("cmConnect"), Qt::LeftButton);
        });
        QTimer::singleShot(900, [&] { paintsWhileWaiting = paints.count; });
        w.Connect({}, silent.Port());
        QVERIFY(busy);
        QVERIFY(paintsWhileWaiting > 0);
        QCOMPARE(w.errors, QStringList{QString("Cannot connect to 127.0.0.1:%1: no server answered "
                                               "within 1500 ms.")
                                           .arg(silent.Port())});
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    // Closing the window saves the settings, then disconnects; the server sees the session end
    // and no other call (a "Logout" it lacks would come back as an error).
    void closingDisconnectsWithoutLogout() {
        Window w;
        w.Connect(LockedAsAlice(), Port());
        QVERIFY(w.form.RemoteServer().Logged());
        const int closedBefore = Count(server_->Process().Stderr(), ": closed");
        w.form.close();
        QApplication::processEvents();
        QVERIFY(!w.Connected());
        QVERIFY(!w.form.MidasConnection().Connected());
        QVERIFY(!w.form.RemoteServer().Logged());
        QCOMPARE(w.errors, QStringList{});
        QVERIFY(WaitForClosedSessions(server_->Process(), closedBefore + 1));
        QCOMPARE(QSettings(SettingsFile(), QSettings::IniFormat).value("TMainForm/edOLE_Text"),
                 QVariant(kLocked));
    }
};

// The registered servers, from registration files in a temporary XDG_DATA_HOME: only marked
// classes with a ProgID, in file-name order, not cleaned of duplicates; the typed text stays.
class RegisteredServersTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> home_;

    void Register(const QString& file, const std::string& lines) {
        QDir(home_->path()).mkpath("data/kestrow/classes");
        testing::WriteBytes(home_->filePath("data/kestrow/classes/" + file).toStdString(),
                            "[class]\n" + lines);
    }

  private slots:
    void init() {
        home_ = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", home_->filePath("config").toUtf8());
        qputenv("XDG_DATA_HOME", home_->filePath("data").toUtf8());
        QSettings(home_->filePath("config/Kestrow.conf"), QSettings::IniFormat)
            .setValue("TMainForm/edOLE_Text", "Typed.Server");
    }

    void markedClassesWithAProgId() {
        Register("a.conf", "CLSID=1\nPROGID=Kestrow.A\nAPPSERVER=yes\n");
        Register("b.conf", "CLSID=2\nAPPSERVER=yes\n");
        Register("c.conf", "CLSID=3\nPROGID=Kestrow.C\n");
        Register("d.conf", "CLSID=4\nPROGID=Kestrow.D\nAPPSERVER=no\n");
        Register("e.conf", "CLSID=5\nPROGID=\nAPPSERVER=yes\n");
        Register("f.conf", "CLSID=6\nPROGID=Kestrow.A\nAPPSERVER=yes\n");
        Window w;
        QCOMPARE(w.OleItems(), (QStringList{"Kestrow.A", "", "Kestrow.A"}));
        QCOMPARE(w.Find<QComboBox>("edOLE")->currentText(), QString("Typed.Server"));
        QCOMPARE(w.errors, QStringList{});
        QVERIFY(w.form.CurrentDataSet() != nullptr);
    }

    void noRegistrations() {
        Window w;
        QVERIFY(w.OleItems().isEmpty());
        QCOMPARE(w.Find<QComboBox>("edOLE")->currentText(), QString("Typed.Server"));
        QCOMPARE(w.errors, QStringList{});
    }

    // The list is read again each time it drops down: a class registered or removed while the
    // window runs is offered or gone, nothing is listed twice, and the typed text stays.
    void readAgainWhenTheListDropsDown() {
        Register("a.conf", "CLSID=1\nPROGID=Kestrow.A\nAPPSERVER=yes\n");
        Window w;
        QCOMPARE(w.OleItems(), QStringList{"Kestrow.A"});
        Register("b.conf", "CLSID=2\nPROGID=Kestrow.B\nAPPSERVER=yes\n");
        auto* box = w.Find<QComboBox>("edOLE");
        box->showPopup();
        QApplication::processEvents();
        QCOMPARE(w.OleItems(), (QStringList{"Kestrow.A", "Kestrow.B"}));
        QCOMPARE(box->currentText(), QString("Typed.Server"));
        box->hidePopup();
        QFile::remove(home_->filePath("data/kestrow/classes/a.conf"));
        box->showPopup();
        QApplication::processEvents();
        QCOMPARE(w.OleItems(), QStringList{"Kestrow.B"});
        box->hidePopup();
        QCOMPARE(w.errors, QStringList{});
    }

    // A ProgID that is not text stops the listing (the box adds no period after a quote); what
    // came before stays, and the rest of the window's start-up is left.
    void progIdNotText() {
        Register("a.conf", "CLSID=1\nPROGID=Kestrow.A\nAPPSERVER=yes\n");
        Register("b.conf", "CLSID=2\nPROGID=dword:00000001\nAPPSERVER=yes\n");
        Register("c.conf", "CLSID=3\nPROGID=Kestrow.C\nAPPSERVER=yes\n");
        Window w;
        QCOMPARE(w.OleItems(), QStringList{"Kestrow.A"});
        QCOMPARE(w.errors, QStringList{"Invalid data type for ''"});
        QCOMPARE(w.Find<QComboBox>("edOLE")->currentText(), QString("Typed.Server"));
        QCOMPARE(w.form.CurrentDataSet(), nullptr);
    }
};

}  // namespace kestrow

KESTROW_QTEST_ENTRY(midas_page_test) {
    QApplication application(argc, argv);
    kestrow::MidasPageTest midas;
    kestrow::RegisteredServersTest registered;
    return QTest::qExec(&midas, argc, argv) | QTest::qExec(&registered, argc, argv);
}

#include "midas_page_test.moc"
