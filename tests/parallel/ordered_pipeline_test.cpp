#include "parallel/ordered_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <new>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

struct NumberBlock {
  int number = -1;
  int square = 0;
  int worker = -1;
  std::thread::id filled_by;  // the thread that filled the block last
  bool straight = false;      // worked and handed on at once
};

// Blocks 0..count-1; block n is worked into n * n, the later blocks sooner
// than the earlier ones, so they finish out of order.
struct Counting {
  explicit Counting(int blocks) : count(blocks) {}
  int count;
  std::vector<int> taken;
  std::set<int> workers_seen;
  int next = 0;
  int straight = 0;
  std::atomic<int> in_flight{0};
  std::atomic<int> most_in_flight{0};
  std::atomic<int> taking{0};
  std::atomic<bool> slot_changed_thread{false};
  std::atomic<bool> takes_overlapped{false};

  bool fill(NumberBlock& block) {
    if (next == count) return false;
    if (block.filled_by != std::thread::id() && block.filled_by != std::this_thread::get_id()) {
      slot_changed_thread = true;
    }
    block.filled_by = std::this_thread::get_id();
    block.number = next++;
    block.straight = false;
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
    if (++taking != 1) takes_overlapped = true;
    --in_flight;
    taken.push_back(block.square);
    workers_seen.insert(block.worker);
    if (block.straight) ++straight;
    --taking;
    return true;
  }
  bool work_in_turn(NumberBlock& block, size_t worker) {
    work(block, worker);
    block.straight = true;
    return take(block);
  }
};

void run(Counting& r, PipelineLayout layout) {
  run_in_order<NumberBlock>(
      layout, [&](NumberBlock& b) { return r.fill(b); },
      [&](NumberBlock& b, size_t w, const TurnCheck&) { r.work(b, w); },
      [&](NumberBlock& b) { return r.take(b); },
      [&](NumberBlock& b, size_t w) { return r.work_in_turn(b, w); });
}

}  // namespace

// One thread or several, each with one slot or more: every block handed on
// once, in order, one at a time, within the window, each thread filling
// only the slots it filled before.
TEST(OrderedPipeline, TakesEveryBlockInOrderWithABoundedWindow) {
  for (size_t threads : {1, 2, 3, 6}) {
    for (size_t per_thread : {1, 2, 4}) {
      Counting r(200);
      run(r, {threads, per_thread});
      ASSERT_EQ(r.taken.size(), 200u) << threads << ' ' << per_thread;
      for (int n = 0; n < 200; ++n) ASSERT_EQ(r.taken[n], n * n);
      EXPECT_LE(r.most_in_flight.load(), static_cast<int>(threads * per_thread));
      for (int worker : r.workers_seen) EXPECT_LT(worker, static_cast<int>(threads));
      EXPECT_FALSE(r.takes_overlapped);
      EXPECT_FALSE(r.slot_changed_thread);

      // Alone, the calling thread works every block straight, under its
      // own index.
      if (threads == 1) {
        EXPECT_EQ(r.workers_seen, std::set<int>{0});
        EXPECT_EQ(r.straight, 200);
      }
    }
  }
  Counting none(0);
  run(none, {3, 4});
  EXPECT_TRUE(none.taken.empty());
  run(none, {1, 1});
  EXPECT_TRUE(none.taken.empty());
}

// A failure in block 7 comes out after blocks 0 to 6 are taken, and nothing
// after it is taken: whether filling it, working it, or working it straight
// fails (as a lone thread always does), and also when it is a failure to
// find memory.
TEST(OrderedPipeline, AFailureComesOutInItsBlocksTurn) {
  enum class Where { fill, work, work_in_turn };
  for (Where where : {Where::fill, Where::work, Where::work_in_turn}) {
    for (size_t threads : {1, 4}) {
      if (where == Where::work_in_turn && threads > 1) continue;
      for (bool out_of_memory : {false, true}) {
        Counting r(100);
        auto fail = [&] {
          if (out_of_memory) throw std::bad_alloc();
          throw std::runtime_error("block 7");
        };
        auto run_failing = [&] {
          run_in_order<NumberBlock>(
              {threads, 2},
              [&](NumberBlock& b) {
                if (where == Where::fill && r.next == 7) fail();
                return r.fill(b);
              },
              [&](NumberBlock& b, size_t w, const TurnCheck&) {
                r.work(b, w);
                if (where == Where::work && b.number == 7) fail();
              },
              [&](NumberBlock& b) { return r.take(b); },
              [&](NumberBlock& b, size_t w) {
                if (where == Where::work_in_turn && b.number == 7) fail();
                r.work(b, w);
                if (where == Where::work && b.number == 7) fail();
                b.straight = true;
                return r.take(b);
              });
        };
        if (out_of_memory) {
          EXPECT_THROW(run_failing(), std::bad_alloc);
        } else {
          EXPECT_THROW(run_failing(), std::runtime_error);
        }
        ASSERT_EQ(r.taken.size(), 7u) << static_cast<int>(where) << ' ' << threads;
        for (int n = 0; n < 7; ++n) EXPECT_EQ(r.taken[n], n * n);
      }
    }
  }
}

