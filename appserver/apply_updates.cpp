/*
 * Writes a client's Delta into the provider's table within one transaction, each change as one
 * INSERT, UPDATE or DELETE with bound values. TDeltaWriter matches the Delta's fields to the
 * dataset's fields once, then builds one statement per change from them. ApplyDelta passes those
 * statements to the connection's change writer, tagged with the change's index, and collects
 * outcomes as they become ready and again at the end. Outcomes not kept become refused-change
 * rows. Once refusals exceed max_errors the run stops and is rolled back, with every row
 * suggesting abort; any exception that escapes the loop also rolls back and is rethrown.
 */
#include "appserver/apply_updates.h"

#include <optional>
#include <utility>

#include "appserver/delta_check.h"
#include "appserver/provider_data.h"
#include "appserver/row_naming.h"
#include "appserver/text_util.h"
#include "appserver/wire_values.h"
#include "sources/engine/change_writer.h"

namespace kestrow::appserver {
namespace {

namespace v1 = remote::v1;

// A field of the table as the Delta carries it.
struct TDeltaField {
    std::string name;  // as the table spells it
    // Drives the conversion of wire values and the placeholder syntax the connection chooses for
    // this field.
    TFieldType type = TFieldType::ftUnknown;
    // Key fields always enter the WHERE clause, whatever the update mode, and are the fields that
    // name a row in refusal messages.
    bool key = false;
};

// The statement that writes one change.
struct TDeltaStatement {
    std::string sql;
    TBoundValues params;
    // Any for an insert and One for an update or delete; an outcome that is not kept and has no
    // error is reported by its row count, 0 as not found and any other count as more than one
    // match.
    TRowsExpected expected;
};

// One change refused by the server's checks.
class ERefused : public Exception {
  public:
    using Exception::Exception;
};

// Every kind other than insert and delete is named Modify, as Build writes every such kind as a
// modify.
const char* ChangeName(v1::ChangeKind kind) {
    switch (kind) {
        case v1::CHANGE_INSERT:
            return "Insert";
        case v1::CHANGE_DELETE:
            return "Delete";
        default:
            return "Modify";
    }
}

class TDeltaWriter {
  public:
    // Field i of fields_ pairs with value i of each change's old_values, new_values and changed
    // lists, in the order MatchDeltaFields gives the dataset positions.
    TDeltaWriter(TProviderData& data, const TProviderConfig& provider, const v1::Delta& delta)
        : connection_(data.Database().Connection()), provider_(provider) {
        const TDataSet& dataSet = data.DataSet();
        std::vector<std::string> names;
        dataSet.ListFieldNames(names);
        for (const int position : MatchDeltaFields(delta, names, provider.table)) {
            const TField* field = &dataSet.Fields(position);
            fields_.push_back(
                {field->FieldName(), field->DataType(), data.IsKeyField(field->FieldName())});
        }
        // Quoted once here and reused in every statement this writer builds.
        table_ = connection_.QuoteTableName(provider.table);
    }

    // The statement that writes one change, or nothing when the change changes nothing; throws
    // ERefused (or a value's conversion error) when the change cannot be written.
    std::optional<TDeltaStatement> Build(const v1::Change& change) {
        // Comes first so that every later index into old_values, new_values and changed is in
        // range; its EBadDelta is rethrown by ApplyDelta instead of becoming a refusal.
        CheckSizes(change);
        // An earlier Build that threw after binding some values would otherwise leave them in
        // front of this change's values.
        params_.clear();
        switch (change.kind()) {
            case v1::CHANGE_INSERT:
                return Insert(change);
            case v1::CHANGE_DELETE:
                return Found("DELETE FROM " + table_, change, nullptr);
            default:
                return Modify(change);
        }
    }

