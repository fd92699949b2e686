#include "audio_toolkit/audio/real_fft.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "utils/check.hpp"

namespace audio_toolkit::audio {

namespace {

// The same passes are compiled for the baseline instruction set with 4-wide vectors and,
// where the CPU has them, for AVX2 and FMA with 8-wide ones.
using Vec4 [[gnu::vector_size(4 * sizeof(float))]] = float;
using Vec8 [[gnu::vector_size(8 * sizeof(float))]] = float;
using Index4 [[gnu::vector_size(4 * sizeof(int))]] = int;
using Index8 [[gnu::vector_size(8 * sizeof(int))]] = int;
template <class V>
constexpr std::size_t lanes_of = sizeof(V) / sizeof(float);
// The widest vector: each root is stored this many times, so that either width loads it
// as a whole vector, and the work buffers have this much padding.
constexpr std::size_t MAX_LANES = 8;

// Radices with their own butterflies; any other prime factor goes through `odd_radix`.
constexpr std::size_t OWN_ODD_RADICES[] = {19, 7, 5};

// The first pass has no rows to vectorise over: it runs across its sub-transforms and
// transposes its outputs. With a radix of at least the vector width there (18, 9 or 8
// where the length allows), every later pass has whole rows; 18 also spares a zero-padded
// block's first pass the zero half, which falls wholly in its last nine rows. Own odd
// primes go after the small radices, where the stride is long and the last pass needs no
// twiddles; primes without their own butterfly last.
std::vector<std::size_t> factorise(std::size_t n) {
  std::vector<std::size_t> radices;
  if (n % 18 == 0) {
    radices.push_back(18), n /= 18;
  } else if (n % 9 == 0) {
    radices.push_back(9), n /= 9;
  } else if (n % 8 == 0) {
    radices.push_back(8), n /= 8;
  }
  while (n % 4 == 0) radices.push_back(4), n /= 4;
  while (n % 2 == 0) radices.push_back(2), n /= 2;
  while (n % 3 == 0) radices.push_back(3), n /= 3;
  for (std::size_t p : OWN_ODD_RADICES) {
    while (n % p == 0) radices.push_back(p), n /= p;
  }
  for (std::size_t p = 11; n > 1; p += 2) {
    if (p * p > n) p = n;
    while (n % p == 0) radices.push_back(p), n /= p;
  }
  return radices;
}

bool has_own_butterfly(std::size_t radix) {
  return radix <= 4 || radix == 8 || radix == 9 || radix == 18 ||
         std::find(std::begin(OWN_ODD_RADICES), std::end(OWN_ODD_RADICES), radix) != std::end(OWN_ODD_RADICES);
}

struct Buffers {
  const float* __restrict xr;
  const float* __restrict xi;
  float* __restrict yr;
  float* __restrict yi;
  int pairs;  // output pairs (k, R − k) of an odd radix that are wanted; the others stay unwritten
};

[[gnu::always_inline]] inline void load(float& v, const float* p) {
  v = *p;
}
template <class V>
[[gnu::always_inline]] inline void load(V& v, const float* p) {
  __builtin_memcpy(&v, p, sizeof v);
}
[[gnu::always_inline]] inline void store(float* p, const float& v) {
  *p = v;
}
template <class V>
[[gnu::always_inline]] inline void store(float* p, const V& v) {
  __builtin_memcpy(p, &v, sizeof v);
}

// Radices whose butterfly pairs outputs k and R − k (and can skip unwanted pairs).
template <int R>
constexpr bool PAIRED = R % 2 == 1 && R > 3 && R != 9;

// (re, im) times w, or times its conjugate for the inverse transform.
template <bool Inverse, class T, class W>
[[gnu::always_inline]] inline void twiddle(T& re, T& im, const W& wr, const W& wi) {
  const T r = re, i = im;
  if constexpr (Inverse) {
    re = r * wr + i * wi, im = i * wr - r * wi;
  } else {
    re = r * wr - i * wi, im = r * wi + i * wr;
  }
}

// cos and sin of 2πk/18.
constexpr float COS18[9] = {1.0f,  0.939692620785908384f,  0.766044443118978035f,
                            0.5f,  0.173648177666930349f,  -0.173648177666930349f,
                            -0.5f, -0.766044443118978035f, -0.939692620785908384f};
constexpr float SIN18[9] = {0.0f,
                            0.342020143325668733f,
                            0.642787609686539326f,
                            0.866025403784438646f,
                            0.984807753012208059f,
                            0.984807753012208059f,
                            0.866025403784438646f,
                            0.642787609686539326f,
                            0.342020143325668733f};

template <int R, bool Inverse, class T>
[[gnu::always_inline]] inline void butterfly(T (&re)[R], T (&im)[R], const float* roots, int pairs = R);

// The DFT of 18 values whose last nine are zeros, as a zero-padded block's first pass
// meets them: the even outputs are the transform of 9 of the first nine inputs, the odd
// ones that of the same inputs times w18^j, so no work goes to the zeros.
template <bool Inverse, class T>
[[gnu::always_inline]] inline void butterfly_18_half(T (&re)[18], T (&im)[18], const float* roots) {
  T er[9], ei[9], o_r[9], o_i[9];
  for (int j = 0; j < 9; ++j) er[j] = o_r[j] = re[j], ei[j] = o_i[j] = im[j];
  for (int j = 1; j < 9; ++j) twiddle<Inverse>(o_r[j], o_i[j], COS18[j], -SIN18[j]);
  butterfly<9, Inverse>(er, ei, roots, 9);
  butterfly<9, Inverse>(o_r, o_i, roots, 9);
  for (int k = 0; k < 9; ++k) {
    re[2 * k] = er[k], im[2 * k] = ei[k];
    re[2 * k + 1] = o_r[k], im[2 * k + 1] = o_i[k];
  }
}

// In-place DFT of R values (forward: e^(−2πi·jk/R)). `roots` holds cos and sin of 2πj/R
// for j < R, each repeated MAX_LANES times, for the odd radices above 3.
template <int R, bool Inverse, class T>
[[gnu::always_inline]] inline void butterfly(T (&re)[R], T (&im)[R], const float* roots, int pairs) {
  if constexpr (R == 2) {
    const T r0 = re[0], i0 = im[0];
    re[0] = r0 + re[1], im[0] = i0 + im[1];
    re[1] = r0 - re[1], im[1] = i0 - im[1];
  } else if constexpr (R == 3) {
    constexpr float HALF_ROOT3 = 0.866025403784438646763723170752936183f;
    const T sr = re[1] + re[2], si = im[1] + im[2];
    const T dr = re[1] - re[2], di = im[1] - im[2];
    const T mr = re[0] - 0.5f * sr, mi = im[0] - 0.5f * si;
    // ∓i·(√3/2)·d
    const T tr = Inverse ? -HALF_ROOT3 * di : HALF_ROOT3 * di;
    const T ti = Inverse ? HALF_ROOT3 * dr : -HALF_ROOT3 * dr;
    re[0] = re[0] + sr, im[0] = im[0] + si;
    re[1] = mr + tr, im[1] = mi + ti;
    re[2] = mr - tr, im[2] = mi - ti;
  } else if constexpr (R == 4) {
    const T s02r = re[0] + re[2], s02i = im[0] + im[2];
    const T d02r = re[0] - re[2], d02i = im[0] - im[2];
    const T s13r = re[1] + re[3], s13i = im[1] + im[3];
    // ∓i·(a1 − a3)
    const T d13r = Inverse ? im[3] - im[1] : im[1] - im[3];
    const T d13i = Inverse ? re[1] - re[3] : re[3] - re[1];
    re[0] = s02r + s13r, im[0] = s02i + s13i;
    re[1] = d02r + d13r, im[1] = d02i + d13i;
    re[2] = s02r - s13r, im[2] = s02i - s13i;
    re[3] = d02r - d13r, im[3] = d02i - d13i;
  } else if constexpr (R == 8) {
    // Two transforms of 4 (even and odd inputs) joined by w8^k = e^(∓iπk/4).
    constexpr float HALF_ROOT2 = 0.707106781186547524400844362104849039f;
    T er[4] = {re[0], re[2], re[4], re[6]}, ei[4] = {im[0], im[2], im[4], im[6]};
    T o_r[4] = {re[1], re[3], re[5], re[7]}, o_i[4] = {im[1], im[3], im[5], im[7]};
    butterfly<4, Inverse>(er, ei, roots);
    butterfly<4, Inverse>(o_r, o_i, roots);
    T wr[4], wi[4];
    wr[0] = o_r[0], wi[0] = o_i[0];
    if constexpr (Inverse) {
      wr[1] = HALF_ROOT2 * (o_r[1] - o_i[1]), wi[1] = HALF_ROOT2 * (o_r[1] + o_i[1]);
      wr[2] = -o_i[2], wi[2] = o_r[2];
      wr[3] = -HALF_ROOT2 * (o_r[3] + o_i[3]), wi[3] = HALF_ROOT2 * (o_r[3] - o_i[3]);
    } else {
      wr[1] = HALF_ROOT2 * (o_r[1] + o_i[1]), wi[1] = HALF_ROOT2 * (o_i[1] - o_r[1]);
      wr[2] = o_i[2], wi[2] = -o_r[2];
      wr[3] = HALF_ROOT2 * (o_i[3] - o_r[3]), wi[3] = -HALF_ROOT2 * (o_r[3] + o_i[3]);
    }
    for (int k = 0; k < 4; ++k) {
      re[k] = er[k] + wr[k], im[k] = ei[k] + wi[k];
      re[k + 4] = er[k] - wr[k], im[k + 4] = ei[k] - wi[k];
    }
  } else if constexpr (R == 9) {
    // Transforms of 3 over inputs b, b + 3, b + 6, times w9^(b·k1), then transforms of 3
    // across b give output k1 + 3·k2.
    constexpr float C1 = 0.766044443118978035f, S1 = 0.642787609686539326f;   // 2π/9
    constexpr float C2 = 0.173648177666930349f, S2 = 0.984807753012208059f;   // 4π/9
    constexpr float C4 = -0.939692620785908384f, S4 = 0.342020143325668733f;  // 8π/9
    T ar[3][3], ai[3][3];
    for (int b = 0; b < 3; ++b) {
      T r[3] = {re[b], re[b + 3], re[b + 6]}, i[3] = {im[b], im[b + 3], im[b + 6]};
      butterfly<3, Inverse>(r, i, roots);
      for (int k = 0; k < 3; ++k) ar[b][k] = r[k], ai[b][k] = i[k];
    }
    twiddle<Inverse>(ar[1][1], ai[1][1], C1, -S1);
    twiddle<Inverse>(ar[1][2], ai[1][2], C2, -S2);
    twiddle<Inverse>(ar[2][1], ai[2][1], C2, -S2);
    twiddle<Inverse>(ar[2][2], ai[2][2], C4, -S4);
    for (int k1 = 0; k1 < 3; ++k1) {
      T r[3] = {ar[0][k1], ar[1][k1], ar[2][k1]}, i[3] = {ai[0][k1], ai[1][k1], ai[2][k1]};
      butterfly<3, Inverse>(r, i, roots);
      for (int k2 = 0; k2 < 3; ++k2) re[k1 + 3 * k2] = r[k2], im[k1 + 3 * k2] = i[k2];
    }
  } else if constexpr (R == 18) {
    // Transforms of 9 over the even and the odd inputs joined by w18^k.
    T er[9], ei[9], o_r[9], o_i[9];
    for (int j = 0; j < 9; ++j) {
      er[j] = re[2 * j], ei[j] = im[2 * j];
      o_r[j] = re[2 * j + 1], o_i[j] = im[2 * j + 1];
    }
    butterfly<9, Inverse>(er, ei, roots);
    butterfly<9, Inverse>(o_r, o_i, roots);
    for (int k = 1; k < 9; ++k) twiddle<Inverse>(o_r[k], o_i[k], COS18[k], -SIN18[k]);
    for (int k = 0; k < 9; ++k) {
      re[k] = er[k] + o_r[k], im[k] = ei[k] + o_i[k];
      re[k + 9] = er[k] - o_r[k], im[k + 9] = ei[k] - o_i[k];
    }
  } else {
    // Inputs j and R − j paired: outputs k and R − k share one pass over half the inputs.
    constexpr int H = (R - 1) / 2;
    T sr[H], si[H], dr[H], di[H];
    T y0r = re[0], y0i = im[0];
#pragma GCC unroll 16
    for (int j = 1; j <= H; ++j) {
      sr[j - 1] = re[j] + re[R - j], si[j - 1] = im[j] + im[R - j];
      dr[j - 1] = re[j] - re[R - j], di[j - 1] = im[j] - im[R - j];
      y0r += sr[j - 1], y0i += si[j - 1];
    }
#pragma GCC unroll 16
    for (int k = 1; k <= H; ++k) {
      if (k > pairs) break;
      T ar = re[0], ai = im[0], br{}, bi{};
      int at = 0;
#pragma GCC unroll 16
      for (int j = 0; j < H; ++j) {
        at += k;
        if (at >= R) at -= R;
        T c, s;
        load(c, roots + MAX_LANES * (2 * at));
        load(s, roots + MAX_LANES * (2 * at + 1));
        ar += sr[j] * c, ai += si[j] * c;
        br += dr[j] * s, bi += di[j] * s;
      }
      // y_k = A ∓ i·B, y_(R−k) = A ± i·B
      if constexpr (Inverse) {
        re[k] = ar - bi, im[k] = ai + br;
        re[R - k] = ar + bi, im[R - k] = ai - br;
      } else {
        re[k] = ar + bi, im[k] = ai - br;
        re[R - k] = ar - bi, im[R - k] = ai + br;
      }
    }
    re[0] = y0r, im[0] = y0i;
  }
}

// One quarter of a paired butterfly between memory: `a` the parts whose pair sums are
// taken, `b` those whose pair differences are; the sums' half is written to `out` first
// and the differences' half is added to it there. Real outputs need only real sums
// and imaginary differences, imaginary outputs the converse, so each step keeps only
// (R − 1)/2 vectors live and the butterfly runs from registers instead of spilling.
template <int R, bool Plus, class T>
[[gnu::always_inline]] inline void paired_half(std::size_t q, std::size_t s, std::size_t row, const float* a,
                                               const float* b, float* out, const float* roots, int pairs) {
  constexpr int H = (R - 1) / 2;
  {
    T sum[H], y0;
    load(y0, a + q);
    const T x0 = y0;
#pragma GCC unroll 16
    for (int j = 1; j <= H; ++j) {
      T u, v;
      load(u, a + q + j * row), load(v, a + q + (R - j) * row);
      sum[j - 1] = u + v;
      y0 += sum[j - 1];
    }
    store(out + q, y0);
#pragma GCC unroll 16
    for (int k = 1; k <= H; ++k) {
      if (k > pairs) break;
      T acc = x0;
      int at = 0;
#pragma GCC unroll 16
      for (int j = 0; j < H; ++j) {
        at += k;
        if (at >= R) at -= R;
        T c;
        load(c, roots + MAX_LANES * (2 * at));
        acc += sum[j] * c;
      }
      store(out + q + s * k, acc);
    }
  }
  T dif[H];
#pragma GCC unroll 16
  for (int j = 1; j <= H; ++j) {
    T u, v;
    load(u, b + q + j * row), load(v, b + q + (R - j) * row);
    dif[j - 1] = u - v;
  }
#pragma GCC unroll 16
  for (int k = 1; k <= H; ++k) {
    if (k > pairs) break;
    T acc{};
    int at = 0;
#pragma GCC unroll 16
    for (int j = 0; j < H; ++j) {
      at += k;
      if (at >= R) at -= R;
      T sn;
      load(sn, roots + MAX_LANES * (2 * at + 1));
      acc += dif[j] * sn;
    }
    T first;
    load(first, out + q + s * k);
    if constexpr (Plus) {
      store(out + q + s * k, first + acc), store(out + q + s * (R - k), first - acc);
    } else {
      store(out + q + s * k, first - acc), store(out + q + s * (R - k), first + acc);
    }
  }
}

// One self-sorting pass of radix R over `s` interleaved transforms of length R·m: input
// row j (of R) at offset j·s·m, output k of sub-transform p at q + s·(R·p + k), times the
// twiddle w^(p·k). This form runs T = a vector over whole rows (s values at a time).
template <int R, bool Inverse, bool Twiddled, class T>
[[gnu::always_inline]] inline void rows_at(std::size_t q, std::size_t s, std::size_t row, const float* ar,
                                           const float* ai, float* outr, float* outi, const float* wr, const float* wi,
                                           const float* roots, int pairs) {
  if constexpr (PAIRED<R> && !Twiddled) {
    // y_k = A ∓ i·B, y_(R−k) = A ± i·B (forward, inverse) with A from the sums, B from the
    // differences.
    paired_half<R, !Inverse, T>(q, s, row, ar, ai, outr, roots, pairs);
    paired_half<R, Inverse, T>(q, s, row, ai, ar, outi, roots, pairs);
    return;
  }
  T re[R], im[R];
#pragma GCC unroll 32
  for (int j = 0; j < R; ++j) load(re[j], ar + q + j * row), load(im[j], ai + q + j * row);
  butterfly<R, Inverse>(re, im, roots, pairs);
  store(outr + q, re[0]), store(outi + q, im[0]);
#pragma GCC unroll 32
  for (int k = 1; k < R; ++k) {
    if constexpr (PAIRED<R>) {
      if (k > pairs && k < R - pairs) continue;
    }
    if constexpr (Twiddled) twiddle<Inverse>(re[k], im[k], wr[k], wi[k]);
    store(outr + q + s * k, re[k]), store(outi + q + s * k, im[k]);
  }
}

template <int R, bool Inverse, bool Twiddled, class V>
[[gnu::always_inline]] inline void rows_of(std::size_t p, std::size_t m, std::size_t s, const float* twr,
                                           const float* twi, const float* roots, const Buffers& b) {
  float wr[R] = {}, wi[R] = {};
  if constexpr (Twiddled) {
    for (int k = 1; k < R; ++k) wr[k] = twr[(k - 1) * m + p], wi[k] = twi[(k - 1) * m + p];
  }
  const std::size_t row = s * m;
  const float* ar = b.xr + s * p;
  const float* ai = b.xi + s * p;
  float* outr = b.yr + s * R * p;
  float* outi = b.yi + s * R * p;
  constexpr std::size_t L = lanes_of<V>;
  if (s >= L) {
    // A last partial group is redone from its end; it writes the same values again.
    for (std::size_t q = 0; q + L <= s; q += L) {
      rows_at<R, Inverse, Twiddled, V>(q, s, row, ar, ai, outr, outi, wr, wi, roots, b.pairs);
    }
    if (s % L != 0) rows_at<R, Inverse, Twiddled, V>(s - L, s, row, ar, ai, outr, outi, wr, wi, roots, b.pairs);
  } else {
    for (std::size_t q = 0; q < s; ++q) {
      rows_at<R, Inverse, Twiddled, float>(q, s, row, ar, ai, outr, outi, wr, wi, roots, b.pairs);
    }
  }
}

template <int R, bool Inverse, class V>
[[gnu::always_inline]] inline void pass_over_rows(std::size_t m, std::size_t s, const float* twr, const float* twi,
                                                  const float* roots, const Buffers& b) {
  rows_of<R, Inverse, false, V>(0, m, s, twr, twi, roots, b);  // twiddles of p = 0 are 1
  for (std::size_t p = 1; p < m; ++p) rows_of<R, Inverse, true, V>(p, m, s, twr, twi, roots, b);
}

// Stores L rows of L values (L the vector width) as their columns: column l goes to
// out + l·stride, in ascending order.
[[gnu::always_inline]] inline void store_columns(const Vec4 (&r)[4], float* out, std::size_t stride) {
  const Vec4 t0 = __builtin_shuffle(r[0], r[1], Index4{0, 4, 1, 5});
  const Vec4 t1 = __builtin_shuffle(r[0], r[1], Index4{2, 6, 3, 7});
  const Vec4 t2 = __builtin_shuffle(r[2], r[3], Index4{0, 4, 1, 5});
  const Vec4 t3 = __builtin_shuffle(r[2], r[3], Index4{2, 6, 3, 7});
  store(out, __builtin_shuffle(t0, t2, Index4{0, 1, 4, 5}));
  store(out + stride, __builtin_shuffle(t0, t2, Index4{2, 3, 6, 7}));
  store(out + 2 * stride, __builtin_shuffle(t1, t3, Index4{0, 1, 4, 5}));
  store(out + 3 * stride, __builtin_shuffle(t1, t3, Index4{2, 3, 6, 7}));
}

[[gnu::always_inline]] inline void store_columns(const Vec8 (&r)[8], float* out, std::size_t stride) {
  constexpr Index8 LOW = {0, 8, 1, 9, 4, 12, 5, 13}, HIGH = {2, 10, 3, 11, 6, 14, 7, 15};
  constexpr Index8 EVEN_PAIRS = {0, 1, 8, 9, 4, 5, 12, 13}, ODD_PAIRS = {2, 3, 10, 11, 6, 7, 14, 15};
  constexpr Index8 LOW_HALVES = {0, 1, 2, 3, 8, 9, 10, 11}, HIGH_HALVES = {4, 5, 6, 7, 12, 13, 14, 15};
  Vec8 t[8], u[8];
  for (int i = 0; i < 8; i += 2) {
    t[i] = __builtin_shuffle(r[i], r[i + 1], LOW);
    t[i + 1] = __builtin_shuffle(r[i], r[i + 1], HIGH);
  }
  for (int i = 0; i < 8; i += 4) {
    u[i] = __builtin_shuffle(t[i], t[i + 2], EVEN_PAIRS);          // columns 0 and 4
    u[i + 1] = __builtin_shuffle(t[i], t[i + 2], ODD_PAIRS);       // 1 and 5
    u[i + 2] = __builtin_shuffle(t[i + 1], t[i + 3], EVEN_PAIRS);  // 2 and 6
    u[i + 3] = __builtin_shuffle(t[i + 1], t[i + 3], ODD_PAIRS);   // 3 and 7
  }
  // In column order: a column may overlap the next one (see store_lanes).
  for (int c = 0; c < 4; ++c) store(out + c * stride, __builtin_shuffle(u[c], u[c + 4], LOW_HALVES));
  for (int c = 0; c < 4; ++c) store(out + (c + 4) * stride, __builtin_shuffle(u[c], u[c + 4], HIGH_HALVES));
}

// Output k of lanes p0 … p0 + L − 1 to y[R·p + k]: each lane's R outputs are contiguous,
// so they go out as transposed blocks of L. A block past R stores junk into the next
// lane's first outputs, so blocks go from last to first and lanes in ascending order;
// the last lane's junk lands past the chunk, on lanes a later chunk writes or on the
// buffers' padding.
template <int R, class V>
[[gnu::always_inline]] inline void store_lanes(const V (&re)[R], const V (&im)[R], float* yr, float* yi) {
  constexpr int L = static_cast<int>(lanes_of<V>);
  for (int block = (R - 1) / L; block >= 0; --block) {
    V rows_r[L], rows_i[L];
    for (int i = 0; i < L; ++i) {
      const int k = block * L + i;
      rows_r[i] = k < R ? re[k] : V{};
      rows_i[i] = k < R ? im[k] : V{};
    }
    store_columns(rows_r, yr + block * L, R);
    store_columns(rows_i, yi + block * L, R);
  }
}

// The same pass for short rows (s below the vector width): vectorised across sub-transforms
// p instead, gathering and scattering the values of each lane.
template <int R, bool Inverse, bool Contiguous, class V, bool HalfZero = false>
[[gnu::always_inline]] inline void lanes_at(std::size_t p0, std::size_t q, std::size_t m, std::size_t s,
                                            const float* twr, const float* twi, const float* roots, const Buffers& b) {
  constexpr std::size_t L = lanes_of<V>;
  const std::size_t row = s * m;
  // Lanes are moved through plain arrays, so the vectors themselves stay in registers.
  V re[R], im[R];
#pragma GCC unroll 32
  for (int j = 0; j < (HalfZero ? R / 2 : R); ++j) {
    const std::size_t at = q + s * p0 + j * row;
    if constexpr (Contiguous) {
      load(re[j], b.xr + at), load(im[j], b.xi + at);
    } else {
      float gr[L], gi[L];
      for (std::size_t l = 0; l < L; ++l) gr[l] = b.xr[at + s * l], gi[l] = b.xi[at + s * l];
      load(re[j], gr), load(im[j], gi);
    }
  }
  if constexpr (HalfZero) {
    butterfly_18_half<Inverse>(re, im, roots);
  } else {
    butterfly<R, Inverse>(re, im, roots);
  }
#pragma GCC unroll 32
  for (int k = 1; k < R; ++k) {
    V wr, wi;
    load(wr, twr + (k - 1) * m + p0), load(wi, twi + (k - 1) * m + p0);
    twiddle<Inverse>(re[k], im[k], wr, wi);
  }
  const std::size_t out = q + s * R * p0;
  if constexpr (Contiguous) {
    store_lanes<R>(re, im, b.yr + out, b.yi + out);
  } else {
#pragma GCC unroll 32
    for (int k = 0; k < R; ++k) {
      float sr[L], si[L];
      store(sr, re[k]), store(si, im[k]);
      for (std::size_t l = 0; l < L; ++l) b.yr[out + s * (R * l + k)] = sr[l], b.yi[out + s * (R * l + k)] = si[l];
    }
  }
}

template <int R, bool Inverse, class V>
[[gnu::always_inline]] inline void pass_over_lanes(std::size_t m, std::size_t s, const float* twr, const float* twi,
                                                   const float* roots, const Buffers& b) {
  constexpr std::size_t L = lanes_of<V>;
  if (s == 1) {
    for (std::size_t p = 0; p + L <= m; p += L) lanes_at<R, Inverse, true, V>(p, 0, m, s, twr, twi, roots, b);
    if (m % L != 0) lanes_at<R, Inverse, true, V>(m - L, 0, m, s, twr, twi, roots, b);
    return;
  }
  for (std::size_t q = 0; q < s; ++q) {
    for (std::size_t p = 0; p + L <= m; p += L) lanes_at<R, Inverse, false, V>(p, q, m, s, twr, twi, roots, b);
    if (m % L != 0) lanes_at<R, Inverse, false, V>(m - L, q, m, s, twr, twi, roots, b);
  }
}

template <int R, bool Inverse, class V>
[[gnu::always_inline]] inline void pass(std::size_t m, std::size_t s, const float* twr, const float* twi,
                                        const float* roots, const Buffers& b) {
  if (s < lanes_of<V> && m >= lanes_of<V>) {
    pass_over_lanes<R, Inverse, V>(m, s, twr, twi, roots, b);
  } else {
    pass_over_rows<R, Inverse, V>(m, s, twr, twi, roots, b);
  }
}

// Radix 18, whose first pass skips its last nine rows where the input from `zero_from` on
// is zeros.
template <bool Inverse, class V>
[[gnu::always_inline]] inline void pass_18(std::size_t m, std::size_t s, std::size_t zero_from, const float* twr,
                                           const float* twi, const float* roots, const Buffers& b) {
  constexpr std::size_t L = lanes_of<V>;
  if (s != 1 || m < L || zero_from > 9 * m) {
    pass<18, Inverse, V>(m, s, twr, twi, roots, b);
    return;
  }
  for (std::size_t p = 0; p + L <= m; p += L) lanes_at<18, Inverse, true, V, true>(p, 0, m, 1, twr, twi, roots, b);
  if (m % L != 0) lanes_at<18, Inverse, true, V, true>(m - L, 0, m, 1, twr, twi, roots, b);
}

// Any other odd radix r: the same pairing as the butterfly above with r known only at run
// time, one row of s values per step. Slow but rare (a device rate with a large prime).
template <bool Inverse>
void odd_radix(std::size_t r, std::size_t m, std::size_t s, const float* twr, const float* twi, const float* roots,
               float* scratch, const Buffers& b) {
  const std::size_t row = s * m;
  const std::size_t h = (r - 1) / 2;
  float* __restrict sum_r = scratch;
  float* __restrict sum_i = sum_r + h * s;
  float* __restrict dif_r = sum_i + h * s;
  float* __restrict dif_i = dif_r + h * s;
  for (std::size_t p = 0; p < m; ++p) {
    const float* __restrict ar = b.xr + s * p;
    const float* __restrict ai = b.xi + s * p;
    float* __restrict outr = b.yr + s * r * p;
    float* __restrict outi = b.yi + s * r * p;
    for (std::size_t q = 0; q < s; ++q) outr[q] = ar[q], outi[q] = ai[q];
    for (std::size_t j = 1; j <= h; ++j) {
      for (std::size_t q = 0; q < s; ++q) {
        const float jr = ar[q + j * row], ji = ai[q + j * row];
        const float nr = ar[q + (r - j) * row], ni = ai[q + (r - j) * row];
        sum_r[(j - 1) * s + q] = jr + nr, sum_i[(j - 1) * s + q] = ji + ni;
        dif_r[(j - 1) * s + q] = jr - nr, dif_i[(j - 1) * s + q] = ji - ni;
        outr[q] += jr + nr, outi[q] += ji + ni;
      }
    }
    for (std::size_t k = 1; k <= h; ++k) {
      const float w1r = twr[(k - 1) * m + p], w1i = twi[(k - 1) * m + p];
      const float w2r = twr[(r - k - 1) * m + p], w2i = twi[(r - k - 1) * m + p];
      for (std::size_t q = 0; q < s; ++q) {
        float a_r = ar[q], a_i = ai[q], b_r = 0.0f, b_i = 0.0f;
        std::size_t at = 0;
        for (std::size_t j = 0; j < h; ++j) {
          at += k;
          if (at >= r) at -= r;
          const float c = roots[MAX_LANES * (2 * at)], sn = roots[MAX_LANES * (2 * at + 1)];
          a_r += sum_r[j * s + q] * c, a_i += sum_i[j * s + q] * c;
          b_r += dif_r[j * s + q] * sn, b_i += dif_i[j * s + q] * sn;
        }
        float y1r, y1i, y2r, y2i;
        if constexpr (Inverse) {
          y1r = a_r - b_i, y1i = a_i + b_r, y2r = a_r + b_i, y2i = a_i - b_r;
        } else {
          y1r = a_r + b_i, y1i = a_i - b_r, y2r = a_r - b_i, y2i = a_i + b_r;
        }
        twiddle<Inverse>(y1r, y1i, w1r, w1i);
        twiddle<Inverse>(y2r, y2i, w2r, w2i);
        outr[q + s * k] = y1r, outi[q + s * k] = y1i;
        outr[q + s * (r - k)] = y2r, outi[q + s * (r - k)] = y2i;
      }
    }
  }
}

}  // namespace

// Lane orders for the real-signal steps around the complex transform.
template <class V>
struct Shuffles;
template <>
struct Shuffles<Vec4> {
  static constexpr Index4 REVERSED = {3, 2, 1, 0};
  static constexpr Index4 EVENS = {0, 2, 4, 6};
  static constexpr Index4 ODDS = {1, 3, 5, 7};
  static constexpr Index4 LOW_ZIP = {0, 4, 1, 5};
  static constexpr Index4 HIGH_ZIP = {2, 6, 3, 7};
};
template <>
struct Shuffles<Vec8> {
  static constexpr Index8 REVERSED = {7, 6, 5, 4, 3, 2, 1, 0};
  static constexpr Index8 EVENS = {0, 2, 4, 6, 8, 10, 12, 14};
  static constexpr Index8 ODDS = {1, 3, 5, 7, 9, 11, 13, 15};
  static constexpr Index8 LOW_ZIP = {0, 8, 1, 9, 2, 10, 3, 11};
  static constexpr Index8 HIGH_ZIP = {4, 12, 5, 13, 6, 14, 7, 15};
};

// The values ending at `last`, lowest address last.
template <class V>
[[gnu::always_inline]] inline void load_reversed(V& v, const float* last) {
  load(v, last - (lanes_of<V> - 1));
  v = __builtin_shuffle(v, Shuffles<V>::REVERSED);
}
template <class V>
[[gnu::always_inline]] inline void store_reversed(float* last, const V& v) {
  store(last - (lanes_of<V> - 1), __builtin_shuffle(v, Shuffles<V>::REVERSED));
}

struct RealFft::Passes {
  template <bool Inverse, class V>
  // wanted: outputs k ≤ wanted and k ≥ n − wanted are needed (n the complex length); a last
  // pass of a wide odd radix then skips the pairs of outputs that fall wholly between.
  [[gnu::always_inline]] static std::size_t run(RealFft& fft, std::size_t wanted) {
    // The first pass reads the input buffer, so that its known zeros stay; the others
    // alternate between the two work buffers.
    std::size_t from = INPUT;
    std::size_t to = 0;
    std::size_t s = 1;
    for (const Stage& stage : fft.stages_) {
      const std::size_t m = stage.span / stage.radix;
      int pairs = static_cast<int>(stage.radix);
      if (m == 1) pairs = static_cast<int>(std::min(stage.radix, (wanted + s - 1) / s));
      const Buffers b{fft.work_[from][0].data(), fft.work_[from][1].data(), fft.work_[to][0].data(),
                      fft.work_[to][1].data(), pairs};
      const float* twr = fft.tw_re_.data() + stage.twiddles;
      const float* twi = fft.tw_im_.data() + stage.twiddles;
      const float* roots = fft.roots_.data() + stage.roots;
      switch (stage.radix) {
        case 2: pass<2, Inverse, V>(m, s, twr, twi, roots, b); break;
        case 3: pass<3, Inverse, V>(m, s, twr, twi, roots, b); break;
        case 4: pass<4, Inverse, V>(m, s, twr, twi, roots, b); break;
        case 8: pass<8, Inverse, V>(m, s, twr, twi, roots, b); break;
        case 9: pass<9, Inverse, V>(m, s, twr, twi, roots, b); break;
        case 18: pass_18<Inverse, V>(m, s, fft.zero_from_, twr, twi, roots, b); break;
        case 5: pass<5, Inverse, V>(m, s, twr, twi, roots, b); break;
        case 7: pass<7, Inverse, V>(m, s, twr, twi, roots, b); break;
        case 19: pass<19, Inverse, V>(m, s, twr, twi, roots, b); break;
        default: odd_radix<Inverse>(stage.radix, m, s, twr, twi, roots, fft.scratch_.data(), b);
      }
      from = to;
      to = 1 - to;
      s *= stage.radix;
    }
    return from;
  }

