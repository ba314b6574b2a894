/*
 * Drives RunGeneration end to end on in-memory datasets and compares the bytes of the written
 * script with the expected INSERT statements. Each statement is "INSERT INTO", the table name, the
 * column list, VALUES and the values with a semicolon, with CRLF line ends and a blank line after
 * it. RecordingHost logs each callback, so tests can check the order of begin, disable, progress,
 * messages, enable and end. Parameterised suites cover the starting origin and a table of
 * failures, checking the message, what is left in the file and the last progress text. A final
 * test calls GenerateInserts directly to check the count when a move fails.
 */
#include "generate/generate_run.h"

#include <gtest/gtest.h>

#include "generate/errors.h"
#include "generate/memory_dataset.h"
#include "test_support.h"

namespace kestrow {
namespace {

using namespace std::string_literals;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Records what the run tells its surroundings, in order.
class RecordingHost : public TGenerateHost {
  public:
    // Keeps each progress text on its own and also in the shared event log, so tests can read
    // either the last text or the full order of calls.
    void ShowProgressText(const std::string& text) override {
        progress.push_back(text);
        events.push_back("progress " + text);
    }
    void ProcessMessages() override { events.push_back("messages"); }
    void SetWindowEnabled(bool enabled) override {
        events.push_back(enabled ? "enable" : "disable");
    }
    void BeginWork() override { events.push_back("begin"); }
    void EndWork() override { events.push_back("end"); }

    // Empty when the run never reported progress, which the failure table takes to mean the text
    // stayed untouched.
    std::string LastProgress() const { return progress.empty() ? "" : progress.back(); }

    std::vector<std::string> progress;
    std::vector<std::string> events;
};

// Marks each name as selected, keeping the given order.
std::vector<TFieldItem> Select(const std::vector<std::string>& names) {
    std::vector<TFieldItem> items;
    for (const auto& name : names) items.push_back({name, true});
    return items;
}

// ID and NAME for `count` records: (1, "n1"), (2, "n2"), ...
void FillNumbered(TMemoryDataSet& data, int count) {
    data.DefineField("ID", TFieldType::ftInteger);
    data.DefineField("NAME", TFieldType::ftString);
    // IDs start at 1, so record n holds ID n and NAME "n" followed by n. CurrentId relies on this
    // to tell which record the cursor is on.
    for (int i = 1; i <= count; ++i) data.AppendRecord({std::int64_t{i}, "n" + std::to_string(i)});
}

// The exact bytes one record yields when only ID is selected for table T; note the space before
// the CRLF after the table name and after VALUES.
std::string Statement(int id) {
    return "INSERT INTO T \r\n(ID)\r\nVALUES \r\n(" + std::to_string(id) + ");\r\n\r\n";
}

class GenerateRunTest : public ::testing::Test {
  protected:
    TGenerateRequest Request(std::vector<std::string> fields, TOrigin origin) {
        return TGenerateRequest{"T", file, Select(fields), origin};
    }
    // The ID text equals the record's 1-based position because of FillNumbered.
    std::int64_t CurrentId() const { return std::stoll(data.FieldNamed("ID").TextValue()); }

