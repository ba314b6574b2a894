// The scenario of a script written with --on-conflict, played on every target engine: the same
// script loaded twice leaves the table as loading it once, and after the source changed a second
// script brings the new rows (skip) or also the changed ones (update).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/round_trip_support.h"

namespace kestrow::testing {

// The source table src(id, a, "order") with `id` its primary key, and its change. Both statements
// read the same on SQLite and PostgreSQL. The texts and the column name that each target quotes
// hold what a careless clause would break on.
inline constexpr const char* kConflictSourceRows =
    "INSERT INTO src VALUES (1, 'one', 10), (2, 'two;''s', 20), (3, NULL, 30), (5, 'five', 50);";
inline constexpr const char* kConflictSourceChange =
    "UPDATE src SET a = 'changed; again', \"order\" = -2 WHERE id = 2;"
    " UPDATE src SET a = 'three' WHERE id = 3; DELETE FROM src WHERE id = 5;"
    " INSERT INTO src VALUES (4, 'four', 40);";

// What an engine's test gives the scenario. Rows come as PostgreSQL prints them, ordered by id.
class ConflictRoundTrip : public ::testing::Test {
  protected:
    // The source table with kConflictSourceRows, afresh.
    virtual void MakeSource() = 0;
    virtual void ChangeSource() = 0;
    virtual std::vector<TCells> SourceRows() = 0;
    // An empty target table "dst" of the same columns, with id its primary key.
    virtual void MakeTarget() = 0;
    virtual std::vector<TCells> TargetRows() = 0;
    // kestrow-cli generate from src for the table dst into the script, with more options.
    virtual TProgramRun Generate(const std::string& options) = 0;
    // The script through the engine's own shell, stopping at the first error.
    virtual TProgramRun Load() = 0;

    void RunConflictCases() {
        const struct {
            const char* onConflict;
            const char* options;
        } cases[] = {
            {"skip", ""},
            {"update", ""},
            {"skip", "--rows-per-statement 3"},
            {"update", "--rows-per-statement 3 --transaction --commit-every 2"},
            {"update", "--key id"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.onConflict) + " " + c.options);
            MakeSource();
            MakeTarget();
            const std::vector<TCells> before = SourceRows();
            ASSERT_EQ(before.size(), 4u);
            ASSERT_NO_FATAL_FAILURE(GenerateAndLoad(c.onConflict, c.options));
            ASSERT_NO_FATAL_FAILURE(GenerateAndLoad(c.onConflict, c.options));
            EXPECT_EQ(TargetRows(), before);

            ChangeSource();
            const std::vector<TCells> after = SourceRows();
            ASSERT_NO_FATAL_FAILURE(GenerateAndLoad(c.onConflict, c.options));
            // Rows gone from the source stay; a skip leaves the changed rows as they were.
            std::vector<TCells> expected = std::string(c.onConflict) == "update" ? after : before;
            if (std::string(c.onConflict) == "update") {
                expected.push_back(before.back());  // id 5
            } else {
                expected.insert(expected.begin() + 3, after.back());  // id 4
            }
            EXPECT_EQ(TargetRows(), expected);
        }
    }

    // Without a conflict clause the second load fails on the key: the clause is what lets it pass.
    void RunPlainInsertsFailTwice() {
        MakeSource();
        MakeTarget();
        const TProgramRun generated = Generate("");
        ASSERT_EQ(generated.exitCode, 0) << generated.err;
        ASSERT_EQ(CountOf(ReadBytes(script), "CONFLICT") + CountOf(ReadBytes(script), "DUPLICATE"),
                  0);
        const TProgramRun first = Load();
        ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
        EXPECT_NE(Load().exitCode, 0);
    }

    TempDir dir;
    std::string script = dir.File("script.sql");

  private:
    void GenerateAndLoad(const std::string& onConflict, const std::string& options) {
        const TProgramRun generated = Generate("--on-conflict " + onConflict + " " + options);
        ASSERT_EQ(generated.exitCode, 0) << generated.err;
        const TProgramRun loaded = Load();
        ASSERT_EQ(loaded.exitCode, 0) << loaded.out << loaded.err << ReadBytes(script);
    }
};

}  // namespace kestrow::testing
