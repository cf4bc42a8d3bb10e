#include "dialogs/DialogAnswers.h"

#include <cstdio>
#include <deque>

#include "display/ScriptHooks.h"
#include "kernel/EventLog.h"

namespace ce::dialogs {

namespace {

std::deque<DialogAnswer>& Queue()
{
    static std::deque<DialogAnswer> queue;
    return queue;
}

HWND& CurrentDialog()
{
    static HWND dialog = nullptr;
    return dialog;
}

bool ReadHex4(const std::string& text, size_t at, size_t end, unsigned& value)
{
    if (at + 4 > end) return false;
    value = 0;
    for (size_t k = at; k < at + 4; ++k) {
        char h = text[k];
        value <<= 4;
        if (h >= '0' && h <= '9') value |= unsigned(h - '0');
        else if (h >= 'a' && h <= 'f') value |= unsigned(h - 'a' + 10);
        else if (h >= 'A' && h <= 'F') value |= unsigned(h - 'A' + 10);
        else return false;
    }
    return true;
}

void AppendUtf8(std::string& out, unsigned cp)
{
    if (cp >= 0xD800 && cp < 0xE000) cp = 0xFFFD;  // a lone surrogate
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

// Decodes a JSON string literal (quotes included); false when it is malformed.
bool DecodeJsonString(const std::string& text, std::string& out)
{
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
    const size_t close = text.size() - 1;
    out.clear();
    for (size_t i = 1; i < close; ++i) {
        char c = text[i];
        if (c == '"') return false;
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (i + 1 >= close) return false;
        char e = text[++i];
        switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case 'r': out.push_back('\r'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'u': {
            unsigned value = 0;
            if (!ReadHex4(text, i + 1, close, value)) return false;
            i += 4;
            unsigned second = 0;
            if (value >= 0xD800 && value < 0xDC00 && i + 2 < close && text[i + 1] == '\\' &&
                text[i + 2] == 'u' && ReadHex4(text, i + 3, close, second) && second >= 0xDC00 &&
                second < 0xE000) {
                value = 0x10000 + ((value - 0xD800) << 10) + (second - 0xDC00);
                i += 6;
            }
            AppendUtf8(out, value);
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

bool ParseComponent(const std::string& word, int& value)
{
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
    ce::script::RegisterCommand(
        "answer", [](const std::vector<std::string>& args, std::string& error) {
            DialogAnswer answer;
            if (!ParseAnswerArgs(args, answer, error)) return false;
            QueueAnswer(answer);
            return true;
        });
    return true;
}();

}  // namespace

bool ParseAnswerArgs(const std::vector<std::string>& args, DialogAnswer& answer,
                     std::string& error)
{
    if (args.empty()) {
        error = "answer needs file PATH, color R G B or cancel";
        return false;
    }
    const std::string& kind = args[0];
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

void QueueAnswer(const DialogAnswer& answer)
{
    Queue().push_back(answer);
    if (CurrentDialog() && IsWindow(CurrentDialog()))
        PostMessageW(CurrentDialog(), kAnswerMessage, 0, 0);
}

std::optional<DialogAnswer> TakeAnswer()
{
    if (Queue().empty()) return std::nullopt;
    DialogAnswer answer = Queue().front();
    Queue().pop_front();
    return answer;
}

void ClearAnswers() { Queue().clear(); }

void SetOpenDialog(HWND dialog) { CurrentDialog() = dialog; }
HWND OpenDialog() { return CurrentDialog(); }

std::string HexOfColor(COLORREF color)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", unsigned(GetRValue(color)),
                  unsigned(GetGValue(color)), unsigned(GetBValue(color)));
    return text;
}

bool RunModalLoop(const bool& done)
{
    MSG msg{};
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
