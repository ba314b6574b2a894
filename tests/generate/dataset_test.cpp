/*
 * Exercises the cursor of an in-memory dataset: the AtStart/AtEnd flags through open, moves and
 * close, errors on a closed dataset or a missing field, bookmarks, and the edit and insert states
 * seen by an observer. CursorTest fills a TMemoryDataSet named tbTable, whose name prefixes each
 * expected EDatabaseError message. Records are appended before Open and read back as field text.
 */
#include "generate/dataset.h"

#include <gtest/gtest.h>

#include "generate/errors.h"
#include "generate/memory_dataset.h"

namespace kestrow {
namespace {

using namespace std::string_literals;

// Keeps each state the dataset reports, in order, so a test compares the whole sequence at once.
class StateRecorder : public TDataSetObserver {
  public:
    void DataSetStateChanged(TDataSet& dataSet) override { states.push_back(dataSet.State()); }
    std::vector<TDataSetState> states;
};

class CursorTest : public ::testing::Test {
  protected:
    // Adds records with ID 1..count and Name n1..ncount; the dataset stays closed until the test
    // opens it.
    void Fill(int count) {
        data.DefineField("ID", TFieldType::ftInteger);
        data.DefineField("Name", TFieldType::ftString);
        for (int i = 1; i <= count; ++i)
            data.AppendRecord({std::int64_t{i}, "n" + std::to_string(i)});
    }
    std::string Id() const { return data.FieldNamed("ID").TextValue(); }
    // Returns (AtStart, AtEnd).
    std::pair<bool, bool> Flags() const { return {data.AtStart(), data.AtEnd()}; }

