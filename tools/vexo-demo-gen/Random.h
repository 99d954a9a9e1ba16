#pragma once

#include <QtGlobal>
#include <cstdint>
#include <vector>

namespace vexo::demogen {

// SplitMix64 with our own mappings: the standard distributions differ between library versions,
// and the catalogue must come out byte-identical for a seed everywhere.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    // A generator for an independent stream (a table, a picture), derived from seed and tag.
    static Random stream(std::uint64_t seed, std::uint64_t tag) {
        Random r(seed ^ (tag * 0xD1B54A32D192ED03ULL));
        r.next();
        return Random(r.next());
    }

    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    // Uniform in [0, n); n > 0.
    std::uint64_t below(std::uint64_t n) {
        return static_cast<std::uint64_t>((static_cast<unsigned __int128>(next()) * n) >> 64);
    }
    // Uniform in [lo, hi].
    int range(int lo, int hi) {
        return lo + static_cast<int>(below(static_cast<std::uint64_t>(hi - lo) + 1));
    }
    // Uniform in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    bool chance(double p) { return unit() < p; }

    template <typename C>
    const auto& pick(const C& c) {
        return c[static_cast<qsizetype>(below(static_cast<std::uint64_t>(std::size(c))))];
    }

    // Index chosen with the given relative weights.
    int weighted(const std::vector<int>& weights) {
        int total = 0;
        for (int w : weights)
            total += w;
        int x = static_cast<int>(below(static_cast<std::uint64_t>(total)));
        for (int i = 0; i < static_cast<int>(weights.size()); ++i) {
            if (x < weights[i])
                return i;
            x -= weights[i];
        }
        return static_cast<int>(weights.size()) - 1;
    }

    template <typename T>
    void shuffle(std::vector<T>& v) {
        for (std::size_t i = v.size(); i > 1; --i)
            std::swap(v[i - 1], v[below(i)]);
    }

private:
    std::uint64_t state_;
};

}  // namespace vexo::demogen
