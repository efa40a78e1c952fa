/*
 * Keeps the stack of wait modes together with mode, the copy that push_wait and the pops take from
 * its top entry.
 */
#include "shell/shell_state.h"

namespace nuvra {

void push_wait(Shell& s, int32_t mode) {
  WaitStack& w = s.waits;
  if (w.top < kWaitStackSize - 1) ++w.top;
  w.entries[size_t(w.top)] = mode;
  w.mode = mode;
}

// Leaves mode as it is: the new entry takes effect only when a later pop lands on it.
void push_wait_below(Shell& s, int32_t mode) {
  WaitStack& w = s.waits;
  if (w.top < kWaitStackSize - 1) ++w.top;
  w.entries[size_t(w.top)] = mode;
}

void pop_waits(Shell& s, int count) {
  WaitStack& w = s.waits;
  int t = w.top - count;
  if (t > w.top) t = w.top;  // a negative count pops nothing
  if (t <= 0) {
    t = 0;
    w.entries[0] = 0;
  }
  w.top = t;
  w.mode = w.entries[size_t(w.top)];
}

void pop_wait(Shell& s) { pop_waits(s, 1); }

void reset_waits(Shell& s) {
  s.waits.top = 0;
  s.waits.entries[0] = 0;
  s.waits.mode = 0;
}

}  // namespace nuvra
