// The window on a MariaDB alias (the ctest fixture's throwaway server), driven through its real
// widgets: a table opened, ordered along an index and along a plain field, edited, a row inserted
// with an AUTO_INCREMENT key and one deleted, and scripts run on the Execute page.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "app/db_grid.h"
#include "app/db_navigator.h"
#include "app/main_form.h"
#include "bare_window.h"
#include "grid_mirror.h"
#include "sources/engine/mariadb/mariadb_test_server.h"
#include "qtest_entry.h"

namespace kestrow {

namespace {

// Names and cities chosen so that the key, the name and the city each give another order.
constexpr const char* kSchema = R"sql(
DROP TABLE IF EXISTS window_people;
DROP TABLE IF EXISTS made_in_window;
CREATE TABLE window_people(id INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(20) NOT NULL,
                           city VARCHAR(20), INDEX by_name(name));
INSERT INTO window_people VALUES (1, 'Cy', 'Oslo'), (2, 'Ann', 'Rome'), (3, 'Bob', NULL);
)sql";

struct Shown {
    QString text;
    QString details;
};

// A user of the test database whose password fits the login dialog (31 characters at most).
constexpr const char* kUser = "window_user";
constexpr const char* kPassword = "Pass-word 1";

// The window over the alias "MDB" only, logged in as kUser through its login dialog, with its
// error box recording and its navigator's questions answered yes.
class Window {
  public:
    explicit Window(const testing::TMariaDbTestServer& server)
        : session_({testing::MariaDbTestAlias(server)}), form(session_, servers_) {
        form.ErrorDisplay().SetHook([this](const QString&, const QString& text,
                                           const QString& details) {
            errors.push_back({text, details});
        });
        Find<TDBNavigator>("nvNavigator")->SetConfirm([](const QString&) { return true; });
        testing::ShowAtDesignSize(form);
    }
    template <typename T>
    T* Find(const char* name) {
        return testing::FindControl<T>(form, name);
    }
    QStringList Items(const char* list) { return testing::ListItems(form, list); }

    // Connects, typing the user and password into the login dialog.
    void Connect() {
        bool asked = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            asked = true;
            dialog->findChild<QLineEdit*>("userName")->setText(kUser);
            dialog->findChild<QLineEdit*>("password")->setText(kPassword);
            dialog->accept();
        });
        Find<TTextListBox>("lbAliases")->setCurrentRow(0);
        form.lbAliasesClick();
        QVERIFY(asked);
        QVERIFY(form.Database().Connected());
    }
    void OpenTable(const QString& name) {
        Connect();
        auto* tables = Find<TTextListBox>("lbTables");
        const auto found = tables->findItems(name, Qt::MatchExactly);
        QVERIFY2(!found.isEmpty(), qPrintable(Items("lbTables").join(", ")));
        tables->setCurrentItem(found.front());
        form.lbTablesDblClick();
        QApplication::processEvents();
    }
    void Press(TDBNavigator::TButton button) {
        Find<TDBNavigator>("nvNavigator")->Click(button);
        QApplication::processEvents();
    }
    // Types `text` into the current row's cell of the column titled `title`, as the grid's editor
    // hands it over.
    void Type(const QString& title, const QString& text) {
        TDBGridModel& model = Find<TDBGrid>("dgGrid")->Model();
        const int column = mirror().ColumnOf(title);
        QVERIFY(model.setData(model.index(model.ActiveRow(), column), text));
    }
    void ApplyIndex(const QString& fields) {
        Find<QLineEdit>("edIndex")->setText(fields);
        QTest::mouseClick(Find<QPushButton>("cmApplyIndex"), Qt::LeftButton);
    }
    // The texts the grid shows in the column titled `title`, and in it on the current row.
    QStringList Column(const QString& title) { return mirror().Column(title); }
    QString Current(const QString& title) {
        const int row = Find<TDBGrid>("dgGrid")->Model().ActiveRow();
        return mirror().Column(title).value(row);
    }
    void RunScript(const QString& script, bool transaction) {
        Find<QTabWidget>("pc")->setCurrentIndex(2);
        Find<QPlainTextEdit>("meExec")->setPlainText(script);
        Find<QCheckBox>("chTrans")->setChecked(transaction);
        QTest::mouseClick(Find<QPushButton>("cmExec"), Qt::LeftButton);
    }

  private:
    testing::TGridMirror& mirror() {
        if (!mirror_) mirror_ = std::make_unique<testing::TGridMirror>(Find<TDBGrid>("dgGrid")->Model());
        return *mirror_;
    }

    TSession session_;
    TNoServers servers_;
    std::unique_ptr<testing::TGridMirror> mirror_;

  public:
    TMainForm form;
    std::vector<Shown> errors;
};

