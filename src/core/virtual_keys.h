// Windows virtual-key codes: the numbers by which scripts, the input rules
// and the hosts name keys and mouse buttons.
#pragma once

namespace nuvra {

constexpr int kVkLButton = 0x01;
constexpr int kVkRButton = 0x02;
constexpr int kVkMButton = 0x04;
constexpr int kVkTab = 0x09;
constexpr int kVkReturn = 0x0D;
constexpr int kVkShift = 0x10;
constexpr int kVkControl = 0x11;
constexpr int kVkEscape = 0x1B;
constexpr int kVkSpace = 0x20;
constexpr int kVkLeft = 0x25;
constexpr int kVkUp = 0x26;
constexpr int kVkRight = 0x27;
constexpr int kVkDown = 0x28;
constexpr int kVkNumpad0 = 0x60;
constexpr int kVkNumpad2 = 0x62;
constexpr int kVkNumpad4 = 0x64;
constexpr int kVkNumpad6 = 0x66;
constexpr int kVkNumpad8 = 0x68;

}  // namespace nuvra
