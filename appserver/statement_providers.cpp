/*
 * Walks every provider of every class that has SQL. For each one it asks the engine, through a
 * fresh session, database and query on the provider's alias, whether the statement only reads. A
 * failure to check is logged and skipped; the first statement that may change data stops the check
 * with an EConfigError.
 */
#include "appserver/statement_providers.h"

#include "sources/engine/database.h"
#include "sources/engine/query.h"
#include "sources/engine/session.h"

namespace kestrow::appserver {

void CheckStatementProviders(const TServerConfig& config, const std::vector<TAlias>& aliases,
                             TServerLog& log) {
    for (const TClassConfig& cls : config.classes) {
        for (const TProviderConfig& provider : cls.providers) {
            if (provider.sql.empty()) continue;
            // Built as, for example, file.conf:12: provider P/N, and used for both the log line
            // and the error.
            const std::string where = config.file.string() + ":" + std::to_string(provider.line) +
                                      ": provider " + cls.progId + "/" + provider.name;
            bool readsOnly = false;
            try {
                TSession session(aliases);
                TDatabase database(session, provider.name);
                database.SetAliasName(provider.alias);
                database.SetLoginPrompt(false);
                // The check runs without asking for a login and with the parameter list emptied.
                database.Params().clear();
                TQuery query(provider.name, database);
                query.SetSQLText(provider.sql);
                readsOnly = query.StatementReadsOnly();
            } catch (const std::exception& e) {
                log.Write(where + ": the statement could not be checked now: " + e.what());
                continue;
            }
            if (!readsOnly) {
                throw EConfigError(where +
                                   ": SQL must be a statement that only reads: a statement "
                                   "provider is read-only, and this one may change data");
            }
        }
    }
}

}  // namespace kestrow::appserver
