/*
 * Checks how statement text is generated: AppendListItem joins items with ", " and breaks long
 * lines with CRLF, and TWrappedList must give the same bytes when the list follows text already
 * written. ColumnNameAsWritten quotes any name that is not a plain identifier. BuildValuesClause
 * renders the current record of an opened TMemoryDataSet as a VALUES clause. The wrap cases pin
 * the limit of 75 exactly at its edges, one byte under and one byte over.
 */
#include "generate/statement.h"

#include <gtest/gtest.h>

#include <random>

#include "generate/memory_dataset.h"

namespace kestrow {
namespace {

// Builds a list the way callers do, with one AppendListItem per item and the separator asked for
// on every item but the first; an empty vector gives an empty string.
std::string ListOf(const std::vector<std::string>& items) {
    std::string list;
    for (std::size_t i = 0; i < items.size(); ++i) AppendListItem(list, items[i], i > 0);
    return list;
}

TEST(AppendListItem, WrapsTheColumnListOfTheCustomerExample) {
    const std::string list = ListOf({"CUSTOMER_NUMBER", "CUSTOMER_NAME", "STREET_ADDRESS",
                                     "POSTAL_CODE", "CITY_NAME", "COUNTRY_CODE", "PHONE"});
    // Up to CITY_NAME and its ", " the list holds 72 bytes. Adding COUNTRY_CODE (12) would make
    // 84, past 75, so the break comes after the separator, which stays at the end of the first
    // line.
    EXPECT_EQ("(" + list + ")",
              "(CUSTOMER_NUMBER, CUSTOMER_NAME, STREET_ADDRESS, POSTAL_CODE, CITY_NAME, \r\n"
              "COUNTRY_CODE, PHONE)");
    EXPECT_EQ(list.find("\r\n") + 1, 73u);  // the first written line, "(" included
}

struct WrapCase {
    std::string what;
    std::vector<std::string> items;
    std::string list;
};

// Lets GoogleTest name each parameter by its what text in failure output instead of dumping the
// long item bytes.
void PrintTo(const WrapCase& c, std::ostream* os) {
    *os << c.what;
}

class WrapRuleTest : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrapRuleTest, BreaksAfterTheSeparatorAtTheLimit) {
    EXPECT_EQ(ListOf(GetParam().items), GetParam().list);
}

// These item lengths put the first and second lines exactly on 75 or one byte past it.
const std::string k73(73, 'a');
const std::string k72(72, 'b');
const std::string k71(71, 'c');

// The empty-items case shows that a separator is still written before every item after the first,
// even when that item is empty.
INSTANTIATE_TEST_SUITE_P(
    Limits, WrapRuleTest,
    ::testing::Values(
        // First line: 73 + ", " = 75, a one-character item passes 75.
        WrapCase{"first line over", {k73, "x"}, k73 + ", \r\nx"},
        // 72 + ", " + "x" = 75 stays.
        WrapCase{"first line at limit", {k72, "x"}, k72 + ", x"},
        WrapCase{"first item of 75 stays", {std::string(75, 'd')}, std::string(75, 'd')},
        WrapCase{"first item of 76 starts with a break",
                 {std::string(76, 'e')},
                 "\r\n" + std::string(76, 'e')},
        // Later lines count their LF: 1 + 71 + 2 + 1 = 75 stays, 1 + 72 + 2 + 1 = 76 breaks.
        WrapCase{"second line at limit", {k73, k71, "x"}, k73 + ", \r\n" + k71 + ", x"},
        WrapCase{"second line over", {k73, k72, "x"}, k73 + ", \r\n" + k72 + ", \r\nx"},
        WrapCase{"long item is never cut",
                 {"a", std::string(200, 'f'), "b"},
                 "a, \r\n" + std::string(200, 'f') + ", \r\nb"},
        WrapCase{"empty items", {"", "", ""}, ", , "}));

// TWrappedList writes into a text that already holds the VALUES head and the opening parenthesis.
// Whatever it measures, its bytes must equal ListOf appended to that head.
TEST(WrappedList, GivesTheSameBytesAsAppendListItem) {
    // The fixed seed makes the 300 rounds the same on every run. Items are 0 to 89 bytes long, and
    // about one in ten non-empty items gets a LF at a random place, so breaks inside items are
    // covered as well.
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> items(1 + random() % 12);
        for (auto& item : items) {
            item.assign(random() % 90, 'x');
            if (!item.empty() && random() % 10 == 0) item[random() % item.size()] = '\n';
        }
        std::string text = "VALUES \r\n(";
        TWrappedList list(text);
        for (std::size_t i = 0; i < items.size(); ++i) list.Append(items[i], i > 0);
        EXPECT_EQ(text, "VALUES \r\n(" + ListOf(items)) << "round " << round;
    }
}

