// Work cut into numbered blocks, done on several threads and handed on in
// number order: blocks are filled in turn (`fill`), worked (`work`), and
// taken by the calling thread strictly in the order they were filled
// (`take`). At most `window` blocks are in flight at once, each in a slot of
// its own that is reused only once it has been taken, so memory stays flat
// however many blocks there are.
//
// Filling is done by one thread at a time, so it stays in order (reading
// the input), and taking stays on the calling thread (writing the output).
// `fill` must touch nothing that `take` touches, and `work` nothing but its
// block, what the workers share read-only, and what the worker index alone
// owns.
//
// Two layouts. With many threads, a filling thread of its own and the
// workers run beside the calling thread, which only takes; the workers run
// a few nice steps below the two ends, so that when there are more threads
// than processors the ends, on which every block waits, get a processor
// first. With few (`taker_works`), there is no filling thread: whichever
// thread looks for work while few blocks wait fills the next one, and the
// calling thread fills and works blocks too whenever the next block is not
// yet done, so that every processor converts and no thread waits for
// another's processor (with two processors the run has two threads, at
// the same priority).
//
// A block's failure is carried inside it: an exception that `work` lets out
// is kept with the block and raised again from the calling thread when that
// block's turn comes, after every block before it has been taken and before
// any after it. One that `fill` lets out ends the filling and is raised in
// the same way, in the place of the block it was filling. `take` returning
// false, or raising, stops the run: no block is filled after it, the workers
// finish or drop what they hold, and run_in_order returns (or raises) once
// every thread has ended.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/platform.h"

// How the threads of a run share the work.
struct PipelineLayout {
  size_t workers = 1;        // threads beside the calling one
  size_t window = 1;         // blocks in flight at most
  bool taker_works = false;  // the calling thread fills and works too
};

namespace ordered_pipeline_detail {

enum class SlotState { free, queued, done };

template <typename Block>
struct Slot {
  Block block{};
  SlotState state = SlotState::free;
  std::exception_ptr failure;
};

template <typename Block>
struct Shared {
  Shared(size_t window, size_t fill_ahead) : slots(window), queue_low(fill_ahead) {}
  std::mutex mutex;
  std::condition_variable worker_wake;  // a block was queued (or a slot freed), or the run stops
  std::condition_variable filler_wake;  // a slot was freed, or the run stops
  std::condition_variable taker_wake;   // a block was done or queued, or the filling ended
  std::deque<size_t> queue;             // slots to work on, in fill order
  std::vector<Slot<Block>> slots;
  // Fewer blocks than this waiting to be worked: the next may be filled.
  size_t queue_low;
  bool stopping = false;
  bool filling = false;  // a thread is filling block `filled`
  bool filling_ended = false;
  size_t filled = 0;                // blocks filled so far
  std::exception_ptr fill_failure;  // in the place of block `filled`

  // With the mutex held.
  bool can_fill() const {
    return !stopping && !filling && !filling_ended && queue.size() < queue_low &&
           slots[filled % slots.size()].state == SlotState::free;
  }
};

// Fills block `filled` into its free slot, the mutex held on entry and on
// return but not while `fill` runs.
template <typename Block, typename Fill>
void fill_one(Shared<Block>& shared, std::unique_lock<std::mutex>& lock, Fill& fill) {
  const size_t index = shared.filled % shared.slots.size();
  Slot<Block>& slot = shared.slots[index];
  shared.filling = true;
  lock.unlock();
  bool filled = false;
  std::exception_ptr failure;
  try {
    filled = fill(slot.block);
  } catch (...) {
    failure = std::current_exception();
  }
  lock.lock();
  shared.filling = false;
  if (filled) {
    slot.state = SlotState::queued;
    slot.failure = nullptr;
    shared.queue.push_back(index);
    ++shared.filled;
    shared.worker_wake.notify_one();
  } else {
    shared.fill_failure = failure;
    shared.filling_ended = true;
  }
  shared.taker_wake.notify_one();
}

// Works the first block of the queue, the mutex held on entry and on
// return but not while `work` runs.
template <typename Block, typename Work>
void work_one(Shared<Block>& shared, std::unique_lock<std::mutex>& lock, Work& work,
              size_t worker) {
  const size_t index = shared.queue.front();
  shared.queue.pop_front();
  // Another sleeping worker may take the next one.
  if (!shared.queue.empty()) shared.worker_wake.notify_one();
  Slot<Block>& slot = shared.slots[index];
  lock.unlock();
  try {
    work(slot.block, worker);
  } catch (...) {
    slot.failure = std::current_exception();
  }
  lock.lock();
  slot.state = SlotState::done;
  shared.taker_wake.notify_one();
}

// Lowers the calling thread's priority a few steps (see above); where it
// cannot be lowered it runs as it is.
inline void lower_thread_priority() { platform::lower_this_thread_priority(); }

}  // namespace ordered_pipeline_detail

