/*
 * Converts field descriptions into the forms other code uses: a records header into TRecordsField
 * entries, a dataset's fields into a table schema with 1-based key positions, and a ";" field list
 * into field indexes.
 */
#include "sources/remote/records_fields.h"

#include <algorithm>

#include "generate/errors.h"
#include "generate/field_list.h"
#include "kestrow_remote.pb.h"

namespace kestrow {

std::vector<TRecordsField> RecordsFields(const remote::v1::RecordsHeader& header) {
    std::vector<TRecordsField> fields;
    for (const auto& def : header.fields()) {
        // Only values from 1 to kFieldTypeCount - 1 are cast to TFieldType; 0 or a value past the
        // known types rejects the whole header.
        if (def.field_type() == 0 || def.field_type() >= kFieldTypeCount) {
            throw EDatabaseError("The server sent an unknown type for field '" + def.name() + "'");
        }
        fields.push_back({def.name(), static_cast<TFieldType>(def.field_type()),
                          static_cast<int>(def.size()), def.required(), def.read_only(),
                          def.key()});
    }
    return fields;
}

TTableSchema ProviderFieldSchema(const TDataSet& dataSet, const std::vector<std::string>& keyFields) {
    TTableSchema schema;
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        const TField& field = dataSet.Fields(i);
        TColumnSchema& column = schema.columns.emplace_back();
        column.name = field.FieldName();
        column.notNull = field.Required();
        column.fieldType = field.DataType();
        // The key position is the 1-based place of the name in `keyFields`: with {"Id", "Line"},
        // Line gets 2, and names not listed keep the schema's default.
        const auto key = std::find(keyFields.begin(), keyFields.end(), column.name);
        if (key != keyFields.end()) {
            column.keyPosition = static_cast<int>(key - keyFields.begin()) + 1;
        }
    }
    return schema;
}

std::vector<int> IndexFieldsNamed(const TDataSet& dataSet, const std::string& names) {
    std::vector<int> fields;
    for (const std::string& name : SplitFieldList(names)) {
        fields.push_back(dataSet.FieldNamed(name).Index());
    }
    return fields;
}

}  // namespace kestrow