    TempDir dir;
    // Each test gets its own temporary directory, so output files never clash across tests.
    std::string file = dir.File("out.sql");
    // The name tbTable shows up as the prefix of dataset errors in the failure table.
    TMemoryDataSet data{"tbTable"};
    RecordingHost host;
};

TEST_F(GenerateRunTest, ThePersonExampleByteForByte) {
    TMemoryDataSet person;
    person.DefineField("ID", TFieldType::ftInteger);
    person.DefineField("NAME", TFieldType::ftString);
    person.DefineField("SALARY", TFieldType::ftFloat);
    person.AppendRecord({std::int64_t{1}, "O'Brien"s, 2500.5});
    person.AppendRecord({std::int64_t{2}, TFieldValue{}, TFieldValue{}});
    person.Open();
    // The origin is left default; the dataset was just opened on its first record, so both records
    // are written.
    RunGeneration(person, TGenerateRequest{"PERSON", file, Select({"ID", "NAME", "SALARY"}), {}},
                  host);
    // The apostrophe is doubled, and a null becomes Null, unquoted, whatever the field type.
    const std::string expected =
        "INSERT INTO PERSON \r\n(ID, NAME, SALARY)\r\nVALUES \r\n(1, 'O''Brien', 2500.5);\r\n\r\n"
        "INSERT INTO PERSON \r\n(ID, NAME, SALARY)\r\nVALUES \r\n(2, Null, Null);\r\n\r\n";
    // Pinning the size catches the two literals being edited out of step.
    EXPECT_EQ(expected.size(), 148u);
    EXPECT_EQ(ReadBytes(file), expected);
    EXPECT_EQ(host.LastProgress(), "Done: 2 records.");
}

TEST_F(GenerateRunTest, WrappedColumnListInEveryStatement) {
    TMemoryDataSet customers;
    const std::vector<std::string> names = {
        "CUSTOMER_NUMBER", "CUSTOMER_NAME", "STREET_ADDRESS", "POSTAL_CODE",
        "CITY_NAME",       "COUNTRY_CODE",  "PHONE"};
    for (const auto& name : names) customers.DefineField(name, TFieldType::ftInteger);
    customers.AppendRecord({std::int64_t{1}, std::int64_t{2}, std::int64_t{3}, std::int64_t{4},
                            std::int64_t{5}, std::int64_t{6}, std::int64_t{7}});
    customers.Open();
    RunGeneration(customers, TGenerateRequest{"C", file, Select(names), {}}, host);
    // The column list breaks before COUNTRY_CODE, keeping the space after the comma before the
    // CRLF, as the statement's other line ends do.
    EXPECT_EQ(ReadBytes(file),
              "INSERT INTO C \r\n"
              "(CUSTOMER_NUMBER, CUSTOMER_NAME, STREET_ADDRESS, POSTAL_CODE, CITY_NAME, \r\n"
              "COUNTRY_CODE, PHONE)\r\nVALUES \r\n(1, 2, 3, 4, 5, 6, 7);\r\n\r\n");
}

// A name that is not plain goes in double quotes, and the wrap rule measures it as written: 72
// characters stay on the line before "x" unquoted (72 + 2 + 1 = 75), not quoted (74 + 2 + 1).
TEST_F(GenerateRunTest, ColumnNamesAreWrittenSoThatTheyCannotEndTheList) {
    // Exactly the length the comment above works out, so the quoted form of a name this long would
    // no longer fit before x.
    const std::string plain72(72, 'p');
    // The trailing space makes the name not plain, so it is quoted; at two characters longer it
    // wraps before x.
    const std::string blank72 = std::string(71, 'b') + " ";
    // A name with a ";" or a line break is refused before this (see ColumnNameCheck).
    const std::string hostile = "a) VALUES (1), (2) --";
    struct Case {
        std::vector<std::string> names;
        std::string columns;
    };
    // Quoting keeps a name holding a parenthesis or comment dashes inside one column, and an
    // embedded double quote is doubled.
    const std::vector<Case> cases = {
        {{plain72, "x"}, "(" + plain72 + ", x)"},
        {{blank72, "x"}, "(\"" + blank72 + "\", \r\nx)"},
        {{hostile, "b c"}, "(\"a) VALUES (1), (2) --\", \"b c\")"},
        {{"q\"t", "ok"}, "(\"q\"\"t\", ok)"},
    };
    for (const Case& c : cases) {
        TMemoryDataSet named;
        for (const auto& name : c.names) named.DefineField(name, TFieldType::ftInteger);
        // Every case defines two fields, so two values fill the single record.
        named.AppendRecord({std::int64_t{1}, std::int64_t{2}});
        named.Open();
        RunGeneration(named, TGenerateRequest{"S", file, Select(c.names), {}}, host);
        EXPECT_EQ(ReadBytes(file),
                  "INSERT INTO S \r\n" + c.columns + "\r\nVALUES \r\n(1, 2);\r\n\r\n")
            << c.columns;
    }
}

TEST_F(GenerateRunTest, TheTableNameStaysAsTyped) {
    FillNumbered(data, 1);
    data.Open();
    RunGeneration(data, TGenerateRequest{"main.\"my t\" x", file, Select({"ID"}), {}}, host);
    // The table name goes in verbatim, with its dots, quotes and spaces, without the quoting
    // applied to column names.
    EXPECT_EQ(ReadBytes(file), "INSERT INTO main.\"my t\" x \r\n(ID)\r\nVALUES \r\n(1);\r\n\r\n");
}

TEST_F(GenerateRunTest, FieldsGoInListOrderWhateverTheSelectionOrder) {
    FillNumbered(data, 1);
    data.Open();
    TGenerateRequest request{"T", file, {{"NAME", true}, {"X", false}, {"ID", true}}, {}};
    RunGeneration(data, request, host);
    // Columns follow the order of the request's list, NAME before ID. The unselected X is skipped
    // even though the dataset has no such field.
    EXPECT_EQ(ReadBytes(file), "INSERT INTO T \r\n(NAME, ID)\r\nVALUES \r\n('n1', 1);\r\n\r\n");
}

TEST_F(GenerateRunTest, EmptyTableNameKeepsBothSpaces) {
    FillNumbered(data, 1);
    data.Open();
    RunGeneration(data, TGenerateRequest{"", file, Select({"ID"}), {}}, host);
    // 15 bytes cover "INSERT INTO ", the empty name and then the space and CRLF that follow it.
    EXPECT_EQ(ReadBytes(file).substr(0, 15), "INSERT INTO  \r\n");
}

struct OriginCase {
    std::string what;
    TOrigin origin;
    int startRecord;  // 1-based record to stand on before the run
    // IDs expected in the file, in order.
    std::vector<int> written;
};

void PrintTo(const OriginCase& c, std::ostream* os) {
    *os << c.what;
}

class OriginTest : public GenerateRunTest, public ::testing::WithParamInterface<OriginCase> {};

TEST_P(OriginTest, WritesFromTheOriginAndPutsTheCursorBack) {
    FillNumbered(data, 10);
    data.Open();
    // Moving startRecord - 1 times from the first record leaves the cursor on record startRecord.
    for (int i = 1; i < GetParam().startRecord; ++i) data.MoveNext();
    RunGeneration(data, Request({"ID"}, GetParam().origin), host);
    std::string expected;
    for (int id : GetParam().written) expected += Statement(id);
    EXPECT_EQ(ReadBytes(file), expected);
    // Whatever the origin, the run puts the cursor back on the record it started from instead of
    // leaving it at the end.
    EXPECT_EQ(CurrentId(), GetParam().startRecord);
    EXPECT_FALSE(data.AtEnd());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OriginTest,
    ::testing::Values(
        OriginCase{"current_on_fourth", TOrigin::CurrentRecord, 4, {4, 5, 6, 7, 8, 9, 10}},
        OriginCase{"first_from_fourth", TOrigin::FirstRecord, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        OriginCase{"current_on_last", TOrigin::CurrentRecord, 10, {10}}));

TEST_F(GenerateRunTest, CurrentRecordPastTheEndWritesAnEmptyFile) {
    FillNumbered(data, 3);
    data.Open();
    // Three moves from the first of three records pass the last, so the dataset is at its end but
    // not at its start.
    for (int i = 0; i < 3; ++i) data.MoveNext();
    ASSERT_TRUE(data.AtEnd());
    ASSERT_FALSE(data.AtStart());
    WriteBytes(file, "previous");
    // The run returns 0 but still creates the file, replacing the earlier content with nothing,
    // and reports zero records.
    EXPECT_EQ(RunGeneration(data, Request({"ID"}, TOrigin::CurrentRecord), host), 0);
    EXPECT_EQ(ReadBytes(file), "");
    EXPECT_EQ(host.LastProgress(), "Done: 0 records.");
}

TEST_F(GenerateRunTest, ProgressEveryTenRecordsWithMessagesLetThrough) {
    FillNumbered(data, 25);
    data.Open();
    RunGeneration(data, Request({"ID"}, TOrigin::FirstRecord), host);
    // With 25 records, progress is shown after 10 and 20, each followed by a pass of messages, and
    // then a final text with the full count. The window stays disabled for the whole run, inside
    // begin and end.
    const std::vector<std::string> expected = {"begin",
                                               "disable",
                                               "progress Done: 10 records.",
                                               "messages",
                                               "progress Done: 20 records.",
                                               "messages",
                                               "progress Done: 25 records.",
                                               "enable",
                                               "end"};
    EXPECT_EQ(host.events, expected);
}

TEST_F(GenerateRunTest, OneRecordSaysOneRecords) {
    FillNumbered(data, 1);
    data.Open();
    RunGeneration(data, Request({"ID"}, TOrigin::FirstRecord), host);
    // The text is not made singular for one record.
    EXPECT_EQ(host.LastProgress(), "Done: 1 records.");
}

TEST_F(GenerateRunTest, EmptyOrClosedDataSetChangesNothing) {
    // Fields are defined but no record is appended.
    FillNumbered(data, 0);
    data.Open();
    WriteBytes(file, "keep");
    // On an empty dataset the run returns 0 without raising, even for an empty field list, unlike
    // no_field_selected below.
    for (auto fields : {Select({"ID"}), std::vector<TFieldItem>{}}) {
        EXPECT_EQ(
            RunGeneration(data, TGenerateRequest{"T", file, fields, TOrigin::CurrentRecord}, host),
            0);
    }
    data.Close();
    // A closed dataset with the CurrentRecord origin also returns 0, while the failure table shows
    // that FirstRecord on a closed dataset raises.
    EXPECT_EQ(RunGeneration(data, Request({"ID"}, TOrigin::CurrentRecord), host), 0);
    // None of these runs touched the file or reported progress.
    EXPECT_EQ(ReadBytes(file), "keep");
    EXPECT_TRUE(host.progress.empty());
}

// A failing run: what it raises, and what the file and the progress text hold afterwards.
struct FailureCase {
    std::string what;
    std::function<void(TMemoryDataSet&, TGenerateRequest&, const TempDir&)> arrange;
    std::string message;
    std::string fileAfter;  // "<absent>" when no file may exist
    std::string progress;   // "" when the progress text must stay untouched
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.what;
}

class RunFailureTest : public GenerateRunTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RunFailureTest, EndsWithTheErrorAndCleansUp) {
    FillNumbered(data, 3);
    // PHOTO is defined after the three records were appended; records 2 and 3 then write it as
    // Null, as the refused-type case's expected file shows.
    data.DefineField("PHOTO", TFieldType::ftBlob);
    TGenerateRequest request = Request({"ID"}, TOrigin::FirstRecord);
    // Each case opens or closes the dataset itself and may change the selection, origin or file
    // name before the run.
    GetParam().arrange(data, request, dir);
    try {
        RunGeneration(data, request, host);
        ADD_FAILURE() << "no error";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), GetParam().message);
    }
    if (GetParam().fileAfter == "<absent>") {
        EXPECT_FALSE(std::filesystem::exists(request.fileName));
    } else if (GetParam().fileAfter != "<any>") {
        EXPECT_EQ(ReadBytes(request.fileName), GetParam().fileAfter);
    }
    EXPECT_EQ(host.LastProgress(), GetParam().progress);
    // Even a failing run ends its work, and it enables the window again exactly when it had
    // disabled it.
    EXPECT_EQ(host.events.back(), "end");
    const bool disabled =
        std::find(host.events.begin(), host.events.end(), "disable") != host.events.end();
    EXPECT_EQ(disabled,
              std::find(host.events.begin(), host.events.end(), "enable") != host.events.end());
}

