#include "core/one_period.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/band_limited.h"

namespace {

constexpr std::size_t COARSE_SAMPLES = 32768;  // the lag search runs on a copy of at most this many
constexpr std::size_t SUM_POINTS = 4096;       // points a coarse difference sums over
constexpr std::size_t FINE_POINTS = 8192;      // points a fine difference sums over
constexpr double REPEAT_THRESHOLD = 0.25;      // normalised difference below which the record repeats
constexpr double MIN_OVERLAP = 0.1;            // of a period: the record must reach this far past one period

std::string percent(double fraction) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3g %%", fraction * 100);
    return buf;
}

std::string hertz(double f) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g Hz", f);
    return buf;
}

std::vector<double> withoutMean(std::span<const double> x) {
    double mean = 0;
    for (double v : x) mean += v;
    mean /= static_cast<double>(std::max<std::size_t>(x.size(), 1));
    std::vector<double> out(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) out[i] = x[i] - mean;
    return out;
}

// Mean square of x[n + lag] - x[n] over the overlap, on at most SUM_POINTS points.
double coarseDifference(const std::vector<double>& x, std::size_t lag) {
    const std::size_t count = x.size() - lag;
    const std::size_t stride = std::max<std::size_t>(1, count / SUM_POINTS);
    double sum = 0;
    std::size_t used = 0;
    for (std::size_t n = 0; n < count; n += stride, ++used) {
        const double d = x[n + lag] - x[n];
        sum += d * d;
    }
    return sum / static_cast<double>(used);
}

struct Coarse {
    double period = 0;  // samples; 0: the record does not repeat
    double step = 1;    // samples a lag of the search stands for
};

// The period where the (decimated) record first repeats.
Coarse coarsePeriod(const std::vector<double>& x, std::optional<double> nominalSamples) {
    const std::size_t q = std::max<std::size_t>(1, (x.size() + COARSE_SAMPLES - 1) / COARSE_SAMPLES);
    std::vector<double> d(x.size() / q);
    for (std::size_t i = 0; i < d.size(); ++i) {
        double s = 0;
        for (std::size_t k = 0; k < q; ++k) s += x[i * q + k];
        d[i] = s / static_cast<double>(q);
    }
    const std::size_t maxLag = static_cast<std::size_t>(static_cast<double>(d.size()) / (1 + MIN_OVERLAP));
    std::size_t from = 1, to = maxLag;
    if (nominalSamples) {
        from = std::max<std::size_t>(1, static_cast<std::size_t>(0.8 * *nominalSamples / static_cast<double>(q)));
        to = std::min(maxLag, static_cast<std::size_t>(1.25 * *nominalSamples / static_cast<double>(q)) + 1);
    }
    if (to < 2 || from >= to) return {};
    // The cumulative-mean-normalised difference: 1 on average, near 0 where the record repeats.
    std::vector<double> diff(to + 2, 0.0), norm(to + 2, 1.0);
    double running = 0;
    std::size_t best = 0;
    for (std::size_t lag = 1; lag <= std::min(to + 1, d.size() - 1); ++lag) {
        diff[lag] = coarseDifference(d, lag);
        running += diff[lag];
        norm[lag] = running > 0 ? diff[lag] * static_cast<double>(lag) / running : 1;
        if (lag < from || lag > to) continue;
        if (nominalSamples) {
            if (best == 0 || norm[lag] < norm[best]) best = lag;
        } else if (best == 0 && norm[lag] < REPEAT_THRESHOLD) {
            best = lag;
        } else if (best != 0) {
            if (norm[lag] < norm[best])
                best = lag;
            else
                break;  // past the first dip
        }
    }
    if (best == 0 || norm[best] >= REPEAT_THRESHOLD) return {};
    double lag = static_cast<double>(best);
    if (best > 1 && best + 1 < diff.size() && diff[best + 1] > 0) {
        const double a = diff[best - 1], b = diff[best], c = diff[best + 1];
        const double denom = a - 2 * b + c;
        if (denom > 0) lag += std::clamp(0.5 * (a - c) / denom, -0.5, 0.5);
    }
    return {lag * static_cast<double>(q), static_cast<double>(q)};
}

