// Glyphs in the multibyte locales of East Asia, where the C library measures most of
// code page 437's glyphs (the box drawing, the blocks, the dots) two columns wide.
#include "host/terminal/charset.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "support/temp_dir.hpp"

namespace {

// Columns `bytes` takes in the current locale; -1 when it is not text there.
int columns(const std::string& bytes) {
    std::wstring wide(bytes.size() + 1, L'\0');
    const std::size_t n = std::mbstowcs(wide.data(), bytes.c_str(), wide.size());
    if (n == static_cast<std::size_t>(-1)) return -1;
    return ::wcswidth(wide.c_str(), n);
}

TEST(Charset, EveryGlyphOneColumnWideInMultibyteLocales) {
    testing_host::TempDir locales("vtx-locales");
    ::setenv("LOCPATH", locales.path.c_str(), 1);
    struct Case {
        const char* source;  // locale definition and character map for localedef
        const char* charmap;
        const char* name;
    };
    const Case cases[] = {
        {"ja_JP", "EUC-JP", "ja_JP.EUC-JP"},
        {"ko_KR", "EUC-KR", "ko_KR.EUC-KR"},
        {"zh_CN", "GB2312", "zh_CN.GB2312"},
        {"zh_TW", "BIG5", "zh_TW.BIG5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string def = std::string("localedef -i ") + c.source + " -f " + c.charmap +
                                " '" + (locales.path / c.name).string() + "' 2>/dev/null";
        ASSERT_EQ(std::system(def.c_str()), 0) << "localedef (Debian package locales) is needed";
        ::setenv("LC_ALL", c.name, 1);
        std::string codeset;
        const terminal::Glyphs g = terminal::glyphs_for_locale(codeset);
        EXPECT_EQ(codeset, c.charmap);
        for (int ch = 1; ch < 256; ++ch)
            EXPECT_EQ(columns(g[ch]), 1) << "glyph " << ch << ": '" << g[ch] << "'";
        EXPECT_EQ(g[0xC4], "-");  // ─, two columns here
        EXPECT_EQ(g[0xB3], "|");  // │
        EXPECT_EQ(g['A'], "A");
    }
    ::unsetenv("LC_ALL");
    ::unsetenv("LOCPATH");
    std::setlocale(LC_ALL, "C");
}

}  // namespace
