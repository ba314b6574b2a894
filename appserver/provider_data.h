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

  private:
    TSession session_;
    TDatabase database_;
    std::unique_ptr<TCursorDataSet> dataSet_;
    std::vector<std::string> keyFields_;
};

}  // namespace kestrow::appserver
