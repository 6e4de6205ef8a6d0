// A small generated demo company, shared by every test of a program: the data folder is
// set for the whole run so the service object finds "SDTest60" as it would in use.
#pragma once

#include "DemoCompany.h"
#include "core_test_support.h"

#include <gtest/gtest.h>
#include <memory>

namespace companytest {

inline constexpr std::int64_t kEntries = 3000;

class DemoCompanyEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        dir_ = std::make_unique<coretest::TempDir>();
        env_ = std::make_unique<coretest::ScopedEnv>("STEWARD_COMPANY_DIR", dir_->Path().string());
        lang_ = std::make_unique<coretest::ScopedEnv>("LC_ALL", "zh_CN.UTF-8");
        TDemoOptions options;
        options.entries = kEntries;
        file_ = GenerateDemoCompany(dir_->Path(), options).file;
    }
    void TearDown() override {
        lang_.reset();
        env_.reset();
        dir_.reset();
    }
    static const std::filesystem::path& File() { return file_; }

private:
    std::unique_ptr<coretest::TempDir> dir_;
    std::unique_ptr<coretest::ScopedEnv> env_;
    std::unique_ptr<coretest::ScopedEnv> lang_;
    static inline std::filesystem::path file_;
};

} // namespace companytest
