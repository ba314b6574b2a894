/*
 * Checks how aliases are read from and written to an INI-like alias file, where the per-user
 * config and data folders come from, and how the demo SQLite database is made on first start. The
 * tests write files into a fresh TempDir, call LoadAliasFile, SaveAliasFile, LoadUserAliases or
 * CreateDemoDatabase, and compare the results. FolderEntries checks that no stray or temporary
 * file is left behind, and ExpectSameAliases compares aliases field by field in order. TSqliteDb
 * opens a database through the SQLite C API to inspect its contents. TEnvironment sets and
 * restores environment variables for TUserPaths::FromEnvironment, and the UserAliases fixture puts
 * both user folders inside one temporary folder.
 */
#include "sources/engine/aliases.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>

#include "generate/errors.h"
#include "generate/test_support.h"

namespace kestrow {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;
using namespace std::string_literals;

// Sorted, because directory_iterator gives no fixed order, so the list can be compared with an
// expected vector.
std::vector<std::string> FolderEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// ASSERT on the size stops the test before the loop could index past the shorter list. Parameters
// are compared as ordered pairs, so file order and key spelling both count.
void ExpectSameAliases(const std::vector<TAlias>& actual, const std::vector<TAlias>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].name, expected[i].name);
        EXPECT_EQ(actual[i].params, expected[i].params) << expected[i].name;
    }
}

// An SQLite database opened for the checks of a test.
class TSqliteDb {
  public:
    // SQLITE_OPEN_READWRITE without SQLITE_OPEN_CREATE makes a missing file fail to open instead
    // of being created, so a check cannot make the demo database itself.
    explicit TSqliteDb(const fs::path& file) {
        EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK)
            << file;
    }
    ~TSqliteDb() { sqlite3_close(db_); }
    // Not copyable, so the handle is closed exactly once, by the destructor.
    TSqliteDb(const TSqliteDb&) = delete;
    TSqliteDb& operator=(const TSqliteDb&) = delete;

    // The rows of a query, each column as text ("" for NULL).
    std::vector<std::vector<std::string>> Rows(const std::string& sql) const {
        std::vector<std::vector<std::string>> rows;
        sqlite3_stmt* statement = nullptr;
        // A query that does not prepare is reported as a test failure with SQLite's message and
        // the SQL, and gives no rows.
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sqlite3_errmsg(db_) << " in " << sql;
            return rows;
        }
        // Stops at the first result that is not a row, whether the query is done or failed.
        while (sqlite3_step(statement) == SQLITE_ROW) {
            auto& row = rows.emplace_back();
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const auto* text = sqlite3_column_text(statement, i);
                // sqlite3_column_text gives null for a NULL value, which becomes "".
                row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
            }
        }
        sqlite3_finalize(statement);
        return rows;
    }
    std::string Value(const std::string& sql) const {
        const auto rows = Rows(sql);
        // "<no rows>" never equals a count, so a query that returns nothing fails the comparisons
        // visibly.
        return rows.empty() || rows[0].empty() ? "<no rows>" : rows[0][0];
    }
    void Execute(const std::string& sql) const {
        EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }

  private:
    sqlite3* db_ = nullptr;
};

TEST(AliasFile, MissingFileIsAnEmptyList) {
    TempDir dir;
    // A missing file, even one in folders that do not exist, loads as an empty list, not an error.
    EXPECT_TRUE(LoadAliasFile(dir.Path() / "aliases.conf").empty());
    EXPECT_TRUE(LoadAliasFile(dir.Path() / "no" / "folder" / "aliases.conf").empty());
}