  // Bins k and n − k of the real signal from bins k and n − k of its packed half-length
  // transform z: F(k) = (Z(k) + Z*(n−k))/2 − i·e^(−iπk/n)·(Z(k) − Z*(n−k))/2.
  template <class T>
  [[gnu::always_inline]] static void unpack(const T& pkr, const T& pki, const T& nkr, const T& nki_neg, const T& cr,
                                            const T& ci, T& lo_r, T& lo_i, T& hi_r, T& hi_i) {
    const T f1r = pkr + nkr, f1i = pki + nki_neg;
    const T f2r = pkr - nkr, f2i = pki - nki_neg;
    // twiddle −i·e^(−iπk/n) = (sin, −cos) for e^(−iπk/n) = (cos, sin)
    const T tr = f2r * ci + f2i * cr, ti = f2i * ci - f2r * cr;
    lo_r = 0.5f * (f1r + tr), lo_i = 0.5f * (f1i + ti);
    hi_r = 0.5f * (f1r - tr), hi_i = 0.5f * (ti - f1i);
  }

  // Bins k and n − k together, for k = 1 … n/2, through pack or unpack. Only pairs with a
  // bin below `bins` are made; the output holds all n/2 + 1 bins, so extra ones are
  // harmless.
  template <bool Pack, class V>
  [[gnu::always_inline]] static void mirrored(const float* __restrict re, const float* __restrict im,
                                              const float* __restrict cr, const float* __restrict ci, std::size_t n,
                                              std::size_t bins, float* __restrict out_re, float* __restrict out_im) {
    constexpr std::size_t L = lanes_of<V>;
    std::size_t k = 1;
    for (; k + L - 1 <= n / 2; k += L) {
      if (k >= bins && n - (k + L - 1) >= bins) continue;
      V pkr, pki, nkr, nki, wr, wi, lo_r, lo_i, hi_r, hi_i;
      load(pkr, re + k), load(pki, im + k);
      load_reversed(nkr, re + n - k), load_reversed(nki, im + n - k);
      load(wr, cr + k), load(wi, ci + k);
      if constexpr (Pack) {
        pack<V>(pkr, pki, nkr, -nki, wr, wi, lo_r, lo_i, hi_r, hi_i);
      } else {
        unpack<V>(pkr, pki, nkr, -nki, wr, wi, lo_r, lo_i, hi_r, hi_i);
      }
      store(out_re + k, lo_r), store(out_im + k, lo_i);
      store_reversed(out_re + n - k, hi_r), store_reversed(out_im + n - k, hi_i);
    }
    for (; k <= n / 2; ++k) {
      float lo_r, lo_i, hi_r, hi_i;
      if constexpr (Pack) {
        pack<float>(re[k], im[k], re[n - k], -im[n - k], cr[k], ci[k], lo_r, lo_i, hi_r, hi_i);
      } else {
        unpack<float>(re[k], im[k], re[n - k], -im[n - k], cr[k], ci[k], lo_r, lo_i, hi_r, hi_i);
      }
      out_re[k] = lo_r, out_im[k] = lo_i;
      out_re[n - k] = hi_r, out_im[n - k] = hi_i;
    }
  }

