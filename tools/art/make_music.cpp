// make_music: synthesises Morvadel's background music loop as a WAV file.
//
// Usage: make_music OUT.wav
//
// A calm piece in D major at 75 beats per minute: a soft pad, a low bass,
// a plucked arpeggio with echoes and, in the second half, a small bell
// melody.  8 bars of 4 beats = 25.6 s = exactly 1,128,960 samples.
//
// Seamless loop: every note is rendered in full, including the tail that
// rings past the end of the loop, and that overflow is then folded back
// (added) onto the start.  The loop therefore holds exactly what an endless
// repetition of the piece would sound like, so the last sample runs
// straight into the first.  Deterministic: no random numbers, no clock.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int RATE = 44100;
constexpr double PI = 3.14159265358979323846;
constexpr int BEAT = RATE * 60 / 75;  // 35280 samples
constexpr int BAR = 4 * BEAT;
constexpr int BARS = 8;
constexpr int LOOP = BARS * BAR;        // 1,128,960 samples = 25.6 s
constexpr int TAIL = 18 * RATE;         // room for notes ringing past the end
constexpr double PEAK = 0.70794578;     // -3 dBFS

struct Stereo {
  std::vector<double> l, r;
  Stereo() : l(LOOP + TAIL, 0.0), r(LOOP + TAIL, 0.0) {}
};

// A note that rings past the tail buffer would be cut off with a click.
[[noreturn]] void too_long() {
  std::fprintf(stderr, "make_music: a note rings past the tail buffer\n");
  std::exit(1);
}

