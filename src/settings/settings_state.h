// Settings: the ten runtime settings and the developer-window placement
// table mirrored from FILELOC.TXT.
#pragma once
#include <array>
#include <cstdint>

namespace nuvra {

constexpr int kRuntimeSettings = 10;

// The runtime settings by number (the number is the system status library's
// index).
namespace setting {
constexpr int kUseMmx = 0;              // the copy routines' MMX paths
constexpr int kWave32kOk = 1;           // the wave device takes 32000 Hz 16-bit mono
constexpr int kWave22kOk = 2;           // 22050 Hz data plays unconverted
constexpr int kWarnMessageOverflow = 3; // report a message that overflows its window
constexpr int kRefreshRateChoice = 4;   // full screen offers a refresh rate (NT family)
constexpr int kCdLoopRestart = 5;       // CD loops restart the track instead of seeking
constexpr int kMixerNotifyOff = 6;      // mixer opened without change notification
constexpr int kSoundMuteInactive = 7;   // sound buffers without global focus (reads 0 or 1)
constexpr int kDsoundLevel = 8;         // first DirectSound cooperative level tried
constexpr int kStreamNoiseMode = 9;     // treatment of a cut-off streamed voice
}  // namespace setting

constexpr std::array<const char*, kRuntimeSettings> kRuntimeSettingNames = {
    "use_mmx",          "wave_32k_ok",   "wave_22k_ok",        "warn_message_overflow", "refresh_rate_choice",
    "cd_loop_restart",  "mixer_notify_off", "sound_mute_inactive", "dsound_level",      "stream_noise_mode",
};

constexpr int kPlacementEntries = 24;
constexpr int32_t kPlacementUnset = 100000;

struct Settings {
  std::array<int32_t, kRuntimeSettings> values{};
  std::array<int32_t, kPlacementEntries> placement{};
  bool placement_read = false;  // FILELOC.TXT existed at start-up: write it back
};

}  // namespace nuvra
