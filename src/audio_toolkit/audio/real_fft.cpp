#include "audio_toolkit/audio/real_fft.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "utils/check.hpp"

namespace audio_toolkit::audio {

namespace {

// Radix 4 first (fewest multiplications), then 2, then the odd factors in rising order.
std::vector<std::size_t> factorise(std::size_t n) {
  std::vector<std::size_t> radices;
  while (n % 4 == 0) radices.push_back(4), n /= 4;
  while (n % 2 == 0) radices.push_back(2), n /= 2;
  for (std::size_t p = 3; n > 1; p += 2) {
    if (p * p > n) p = n;
    while (n % p == 0) radices.push_back(p), n /= p;
  }
  return radices;
}

}  // namespace

RealFft::RealFft(std::size_t n) : half_(n / 2) {
  MIRN_CHECK(n >= 2 && n % 2 == 0);
  std::size_t span = half_;
  std::size_t widest = 1;
  for (std::size_t radix : factorise(half_)) {
    const std::size_t m = span / radix;
    stages_.push_back({radix, span, twiddles_.size()});
    for (std::size_t p = 0; p < m; ++p) {
      for (std::size_t k = 1; k < radix; ++k) {
        const double phase = -2.0 * std::numbers::pi * static_cast<double>(p * k) / static_cast<double>(span);
        twiddles_.push_back(static_cast<float>(std::cos(phase)));
        twiddles_.push_back(static_cast<float>(std::sin(phase)));
      }
    }
    root_at_.push_back(roots_.size());
    if (radix > 4) {
      for (std::size_t j = 0; j < radix; ++j) {
        const double phase = 2.0 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(radix);
        roots_.push_back(static_cast<float>(std::cos(phase)));
        roots_.push_back(static_cast<float>(std::sin(phase)));
      }
    }
    widest = std::max(widest, radix);
    span = m;
  }
  for (std::size_t k = 0; k <= half_ / 2; ++k) {
    const double phase = -std::numbers::pi * static_cast<double>(k) / static_cast<double>(half_);
    split_.push_back(static_cast<float>(std::cos(phase)));
    split_.push_back(static_cast<float>(std::sin(phase)));
  }
  work_a_.assign(2 * half_, 0.0f);
  work_b_.assign(2 * half_, 0.0f);
  sums_.assign(2 * widest, 0.0f);
}

// One self-sorting pass: x holds `stride` interleaved transforms of length span; each is
// split into `radix` transforms of length span / radix, written to y in the order the
// next pass reads them.
template <bool Inverse>
void RealFft::run_stage(const Stage& stage, std::size_t stride, const float* x, float* y) {
  const std::size_t r = stage.radix;
  const std::size_t m = stage.span / r;
  const std::size_t s = stride;
  const float* tw_base = twiddles_.data() + stage.twiddles;
  const float sign = Inverse ? -1.0f : 1.0f;  // sign of the imaginary part of the roots

  auto store = [&](std::size_t p, std::size_t q, std::size_t k, float re, float im) {
    float* out = y + 2 * (q + s * (r * p + k));
    if (k == 0) {
      out[0] = re, out[1] = im;
      return;
    }
    const float* w = tw_base + 2 * (p * (r - 1) + (k - 1));
    const float wr = w[0], wi = sign * w[1];
    out[0] = re * wr - im * wi;
    out[1] = re * wi + im * wr;
  };

  for (std::size_t p = 0; p < m; ++p) {
    for (std::size_t q = 0; q < s; ++q) {
      const float* a = x + 2 * (q + s * p);
      const std::size_t step = 2 * s * m;
      if (r == 2) {
        const float* b = a + step;
        store(p, q, 0, a[0] + b[0], a[1] + b[1]);
        store(p, q, 1, a[0] - b[0], a[1] - b[1]);
      } else if (r == 4) {
        const float* a1 = a + step;
        const float* a2 = a1 + step;
        const float* a3 = a2 + step;
        const float s02r = a[0] + a2[0], s02i = a[1] + a2[1];
        const float d02r = a[0] - a2[0], d02i = a[1] - a2[1];
        const float s13r = a1[0] + a3[0], s13i = a1[1] + a3[1];
        // −i·(a1 − a3) forward, +i·(a1 − a3) inverse
        const float d13r = sign * (a1[1] - a3[1]), d13i = -sign * (a1[0] - a3[0]);
        store(p, q, 0, s02r + s13r, s02i + s13i);
        store(p, q, 1, d02r + d13r, d02i + d13i);
        store(p, q, 2, s02r - s13r, s02i - s13i);
        store(p, q, 3, d02r - d13r, d02i - d13i);
      } else if (r == 3) {
        constexpr float HALF_ROOT3 = 0.866025403784438646763723170752936183f;
        const float* a1 = a + step;
        const float* a2 = a1 + step;
        const float sr = a1[0] + a2[0], si = a1[1] + a2[1];
        const float dr = a1[0] - a2[0], di = a1[1] - a2[1];
        const float mr = a[0] - 0.5f * sr, mi = a[1] - 0.5f * si;
        // ∓i·(√3/2)·d
        const float tr = sign * HALF_ROOT3 * di, ti = -sign * HALF_ROOT3 * dr;
        store(p, q, 0, a[0] + sr, a[1] + si);
        store(p, q, 1, mr + tr, mi + ti);
        store(p, q, 2, mr - tr, mi - ti);
      } else {
        // Odd radix: pair j with r − j so each output pair shares one pass over the inputs.
        const float* roots = roots_.data() + root_at_[static_cast<std::size_t>(&stage - stages_.data())];
        const std::size_t h = (r - 1) / 2;
        float* sum = sums_.data();       // a_j + a_(r−j), j = 1…h
        float* diff = sum + 2 * h;       // a_j − a_(r−j)
        float y0r = a[0], y0i = a[1];
        for (std::size_t j = 1; j <= h; ++j) {
          const float* aj = a + j * step;
          const float* an = a + (r - j) * step;
          sum[2 * (j - 1)] = aj[0] + an[0], sum[2 * (j - 1) + 1] = aj[1] + an[1];
          diff[2 * (j - 1)] = aj[0] - an[0], diff[2 * (j - 1) + 1] = aj[1] - an[1];
          y0r += aj[0] + an[0], y0i += aj[1] + an[1];
        }
        store(p, q, 0, y0r, y0i);
        for (std::size_t k = 1; k <= h; ++k) {
          float ar = a[0], ai = a[1], br = 0.0f, bi = 0.0f;
          std::size_t at = 0;
          for (std::size_t j = 0; j < h; ++j) {
            at += k;
            if (at >= r) at -= r;
            const float c = roots[2 * at], sn = roots[2 * at + 1];
            ar += sum[2 * j] * c, ai += sum[2 * j + 1] * c;
            br += diff[2 * j] * sn, bi += diff[2 * j + 1] * sn;
          }
          // y_k = A ∓ i·B, y_(r−k) = A ± i·B
          store(p, q, k, ar + sign * bi, ai - sign * br);
          store(p, q, r - k, ar - sign * bi, ai + sign * br);
        }
      }
    }
  }
}

template <bool Inverse>
float* RealFft::run_complex(float* data) {
  float* x = data;
  float* y = x == work_a_.data() ? work_b_.data() : work_a_.data();
  std::size_t stride = 1;
  for (const Stage& stage : stages_) {
    run_stage<Inverse>(stage, stride, x, y);
    std::swap(x, y);
    stride *= stage.radix;
  }
  return x;
}

void RealFft::forward(const float* samples, float* bins) {
  // The even and odd samples as one complex signal of half the length.
  std::copy_n(samples, 2 * half_, work_a_.data());
  const float* z = run_complex<false>(work_a_.data());
  const std::size_t n = half_;
  bins[0] = z[0] + z[1];
  bins[1] = 0.0f;
  bins[2 * n] = z[0] - z[1];
  bins[2 * n + 1] = 0.0f;
  for (std::size_t k = 1; k <= n / 2; ++k) {
    const float pkr = z[2 * k], pki = z[2 * k + 1];
    const float nkr = z[2 * (n - k)], nki = -z[2 * (n - k) + 1];
    const float f1r = pkr + nkr, f1i = pki + nki;
    const float f2r = pkr - nkr, f2i = pki - nki;
    // twiddle −i·e^(−iπk/n)
    const float wr = split_[2 * k + 1], wi = -split_[2 * k];
    const float tr = f2r * wr - f2i * wi, ti = f2r * wi + f2i * wr;
    bins[2 * k] = 0.5f * (f1r + tr);
    bins[2 * k + 1] = 0.5f * (f1i + ti);
    bins[2 * (n - k)] = 0.5f * (f1r - tr);
    bins[2 * (n - k) + 1] = 0.5f * (ti - f1i);
  }
}

void RealFft::inverse(const float* bins, float* samples) {
  const std::size_t n = half_;
  float* z = work_a_.data();
  z[0] = bins[0] + bins[2 * n];
  z[1] = bins[0] - bins[2 * n];
  for (std::size_t k = 1; k <= n / 2; ++k) {
    const float fkr = bins[2 * k], fki = bins[2 * k + 1];
    const float nkr = bins[2 * (n - k)], nki = -bins[2 * (n - k) + 1];
    const float er = fkr + nkr, ei = fki + nki;
    const float dr = fkr - nkr, di = fki - nki;
    // twiddle i·e^(iπk/n)
    const float wr = split_[2 * k + 1], wi = split_[2 * k];
    const float or_ = dr * wr - di * wi, oi = dr * wi + di * wr;
    z[2 * k] = er + or_;
    z[2 * k + 1] = ei + oi;
    z[2 * (n - k)] = er - or_;
    z[2 * (n - k) + 1] = -(ei - oi);
  }
  const float* out = run_complex<true>(z);
  std::copy_n(out, 2 * n, samples);
}

}  // namespace audio_toolkit::audio
