// The drawing tests need a GUI application for their GL context. Listing
// the tests (which the build does, without a display) needs none.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstring>
#include <memory>

#include "tests/render/gl_fixture.h"

int main(int argc, char** argv) {
    bool listing = false;
    for (int i = 1; i < argc; ++i) listing |= std::strcmp(argv[i], "--gtest_list_tests") == 0;
    std::unique_ptr<QGuiApplication> app;
    if (!listing) app = std::make_unique<QGuiApplication>(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (app) mevix::test::GlContext::Release();
    return result;
}