    // The change's row named by its key, as " (id=12)"; empty when the provider has no key or
    // the change does not carry its values.
    std::string RowName(const v1::Change& change) const {
        // An insert has no old values, so it is named by its new ones.
        const auto& values =
            change.kind() == v1::CHANGE_INSERT ? change.new_values() : change.old_values();
        // The sizes are checked only in Build, so a change of the wrong shape gets no name here
        // rather than an index out of range.
        if (values.size() != static_cast<int>(fields_.size())) return {};
        std::string name;
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            if (!fields_[i].key) continue;
            name += (name.empty() ? "" : ", ") + fields_[i].name + "=" +
                    ValueForPeople(fields_[i].type, values[static_cast<int>(i)]);
        }
        // With key fields id and line, an insert carrying 12 and 3 gives " (id=12, line=3)".
        return name.empty() ? name : " (" + name + ")";
    }

    // Whether a row can be told from another one with the same values.
    bool Keyed() const {
        // Chooses only the wording of a refusal where several rows matched.
        for (const TDeltaField& field : fields_) {
            if (field.key) return true;
        }
        return false;
    }

  private:
    void CheckSizes(const v1::Change& change) const {
        const int count = static_cast<int>(fields_.size());
        // An insert needs only new values, a delete only old ones, a modify both plus one changed
        // flag per field.
        const bool oldNeeded = change.kind() != v1::CHANGE_INSERT;
        const bool newNeeded = change.kind() != v1::CHANGE_DELETE;
        if ((oldNeeded && change.old_values_size() != count) ||
            (newNeeded && change.new_values_size() != count) ||
            (change.kind() == v1::CHANGE_MODIFY && change.changed_size() != count)) {
            throw EBadDelta("A change must carry one value per field of the Delta");
        }
    }

    // A conversion failure thrown here leaves Build, where ApplyDelta records it as a refusal of
    // this change unless it is EBadDelta.
    TBoundValue Bound(std::size_t field, const v1::FieldValue& value) const {
        return {fields_[field].type, EngineValue(fields_[field].type, value, fields_[field].name),
                fields_[field].name};
    }

    // Numbered by the count of values bound so far, so it must be called after the push_back of
    // its value; the WHERE clause in Found numbers its values the same way.
    std::string Mark() { return connection_.Placeholder(static_cast<int>(params_.size())); }

    // Expects any row count, since no existing row has to be found.
    TDeltaStatement Insert(const v1::Change& change) {
        std::string names, marks;
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            const v1::FieldValue& value = change.new_values(static_cast<int>(i));
            // Fields left null take the table's defaults.
            if (value.kind_case() == v1::FieldValue::kNull ||
                value.kind_case() == v1::FieldValue::KIND_NOT_SET)
                continue;
            params_.push_back(Bound(i, value));
            names += (names.empty() ? "" : ", ") + connection_.QuoteIdentifier(fields_[i].name);
            marks += (marks.empty() ? "" : ", ") + Mark();
        }
        // With fields id and name, and name null, this gives INSERT INTO t (id) VALUES (p1); with
        // every field null it gives DEFAULT VALUES.
        std::string sql =
            "INSERT INTO " + table_ +
            (names.empty() ? " DEFAULT VALUES" : " (" + names + ") VALUES (" + marks + ")");
        return {std::move(sql), std::exchange(params_, {}), TRowsExpected::Any};
    }

