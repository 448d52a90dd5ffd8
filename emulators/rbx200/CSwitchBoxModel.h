// The RBX200 switch box as a state machine: one received byte in, the box's reply out. No I/O and
// no clock of its own (the caller passes the uptime), so tests drive it with tables of bytes.
#pragma once

#include <cstdint>
#include <string>

namespace rbx200 {

struct stBOX_SETTINGS {
  double temperature_C = 24.5;
  double supply_V = 12.02;
  std::string firmware = "RBX200 v1.07";  // cut to the 15 characters a reader takes
  std::uint32_t stuckRelays = 0;          // relays whose contacts never close (their read-back stays off)
};

class CSwitchBoxModel {
 public:
  explicit CSwitchBoxModel(stBOX_SETTINGS settings = {});

  // Acts on one byte and returns what the box sends back (often nothing). Unknown bytes are ignored.
  std::string Receive(unsigned char byte, std::uint64_t uptime_ms);

  // A muted box takes bytes but neither acts on them nor answers.
  void SetMuted(bool muted) { muted_ = muted; }
  bool Muted() const { return muted_; }

  // The twelve relays as set (state-word layout), and as their contacts read back.
  std::uint32_t Relays() const { return relays_; }
  std::uint32_t MonitorRelays() const { return relays_ & ~settings_.stuckRelays; }
  bool Shorted(int channel) const;
  bool OptoTestDone() const { return optoTest_; }

  static std::string UptimeText(std::uint64_t uptime_ms);
  std::string StatusReport(std::uint64_t uptime_ms) const;
  static const std::string& LightCodeListing();
  static const std::string& CommandSetListing();

 private:
  stBOX_SETTINGS settings_;
  std::uint32_t relays_ = 0;
  unsigned shorted_ = 0;  // bit c-1 for channel c
  bool optoTest_ = false;
  bool muted_ = false;
};

}  // namespace rbx200