  template <class V>
  [[gnu::always_inline]] static void forward(RealFft& fft, const float* samples, std::size_t count, float* out_re,
                                             float* out_im, std::size_t bins) {
    const std::size_t n = fft.half_;
    float* __restrict zr = fft.work_[INPUT][0].data();
    float* __restrict zi = fft.work_[INPUT][1].data();
    // The even and odd samples as one complex signal of half the length.
    constexpr std::size_t L = lanes_of<V>;
    const std::size_t pairs = count / 2;
    std::size_t t = 0;
    for (; t + L <= pairs; t += L) {
      V a, b;
      load(a, samples + 2 * t), load(b, samples + 2 * t + L);
      store(zr + t, __builtin_shuffle(a, b, Shuffles<V>::EVENS));
      store(zi + t, __builtin_shuffle(a, b, Shuffles<V>::ODDS));
    }
    for (; t < pairs; ++t) zr[t] = samples[2 * t], zi[t] = samples[2 * t + 1];
    if (count % 2 != 0) zr[t] = samples[2 * t], zi[t] = 0.0f, ++t;
    // Zero-padded blocks of one length come again and again: clear only what the last
    // transform left non-zero.
    if (t < fft.zero_from_) {
      std::fill(zr + t, zr + fft.zero_from_, 0.0f);
      std::fill(zi + t, zi + fft.zero_from_, 0.0f);
    }
    fft.zero_from_ = t;

    const std::size_t at = run<false, V>(fft, std::min(bins, n / 2 + 1));
    const float* __restrict re = fft.work_[at][0].data();
    const float* __restrict im = fft.work_[at][1].data();
    const float* __restrict cr = fft.split_re_.data();
    const float* __restrict ci = fft.split_im_.data();
    out_re[0] = re[0] + im[0], out_im[0] = 0.0f;
    out_re[n] = re[0] - im[0], out_im[n] = 0.0f;
    mirrored<false, V>(re, im, cr, ci, n, bins, out_re, out_im);
  }

