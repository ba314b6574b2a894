/*
 * Opens a provider's data. The constructor connects on the provider's alias and then takes one of
 * two paths. It opens the table, taking the table's primary key when no key is configured, or it
 * opens the statement on a connection restricted to reads. ReadInOrder may later replace the table
 * dataset with a value-ordered reading of the same table. It keeps the old dataset when the new
 * one fails or differs.
 */
#include "appserver/provider_data.h"

#include "appserver/text_util.h"
#include "generate/field_list.h"
#include "sources/engine/query.h"
#include "sources/engine/table.h"
#include "sources/engine/value_ordered_table.h"

namespace kestrow::appserver {

TProviderData::TProviderData(const std::vector<TAlias>& aliases, const TProviderConfig& provider)
    : session_(aliases),
      database_(session_, provider.name),
      keyFields_(provider.keyFields),
      table_(provider.table) {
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
            // A row-id key gives no key fields, so keyFields_ then stays empty.
            if (!key.rowId) keyFields_ = key.fields;
        }
        dataSet_ = std::move(table);
    } else {
        // A statement provider only reads, whatever its statement calls.
        database_.Open();
        database_.Connection().RestrictToReads();
        auto query = std::make_unique<TQuery>(provider.name, database_);
        query->SetSQLText(provider.sql);
        // The statement is checked before it runs, so one that changes data is refused without
        // being opened.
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

bool TProviderData::ReadInOrder(const std::string& orderFields) {
    if (table_.empty()) return false;
    std::vector<TValueOrderedTable::TOrderField> fields;
    std::vector<TFieldType> types;
    for (const std::string& name : SplitFieldList(orderFields)) {
        const TField* field = dataSet_->FindField(name);
        // An unknown field fails before anything is closed, and the provider's reading stays
        // untouched.
        if (field == nullptr) return false;
        fields.emplace_back(field->FieldName(), field->DataType());
    }
    // The types of all current fields are kept, to check that the ordered reading has the same
    // columns in the same order.
    for (int i = 0; i < dataSet_->FieldCount(); ++i) types.push_back(dataSet_->Fields(i).DataType());
    auto ordered = std::make_unique<TValueOrderedTable>(dataSet_->Name(), database_);
    if (!ordered->SetOrder(table_, fields)) return false;
    // The table's own reading ends first: an engine reads one result at a time on a connection.
    dataSet_->Close();
    bool same = false;
    try {
        ordered->Open();
        same = ordered->FieldCount() == static_cast<int>(types.size());
        for (int i = 0; same && i < ordered->FieldCount(); ++i) {
            same = ordered->Fields(i).DataType() == types[static_cast<std::size_t>(i)];
        }
    } catch (const EDatabaseError&) {
        same = false;
    }
    // If the open failed or the columns differ, the ordered reading is dropped and the table
    // reopened, so the rows come from its start in its own order.
    if (!same) {
        ordered.reset();
        dataSet_->Open();
        return false;
    }
    dataSet_ = std::move(ordered);
    return true;
}

bool TProviderData::IsKeyField(const std::string& name) const {
    for (const std::string& key : keyFields_) {
        // Field names match without regard to case.
        if (EqualIgnoringCase(key, name)) return true;
    }
    return false;
}

}  // namespace kestrow::appserver