// `fill(Block&)` returns false when there is no further block (the block is
// then unused); `work(Block&, size_t worker)` runs on worker `worker`
// (0..workers-1, and `workers` on the calling thread when it works too);
// `take(Block&)` returns false to stop. Blocks are reused: `fill` gets a
// block as the last `take` of its slot left it.
template <typename Block, typename Fill, typename Work, typename Take>
void run_in_order(PipelineLayout layout, Fill&& fill, Work&& work, Take&& take) {
  using namespace ordered_pipeline_detail;
  if (layout.workers == 0 && !layout.taker_works) layout.workers = 1;
  const size_t window = std::max<size_t>(layout.window, 1);
  const bool taker_works = layout.taker_works;
  // Without a filling thread, a block is filled ahead for each thread that
  // works; a filling thread fills as far as the window lets it.
  Shared<Block> shared(window, taker_works ? layout.workers + 1 : window);

  auto worker_loop = [&](size_t worker) {
    if (!taker_works) lower_thread_priority();
    std::unique_lock<std::mutex> lock(shared.mutex);
    while (!shared.stopping) {
      if (taker_works && shared.can_fill()) {
        fill_one(shared, lock, fill);
      } else if (!shared.queue.empty()) {
        work_one(shared, lock, work, worker);
      } else {
        shared.worker_wake.wait(lock);
      }
    }
  };

  // Fills block after block into its slot once the block before it there
  // has been taken, until `fill` has no more or the run stops.
  auto filler_loop = [&] {
    std::unique_lock<std::mutex> lock(shared.mutex);
    while (!shared.stopping && !shared.filling_ended) {
      if (shared.can_fill()) {
        fill_one(shared, lock, fill);
      } else {
        shared.filler_wake.wait(lock);
      }
    }
  };

  std::vector<std::thread> threads;
  auto stop_threads = [&] {
    {
      std::lock_guard<std::mutex> lock(shared.mutex);
      shared.stopping = true;
    }
    shared.worker_wake.notify_all();
    shared.filler_wake.notify_all();
    for (std::thread& thread : threads) thread.join();
  };

  try {
    threads.reserve(layout.workers + 1);
    for (size_t worker = 0; worker < layout.workers; ++worker) {
      threads.emplace_back(worker_loop, worker);
    }
    if (!taker_works) threads.emplace_back(filler_loop);
    for (size_t next_take = 0;; ++next_take) {
      Slot<Block>& slot = shared.slots[next_take % window];
      {
        std::unique_lock<std::mutex> lock(shared.mutex);
        // The slot holds block next_take once it is filled: the block
        // window places before it has been taken already.
        bool every_block_taken = false;
        for (;;) {
          if (shared.filled > next_take && slot.state == SlotState::done) break;
          if (shared.filling_ended && shared.filled == next_take) {
            every_block_taken = true;
            break;
          }
          if (taker_works && shared.can_fill()) {
            fill_one(shared, lock, fill);
          } else if (taker_works && !shared.queue.empty()) {
            work_one(shared, lock, work, layout.workers);
          } else {
            shared.taker_wake.wait(lock);
          }
        }
        if (every_block_taken) {
          if (shared.fill_failure) std::rethrow_exception(shared.fill_failure);
          break;
        }
      }
      if (slot.failure) std::rethrow_exception(slot.failure);
      if (!take(slot.block)) break;
      {
        std::lock_guard<std::mutex> lock(shared.mutex);
        slot.state = SlotState::free;
      }
      // The next block may be filled into it.
      if (taker_works) {
        shared.worker_wake.notify_one();
      } else {
        shared.filler_wake.notify_one();
      }
    }
  } catch (...) {
    stop_threads();
    throw;
  }
  stop_threads();
}
