#include "sources/engine/query.h"
#include "sources/engine/spill_navigator.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>

#include "generate/errors.h"
#include "sources/engine/spill_file.h"
#include "sqlite_fixture.h"

namespace kestrow {
namespace {

using testing::SqliteFixture;
using testing::TempDir;

using TValue = std::optional<std::string>;  // nothing for NULL
using TRow = std::vector<TValue>;

// A value as text that tells every detail apart (bits of reals, calendar parts of dates).
TValue ValueText(const std::function<bool(int, TFieldData&)>& read, int column, TFieldType type) {
    TFieldData data;
    if (!read(column, data)) return std::nullopt;
    switch (ValueKindOf(type)) {
        case TValueKind::Integer:
            return "i" + std::to_string(data.integer);
        case TValueKind::Real: {
            std::uint64_t bits = 0;
            std::memcpy(&bits, &data.real, sizeof bits);
            return "r" + std::to_string(bits);
        }
        case TValueKind::DateTime: {
            std::string text = "d" + std::to_string(data.dateTime.days) + "/" +
                               std::to_string(data.dateTime.msecs);
            if (data.hasParts) {
                const TDateTimeParts& p = data.parts;
                for (int part : {p.date.year, p.date.month, p.date.day, p.time.hour, p.time.minute,
                                 p.time.second, p.time.msec}) {
                    text += ":" + std::to_string(part);
                }
            }
            return text;
        }
        case TValueKind::Bytes:
            return "b" + std::string(data.bytes);
    }
    return std::nullopt;
}

template <typename TReader>
TRow RowOf(TReader& reader) {
    TRow row;
    const auto& columns = reader.Columns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        row.push_back(ValueText([&](int c, TFieldData& d) { return reader.Read(c, d); },
                                static_cast<int>(i), columns[i].type));
    }
    return row;
}

// The rows of `sql` as a cursor reads them forward.
std::vector<TRow> ReadForward(TConnection& connection, const std::string& sql) {
    auto cursor = connection.OpenCursor(sql, {});
    std::vector<TRow> rows;
    while (cursor->Next()) rows.push_back(RowOf(*cursor));
    return rows;
}

// Sets TMPDIR (or unsets it, for nullptr) while it lives.
class ScopedTmpdir {
  public:
    explicit ScopedTmpdir(const char* value) {
        if (const char* old = std::getenv("TMPDIR")) saved_ = old;
        value != nullptr ? setenv("TMPDIR", value, 1) : unsetenv("TMPDIR");
    }
    ~ScopedTmpdir() { saved_ ? setenv("TMPDIR", saved_->c_str(), 1) : unsetenv("TMPDIR"); }

  private:
    std::optional<std::string> saved_;
};

// Files the process holds open that live (or lived) in `folder`.
std::vector<std::string> OpenFilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> found;
    const std::string prefix = folder.string() + "/";
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && target.rfind(prefix, 0) == 0) found.push_back(target);
    }
    return found;
}

// Lets files grow to `bytes` only while it lives; writing more fails with EFBIG.
class ScopedFileSizeLimit {
  public:
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~ScopedFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldSignal_);
    }

  private:
    rlimit old_{};
    void (*oldSignal_)(int) = nullptr;
};

// The navigator's bookmark of record `row`.
std::string MarkOf(std::int64_t row) {
    std::string mark(sizeof row, '\0');
    std::memcpy(mark.data(), &row, sizeof row);
    return mark;
}

std::int64_t RowOfMark(const std::string& mark) {
    std::int64_t row = -1;
    std::memcpy(&row, mark.data(), sizeof row);
    return row;
}

// Row `i` of a spill file test: its own bytes, NULs among them, of length `size`.
std::string TestRow(std::size_t i, std::size_t size) {
    std::string row(size, '\0');
    for (std::size_t k = 0; k < size; ++k) row[k] = static_cast<char>((i * 31 + k * 7) % 251);
    return row;
}

std::size_t LengthBytes(std::size_t length) {
    std::size_t bytes = 1;
    for (; length >= 0x80; length >>= 7) ++bytes;
    return bytes;
}

// --- The spill file ---------------------------------------------------------------------------