INSTANTIATE_TEST_SUITE_P(
    Table, RunFailureTest,
    ::testing::Values(FailureCase{"no_field_selected",
                                  [](auto& d, auto& r, auto&) {
                                      d.Open();
                                      // A list whose only entry is unselected counts as no
                                      // selection; the run fails before creating the file or
                                      // showing progress.
                                      r.fields = {{"ID", false}};
                                  },
                                  "No fields selected", "<absent>", ""},
                      FailureCase{"closed_with_first_record",
                                  [](auto& d, auto&, auto&) {
                                      d.Open();
                                      // Closed after opening and with the FirstRecord origin, the
                                      // run fails with the dataset's own error instead of
                                      // returning 0.
                                      d.Close();
                                  },
                                  "tbTable: Cannot perform this operation on a closed dataset",
                                  "<absent>", ""},
                      FailureCase{"field_gone",
                                  [](auto& d, auto& r, auto&) {
                                      d.Open();
                                      // The unknown field is reported after progress shows zero
                                      // but before the file exists.
                                      r.fields = Select({"ID", "GONE"});
                                  },
                                  "tbTable: Field 'GONE' not found", "<absent>",
                                  "Done: 0 records."},
                      FailureCase{"file_cannot_be_created",
                                  [](auto& d, auto& r, auto& dir) {
                                      d.Open();
                                      // The parent directory does not exist, so creating the
                                      // output fails.
                                      r.fileName = dir.File("missing/out.sql");
                                  },
                                  "Invalid filename", "<absent>", "Done: 0 records."},
                      FailureCase{"refused_type_in_third_record",
                                  [](auto& d, auto& r, auto&) {
                                      // Only record 4 holds a PHOTO value, so the run fails on it.
                                      d.AppendRecord({std::int64_t{4}, "n4"s, "\x89PNG"s});
                                      d.AppendRecord({std::int64_t{5}, "n5"s, TFieldValue{}});
                                      d.Open();
                                      r.fields = Select({"ID", "PHOTO"});
                                      r.origin = TOrigin::CurrentRecord;
                                      // One move leaves the cursor on record 2. The run writes
                                      // records 2 and 3 with Null for PHOTO, fails on record 4 and
                                      // keeps the two statements and a count of 2.
                                      d.MoveNext();
                                  },
                                  "Field: PHOTO. Data type not suported",
                                  "INSERT INTO T \r\n(ID, PHOTO)\r\nVALUES \r\n(2, Null);\r\n\r\n"
                                  "INSERT INTO T \r\n(ID, PHOTO)\r\nVALUES \r\n(3, Null);\r\n\r\n",
                                  "Done: 2 records."},
                      FailureCase{"disk_full",
                                  [](auto& d, auto& r, auto&) {
                                      d.Open();
                                      // Writes to /dev/full fail for lack of space. The failure
                                      // surfaces only after all three statements were counted.
                                      r.fileName = "/dev/full";
                                  },
                                  "I/O error 28", "<any>", "Done: 3 records."}));