std::string Rows() {
    return testing::MariaDbExecAsRoot(
        "SELECT GROUP_CONCAT(id, ':', name, ':', IFNULL(city, '-') ORDER BY id SEPARATOR ' ')"
        " FROM window_people");
}

}  // namespace

class MariaDbWindowTest : public QObject {
    Q_OBJECT

    testing::TMariaDbTestServer server_;
    std::unique_ptr<QTemporaryDir> home_;

  private slots:
    void initTestCase() {
        server_ = testing::MariaDbTestServer();
        testing::MariaDbExecAsRoot(std::string("CREATE OR REPLACE USER ") + kUser +
                                   " IDENTIFIED BY '" + kPassword + "'; GRANT ALL ON `" +
                                   server_.database + "`.* TO " + kUser);
    }

    // Every window starts from a table of its own and settings of its own.
    void init() {
        testing::MariaDbExecAsRoot(kSchema);
        home_ = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", home_->filePath("config").toUtf8());
        qputenv("XDG_DATA_HOME", home_->filePath("data").toUtf8());
    }

    // The rows come in key order; an index and a field without one order them, and the current
    // row stays current through each new order.
    void OpensAndOrders() {
        Window w(server_);
        w.OpenTable("window_people");
        QCOMPARE(w.errors.size(), std::size_t{0});
        QVERIFY(w.form.Table().Active());
        QCOMPARE(w.Items("lbFields"), (QStringList{"id", "name", "city"}));
        QCOMPARE(w.Column("id"), (QStringList{"1", "2", "3"}));
        QCOMPARE(w.Current("name"), QString("Cy"));

        w.ApplyIndex("name");
        QCOMPARE(w.errors.size(), std::size_t{0});
        QCOMPARE(w.Column("id"), (QStringList{"2", "3", "1"}));
        QCOMPARE(w.Current("name"), QString("Cy"));

        // A NULL comes first in MariaDB's ascending order.
        w.ApplyIndex("city");
        QCOMPARE(w.errors.size(), std::size_t{0});
        QCOMPARE(w.Column("id"), (QStringList{"3", "1", "2"}));
        QCOMPARE(w.Current("name"), QString("Cy"));

        w.ApplyIndex("");
        QCOMPARE(w.Column("id"), (QStringList{"1", "2", "3"}));
    }

    // An edited cell posted, a row inserted with its key left to AUTO_INCREMENT (the grid stays
    // on it, showing the key the server gave) and a row deleted all reach the table.
    void EditsInsertsAndDeletes() {
        // The next key is not the one after the largest: the server's counter decides.
        testing::MariaDbExecAsRoot("ALTER TABLE window_people AUTO_INCREMENT = 40");
        Window w(server_);
        w.OpenTable("window_people");
        w.ApplyIndex("name");

        w.Press(TDBNavigator::nbFirst);
        w.Press(TDBNavigator::nbNext);
        QCOMPARE(w.Current("name"), QString("Bob"));
        w.Type("city", "Lima");
        w.Press(TDBNavigator::nbPost);
        QCOMPARE(w.errors.size(), std::size_t{0});
        QCOMPARE(w.Current("city"), QString("Lima"));
        QCOMPARE(Rows(), std::string("1:Cy:Oslo 2:Ann:Rome 3:Bob:Lima"));

        w.Press(TDBNavigator::nbInsert);
        w.Type("name", "Al");
        w.Type("city", "Kyiv");
        w.Press(TDBNavigator::nbPost);
        QCOMPARE(w.errors.size(), std::size_t{0});
        QCOMPARE(w.form.Table().State(), TDataSetState::dsBrowse);
        QCOMPARE(Rows(), std::string("1:Cy:Oslo 2:Ann:Rome 3:Bob:Lima 40:Al:Kyiv"));
        QCOMPARE(w.Current("id"), QString("40"));
        QCOMPARE(w.Current("name"), QString("Al"));
        QCOMPARE(w.form.Table().FieldNamed("id").TextValue(), std::string("40"));
        // Where the order puts it, once the rows are read again.
        w.ApplyIndex("name");
        QCOMPARE(w.Column("id"), (QStringList{"40", "2", "3", "1"}));
        QCOMPARE(w.Current("id"), QString("40"));

        w.Press(TDBNavigator::nbNext);  // Ann
        w.Press(TDBNavigator::nbDelete);
        QCOMPARE(w.errors.size(), std::size_t{0});
        QCOMPARE(Rows(), std::string("1:Cy:Oslo 3:Bob:Lima 40:Al:Kyiv"));
        QCOMPARE(w.Column("id"), (QStringList{"40", "3", "1"}));
    }

