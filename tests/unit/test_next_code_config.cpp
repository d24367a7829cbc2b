// The next-code configuration record (supervisor.set_next_code_file): one
// supervisor-heap block holding the record, the file name and the working directory;
// options get the newly-set bit; an empty name without options only clears.
#include <gtest/gtest.h>
#include <string.h>

#include "supervisor/shared/main.h"

namespace {

const char *after_record(const supervisor_next_code_info_t *info) {
    return reinterpret_cast<const char *>(info) + sizeof(supervisor_next_code_info_t);
}

TEST(NextCodeConfiguration, OneBlockWithBothStrings) {
    size_t needed = 1;
    ASSERT_TRUE(supervisor_set_next_code_file("other.py", "/lib", SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_SUCCESS, &needed));
    EXPECT_EQ(needed, 0u);
    supervisor_next_code_info_t *info = next_code_configuration;
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->options, SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_SUCCESS | SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET);
    EXPECT_STREQ(info->filename, "other.py");
    EXPECT_EQ(info->filename, after_record(info));
    EXPECT_STREQ(info->working_directory, "/lib");
    EXPECT_EQ(info->working_directory, after_record(info) + strlen("other.py") + 1);

    // A new call replaces it; without a directory there is none.
    ASSERT_TRUE(supervisor_set_next_code_file("x.py", nullptr, 0, &needed));
    ASSERT_NE(next_code_configuration, nullptr);
    EXPECT_EQ(next_code_configuration->working_directory, nullptr);
    EXPECT_EQ(next_code_configuration->options, SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET);

    // No file and no options: cleared.
    ASSERT_TRUE(supervisor_set_next_code_file(nullptr, nullptr, 0, &needed));
    EXPECT_EQ(next_code_configuration, nullptr);
    ASSERT_TRUE(supervisor_set_next_code_file("", nullptr, 0, &needed));
    EXPECT_EQ(next_code_configuration, nullptr);

    // Options alone keep a record with an empty name (reload without a file).
    ASSERT_TRUE(supervisor_set_next_code_file(nullptr, nullptr, SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_ERROR, &needed));
    ASSERT_NE(next_code_configuration, nullptr);
    EXPECT_STREQ(next_code_configuration->filename, "");
    ASSERT_TRUE(supervisor_set_next_code_file(nullptr, nullptr, 0, &needed));
}

TEST(NextCodeConfiguration, NoTracebackBeforeAnyProgram) {
    EXPECT_EQ(supervisor_get_previous_traceback_text(), nullptr);
}

}  // namespace
