#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "engine/core/log.h"

namespace testing_support {

// Captures the engine log for the test and resets every static of the engine and framework
// before and after it, so each case starts from a clean world.
class LogFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::shared_ptr<engine::CaptureSink> log_;
};

}  // namespace testing_support
