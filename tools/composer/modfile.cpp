/*
 * Serializes a song and its samples into module bytes, strictly in file order: title, 31 sample
 * headers, order table, tag, patterns, then sample data. The small put_ helpers append to one
 * growing vector, so the order of the calls is the layout. A bad order list, sample size or loop
 * throws std::invalid_argument, and the partial output is dropped.
 */
#include "modfile.hpp"

#include <algorithm>
#include <stdexcept>

namespace composer {
namespace {

// Longer text is cut at width, shorter text is padded with zeros.
void put_text(std::vector<std::uint8_t>& out, const std::string& text, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i)
        out.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
}

void put_word(std::vector<std::uint8_t>& out, std::size_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// An event packs into four bytes, with the sample number split over the first and third. Note 12
// has period 428, 0x1AC; with sample 0x11, effect 0xC and param 0x40 that gives 11 AC 1C 40. No
// note is period 0.
void put_event(std::vector<std::uint8_t>& out, const Event& event) {
    unsigned period = event.note >= 0 ? kPeriods[event.note] : 0;
    out.push_back(static_cast<std::uint8_t>((event.sample & 0xF0) | (period >> 8)));
    out.push_back(static_cast<std::uint8_t>(period));
    out.push_back(static_cast<std::uint8_t>(((event.sample & 0x0F) << 4) | event.effect));
    out.push_back(static_cast<std::uint8_t>(event.param));
}

}  // namespace

std::vector<std::uint8_t> write_module(const Song& song,
                                       const std::array<Sample, kSlots>& samples) {
    if (song.order.empty() || song.order.size() > kMaxOrders)
        throw std::invalid_argument("order list must hold 1 to 128 entries");
    std::vector<std::uint8_t> out;
    put_text(out, song.title, 20);
    for (int s = 0; s < kSlots; ++s) {
        const Sample& smp = samples[s];
        if (smp.data.size() % 2 || smp.data.size() > kMaxSampleBytes || smp.loop_start % 2 ||
            smp.loop_length % 2 || smp.loop_start + smp.loop_length > smp.data.size())
            throw std::invalid_argument("sample " + std::to_string(s + 1) +
                                        " has a bad size or loop");
        put_text(out, song.slots[s] ? song.slots[s]->name : std::string(), 22);
        // Lengths are stored in 16-bit words, so the limit of 131070 bytes becomes 65535, the
        // largest value that fits.
        put_word(out, smp.data.size() / 2);
        // The low nibble holds the signed value: -1 becomes 0xF.
        out.push_back(static_cast<std::uint8_t>(smp.finetune & 0x0F));
        out.push_back(static_cast<std::uint8_t>(std::clamp(smp.volume, 0, 64)));
        // A sample that plays once has repeat start 0 and repeat length one word.
        put_word(out, smp.loop_length ? smp.loop_start / 2 : 0);
        put_word(out, smp.loop_length ? smp.loop_length / 2 : 1);
    }
    out.push_back(static_cast<std::uint8_t>(song.order.size()));
    out.push_back(127);
    // Players take the pattern count from the highest entry in the order table, so patterns 0 to
    // that number must follow, absent ones as empty events.
    int highest = 0;
    for (std::size_t i = 0; i < kMaxOrders; ++i) {
        int p = i < song.order.size() ? song.order[i] : 0;
        highest = std::max(highest, p);
        out.push_back(static_cast<std::uint8_t>(p));
    }
    for (char c : {'M', '.', 'K', '.'})
        out.push_back(static_cast<std::uint8_t>(c));
    for (int p = 0; p <= highest; ++p) {
        auto it = song.patterns.find(p);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kChannels; ++c)
                put_event(out, it != song.patterns.end() ? it->second.rows[r][c] : Event{});
    }
    for (const Sample& smp : samples) {
        std::size_t start = out.size();
        for (std::int8_t v : smp.data)
            out.push_back(static_cast<std::uint8_t>(v));
        // Players replay the first word of a one-shot sample as its "loop": keep it silent.
        if (!smp.loop_length && smp.data.size() >= 2) out[start] = out[start + 1] = 0;
    }
    return out;
}

}  // namespace composer
