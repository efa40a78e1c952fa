/*
 * Wraps the registry store for the file layer: a failed read or write shows a box and loops until
 * it succeeds or the user cancels, with the message chosen by whether the key or the value step
 * failed.
 */
#include "storage/registry_values.h"

#include "core/sjis.h"
#include "runtime.h"
#include "shell/startup.h"

namespace nuvra {

using sys::RegStatus;

int reg_read(Runtime& rt, std::string_view key_string, sys::RegValue& out, size_t max_size) {
  for (;;) {
    RegStatus st = rt.sys.reg_read(key_string, out);
    // An oversized value falls through to the value message, and out still holds it after Cancel.
    if (st == RegStatus::kOk && out.data.size() <= max_size) return 1;
    const char* text = st == RegStatus::kNoKey ? "RegOpenKeyExができません" : "RegQueryValueExができません";
    if (warning_box(rt, sjis::lit(text), kWarnRetryCancel) == host::kIdCancel) return 0;
  }
}

int reg_write_string(Runtime& rt, std::string_view key_string, std::string_view text) {
  for (;;) {
    RegStatus st = rt.sys.reg_write_string(key_string, text);
    if (st == RegStatus::kOk) return 1;
    const char* msg = st == RegStatus::kNoKey ? "RegCreateKeyExができません" : "RegSetValueExができません";
    if (warning_box(rt, sjis::lit(msg), kWarnRetryCancel) == host::kIdCancel) return 0;
  }
}

int reg_exists(Runtime& rt, std::string_view key_string) { return rt.sys.reg_exists(key_string) ? 1 : 0; }

}  // namespace nuvra
