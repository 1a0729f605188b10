#pragma once
// What every benchmark reports: a figure measured on the reader and on its peer in
// pairs, taken turn about, as the lowest, the median and the highest of each side and of
// the ratio of each pair (the reader's value over the peer's). Never a best-of: the
// median of the pairs says where the reader stands, the lowest and highest how far the
// shared machine moved it.
//
// Each figure is printed as a row of the benchmark's own table and, when the
// environment names a file in VTX_BENCH_FIGURES, appended to it as a tab-separated
// record for scripts/bench, which gathers every benchmark's records into one table:
//   figure  unit  peer  vtx-min vtx-median vtx-max  peer-min ... ratio-min ... pairs
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench {

struct Spread {
    double min = NAN, median = NAN, max = NAN;
    std::size_t n = 0;
};

// The spread of the finite values of `v` (a run that failed leaves a NaN behind).
inline Spread spread(std::vector<double> v) {
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return !std::isfinite(x); }),
            v.end());
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    const double mid = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {v.front(), mid, v.back(), n};
}

// One figure, side by side: element i of each side comes from the same pair.
struct Paired {
    std::vector<double> vtx, peer;
    void add(double v, double p) { vtx.push_back(v), peer.push_back(p); }
    // Each pair's ratio; a pair whose peer value is 0 has none (0 bytes idle on both).
    std::vector<double> ratios() const {
        std::vector<double> r;
        for (std::size_t i = 0; i < vtx.size() && i < peer.size(); ++i)
            r.push_back(peer[i] != 0 ? vtx[i] / peer[i] : NAN);
        return r;
    }
};

inline std::string number(double v, int decimals) {
    if (!std::isfinite(v)) return "-";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// "median unit" and "min..max", the two halves of a side's columns.
inline std::string median_text(const Spread& s, const std::string& unit, int decimals) {
    if (s.n == 0) return "-";
    return number(s.median, decimals) + (unit.empty() ? "" : " " + unit);
}
inline std::string range_text(const Spread& s, int decimals) {
    if (s.n == 0) return "-";
    return number(s.min, decimals) + ".." + number(s.max, decimals);
}

// The table's header, printed once before the first row.
inline void header(const std::string& peer) {
    std::printf("%-56s %-18s %-18s %-7s %-16s %-16s %s\n", "figure (median, then min..max)", "vtx",
                peer.c_str(), "ratio", "vtx range", (peer + " range").c_str(), "ratio range");
    std::printf("%s\n", std::string(150, '-').c_str());
}

inline void record(const std::string& figure, const std::string& unit, const std::string& peer,
                   const Spread& v, const Spread& p, const Spread& r) {
    const char* path = std::getenv("VTX_BENCH_FIGURES");
    if (path == nullptr || *path == '\0') return;
    std::FILE* f = std::fopen(path, "a");
    if (f == nullptr) return;
    std::fprintf(f, "%s\t%s\t%s", figure.c_str(), unit.c_str(), peer.c_str());
    for (const Spread* s : {&v, &p, &r})
        std::fprintf(f, "\t%s\t%s\t%s", number(s->min, 4).c_str(), number(s->median, 4).c_str(),
                     number(s->max, 4).c_str());
    std::fprintf(f, "\t%zu\n", std::max(v.n, p.n));
    std::fclose(f);
}

// A row for a figure measured in pairs beside `peer`.
inline void report(const std::string& figure, const std::string& unit, const std::string& peer,
                   const Paired& pairs, int decimals = 1) {
    const Spread v = spread(pairs.vtx), p = spread(pairs.peer), r = spread(pairs.ratios());
    std::printf("%-56s %-18s %-18s %-7s %-16s %-16s %s\n", figure.c_str(),
                median_text(v, unit, decimals).c_str(), median_text(p, unit, decimals).c_str(),
                number(r.median, 2).c_str(), range_text(v, decimals).c_str(),
                range_text(p, decimals).c_str(), range_text(r, 2).c_str());
    record(figure, unit, peer, v, p, r);
}

// A row for a figure of the reader alone.
inline void report(const std::string& figure, const std::string& unit,
                   const std::vector<double>& vtx, int decimals = 1) {
    const Spread v = spread(vtx);
    std::printf("%-56s %-18s %-18s %-7s %-16s\n", figure.c_str(),
                median_text(v, unit, decimals).c_str(), "-", "-", range_text(v, decimals).c_str());
    record(figure, unit, "", v, {}, {});
}

}  // namespace bench