TEST(SpillFileTest, ReadsEveryRowBackInAnyOrder) {
    // Short rows in many blocks, through and past the write buffer, empty rows, blocks of rows
    // too long to read whole, and rows longer than the buffer itself.
    std::vector<std::size_t> sizes;
    for (std::size_t i = 0; i < 3000; ++i) sizes.push_back(i % 97 == 0 ? 0 : 200 + i % 1500);
    for (std::size_t i = 0; i < 70; ++i) sizes.push_back(i % 5 == 0 ? 300'000 : 10);
    sizes.push_back((1 << 20) + 5);
    for (std::size_t i = 0; i < 200; ++i) sizes.push_back(i % 50 == 7 ? (2 << 20) : 100);

    TSpillFile spill;
    std::int64_t bytes = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        ASSERT_EQ(spill.Append(TestRow(i, sizes[i])), static_cast<std::int64_t>(i));
        bytes += static_cast<std::int64_t>(LengthBytes(sizes[i]) + sizes[i]);
        if (i % 411 == 0) {
            // Reading while writing: the newest rows may still be in the buffer.
            ASSERT_EQ(spill.Read(static_cast<std::int64_t>(i)), TestRow(i, sizes[i])) << i;
            ASSERT_EQ(spill.Read(static_cast<std::int64_t>(i / 2)), TestRow(i / 2, sizes[i / 2]));
        }
    }
    EXPECT_EQ(spill.Count(), static_cast<std::int64_t>(sizes.size()));
    EXPECT_EQ(spill.Size(), bytes);  // nothing but each row and its length

    std::vector<std::size_t> order(sizes.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(14));
    for (std::size_t i : order) {
        ASSERT_EQ(spill.Read(static_cast<std::int64_t>(i)), TestRow(i, sizes[i])) << i;
    }
    for (std::size_t i = sizes.size(); i-- > 0;) {
        ASSERT_EQ(spill.Read(static_cast<std::int64_t>(i)), TestRow(i, sizes[i])) << i;
    }
    EXPECT_THROW(spill.Read(-1), EDatabaseError);
    EXPECT_THROW(spill.Read(spill.Count()), EDatabaseError);
}

TEST(SpillFileTest, LivesWithoutNameInTheTemporaryFolderForItsOwnerOnly) {
    TempDir folder;
    struct TCase {
        std::optional<std::string> tmpdir;
        std::filesystem::path expected;
    };
    const std::vector<TCase> cases = {
        {folder.Path().string(), folder.Path()}, {std::string(), "/tmp"}, {std::nullopt, "/tmp"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.tmpdir.value_or("<unset>"));
        ScopedTmpdir tmpdir(c.tmpdir ? c.tmpdir->c_str() : nullptr);
        const std::vector<std::string> before = OpenFilesIn(c.expected);
        {
            TSpillFile spill;
            spill.Append(std::string(3 << 20, 'x'));
            struct stat status {};
            ASSERT_EQ(fstat(spill.Descriptor(), &status), 0);
            EXPECT_EQ(status.st_mode & 07777, 0600u);
            EXPECT_EQ(status.st_nlink, 0u);  // no name anywhere
            EXPECT_EQ(OpenFilesIn(c.expected).size(), before.size() + 1);
            if (c.tmpdir && !c.tmpdir->empty()) {
                EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
            }
        }
        EXPECT_EQ(OpenFilesIn(c.expected), before);  // closed, and so gone
    }
}

TEST(SpillFileTest, FailuresCarryTheSystemMessage) {
    ScopedTmpdir tmpdir("/nonexistent/kestrow");
    try {
        TSpillFile spill;
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& error) {
        EXPECT_NE(error.Message().find("/nonexistent/kestrow"), std::string::npos);
        EXPECT_NE(error.Message().find(std::strerror(ENOENT)), std::string::npos);
    }
}