  // The packed half-length spectrum z from bins k and n − k of the real signal:
  // Z(k) = E + i·e^(iπk/n)·D with E = F(k) + F*(n−k), D = F(k) − F*(n−k).
  template <class T>
  [[gnu::always_inline]] static void pack(const T& fkr, const T& fki, const T& nkr, const T& nki_neg, const T& cr,
                                          const T& ci, T& lo_r, T& lo_i, T& hi_r, T& hi_i) {
    const T er = fkr + nkr, ei = fki + nki_neg;
    const T dr = fkr - nkr, di = fki - nki_neg;
    // twiddle i·e^(iπk/n) = (sin, cos) for e^(−iπk/n) = (cos, sin)
    const T or_ = dr * ci - di * cr, oi = dr * cr + di * ci;
    lo_r = er + or_, lo_i = ei + oi;
    hi_r = er - or_, hi_i = oi - ei;
  }

  template <class V>
  [[gnu::always_inline]] static void inverse(RealFft& fft, const float* in_re, const float* in_im, float* samples) {
    const std::size_t n = fft.half_;
    float* __restrict zr = fft.work_[INPUT][0].data();
    float* __restrict zi = fft.work_[INPUT][1].data();
    const float* __restrict cr = fft.split_re_.data();
    const float* __restrict ci = fft.split_im_.data();
    constexpr std::size_t L = lanes_of<V>;
    zr[0] = in_re[0] + in_re[n];
    zi[0] = in_re[0] - in_re[n];
    mirrored<true, V>(in_re, in_im, cr, ci, n, n / 2 + 1, zr, zi);
    fft.zero_from_ = n;
    const std::size_t at = run<true, V>(fft, n);
    const float* __restrict re = fft.work_[at][0].data();
    const float* __restrict im = fft.work_[at][1].data();
    std::size_t t = 0;
    for (; t + L <= n; t += L) {
      V a, b;
      load(a, re + t), load(b, im + t);
      store(samples + 2 * t, __builtin_shuffle(a, b, Shuffles<V>::LOW_ZIP));
      store(samples + 2 * t + L, __builtin_shuffle(a, b, Shuffles<V>::HIGH_ZIP));
    }
    for (; t < n; ++t) samples[2 * t] = re[t], samples[2 * t + 1] = im[t];
  }

