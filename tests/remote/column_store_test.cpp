// Record batches taken into the column store: texts and binary values carried a string each or
// joined with their lengths read alike, also after rows already kept, and a batch whose joined
// values do not add up is refused without changing the rows.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "generate/errors.h"
#include "kestrow_remote.pb.h"
#include "sources/remote/column_store.h"

namespace kestrow {
namespace {

namespace v1 = remote::v1;

// The two ways a text column can travel: one string per row, or one joined string plus a length
// per row.
enum class TForm { Separate, Joined };

// A batch of one integer column and one text column (nulls as std::nullopt).
v1::RecordsBatch TextBatch(const std::vector<std::optional<std::string>>& texts, TForm form) {
    // Ids restart at 1 in every batch. A null is flagged '\1' but still carried as an empty
    // string, so later values keep their positions. The joined form appends the bytes and records
    // their length.
    v1::RecordsBatch batch;
    v1::Column* ids = batch.add_columns();
    v1::Column* textColumn = batch.add_columns();
    std::int64_t id = 0;
    for (const auto& text : texts) {
        ids->mutable_nulls()->push_back('\0');
        ids->add_integers(++id);
        textColumn->mutable_nulls()->push_back(text ? '\0' : '\1');
        const std::string value = text.value_or("");
        if (form == TForm::Joined) {
            textColumn->mutable_joined()->append(value);
            textColumn->add_lengths(static_cast<std::uint32_t>(value.size()));
        } else {
            textColumn->add_values(value);
        }
    }
    batch.set_row_count(static_cast<std::uint32_t>(texts.size()));
    return batch;
}

TColumnStore TextStore() {
    TColumnStore store;
    // Column 1 is the memo "note" that Texts reads.
    store.Reset({TFieldType::ftInteger, TFieldType::ftMemo}, {"id", "note"});
    return store;
}

// Every text of the store, "-" for null.
std::vector<std::string> Texts(const TColumnStore& store) {
    std::vector<std::string> texts;
    for (std::uint32_t row = 0; row < store.RowCount(); ++row) {
        TFieldData data;
        texts.push_back(store.Read(row, 1, data) ? std::string(data.bytes) : "-");
    }
    return texts;
}

TEST(ColumnStore, JoinedValuesReadAsSeparateOnes) {
    // The values include an empty string, a null, a multi-byte character and an embedded zero
    // byte. The last must survive because the joined form is split by lengths, not by a
    // terminator.
    const std::vector<std::optional<std::string>> first = {"ab", std::nullopt, "", "é"};
    const std::vector<std::optional<std::string>> second = {
        std::string("\0\xff", 2), "last one", std::nullopt, "", "x"};
    const std::vector<std::string> expected = {"ab", "-", "", "é", std::string("\0\xff", 2),
                                               "last one", "-", "", "x"};
    // Each form after each: a joined batch lands after values already kept.
    for (const TForm before : {TForm::Separate, TForm::Joined}) {
        for (const TForm after : {TForm::Separate, TForm::Joined}) {
            TColumnStore store = TextStore();
            store.AppendBatch(TextBatch(first, before));
            store.AppendBatch(TextBatch(second, after));
            EXPECT_EQ(Texts(store), expected)
                << static_cast<int>(before) << static_cast<int>(after);
            // Cleared for the next batch, the store starts over.
            store.ClearRows();
            store.AppendBatch(TextBatch(second, after));
            EXPECT_EQ(Texts(store), std::vector<std::string>(expected.begin() + 4, expected.end()));
        }
    }
}

TEST(ColumnStore, JoinedValuesThatDoNotAddUpAreRefused) {
    struct Case {
        const char* what;
        void (*spoil)(v1::Column& texts);
        const char* message;
    };
    // Each case spoils the text column of the batch "ab", "", "cde", whose joined value is "abcde"
    // with lengths 2, 0, 3.
    const Case cases[] = {
        {"joined longer than its lengths",
         [](v1::Column& texts) { texts.mutable_joined()->push_back('z'); },
         "a column's lengths differ from its joined values"},
        {"a length past the joined values",
         [](v1::Column& texts) { texts.set_lengths(0, texts.lengths(0) + 1); },
         "a column's lengths differ from its joined values"},
        {"a row's value missing",
         [](v1::Column& texts) {
             // Removes the last value's 3 bytes and its length, leaving 2 rows against a row count
             // of 3.
             texts.mutable_joined()->resize(texts.joined().size() - texts.lengths(2));
             texts.mutable_lengths()->RemoveLast();
         },
         "a column's row count differs"},
        {"a length too many", [](v1::Column& texts) { texts.add_lengths(0); },
         "a column's row count differs"},
        {"values in both forms", [](v1::Column& texts) { texts.add_values("ab"); },
         "a column carries its values in two forms"},
        {"joined values without lengths",
         [](v1::Column& texts) { texts.clear_lengths(); },
         "a column's lengths differ from its joined values"},
    };
    for (const Case& c : cases) {
        TColumnStore store = TextStore();
        // One row is kept before the bad batch so the test can show the refusal leaves it as it
        // was.
        store.AppendBatch(TextBatch({"kept"}, TForm::Joined));
        v1::RecordsBatch batch = TextBatch({"ab", "", "cde"}, TForm::Joined);
        c.spoil(*batch.mutable_columns(1));
        try {
            store.AppendBatch(batch);
            ADD_FAILURE() << c.what << ": taken";
        } catch (const EDatabaseError& error) {
            EXPECT_EQ(std::string(error.what()),
                      std::string("The server sent a malformed record batch: ") + c.message)
                << c.what;
        }
        EXPECT_EQ(Texts(store), std::vector<std::string>{"kept"}) << c.what;
    }
}

}  // namespace
}  // namespace kestrow