    TMemoryDataSet data{"tbTable"};
};

// Before Open both flags are false even with records. ListFieldNames clears the vector it is
// given, so the stale entry is gone.
TEST_F(CursorTest, NeverOpenedReportsNeitherFlagAndHasNoFields) {
    Fill(3);
    EXPECT_EQ(Flags(), std::make_pair(false, false));
    std::vector<std::string> names = {"stale"};
    data.ListFieldNames(names);
    EXPECT_TRUE(names.empty());
}

// Open sets AtStart only. A MoveNext past the last record sets AtEnd but keeps record 2 current.
TEST_F(CursorTest, WalkSetsTheFlagsAsTheContractSays) {
    Fill(2);
    data.Open();
    EXPECT_EQ(Flags(), std::make_pair(true, false));
    EXPECT_EQ(Id(), "1");
    data.MoveNext();
    EXPECT_EQ(Flags(), std::make_pair(false, false));
    EXPECT_EQ(Id(), "2");
    data.MoveNext();  // past the last: AtEnd, record unchanged
    EXPECT_EQ(Flags(), std::make_pair(false, true));
    EXPECT_EQ(Id(), "2");
    data.MoveNext();  // does nothing
    EXPECT_EQ(Id(), "2");
    data.MoveFirst();
    EXPECT_EQ(Flags(), std::make_pair(true, false));
    EXPECT_EQ(Id(), "1");
}

// One record at its end gives (false, true), not (true, true).
TEST_F(CursorTest, OneRecordPastItsEndIsNotEmpty) {
    Fill(1);
    data.Open();
    data.MoveNext();
    EXPECT_EQ(Flags(), std::make_pair(false, true));
}

// Both flags together mark an empty dataset, and they stay set after MoveFirst and after Close. An
// empty dataset gives no mark.
TEST_F(CursorTest, EmptyAndClosedReportBothFlags) {
    Fill(0);
    data.Open();
    EXPECT_EQ(Flags(), std::make_pair(true, true));
    data.MoveFirst();
    EXPECT_EQ(Flags(), std::make_pair(true, true));
    EXPECT_FALSE(data.MarkRecord().has_value());
    data.Close();
    EXPECT_EQ(Flags(), std::make_pair(true, true));
}

// Each move on a closed dataset throws with the component name.
TEST_F(CursorTest, MovementOnAClosedDataSetFailsWithTheComponentName) {
    Fill(2);
    data.Open();
    TMark mark = data.MarkRecord();
    data.Close();
    const std::vector<std::pair<std::string, std::function<void()>>> moves = {
        {"MoveFirst", [&] { data.MoveFirst(); }},
        {"MoveNext", [&] { data.MoveNext(); }},
        {"ReturnToMark", [&] { data.ReturnToMark(mark); }},
    };
    for (const auto& [name, move] : moves) {
        try {
            move();
            ADD_FAILURE() << name << " did not fail";
        } catch (const EDatabaseError& error) {
            EXPECT_EQ(error.Message(), "tbTable: Cannot perform this operation on a closed dataset")
                << name;
        }
    }
    // ReturnToMark with an empty TMark does nothing, even on a closed dataset.
    EXPECT_NO_THROW(data.ReturnToMark(TMark{}));  // no marker: nothing to do
}

// Lookup ignores case and returns the very field object at Fields(1); a missing name is quoted in
// the error.
TEST_F(CursorTest, FieldNamedIgnoresCaseAndNamesTheMissingField) {
    Fill(1);
    data.Open();
    EXPECT_EQ(&data.FieldNamed("name"), &data.Fields(1));
    EXPECT_EQ(&data.FieldNamed("NAME"), &data.Fields(1));
    try {
        data.FieldNamed("Salary");
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& error) {
        EXPECT_EQ(error.Message(), "tbTable: Field 'Salary' not found");
    }
}

// A mark taken 899 moves in returns there from the start. Deleting record 900 makes 901 current,
// and the old mark then fails with Record not found. ReleaseMark leaves the mark empty.
TEST_F(CursorTest, BookmarksReturnAnywhereAndFailForADeletedRecord) {
    Fill(1000);
    data.Open();
    for (int i = 1; i < 900; ++i) data.MoveNext();
    TMark far = data.MarkRecord();
    data.MoveFirst();
    data.ReturnToMark(far);
    EXPECT_EQ(Id(), "900");
    EXPECT_EQ(Flags(), std::make_pair(false, false));
    data.Delete();
    EXPECT_EQ(Id(), "901");
    try {
        data.ReturnToMark(far);
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& error) {
        EXPECT_EQ(error.Message(), "tbTable: Record not found");
    }
    data.ReleaseMark(far);
    EXPECT_FALSE(far.has_value());
}

// Moving away posts an edited record. An insert with nothing set is dropped instead, so
// RecordCount stays 3.
TEST_F(CursorTest, MovingPostsAChangedRecordAndDropsAnUnchangedInsert) {
    Fill(3);
    StateRecorder recorder;
    data.AddObserver(&recorder);
    data.Open();
    data.Edit();
    data.FieldNamed("Name").SetValue("changed"s);
    data.MoveNext();  // stores the change
    data.MoveFirst();
    EXPECT_EQ(data.FieldNamed("Name").TextValue(), "changed");
    data.Insert();
    data.MoveNext();  // an unchanged new record is dropped
    EXPECT_EQ(data.RecordCount(), 3);
    // Each edit or insert is reported as its own state and followed by a return to dsBrowse.
    const std::vector<TDataSetState> expected = {TDataSetState::dsBrowse, TDataSetState::dsEdit,
                                                 TDataSetState::dsBrowse, TDataSetState::dsInsert,
                                                 TDataSetState::dsBrowse};
    EXPECT_EQ(recorder.states, expected);
    data.RemoveObserver(&recorder);
}

// SetValue in browse state throws. A required field left empty makes Post fail, and once set, the
// posted record is current and can be marked. Cancel in browse state does nothing, and a read-only
// dataset refuses Edit.
TEST_F(CursorTest, EditingRules) {
    Fill(2);
    data.Open();
    EXPECT_THROW(data.FieldNamed("ID").SetValue(std::int64_t{5}), EDatabaseError);  // browse
    data.FieldNamed("ID").SetRequired(true);
    data.Insert();
    try {
        data.Post();
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& error) {
        EXPECT_EQ(error.Message(), "tbTable: Field 'ID' must have a value");
    }
    data.FieldNamed("ID").SetValue(std::int64_t{9});
    data.Post();
    EXPECT_EQ(Id(), "9");
    EXPECT_EQ(data.MarkRecord().has_value(), true);
    data.Cancel();  // nothing to cancel
    data.SetReadOnly(true);
    EXPECT_THROW(data.Edit(), EDatabaseError);
}

// An empty string reads as null in a memo field but as a value in a string field; Cancel restores
// the stored text.
TEST_F(CursorTest, AnEmptiedMemoInAnEditedRecordCountsAsNull) {
    data.DefineField("NOTE", TFieldType::ftMemo);
    data.DefineField("TITLE", TFieldType::ftString);
    data.AppendRecord({"text"s, "t"s});
    data.Open();
    data.Edit();
    data.FieldNamed("NOTE").SetValue(""s);
    data.FieldNamed("TITLE").SetValue(""s);
    EXPECT_TRUE(data.FieldNamed("NOTE").ValueIsNull());
    EXPECT_FALSE(data.FieldNamed("TITLE").ValueIsNull());
    data.Cancel();
    EXPECT_EQ(data.FieldNamed("NOTE").TextValue(), "text");
}

}  // namespace
}  // namespace kestrow
