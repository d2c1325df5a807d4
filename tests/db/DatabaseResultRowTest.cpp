/*
 * Exercises typed reads from database rows and the values those rows are built from. Each fixture
 * test gets a fresh five-column sample row and a log capture, reads a column by name or index,
 * compares the value and then looks at what the read logged. The log matters as much as the
 * result, because a read of the wrong type does not throw: it returns zero or empty text and
 * leaves a warning. Later tests reach the same row through helpers that take a whole result, and
 * the last two build single values without the fixture.
 */
#include "LogLines.h"
#include "db/DatabaseResult.h"
#include "db/DatabaseValue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace vantorel {
namespace {

using test::LogLines;

// id INT 7, name TEXT "Ada", score DOUBLE 2.5, gone NULL, then a second "id" TEXT "dup".
DatabaseResultRow sampleRow() {
    // The order of the add calls fixes the indexes that the tests use: id is 0, name 1, score 2,
    // gone 3 and the second id 4. A column inserted in the middle would shift the index tests.
    DatabaseResultRow row;
    row.add("id", DatabaseResultValue(int64_t{7}));
    row.addText("name", "Ada");
    row.add("score", DatabaseResultValue(2.5));
    row.add("gone", DatabaseResultValue());
    row.addText("id", "dup");
    return row;
}

class DatabaseResultRowTest : public ::testing::Test {
protected:
    LogLines log;
    DatabaseResultRow row = sampleRow();
};

// One by-name text read: a warning is expected for a wrong type, while a NULL or absent column
// reads as empty text and stays quiet.
struct TextCase {
    const char* column;
    const char* expected;
    const char* warning; // empty: no line at all
};

TEST_F(DatabaseResultRowTest, GetTextAnswersEveryColumnKindWithoutThrowing) {
    const TextCase cases[] = {
        {"name", "Ada", ""},
        {"gone", "", ""},
        {"absent", "", ""},
        {"NAME", "", ""}, // names compare byte for byte
        {"id", "", "Value type is not TEXT for key: id"},
        {"score", "", "Value type is not TEXT for key: score"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.column);
        // Cleared for each case, or a warning from an earlier column would fail a later quiet one.
        log.clear();
        EXPECT_EQ(row.getText(c.column), c.expected);
        if (*c.warning == '\0') {
            EXPECT_TRUE(log.all().empty());
        } else {
            EXPECT_TRUE(log.has(c.warning));
        }
    }
}

struct NumberCase {
    const char* column;
    int64_t integer;
    double real;
};

// Unlike getText, these getters also warn for a NULL or absent column, so a caller that expects
// NULL should test isNull first.
TEST_F(DatabaseResultRowTest, GetIntAndGetDoubleWarnOnEverythingButTheirOwnType) {
    const NumberCase cases[] = {
        {"id", 7, 0.0}, {"score", 0, 2.5}, {"name", 0, 0.0}, {"gone", 0, 0.0}, {"absent", 0, 0.0}, {"ID", 0, 0.0},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.column);
        const std::string column = c.column;
        log.clear();
        EXPECT_EQ(row.getInt(column), c.integer);
        // The warning must appear exactly when the column is not the INT one: "score" gives 0 with
        // a warning, "id" gives 7 without.
        EXPECT_EQ(log.has("Value type is not INT for key: " + column), column != "id");
        log.clear();
        EXPECT_EQ(row.getDouble(column), c.real);
        EXPECT_EQ(log.has("Value type is not DOUBLE for key: " + column), column != "score");
    }
}

TEST_F(DatabaseResultRowTest, TypeAndNullTestsByName) {
    EXPECT_EQ(row.getType("id"), DatabaseResultValue::Int);
    EXPECT_EQ(row.getType("score"), DatabaseResultValue::Double);
    EXPECT_EQ(row.getType("name"), DatabaseResultValue::Text);
    EXPECT_EQ(row.getType("gone"), DatabaseResultValue::Null);
    // An absent column has the same type as a stored NULL, so getType and isNull cannot tell the
    // two apart.
    EXPECT_EQ(row.getType("absent"), DatabaseResultValue::Null);
    EXPECT_TRUE(row.isNull("gone"));
    EXPECT_TRUE(row.isNull("absent"));
    EXPECT_FALSE(row.isNull("id"));
    EXPECT_TRUE(log.all().empty());
}

