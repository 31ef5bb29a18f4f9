// WorkerThread: the background jobs of the setup window take their work's
// exception through Join, and no thread outlives its owner.
#include <gtest/gtest.h>

#include <atomic>

#include "base/exception.h"
#include "base/worker_thread.h"

namespace kelvo {
namespace {

TEST(WorkerThreadTest, JoinRaisesWhatTheTaskRaised) {
  WorkerThread thread([] { throw Exception("the task's error"); });
  try {
    thread.Join();
    ADD_FAILURE() << "no error";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), "the task's error");
  }
}

TEST(WorkerThreadTest, OwnerWaitsForTheTaskWithoutJoin) {
  std::atomic<int> steps{0};
  {
    WorkerThread thread([&steps] {
      for (int i = 0; i < 1000000; ++i) steps.fetch_add(1, std::memory_order_relaxed);
    });
  }
  EXPECT_EQ(steps.load(), 1000000);
}

}  // namespace
}  // namespace kelvo
