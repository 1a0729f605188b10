#include "host/terminal/linux_console.hpp"

#include <linux/kd.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/terminal/present.hpp"
#include "machine/cp437.hpp"

namespace terminal::linux_console {

namespace {

// Passes the call straight on, leaving errno as the system set it; read_font depends on that to
// tell ENOMEM from other failures.
class KernelDriver final : public Driver {
public:
    int ioctl(int fd, unsigned long request, void* arg) override {
        return ::ioctl(fd, request, arg);
    }
};

// Look-alikes to try, in order, before the ASCII stand-in.
struct Nearest {
    char32_t glyph;
    // Slots not filled are 0, which glyphs_for passes over.
    std::array<char32_t, 3> tries;
};
// The order of the tries matters, as the first one in the font wins. Different bytes may end up
// looking the same: both ▀ and ▄ become █.
constexpr Nearest kNearest[] = {
    {U'▀', {U'█'}},       {U'▄', {U'█'}},       {U'▌', {U'█'}},       {U'▐', {U'█'}},
    {U'▓', {U'▒', U'█'}}, {U'▒', {U'░', U'▓'}}, {U'░', {U'▒'}},       {U'█', {U'▓', U'■'}},
    {U'∙', {U'·', U'•'}}, {U'•', {U'·', U'∙'}}, {U'◘', {U'█', U'■'}}, {U'◙', {U'■'}},
    {U'○', {U'◦', U'°'}}, {U'►', {U'▶', U'▸'}}, {U'◄', {U'◀', U'◂'}}, {U'▬', {U'■', U'▄'}},
    {U'∟', {U'└'}},       {U'⌐', {U'¬'}},       {U'√', {U'✓'}},       {U'♥', {U'♡'}},
    {U'♣', {U'♧'}},       {U'♠', {U'♤'}},       {U'♪', {U'♩'}},       {U'♫', {U'♬', U'♪'}},
    {U'☼', {U'☀', U'¤'}}, {U'Σ', {U'∑'}},       {U'Ω', {U'\u2126'}},  {U'ε', {U'∈'}},
    {U'Φ', {U'Ø'}},       {U'φ', {U'ø'}},       {U'⌠', {U'∫'}},       {U'⌡', {U'∫'}},
    {U'‼', {U'!'}},       {U'≡', {U'☰', U'='}}, {U'α', {U'a'}},       {U'σ', {U'o'}},
    {U'τ', {U't'}},       {U'δ', {U'ð', U'd'}}, {U'∞', {U'8'}},       {U'∩', {U'n'}},
    {U'ⁿ', {U'n'}},       {U'≈', {U'~'}},
};

// The font must be sorted ascending, or characters it has may be missed.
bool has(const std::vector<char32_t>& font, char32_t cp) {
    return std::binary_search(font.begin(), font.end(), cp);
}

}  // namespace

Driver& kernel() {
    static KernelDriver driver;
    return driver;
}

Font read_font(int fd, Driver& driver) {
    Font font;
    char type = 0;
    // Only a console answers the keyboard type query; for anything else, such as a
    // pseudo-terminal, the result keeps console false and no map is asked for.
    if (driver.ioctl(fd, KDGKBTYPE, &type) != 0) return font;
    font.console = true;

    // Asked with no room, the kernel answers ENOMEM and the map's size; the map may
    // change between two calls (another program loads a font), so ask a few times.
    std::vector<unipair> pairs;
    unimapdesc desc{0, nullptr};
    for (int attempt = 0; attempt < 4; ++attempt) {
        desc.entries = pairs.empty() ? nullptr : pairs.data();
        // Set again on each attempt, because the kernel overwrites the count. With a map of 500
        // pairs, the first call offers 0 and learns 500, and the second offers 500 and gets them.
        desc.entry_ct = static_cast<unsigned short>(pairs.size());
        if (driver.ioctl(fd, GIO_UNIMAP, &desc) == 0) {
            // Drops room left over if the map shrank between the calls, and never grows the list
            // beyond what was offered.
            pairs.resize(std::min<std::size_t>(desc.entry_ct, pairs.size()));
            for (const unipair& p : pairs)
                font.glyphs.push_back(p.unicode);
            std::sort(font.glyphs.begin(), font.glyphs.end());
            font.glyphs.erase(std::unique(font.glyphs.begin(), font.glyphs.end()),
                              font.glyphs.end());
            // A font without a Unicode map tells nothing about what it draws.
            font.map_read = !font.glyphs.empty();
            // The ioctl succeeded, so errno says nothing here; this gives the note in
            // glyphs_for_terminal a reason to print.
            if (!font.map_read) font.error = ENOENT;
            return font;
        }
        if (errno != ENOMEM) break;
        pairs.resize(desc.entry_ct);
    }
    // Still ENOMEM if the map outgrew the room on all four attempts. EIO covers a driver that
    // fails without setting errno.
    font.error = errno != 0 ? errno : EIO;
    return font;
}

std::vector<char32_t> assumed_font() {
    // The code page 437 glyphs one or another of Debian's console fonts (Lat2, Lat7,
    // Lat15, Lat38, Uni1, Uni2, Uni3, CyrSlav, Greek; VGA, Fixed and Terminus shapes)
    // does not draw.
    static constexpr std::u32string_view kLacking =
        U"¡¢¥ª«¬²º»¼½¿ÅÆÇàâåæçèêìîïòôùûÿƒΓΘΣΦΩαδεστφ‼ⁿ₧↔↕↨∙√∞∟∩≈≡⌂⌐⌠⌡▀▄▌▐▓▬►◄○◘◙☺☻☼♀♂♠♣♥♪♫";
    std::vector<char32_t> font;
    for (char32_t cp = 0x20; cp < 0x7F; ++cp)
        font.push_back(cp);
    for (const char32_t cp : machine::kCp437)
        if (kLacking.find(cp) == std::u32string_view::npos) font.push_back(cp);
    std::sort(font.begin(), font.end());
    font.erase(std::unique(font.begin(), font.end()), font.end());
    return font;
}

GlyphTable glyphs_for(const std::vector<char32_t>& font) {
    GlyphTable table{};
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        const char32_t own = machine::cp437_to_unicode(byte);
        char32_t& out = table[byte];
        out = own;
        // Characters up to the space are kept without a look at the font, since they have no shape
        // to replace.
        if (own <= 0x20 || has(font, own)) continue;
        const auto* near = std::find_if(std::begin(kNearest), std::end(kNearest),
                                        [own](const Nearest& n) { return n.glyph == own; });
        if (near != std::end(kNearest)) {
            const auto* found =
                std::find_if(near->tries.begin(), near->tries.end(),
                             [&font](char32_t t) { return t != 0 && has(font, t); });
            if (found != near->tries.end()) {
                out = *found;
                continue;
            }
        }
        const auto ascii = static_cast<char32_t>(present::ascii_fallback(byte));
        if (has(font, ascii)) out = ascii;
    }
    return table;
}

Glyphs glyphs_for_terminal(int fd, Driver& driver) {
    Glyphs glyphs{};
    // Starts from code page 437's own characters, so a terminal that is not a Linux console gets
    // them unchanged and no note.
    std::copy(machine::kCp437.begin(), machine::kCp437.end(), glyphs.table.begin());
    const Font font = read_font(fd, driver);
    if (!font.console) return glyphs;
    const std::vector<char32_t> drawn = font.map_read ? font.glyphs : assumed_font();
    glyphs.table = glyphs_for(drawn);
    int lacking = 0;
    for (const char32_t cp : machine::kCp437)
        lacking += cp > 0x20 && !has(drawn, cp);
    glyphs.note = "Linux console: ";
    glyphs.note += font.map_read ? "its font"
                                 : std::string("its font's Unicode map cannot be read (") +
                                       std::strerror(font.error) + "), a Debian console font";
    glyphs.note += font.map_read ? " lacks " : " assumed, which lacks ";
    glyphs.note +=
        std::to_string(lacking) + " of code page 437's glyphs; the nearest it has are drawn";
    return glyphs;
}

}  // namespace terminal::linux_console