TEST_F(DatabaseResultRowTest, RepeatedNameFindsTheFirstColumnAndTheIndexReachesTheSecond) {
    EXPECT_EQ(row.getInt("id"), 7);
    // By name the first "id" hides this column; only its index 4 reaches the text "dup".
    EXPECT_EQ(row.getTextAt(4), "dup");
    EXPECT_EQ(row.getIntAt(0), 7);
}

TEST_F(DatabaseResultRowTest, IndexGetters) {
    EXPECT_EQ(row.getTextAt(1), "Ada");
    EXPECT_EQ(row.getTypeAt(2), DatabaseResultValue::Double);
    EXPECT_TRUE(row.isNullAt(3));
    EXPECT_FALSE(row.isNullAt(1));

    // Starts from an empty log so that the check below covers just the two NULL reads. By name,
    // getInt("gone") does warn.
    log.clear();
    EXPECT_EQ(row.getIntAt(3), 0); // NULL reads as 0 by index, silently
    EXPECT_EQ(row.getTextAt(3), "");
    EXPECT_TRUE(log.all().empty());

    EXPECT_EQ(row.getTextAt(0), "");
    EXPECT_TRUE(log.has("Value type is not TEXT for index: 0"));
    EXPECT_EQ(row.getIntAt(1), 0);
    EXPECT_TRUE(log.has("Value type is not INT for index: 1"));
}

TEST_F(DatabaseResultRowTest, IndexOutsideTheRowIsRefused) {
    // 5 is the first index past the five columns, -1 lies below the range and 1000 far above it.
    for (const int index : {5, -1, 1000}) {
        SCOPED_TRACE(index);
        const std::string warning = "Index out of range: " + std::to_string(index);
        log.clear();
        EXPECT_EQ(row.getTextAt(index), "");
        // The log is cleared once per index, so the count grows from 1 to 2 with the second
        // getter, and the total must still be 2 after the type and null tests.
        EXPECT_EQ(log.count(warning), 1u);
        EXPECT_EQ(row.getIntAt(index), 0);
        EXPECT_EQ(log.count(warning), 2u);
        // An index beyond the row answers TEXT, never NULL, and quietly.
        EXPECT_EQ(row.getTypeAt(index), DatabaseResultValue::Text);
        EXPECT_FALSE(row.isNullAt(index));
        EXPECT_EQ(log.all().size(), 2u);
    }
}

TEST_F(DatabaseResultRowTest, CopiesAndMovesKeepTheColumns) {
    const DatabaseResultRow copy(row);
    EXPECT_EQ(copy.columns.size(), row.columns.size());
    EXPECT_EQ(copy.getText("name"), "Ada");
    // findValue hands out a reference even for an absent name. The two addresses must differ,
    // since a copy that referred into the original row could outlive what it points to.
    EXPECT_NE(&copy.findValue("absent"), &row.findValue("absent"));
    EXPECT_EQ(copy.findValue("absent").type, DatabaseResultValue::Null);

    DatabaseResultRow assigned;
    assigned = copy;
    EXPECT_EQ(assigned.getInt("id"), 7);
    // Only the new row is read after the move; the moved-from row is left alone.
    const DatabaseResultRow moved(std::move(assigned));
    EXPECT_EQ(moved.getDouble("score"), 2.5);
    EXPECT_EQ(moved.findValue("absent").type, DatabaseResultValue::Null);
}

// With no row at all the readers return their defaults without a warning, whereas getInt and
// getDouble on a row that lacks the column do log one.
TEST_F(DatabaseResultRowTest, FirstRowReadersOfAnEmptyResultAreQuiet) {
    const DatabaseResult empty;
    EXPECT_EQ(getFirstRowText(empty, "x"), "");
    EXPECT_EQ(getFirstRowTextAt(empty, 0), "");
    EXPECT_EQ(getFirstRowInt(empty, "x"), 0);
    EXPECT_EQ(getFirstRowIntAt(empty, 0), 0);
    EXPECT_EQ(getFirstRowDouble(empty, "x"), 0.0);
    EXPECT_EQ(getFirstRowType(empty, "x"), DatabaseResultValue::Null);
    EXPECT_TRUE(isFirstRowNull(empty, "x"));
    printDatabaseResult(empty);
    EXPECT_TRUE(log.all().empty());
}

