// Column names that a script cannot carry are refused before anything is written, in every
// dialect: the script runners cut at a ";" or a line break inside quotes too.
#include "generate/column_name_check.h"

#include <gtest/gtest.h>

#include <string>

#include "generate/dialect_registry.h"
#include "generate/memory_dataset.h"
#include "target_dialects.h"
#include "test_support.h"

namespace kestrow {
namespace {

using testing::kClassic;
using testing::kPostgres;
using testing::kSqlite;

using namespace std::string_literals;
using testing::TempDir;

// The three dialects each case runs in; the only dialect-specific case is the non-UTF-8 name,
// refused by postgres alone.
const TTargetDialect* const kDialects[] = {kClassic, kSqlite, kPostgres};

// Gives a label for SCOPED_TRACE; any dialect other than kClassic or kSqlite is labelled postgres.
std::string DialectName(const TTargetDialect* dialect) {
    return dialect == kClassic ? "classic" : dialect == kSqlite ? "sqlite" : "postgres";
}

// Pairs a name with the exact message it must be refused with.
struct TNameCase {
    std::string name;
    const char* message;  // nullptr: carried
    // When set, the name is refused only with kPostgres and carried by the other two dialects.
    bool postgresOnly = false;
};

// The messages show how the name is echoed: line breaks, tab and NUL as backslash escapes, and a
// byte that is not UTF-8 as \x with two upper-case hex digits. A lone "/" is refused even inside
// blanks, while "//", "a/b", "--" and quotes pass.
const TNameCase kNames[] = {
    {"a);\nDROP TABLE s;\n--",
     "Field 'a);\\nDROP TABLE s;\\n--': a script cannot carry a column name holding a line break."},
    {"a\rb", "Field 'a\\rb': a script cannot carry a column name holding a line break."},
    {"a;b", "Field 'a;b': a script cannot carry a column name holding \";\"."},
    {"a\0b"s, "Field 'a\\x00b': a script cannot carry a column name holding a NUL byte."},
    {"/", "Field '/': a script cannot carry a column name of only \"/\"."},
    {" \t/ ", "Field ' \\t/ ': a script cannot carry a column name of only \"/\"."},
    {"caf\xe9", "Field 'caf\\xE9': a script cannot carry a column name that is not UTF-8.", true},
    {"a/b", nullptr},
    {"//", nullptr},
    {"a\tb", nullptr},
    {"caf\xc3\xa9", nullptr},
    {"--", nullptr},
    {"it's \"x\"", nullptr},
};

TEST(ColumnNameCheck, RefusesNamesAScriptCannotCarry) {
    for (const TNameCase& c : kNames) {
        for (const TTargetDialect* dialect : kDialects) {
            // A case must throw when it has a message and either holds for all dialects or the
            // dialect is postgres; e.g. "caf\xe9" with kSqlite gives refused = false.
            const bool refused = c.message != nullptr && (!c.postgresOnly || dialect == kPostgres);
            SCOPED_TRACE(c.name + " in dialect " + DialectName(dialect));
            try {
                CheckColumnNameCarried(c.name, dialect);
                EXPECT_FALSE(refused) << "not refused";
            } catch (const EInvalidOp& e) {
                // An unexpected throw fails here and prints its message.
                EXPECT_TRUE(refused) << e.Message();
                // The text is compared only for a refusal the case expects, so a wrong throw is
                // not reported twice.
                if (refused) EXPECT_EQ(e.Message(), c.message);
            }
        }
    }
}

// The run stops before its output file is made, whatever the dialect, and a carried name of the
// same kind still goes through.
TEST(ColumnNameCheck, ARunStopsBeforeItWritesAnything) {
    // One directory serves all dialects; the file is removed at the end of each pass so the next
    // pass's existence check starts with no file.
    TempDir dir;
    for (const TTargetDialect* dialect : kDialects) {
        SCOPED_TRACE(DialectName(dialect));
        TMemoryDataSet data;
        data.DefineField("id", TFieldType::ftInteger);
        // The dataset holds both the refused name and the carried "a/b"; only the fields listed in
        // the request decide the outcome.
        data.DefineField("a);\nDROP TABLE s;\n--", TFieldType::ftInteger);
        data.DefineField("a/b", TFieldType::ftInteger);
        data.AppendRecord({std::int64_t{1}, std::int64_t{2}, std::int64_t{3}});
        data.Open();
        const std::string file = dir.File("out.sql");
        TGenerateRequest request{
            "s", file, {{"id", true}, {"a);\nDROP TABLE s;\n--", true}}, TOrigin::FirstRecord};
        request.shape.dialect = dialect;
        TGenerateHost host;
        // The refusal comes out of RunGeneration as EInvalidOp, and no output file exists
        // afterwards.
        EXPECT_THROW(RunGeneration(data, request, host), EInvalidOp);
        EXPECT_FALSE(std::filesystem::exists(file));

        // Same data, host and file with the carried name selected instead.
        request.fields = {{"id", true}, {"a/b", true}};
        // The single record is written, so the run returns 1 and the file now exists.
        EXPECT_EQ(RunGeneration(data, request, host), 1);
        EXPECT_TRUE(std::filesystem::exists(file));
        std::filesystem::remove(file);
    }
}

}  // namespace
}  // namespace kestrow
