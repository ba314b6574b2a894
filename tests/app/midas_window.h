// The window against the real kestrow-appserver: a server registered for the test's user and
// listening on loopback, a window whose boxes record their texts instead of blocking, and the
// texts of a record for comparing datasets.
#pragma once

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/main_form.h"
#include "app/text_list_box.h"
#include "generate/test_support.h"
#include "support/appserver_process.h"
#include "window_controls.h"

namespace kestrow::testing {

// XDG_DATA_HOME (the class registrations) and XDG_RUNTIME_DIR (the local-activation sockets) in
// a temporary folder, and the server serving `config` from there on a loopback port.
class TRegisteredServer {
  public:
    // `aliases`: the text of the server's alias file; `classes`: its configuration after the
    // [server] section; `extraServerLines` more keys of that section.
    TRegisteredServer(const std::string& aliases, const std::string& classes,
                      const std::string& extraServerLines = "") {
        if (!home_.isValid()) throw std::runtime_error("no temporary folder");
        QDir(home_.path()).mkpath("run");
        QFile::setPermissions(home_.filePath("run"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_DATA_HOME", home_.filePath("data").toUtf8());
        qputenv("XDG_RUNTIME_DIR", home_.filePath("run").toUtf8());
        const std::string aliasFile = File("aliases.conf");
        WriteBytes(aliasFile, aliases);
        const std::string config = File("server.conf");
        WriteBytes(config, "[server]\nALIASES=" + aliasFile + "\nLOGIN DELAY MS=0\n" +
                               extraServerLines + "\n" + classes);
        const auto registered = RunAppServer(KESTROW_APPSERVER, {"--config", config, "register"});
        if (registered.exitCode != 0) throw std::runtime_error(registered.err);
        config_ = config;
        process_ = std::make_unique<TAppServerProcess>(
            KESTROW_APPSERVER,
            std::vector<std::string>{"--config", config, "--listen", "127.0.0.1:0"});
    }
    ~TRegisteredServer() {
        if (process_) process_->Stop();
    }

    // The server stops, and starts again on the same port.
    void Stop() {
        port_ = process_->Port();
        process_->Stop();
        process_.reset();
    }
    void StartAgain() {
        process_ = std::make_unique<TAppServerProcess>(
            KESTROW_APPSERVER, std::vector<std::string>{"--config", config_, "--listen",
                                                        "127.0.0.1:" + std::to_string(port_)});
    }

    std::string File(const char* name) const { return home_.filePath(name).toStdString(); }
    int Port() const { return process_ ? process_->Port() : port_; }
    TAppServerProcess& Process() { return *process_; }

  private:
    QTemporaryDir home_;
    std::string config_;
    int port_ = 0;
    std::unique_ptr<TAppServerProcess> process_;
};

// Every field of the current record: "name=text", or "name=<null>".
inline QStringList RecordTexts(const TDataSet& dataSet) {
    QStringList texts;
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        const TField& field = dataSet.Fields(i);
        texts << QString::fromStdString(field.FieldName() + "=" +
                                        (field.ValueIsNull() ? "<null>" : field.TextValue()));
    }
    return texts;
}

enum class TTransport { None, DCOM, Sockets, OLE };

// What the user types on the page before pressing Connect.
struct TPageInput {
    TTransport transport = TTransport::Sockets;
    QString computer = "127.0.0.1";
    QString port;                     // the test server's port when left empty
    QString server = "Kestrow.Open";  // the class every test server offers
    QString user;
    QString password;
    bool forceAppServer = false;
};

// A window over no aliases and the class registry of the environment. Its error boxes and plain
// message boxes record their texts.
class TMidasWindow {
  public:
    TMidasWindow() : form(session, TClassRegistry::FromEnvironment()) {
        form.ErrorDisplay().SetHook(
            [this](const QString&, const QString& text, const QString&) { errors << text; });
        form.MessageDisplay().SetHook(
            [this](const QString&, const QString& text) { messages << text; });
        form.QuestionDisplay().SetHook([this](const QString&, const QString& text) {
            questions << text;
            return answer;
        });
        form.resize(708, 461);
        form.show();
        QApplication::processEvents();
    }
    template <typename T>
    T* Find(const char* name) {
        return FindControl<T>(form, name);
    }
    QStringList Items(const char* list) { return ListItems(form, list); }
    QStringList OleItems() {
        QStringList items;
        auto* box = Find<QComboBox>("edOLE");
        for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
        return items;
    }
    void Type(const TPageInput& input, int serverPort) {
        // Checking one button clears the others; none checked is left as the settings may.
        for (const char* name : {"rbDCOM", "rbSockets", "rbOLE"}) {
            auto* button = Find<QRadioButton>(name);
            button->setAutoExclusive(false);
            button->setChecked(false);
            button->setAutoExclusive(true);
        }
        if (input.transport == TTransport::DCOM) Find<QRadioButton>("rbDCOM")->setChecked(true);
        if (input.transport == TTransport::Sockets)
            Find<QRadioButton>("rbSockets")->setChecked(true);
        if (input.transport == TTransport::OLE) Find<QRadioButton>("rbOLE")->setChecked(true);
        Find<QLineEdit>("edComputer")->setText(input.computer);
        Find<QLineEdit>("edPort")->setText(input.port.isEmpty() ? QString::number(serverPort)
                                                                : input.port);
        Find<QComboBox>("edOLE")->setEditText(input.server);
        Find<QLineEdit>("edUser")->setText(input.user);
        Find<QLineEdit>("edPassword")->setText(input.password);
        Find<QCheckBox>("chForceAppServ")->setChecked(input.forceAppServer);
    }
    void ShowMidasPage() { Find<QTabWidget>("pcConn")->setCurrentWidget(Find<QWidget>("tsMidas")); }
    // On the "Midas" page, as the user would.
    void Connect(const TPageInput& input, int serverPort) {
        ShowMidasPage();
        Type(input, serverPort);
        Click("cmConnect");
    }
    void Click(const char* button) {
        QTest::mouseClick(Find<QAbstractButton>(button), Qt::LeftButton);
        QApplication::processEvents();
    }
    // A double click on the provider's item in lbProvList.
    void DoubleClickProvider(const QString& name) {
        auto* list = Find<TTextListBox>("lbProvList");
        const auto items = list->findItems(name, Qt::MatchExactly);
        if (items.isEmpty()) qFatal("no provider %s", qPrintable(name));
        list->scrollToItem(items.front());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                           list->visualItemRect(items.front()).center());
        QApplication::processEvents();
    }
    bool Connected() { return form.RemoteServer().Connected(); }

    TSession session{std::vector<TAlias>{}};
    TMainForm form;
    QStringList errors;
    QStringList messages;
    // The questions asked, and the answer each gets.
    QStringList questions;
    TAnswer answer = TAnswer::No;
};

}  // namespace kestrow::testing