  static void forward_baseline(RealFft& fft, const float* samples, std::size_t count, float* re, float* im,
                               std::size_t bins) {
    forward<Vec4>(fft, samples, count, re, im, bins);
  }
  [[gnu::target("avx2,fma")]] static void forward_avx2(RealFft& fft, const float* samples, std::size_t count, float* re,
                                                       float* im, std::size_t bins) {
    forward<Vec8>(fft, samples, count, re, im, bins);
  }
  static void inverse_baseline(RealFft& fft, const float* re, const float* im, float* samples) {
    inverse<Vec4>(fft, re, im, samples);
  }
  [[gnu::target("avx2,fma")]] static void inverse_avx2(RealFft& fft, const float* re, const float* im, float* samples) {
    inverse<Vec8>(fft, re, im, samples);
  }
};

RealFft::RealFft(std::size_t n, Instructions instructions) : half_(n / 2) {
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
    if (radix % 2 == 1 && radix > 3) {
      for (std::size_t j = 0; j < radix; ++j) {
        const double phase = 2.0 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(radix);
        roots_.insert(roots_.end(), MAX_LANES, static_cast<float>(std::cos(phase)));
        roots_.insert(roots_.end(), MAX_LANES, static_cast<float>(std::sin(phase)));
      }
      if (!has_own_butterfly(radix)) scratch = std::max(scratch, 4 * ((radix - 1) / 2) * stride);
    }
    span = m;
    stride *= radix;
  }
  for (std::size_t k = 0; k <= half_ / 2; ++k) {
    const double phase = -std::numbers::pi * static_cast<double>(k) / static_cast<double>(half_);
    split_re_.push_back(static_cast<float>(std::cos(phase)));
    split_im_.push_back(static_cast<float>(std::sin(phase)));
  }
  // Padding for the junk of the first pass's last transposed block.
  for (auto& pair : work_) {
    for (auto& part : pair) part.assign(half_ + MAX_LANES, 0.0f);
  }
  scratch_.assign(std::max<std::size_t>(scratch, 1), 0.0f);
  wide_ = instructions == Instructions::Widest && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

void RealFft::forward(const float* samples, float* re, float* im) {
  forward(samples, size(), re, im, half_ + 1);
}

void RealFft::forward(const float* samples, std::size_t count, float* re, float* im, std::size_t bins) {
  MIRN_CHECK(count <= size());
  if (wide_) {
    Passes::forward_avx2(*this, samples, count, re, im, bins);
  } else {
    Passes::forward_baseline(*this, samples, count, re, im, bins);
  }
}

void RealFft::inverse(const float* re, const float* im, float* samples) {
  if (wide_) {
    Passes::inverse_avx2(*this, re, im, samples);
  } else {
    Passes::inverse_baseline(*this, re, im, samples);
  }
}

}  // namespace audio_toolkit::audio