TEST_F(DatabaseResultRowTest, FirstRowReadersReadOnlyTheFirstRow) {
    DatabaseResultRow second;
    second.addText("name", "Bob");
    // The second row repeats "name" with another value, so a reader that took the last row would
    // return "Bob".
    const DatabaseResult result{row, second};
    EXPECT_EQ(getFirstRowText(result, "name"), "Ada");
    EXPECT_EQ(getFirstRowTextAt(result, 1), "Ada");
    EXPECT_EQ(getFirstRowInt(result, "id"), 7);
    EXPECT_EQ(getFirstRowIntAt(result, 0), 7);
    EXPECT_EQ(getFirstRowDouble(result, "score"), 2.5);
    EXPECT_EQ(getFirstRowType(result, "name"), DatabaseResultValue::Text);
    EXPECT_TRUE(isFirstRowNull(result, "gone"));
    EXPECT_FALSE(isFirstRowNull(result, "name"));
}

TEST_F(DatabaseResultRowTest, PrintingLogsEveryColumnByItsType) {
    printDatabaseResult(DatabaseResult{row});
    EXPECT_TRUE(log.has("printDatabaseResult -->"));
    EXPECT_TRUE(log.has("Fieldname = id, value = 7"));
    EXPECT_TRUE(log.has("Fieldname = name, value = 'Ada'"));
    // A DOUBLE is printed with six decimals, so 2.5 becomes 2.500000.
    EXPECT_TRUE(log.has("Fieldname = score, value = 2.500000"));
    EXPECT_TRUE(log.has("Fieldname = gone, NULL"));
    // Printing goes by name, so the repeated name shows the first column's value twice.
    EXPECT_EQ(log.count("Fieldname = id, value = 7"), 2u);
    EXPECT_TRUE(log.has("printDatabaseResult <--"));
}

TEST(DatabaseValueTest, ConstructorsSetTheKindAndOnlyItsField) {
    const DatabaseValue none;
    EXPECT_EQ(none.kind, DatabaseValue::Null);
    const DatabaseValue small(-1);
    EXPECT_EQ(small.kind, DatabaseValue::Int64);
    EXPECT_EQ(small.integer, -1);
    // 2^40 needs more than 32 bits; cut down to 32 it would become 0.
    const DatabaseValue large(int64_t{1} << 40);
    EXPECT_EQ(large.integer, int64_t{1} << 40);
    const DatabaseValue real(0.25);
    EXPECT_EQ(real.kind, DatabaseValue::Double);
    EXPECT_EQ(real.real, 0.25);
    // Fields that do not belong to the kind stay at zero or empty, here and for text and blob
    // below.
    EXPECT_EQ(real.integer, 0);
    const DatabaseValue text(std::string("abc"));
    EXPECT_EQ(text.kind, DatabaseValue::Text);
    EXPECT_EQ(text.text, "abc");
    EXPECT_EQ(text.real, 0.0);
    const DatabaseValue blob(std::vector<unsigned char>{1, 2});
    EXPECT_EQ(blob.kind, DatabaseValue::Blob);
    EXPECT_EQ(blob.blob.size(), 2u);
    EXPECT_TRUE(blob.text.empty());
}

// Every spelling of an integer is a 64-bit integer, on platforms where int64_t is long as well
// as where it is long long.
TEST(DatabaseValueTest, EveryIntegerTypeIsA64BitInteger) {
    // If int64_t and double were the only numeric choices, an argument such as 7u would convert
    // equally well to both and the call would be ambiguous.
    const DatabaseValue values[] = {DatabaseValue(-2LL), DatabaseValue(7u), DatabaseValue(uint64_t{1} << 40),
                                    DatabaseValue(short{-3})};
    const int64_t expected[] = {-2, 7, int64_t{1} << 40, -3};
    for (size_t i = 0; i < std::size(values); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(values[i].kind, DatabaseValue::Int64);
        EXPECT_EQ(values[i].integer, expected[i]);
    }
    const DatabaseResultValue fromInt(5);
    EXPECT_EQ(fromInt.type, DatabaseResultValue::Int);
    EXPECT_EQ(fromInt.integer, 5);
    DatabaseResultRow row;
    row.add("count", -9LL);
    EXPECT_EQ(row.getInt("count"), -9);
}

} // namespace
} // namespace vantorel