TEST(SpillFileTest, FailedWriteLeavesTheRowsBeforeIt) {
    // The file may grow to 300 KB while the limit holds. Both a buffered row that fills the buffer
    // and a row longer than the buffer fail; once the room is back, writing goes on as if they
    // had never been tried.
    TSpillFile spill;
    std::vector<std::string> rows;
    for (const std::size_t size : {std::size_t{10'000}, std::size_t{2 << 20}}) {
        SCOPED_TRACE(size);
        bool failed = false;
        {
            // Room for the write buffer but not the long row, so that each path fails.
            ScopedFileSizeLimit limit(static_cast<rlim_t>(spill.Size()) + (size < (1 << 20) ? 300'000 : 1'500'000));
            for (int i = 0; i < 200 && !failed; ++i) {
                const std::string row = TestRow(rows.size(), size);
                try {
                    spill.Append(row);
                    rows.push_back(row);
                } catch (const EDatabaseError& error) {
                    EXPECT_NE(error.Message().find(std::strerror(EFBIG)), std::string::npos);
                    failed = true;
                }
            }
        }
        ASSERT_TRUE(failed);
        ASSERT_EQ(spill.Count(), static_cast<std::int64_t>(rows.size()));
        for (int i = 0; i < 150; ++i) {
            rows.push_back(TestRow(rows.size(), 9'000));
            spill.Append(rows.back());
        }
        for (std::size_t i = 0; i < rows.size(); ++i) {
            ASSERT_EQ(spill.Read(static_cast<std::int64_t>(i)), rows[i]) << i;
        }
    }
}

// --- The navigator over a SQLite result -------------------------------------------------------

// 3,000 rows of about 1 KB: the result passes through the spill file's write buffer.
const char* kRows =
    "CREATE TABLE t(id INTEGER PRIMARY KEY, name VARCHAR(40), amount REAL, day DATE, note TEXT);"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)"
    " INSERT INTO t SELECT i, 'name ' || i, i * 1.25, date('2020-01-01', '+' || i || ' days'),"
    " CASE WHEN i % 7 = 0 THEN NULL ELSE hex(randomblob(400 + i % 300)) END FROM n;";

// A free SELECT: no key, computed columns, rows left out.
const char* kFreeSelect =
    "SELECT name, amount * 2 AS twice, day, note, id % 10 AS tens FROM t WHERE id % 3 <> 0";

class SpillNavigatorTest : public ::testing::Test {
  protected:
    void SetUp() override { db.Database().Open(); }
    TConnection& Connection() { return db.Database().Connection(); }
    std::unique_ptr<TSpillNavigator> Navigator(const std::string& sql) {
        return std::make_unique<TSpillNavigator>(Connection().OpenCursor(sql, {}));
    }
    std::unique_ptr<TSpillNavigator> CountingNavigator(const std::string& sql) {
        return std::make_unique<TSpillNavigator>(
            std::make_unique<TCountingCursor>(Connection().OpenCursor(sql, {}), stepped));
    }

    SqliteFixture db{kRows};
    std::int64_t stepped = 0;
};

TEST_F(SpillNavigatorTest, RandomWalkMatchesTheRowsReadForward) {
    const std::vector<TRow> expected = ReadForward(Connection(), kFreeSelect);
    const auto count = static_cast<std::int64_t>(expected.size());
    ASSERT_EQ(count, 2000);
    auto navigator = Navigator(kFreeSelect);
    ASSERT_EQ(navigator->Columns().size(), 5u);
    EXPECT_EQ(navigator->Columns()[0].name, "name");

    std::mt19937 random(2026);
    std::vector<std::pair<std::string, std::int64_t>> marks;
    std::int64_t at = -1;
    // The first half of the walk does not know the end, the second half starts with Last.
    for (int step = 0; step < 6000; ++step) {
        if (step == 3000) {
            ASSERT_TRUE(navigator->Last());
            at = count - 1;
        }
        const auto move = random() % 200;
        bool moved = false;
        std::int64_t to = at;
        if (move == 0) {
            moved = navigator->First();
            to = 0;
        } else if (move < 80) {
            moved = navigator->Next();
            to = at + 1;
            EXPECT_EQ(moved, to < count);
        } else if (move < 130) {
            moved = navigator->Prior();
            to = at - 1;
            EXPECT_EQ(moved, at > 0);
        } else if (move < 150) {
            if (at >= 0) marks.emplace_back(navigator->Mark(), at);
        } else if (move < 170) {
            if (!marks.empty()) {
                const auto& [mark, row] = marks[random() % marks.size()];
                moved = navigator->GotoMark(mark);
                to = row;
                EXPECT_TRUE(moved);
            }
        } else if (move < 190) {
            // A run of rows forward, as a page down reads them.
            const auto run = static_cast<std::int64_t>(1 + random() % 60);
            for (std::int64_t i = 0; i < run && navigator->Next(); ++i) {
                ++at;
            }
            EXPECT_EQ(at, std::min(to + run, count - 1));
        } else if (step > 3000) {
            const double fraction = static_cast<double>(random() % 1001) / 1000;
            moved = navigator->MoveToPlace(fraction);
            to = std::llround(fraction * static_cast<double>(count - 1));
        }
        if (moved) at = to;
        if (at < 0) continue;
        ASSERT_EQ(RowOf(*navigator), expected[static_cast<std::size_t>(at)]) << "step " << step;
    }
}

TEST_F(SpillNavigatorTest, MovesAmongRowsReadSoFarStepNoEngineRows) {
    auto navigator = CountingNavigator(kFreeSelect);
    for (int i = 0; i < 1500; ++i) ASSERT_TRUE(navigator->Next());
    const std::string mark = navigator->Mark();
    EXPECT_EQ(stepped, 1500);
    for (int i = 0; i < 900; ++i) ASSERT_TRUE(navigator->Prior());
    const TRow back = RowOf(*navigator);
    ASSERT_TRUE(navigator->First());
    RowOf(*navigator);
    ASSERT_TRUE(navigator->GotoMark(mark));
    RowOf(*navigator);
    for (int i = 0; i < 20; ++i) navigator->Prior();
    for (int i = 0; i < 20; ++i) navigator->Next();  // back over rows already read
    EXPECT_EQ(stepped, 1500);

    // A bookmark beyond the rows read so far steps exactly up to it, no further.
    ASSERT_TRUE(navigator->GotoMark(MarkOf(1799)));
    EXPECT_EQ(stepped, 1800);
    ASSERT_TRUE(navigator->Last());
    EXPECT_EQ(stepped, 2000);
    ASSERT_TRUE(navigator->MoveToPlace(0.3));
    ASSERT_TRUE(navigator->First());
    for (int i = 0; i < 599; ++i) navigator->Next();
    EXPECT_EQ(RowOf(*navigator), back);
    EXPECT_EQ(stepped, 2000);
}

TEST_F(SpillNavigatorTest, FailedMovesKeepTheCurrentRow) {
    auto navigator = Navigator(kFreeSelect);
    ASSERT_TRUE(navigator->GotoMark(MarkOf(0)));
    EXPECT_FALSE(navigator->Prior());
    const TRow first = RowOf(*navigator);
    for (const std::string& bad : {MarkOf(2000), std::string("abc"), MarkOf(-1)}) {
        EXPECT_FALSE(navigator->GotoMark(bad));
        EXPECT_EQ(RowOf(*navigator), first);
    }
    // The failed bookmark read the result to its end; the last row then fails Next.
    ASSERT_TRUE(navigator->Last());
    const TRow last = RowOf(*navigator);
    EXPECT_FALSE(navigator->Next());
    EXPECT_EQ(RowOf(*navigator), last);
}

TEST_F(SpillNavigatorTest, NextOffTheNewestRowKeepsIt) {
    // The newest row is read from the cursor until the cursor finds the end behind it.
    auto navigator = Navigator("SELECT name, note FROM t WHERE id > 2990");
    const std::vector<TRow> expected =
        ReadForward(Connection(), "SELECT name, note FROM t WHERE id > 2990");
    for (const TRow& row : expected) {
        ASSERT_TRUE(navigator->Next());
        ASSERT_EQ(RowOf(*navigator), row);
    }
    EXPECT_FALSE(navigator->EndKnown());
    EXPECT_FALSE(navigator->Next());
    EXPECT_TRUE(navigator->EndKnown());
    EXPECT_EQ(RowOf(*navigator), expected.back());
}

TEST_F(SpillNavigatorTest, PlaceIsEstimatedUntilTheEndIsKnown) {
    auto navigator = Navigator(kFreeSelect);
    EXPECT_FALSE(navigator->Place());
    for (int i = 0; i < 500; ++i) navigator->Next();
    for (int i = 0; i < 100; ++i) navigator->Prior();
    auto place = navigator->Place();
    ASSERT_TRUE(place);
    EXPECT_FALSE(place->exact);
    EXPECT_DOUBLE_EQ(place->fraction, 399.0 / 500);

    struct TCase {
        double fraction;
        std::int64_t row;
    };
    for (const TCase& c : std::vector<TCase>{
             {0, 0}, {1, 1999}, {0.5, 1000}, {0.25, 500}, {-3, 0}, {7, 1999}, {1e-4, 0}}) {
        SCOPED_TRACE(c.fraction);
        ASSERT_TRUE(navigator->MoveToPlace(c.fraction));
        place = navigator->Place();
        ASSERT_TRUE(place);
        EXPECT_TRUE(place->exact);
        EXPECT_DOUBLE_EQ(place->fraction, static_cast<double>(c.row) / 1999);
        EXPECT_EQ(RowOfMark(navigator->Mark()), c.row);
    }
}

TEST_F(SpillNavigatorTest, EmptyAndSingleRowResults) {
    auto empty = Navigator("SELECT name FROM t WHERE id < 0");
    EXPECT_FALSE(empty->First());
    EXPECT_FALSE(empty->Next());
    EXPECT_FALSE(empty->Last());
    EXPECT_FALSE(empty->MoveToPlace(0.5));
    EXPECT_FALSE(empty->Place());

    auto single = Navigator("SELECT name FROM t WHERE id = 5");
    ASSERT_TRUE(single->MoveToPlace(0.7));
    const auto place = single->Place();
    ASSERT_TRUE(place);
    EXPECT_TRUE(place->exact);
    EXPECT_EQ(place->fraction, 0);
    EXPECT_EQ(RowOf(*single), TRow{"bname 5"});
}

TEST_F(SpillNavigatorTest, ValuesOfEveryKindSurviveTheSpillFile) {
    db.Exec(
        "CREATE TABLE k(i INTEGER, big BIGINT, r REAL, d DATE, ts TIMESTAMP, tm TIME, s VARCHAR(20),"
        " m TEXT, b BLOB, flag BOOLEAN);"
        "INSERT INTO k VALUES (0, -9223372036854775808, -0.0, '1899-12-30', '2024-02-29 23:59:59.999',"
        " '00:00:01', '', CAST(X'6100620063' AS TEXT), X'00FF00', 0),"
        " (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
        " (-1, 9223372036854775807, 1.5e300, '0001-01-01', '1960-06-15 12:00:00', '23:59:59',"
        " 'text', 'x', zeroblob(1100000), 1),"
        " (127, 128, 3.141592653589793, '9999-12-31', '2000-01-01 00:00:00', '12:34:56',"
        " 'NUL' || char(0) || 'inside', '', X'', NULL);");
    const std::string sql = "SELECT * FROM k";
    const std::vector<TRow> expected = ReadForward(Connection(), sql);
    ASSERT_EQ(expected.size(), 4u);
    EXPECT_EQ(expected[0][7], std::string("ba\0b\0c", 6));  // NULs within the text
    EXPECT_EQ(expected[2][8]->size(), 1100001u);              // longer than the write buffer

    auto navigator = Navigator(sql);
    std::vector<TRow> fromCursor;
    while (navigator->Next()) fromCursor.push_back(RowOf(*navigator));
    EXPECT_EQ(fromCursor, expected);
    // Read back from the spill file, backward and by bookmark.
    for (std::size_t i = expected.size(); i-- > 0;) {
        EXPECT_EQ(RowOf(*navigator), expected[i]) << i;
        navigator->Prior();
    }
    const std::string first = navigator->Mark();
    navigator->Last();
    ASSERT_TRUE(navigator->GotoMark(first));
    EXPECT_EQ(RowOf(*navigator), expected[0]);
}

TEST_F(SpillNavigatorTest, StatementThatChangesDataRunsOnce) {
    db.Exec("CREATE TABLE log(id INTEGER PRIMARY KEY, v INTEGER);");
    auto navigator = Navigator(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)"
        " INSERT INTO log(v) SELECT i * 10 FROM n RETURNING id, v");
    std::vector<TRow> expected;
    for (int i = 1; i <= 300; ++i) {
        expected.push_back({"i" + std::to_string(i), "i" + std::to_string(i * 10)});
    }
    for (int i = 0; i < 150; ++i) ASSERT_TRUE(navigator->Next());
    ASSERT_TRUE(navigator->First());
    EXPECT_EQ(RowOf(*navigator), expected[0]);
    ASSERT_TRUE(navigator->Last());
    EXPECT_EQ(RowOf(*navigator), expected[299]);
    ASSERT_TRUE(navigator->MoveToPlace(0.5));
    EXPECT_EQ(RowOf(*navigator), expected[150]);
    for (std::size_t i = 150; i-- > 0;) {
        ASSERT_TRUE(navigator->Prior());
        ASSERT_EQ(RowOf(*navigator), expected[i]);
    }
    EXPECT_EQ(ReadForward(Connection(), "SELECT count(*), max(id) FROM log"),
              (std::vector<TRow>{{"i300", "i300"}}));
}

TEST_F(SpillNavigatorTest, SpillFailureLosesNoRow) {
    const std::vector<TRow> expected = ReadForward(Connection(), kFreeSelect);
    auto navigator = Navigator(kFreeSelect);
    {
        ScopedFileSizeLimit limit(200'000);
        EXPECT_THROW(navigator->Last(), EDatabaseError);
    }
    const std::int64_t read = navigator->RowsRead();
    ASSERT_GT(read, 0);
    ASSERT_LT(read, 2000);
    // The cursor stands on a row the spill file could not take; it comes next all the same.
    ASSERT_TRUE(navigator->GotoMark(MarkOf(read - 1)));
    EXPECT_EQ(RowOf(*navigator), expected[static_cast<std::size_t>(read - 1)]);
    for (std::size_t i = static_cast<std::size_t>(read); i < expected.size(); ++i) {
        ASSERT_TRUE(navigator->Next());
        ASSERT_EQ(RowOf(*navigator), expected[i]) << i;
    }
    EXPECT_FALSE(navigator->Next());
}

TEST_F(SpillNavigatorTest, SpillFileIsGoneAtClose) {
    TempDir folder;
    ScopedTmpdir tmpdir(folder.Path().c_str());
    {
        auto navigator = Navigator(kFreeSelect);
        ASSERT_TRUE(navigator->Last());
        EXPECT_EQ(OpenFilesIn(folder.Path()).size(), 1u);
        EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
        struct stat status {};
        ASSERT_EQ(fstat(navigator->Spill().Descriptor(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0600u);
        EXPECT_EQ(status.st_nlink, 0u);
        EXPECT_GT(status.st_size, 1 << 20);
    }
    EXPECT_TRUE(OpenFilesIn(folder.Path()).empty());
}

}  // namespace
}  // namespace kestrow

namespace kestrow {
namespace {

// A generation run walks far forward: past a long walk the rows are passed without being kept,
// and going back among them runs the statement again once, to fill the spill file up to there.
TEST(SpillPassTest, ALongWalkKeepsOnlyItsStartAndGoesBackByRunningAgain) {
    SqliteFixture db(
        "CREATE TABLE n(i INTEGER);"
        "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 130000)"
        " INSERT INTO n SELECT i FROM s;");
    TQuery query("quQuery", db.Database());
    query.SetSQLText("SELECT i, 'row ' || i AS t FROM n");
    query.Open();
    std::int64_t seen = 1;
    for (query.MoveNext(); !query.AtEnd(); query.MoveNext()) {
        ++seen;
        ASSERT_EQ(query.FieldNamed("i").TextValue(), std::to_string(seen));
    }
    EXPECT_EQ(seen, 130000);
    EXPECT_EQ(query.RowsStepped(), 130000);
    // The last row and the one before it, read back through a second run.
    EXPECT_EQ(query.FieldNamed("t").TextValue(), "row 130000");
    query.MovePrior();
    EXPECT_EQ(query.FieldNamed("t").TextValue(), "row 129999");
    EXPECT_LE(query.RowsStepped(), 2 * 130000);
    // Everything is kept now: moves ask the engine nothing more.
    const std::int64_t stepped = query.RowsStepped();
    query.MoveFirst();
    query.MoveLast();
    EXPECT_EQ(query.FieldNamed("i").TextValue(), "130000");
    EXPECT_EQ(query.RowsStepped(), stepped);
}

}  // namespace
}  // namespace kestrow
