#include "settings/runtime_settings.h"

#include "runtime.h"

namespace nuvra {

void init_runtime_settings(Runtime& rt) {
  Settings& s = rt.settings;
  s.values.fill(0);
  // Every x86 processor this runtime can run on has MMX; elsewhere the
  // portable copy paths are the only ones.
#if defined(__x86_64__) || defined(__i386__)
  s.values[setting::kUseMmx] = 1;
#endif
  // The sound backends mix any rate; 32000 Hz needs no conversion.
  s.values[setting::kWave32kOk] = 1;
  s.values[setting::kWave22kOk] = 1;
}

bool get_setting(const Settings& s, int number, int32_t& out) {
  if (number < 0 || number >= kRuntimeSettings) return false;
  out = s.values[size_t(number)];
  return true;
}

void set_setting(Settings& s, int number, int32_t value) {
  if (number < 0 || number >= kRuntimeSettings) return;
  if (number == setting::kSoundMuteInactive) value = value != 0;
  s.values[size_t(number)] = value;
}

int32_t setting_value(const Settings& s, int number) {
  int32_t v = 0;
  get_setting(s, number, v);
  return v;
}

}  // namespace nuvra
