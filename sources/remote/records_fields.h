// The fields of a provider's records: their definitions as the records header gives them, and the
// index fields that a text of field names picks out.
#pragma once

#include <string>
#include <vector>

#include "generate/dataset.h"
#include "generate/field_type.h"
#include "generate/table_schema.h"

namespace kestrow::remote::v1 {
class RecordsHeader;
}  // namespace kestrow::remote::v1

namespace kestrow {

struct TRecordsField {
    std::string name;
    TFieldType type = TFieldType::ftUnknown;
    int size = 0;
    bool required = false;
    bool readOnly = false;
    bool key = false;  // one of the fields the provider finds its rows by
};

// The header's fields in order. Throws EDatabaseError for a type this side does not know.
std::vector<TRecordsField> RecordsFields(const remote::v1::RecordsHeader& header);

// The columns of a provider's dataset as its field definitions give them, with its key fields
// (`keyFields`, in order) as the primary key: what a script's CREATE TABLE knows of a provider.
TTableSchema ProviderFieldSchema(const TDataSet& dataSet, const std::vector<std::string>& keyFields);

// Field names separated by ";" (blanks around a name dropped, empty names skipped) as the indexes
// of the dataset's fields; a name the dataset lacks raises its "Field '%s' not found".
std::vector<int> IndexFieldsNamed(const TDataSet& dataSet, const std::string& names);

}  // namespace kestrow
