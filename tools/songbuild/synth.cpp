// The instruments, synthesised from their parameters. Only IEEE additions,
// multiplications and divisions are used (with our own sine, exponential and
// logarithm), so every run on every machine gives the same bytes.
#include <cmath>
#include <cstdlib>
#include <set>

#include "base/arith.h"
#include "base/mathlib.h"
#include "tools/songbuild/songbuild.h"

namespace songbuild {
namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double Ln2 = 0.69314718055994530942;

// Playback rate of a sample at period 0 (note C-4, pitch offset 0): pitch
// value 6848 through the card's frequency control, independent of the voice count.
constexpr double BaseRate = 6848.0 * 617400.0 / (494.0 * 1024.0);

double sinTurns(double turns)
{
    double r = turns - std::floor(turns);
    if (r >= 0.5)
        r -= 1.0;
    if (r > 0.25)
        r = 0.5 - r;
    else if (r < -0.25)
        r = -0.5 - r;
    double x = r * (2.0 * Pi), x2 = x * x;
    double term = x, sum = x;
    for (int n = 1; n <= 7; ++n) {
        term = -term * x2 / double((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

double softClip(double x)
{
    if (x >= 3.0)
        return 1.0;
    if (x <= -3.0)
        return -1.0;
    double x2 = x * x;
    return x * (27.0 + x2) / (27.0 + 9.0 * x2);
}

double noteFrequency(double note) { return 440.0 * mathExp((note - 58.0) / 12.0 * Ln2); }

// Uniform noise in [-1, 1) from a 32-bit linear congruential generator.
struct Noise {
    uint32_t state;
    double next()
    {
        state = state * 1664525u + 1013904223u;
        return double(int32_t(state)) / 2147483648.0;
    }
};

#ifdef RAIN_TINY
// Built into the packed show, which synthesises only settings the song
// builder has already accepted: no checks, no messages, no exceptions.
constexpr bool CheckSettings = false;
#else
constexpr bool CheckSettings = true;
#endif

// Reads an instrument's synthesis parameters and rejects the ones its synth
// does not know. Names are plain C strings and the lookups and checks are out
// of line, so that each use in the synths below stays a plain call.
struct Params {
    const Song& song;
    const Instrument& ins;
    std::set<std::string> known;

    [[noreturn]] __attribute__((noinline)) void fail(int line, const std::string& reason) const
    {
#ifdef RAIN_TINY
        (void)line, (void)reason;
        std::abort();
#else
        throw SourceError{song.file + ":" + std::to_string(line) + ": " + reason};
#endif
    }
    __attribute__((noinline)) double get(const char* name, double fallback, double lo, double hi)
    {
        if (CheckSettings)
            known.insert(name);
        auto it = ins.params.find(name);
        if (it == ins.params.end())
            return fallback;
        if (CheckSettings && !(it->second >= lo && it->second <= hi))
            fail(ins.paramLines.at(name), "parameter '" + std::string(name) + "' must lie in " +
                                              std::to_string(lo) + ".." + std::to_string(hi));
        return it->second;
    }
    __attribute__((noinline)) double need(const char* name, double lo, double hi)
    {
        if (CheckSettings && !ins.params.count(name))
            fail(ins.line, "instrument '" + ins.name + "' needs the parameter '" + name + "'");
        return get(name, 0.0, lo, hi);
    }
    void checkUnknown() const
    {
        for (const auto& [name, value] : ins.params)
            if (CheckSettings && !known.count(name))
                fail(ins.paramLines.at(name), "synth '" + ins.synth + "' has no parameter '" + name + "'");
    }
};

// Pitch offset that makes a sample recorded at `rate` with its fundamental on
// `note` sound at the right pitch for every note played.
int16_t pitchOffsetFor(Params& p, double rate, double note)
{
    double o = 3072.0 * mathLog2(rate / BaseRate) + 256.0 * (49.0 - note);
    int32_t v = roundToInt(o);
    if (CheckSettings && (v < -32768 || v > 32767))
        p.fail(p.ins.line, "pitch offset out of range");
    return int16_t(v);
}

// Scales to the 8-bit range with the peak at 126 and quantises.
std::vector<int8_t> quantise(const std::vector<double>& x)
{
    double peak = 0.0;
    for (double v : x)
        peak = std::fmax(peak, std::fabs(v));
    std::vector<int8_t> out(x.size());
    if (peak == 0.0)
        return out;
    for (size_t i = 0; i < x.size(); ++i) {
        int32_t v = roundToInt(x[i] * 126.0 / peak);
        out[i] = int8_t(v < -127 ? -127 : v > 127 ? 127 : v);
    }
    return out;
}

// Linear fade to zero over the last part of a one-shot sample, so it never ends in a click.
void fadeTail(std::vector<double>& x, double fraction)
{
    size_t n = size_t(double(x.size()) * fraction);
    for (size_t i = 0; i < n; ++i)
        x[x.size() - 1 - i] *= double(i) / double(n);
}

struct OneShot {
    double rate, note;
    size_t length;
};

OneShot oneShot(Params& p, double defaultNote)
{
    OneShot s;
    s.rate = p.need("rate", 2000.0, 48000.0);
    s.length = size_t(p.need("length", 16.0, 65536.0));
    s.note = p.get("pitch", defaultNote, 1.0, 96.0);
    return s;
}

// Swept sine drum: kick and tom.
std::vector<double> sweptDrum(Params& p, const OneShot& s, double f0, double f1, double sweep, double decay)
{
    double start = p.get("fstart", f0, 20.0, 2000.0);
    double end = p.get("fend", f1, 20.0, 2000.0);
    double sweepTime = p.get("sweep", sweep, 0.001, 1.0);
    double decayTime = p.get("decay", decay, 0.005, 2.0);
    double click = p.get("click", 0.2, 0.0, 2.0);
    double drive = p.get("drive", 1.5, 0.1, 10.0);
    Noise noise{uint32_t(p.get("seed", 1.0, 0.0, 65535.0))};
    std::vector<double> x(s.length);
    double phase = 0.0;
    for (size_t i = 0; i < s.length; ++i) {
        double t = double(i) / s.rate;
        double f = end + (start - end) * mathExp(-t / sweepTime);
        double v = sinTurns(phase) * mathExp(-t / decayTime) + click * noise.next() * mathExp(-t / 0.002);
        x[i] = softClip(v * drive);
        phase += f / s.rate;
        phase -= std::floor(phase);
    }
    fadeTail(x, 0.1);
    return x;
}

Sample synthKick(Params& p)
{
    OneShot s = oneShot(p, 49.0);
    Sample out;
    out.data = quantise(sweptDrum(p, s, 170.0, 48.0, 0.035, 0.2));
    out.pitchOffset = pitchOffsetFor(p, s.rate, s.note);
    return out;
}

Sample synthSnare(Params& p)
{
    OneShot s = oneShot(p, 49.0);
    double tone = p.get("tone", 190.0, 40.0, 2000.0);
    double toneDecay = p.get("tonedecay", 0.05, 0.002, 1.0);
    double noiseDecay = p.get("noisedecay", 0.1, 0.002, 1.0);
    double toneMix = p.get("tonemix", 0.6, 0.0, 2.0);
    double noiseMix = p.get("noise", 0.8, 0.0, 2.0);
    Noise noise{uint32_t(p.get("seed", 2.0, 0.0, 65535.0))};
    std::vector<double> x(s.length);
    double previous = 0.0;
    for (size_t i = 0; i < s.length; ++i) {
        double t = double(i) / s.rate;
        double n = noise.next();
        double bright = n - 0.5 * previous;
        previous = n;
        double body = sinTurns(tone * t) + 0.5 * sinTurns(tone * 1.74 * t);
        x[i] = softClip(toneMix * body * mathExp(-t / toneDecay) + noiseMix * bright * mathExp(-t / noiseDecay));
    }
    fadeTail(x, 0.1);
    Sample out;
    out.data = quantise(x);
    out.pitchOffset = pitchOffsetFor(p, s.rate, s.note);
    return out;
}

// High-passed noise: closed hat, and the crash whose tail loops back and forth.
Sample synthNoise(Params& p, bool crash)
{
    OneShot s = oneShot(p, 49.0);
    double decay = p.get("decay", crash ? 0.12 : 0.02, 0.002, 2.0);
    double tail = crash ? p.get("tail", 0.35, 0.0, 1.0) : 0.0;
    size_t loopStart = crash ? size_t(p.need("loopstart", 16.0, double(s.length - 16))) : s.length;
    Noise noise{uint32_t(p.get("seed", 3.0, 0.0, 65535.0))};
    std::vector<double> x(s.length);
    double a = 0.0, b = 0.0;
    double endLevel = mathExp(-double(loopStart) / s.rate / decay);
    for (size_t i = 0; i < s.length; ++i) {
        double t = double(i) / s.rate;
        double n = noise.next();
        double high = n - 2.0 * a + b;   // second difference: strongly high-passed
        b = a;
        a = n;
        double level;
        if (!crash)
            level = mathExp(-t / decay);
        else if (i < loopStart)
            level = tail + (1.0 - tail) * (mathExp(-t / decay) - endLevel) / (1.0 - endLevel);
        else
            level = tail;
        x[i] = high * level;
    }
    if (!crash)
        fadeTail(x, 0.1);
    Sample out;
    out.data = quantise(x);
    out.pitchOffset = pitchOffsetFor(p, s.rate, s.note);
    if (crash) {
        out.loop = LoopMode::PingPong;
        out.loopStart = uint32_t(loopStart);
    }
    return out;
}

Sample synthTom(Params& p)
{
    OneShot s = oneShot(p, 49.0);
    Sample out;
    out.data = quantise(sweptDrum(p, s, 190.0, 95.0, 0.06, 0.16));
    out.pitchOffset = pitchOffsetFor(p, s.rate, s.note);
    return out;
}

// Saw-like bass whose brightness falls after the attack.
Sample synthBass(Params& p)
{
    OneShot s = oneShot(p, 22.0);
    int harmonics = int(p.get("harmonics", 24.0, 1.0, 64.0));
    double bright0 = p.get("bright0", 0.05, 0.0, 4.0);
    double bright1 = p.get("bright1", 0.6, 0.0, 4.0);
    double brightTime = p.get("brighttime", 0.05, 0.001, 2.0);
    double decay = p.get("decay", 0.3, 0.01, 4.0);
    double drive = p.get("drive", 1.2, 0.1, 10.0);
    double f = noteFrequency(s.note);
    std::vector<double> x(s.length);
    for (size_t i = 0; i < s.length; ++i) {
        double t = double(i) / s.rate;
        double tilt = bright1 + (bright0 - bright1) * mathExp(-t / brightTime);
        double v = 0.0;
        for (int k = 1; k <= harmonics && double(k) * f < 0.45 * s.rate; ++k)
            v += mathExp(-double(k - 1) * tilt) / double(k) * sinTurns(double(k) * f * t);
        double attack = std::fmin(1.0, t / 0.003);
        x[i] = softClip(v * drive) * attack * mathExp(-t / decay);
    }
    fadeTail(x, 0.15);
    Sample out;
    out.data = quantise(x);
    out.pitchOffset = pitchOffsetFor(p, s.rate, s.note);
    return out;
}

// Plucked string: each harmonic dies away faster than the one below it.
Sample synthPluck(Params& p, bool chord)
{
    OneShot s = oneShot(p, 61.0);
    int harmonics = int(p.get("harmonics", 10.0, 1.0, 64.0));
    double decay = p.get("decay", 0.25, 0.01, 4.0);
    double damping = p.get("damping", 4.0, 0.0, 100.0);
    // A stab is a minor chord of such tones: root, minor third, fifth, octave.
    static const double ratios[4] = {1.0, 1.18920711500272106672, 1.49830707687668149, 2.0};
    static const double levels[4] = {1.0, 0.8, 0.8, 0.5};
    int tones = chord ? 4 : 1;
    double f = noteFrequency(s.note);
    std::vector<double> x(s.length);
    for (size_t i = 0; i < s.length; ++i) {
        double t = double(i) / s.rate;
        double v = 0.0;
        for (int c = 0; c < tones; ++c) {
            double fc = f * ratios[c];
            for (int k = 1; k <= harmonics && double(k) * fc < 0.45 * s.rate; ++k) {
                double d = decay / (1.0 + damping * double((k - 1) * (k - 1)) / double(harmonics * harmonics));
                v += levels[c] / double(k) * mathExp(-t / d) * sinTurns(double(k) * fc * t);
            }
        }
        x[i] = softClip(v) * std::fmin(1.0, t / 0.001);
    }
    fadeTail(x, 0.15);
    Sample out;
    out.data = quantise(x);
    out.pitchOffset = pitchOffsetFor(p, s.rate, s.note);
    return out;
}

// Lead: a bright attack of whole cycles that settles into one looped cycle of
// a saw/square blend.
Sample synthLead(Params& p)
{
    int cycle = int(p.need("cycle", 8.0, 4096.0));
    int attackCycles = int(p.get("attack", 12.0, 0.0, 256.0));
    int harmonics = int(p.get("harmonics", 14.0, 1.0, 64.0));
    double square = p.get("square", 0.6, 0.0, 1.0);
    double bright0 = p.get("bright0", 0.0, 0.0, 4.0);
    double bright1 = p.get("bright1", 0.2, 0.0, 4.0);
    double note = p.need("pitch", 1.0, 96.0);
    if (CheckSettings && 2 * harmonics >= cycle)
        p.fail(p.ins.line, "a cycle of " + std::to_string(cycle) + " cannot hold " + std::to_string(harmonics) +
                               " harmonics");
    size_t attack = size_t(attackCycles) * size_t(cycle);
    std::vector<double> x(attack + size_t(cycle));
    for (size_t i = 0; i < x.size(); ++i) {
        double left = i < attack ? 1.0 - double(i) / double(attack) : 0.0;
        double tilt = bright1 + (bright0 - bright1) * left * left;
        double v = 0.0;
        for (int k = 1; k <= harmonics; ++k) {
            double a = (k % 2 ? 1.0 : 1.0 - square) / double(k) * mathExp(-double(k - 1) * tilt);
            v += a * sinTurns(double((uint64_t(k) * i) % uint64_t(cycle)) / double(cycle));
        }
        x[i] = v;
    }
    Sample out;
    out.data = quantise(x);
    out.loop = LoopMode::Forward;
    out.loopStart = uint32_t(attack);
    out.pitchOffset = pitchOffsetFor(p, noteFrequency(note) * double(cycle), note);
    return out;
}

// Pad: root and fifth, every partial flanked by two slightly detuned ones, in
// one loop of `repeats` cycles so that the detuning beats slowly.
Sample synthPad(Params& p)
{
    int cycle = int(p.need("cycle", 8.0, 4096.0));
    int repeats = int(p.need("repeats", 2.0, 256.0));
    int harmonics = int(p.get("harmonics", 8.0, 1.0, 64.0));
    double fifth = p.get("fifth", 0.6, 0.0, 2.0);
    double detune = p.get("detune", 0.5, 0.0, 2.0);
    double note = p.need("pitch", 1.0, 96.0);
    Noise noise{uint32_t(p.get("seed", 7.0, 0.0, 65535.0))};
    if (CheckSettings && repeats % 2)
        p.fail(p.ins.line, "the pad's repeats must be even (the fifth needs whole loop cycles)");
    if (CheckSettings && 3 * harmonics >= cycle)
        p.fail(p.ins.line, "the pad's cycle is too short for its harmonics");
    uint64_t length = uint64_t(cycle) * uint64_t(repeats);
    struct Partial {
        uint64_t index;   // whole waves per loop
        double level, phase;
    };
    std::vector<Partial> partials;
    for (int h = 1; h <= harmonics; ++h) {
        double a = 1.0 / (double(h) * std::sqrt(double(h)));
        uint64_t root = uint64_t(repeats) * uint64_t(h);
        uint64_t five = uint64_t(repeats) * uint64_t(3 * h) / 2;
        for (uint64_t m : {root, five}) {
            double level = m == root ? a : a * fifth;
            partials.push_back({m, level, noise.next()});
            partials.push_back({m - 1, level * detune, noise.next()});
            partials.push_back({m + 1, level * detune, noise.next()});
        }
    }
    std::vector<double> x(length);
    for (uint64_t i = 0; i < length; ++i) {
        double v = 0.0;
        for (const Partial& q : partials)
            v += q.level * sinTurns(double((q.index * i) % length) / double(length) + q.phase);
        x[i] = v;
    }
    Sample out;
    out.data = quantise(x);
    out.loop = LoopMode::Forward;
    out.loopStart = 0;
    out.pitchOffset = pitchOffsetFor(p, noteFrequency(note) * double(cycle), note);
    return out;
}

}  // namespace

Sample synthesise(const Song& song, const Instrument& instrument)
{
    Params p{song, instrument, {}};
    Sample s;
    const std::string& k = instrument.synth;
    if (k == "kick")
        s = synthKick(p);
    else if (k == "snare")
        s = synthSnare(p);
    else if (k == "hat")
        s = synthNoise(p, false);
    else if (k == "crash")
        s = synthNoise(p, true);
    else if (k == "tom")
        s = synthTom(p);
    else if (k == "bass")
        s = synthBass(p);
    else if (k == "pluck")
        s = synthPluck(p, false);
    else if (k == "stab")
        s = synthPluck(p, true);
    else if (k == "lead")
        s = synthLead(p);
    else if (k == "pad")
        s = synthPad(p);
    else
        p.fail(instrument.line, "unknown synth '" + k + "'");
    p.checkUnknown();
    return s;
}

}
