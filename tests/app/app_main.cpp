// The window's tests run in a QApplication; listing the tests (which the
// build does, without a display) needs none. Settings go to a scratch
// folder of their own, whoever runs the tests.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <memory>

int main(int argc, char** argv) {
    bool listing = false;
    for (int i = 1; i < argc; ++i) listing |= std::strcmp(argv[i], "--gtest_list_tests") == 0;
    QTemporaryDir config;
    setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    std::unique_ptr<QApplication> app;
    if (!listing) app = std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setOrganizationName("Mevix");
    QCoreApplication::setApplicationName("Mevix");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
