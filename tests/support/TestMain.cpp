// The one main() of every test executable: a QApplication on the offscreen
// platform (window tests need it), then GoogleTest.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
    // A filter that matches nothing (a renamed case, a misspelt skippable
    // one) would otherwise pass without having checked anything.
    if (::testing::UnitTest::GetInstance()->test_to_run_count() == 0) {
        std::fprintf(stderr, "No test ran: the filter matches no test of this program.\n");
        return 1;
    }
    return result;
}
