// The rows of a query on the PostgreSQL test server, for comparing what a script loaded.
#pragma once

#include <libpq-fe.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "sources/engine/pg_test_server.h"
#include "tests/cli/round_trip_support.h"

namespace kestrow::testing {

// The rows of a query as PostgreSQL prints them.
inline std::vector<TCells> PgRows(const std::string& query) {
    TPgConnection connection = PgConnectAsSuperuser();
    std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(connection.get(), query.c_str()),
                                                         &PQclear);
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
        throw std::runtime_error("query failed: " + std::string(PQerrorMessage(connection.get())));
    std::vector<TCells> rows;
    for (int row = 0; row < PQntuples(result.get()); ++row) {
        TCells& cells = rows.emplace_back();
        for (int column = 0; column < PQnfields(result.get()); ++column) {
            if (PQgetisnull(result.get(), row, column)) {
                cells.emplace_back();
            } else {
                cells.emplace_back(std::string(PQgetvalue(result.get(), row, column),
                                               PQgetlength(result.get(), row, column)));
            }
        }
    }
    return rows;
}

}  // namespace kestrow::testing
