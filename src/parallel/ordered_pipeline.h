// Work cut into numbered blocks, done on several threads and handed on in
// number order. Every thread runs the same loop: it fills the next block
// (`fill`, one thread at a time, so the blocks are filled in order), works
// it (`work`), and hands it on (`take`) if its turn has come; otherwise it
// leaves it done and goes on to fill another. Whoever hands a block on
// hands on every done block after it too, in order, so no thread ever only
// waits for another and the text a thread made is mostly handed on from
// its own cache. A block whose turn has come before its work begins (the
// one of a run with one thread, always) is worked and handed on at once
// (`work_in_turn`), with nothing held between the two.
//
// At most `window` blocks are in flight at once, each in a slot of its own
// that is reused only once it has been taken, so memory stays flat however
// many blocks there are. The blocks are numbered in fill order and taken in
// the same order, so two counters say which block a slot holds: nothing is
// queued.
//
// One thread at a time takes, in order, so `take` and `work_in_turn` may
// share what they touch without a lock of their own; `fill` must touch
// nothing that they touch, and `work` nothing but its block, what the
// workers share read-only, and what the worker index alone owns (the
// worker index of `work_in_turn` is that of the thread too).
//
// A block's failure is carried inside it: an exception that `work` lets out
// is kept with the block and raised again from the calling thread, once
// every block before it has been taken and before any after it. One that
// `fill` lets out ends the filling and is raised in the same way, in the
// place of the block it was filling. `take` or `work_in_turn` returning
// false, or raising, stops the run: no block is filled or taken after it,
// the threads finish or drop what they hold, and run_in_order returns (or
// raises) once every thread has ended.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

// How the threads of a run share the work.
struct PipelineLayout {
  size_t threads = 1;           // the calling thread and threads - 1 beside it
  size_t blocks_per_thread = 1;  // blocks in flight at most, for each thread
};

namespace ordered_pipeline_detail {

enum class SlotState { free, working, done };

// On cache lines of its own, as two threads work on neighbouring slots.
template <typename Block>
struct alignas(64) Slot {
  Block block{};
  SlotState state = SlotState::free;
  std::exception_ptr failure;  // let out by `work`
};

// Everything below `mutex` is read and written with it held.
template <typename Block>
struct Shared {
  Shared(size_t threads, size_t per_thread)
      : slots(threads * per_thread), slot_of_block(threads * per_thread), blocks_per_thread(per_thread) {}
  std::mutex mutex;
  // Filling may go on (it ended, a slot was freed), or the run stops.
  std::condition_variable fill_wake;
  // Thread t fills only the slots from t * blocks_per_thread on, so that
  // the memory a thread writes a block into is what it wrote before: in its
  // own cache, not in another's.
  std::vector<Slot<Block>> slots;
  // The blocks in flight are `taken` to `filled` - 1, fewer than there are
  // slots: block n is in slot slot_of_block[n % slots].
  std::vector<size_t> slot_of_block;
  const size_t blocks_per_thread;
  size_t filled = 0;  // blocks filled so far; the next to fill is `filled`
  size_t taken = 0;   // blocks handed on so far; the next to take is `taken`
  bool filling = false;
  bool filling_ended = false;
  bool taking = false;
  bool stopping = false;
  std::exception_ptr fill_failure;  // in the place of block `filled`
  std::exception_ptr failure;       // ends the run, raised by run_in_order

