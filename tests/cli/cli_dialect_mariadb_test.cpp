// Scripts written with --dialect mysql load back exactly into a real MariaDB server through the
// mariadb client, in every grouping of the statements, under the server's defaults and under a
// session whose sql_mode, time zone and character set would change a careless script.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "generate/test_support.h"
#include "sources/engine/mariadb/mariadb_test_server.h"
#include "tests/cli/mariadb_client.h"
#include "tests/cli/round_trip_support.h"

namespace {

using namespace kestrow::testing;

constexpr const char* kColumns = "id, t, b, r, i, ts, dt";

// The values no script may lose: every ASCII byte, backslashes, quotes, ";", a line of only "/",
// comment openers, characters of every UTF-8 length, empty texts and blobs, every byte in a blob,
// integers at their limits, doubles of random bits and at the ends of their range, timestamps
// and datetimes to the microsecond at the ends of their ranges, NULLs.
std::string HardRows() {
    std::string ascii, bytes;
    for (int c = 0; c < 128; ++c) ascii.push_back(static_cast<char>(c));
    for (int c = 0; c < 256; ++c) bytes.push_back(static_cast<char>(c));
    const auto blob = [](std::string_view raw) {
        std::string hex = "X'";
        for (const char c : raw) {
            static constexpr char kDigits[] = "0123456789abcdef";
            hex += kDigits[static_cast<unsigned char>(c) >> 4];
            hex += kDigits[static_cast<unsigned char>(c) & 15];
        }
        return hex + "'";
    };
    std::string rows = "INSERT INTO hard(" + std::string(kColumns) + ") VALUES" + "(1, CAST(" +
                       blob(ascii) + " AS TEXT), " + blob(bytes) +
                       ", 0.1, -9223372036854775808, '1970-01-01 00:00:01.000000', "
                       "'0001-01-01 00:00:00.000001'),"
                       "(2, 'back\\slash \\'' \\\\ end\\', X'', 5e-324, 9223372036854775807, "
                       "'2038-01-19 03:14:07.999999', '9999-12-31 23:59:59.999999'),"
                       "(3, 'a;' || char(10) || '/' || char(10) || '--x' || char(13, 10) || "
                       "'/* y */;', NULL, 1.7976931348623157e308, 0, "
                       "'2024-02-29 12:34:56.123456', '2024-02-29 12:34:56.000000'),"
                       "(4, 'caf\xc3\xa9 \xf0\x9f\x98\x80 \xe4\xb8\xad \xc3\x9f', X'00', "
                       "2.2250738585072014e-308, -1, NULL, NULL),"
                       "(5, '', NULL, -0.5, NULL, NULL, NULL),"
                       "(6, NULL, NULL, NULL, NULL, NULL, NULL)";
    std::mt19937_64 random(20261217);
    for (int id = 7; id < 107; ++id) {
        double value = 0;
        do {
            const std::uint64_t bits = random();
            std::memcpy(&value, &bits, sizeof value);
        } while (!std::isfinite(value) || value == 0);
        rows += ",(" + std::to_string(id) + ", 'r', NULL, " + RealText(value) + ", " +
                std::to_string(static_cast<std::int64_t>(random())) + ", NULL, NULL)";
    }
    return rows + ";";
}

// The rows as both sides print them: texts and blobs in upper-case hex, doubles in their shortest
// exact form, timestamps with six decimals.
const char* const kSqliteSelect =
    "SELECT id, CASE WHEN t IS NULL THEN NULL ELSE hex(t) END, "
    "CASE WHEN b IS NULL THEN NULL ELSE hex(b) END, r, i, ts, dt FROM hard ORDER BY id";
const char* const kMariaDbSelect =
    "SET time_zone = '+00:00'; SELECT id, HEX(t), HEX(b), r, i, ts, dt FROM hard ORDER BY id";

class MariaDbRoundTrip : public ::testing::Test {
  protected:
    void SetUp() override {
        SqliteFile(source).Exec(
            "CREATE TABLE hard(id INTEGER PRIMARY KEY, t TEXT, b BLOB, r REAL, i INTEGER, "
            "ts TIMESTAMP, dt DATETIME);" +
            HardRows());
        WriteBytes(aliases, "[SOURCE]\nDRIVER=SQLITE\nPATH=" + source + "\n");
    }

    std::string Client(const std::string& options) const { return MariaDbClient(server, options); }

    TempDir dir;
    std::string source = dir.File("source.db");
    std::string aliases = dir.File("aliases.conf");
    std::string script = dir.File("script.sql");
    TMariaDbTestServer server = MariaDbTestServer();
};

TEST_F(MariaDbRoundTrip, EveryValueLoadsBackWhateverTheShapeAndTheSessionSettings) {
    const std::vector<TCells> expected = SqliteFile(source).Rows(kSqliteSelect);
    ASSERT_EQ(expected.size(), 106u);
    const struct {
        const char* name;
        const char* options;
    } shapes[] = {
        {"one record a statement", ""},
        {"many records a statement", "--rows-per-statement 7"},
        {"commits every few records", "--rows-per-statement 5 --transaction --commit-every 12"},
    };
    const struct {
        const char* name;
        const char* options;
    } sessions[] = {
        {"the server's defaults", ""},
        {"a session that reads backslashes, double quotes and || otherwise, in another time zone "
         "and character set",
         "--default-character-set=latin1 --init-command=\"SET SESSION sql_mode = "
         "'NO_BACKSLASH_ESCAPES,ANSI_QUOTES,PIPES_AS_CONCAT,STRICT_ALL_TABLES', "
         "time_zone = '+05:00'\""},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const TProgramRun generated = RunProgram(
            dir, std::string(KESTROW_CLI) + " --aliases " + ShellQuote(aliases) +
                     " generate --alias SOURCE --table hard --as hard --dialect mysql --output " +
                     ShellQuote(script) + " " + shape.options);
        ASSERT_EQ(generated.exitCode, 0) << generated.err;
        for (const auto& session : sessions) {
            SCOPED_TRACE(session.name);
            MariaDbExecAsRoot(
                "DROP TABLE IF EXISTS hard; CREATE TABLE hard(id BIGINT PRIMARY KEY, "
                "t LONGTEXT CHARACTER SET utf8mb4, b LONGBLOB, r DOUBLE, i BIGINT, "
                "ts TIMESTAMP(6) NULL, dt DATETIME(6))");
            const TProgramRun loaded =
                RunProgram(dir, Client(session.options) + " < " + ShellQuote(script));
            ASSERT_EQ(loaded.exitCode, 0) << loaded.out << loaded.err;
            const TProgramRun read =
                RunProgram(dir, Client("-N -B -e " + ShellQuote(kMariaDbSelect)));
            ASSERT_EQ(read.exitCode, 0) << read.err;
            EXPECT_EQ(BatchRows(read.out, 3), expected);
        }
    }
}

}  // namespace