// Mean square of x(n + lag) - x[n], x(n + lag) interpolated, over the samples
// whose shifted kernel lies inside the record; at most FINE_POINTS of them.
double fineDifference(const BandLimited& bl, std::span<const double> x, double lag) {
    const double last = static_cast<double>(x.size()) - 1 - bl.halfWidth() - lag;
    if (last < 1) return INFINITY;
    const std::size_t count = static_cast<std::size_t>(last);
    const std::size_t stride = std::max<std::size_t>(1, count / FINE_POINTS);
    double sum = 0;
    std::size_t used = 0;
    for (std::size_t n = 0; n < count; n += stride, ++used) {
        const double d = bl.at(static_cast<double>(n) + lag) - x[n];
        sum += d * d;
    }
    return sum / static_cast<double>(used);
}

// The lag in [lo, hi] with the least difference (golden section).
double leastDifference(const BandLimited& bl, std::span<const double> x, double lo, double hi) {
    constexpr double g = 0.6180339887498949;
    double a = lo, b = hi;
    double c = b - g * (b - a), d = a + g * (b - a);
    double fc = fineDifference(bl, x, c), fd = fineDifference(bl, x, d);
    for (int i = 0; i < 80 && b - a > 1e-7; ++i) {
        if (fc < fd) {
            b = d;
            d = c;
            fd = fc;
            c = b - g * (b - a);
            fc = fineDifference(bl, x, c);
        } else {
            a = c;
            c = d;
            fc = fd;
            d = a + g * (b - a);
            fd = fineDifference(bl, x, d);
        }
    }
    return 0.5 * (a + b);
}

// The period in samples, refined from a coarse one by overlaying the record
// on itself one period later, then 8, 64, ... periods later.
double finePeriod(const BandLimited& bl, std::span<const double> x, Coarse coarse) {
    const double reach = 1.5 * coarse.step;
    double period = leastDifference(bl, x, std::max(1.0, coarse.period - reach), coarse.period + reach);
    const double span = static_cast<double>(x.size()) - 1 - bl.halfWidth();
    const int most = static_cast<int>(std::floor((span - period) / period));  // keep a period of overlap
    for (int k = 1; k < most;) {
        const int next = std::min(most, k * 8);
        // A stage leaves the period within about 2e-4 / k of itself.
        const double half = std::max(0.5, 2e-4 / k * next * period);
        const double lag = leastDifference(bl, x, next * period - half, next * period + half);
        period = lag / next;
        k = next;
    }
    return period;
}

double rmsOf(const std::vector<double>& v) {
    double s = 0;
    for (double a : v) s += a * a;
    return std::sqrt(s / static_cast<double>(std::max<std::size_t>(v.size(), 1)));
}

}  // namespace

FundamentalSearch findFundamental(std::span<const double> samples, double samplePeriod, std::optional<double> nominal) {
    FundamentalSearch r;
    if (!(samplePeriod > 0) || !std::isfinite(samplePeriod)) {
        r.refusal = "the sample period is not above 0";
        return r;
    }
    if (samples.size() < 8) {
        r.refusal = "fewer than 8 samples: no period to find";
        return r;
    }
    const std::vector<double> x = withoutMean(samples);
    if (rmsOf(x) == 0 || !std::isfinite(rmsOf(x))) {
        r.refusal = "the record is constant: no fundamental";
        return r;
    }
    std::optional<double> nominalSamples;
    if (nominal && *nominal > 0) nominalSamples = 1 / (*nominal * samplePeriod);
    const Coarse coarse = coarsePeriod(x, nominalSamples);
    if (coarse.period <= 0) {
        r.refusal = "no stable fundamental: the record does not repeat itself (noise, a transient, or less than " +
                    std::string("one period)");
        return r;
    }
    const BandLimited bl(x, 1.0);
    const double period = finePeriod(bl, x, coarse);
    r.frequency = 1 / (period * samplePeriod);
    return r;
}

