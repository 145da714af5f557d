// The drawing tests need a GUI application for their GL context.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "tests/render/gl_fixture.h"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    mevix::test::GlContext::Release();
    return result;
}
