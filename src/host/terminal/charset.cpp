#include "host/terminal/charset.hpp"

#include <iconv.h>
#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string_view>

#include "host/terminal/present.hpp"
#include "machine/cp437.hpp"

namespace terminal {

namespace {

// Whether `bytes` shows as text: no C0 or C1 control, no DEL.
bool printable(std::string_view bytes) {
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || (b >= 0x80 && b <= 0x9F)) return false;
    }
    return !bytes.empty();
}

// Whether `bytes` is one character one column wide in the current locale. In the
// multibyte codesets of East Asia (EUC-JP, EUC-KR, GB2312, Big5) most of the glyphs,
// the box drawing among them, are two columns wide: a frame of them would wrap.
bool one_column(const std::string& bytes) {
    std::mbstate_t state{};
    wchar_t wc = 0;
    const std::size_t n = std::mbrtowc(&wc, bytes.data(), bytes.size(), &state);
    return n == bytes.size() && ::wcwidth(wc) == 1;
}

// One glyph, UTF-8 in, converted by `cd`; "" where the codeset lacks it.
std::string convert(iconv_t cd, const std::string& utf8) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state for each
    std::string in = utf8;
    char out[16];
    char* ip = in.data();
    char* op = out;
    std::size_t il = in.size(), ol = sizeof out;
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1)) return {};
    // Back to the initial shift state, for codesets that have them.
    if (iconv(cd, nullptr, nullptr, &op, &ol) == static_cast<std::size_t>(-1)) return {};
    return std::string(out, static_cast<std::size_t>(op - out));
}

// iconv_open's answer when it cannot convert.
bool opened(iconv_t cd) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the value iconv documents
    return cd != reinterpret_cast<iconv_t>(-1);
}

}  // namespace

Glyphs utf8_glyphs(const CodePoints& chars) {
    Glyphs g;
    for (int b = 0; b < 256; ++b)
        machine::append_utf8(g[b], chars[b]);
    return g;
}

Glyphs glyphs_for_codeset(const char* codeset, const CodePoints& chars) {
    if (std::strcmp(codeset, "UTF-8") == 0) return utf8_glyphs(chars);
    const Glyphs utf8 = utf8_glyphs(chars);
    Glyphs g;
    const iconv_t cd = iconv_open(codeset, "UTF-8");
    // Widths are known only for the codeset of the locale in use.
    const bool measured = MB_CUR_MAX > 1 && std::strcmp(nl_langinfo(CODESET), codeset) == 0;
    for (int b = 0; b < 256; ++b) {
        const auto ch = static_cast<std::uint8_t>(b);
        std::string s;
        if (opened(cd)) s = convert(cd, utf8[b]);
        const bool fits = printable(s) && (!measured || one_column(s));
        g[b] = fits ? s : std::string(1, present::ascii_fallback(ch));
    }
    if (opened(cd)) iconv_close(cd);
    return g;
}

Glyphs glyphs_for_locale(std::string& codeset, const CodePoints& chars) {
    // Only what the reader uses of the locale: its character set, and the language of
    // the C library's messages in the log. Loading the other ten categories was a fifth
    // of the files the reader opened before its prompt.
    std::setlocale(LC_CTYPE, "");
    std::setlocale(LC_MESSAGES, "");
    codeset = nl_langinfo(CODESET);
    if (codeset == "UTF-8") return utf8_glyphs(chars);
    const char* ctype = std::setlocale(LC_CTYPE, nullptr);
    const bool plain = codeset == "ANSI_X3.4-1968" || ctype == nullptr ||
                       std::strcmp(ctype, "C") == 0 || std::strcmp(ctype, "POSIX") == 0;
    if (plain) {
        const bool utf8 = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr &&
                          std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
        codeset = utf8 ? "UTF-8" : "ANSI_X3.4-1968";
        return utf8 ? utf8_glyphs(chars) : glyphs_for_codeset("ANSI_X3.4-1968", chars);
    }
    return glyphs_for_codeset(codeset.c_str(), chars);
}

}  // namespace terminal
