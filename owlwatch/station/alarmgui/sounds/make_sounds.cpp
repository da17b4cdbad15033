// Writes the station's two sounds into a folder: "alarm.wav", a two-tone signal of one
// second that loops without a click, and "norma.wav", a short rising chime. 16-bit
// mono PCM at 22050 Hz. Run by the build: make_sounds <folder>.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;

void put_le(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

bool write_wav(const std::string& path, const std::vector<double>& signal) {
  std::string data;
  for (double s : signal) {
    const double c = s > 1.0 ? 1.0 : s < -1.0 ? -1.0 : s;
    put_le(data, uint32_t(uint16_t(int16_t(std::lround(c * 32767.0)))), 2);
  }
  std::string out = "RIFF";
  put_le(out, uint32_t(36 + data.size()), 4);
  out += "WAVEfmt ";
  put_le(out, 16, 4);
  put_le(out, 1, 2);  // PCM
  put_le(out, 1, 2);  // mono
  put_le(out, kRate, 4);
  put_le(out, kRate * 2, 4);
  put_le(out, 2, 2);
  put_le(out, 16, 2);
  out += "data";
  put_le(out, uint32_t(data.size()), 4);
  out += data;
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(out.data(), std::streamsize(out.size()));
  return bool(f);
}

// A tone of freq Hz for dur seconds added into signal at start seconds, with short
// linear edges, or an exponential decay after the attack when decay > 0.
void add_tone(std::vector<double>& signal, double start, double dur, double freq, double amp, double decay) {
  const int first = int(start * kRate), count = int(dur * kRate);
  const int edge = int(0.006 * kRate);
  if (signal.size() < std::size_t(first + count)) signal.resize(std::size_t(first + count), 0.0);
  for (int i = 0; i < count; ++i) {
    double env = 1.0;
    if (i < edge) env = double(i) / edge;
    if (count - 1 - i < edge) env = std::min(env, double(count - 1 - i) / edge);
    if (decay > 0) env *= std::exp(-decay * double(i) / kRate);
    const double t = double(i) / kRate;
    signal[std::size_t(first + i)] += amp * env * std::sin(2 * std::numbers::pi * freq * t);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sounds <folder>\n");
    return 2;
  }
  const std::string dir = argv[1];

  std::vector<double> alarm;
  for (int i = 0; i < 4; ++i) add_tone(alarm, 0.25 * i, 0.25, i % 2 ? 720.0 : 960.0, 0.5, 0);

  std::vector<double> norma;
  const double notes[] = {523.25, 659.25, 783.99};
  for (int i = 0; i < 3; ++i) add_tone(norma, 0.15 * i, i == 2 ? 0.45 : 0.2, notes[i], 0.4, 6.0);

  if (!write_wav(dir + "/alarm.wav", alarm) || !write_wav(dir + "/norma.wav", norma)) {
    std::fprintf(stderr, "make_sounds: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