    // SET values are bound before Found appends the WHERE values, so their placeholder numbers run
    // on from the assignments.
    std::optional<TDeltaStatement> Modify(const v1::Change& change) {
        std::string assignments;
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            if (!change.changed(static_cast<int>(i))) continue;
            params_.push_back(Bound(i, change.new_values(static_cast<int>(i))));
            assignments += (assignments.empty() ? "" : ", ") +
                           connection_.QuoteIdentifier(fields_[i].name) + " = " + Mark();
        }
        // ApplyDelta skips a change that returns nothing: no statement is run and no refusal is
        // recorded.
        if (assignments.empty()) return std::nullopt;  // nothing changed
        // The change is passed again as `modify` so that UPDATE MODE=changed can add its changed
        // fields to the WHERE clause.
        return Found("UPDATE " + table_ + " SET " + assignments, change, &change);
    }

    // `head` with the WHERE clause that finds the change's row.
    TDeltaStatement Found(const std::string& head, const v1::Change& change,
                          const v1::Change* modify) {
        std::string where;
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            const TDeltaField& field = fields_[i];
            // Stays false for a delete, which passes no `modify`, so changed mode finds a deleted
            // row by its key alone.
            const bool changed = modify != nullptr && modify->changed(static_cast<int>(i));
            // Fields of every type count, memos and blobs too: on SQLite every TEXT column is a
            // memo, and a change another user made to one must not be overwritten unseen.
            const bool used = field.key || provider_.updateMode == TUpdateMode::All ||
                              (provider_.updateMode == TUpdateMode::Changed && changed);
            // With key id, mode changed and only name changed, the clause is WHERE id = p AND name
            // = p, each bound to its old value.
            if (!used) continue;
            const v1::FieldValue& old = change.old_values(static_cast<int>(i));
            const std::string column = connection_.QuoteIdentifier(field.name);
            where += where.empty() ? " WHERE " : " AND ";
            // A null old value is matched with IS NULL, since a comparison with a bound null would
            // match no row.
            if (old.kind_case() == v1::FieldValue::kNull ||
                old.kind_case() == v1::FieldValue::KIND_NOT_SET) {
                where += column + " IS NULL";
            } else {
                params_.push_back(Bound(i, old));
                where += connection_.HoldsParameter(column, field.type,
                                                    static_cast<int>(params_.size()));
            }
        }
        // No field was used: either there is no key and the mode is key, or changed with nothing
        // changed, or there are no fields at all.
        if (where.empty()) throw ERefused(NoWayToFind());
        return {head + where, std::exchange(params_, {}), TRowsExpected::One};
    }

    // Why no row can be found: the mode's own limit.
    std::string NoWayToFind() const {
        // In mode all the clause can be empty only when the Delta carries no fields.
        if (provider_.updateMode == TUpdateMode::All) {
            return "The provider " + provider_.name +
                   " finds rows by the values of the fields a change carries (UPDATE MODE=all), "
                   "and this change carries none";
        }
        return "The provider " + provider_.name +
               " has no key to find rows by: configure KEY, or UPDATE MODE=all to find them by "
               "the values of every field";
    }

    // Both references come from the arguments of the constructor, so a writer must not outlive the
    // TProviderData and provider config it was built from.
    TConnection& connection_;
    const TProviderConfig& provider_;
    std::vector<TDeltaField> fields_;
    std::string table_;
    // Scratch values for the statement being built; std::exchange moves them out and leaves the
    // member empty.
    TBoundValues params_;
};

// The columns follow TErrorColumn: change index, previous code 0, message, context, action, code;
// the action starts as skip and ApplyDelta rewrites it to abort on a rollback.
v1::ErrorRow RefusedRow(int index, const std::string& message, const std::string& context,
                        int code) {
    v1::ErrorRow row;
    row.add_columns()->set_integer(index);
    row.add_columns()->set_integer(0);
    row.add_columns()->set_text(message);
    row.add_columns()->set_text(context);
    row.add_columns()->set_integer(kActionSkip);
    row.add_columns()->set_integer(code);
    return row;
}

// The first engine error's native code when it is non-zero, else its own error code; 0 for an
// exception that is not an engine error or holds no errors.
int EngineCode(const std::exception& e) {
    if (const auto* engine = dynamic_cast<const EDBEngineError*>(&e);
        engine != nullptr && engine->ErrorCount() > 0) {
        return engine->Errors().front().NativeError != 0 ? engine->Errors().front().NativeError
                                                         : engine->Errors().front().ErrorCode;
    }
    return 0;
}

}  // namespace

