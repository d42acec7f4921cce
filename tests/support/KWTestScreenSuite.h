#pragma once
// A test suite that captures a private X server showing the test picture (KWTestScreenPattern):
// the server starts once for the suite, in the suite's SetUpTestSuite through startScreen; each
// test skips where Xvfb is not installed and fails where the server or its picture is not up.

#include "support/KWTestXServer.h"

#include <gtest/gtest.h>

#include <QtCore/QRect>
#include <QtCore/QSize>

#include <memory>

namespace velmora::test {

class KWTestScreenSuite : public ::testing::Test {
protected:
    // countSquare: where the picture shows its count, in screen pixels.
    static void startScreen(const QSize &screen, const QRect &countSquare)
    {
        if (!KWTestXServer::available())
            return;
        s_server = std::make_unique<KWTestXServer>(screen);
        if (s_server->isRunning())
            s_pattern = std::make_unique<KWTestScreenPattern>(s_server->display(), screen, countSquare);
    }

    static void TearDownTestSuite()
    {
        s_pattern.reset();
        s_server.reset();
    }

    // A suite's own SetUp calls this first and returns when the test is skipped or has failed.
    void SetUp() override
    {
        if (!KWTestXServer::available())
            GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(s_server && s_server->isRunning()) << "Xvfb did not start";
        ASSERT_TRUE(s_pattern->isShowing()) << "the test picture is not on the screen";
    }

    bool screenReady() const { return !IsSkipped() && !HasFatalFailure(); }

    static inline std::unique_ptr<KWTestXServer> s_server;
    static inline std::unique_ptr<KWTestScreenPattern> s_pattern;
};

} // namespace velmora::test