double freq(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

// Equal-power pan, p in [0, 1].
void pan_gains(double p, double& gl, double& gr) {
  gl = std::cos(p * PI / 2);
  gr = std::sin(p * PI / 2);
}

// Smooth 0->1 ramp (raised cosine).
double ramp(double x) {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  return 0.5 - 0.5 * std::cos(PI * x);
}

// Plucked/bell tone: harmonics that decay faster the higher they are.
// Rendered until it has fully died away, with a short fade at the very end.
void pluck(Stereo& out, long start, double midi, double amp, double pan, double decay, double brightness) {
  const double f = freq(midi);
  const int len = int(decay * 7.0 * RATE);  // e^-7: inaudible
  double gl, gr;
  pan_gains(pan, gl, gr);
  for (int i = 0; i < len; ++i) {
    long n = start + i;
    if (n >= long(out.l.size())) too_long();
    double t = double(i) / RATE;
    double s = 0;
    for (int k = 1; k <= 6; ++k) {
      double a = std::pow(double(k), -1.5) * std::pow(brightness, k - 1);
      double tau = decay / (1.0 + 0.8 * (k - 1));
      s += a * std::exp(-t / tau) * std::sin(2 * PI * f * k * t);
    }
    double env = ramp(t / 0.004) * (1.0 - ramp((i - (len - RATE / 20)) / double(RATE / 20)));
    out.l[size_t(n)] += s * env * amp * gl;
    out.r[size_t(n)] += s * env * amp * gr;
  }
}

// Soft bell: a sine with a faint inharmonic partial and a slow decay.
void bell(Stereo& out, long start, double midi, double amp, double pan) {
  const double f = freq(midi);
  const int len = int(2.6 * 6.0 * RATE);
  double gl, gr;
  pan_gains(pan, gl, gr);
  for (int i = 0; i < len; ++i) {
    long n = start + i;
    if (n >= long(out.l.size())) too_long();
    double t = double(i) / RATE;
    double s = std::sin(2 * PI * f * t) * std::exp(-t / 2.6) + 0.18 * std::sin(2 * PI * f * 2.0 * t) * std::exp(-t / 0.9) +
               0.06 * std::sin(2 * PI * f * 3.01 * t) * std::exp(-t / 0.35);
    double env = ramp(t / 0.012) * (1.0 - ramp((i - (len - RATE / 10)) / double(RATE / 10)));
    out.l[size_t(n)] += s * env * amp * gl;
    out.r[size_t(n)] += s * env * amp * gr;
  }
}

// Pad note: slow swell, held for `hold` samples, then a slow release.
// Left and right are detuned a few cents apart for width.
void pad(Stereo& out, long start, long hold, double midi, double amp) {
  const double attack = 1.2, release = 1.8;
  const long len = hold + long(release * RATE);
  for (int ch = 0; ch < 2; ++ch) {
    const double f = freq(midi + (ch ? 0.05 : -0.05));
    std::vector<double>& buf = ch ? out.r : out.l;
    for (long i = 0; i < len; ++i) {
      long n = start + i;
      if (n >= long(buf.size())) too_long();
      double t = double(i) / RATE;
      double env = ramp(t / attack);
      if (i > hold) env *= 1.0 - ramp(double(i - hold) / (release * RATE));
      double ph = 2 * PI * f * t;
      double s = std::sin(ph) + 0.22 * std::sin(2 * ph) + 0.06 * std::sin(3 * ph);
      buf[size_t(n)] += s * env * amp;
    }
  }
}

// Low bass: rounded sine with a gentle decay.
void bass(Stereo& out, long start, double midi, double amp, double decay) {
  const double f = freq(midi);
  const int len = int(decay * 6.0 * RATE);
  for (int i = 0; i < len; ++i) {
    long n = start + i;
    if (n >= long(out.l.size())) too_long();
    double t = double(i) / RATE;
    double ph = 2 * PI * f * t;
    double s = (std::sin(ph) + 0.15 * std::sin(2 * ph)) * std::exp(-t / decay);
    double env = ramp(t / 0.015) * (1.0 - ramp((i - (len - RATE / 10)) / double(RATE / 10)));
    out.l[size_t(n)] += s * env * amp;
    out.r[size_t(n)] += s * env * amp;
  }
}

struct Chord {
  int bass;
  int pad[4];
  int arp[8];
};

// I - vi - IV - V in D major, twice.
const Chord CHORDS[4] = {
    {38, {57, 62, 66, 69}, {62, 69, 74, 76, 78, 76, 74, 69}},  // D (add9 in the arpeggio)
    {35, {54, 62, 66, 71}, {59, 66, 71, 73, 74, 73, 71, 66}},  // Bm
    {31, {55, 62, 66, 71}, {55, 62, 67, 69, 71, 74, 71, 67}},  // G (add9 in the arpeggio)
    {33, {57, 61, 64, 69}, {57, 64, 69, 71, 73, 76, 73, 69}},  // A
};

// Second half melody (bars 5-8): {bar, beat, midi}; beats may be fractional.
struct MelNote {
  int bar;
  double beat;
  int midi;
};
const MelNote MELODY[] = {
    {4, 0, 78}, {4, 2, 76}, {4, 3, 74},  //
    {5, 0, 71}, {5, 3, 69},              //
    {6, 0, 71}, {6, 2, 74},              //
    {7, 0, 76}, {7, 2.5, 73},            //
};

void write_wav(const char* path, const std::vector<int16_t>& data) {
  FILE* f = std::fopen(path, "wb");
  if (!f) {
    std::perror(path);
    std::exit(1);
  }
  auto u32 = [f](uint32_t v) {
    unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    std::fwrite(b, 1, 4, f);
  };
  auto u16 = [f](uint16_t v) {
    unsigned char b[2] = {uint8_t(v), uint8_t(v >> 8)};
    std::fwrite(b, 1, 2, f);
  };
  const uint32_t bytes = uint32_t(data.size() * 2);
  std::fwrite("RIFF", 1, 4, f);
  u32(36 + bytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(1);  // PCM
  u16(2);  // stereo
  u32(RATE);
  u32(RATE * 4);
  u16(4);
  u16(16);
  std::fwrite("data", 1, 4, f);
  u32(bytes);
  for (int16_t s : data) u16(uint16_t(s));
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.wav\n", argv[0]);
    return 2;
  }
  Stereo mix;
  const int EIGHTH = BEAT / 2;
  for (int bar = 0; bar < BARS; ++bar) {
    const Chord& c = CHORDS[bar % 4];
    const long t0 = long(bar) * BAR;
    const bool second = bar >= 4;
    for (int p : c.pad) pad(mix, t0, BAR - RATE / 2, p, 0.045);
    bass(mix, t0, c.bass + 12, 0.20, 1.4);
    bass(mix, t0 + 2 * BEAT, c.bass + 19, 0.10, 0.9);
    for (int i = 0; i < 8; ++i) {
      // In the second half the arpeggio runs downwards, to make room for the bells.
      int note = c.arp[second ? (8 - i) % 8 : i];
      double accent = (i % 4 == 0) ? 1.0 : 0.72;
      double amp = (second ? 0.085 : 0.11) * accent;
      long at = t0 + long(i) * EIGHTH;
      double p = (i % 2) ? 0.62 : 0.38;
      pluck(mix, at, note, amp, p, 0.55, 0.55);
      // Two echoes, 3 eighths later each, alternating sides and softer.
      pluck(mix, at + 3 * EIGHTH, note, amp * 0.30, 1.0 - p + (p - 0.5) * 0.4, 0.55, 0.45);
      pluck(mix, at + 6 * EIGHTH, note, amp * 0.12, p, 0.55, 0.40);
    }
  }
  for (const MelNote& m : MELODY) {
    long at = long(m.bar) * BAR + long(m.beat * BEAT);
    bell(mix, at, m.midi, 0.16, 0.55);
    bell(mix, at + 3 * EIGHTH, m.midi, 0.05, 0.30);
  }

  // Fold the overflow back onto the start: the loop becomes seamless.
  for (long i = LOOP; i < long(mix.l.size()); ++i) {
    mix.l[size_t(i - LOOP)] += mix.l[size_t(i)];
    mix.r[size_t(i - LOOP)] += mix.r[size_t(i)];
  }

  double peak = 0;
  for (long i = 0; i < LOOP; ++i) peak = std::max({peak, std::fabs(mix.l[size_t(i)]), std::fabs(mix.r[size_t(i)])});
  const double gain = PEAK / peak;
  std::vector<int16_t> pcm(size_t(LOOP) * 2);
  for (long i = 0; i < LOOP; ++i) {
    pcm[size_t(2 * i)] = int16_t(std::lround(mix.l[size_t(i)] * gain * 32767.0));
    pcm[size_t(2 * i + 1)] = int16_t(std::lround(mix.r[size_t(i)] * gain * 32767.0));
  }
  write_wav(argv[1], pcm);

  // Report how smoothly the end runs into the start, compared with the
  // largest step between neighbouring samples inside the loop.
  long max_step = 0, max_abs = 0;
  for (int16_t v : pcm) max_abs = std::max(max_abs, std::labs(long(v)));
  for (long i = 1; i < LOOP; ++i)
    for (int ch = 0; ch < 2; ++ch)
      max_step = std::max(max_step, std::labs(long(pcm[size_t(2 * i + ch)]) - pcm[size_t(2 * (i - 1) + ch)]));
  long seam = std::max(std::labs(long(pcm[0]) - pcm[2 * (LOOP - 1)]), std::labs(long(pcm[1]) - pcm[2 * (LOOP - 1) + 1]));
  std::printf("  %s: %d samples (%.3f s), peak %.2f dBFS, seam step %ld (largest step inside %ld)\n", argv[1], LOOP,
              double(LOOP) / RATE, 20 * std::log10(double(max_abs) / 32768.0), seam, max_step);
  return 0;
}