OnePeriod extractOnePeriod(std::span<const std::vector<double>> channels, double samplePeriod,
                           const OnePeriodOptions& options) {
    OnePeriod out;
    if (channels.empty() || channels[0].empty()) {
        out.refusal = "no samples";
        return out;
    }
    const std::size_t n = channels[0].size();
    for (const std::vector<double>& c : channels) {
        if (c.size() != n) {
            out.refusal = "the channels differ in length";
            return out;
        }
    }
    if (!(samplePeriod > 0) || !std::isfinite(samplePeriod)) {
        out.refusal = "the sample period is not above 0";
        return out;
    }
    if (options.samples != 0 && (options.samples < 2 || options.samples > ONE_PERIOD_MAX_SAMPLES)) {
        out.refusal = "the samples of the period must be 2 to 2047";
        return out;
    }

    double f0 = 0;
    if (options.fundamental) {
        f0 = *options.fundamental;
        if (!(f0 > 0) || !std::isfinite(f0)) {
            out.refusal = "the fundamental given is not above 0 Hz";
            return out;
        }
    } else {
        const FundamentalSearch found = findFundamental(channels[0], samplePeriod, options.nominal);
        if (!found.refusal.empty()) {
            out.refusal = found.refusal;
            return out;
        }
        f0 = found.frequency;
    }
    out.fundamental = f0;
    const double period = 1 / (f0 * samplePeriod);  // in samples
    const double span = static_cast<double>(n - 1);
    out.recordPeriods = span / period;
    const int whole = static_cast<int>(std::floor(out.recordPeriods));
    if (whole < 1 || span < period * (1 + MIN_OVERLAP)) {
        out.refusal = std::string(options.fundamental ? "" : "no stable fundamental: ") + "the record holds " +
                      std::to_string(out.recordPeriods).substr(0, 5) + " periods of " + hertz(f0) +
                      ": less than the 1.1 it takes to take one and check it against the next";
        return out;
    }
    out.periodsUsed = whole;
    const int m = options.samples != 0
                      ? options.samples
                      : std::clamp(static_cast<int>(std::floor(period + 1e-3)), 2, ONE_PERIOD_MAX_SAMPLES);
    // Fewer output samples than the record holds per period: filter to the new Nyquist frequency.
    const double cutoff = std::min(1.0, m / period);
    const double start = (span - whole * period) / 2;  // the whole periods centred in the record

    std::vector<double> firstPeriods;  // channel 1's periods, one after another, for their difference
    for (std::size_t c = 0; c < channels.size(); ++c) {
        const BandLimited bl(channels[c], cutoff);
        std::vector<double> avg(static_cast<std::size_t>(m), 0.0);
        for (int i = 0; i < whole; ++i) {
            for (int j = 0; j < m; ++j) {
                double pos = start + (i + static_cast<double>(j) / m) * period;
                // Where the kernel runs off the record, the same phase one period over.
                if (!bl.fits(pos)) {
                    if (bl.fits(pos + period))
                        pos += period;
                    else if (bl.fits(pos - period))
                        pos -= period;
                }
                const double v = bl.at(pos);
                avg[static_cast<std::size_t>(j)] += v;
                if (c == 0) firstPeriods.push_back(v);
            }
        }
        for (double& v : avg) v /= whole;
        out.channels.push_back(std::move(avg));
    }

    const std::vector<double> centred = withoutMean(out.channels[0]);
    const double rms = rmsOf(centred);
    if (rms == 0 || !std::isfinite(rms)) {
        out.refusal = "the record is constant: no fundamental";
        out.channels.clear();
        return out;
    }
    if (whole >= 2) {
        double s = 0;
        for (std::size_t k = 0; k < firstPeriods.size(); ++k) {
            const double d = firstPeriods[k] - out.channels[0][k % static_cast<std::size_t>(m)];
            s += d * d;
        }
        // The spread of one period about the mean of W periods, as the difference of two periods would show it.
        out.difference = std::sqrt(s / static_cast<double>(firstPeriods.size()) * whole / (whole - 1)) / rms;
    } else {
        const std::vector<double> x = withoutMean(channels[0]);
        const BandLimited full(x, 1.0);
        out.difference = std::sqrt(fineDifference(full, x, period) / 2) / rmsOf(x);
    }
    if (!(out.difference <= options.maxDifference)) {
        out.refusal = "no stable fundamental: at " + hertz(f0) + " the periods differ by " + percent(out.difference) +
                      " (rms), more than " + percent(options.maxDifference) + " (noise or a transient)";
        out.channels.clear();
        return out;
    }
    out.samplePeriod = period * samplePeriod / m;
    return out;
}
