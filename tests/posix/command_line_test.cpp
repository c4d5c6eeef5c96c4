#include "app/posix/command_line.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(ProtectStandardStreamsTest, KeepsClosedDescriptorsAndDeadPipesHarmless) {
  EXPECT_EXIT(
      {
        close(STDOUT_FILENO);
        ProtectStandardStreams();
        const bool stdoutOpen = fcntl(STDOUT_FILENO, F_GETFD) != -1;
        const bool stdoutStillFails = write(STDOUT_FILENO, "x", 1) == -1 && errno == EBADF;
        const int file = open("/dev/null", O_RDONLY);
        int pipeEnds[2];
        const bool piped = pipe(pipeEnds) == 0;
        close(pipeEnds[0]);
        const bool writeFails = write(pipeEnds[1], "x", 1) == -1 && errno == EPIPE;
        _exit(stdoutOpen && stdoutStillFails && file > STDERR_FILENO && piped && writeFails ? 0
                                                                                    : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
