// The database connection that the tables, queries and scripts of the window share.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sources/engine/driver.h"

namespace kestrow {

class TSession;
class TDataSet;

// Asks the user for a login: the database name to show, the proposed user name (changed in
// place) and the password. Returns false when the user cancels.
using TLoginPrompt = std::function<bool(const std::string& databaseName, std::string& userName,
                                        std::string& password)>;

class TDatabase {
  public:
    explicit TDatabase(TSession& session, std::string databaseName = "G");
    ~TDatabase();
    TDatabase(const TDatabase&) = delete;
    TDatabase& operator=(const TDatabase&) = delete;

    const std::string& DatabaseName() const { return databaseName_; }
    TSession& Session() const { return session_; }

    const std::string& AliasName() const { return aliasName_; }
    void SetAliasName(std::string aliasName) { aliasName_ = std::move(aliasName); }

    // "KEY=VALUE" lines; "USER NAME=SYSDBA" at creation.
    std::vector<std::string>& Params() { return params_; }
    std::string ParamValue(const std::string& key) const;
    void SetParamValue(const std::string& key, const std::string& value);

    bool LoginPrompt() const { return loginPrompt_; }
    void SetLoginPrompt(bool on) { loginPrompt_ = on; }
    void SetOnLogin(TLoginPrompt onLogin) { onLogin_ = std::move(onLogin); }
    bool KeepConnection() const { return keepConnection_; }
    void SetKeepConnection(bool on) { keepConnection_ = on; }
    TTransIsolation TransIsolation() const { return transIsolation_; }
    void SetTransIsolation(TTransIsolation isolation) { transIsolation_ = isolation; }

    bool Connected() const { return connection_ != nullptr; }
    void SetConnected(bool connected) { connected ? Open() : Close(); }
    // Connects to the alias (with the login where the alias has a user name).
    void Open();
    // Closes every dataset of the connection, then the connection.
    void Close();
    // The open connection; throws when there is none.
    TConnection& Connection() const;

    bool IsSQLBased() const { return Connection().IsSQLBased(); }
    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const { return Connected() && connection_->InTransaction(); }

    // Datasets that use this connection register themselves, so that closing closes them.
    void AddDataSet(TDataSet* dataSet);
    void RemoveDataSet(TDataSet* dataSet);

  private:
    TLogin Login(const TAlias& alias);

    TSession& session_;
    std::string databaseName_;
    std::string aliasName_;
    std::vector<std::string> params_{"USER NAME=SYSDBA"};
    bool loginPrompt_ = true;
    bool keepConnection_ = true;
    TTransIsolation transIsolation_ = TTransIsolation::tiReadCommitted;
    TLoginPrompt onLogin_;
    std::unique_ptr<TConnection> connection_;
    std::vector<TDataSet*> dataSets_;
};

}  // namespace kestrow
