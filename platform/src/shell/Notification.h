// Notification - the shell's notification bubbles (SHNotificationAdd/Remove).
//
// A bubble is a top-level window at the bottom of the screen with a title bar, the HTML
// text (bold and line breaks rendered; other tags are shown as text; links are never
// followed) and a Dismiss button. Dismissing it (the button, the script's `dismiss ID`,
// or the end of its duration) hides the bubble and sends WM_NOTIFY with SHNN_DISMISS to
// the sink; the notification itself stays until SHNotificationRemove.
#pragma once

#include <string>
#include <vector>

#include "cehost.h"

namespace ce::shell {

// RegisterNotificationCommands is declared in cehost.h.

// One run of the bubble's text: its characters and whether they are bold.
struct TextRun {
    std::u16string text;
    bool bold = false;
    bool operator==(const TextRun&) const = default;
};

// The bubble's HTML as lines of runs: <b>/<strong> and their ends switch bold, <br> (also
// <br/>, <br />) ends a line, &amp; &lt; &gt; &quot; &apos; &nbsp; and &#N; are decoded,
// any other tag stays in the text as it was written.
std::vector<std::vector<TextRun>> ParseBubbleHtml(const std::u16string& html);

}  // namespace ce::shell
