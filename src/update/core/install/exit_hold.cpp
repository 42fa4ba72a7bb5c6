#include "update/core/install/exit_hold.hpp"

#include <condition_variable>
#include <mutex>

namespace quorvale::update {
namespace {

struct Holds {
  std::mutex mutex;
  std::condition_variable released;
  int count = 0;  // guarded by mutex
};

// Never destroyed: the install thread may still hold it while the process ends.
Holds& holds() {
  static Holds* h = new Holds();
  return *h;
}

}  // namespace

ExitHold::ExitHold() {
  Holds& h = holds();
  std::lock_guard lock(h.mutex);
  ++h.count;
}

ExitHold::~ExitHold() {
  Holds& h = holds();
  {
    std::lock_guard lock(h.mutex);
    --h.count;
  }
  h.released.notify_all();
}

void wait_for_exit_holds() {
  Holds& h = holds();
  std::unique_lock lock(h.mutex);
  h.released.wait(lock, [&] { return h.count == 0; });
}

}  // namespace quorvale::update