// A name stands bare only when it starts with a letter or underscore and goes on in letters,
// digits or underscores. Anything else, the empty name included, is put in double quotes with each
// inner double quote doubled, and its breaks, tabs, NUL and non-ASCII bytes stay inside as they
// are. The NUL case builds both strings with explicit lengths because a C string would end at the
// NUL.
TEST(ColumnNameAsWritten, PlainNamesStandOthersAreQuoted) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ID", "ID"},
        {"_x9", "_x9"},
        {"CamelCase_2", "CamelCase_2"},
        {"", "\"\""},
        {"9lives", "\"9lives\""},
        {"with blank", "\"with blank\""},
        {"a,b", "\"a,b\""},
        {"it's", "\"it's\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"a) VALUES (1);\nDROP TABLE S;\n--", "\"a) VALUES (1);\nDROP TABLE S;\n--\""},
        {"Zo\xc3\xab", "\"Zo\xc3\xab\""},
        {"tab\there", "\"tab\there\""},
        {std::string("nul\0x", 5), std::string("\"nul\0x\"", 7)},
    };
    for (const auto& [name, written] : cases) EXPECT_EQ(ColumnNameAsWritten(name), written) << name;
}

// The text of the record holds a quote, so it is written doubled inside single quotes; the integer
// goes bare.
TEST(BuildValuesClause, RendersTheCurrentRecord) {
    TMemoryDataSet data;
    data.DefineField("ID", TFieldType::ftInteger);
    data.DefineField("NAME", TFieldType::ftString);
    data.AppendRecord({std::int64_t{1}, std::string("O'Brien")});
    data.Open();
    const std::vector<const TField*> fields = {&data.Fields(0), &data.Fields(1)};
    EXPECT_EQ(BuildValuesClause(fields), "VALUES \r\n(1, 'O''Brien');\r\n");
    // The overload that takes a string leaves only the clause in it, whatever it held before. That
    // covers unrelated text, an earlier clause with other fields, and a head that is only the
    // start of "VALUES \r\n".
    std::string reused = "junk";
    BuildValuesClause({&data.Fields(1)}, reused);
    EXPECT_EQ(reused, "VALUES \r\n('O''Brien');\r\n");
    BuildValuesClause(fields, reused);  // over a clause of the record before
    EXPECT_EQ(reused, "VALUES \r\n(1, 'O''Brien');\r\n");
    reused = "VALUES \r";
    BuildValuesClause(fields, reused);
    EXPECT_EQ(reused, "VALUES \r\n(1, 'O''Brien');\r\n");
}

// The literal is 82 bytes with its quotes, so it is past 75 on its own. The list therefore opens
// with a break right after the parenthesis, as a first item of 76 does in the wrap cases.
TEST(BuildValuesClause, ALongFirstLiteralStartsTheListWithABreak) {
    TMemoryDataSet data;
    data.DefineField("NOTE", TFieldType::ftMemo);
    data.AppendRecord({std::string(80, 'n')});
    data.Open();
    EXPECT_EQ(BuildValuesClause({&data.Fields(0)}),
              "VALUES \r\n(\r\n'" + std::string(80, 'n') + "');\r\n");
}

}  // namespace
}  // namespace kestrow
