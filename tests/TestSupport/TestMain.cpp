// Every test executable runs inside a QCoreApplication, so code that needs
// an event loop, timers or queued signals works as in the program.
#include <QtCore/QCoreApplication>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
