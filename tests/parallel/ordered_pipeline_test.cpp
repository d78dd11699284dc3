#include "parallel/ordered_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

struct NumberBlock {
  int number = -1;
  int square = 0;
  int worker = -1;
};

// Blocks 0..count-1; block n is worked into n * n, the later blocks sooner
// than the earlier ones, so they finish out of order.
struct Counting {
  explicit Counting(int blocks) : count(blocks) {}
  int count;
  std::vector<int> taken;
  std::set<int> workers_seen;
  int next = 0;
  std::atomic<int> in_flight{0};
  std::atomic<int> most_in_flight{0};

  bool fill(NumberBlock& block) {
    if (next == count) return false;
    block.number = next++;
    const int now = ++in_flight;
    for (int most = most_in_flight;
         now > most && !most_in_flight.compare_exchange_weak(most, now);) {
    }
    return true;
  }
  void work(NumberBlock& block, size_t worker) {
    std::this_thread::sleep_for(std::chrono::microseconds(50 * ((count - block.number) % 4)));
    block.square = block.number * block.number;
    block.worker = static_cast<int>(worker);
  }
  bool take(NumberBlock& block) {
    --in_flight;
    taken.push_back(block.square);
    workers_seen.insert(block.worker);
    return true;
  }
};

void run(Counting& r, PipelineLayout layout) {
  run_in_order<NumberBlock>(
      layout, [&](NumberBlock& b) { return r.fill(b); },
      [&](NumberBlock& b, size_t w) { r.work(b, w); }, [&](NumberBlock& b) { return r.take(b); });
}

}  // namespace

// The calling thread working too, with no worker beside it or some.
TEST(OrderedPipeline, TakesEveryBlockInOrderWithABoundedWindow) {
  for (bool taker_works : {false, true}) {
    for (size_t workers : {0, 1, 2, 5}) {
      for (size_t window : {1, 3, 8}) {
        Counting r(200);
        run(r, {workers, window, taker_works});
        ASSERT_EQ(r.taken.size(), 200u) << taker_works << ' ' << workers << ' ' << window;
        for (int n = 0; n < 200; ++n) ASSERT_EQ(r.taken[n], n * n);
        EXPECT_LE(r.most_in_flight.load(), static_cast<int>(window));
        const size_t working = taker_works ? workers + 1 : std::max<size_t>(workers, 1);
        for (int worker : r.workers_seen) EXPECT_LT(worker, static_cast<int>(working));
        // Alone, the calling thread does every block under its own index.
        if (taker_works && workers == 0) {
          EXPECT_EQ(r.workers_seen, std::set<int>{0});
        }
      }
    }
  }
  Counting none(0);
  run(none, {3, 4, false});
  EXPECT_TRUE(none.taken.empty());
  run(none, {1, 4, true});
  EXPECT_TRUE(none.taken.empty());
}

// A failure in block 7 comes out after blocks 0 to 6 are taken, and nothing
// after it is taken; the same when filling block 7 fails.
TEST(OrderedPipeline, AFailureComesOutInItsBlocksTurn) {
  for (bool in_fill : {false, true}) {
    for (bool taker_works : {false, true}) {
      Counting r(100);
      EXPECT_THROW(run_in_order<NumberBlock>(
                       {taker_works ? 1u : 4u, 6, taker_works},
                       [&](NumberBlock& b) {
                         if (in_fill && r.next == 7) throw std::runtime_error("read");
                         return r.fill(b);
                       },
                       [&](NumberBlock& b, size_t w) {
                         r.work(b, w);
                         if (!in_fill && b.number == 7) throw std::runtime_error("work");
                       },
                       [&](NumberBlock& b) { return r.take(b); }),
                   std::runtime_error);
      ASSERT_EQ(r.taken.size(), 7u) << in_fill << ' ' << taker_works;
      for (int n = 0; n < 7; ++n) EXPECT_EQ(r.taken[n], n * n);
    }
  }
}

TEST(OrderedPipeline, TakeCanStopTheRun) {
  for (bool taker_works : {false, true}) {
    Counting r(1000);
    int taken = 0;
    run_in_order<NumberBlock>(
        {3, 4, taker_works}, [&](NumberBlock& b) { return r.fill(b); },
        [&](NumberBlock& b, size_t w) { r.work(b, w); },
        [&](NumberBlock&) { return ++taken < 10; });
    EXPECT_EQ(taken, 10);
    EXPECT_LE(r.next, 10 + 4);  // nothing filled beyond the window after the stop
  }
}
