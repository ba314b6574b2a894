/*
 * Maps conflict choices to and from their names, splits the typed key fields and builds a script
 * shape from the dialog's options. Options that do not apply to the shape are left at the shape's
 * defaults.
 */
#include "app/script_options.h"

#include <QStringList>

namespace kestrow {

QString OnConflictName(TOnConflict onConflict) {
    switch (onConflict) {
        case TOnConflict::Skip:
            return QStringLiteral("skip");
        case TOnConflict::Update:
            return QStringLiteral("update");
        case TOnConflict::Error:
            // Error, and any value outside the three, falls through to the shared "error".
            break;
    }
    return QStringLiteral("error");
}

TOnConflict OnConflictNamed(const QString& name) {
    // Only skip and update are tried, so "error" and any unknown text both give Error.
    for (TOnConflict choice : {TOnConflict::Skip, TOnConflict::Update}) {
        if (name.compare(OnConflictName(choice), Qt::CaseInsensitive) == 0) return choice;
    }
    return TOnConflict::Error;
}

std::vector<std::string> KeyFieldList(const QString& text) {
    std::vector<std::string> fields;
    if (text.trimmed().isEmpty()) return fields;
    // Empty pieces are kept: "a,,b" gives "a", "" and "b".
    for (const QString& name : text.split(',')) fields.push_back(name.trimmed().toStdString());
    return fields;
}

TScriptShape ShapeWithOptions(const TTargetDialect* dialect, const TScriptOptions& options) {
    TScriptShape shape;
    shape.dialect = dialect;
    if (dialect == nullptr) return shape;
    shape.rowsPerStatement = options.rowsPerStatement;
    shape.transaction = options.transaction;
    // Without a transaction, commitEvery is forced to 0 whatever the dialog holds.
    shape.commitEvery = options.transaction ? options.commitEvery : 0;
    shape.schema.createTable = options.createTable;
    shape.schema.dropTable = options.createTable && options.dropTable;
    shape.onConflict = options.onConflict;
    if (options.onConflict != TOnConflict::Error) shape.conflictKey = KeyFieldList(options.keyFields);
    return shape;
}

}  // namespace kestrow
