#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/TestSupport.h"

namespace temp_dir_test {

// A suite's fixture folder is often made once and never destroyed; it must still go when the
// process ends, or every run leaves its fixtures under /tmp. A forked child that exits must
// not take its parent's folders with it.
TEST(TempDirTest, AFolderNeverDestroyedGoesAtTheExitOfTheProcessThatMadeIt) {
    const kytest::TempDir parents;
    std::array<int, 2> pipe{};
    ASSERT_EQ(::pipe(pipe.data()), 0);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipe[0]);
        const auto* kept = new kytest::TempDir; // never destroyed, as the suites' fixtures
        const std::string path = kept->path();
        const bool written = ::write(pipe[1], path.data(), path.size()) == static_cast<ssize_t>(path.size());
        std::exit(written ? 0 : 1);
    }
    ::close(pipe[1]);
    std::string childs;
    std::array<char, 256> buffer{};
    for (ssize_t n; (n = ::read(pipe[0], buffer.data(), buffer.size())) > 0;) {
        childs.append(buffer.data(), static_cast<std::size_t>(n));
    }
    ::close(pipe[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_FALSE(childs.empty());
    EXPECT_FALSE(std::filesystem::exists(childs)) << childs;
    EXPECT_TRUE(std::filesystem::is_directory(parents.path())) << parents.path();
}

} // namespace temp_dir_test
