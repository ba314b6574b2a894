// A provider's data opened through the engine library: a session on the server's aliases, a
// connection on the provider's alias and a table or statement dataset on it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "appserver/config.h"
#include "sources/engine/cursor_dataset.h"
#include "sources/engine/database.h"
#include "sources/engine/session.h"

namespace kestrow::appserver {

class TProviderData {
  public:
    // Connects and opens the dataset; engine failures are thrown.
    TProviderData(const std::vector<TAlias>& aliases, const TProviderConfig& provider);
    ~TProviderData();
    TProviderData(const TProviderData&) = delete;
    TProviderData& operator=(const TProviderData&) = delete;

    TCursorDataSet& DataSet() { return *dataSet_; }
    TDatabase& Database() { return database_; }
    // The configured KEY, or the table's own primary key.
    const std::vector<std::string>& KeyFields() const { return keyFields_; }
    bool IsKeyField(const std::string& name) const;
    // Reads a table provider's rows again in the order of the fields named (as GetRecords names
    // them) as the client orders them itself; true when the rows now come so. False, the rows
    // still coming in the provider's own order, for a statement provider, a field the table
    // lacks or a type the engine cannot order as the client does.
    bool ReadInOrder(const std::string& orderFields);

  private:
    TSession session_;
    TDatabase database_;
    std::unique_ptr<TCursorDataSet> dataSet_;
    std::vector<std::string> keyFields_;
    std::string table_;
};

}  // namespace kestrow::appserver
