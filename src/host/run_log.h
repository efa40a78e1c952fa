// The run's log (`--log FILE`): one UTF-8 line per box shown, per trace line
// and for how the run ended, appended to the file; nothing without one.
#pragma once
#include <fstream>
#include <string>
#include <string_view>

namespace nuvra::host {

class RunLog {
 public:
  void open(const std::string& path) {
    if (!path.empty()) out_.open(path, std::ios::app | std::ios::binary);
  }
  void line(std::string_view utf8) {
    if (!out_.is_open()) return;
    out_.write(utf8.data(), std::streamsize(utf8.size()));
    out_.put('\n');
    out_.flush();
  }

 private:
  std::ofstream out_;
};

}  // namespace nuvra::host
