// The log: one debug line per call on standard error, "<identifier>: <message>". A null handle
// stands for "no log available" and writes nothing.
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <new>
#include <string>

#include "platform/codepage.h"
#include "settings/korvel.h"
#include "text/quoted_text.h"

namespace {

struct log_channel {
    std::string prefix;  // "<identifier>: ", or empty for an empty identifier
};

std::string to_utf8(const std::u16string& text) {
    if (text.empty() || text.size() > INT_MAX) return {};
    const int units = static_cast<int>(text.size());
    const int bytes = platform::wide_to_multibyte(platform::code_page::utf8, text.data(), units,
                                                  nullptr, 0, nullptr);
    if (bytes <= 0) return {};
    std::string out(static_cast<std::size_t>(bytes), '\0');
    if (platform::wide_to_multibyte(platform::code_page::utf8, text.data(), units, out.data(),
                                    bytes, nullptr) != bytes)
        return {};
    return out;
}

void write_line(void* handle, const std::u16string& message) {
    if (handle == nullptr) return;
    std::string text = to_utf8(message);
    // Messages bring their own line end; one that does not still ends its line. What they name
    // (a document's path) is spelt so that it cannot drive the terminal.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    std::string line = static_cast<log_channel*>(handle)->prefix +
                       safe_text::quoted_text(text, safe_text::quoting::bare) + '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void append_decimal(std::u16string& out, long long number) {
    const std::string digits = std::to_string(number);
    out.append(digits.begin(), digits.end());
}

}  // namespace

extern "C" KORVEL_API void* log_initialize(const char16_t* identifier) {
    try {
        std::string prefix = identifier != nullptr ? to_utf8(identifier) : std::string();
        if (!prefix.empty()) prefix += ": ";
        return new log_channel{std::move(prefix)};
    } catch (...) {
        return nullptr;  // no memory: no log
    }
}

extern "C" KORVEL_API void log_deinitialize(void* handle) {
    delete static_cast<log_channel*>(handle);
}

extern "C" KORVEL_API void log_debug(void* handle, const char16_t* message) {
    if (message == nullptr) return;
    try {
        write_line(handle, message);
    } catch (...) {
    }
}

// %s takes a const char16_t* (null prints "(null)"), %d an int, %u an unsigned int, %% is a
// percent sign; any other % sequence is copied as it stands and takes no argument.
extern "C" KORVEL_API void log_debug_fmt(void* handle, const char16_t* format, ...) {
    if (format == nullptr || handle == nullptr) return;
    va_list arguments;
    va_start(arguments, format);
    try {
        std::u16string message;
        for (const char16_t* unit = format; *unit != u'\0'; ++unit) {
            if (*unit != u'%' || unit[1] == u'\0') {
                message.push_back(*unit);
                continue;
            }
            switch (*++unit) {
            case u's': {
                const char16_t* text = va_arg(arguments, const char16_t*);
                message += text != nullptr ? text : u"(null)";
                break;
            }
            case u'd':
                append_decimal(message, va_arg(arguments, int));
                break;
            case u'u':
                append_decimal(message, va_arg(arguments, unsigned int));
                break;
            case u'%':
                message.push_back(u'%');
                break;
            default:
                message.push_back(u'%');
                message.push_back(*unit);
                break;
            }
        }
        write_line(handle, message);
    } catch (...) {
    }
    va_end(arguments);
}