TEST(AliasFile, ReadsAliasesInFileOrderWithTheirKeysAsWritten) {
    TempDir dir;
    const fs::path file = dir.Path() / "aliases.conf";
    // Checks a byte-order mark, ";" and "#" comment lines, CR LF endings, and blanks around keys,
    // values and section names. Key spelling and other values are kept, but the DRIVER value is
    // upper-cased ("postgres" becomes "POSTGRES"). Inner "#" and ";" stay part of a value.
    WriteBytes(file,
               "\xEF\xBB\xBF; a comment\r\n"
               "# another one\n"
               "\n"
               "[ZETA]\r\n"
               "  DRIVER = postgres \n"
               "SERVER NAME=db.example.org\n"
               "USER NAME=sales\n"
               "options=  -c a=b #c ;d  \n"
               "[alpha]\n"
               "DRIVER=SQLITE\n"
               "PATH=../data/shop db.sqlite\n"
               "\t[ Mid Alias ]\t\n"
               "Driver=SQLite\n"
               "Path=/srv/db/mid.db\n");
    const auto aliases = LoadAliasFile(file);

    using TParams = std::vector<std::pair<std::string, std::string>>;
    // PATH "../data/shop db.sqlite" is resolved against the folder that holds the alias file.
    const fs::path relativeBase = dir.Path().parent_path() / "data" / "shop db.sqlite";
    ExpectSameAliases(aliases,
                      {{"ZETA", TParams{{"DRIVER", "POSTGRES"},
                                        {"SERVER NAME", "db.example.org"},
                                        {"USER NAME", "sales"},
                                        {"options", "-c a=b #c ;d"}}},
                       {"alpha", TParams{{"DRIVER", "SQLITE"}, {"PATH", relativeBase.string()}}},
                       {"Mid Alias", TParams{{"Driver", "SQLITE"}, {"Path", "/srv/db/mid.db"}}}});
}