v1::ApplyUpdatesReply ApplyDelta(const std::vector<TAlias>& aliases,
                                 const TProviderConfig& provider, const v1::ApplyUpdates& request,
                                 const std::function<bool()>& clientGone) {
    // Throws EClientGone, which the catch-all around the loop answers with a rollback before
    // rethrowing it.
    const auto checkClient = [&clientGone] {
        if (clientGone()) throw EClientGone("The client left before its changes were committed");
    };
    TProviderData data(aliases, provider);
    // Built while the dataset is still open, since it reads the dataset's field list.
    TDeltaWriter writer(data, provider, request.delta());
    // Only the field list was needed: the rows are not read while writing.
    data.DataSet().Close();
    TDatabase& database = data.Database();
    TConnection& connection = database.Connection();

    v1::ApplyUpdatesReply reply;
    const int maxErrors = request.max_errors();
    bool tooMany = false;
    // Each refusal recomputes tooMany: with max_errors 2, the third refusal sets it; a negative
    // max_errors never sets it.
    const auto refuse = [&](std::int64_t index, const std::string& message, int code) {
        const v1::Change& change = request.delta().changes(static_cast<int>(index));
        *reply.add_errors() = RefusedRow(static_cast<int>(index), message,
                                         std::string(ChangeName(change.kind())) + " of a row of " +
                                             provider.table + writer.RowName(change),
                                         code);
        tooMany = maxErrors >= 0 && reply.errors_size() > maxErrors;
    };
    // Outcomes are handled in the order given, and handling stops once tooMany is set, so no row
    // is added past the limit.
    const auto settle = [&](std::vector<TChangeOutcome> outcomes) {
        for (const TChangeOutcome& outcome : outcomes) {
            if (tooMany) return;
            if (outcome.kept) continue;
            if (outcome.error) {
                try {
                    std::rethrow_exception(outcome.error);
                } catch (const std::exception& e) {
                    refuse(outcome.tag, e.what(), EngineCode(e));
                }
            } else {
                // Reached when the statement ran without an error but was not kept, so its row
                // count did not meet the count it expected.
                refuse(outcome.tag,
                       outcome.rows == 0 ? "Record not found or changed by another user"
                       : writer.Keyed()
                           ? "More than one record matches the change"
                           : "More than one record matches the change: without a key, rows "
                             "holding the same values cannot be told apart",
                       0);
            }
        }
    };
    // Started outside the try, so a failure to start the transaction is thrown without a rollback.
    database.StartTransaction();
    try {
        // Declared in here, so that it has let go of the connection before the rollback below.
        const std::unique_ptr<TChangeWriter> changes = connection.OpenChangeWriter();
        // Once tooMany is set no further change is built; the rollback below undoes what already
        // ran.
        for (int i = 0; i < request.delta().changes_size() && !tooMany; ++i) {
            // Asked before each change, so a client that left stops the run at the next change.
            checkClient();
            std::optional<TDeltaStatement> statement;
            try {
                statement = writer.Build(request.delta().changes(i));
            } catch (const EBadDelta&) {
                // A malformed Delta is not a refusal of one change: it leaves through the
                // catch-all, which undoes everything.
                throw;
            } catch (const std::exception& e) {
                // Refusals are listed in the order of the changes.
                settle(changes->TakeAll());
                // The flush above may already have reached the limit, in which case this refusal
                // is not recorded.
                if (!tooMany) refuse(i, e.what(), EngineCode(e));
                continue;
            }
            if (!statement) continue;
            // The change's index is the tag its outcome carries back into refuse.
            changes->Add(std::move(statement->sql), std::move(statement->params),
                         statement->expected, i);
            // Takes only the outcomes already finished; the others are taken later, at the next
            // refusal or at the end.
            settle(changes->TakeReady());
        }
        // Outcomes still pending are taken here, before the final check and the commit.
        if (!tooMany) settle(changes->TakeAll());
        // The last check, just before the commit, so a client that left during the final
        // statements gets nothing committed.
        if (!tooMany) checkClient();
    } catch (...) {
        // Nothing is applied; the failure itself is the answer.
        database.Rollback();
        throw;
    }
    // Every change is undone, so every refusal row's suggested action becomes abort, not skip.
    if (tooMany) {
        database.Rollback();
        reply.set_rolled_back(true);
        for (v1::ErrorRow& row : *reply.mutable_errors())
            row.mutable_columns(kErrorAction)->set_integer(kActionAbort);
    } else {
        database.Commit();
    }
    // Counts every refusal row recorded, whether the run committed or rolled back.
    reply.set_error_count(reply.errors_size());
    return reply;
}

}  // namespace kestrow::appserver
