// The event state's resets.
#include "scenario/calls_harness.h"
#include "vm/events.h"

#include <gtest/gtest.h>

namespace nuvra {
namespace {

TEST(EventState, ResetsSwitchOffLabelFormsOnly) {
  test::Harness h;
  h.first("_wait 100000\n@0x001\n");
  ASSERT_TRUE(h.start());
  Runtime& rt = h.rt();
  EventSwitches& e = rt.vm.events;
  e.menu.mode = kEventLabel;
  e.timer.mode = kEventFile;
  e.key.mode = kEventLabel;
  e.saved_key_mode = kEventLabel;
  e.key_table[0x20] = 3;
  rt.vm.soc.count = 5;
  push_wait(rt.shell, 4);
  reset_event_state(rt);
  EXPECT_EQ(e.menu.mode, kEventOff);
  EXPECT_EQ(e.timer.mode, kEventFile);
  EXPECT_EQ(e.key.mode, kEventOff);
  EXPECT_EQ(e.saved_key_mode, 0);  // cleared with a label-form key event
  EXPECT_EQ(e.key_table[0x20], 3);
  EXPECT_EQ(rt.vm.soc.count, 0);
  EXPECT_EQ(wait_mode(rt.shell), 0);
  reset_events(rt);  // the runtime reset also clears the key table
  EXPECT_EQ(e.key_table[0x20], 0);
  switch_off_all_events(rt);
  EXPECT_EQ(e.timer.mode, kEventOff);
}

}  // namespace
}  // namespace nuvra