TEST_F(GenerateRunTest, ALostBookmarkIsIgnoredAndTheCursorStaysAtTheEnd) {
    // The host deletes the marked record while messages are let through.
    class DeletingHost : public RecordingHost {
      public:
        explicit DeletingHost(TMemoryDataSet& d) : data(d) {}
        // Runs only once, on the first pass of messages, which comes after 10 records.
        void ProcessMessages() override {
            if (done) return;
            done = true;
            TMark mark = data.MarkRecord();
            data.MoveFirst();
            // Deleting the first record removes the record the run started on, so the run's way
            // back to it is lost.
            data.Delete();
            // Returns to this host's own mark, so the run carries on from where it was.
            data.ReturnToMark(mark);
        }
        TMemoryDataSet& data;
        bool done = false;
    };
    FillNumbered(data, 20);
    data.Open();
    DeletingHost deleting(data);
    RunGeneration(data, Request({"ID"}, TOrigin::CurrentRecord), deleting);
    // With nothing to return to, the cursor is left at the end and the run does not fail.
    EXPECT_TRUE(data.AtEnd());
    // All 20 are counted, since the first record was written before it was deleted.
    EXPECT_EQ(deleting.LastProgress(), "Done: 20 records.");
}

TEST(ProgressText, Formats) {
    EXPECT_EQ(ProgressText(0), "Done: 0 records.");
    EXPECT_EQ(ProgressText(1), "Done: 1 records.");
    EXPECT_EQ(ProgressText(3'000'000'000), "Done: 3000000000 records.");
    // The largest signed 64-bit value prints in full, so the count is not limited to 32 bits.
    EXPECT_EQ(ProgressText(9'223'372'036'854'775'807), "Done: 9223372036854775807 records.");
    std::string reused(100, 'x');
    // The 100 characters the string held before are replaced, not appended to.
    FormatProgressText(reused, 12);
    EXPECT_EQ(reused, "Done: 12 records.");
}

}  // namespace
}  // namespace kestrow

