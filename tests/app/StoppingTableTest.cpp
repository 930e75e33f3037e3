// The stop of the tables whose rows start the program: a fault that fails every row must cost a few
// program starts, not one a row (a broken report format once ran through every key for six minutes).

#include "tests/app/HeadlessRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vl
{
namespace
{

using ::testing::HasSubstr;

struct Failure
{
    std::string message;
    bool fatal = false;
};

/** Runs what, catching the failures it reports rather than failing this test. */
std::vector<Failure> failuresOf (const std::function<void()>& what)
{
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter catcher (::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                                                            &results);
        what();
    }
    std::vector<Failure> failures;
    for (int i = 0; i < results.size(); ++i)
        if (results.GetTestPartResult (i).failed())
            failures.push_back ({ results.GetTestPartResult (i).message(), results.GetTestPartResult (i).fatally_failed() });
    return failures;
}

TEST (StoppingTable, StopsOnceThreeRowsFailedAndSaysHowManyWereNotRun)
{
    std::vector<int> ran;
    std::vector<bool> passed;
    bool stopped = false;
    const auto failures = failuresOf ([&]
    {
        test::StoppingTable table;
        for (int i = 0; i < 10; ++i)
            passed.push_back (table.row ([&] {
                ran.push_back (i);
                EXPECT_NE (i % 3, 0) << "row " << i;  // rows 0, 3, 6 and 9 fail
            }));
        stopped = table.stopped();
        table.leaveOut (5);  // rows the test no longer offers, such as the rest of a group
    });

    EXPECT_EQ (ran, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6 }));
    EXPECT_EQ (passed, (std::vector<bool> { false, true, true, false, true, true, false, false, false, false }));
    EXPECT_TRUE (stopped);
    ASSERT_EQ (failures.size(), 4u);
    EXPECT_THAT (failures[0].message, HasSubstr ("row 0"));
    EXPECT_THAT (failures[1].message, HasSubstr ("row 3"));
    EXPECT_THAT (failures[2].message, HasSubstr ("row 6"));
    EXPECT_THAT (failures[3].message, HasSubstr ("the table stopped after 3 failed rows: 8 rows were not run"));
}

TEST (StoppingTable, AFailedAssertionEndsItsRowAndATableThatRunsWholeSaysNothing)
{
    int afterTheAssertion = 0;
    bool first = true, second = false, stopped = true;
    const auto failures = failuresOf ([&]
    {
        test::StoppingTable table;
        first = table.row ([&] {
            ASSERT_EQ (1, 2) << "an assertion";
            ++afterTheAssertion;
        });
        second = table.row ([] {});
        stopped = table.stopped();
    });

    EXPECT_FALSE (first);
    EXPECT_TRUE (second);
    EXPECT_FALSE (stopped);
    EXPECT_EQ (afterTheAssertion, 0);
    ASSERT_EQ (failures.size(), 1u);
    EXPECT_TRUE (failures[0].fatal);
    EXPECT_THAT (failures[0].message, HasSubstr ("an assertion"));
}

} // namespace
} // namespace vl