  Slot<Block>& slot_of(size_t block) { return slots[slot_of_block[block % slots.size()]]; }
  // The thread's first free slot; none when all hold blocks.
  Slot<Block>* free_slot(size_t worker) {
    for (size_t index = worker * blocks_per_thread; index < (worker + 1) * blocks_per_thread;
         ++index) {
      if (slots[index].state == SlotState::free) return &slots[index];
    }
    return nullptr;
  }
  void stop(std::exception_ptr why) {
    if (!failure) failure = why;
    stopping = true;
    fill_wake.notify_all();
  }
};

// The lock held on entry and on return, not while `step` runs; what `step`
// lets out is returned.
template <typename Step>
std::exception_ptr unlocked(std::unique_lock<std::mutex>& lock, Step&& step) {
  std::exception_ptr failure;
  lock.unlock();
  try {
    step();
  } catch (...) {
    failure = std::current_exception();
  }
  lock.lock();
  return failure;
}

// Block `taken` handed on: its slot freed for its thread's next block.
template <typename Block>
void free_taken(Shared<Block>& shared) {
  shared.slot_of(shared.taken).state = SlotState::free;
  ++shared.taken;
  // Whichever thread it belongs to may be waiting for it.
  shared.fill_wake.notify_all();
}

// Hands on every done block from `taken` on, in order, unless another
// thread does already; at the end of the filling, raises its failure in
// its turn. The lock held on entry and on return.
template <typename Block, typename Take>
void take_ready(Shared<Block>& shared, std::unique_lock<std::mutex>& lock, Take& take) {
  if (shared.taking) return;
  shared.taking = true;
  while (!shared.stopping) {
    if (shared.taken == shared.filled) {
      if (shared.filling_ended && shared.fill_failure) shared.stop(shared.fill_failure);
      break;
    }
    Slot<Block>& slot = shared.slot_of(shared.taken);
    if (slot.state != SlotState::done) break;
    if (slot.failure) {
      shared.stop(slot.failure);
      break;
    }
    bool going_on = false;
    const std::exception_ptr failure = unlocked(lock, [&] { going_on = take(slot.block); });
    free_taken(shared);
    if (failure || !going_on) shared.stop(failure);
  }
  shared.taking = false;
}

// One thread's share of the run: fill, work, take, until the filling ends
// or the run stops.
template <typename Block, typename Fill, typename Work, typename Take, typename WorkInTurn>
void run_thread(Shared<Block>& shared, size_t worker, Fill& fill, Work& work, Take& take,
                WorkInTurn& work_in_turn) {
  std::unique_lock<std::mutex> lock(shared.mutex);
  while (!shared.stopping && !shared.filling_ended) {
    Slot<Block>* const free = shared.filling ? nullptr : shared.free_slot(worker);
    if (free == nullptr) {
      shared.fill_wake.wait(lock);
      continue;
    }
    Slot<Block>& slot = *free;
    const size_t number = shared.filled;
    shared.filling = true;
    bool filled = false;
    const std::exception_ptr fill_failure = unlocked(lock, [&] { filled = fill(slot.block); });
    shared.filling = false;
    if (!filled) {
      shared.fill_failure = fill_failure;
      shared.filling_ended = true;
      shared.fill_wake.notify_all();
      take_ready(shared, lock, take);
      break;
    }
    // The run stopped while it was read: nothing of it may be handed on,
    // though its turn may have come.
    if (shared.stopping) break;
    shared.slot_of_block[number % shared.slots.size()] = static_cast<size_t>(&slot - shared.slots.data());
    ++shared.filled;
    slot.state = SlotState::working;
    shared.fill_wake.notify_all();
    if (shared.taken == number && !shared.taking) {
      // Its turn has come: nothing before it is left to hand on.
      shared.taking = true;
      bool going_on = false;
      const std::exception_ptr failure =
          unlocked(lock, [&] { going_on = work_in_turn(slot.block, worker); });
      free_taken(shared);
      shared.taking = false;
      if (failure || !going_on) {
        shared.stop(failure);
        break;
      }
    } else {
      slot.failure = unlocked(lock, [&] { work(slot.block, worker); });
      slot.state = SlotState::done;
    }
    take_ready(shared, lock, take);
  }
}

}  // namespace ordered_pipeline_detail

// `fill(Block&)` returns false when there is no further block (the block is
// then unused); `work(Block&, size_t worker)` and `work_in_turn(Block&,
// size_t worker)` run on the thread numbered `worker` (0, the calling
// thread, to threads - 1); `take(Block&)` and `work_in_turn` return false
// to stop. Blocks are reused: `fill` gets a block as the last `take` of its
// slot left it.
template <typename Block, typename Fill, typename Work, typename Take, typename WorkInTurn>
void run_in_order(PipelineLayout layout, Fill&& fill, Work&& work, Take&& take,
                  WorkInTurn&& work_in_turn) {
  using namespace ordered_pipeline_detail;
  const size_t thread_count = std::max<size_t>(layout.threads, 1);
  Shared<Block> shared(thread_count, std::max<size_t>(layout.blocks_per_thread, 1));
  auto run_share = [&](size_t worker) {
    run_thread(shared, worker, fill, work, take, work_in_turn);
  };
  std::vector<std::thread> threads;
  try {
    threads.reserve(thread_count - 1);
    for (size_t worker = 1; worker < thread_count; ++worker) {
      threads.emplace_back(run_share, worker);
    }
  } catch (...) {
    {
      std::lock_guard<std::mutex> lock(shared.mutex);
      shared.stop(std::current_exception());
    }
    for (std::thread& thread : threads) thread.join();
    throw;
  }
  run_share(0);
  for (std::thread& thread : threads) thread.join();
  if (shared.failure) std::rethrow_exception(shared.failure);
}

// The same, a block whose turn has come before its work being worked and
// then taken.
template <typename Block, typename Fill, typename Work, typename Take>
void run_in_order(PipelineLayout layout, Fill&& fill, Work&& work, Take&& take) {
  run_in_order<Block>(layout, fill, work, take, [&](Block& block, size_t worker) {
    work(block, worker);
    return take(block);
  });
}