namespace kestrow {
namespace {

// A statement written in full is counted even when moving on to the next record fails.
TEST(GenerateRunCount, AFailedMoveStillCountsTheStatementWritten) {
    // Records whose source breaks down after the eleventh.
    class BreakingData : public TMemoryDataSet {
      protected:
        bool DoNext() override {
            // Index 10 is the eleventh record, as the count of 11 below shows, so moving off it
            // throws.
            if (CurrentIndex() == 10) throw EDatabaseError("connection lost");
            return TMemoryDataSet::DoNext();
        }
    };
    class Host : public TGenerateHost {
      public:
        void ShowProgressText(const std::string& text) override { last = text; }
        std::string last;
    };
    testing::TempDir dir;
    BreakingData data;
    data.DefineField("ID", TFieldType::ftInteger);
    for (int i = 1; i <= 30; ++i) data.AppendRecord({std::int64_t{i}});
    data.Open();
    Host host;
    TGenerateRequest request{"T", dir.File("out.sql"), {{"ID", true}}, TOrigin::CurrentRecord};
    // The error from the move passes through GenerateInserts to the caller.
    EXPECT_THROW(GenerateInserts(data, request, host), EDatabaseError);
    // The statement for record 11 was finished and counted before the move failed.
    EXPECT_EQ(host.last, "Done: 11 records.");
    const std::string written = testing::ReadBytes(request.fileName);
    const std::string last = "VALUES \r\n(11);\r\n\r\n";
    // The file ends with that whole statement, not a partial one.
    EXPECT_EQ(written.substr(written.size() - last.size()), last);
}

}  // namespace
}  // namespace kestrow
