// The client dataset against a real kestrow-appserver: a dataset wired to the two components the
// way the window wires cdClient, and the fields and values of any dataset in a comparable form,
// so that what the client holds can be set beside what the engine's own TTable reads.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "remote_fixture.h"
#include "sources/remote/client_dataset.h"

namespace kestrow::testing {

// One value as text: exact for every kind (reals with all their digits), "NULL" for null.
inline std::string ValueText(const TField& field) {
    TFieldData data;
    if (!field.ReadData(data)) return "NULL";
    switch (ValueKindOf(field.DataType())) {
        case TValueKind::Integer:
            return std::to_string(data.integer);
        case TValueKind::Real: {
            char text[40];
            std::snprintf(text, sizeof text, "%.17g", data.real);
            return text;
        }
        case TValueKind::DateTime:
            return std::to_string(data.dateTime.days) + "d" + std::to_string(data.dateTime.msecs);
        case TValueKind::Bytes:
            return "[" + std::string(data.bytes) + "]";
    }
    return {};
}

// The fields as "name type size", in order.
inline std::vector<std::string> FieldsOf(const TDataSet& dataSet) {
    std::vector<std::string> fields;
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        const TField& field = dataSet.Fields(i);
        fields.push_back(field.FieldName() + " " + std::string(FieldTypeName(field.DataType())) +
                         " " + std::to_string(field.Size()));
    }
    return fields;
}

// Every value of every row, from the first record on.
inline std::vector<std::vector<std::string>> RowsOf(TDataSet& dataSet) {
    std::vector<std::vector<std::string>> rows;
    for (dataSet.MoveFirst(); !dataSet.AtEnd(); dataSet.MoveNext()) {
        std::vector<std::string> values;
        for (int i = 0; i < dataSet.FieldCount(); ++i)
            values.push_back(ValueText(dataSet.Fields(i)));
        rows.push_back(values);
    }
    return rows;
}

// A client dataset on a provider of a server reached by sockets on loopback, recording every
// refused change it reports.
struct TDataClient {
    TDataClient(const TRemoteFolder& folder, int port, const std::string& progId,
                const std::string& provider, std::optional<TTransportSettings> settings = {})
        : c(folder, settings ? *settings : TestSettings(folder)) {
        c.msRemote.SetComputerName("127.0.0.1");
        c.msRemote.SetServerName(progId);
        c.msRemote.SetServerPort(port);
        c.msRemote.SetConnectType(TConnectType::ctSockets);
        cd.SetRemoteServer([this]() -> TAppServer& { return c.rsRemote.AppServer(); });
        cd.SetProviderName(provider);
        cd.SetIndexFieldNames("id");
        cd.SetOnReconcileError(
            [this](TDataSet&, const EReconcileError& e, TUpdateKind, TReconcileAction&) {
                reports.push_back(e.Message() + " | " + e.Context());
            });
    }

    // Connects anew, as the Connect button does after a failure: drop, then connect to `port`.
    void Reconnect(int port) {
        c.rsRemote.SetConnected(false);
        c.msRemote.SetServerPort(port);
        c.rsRemote.SetConnected(true);
    }

    // Makes the row with this id current; false when there is none.
    bool MoveTo(std::int64_t id) {
        for (cd.MoveFirst(); !cd.AtEnd(); cd.MoveNext()) {
            if (cd.FieldNamed("id").TextValue() == std::to_string(id)) return true;
        }
        return false;
    }

    // Edits one field of a row and posts it.
    void Set(std::int64_t id, const std::string& field, const TFieldValue& value) {
        ASSERT_TRUE(MoveTo(id)) << "no row " << id;
        cd.Edit();
        cd.FieldNamed(field).SetValue(value);
        cd.Post();
    }

    // Edits one field of a row and posts it in write-through mode, where the server is to refuse
    // it: gives the refusal raised ("message | context"; "" when none), checks that the row stays
    // in editing, then cancels the edit.
    std::string RefusedPost(std::int64_t id, const std::string& field, const TFieldValue& value) {
        std::string refusal;
        if (!MoveTo(id)) return "no row " + std::to_string(id);
        cd.Edit();
        cd.FieldNamed(field).SetValue(value);
        try {
            cd.Post();
        } catch (const EReconcileError& e) {
            refusal = e.Message() + " | " + e.Context();
        }
        EXPECT_EQ(cd.State(), TDataSetState::dsEdit) << "the row stays in editing";
        cd.Cancel();
        return refusal;
    }

    TRemoteComponents c;
    TvgClientDataSet cd{"cdClient"};
    std::vector<std::string> reports;
};

}  // namespace kestrow::testing
