#include "audio_toolkit/audio/real_fft.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "utils/check.hpp"

namespace audio_toolkit::audio {

namespace {

// Radix 4 first (fewest multiplications), then 2 and 3; wider odd factors last, where
// the stride is long and their butterflies run over whole rows.
std::vector<std::size_t> factorise(std::size_t n) {
  std::vector<std::size_t> radices;
  while (n % 4 == 0) radices.push_back(4), n /= 4;
  while (n % 2 == 0) radices.push_back(2), n /= 2;
  while (n % 3 == 0) radices.push_back(3), n /= 3;
  for (std::size_t p = 5; n > 1; p += 2) {
    if (p * p > n) p = n;
    while (n % p == 0) radices.push_back(p), n /= p;
  }
  return radices;
}

// Values an odd-radix butterfly handles side by side.
constexpr std::size_t LANES = 8;

struct Buffers {
  const float* __restrict xr;
  const float* __restrict xi;
  float* __restrict yr;
  float* __restrict yi;
};

// One self-sorting pass of radix R over `s` interleaved transforms of length R·m: input
// row j (of R) at offset j·s·m, output k of sub-transform p at q + s·(R·p + k), times the
// twiddle w^(p·k). Rows are contiguous in q, so the inner loop runs over whole rows.
template <int R, bool Inverse, bool Unit>
void small_radix_pass(std::size_t m, std::size_t stride, const float* twr, const float* twi, Buffers b) {
  const std::size_t s = Unit ? 1 : stride;
  constexpr float HALF_ROOT3 = 0.866025403784438646763723170752936183f;
  constexpr float SIGN = Inverse ? -1.0f : 1.0f;
  const std::size_t row = s * m;
  for (std::size_t p = 0; p < m; ++p) {
    float wr[R], wi[R];
    for (int k = 1; k < R; ++k) {
      wr[k] = twr[(k - 1) * m + p];
      wi[k] = SIGN * twi[(k - 1) * m + p];
    }
    const float* __restrict ar = b.xr + s * p;
    const float* __restrict ai = b.xi + s * p;
    float* __restrict outr = b.yr + s * R * p;
    float* __restrict outi = b.yi + s * R * p;
    for (std::size_t q = 0; q < s; ++q) {
      float vr[R], vi[R];
      if constexpr (R == 2) {
        vr[0] = ar[q] + ar[q + row], vi[0] = ai[q] + ai[q + row];
        vr[1] = ar[q] - ar[q + row], vi[1] = ai[q] - ai[q + row];
      } else if constexpr (R == 3) {
        const float sr = ar[q + row] + ar[q + 2 * row], si = ai[q + row] + ai[q + 2 * row];
        const float dr = ar[q + row] - ar[q + 2 * row], di = ai[q + row] - ai[q + 2 * row];
        const float mr = ar[q] - 0.5f * sr, mi = ai[q] - 0.5f * si;
        const float tr = SIGN * HALF_ROOT3 * di, ti = -SIGN * HALF_ROOT3 * dr;  // ∓i·(√3/2)·d
        vr[0] = ar[q] + sr, vi[0] = ai[q] + si;
        vr[1] = mr + tr, vi[1] = mi + ti;
        vr[2] = mr - tr, vi[2] = mi - ti;
      } else {
        const float s02r = ar[q] + ar[q + 2 * row], s02i = ai[q] + ai[q + 2 * row];
        const float d02r = ar[q] - ar[q + 2 * row], d02i = ai[q] - ai[q + 2 * row];
        const float s13r = ar[q + row] + ar[q + 3 * row], s13i = ai[q + row] + ai[q + 3 * row];
        // ∓i·(a1 − a3)
        const float d13r = SIGN * (ai[q + row] - ai[q + 3 * row]);
        const float d13i = -SIGN * (ar[q + row] - ar[q + 3 * row]);
        vr[0] = s02r + s13r, vi[0] = s02i + s13i;
        vr[1] = d02r + d13r, vi[1] = d02i + d13i;
        vr[2] = s02r - s13r, vi[2] = s02i - s13i;
        vr[3] = d02r - d13r, vi[3] = d02i - d13i;
      }
      outr[q] = vr[0], outi[q] = vi[0];
      for (int k = 1; k < R; ++k) {
        outr[q + s * k] = vr[k] * wr[k] - vi[k] * wi[k];
        outi[q + s * k] = vr[k] * wi[k] + vi[k] * wr[k];
      }
    }
  }
}

// The first pass (stride 1) gets its own copy so that its inner loop disappears.
template <int R, bool Inverse>
void small_radix(std::size_t m, std::size_t s, const float* twr, const float* twi, Buffers b) {
  if (s == 1) {
    small_radix_pass<R, Inverse, true>(m, s, twr, twi, b);
  } else {
    small_radix_pass<R, Inverse, false>(m, s, twr, twi, b);
  }
}

// Odd radix r > 3: inputs j and r − j are paired, so each pair of outputs k, r − k shares
// one pass over half the inputs. Every step runs over a whole row of s values.
template <bool Inverse>
void odd_radix(std::size_t r, std::size_t m, std::size_t s, const float* twr, const float* twi,
               const float* roots, float* scratch, Buffers b) {
  constexpr float SIGN = Inverse ? -1.0f : 1.0f;
  const std::size_t row = s * m;
  const std::size_t h = (r - 1) / 2;
  const std::size_t padded = (s + LANES - 1) / LANES * LANES;  // rows end on whole lanes
  float* __restrict sum_r = scratch;
  float* __restrict sum_i = sum_r + h * padded;
  float* __restrict dif_r = sum_i + h * padded;
  float* __restrict dif_i = dif_r + h * padded;
  for (std::size_t p = 0; p < m; ++p) {
    const float* __restrict ar = b.xr + s * p;
    const float* __restrict ai = b.xi + s * p;
    float* __restrict outr = b.yr + s * r * p;
    float* __restrict outi = b.yi + s * r * p;
    for (std::size_t q = 0; q < s; ++q) outr[q] = ar[q], outi[q] = ai[q];
    for (std::size_t j = 1; j <= h; ++j) {
      const float* __restrict jr = ar + j * row;
      const float* __restrict ji = ai + j * row;
      const float* __restrict nr = ar + (r - j) * row;
      const float* __restrict ni = ai + (r - j) * row;
      float* __restrict sr = sum_r + (j - 1) * padded;
      float* __restrict si = sum_i + (j - 1) * padded;
      float* __restrict dr = dif_r + (j - 1) * padded;
      float* __restrict di = dif_i + (j - 1) * padded;
      for (std::size_t q = 0; q < s; ++q) {
        sr[q] = jr[q] + nr[q], si[q] = ji[q] + ni[q];
        dr[q] = jr[q] - nr[q], di[q] = ji[q] - ni[q];
        outr[q] += sr[q], outi[q] += si[q];
      }
    }
    for (std::size_t k = 1; k <= h; ++k) {
      const float w1r = twr[(k - 1) * m + p], w1i = SIGN * twi[(k - 1) * m + p];
      const float w2r = twr[(r - k - 1) * m + p], w2i = SIGN * twi[(r - k - 1) * m + p];
      // Whole lanes of W values at a time, so the sums stay in registers.
      for (std::size_t q0 = 0; q0 < s; q0 += LANES) {
        const std::size_t w = std::min(LANES, s - q0);
        float a_r[LANES], a_i[LANES], b_r[LANES] = {}, b_i[LANES] = {};
        for (std::size_t u = 0; u < LANES; ++u) {
          a_r[u] = u < w ? ar[q0 + u] : 0.0f;
          a_i[u] = u < w ? ai[q0 + u] : 0.0f;
        }
        std::size_t at = 0;
        for (std::size_t j = 0; j < h; ++j) {
          at += k;
          if (at >= r) at -= r;
          const float c = roots[2 * at], sn = roots[2 * at + 1];
          const float* __restrict sr = sum_r + j * padded + q0;
          const float* __restrict si = sum_i + j * padded + q0;
          const float* __restrict dr = dif_r + j * padded + q0;
          const float* __restrict di = dif_i + j * padded + q0;
          for (std::size_t u = 0; u < LANES; ++u) {
            a_r[u] += sr[u] * c, a_i[u] += si[u] * c;
            b_r[u] += dr[u] * sn, b_i[u] += di[u] * sn;
          }
        }
        // y_k = A ∓ i·B, y_(r−k) = A ± i·B, then the twiddles of k and r − k
        float* __restrict o1r = outr + s * k + q0;
        float* __restrict o1i = outi + s * k + q0;
        float* __restrict o2r = outr + s * (r - k) + q0;
        float* __restrict o2i = outi + s * (r - k) + q0;
        for (std::size_t u = 0; u < w; ++u) {
          const float y1r = a_r[u] + SIGN * b_i[u], y1i = a_i[u] - SIGN * b_r[u];
          const float y2r = a_r[u] - SIGN * b_i[u], y2i = a_i[u] + SIGN * b_r[u];
          o1r[u] = y1r * w1r - y1i * w1i, o1i[u] = y1r * w1i + y1i * w1r;
          o2r[u] = y2r * w2r - y2i * w2i, o2i[u] = y2r * w2i + y2i * w2r;
        }
      }
    }
  }
}

}  // namespace

RealFft::RealFft(std::size_t n) : half_(n / 2) {
  MIRN_CHECK(n >= 2 && n % 2 == 0);
  std::size_t span = half_;
  std::size_t stride = 1;
  std::size_t scratch = 0;
  for (std::size_t radix : factorise(half_)) {
    const std::size_t m = span / radix;
    stages_.push_back({radix, span, tw_re_.size(), roots_.size()});
    for (std::size_t k = 1; k < radix; ++k) {
      for (std::size_t p = 0; p < m; ++p) {
        const double phase = -2.0 * std::numbers::pi * static_cast<double>(p * k) / static_cast<double>(span);
        tw_re_.push_back(static_cast<float>(std::cos(phase)));
        tw_im_.push_back(static_cast<float>(std::sin(phase)));
      }
    }
    if (radix > 4) {
      for (std::size_t j = 0; j < radix; ++j) {
        const double phase = 2.0 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(radix);
        roots_.push_back(static_cast<float>(std::cos(phase)));
        roots_.push_back(static_cast<float>(std::sin(phase)));
      }
      scratch = std::max(scratch, 4 * ((radix - 1) / 2) * ((stride + LANES - 1) / LANES * LANES));
    }
    span = m;
    stride *= radix;
  }
  for (std::size_t k = 0; k <= half_ / 2; ++k) {
    const double phase = -std::numbers::pi * static_cast<double>(k) / static_cast<double>(half_);
    split_.push_back(static_cast<float>(std::cos(phase)));
    split_.push_back(static_cast<float>(std::sin(phase)));
  }
  for (auto& pair : work_) {
    for (auto& part : pair) part.assign(half_, 0.0f);
  }
  scratch_.assign(std::max<std::size_t>(scratch, 1), 0.0f);
}

template <bool Inverse>
std::size_t RealFft::run_complex() {
  std::size_t from = 0;
  std::size_t stride = 1;
  for (const Stage& stage : stages_) {
    const std::size_t m = stage.span / stage.radix;
    Buffers b{work_[from][0].data(), work_[from][1].data(), work_[1 - from][0].data(),
              work_[1 - from][1].data()};
    const float* twr = tw_re_.data() + stage.twiddles;
    const float* twi = tw_im_.data() + stage.twiddles;
    switch (stage.radix) {
      case 2: small_radix<2, Inverse>(m, stride, twr, twi, b); break;
      case 3: small_radix<3, Inverse>(m, stride, twr, twi, b); break;
      case 4: small_radix<4, Inverse>(m, stride, twr, twi, b); break;
      default:
        odd_radix<Inverse>(stage.radix, m, stride, twr, twi, roots_.data() + stage.roots, scratch_.data(), b);
    }
    from = 1 - from;
    stride *= stage.radix;
  }
  return from;
}

void RealFft::forward(const float* samples, float* bins) {
  // The even and odd samples as one complex signal of half the length.
  const std::size_t n = half_;
  float* __restrict zr = work_[0][0].data();
  float* __restrict zi = work_[0][1].data();
  for (std::size_t t = 0; t < n; ++t) zr[t] = samples[2 * t], zi[t] = samples[2 * t + 1];
  const std::size_t at = run_complex<false>();
  const float* re = work_[at][0].data();
  const float* im = work_[at][1].data();
  bins[0] = re[0] + im[0];
  bins[1] = 0.0f;
  bins[2 * n] = re[0] - im[0];
  bins[2 * n + 1] = 0.0f;
  for (std::size_t k = 1; k <= n / 2; ++k) {
    const float pkr = re[k], pki = im[k];
    const float nkr = re[n - k], nki = -im[n - k];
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
  float* zr = work_[0][0].data();
  float* zi = work_[0][1].data();
  zr[0] = bins[0] + bins[2 * n];
  zi[0] = bins[0] - bins[2 * n];
  for (std::size_t k = 1; k <= n / 2; ++k) {
    const float fkr = bins[2 * k], fki = bins[2 * k + 1];
    const float nkr = bins[2 * (n - k)], nki = -bins[2 * (n - k) + 1];
    const float er = fkr + nkr, ei = fki + nki;
    const float dr = fkr - nkr, di = fki - nki;
    // twiddle i·e^(iπk/n)
    const float wr = split_[2 * k + 1], wi = split_[2 * k];
    const float or_ = dr * wr - di * wi, oi = dr * wi + di * wr;
    zr[k] = er + or_;
    zi[k] = ei + oi;
    zr[n - k] = er - or_;
    zi[n - k] = -(ei - oi);
  }
  const std::size_t at = run_complex<true>();
  const float* __restrict re = work_[at][0].data();
  const float* __restrict im = work_[at][1].data();
  for (std::size_t t = 0; t < n; ++t) samples[2 * t] = re[t], samples[2 * t + 1] = im[t];
}

}  // namespace audio_toolkit::audio
