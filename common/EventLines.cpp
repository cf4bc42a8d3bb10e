// EventLines - see EventLines.h.
#include "common/EventLines.h"

#include <cstdio>

#include "common/Json.h"

namespace kb::events {

std::string ProcessStart(const Text& path, const Text& commandLine) {
    return "process start path=" + JsonQuoteOrNone(path) +
           " cmdline=" + JsonQuoteOrNone(commandLine);
}

std::string NotifyAdd(uint32_t id, uint32_t durationSeconds, const Text& title, const Text& html) {
    return "notify add id=" + std::to_string(id) + " duration=" + std::to_string(durationSeconds) +
           " title=" + JsonQuoteOrNone(title) + " html=" + JsonQuoteOrNone(html);
}

std::string NotifyRemove(uint32_t id) {
    return "notify remove id=" + std::to_string(id);
}

std::string GestureHold(int x, int y, bool recognised) {
    return "gesture hold x=" + std::to_string(x) + " y=" + std::to_string(y) +
           " result=" + (recognised ? "1" : "0");
}

std::string Sip(bool on) {
    return on ? "sip on" : "sip off";
}

std::string HostSelection(const std::string& item) {
    return "host selection item=" + item;
}

std::string HostTookSelection() {
    return "host took-selection";
}

std::string Pixel(int x, int y, uint32_t rgb) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%06X", unsigned(rgb & 0xFFFFFF));
    return "pixel " + std::to_string(x) + " " + std::to_string(y) + " " + hex;
}

}  // namespace kb::events