// `take` stopping the run, or failing, stops the filling too; with one
// thread, so does `work_in_turn`.
TEST(OrderedPipeline, TakeCanStopTheRun) {
  for (size_t threads : {1, 3}) {
    for (bool by_failure : {false, true}) {
      Counting r(1000);
      int taken = 0;
      auto take = [&](NumberBlock&) {
        if (++taken < 10) return true;
        if (by_failure) throw std::bad_alloc();
        return false;
      };
      auto run_stopping = [&] {
        run_in_order<NumberBlock>(
            {threads, 2}, [&](NumberBlock& b) { return r.fill(b); },
            [&](NumberBlock& b, size_t w, const TurnCheck&) { r.work(b, w); }, take,
            [&](NumberBlock& b, size_t w) {
              r.work(b, w);
              return take(b);
            });
      };
      if (by_failure) {
        EXPECT_THROW(run_stopping(), std::bad_alloc);
      } else {
        run_stopping();
      }
      EXPECT_EQ(taken, 10);
      // Nothing filled beyond the window after the stop.
      EXPECT_LE(r.next, 10 + static_cast<int>(threads * 2));
    }
  }
}

// Without `work_in_turn`, a block whose turn has come is worked, then taken.
TEST(OrderedPipeline, WorksThenTakesABlockInTurnWhenGivenNoWayOfItsOwn) {
  for (size_t threads : {1, 3}) {
    Counting r(50);
    run_in_order<NumberBlock>(
        {threads, 2}, [&](NumberBlock& b) { return r.fill(b); },
        [&](NumberBlock& b, size_t w, const TurnCheck&) { r.work(b, w); },
        [&](NumberBlock& b) { return r.take(b); });
    ASSERT_EQ(r.taken.size(), 50u);
    for (int n = 0; n < 50; ++n) EXPECT_EQ(r.taken[n], n * n);
  }
}

// Once handing on has stopped the run, no block is handed on, straight or
// held, not even one whose reading was under way then and whose turn has
// come when it is read.
TEST(OrderedPipeline, NothingIsHandedOnAfterTheStop) {
  for (bool by_failure : {false, true}) {
    for (int stop_at : {0, 3, 8}) {
      std::atomic<int> next{0};
      std::atomic<int> handed_after_stop{0};
      std::atomic<bool> stopped{false};
      auto hand_on = [&](NumberBlock& b) {
        if (stopped) ++handed_after_stop;
        if (b.number < stop_at) return true;
        stopped = true;
        if (by_failure) throw std::runtime_error("stop");
        return false;
      };
      auto run_stopping = [&] {
        run_in_order<NumberBlock>(
            {4, 2},
            [&](NumberBlock& b) {
              if (next == 40) return false;
              // Slow reading: another block is being read when the run stops.
              std::this_thread::sleep_for(std::chrono::milliseconds(2));
              b.number = next++;
              return true;
            },
            [&](NumberBlock&, size_t, const TurnCheck&) {}, hand_on,
            [&](NumberBlock& b, size_t) { return hand_on(b); });
      };
      if (by_failure) {
        EXPECT_THROW(run_stopping(), std::runtime_error);
      } else {
        run_stopping();
      }
      EXPECT_EQ(handed_after_stop, 0) << by_failure << ' ' << stop_at;
    }
  }
}

// A thread's done block whose turn comes while the thread works another is
// handed on from within that work, where it calls its TurnCheck, in order,
// without waiting for the other block's end. Here a block's work does not
// end before its thread's block before it has been handed on, which only
// its TurnCheck can do then; block 0 (worked in its turn) ends only once
// some block waits so, so that the case always arises.
TEST(OrderedPipeline, ATurnCheckHandsOnBetweenItems) {
  for (size_t per_thread : {2, 3}) {
    Counting r(60);
    std::map<std::thread::id, int> last_filled;  // fill runs on one thread at a time
    std::vector<int> previous_of(60, -1);        // the block the same thread filled before
    std::atomic<int> taken_count{0};
    std::atomic<int> waiting{0};  // blocks whose work waited for the one before
    thread_local bool in_work = false;
    std::atomic<int> taken_within_work{0};
    // A deadline, so that a TurnCheck that hands nothing on fails the test
    // rather than hangs it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::atomic<bool> gave_up{false};
    auto wait_until = [&](auto&& done, auto&& between) {
      while (!done() && !gave_up) {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        between();
        if (std::chrono::steady_clock::now() > deadline) gave_up = true;
      }
    };
    run_in_order<NumberBlock>(
        {3, per_thread},
        [&](NumberBlock& b) {
          if (!r.fill(b)) return false;
          const auto [last, first_here] = last_filled.try_emplace(std::this_thread::get_id(), -1);
          previous_of[b.number] = last->second;
          last->second = b.number;
          return true;
        },
        [&](NumberBlock& b, size_t w, const TurnCheck& turn_check) {
          in_work = true;
          if (b.number == 0) {
            wait_until([&] { return waiting > 0; }, [] {});
          } else if (taken_count <= previous_of[b.number]) {
            ++waiting;
            wait_until([&] { return taken_count > previous_of[b.number]; }, turn_check);
          }
          in_work = false;
          r.work(b, w);
        },
        [&](NumberBlock& b) {
          if (in_work) ++taken_within_work;
          ++taken_count;
          return r.take(b);
        });
    ASSERT_EQ(r.taken.size(), 60u);
    for (int n = 0; n < 60; ++n) ASSERT_EQ(r.taken[n], n * n);
    EXPECT_FALSE(gave_up) << per_thread;
    EXPECT_GT(taken_within_work, 0) << per_thread;
  }
}