TEST(Alias, ParamIgnoresCase) {
    // Keys match ignoring case but only as whole keys, so "USER" and "USERNAME" are not found.
    // HasParam is true for the empty value, and Param gives "" both for it and for a missing key.
    const TAlias alias{"X", {{"USER NAME", "sales"}, {"Path", "/a.db"}, {"empty", ""}}};
    const struct {
        const char* key;
        bool present;
        const char* value;
    } cases[] = {
        {"USER NAME", true, "sales"}, {"user name", true, "sales"}, {"PATH", true, "/a.db"},
        {"Empty", true, ""},          {"USER", false, ""},          {"USERNAME", false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(alias.HasParam(c.key), c.present) << c.key;
        EXPECT_EQ(alias.Param(c.key), c.value) << c.key;
    }
}

// Every message must name the file and hold each fragment. Lines count from 1 here, with blank and
// comment lines included; CR LF and CR alone each end one line. DRIVER and PATH errors name the
// alias, not a line, even when a valid alias follows.
TEST(AliasFile, MalformedFilesNameTheFileAndTheLineOrAlias) {
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> fragments;
    } cases[] = {
        {"a line of words",
         "[A]\nDRIVER=SQLITE\nPATH=x.db\njust words\n",
         {"aliases.conf line 4: expected [ALIAS] or KEY=VALUE"}},
        {"lines counted with CR LF and blanks",
         "[A]\r\nDRIVER=POSTGRES\r\n\r\n; c\r\noops\r\n",
         {"aliases.conf line 5: expected [ALIAS] or KEY=VALUE"}},
        {"an empty key", "[A]\n = value\n", {"line 2: expected [ALIAS] or KEY=VALUE"}},
        {"a key before any section",
         "; comment\nDRIVER=SQLITE\n[A]\n",
         {"line 2: ", "before the first [ALIAS]"}},
        {"an empty section name", "[A]\nDRIVER=POSTGRES\n[  ]\n", {"line 3: empty alias name"}},
        {"an unclosed section", "[A\nDRIVER=POSTGRES\n", {"line 1: ", "']'"}},
        {"text after the section", "[A] x\n", {"line 1: ", "']'"}},
        {"a duplicate section, other case",
         "[Sales]\nDRIVER=POSTGRES\n\n[SALES]\n",
         {"line 4: duplicate alias 'SALES'"}},
        {"a duplicate key, other case",
         "[A]\nDRIVER=POSTGRES\ndriver=SQLITE\n",
         {"line 3: duplicate key 'driver'"}},
        {"an unknown driver", "[X]\nDRIVER=FOO\n", {"Alias 'X' in ", ": unknown driver 'FOO'"}},
        {"an unknown driver before the last alias",
         "[X]\nDRIVER=FOO\n[Y]\nDRIVER=POSTGRES\n",
         {"Alias 'X' in ", "unknown driver 'FOO'"}},
        {"no DRIVER", "[X]\nPATH=a.db\n", {"Alias 'X' in ", "missing DRIVER"}},
        {"an empty DRIVER", "[X]\nDRIVER=\n", {"Alias 'X' in ", "missing DRIVER"}},
        {"no PATH for SQLITE",
         "[A]\nDRIVER=POSTGRES\n[X]\nDRIVER=SQLITE\n",
         {"Alias 'X' in ", "missing PATH"}},
        {"an empty PATH for SQLITE",
         "[X]\nDRIVER=SQLITE\nPATH=  \n",
         {"Alias 'X' in ", "missing PATH"}},
        {"lines counted with CR alone",
         "[A]\rDRIVER=POSTGRES\r\r; c\roops\r",
         {"aliases.conf line 5: expected [ALIAS] or KEY=VALUE"}},
        {"a NUL byte in a path",
         "[A]\nDRIVER=SQLITE\nPATH=/x/base.db\0.other\n"s,
         {"aliases.conf line 3: NUL byte"}},
        {"a NUL byte in a section name", "[A\0B]\n"s, {"line 1: NUL byte"}},
        {"a NUL byte in a comment",
         "[A]\nDRIVER=POSTGRES\r\n;\0\n"s,
         {"line 3: NUL byte"}},
        {"a duplicate among many sections",
         [] {
             std::string text;
             for (int i = 0; i < 20'000; ++i) {
                 text += "[Alias " + std::to_string(i) + "]\nDRIVER=POSTGRES\n";
             }
             return text + "[alias 7]\n";
         }(),
         {"line 40001: duplicate alias 'alias 7'"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path file = dir.Path() / "aliases.conf";
        WriteBytes(file, c.text);
        try {
            LoadAliasFile(file);
            ADD_FAILURE() << "loaded without error";
        } catch (const EDatabaseError& error) {
            const std::string message = error.Message();
            EXPECT_NE(message.find(file.string()), std::string::npos) << message;
            for (const auto& fragment : c.fragments) {
                EXPECT_NE(message.find(fragment), std::string::npos) << message;
            }
        }
    }
}

TEST(AliasFile, ACarriageReturnAloneEndsALine) {
    TempDir dir;
    const fs::path file = dir.Path() / "aliases.conf";
    // A CR alone ends a line, even mixed with CR LF. The last line, "HOST=h", has no line break
    // and is still read.
    WriteBytes(file, "[A]\rDRIVER=SQLITE\rPATH=/x/a.db\r\r[B]\r\nDRIVER=POSTGRES\rHOST=h");
    using TParams = std::vector<std::pair<std::string, std::string>>;
    ExpectSameAliases(LoadAliasFile(file),
                      {{"A", TParams{{"DRIVER", "SQLITE"}, {"PATH", "/x/a.db"}}},
                       {"B", TParams{{"DRIVER", "POSTGRES"}, {"HOST", "h"}}}});
}

TEST(AliasFile, InputWithoutEndOrTooLargeIsRefused) {
    TempDir dir;
    const fs::path atLimit = dir.Path() / "at-limit.conf";
    // "; " plus the x's plus "\n" is exactly kMaxAliasFileBytes, one comment line, which loads as
    // an empty list.
    WriteBytes(atLimit, "; " + std::string(kMaxAliasFileBytes - 3, 'x') + "\n");
    EXPECT_TRUE(LoadAliasFile(atLimit).empty());

    const fs::path sparse = dir.Path() / "sparse.conf";
    WriteBytes(sparse, "");
    // resize_file makes a file one byte over the limit without writing it. /dev/zero never ends,
    // so its load can only stop by refusing it once the limit is passed. Both expect the same
    // message.
    fs::resize_file(sparse, kMaxAliasFileBytes + 1);
    for (const fs::path& file : {sparse, fs::path("/dev/zero")}) {
        try {
            LoadAliasFile(file);
            ADD_FAILURE() << file << " was read";
        } catch (const EDatabaseError& error) {
            EXPECT_EQ(error.Message(),
                      "The alias file " + file.string() + " is larger than 16 MB: not an alias file");
        }
    }
}

TEST(AliasFile, SavedAliasesLoadBackTheSame) {
    TempDir dir;
    const fs::path file = dir.Path() / "new" / "folder" / "aliases.conf";
    // Values with blanks, non-ASCII letters, "=", "#", ";" and one empty value must all load back
    // equal. The folders "new/folder" do not exist yet, so saving has to create them.
    const std::vector<TAlias> aliases = {
        {"SHOP", {{"DRIVER", "SQLITE"}, {"PATH", "/home/me/my data/shop.db"}}},
        {"Sales 2024",
         {{"DRIVER", "POSTGRES"},
          {"SERVER NAME", "db.example.org"},
          {"USER NAME", "søren"},
          {"password", "p=ss#word;x"},
          {"sslmode", ""}}},
        {"DEMO", {{"DRIVER", "SQLITE"}, {"PATH", "/tmp/demo.db"}}},
    };
    SaveAliasFile(file, aliases);
    ExpectSameAliases(LoadAliasFile(file), aliases);

    // Saving again replaces the whole file and leaves no temporary file behind.
    SaveAliasFile(file, {aliases[1]});
    ExpectSameAliases(LoadAliasFile(file), {aliases[1]});
    EXPECT_EQ(FolderEntries(file.parent_path()), std::vector<std::string>{"aliases.conf"});
    // An empty list is also saved, as a file that loads back empty.
    SaveAliasFile(file, {});
    EXPECT_TRUE(LoadAliasFile(file).empty());
}

TEST(AliasFile, SaveRefusesAliasesThatWouldReadBackDifferently) {
    // Each alias could not be written so that it loads back equal: an empty name, CR, LF or NUL in
    // a name or value, "=" or brackets in a key, or blanks around a value, which loading trims.
    // Each save throws, and the file written before stays byte for byte.
    const TAlias cases[] = {
        {"", {{"DRIVER", "POSTGRES"}}},
        {"TWO\nLINES", {{"DRIVER", "POSTGRES"}}},
        {"A", {{"DRIVER", "POSTGRES"}, {"NOTE", "line\nbreak"}}},
        {"A", {{"DRIVER", "POSTGRES"}, {"NOTE", "nul\0byte"s}}},
        {"A\rB", {{"DRIVER", "POSTGRES"}}},
        {"A", {{"DRIVER", "POSTGRES"}, {"KEY=X", "1"}}},
        {"A", {{"DRIVER", "POSTGRES"}, {"[B]", "1"}}},
        {"A", {{"DRIVER", "POSTGRES"}, {"HOST", " padded "}}},
    };
    TempDir dir;
    const fs::path file = dir.Path() / "aliases.conf";
    WriteBytes(file, "[KEEP]\nDRIVER=POSTGRES\n");
    for (const auto& alias : cases) {
        EXPECT_THROW(SaveAliasFile(file, {alias}), EDatabaseError) << alias.name;
    }
    EXPECT_EQ(ReadBytes(file), "[KEEP]\nDRIVER=POSTGRES\n");
}

// Sets environment variables for one test and puts the old values back afterwards.
class TEnvironment {
  public:
    TEnvironment(std::initializer_list<std::pair<const char*, const char*>> values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name);
            // The old value is kept before anything is set; nullopt records a variable that was
            // unset.
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            // A nullptr value unsets the variable, so a test can also remove one.
            value ? setenv(name, value, 1) : unsetenv(name);
        }
    }
    ~TEnvironment() {
        for (const auto& [name, value] : saved_) {
            // Puts back the old values, unsetting the variables that were unset before.
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        }
    }
    TEnvironment(const TEnvironment&) = delete;
    TEnvironment& operator=(const TEnvironment&) = delete;

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// An unset or empty XDG variable falls back to the folders under HOME. The relative
// "relative/data" also falls back, so only absolute XDG values are taken.
TEST(UserPaths, FromEnvironmentFollowsTheXdgRules) {
    const struct {
        const char* configHome;
        const char* dataHome;
        const char* expectedConfig;
        const char* expectedData;
    } cases[] = {
        {nullptr, nullptr, "/home/u/.config", "/home/u/.local/share"},
        {"/cfg", "/srv/data", "/cfg", "/srv/data"},
        {"", "relative/data", "/home/u/.config", "/home/u/.local/share"},
    };
    for (const auto& c : cases) {
        TEnvironment environment{
            {"HOME", "/home/u"}, {"XDG_CONFIG_HOME", c.configHome}, {"XDG_DATA_HOME", c.dataHome}};
        const TUserPaths paths = TUserPaths::FromEnvironment();
        EXPECT_EQ(paths.configHome, c.expectedConfig);
        EXPECT_EQ(paths.dataHome, c.expectedData);
    }
    // With HOME and XDG_CONFIG_HOME unset, FromEnvironment throws even though XDG_DATA_HOME is
    // set. noHome restores the variables when the test ends.
    TEnvironment noHome{{"HOME", nullptr}, {"XDG_CONFIG_HOME", nullptr}, {"XDG_DATA_HOME", "/d"}};
    EXPECT_THROW(TUserPaths::FromEnvironment(), EDatabaseError);
}

class UserAliases : public ::testing::Test {
  protected:
    TempDir dir_;
    // Declared after dir_, so dir_ already exists when paths_ is built from dir_.Path().
    const TUserPaths paths_{dir_.Path() / "config", dir_.Path() / "data"};
};

TEST_F(UserAliases, FirstStartCreatesTheDemoAliasAndDatabase) {
    // First start, with no alias file and no database: the load writes a file with one DEMO alias
    // for DemoDatabase(). demo.db is then the only entry in its folder, with 100000 EVENTS rows.
    const auto aliases = LoadUserAliases(paths_);
    const std::vector<TAlias> expected = {
        {"DEMO", {{"DRIVER", "SQLITE"}, {"PATH", paths_.DemoDatabase().string()}}}};
    ExpectSameAliases(aliases, expected);
    ExpectSameAliases(LoadAliasFile(paths_.AliasFile()), expected);
    EXPECT_EQ(FolderEntries(paths_.DemoDatabase().parent_path()),
              std::vector<std::string>{"demo.db"});
    EXPECT_EQ(TSqliteDb(paths_.DemoDatabase()).Value("SELECT count(*) FROM EVENTS"), "100000");
}

TEST_F(UserAliases, AMissingDemoDatabaseIsMadeAgainAndAnExistingOneIsLeftAlone) {
    LoadUserAliases(paths_);
    // The MINE table the test adds survives the second load, so an existing demo database is not
    // made again. Once the file is removed, the next load makes it again.
    TSqliteDb(paths_.DemoDatabase()).Execute("CREATE TABLE MINE (x INTEGER)");
    LoadUserAliases(paths_);
    EXPECT_EQ(TSqliteDb(paths_.DemoDatabase()).Value("SELECT count(*) FROM MINE"), "0");

    fs::remove(paths_.DemoDatabase());
    EXPECT_EQ(LoadUserAliases(paths_).size(), 1u);
    EXPECT_EQ(TSqliteDb(paths_.DemoDatabase()).Value("SELECT count(*) FROM EVENTS"), "100000");
}

TEST_F(UserAliases, ADemoPathWrittenRelativeToTheAliasFileCounts) {
    fs::create_directories(paths_.AliasFile().parent_path());
    // The alias is not named DEMO, but its relative PATH resolves to DemoDatabase(). The load
    // still returns the resolved path and creates the database.
    WriteBytes(paths_.AliasFile(), "[MYDEMO]\nDRIVER=SQLITE\nPATH=../../data/kestrow/demo.db\n");
    const auto aliases = LoadUserAliases(paths_);
    ASSERT_EQ(aliases.size(), 1u);
    EXPECT_EQ(aliases[0].Param("PATH"), paths_.DemoDatabase().string());
    EXPECT_TRUE(fs::exists(paths_.DemoDatabase()));
}

TEST_F(UserAliases, AnAliasTheUserRemovedStaysRemoved) {
    // An existing alias file without a DEMO alias, even an empty one, is left byte for byte as it
    // is. No demo alias is added and no database is made.
    const std::string texts[] = {"", "[SALES]\nDRIVER=POSTGRES\n"};
    for (const auto& text : texts) {
        fs::create_directories(paths_.AliasFile().parent_path());
        WriteBytes(paths_.AliasFile(), text);
        const auto aliases = LoadUserAliases(paths_);
        EXPECT_TRUE(std::none_of(aliases.begin(), aliases.end(),
                                 [](const TAlias& alias) { return alias.name == "DEMO"; }));
        EXPECT_EQ(ReadBytes(paths_.AliasFile()), text);
        EXPECT_FALSE(fs::exists(paths_.DemoDatabase()));
    }
}

TEST(DemoDatabase, HoldsEveryFieldTypeAndTheAwkwardValues) {
    TempDir dir;
    const fs::path file = dir.Path() / "sub" / "demo.db";
    CreateDemoDatabase(file);
    const TSqliteDb db(file);

    std::set<std::string> declared;
    const auto columns = db.Rows(
        "SELECT m.name, c.name, upper(c.type) FROM sqlite_master m, pragma_table_info(m.name) c "
        "WHERE m.type = 'table'");
    // column[2] is the declared type, upper-cased, of each column in every table.
    for (const auto& column : columns) declared.insert(column[2]);
    for (const char* type :
         {"BOOLEAN", "SMALLINT", "INTEGER", "BIGINT", "REAL", "DOUBLE", "MONEY", "NUMERIC(12,4)",
          "NUMERIC", "DATE", "TIME", "DATETIME", "TIMESTAMP", "VARCHAR(40)", "TEXT", "BLOB"}) {
        EXPECT_TRUE(declared.count(type)) << type;
    }

    // Stored values in the form the SQLite reader expects for the declared type.
    const std::string date = "[0-9][0-9][0-9][0-9]-[01][0-9]-[0-3][0-9]";
    const std::string time = "[0-2][0-9]:[0-5][0-9]:[0-5][0-9]";
    const std::map<std::string, std::string> validValue = {
        {"BOOLEAN", "x IN (0, 1)"},
        {"DATE", "x GLOB '" + date + "'"},
        {"TIME", "x GLOB '" + time + "'"},
        {"DATETIME", "x GLOB '" + date + " " + time + "*'"},
        {"TIMESTAMP", "x GLOB '" + date + " " + time + "*'"},
        {"SMALLINT", "typeof(x) = 'integer' AND x BETWEEN -32768 AND 32767"},
        {"INTEGER", "typeof(x) = 'integer'"},
        {"BIGINT", "typeof(x) = 'integer'"},
        {"NUMERIC(12,4)", "abs(x) < 100000000 AND abs(x * 10000 - round(x * 10000)) < 0.001"},
        {"VARCHAR(40)", "length(x) <= 40"},
    };
    for (const auto& column : columns) {
        const auto rule = validValue.find(column[2]);
        if (rule == validValue.end()) continue;
        // Table and column names come from sqlite_master and are put in double quotes.
        const std::string sql = "SELECT count(*) FROM (SELECT \"" + column[1] + "\" AS x FROM \"" +
                                column[0] + "\") WHERE x IS NOT NULL AND NOT (" + rule->second +
                                ")";
        EXPECT_EQ(db.Value(sql), "0") << column[0] << "." << column[1] << " " << column[2];
    }

    const struct {
        const char* what;
        const char* sql;
        const char* expected;
    } checks[] = {
        {"the long table", "SELECT count(*) FROM EVENTS", "100000"},
        {"a few thousand orders", "SELECT count(*) BETWEEN 1000 AND 9999 FROM ORDERS", "1"},
        {"a working view",
         "SELECT (SELECT count(*) FROM sqlite_master WHERE type = 'view') > 0 AND "
         "(SELECT count(*) FROM CUSTOMER_TOTALS) = (SELECT count(*) FROM CUSTOMERS)",
         "1"},
        {"a table without key",
         "SELECT count(*) > 0 FROM sqlite_master m WHERE type = 'table' AND "
         "NOT EXISTS (SELECT 1 FROM pragma_table_info(m.name) WHERE pk > 0)",
         "1"},
        {"apostrophes", "SELECT count(*) > 0 FROM CUSTOMERS WHERE instr(name, '''')", "1"},
        {"number signs", "SELECT count(*) > 0 FROM CUSTOMERS WHERE instr(remarks, '#')", "1"},
        {"tabs", "SELECT count(*) > 0 FROM CUSTOMERS WHERE instr(remarks, char(9))", "1"},
        {"newlines", "SELECT count(*) > 0 FROM CUSTOMERS WHERE instr(remarks, char(10))", "1"},
        {"non-ASCII letters",
         "SELECT count(*) > 0 FROM CUSTOMERS WHERE length(CAST(name AS BLOB)) > length(name)", "1"},
        {"NULLs in every customer column",
         "SELECT count(*) FROM CUSTOMERS WHERE city IS NULL AND balance IS NULL AND born IS NULL "
         "AND last_seen IS NULL AND portrait IS NULL AND remarks IS NULL",
         "1"},
    };
    for (const auto& check : checks) EXPECT_EQ(db.Value(check.sql), check.expected) << check.what;
}

TEST(DemoDatabase, ReplacesWhatIsThereAndLeavesNothingHalfMadeOnFailure) {
    TempDir dir;
    const fs::path file = dir.Path() / "demo.db";
    // A file that is not a database is replaced by a complete demo database.
    WriteBytes(file, "not a database");
    CreateDemoDatabase(file);
    EXPECT_EQ(TSqliteDb(file).Value("SELECT count(*) FROM EVENTS"), "100000");

    const fs::path folderInTheWay = dir.Path() / "taken" / "demo.db";
    // A folder standing at the target path makes creation fail. Afterwards that folder is still
    // the only entry, with no temporary or partial file beside it.
    fs::create_directories(folderInTheWay);
    EXPECT_THROW(CreateDemoDatabase(folderInTheWay), Exception);
    EXPECT_EQ(FolderEntries(folderInTheWay.parent_path()), std::vector<std::string>{"demo.db"});
    EXPECT_TRUE(fs::is_directory(folderInTheWay));
}

}  // namespace
}  // namespace kestrow
