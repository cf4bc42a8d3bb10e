// EventLines - the event lines that both hosts write, one function a form, so that the
// layer, todayhost, the Win32 shell stand-in, the Win32 Today host and the start logger
// print them alike. Texts are UTF-8; std::nullopt (a null pointer on the caller's side)
// is written as `none`.
//
//   process start path="\Windows\clock.exe" cmdline=none
//   notify add id=1 duration=10 title="..." html="..."     notify remove id=1
//   gesture hold x=10 y=20 result=1                       sip on | sip off
//   host selection item=NAME                              host took-selection
//   pixel X Y RRGGBB
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kb::events {

using Text = std::optional<std::string>;

std::string ProcessStart(const Text& path, const Text& commandLine);
std::string NotifyAdd(uint32_t id, uint32_t durationSeconds, const Text& title, const Text& html);
std::string NotifyRemove(uint32_t id);
std::string GestureHold(int x, int y, bool recognised);
std::string Sip(bool on);
std::string HostSelection(const std::string& item);
std::string HostTookSelection();
// rgb is 0xRRGGBB.
std::string Pixel(int x, int y, uint32_t rgb);

}  // namespace kb::events
