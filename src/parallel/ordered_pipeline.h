// Work cut into numbered blocks, done on several threads and handed on in
// number order: a filling thread fills each block in turn (`fill`), worker
// threads do it (`work`), and the calling thread takes the done blocks
// strictly in the order they were filled (`take`). At most `window` blocks
// are in flight at once, each in a slot of its own that is reused only once
// it has been taken, so memory stays flat however many blocks there are.
//
// Filling and taking each stay on one thread of their own, so everything
// that must happen in order (reading the input on the one, writing the
// output on the other) stays in order, and the two ends, which every block
// waits for, run beside each other. `fill` must touch nothing that `take`
// touches, and `work` nothing but its block, what the workers share
// read-only, and what the worker index alone owns.
//
// A block's failure is carried inside it: an exception that `work` lets out
// is kept with the block and raised again from the calling thread when that
// block's turn comes, after every block before it has been taken and before
// any after it. One that `fill` lets out ends the filling and is raised in
// the same way, in the place of the block it was filling. `take` returning
// false, or raising, stops the run: no block is filled after it, the workers
// finish or drop what they hold, and run_in_order returns (or raises) once
// every thread has ended.
//
// The workers run at a lower priority than the two ends: when there are
// more threads than processors, the ends, on which every block waits, get
// a processor first.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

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
  explicit Shared(size_t window) : slots(window) {}
  std::mutex mutex;
  std::condition_variable work_ready;  // a block was queued, or the run stops
  std::condition_variable block_done;  // a block was done, or the filling ended
  std::condition_variable slot_free;   // a block was taken, or the run stops
  std::deque<size_t> queue;            // slots to work on, in fill order
  std::vector<Slot<Block>> slots;
  bool stopping = false;
  bool filling_ended = false;
  size_t filled = 0;                // blocks filled so far
  std::exception_ptr fill_failure;  // in the place of block `filled`
};

// Lowers the calling thread's priority a few steps (see above); where it
// cannot be lowered it runs as it is.
inline void lower_thread_priority() {
  const id_t thread = static_cast<id_t>(::gettid());
  errno = 0;
  const int now = ::getpriority(PRIO_PROCESS, thread);
  if (errno == 0 && now < 19) (void)::setpriority(PRIO_PROCESS, thread, std::min(now + 5, 19));
}

}  // namespace ordered_pipeline_detail

// `fill(Block&)` returns false when there is no further block (the block is
// then unused); `work(Block&, size_t worker)` runs on worker `worker`
// (0..workers-1); `take(Block&)` returns false to stop. Blocks are reused:
// `fill` gets a block as the last `take` of its slot left it.
template <typename Block, typename Fill, typename Work, typename Take>
void run_in_order(size_t workers, size_t window, Fill&& fill, Work&& work, Take&& take) {
  using namespace ordered_pipeline_detail;
  if (workers == 0) workers = 1;
  if (window == 0) window = 1;
  Shared<Block> shared(window);

  auto worker_loop = [&](size_t worker) {
    lower_thread_priority();
    std::unique_lock<std::mutex> lock(shared.mutex);
    for (;;) {
      shared.work_ready.wait(lock, [&] { return shared.stopping || !shared.queue.empty(); });
      if (shared.stopping) return;
      const size_t index = shared.queue.front();
      shared.queue.pop_front();
      Slot<Block>& slot = shared.slots[index];
      lock.unlock();
      try {
        work(slot.block, worker);
      } catch (...) {
        slot.failure = std::current_exception();
      }
      lock.lock();
      slot.state = SlotState::done;
      shared.block_done.notify_all();
    }
  };

  // Fills block after block into its slot once the block before it there
  // has been taken, until `fill` has no more or the run stops.
  auto fill_loop = [&] {
    std::unique_lock<std::mutex> lock(shared.mutex);
    for (;;) {
      Slot<Block>& slot = shared.slots[shared.filled % window];
      shared.slot_free.wait(lock, [&] { return shared.stopping || slot.state == SlotState::free; });
      if (shared.stopping) break;
      lock.unlock();
      bool filled = false;
      std::exception_ptr failure;
      try {
        filled = fill(slot.block);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      if (!filled) {
        shared.fill_failure = failure;
        break;
      }
      slot.state = SlotState::queued;
      slot.failure = nullptr;
      shared.queue.push_back(shared.filled % window);
      ++shared.filled;
      shared.work_ready.notify_one();
    }
    shared.filling_ended = true;
    shared.block_done.notify_all();
  };

  std::vector<std::thread> threads;
  auto stop_threads = [&] {
    {
      std::lock_guard<std::mutex> lock(shared.mutex);
      shared.stopping = true;
    }
    shared.work_ready.notify_all();
    shared.slot_free.notify_all();
    for (std::thread& thread : threads) thread.join();
  };

  try {
    threads.reserve(workers + 1);
    for (size_t worker = 0; worker < workers; ++worker) threads.emplace_back(worker_loop, worker);
    threads.emplace_back(fill_loop);

    for (size_t next_take = 0;; ++next_take) {
      Slot<Block>& slot = shared.slots[next_take % window];
      {
        std::unique_lock<std::mutex> lock(shared.mutex);
        // The slot holds block next_take once it is filled: the block
        // window places before it has been taken already.
        shared.block_done.wait(lock, [&] {
          return (shared.filled > next_take && slot.state == SlotState::done) ||
                 (shared.filling_ended && shared.filled == next_take);
        });
        if (shared.filled == next_take) {  // every block taken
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
      shared.slot_free.notify_one();
    }
  } catch (...) {
    stop_threads();
    throw;
  }
  stop_threads();
}