    // Rows changed behind the window's back. An update that writes what the row already holds
    // still finds it (MariaDB counts it as no change); one whose row is gone says so, and the
    // record stays in editing.
    void UpdatesOfRowsChangedElsewhere() {
        Window w(server_);
        w.OpenTable("window_people");
        testing::MariaDbExecAsRoot("DELETE FROM window_people WHERE id = 1;"
                                   "UPDATE window_people SET city = 'Lima' WHERE id = 2");
        w.Type("city", "Gone");
        w.Press(TDBNavigator::nbPost);
        QCOMPARE(w.errors.size(), std::size_t{1});
        QVERIFY2(w.errors[0].text.contains("Record not found"), qPrintable(w.errors[0].text));
        QCOMPARE(w.form.Table().State(), TDataSetState::dsEdit);
        w.Press(TDBNavigator::nbCancel);

        w.Press(TDBNavigator::nbNext);
        QCOMPARE(w.Current("id"), QString("2"));
        w.Type("city", "Lima");
        w.Press(TDBNavigator::nbPost);
        QCOMPARE(w.errors.size(), std::size_t{1});
        QCOMPARE(w.form.Table().State(), TDataSetState::dsBrowse);
        QCOMPARE(Rows(), std::string("2:Ann:Lima 3:Bob:-"));
    }

    // MariaDB would commit on its own before a CREATE TABLE: with "Transaction" ticked the script
    // fails at that line before it runs and what came before is rolled back; unticked, every
    // statement runs as written.
    void ExecuteWithAndWithoutTransaction() {
        const QString script =
            "INSERT INTO window_people(name) VALUES ('Di');\n"
            "\n"
            "CREATE TABLE made_in_window(x INT);\n"
            "INSERT INTO window_people(name) VALUES ('Ed');\n";
        const std::string before = Rows();
        Window w(server_);
        w.Connect();
        w.RunScript(script, true);
        QCOMPARE(w.errors.size(), std::size_t{1});
        QCOMPARE(w.errors[0].text,
                 QString("MariaDB commits the open transaction before CREATE, which would end the "
                         "script's transaction: the statement is refused."));
        QVERIFY2(w.errors[0].details.contains("Error on line 2"), qPrintable(w.errors[0].details));
        QVERIFY(w.Find<QLabel>("lbTime")->text().startsWith("Time: "));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QCOMPARE(Rows(), before);
        QCOMPARE(testing::MariaDbExecAsRoot("SELECT COUNT(*) FROM information_schema.TABLES"
                                            " WHERE TABLE_NAME = 'made_in_window'"),
                 std::string("0"));

        w.errors.clear();
        w.RunScript(script, false);
        QCOMPARE(w.errors.size(), std::size_t{0});
        QCOMPARE(testing::MariaDbExecAsRoot(
                     "SELECT GROUP_CONCAT(name ORDER BY id) FROM window_people WHERE id > 3"),
                 std::string("Di,Ed"));
        QCOMPARE(testing::MariaDbExecAsRoot("SELECT COUNT(*) FROM information_schema.TABLES"
                                            " WHERE TABLE_NAME = 'made_in_window'"),
                 std::string("1"));
    }
};

}  // namespace kestrow

KESTROW_QTEST_MAIN(mariadb_window_test, kestrow::MariaDbWindowTest)
#include "mariadb_window_test.moc"
