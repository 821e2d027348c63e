/*
 * Writes twice through a sink onto Linux's /dev/full, where writes fail for lack of space, and
 * checks the kept message and zero count.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "platform/bridge/file_sink.h"

TEST(FileSink, KeepsTheFirstWriteErrorAndDropsTheRest) {
  const int fd = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  platform::FileSink sink(fd, "out.prn");
  const std::uint8_t bytes[3] = {1, 2, 3};
  sink.write(bytes, 3);
  sink.write(bytes, 3);
  ::close(fd);
  EXPECT_TRUE(sink.failed());
  EXPECT_EQ(sink.error(), "cannot write out.prn: No space left on device");
  EXPECT_EQ(sink.written(), 0u);
}
