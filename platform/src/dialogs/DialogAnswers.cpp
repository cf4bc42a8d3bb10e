// DialogAnswers - the queue of scripted answers for the next common dialog.
#include "dialogs/DialogAnswers.h"

#include <cstdio>
#include <deque>

#include "display/ScriptHooks.h"
#include "kernel/EventLog.h"

namespace ce::dialogs {

namespace {

// Built on the first call, so the queue exists even when it is used while other static objects are
// still being set up. The oldest answer is at the front.
std::deque<DialogAnswer>& Queue() {
    static std::deque<DialogAnswer> queue;
    return queue;
}

// Returned by reference so that SetOpenDialog can assign through it. The handle may outlive its
// window, which is why QueueAnswer also asks IsWindow.
HWND& CurrentDialog() {
    static HWND dialog = nullptr;
    return dialog;
}

// Decodes a JSON string literal (quotes included); false when it is malformed.
bool DecodeJsonString(const std::string& text, std::string& out) {
    if (text.empty() || text.front() != '"') return false;
    size_t i = 0;
    std::string error;
    out.clear();
    // The literal must end exactly where the text ends: "a" followed by more words is refused, not
    // cut short.
    return ce::ReadJsonString(text, i, out, error) && i == text.size();
}

// Digits only, so a sign or a space fails. The limit of three digits keeps the sum at 999 or less,
// which cannot overflow: 007 gives 7 and 256 is refused by the last test.
bool ParseComponent(const std::string& word, int& value) {
    if (word.empty() || word.size() > 3) return false;
    value = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value <= 255;
}

// Registered with the script driver when the layer is loaded.
[[maybe_unused]] const bool kRegistered = [] {
    ce::script::RegisterCommand("answer",
                                [](const std::vector<std::string>& args, std::string& error) {
                                    DialogAnswer answer;
                                    // A command that does not parse leaves the queue as it was.
                                    if (!ParseAnswerArgs(args, answer, error)) return false;
                                    QueueAnswer(answer);
                                    return true;
                                });
    return true;
}();

}  // namespace

bool ParseAnswerArgs(const std::vector<std::string>& args, DialogAnswer& answer,
                     std::string& error) {
    if (args.empty()) {
        error = "answer needs file PATH, color R G B or cancel";
        return false;
    }
    const std::string& kind = args[0];
    // With further words after it, cancel falls through to the general error at the end.
    if (kind == "cancel" && args.size() == 1) {
        answer = DialogAnswer{};
        answer.kind = DialogAnswer::Kind::Cancel;
        return true;
    }
    if (kind == "color") {
        int r = 0, g = 0, b = 0;
        if (args.size() != 4 || !ParseComponent(args[1], r) || !ParseComponent(args[2], g) ||
            !ParseComponent(args[3], b)) {
            error = "answer color needs three numbers 0..255";
            return false;
        }
        // Starting from a fresh answer drops a path left in an object that the caller uses again.
        answer = DialogAnswer{};
        answer.kind = DialogAnswer::Kind::Color;
        answer.color = RGB(r, g, b);
        return true;
    }
    if (kind == "file" && args.size() >= 2) {
        // The driver may hand the path decoded in one word, or as the raw words of the
        // line; a quoted path is decoded here in the second case.
        std::string path = args[1];
        for (size_t i = 2; i < args.size(); ++i) path += " " + args[i];
        if (!path.empty() && path.front() == '"') {
            std::string decoded;
            if (!DecodeJsonString(path, decoded)) {
                error = "answer file: the path is not a valid JSON string";
                return false;
            }
            path = decoded;
        }
        // Tested after decoding, so a quoted empty string is refused as well as an empty word.
        if (path.empty()) {
            error = "answer file needs a path";
            return false;
        }
        answer = DialogAnswer{};
        answer.kind = DialogAnswer::Kind::File;
        answer.path = ce::WideFromUtf8(path);
        return true;
    }
    error = "answer needs file PATH, color R G B or cancel";
    return false;
}

void QueueAnswer(const DialogAnswer& answer) {
    Queue().push_back(answer);
    // The answer is in the queue before the message is posted. Posting lets the dialog take it
    // from its own loop; if it was taken already, the message finds an empty queue and does
    // nothing.
    if (CurrentDialog() && IsWindow(CurrentDialog()))
        PostMessageW(CurrentDialog(), kAnswerMessage, 0, 0);
}

std::optional<DialogAnswer> TakeAnswer() {
    if (Queue().empty()) return std::nullopt;
    DialogAnswer answer = Queue().front();
    Queue().pop_front();
    return answer;
}

void ClearAnswers() {
    Queue().clear();
}

void SetOpenDialog(HWND dialog) {
    CurrentDialog() = dialog;
}
HWND OpenDialog() {
    return CurrentDialog();
}

std::string HexOfColor(COLORREF color) {
    // Six digits and the terminator need seven characters; each component is a byte, so it never
    // prints more than two digits.
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", unsigned(GetRValue(color)),
                  unsigned(GetGValue(color)), unsigned(GetBValue(color)));
    return text;
}

bool RunModalLoop(const bool& done) {
    MSG msg{};
    // The flag is a reference because a handler run by DispatchMessageW sets it; it is read again
    // after each message.
    while (!done) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0 || got == -1) {
            PostQuitMessage(int(msg.wParam));
            return false;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return true;
}

}  // namespace ce::dialogs
