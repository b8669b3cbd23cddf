/*
 * Makes a name printable one byte or one UTF-8 sequence at a time: escaped walks the name, writes
 * each control byte, DEL or malformed byte through append_hex as a hex escape, and asks
 * utf8_length how many bytes of a non-ASCII lead form one well-formed character to copy whole.
 */
#include "escape.h"

#include <array>
#include <cstdio>

namespace
{

void append_hex(std::string &out, unsigned char byte)
{
    // Five chars: backslash, x, two hex digits and the terminating null; byte 0x1b gives "\x1b".
    std::array<char, 5> hex{};
    std::snprintf(hex.data(), hex.size(), "\\x%02x", byte);
    out += hex.data();
}

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0.
std::size_t utf8_length(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xbf; // the second byte's bounds: no overlong forms, no surrogates
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        // Lead 0xe0 needs a second byte of at least 0xa0, so the overlong 0xe0 0x80 0x80 returns
        // 0; lead 0xed stops at 0x9f, keeping out surrogates.
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    }
    // The size check comes before any read past the lead; escaped only calls this on a non-empty
    // view.
    if (length == 0 || text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xbf)
            return 0;
    // C1 controls (U+0080 to U+009F) act on a terminal as ESC does.
    if (length == 2 && lead == 0xc2 && byte(1) <= 0x9f)
        return 0;
    return length;
}

} // namespace

std::string escaped(std::string_view name, bool separator)
{
    std::string out;
    out.reserve(name.size());
    while (!name.empty()) {
        const auto c = static_cast<unsigned char>(name.front());
        std::size_t taken = 1;
        // With separator set a backslash passes as one; otherwise it is doubled, so a printed name
        // never shows a lone backslash.
        if (c == '\\')
            out += separator ? "\\" : "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (c < 0x20 || c == 0x7f)
            append_hex(out, c);
        else if (c < 0x80)
            out += static_cast<char>(c);
        else if ((taken = utf8_length(name)) != 0)
            out += name.substr(0, taken);
        else {
            // utf8_length returned 0 into taken, so it is reset here or remove_prefix would never
            // advance.
            taken = 1;
            append_hex(out, c);
        }
        name.remove_prefix(taken);
    }
    return out;
}
