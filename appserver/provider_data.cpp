#include "appserver/provider_data.h"

#include "appserver/text_util.h"
#include "sources/engine/query.h"
#include "sources/engine/table.h"

namespace kestrow::appserver {

TProviderData::TProviderData(const std::vector<TAlias>& aliases, const TProviderConfig& provider)
    : session_(aliases), database_(session_, provider.name), keyFields_(provider.keyFields) {
    database_.SetAliasName(provider.alias);
    // A server has nobody to ask: the alias's own settings must do, its user name included.
    database_.SetLoginPrompt(false);
    database_.Params().clear();
    if (!provider.table.empty()) {
        auto table = std::make_unique<TTable>(provider.name, database_);
        table->SetTableName(provider.table);
        table->Open();
        if (keyFields_.empty()) {
            const TTableKey key = database_.Connection().TableKey(provider.table);
            if (!key.rowId) keyFields_ = key.fields;
        }
        dataSet_ = std::move(table);
    } else {
        // A statement provider only reads, whatever its statement calls.
        database_.Open();
        database_.Connection().RestrictToReads();
        auto query = std::make_unique<TQuery>(provider.name, database_);
        query->SetSQLText(provider.sql);
        if (!query->StatementReadsOnly()) {
            throw EDatabaseError("The statement of provider " + provider.name +
                                 " changes data: a statement provider only reads");
        }
        query->Open();
        dataSet_ = std::move(query);
    }
}

TProviderData::~TProviderData() {
    // The dataset goes before the connection it reads from.
    dataSet_.reset();
}

bool TProviderData::IsKeyField(const std::string& name) const {
    for (const std::string& key : keyFields_) {
        if (EqualIgnoringCase(key, name)) return true;
    }
    return false;
}

}  // namespace kestrow::appserver
