// The scenario of a script of several tables, played on every target engine: a chain of three
// tables whose foreign keys the target checks, given to generate children first, loads whole and
// in one file or in parts; each part loads alone into tables without keys, and the parts in order
// give the tables of one file.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "generate/script_output.h"
#include "tests/cli/round_trip_support.h"

namespace kestrow::testing {

// The source rows of the chain t_a <- t_b <- t_c; the statements read the same on every engine.
inline constexpr const char* kChainRows =
    "INSERT INTO t_a VALUES (1, 'one'), (2, 'two;''s');"
    "INSERT INTO t_b VALUES (10, 1), (11, 2), (12, 1);"
    "INSERT INTO t_c VALUES (100, 10), (101, 12), (102, 11), (103, 10), (104, 12);";
inline constexpr int kChainRecords = 10;
inline const std::vector<std::string> kChainTables = {"t_a", "t_b", "t_c"};

class TablesRoundTrip : public ::testing::Test {
  protected:
    // The empty tables t_a(id, name), t_b(id, a_id) and t_c(id, b_id) at the target, afresh; with
    // `keys` t_b.a_id and t_c.b_id are foreign keys that the target checks as each row comes.
    virtual void MakeTarget(bool keys) = 0;
    // A table's rows at the target or at the source, as PostgreSQL prints them, ordered by id.
    virtual std::vector<TCells> TargetRows(const std::string& table) = 0;
    virtual std::vector<TCells> SourceRows(const std::string& table) = 0;
    // kestrow-cli generate of the chain's tables, children first, into `output`, with more
    // options.
    virtual TProgramRun Generate(const std::string& output, const std::string& options) = 0;
    // The engine's own shell reading a script from standard input, stopping at the first error.
    virtual std::string LoadCommand() = 0;

    TProgramRun Load(const std::string& file) {
        const auto endsWith = [&](const std::string& suffix) {
            return file.size() > suffix.size() &&
                   file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0;
        };
        const std::string reader = endsWith(".gz")    ? "zcat "
                                   : endsWith(".zst") ? "zstdcat "
                                                      : "cat ";
        return RunProgram(dir, reader + ShellQuote(file) + " | " + LoadCommand());
    }

    // Loads the files one after the other, each one whole.
    void LoadInOrder(const std::vector<std::string>& files) {
        for (const std::string& file : files) {
            const TProgramRun loaded = Load(file);
            ASSERT_EQ(loaded.exitCode, 0) << file << loaded.out << loaded.err;
        }
    }

    std::size_t TargetRecords() {
        std::size_t records = 0;
        for (const std::string& table : kChainTables) records += TargetRows(table).size();
        return records;
    }

    void RunChainCases() {
        const struct {
            const char* options;
            const char* suffix;
            int splitRows;  // 0: one file
        } cases[] = {
            {"", "", 0},
            {"--transaction", "", 0},
            {"--transaction --commit-every 2 --rows-per-statement 3", "", 0},
            {"--split-rows 4", "", 4},
            {"--split-rows 3 --transaction --rows-per-statement 2", ".gz", 3},
            {"--split-rows 4 --transaction --commit-every 3", ".zst", 4},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.options) + " " + c.suffix);
            const std::string output = dir.File(std::string("chain.sql") + c.suffix);
            const TProgramRun generated = Generate(output, c.options);
            ASSERT_EQ(generated.exitCode, 0) << generated.err;
            EXPECT_NE(generated.err.find("Done: 10 records in 3 tables."), std::string::npos)
                << generated.err;
            std::vector<std::string> files{output};
            if (c.splitRows > 0) {
                files.clear();
                for (int part = 1; std::filesystem::exists(PartFileName(output, part)); ++part) {
                    files.push_back(PartFileName(output, part));
                }
                ASSERT_EQ(files.size(),
                          std::size_t((kChainRecords + c.splitRows - 1) / c.splitRows));
                // Each part alone, into tables that do not check keys, brings its own records.
                for (std::size_t i = 0; i < files.size(); ++i) {
                    MakeTarget(false);
                    const TProgramRun loaded = Load(files[i]);
                    ASSERT_EQ(loaded.exitCode, 0) << files[i] << loaded.out << loaded.err;
                    const std::size_t expected =
                        i + 1 < files.size() ? c.splitRows : kChainRecords - i * c.splitRows;
                    EXPECT_EQ(TargetRecords(), expected) << files[i];
                }
            }
            MakeTarget(true);
            ASSERT_NO_FATAL_FAILURE(LoadInOrder(files));
            for (const std::string& table : kChainTables) {
                EXPECT_EQ(TargetRows(table), SourceRows(table)) << table;
            }
        }
    }

    TempDir dir;
};

}  // namespace kestrow::testing
