/*
 * Holds one named connection. Open looks up the chosen alias in the session, gets a login where
 * the alias asks for one, and has the alias's driver connect. Close closes every registered
 * dataset before dropping the connection. Parameters are kept as KEY=VALUE lines.
 */
#include "database.h"

#include <algorithm>

#include "generate/dataset.h"
#include "generate/errors.h"
#include "sources/engine/session.h"

namespace kestrow {

namespace {

constexpr const char* kUserName = "USER NAME";

}  // namespace

TDatabase::TDatabase(TSession& session, std::string databaseName)
    : session_(session), databaseName_(std::move(databaseName)) {}

TDatabase::~TDatabase() {
    try {
        Close();
    } catch (...) {
    }
}

std::string TDatabase::ParamValue(const std::string& key) const {
    for (const std::string& line : params_) {
        const auto equals = line.find('=');
        // A key matches only exactly, case included, the text before the first '='.
        if (equals != std::string::npos && line.compare(0, equals, key) == 0) {
            return line.substr(equals + 1);
        }
    }
    return {};
}

void TDatabase::SetParamValue(const std::string& key, const std::string& value) {
    for (std::string& line : params_) {
        const auto equals = line.find('=');
        if (equals != std::string::npos && line.compare(0, equals, key) == 0) {
            line = key + "=" + value;
            return;
        }
    }
    params_.push_back(key + "=" + value);
}

TLogin TDatabase::Login(const TAlias& alias) {
    TLogin login;
    // An alias without USER NAME needs no login: given stays false and no prompt is shown.
    if (!alias.HasParam(kUserName)) return login;
    login.given = true;
    std::string userName = ParamValue(kUserName);
    // An empty USER NAME parameter takes the alias's value: with the parameter empty and the alias
    // saying sales, sales is proposed and stored.
    if (userName.empty()) {
        userName = alias.Param(kUserName);
        SetParamValue(kUserName, userName);
    }
    if (loginPrompt_) {
        // With prompting on, a missing handler counts as a cancel, and connecting fails.
        if (!onLogin_ || !onLogin_(databaseName_, userName, login.password)) {
            throw EDatabaseError("Cannot connect to database '" + databaseName_ + "'");
        }
        // Stores the user name as the prompt may have changed it.
        SetParamValue(kUserName, userName);
    }
    login.userName = userName;
    return login;
}

void TDatabase::Open() {
    if (Connected()) return;
    if (aliasName_.empty()) {
        throw EDatabaseError("Unknown database '" + databaseName_ + "': no alias is chosen");
    }
    const TAlias* alias = session_.FindAlias(aliasName_);
    if (alias == nullptr) throw EDatabaseError("Unknown alias '" + aliasName_ + "'");
    TLogin login = Login(*alias);
    auto driver = session_.CreateDriver(alias->Driver());
    connection_ = driver->Connect(*alias, login);
    // The password goes only to the engine.
    std::fill(login.password.begin(), login.password.end(), '\0');
}

void TDatabase::Close() {
    // Iterates over a copy, so the loop is unaffected should a dataset register or unregister
    // while it closes.
    for (TDataSet* dataSet : std::vector<TDataSet*>(dataSets_)) dataSet->Close();
    connection_.reset();
}

TConnection& TDatabase::Connection() const {
    if (!connection_) {
        throw EDatabaseError("Cannot perform this operation on a closed database");
    }
    return *connection_;
}

void TDatabase::StartTransaction() {
    Connection().StartTransaction(transIsolation_);
}
void TDatabase::Commit() {
    Connection().Commit();
}
void TDatabase::Rollback() {
    Connection().Rollback();
}

void TDatabase::AddDataSet(TDataSet* dataSet) {
    // Adding the same dataset twice keeps a single entry.
    if (std::find(dataSets_.begin(), dataSets_.end(), dataSet) == dataSets_.end()) {
        dataSets_.push_back(dataSet);
    }
}

void TDatabase::RemoveDataSet(TDataSet* dataSet) {
    dataSets_.erase(std::remove(dataSets_.begin(), dataSets_.end(), dataSet), dataSets_.end());
}

}  // namespace kestrow
