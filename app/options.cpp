/*
 * Turns the command line into an Options record and supplies the usage text. parseOptions reads
 * argv once and splits "--name=value" forms, then matches each name and checks its value with
 * parseNumber or parsePosition. Most options simply overwrite their field, so the last one wins;
 * --shot appends instead. Clashes between options are caught as they appear, and the links from
 * --hq, --lossless and --shot to --capture are checked after the whole line is read. The first
 * error stops parsing and leaves a one-line reason in error.
 */
#include "app/options.h"

#include <cerrno>
#include <cstdlib>

namespace {
bool parseNumber(const std::string& text, long low, long high, long& value)
{
    if (text.empty() || text.size() > 9)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    value = std::strtol(text.c_str(), nullptr, 10);
    return value >= low && value <= high;
}
}

const char* usageText()
{
    // parseOptions enforces the ranges given here for --port, --start, --scale, --audio-buffer and
    // --fps, so a changed limit belongs in both places.
    return "usage: rain [options]\n"
           "\n"
           "  (no options)          the show: asks for the sound port, then plays\n"
           "  --nosound             no sound, no prompt\n"
           "  --port D              sound on, as if digit D (0-9) was typed at the prompt\n"
           "  --start ORDER         start the song (and the script) at that order (0-50)\n"
           "  --end ORDER:ROW       end the show when the song reaches that position\n"
           "  --song FILE           play the show to another song module (modtool --from-xm\n"
           "                        converts XM files); it ends where the song first ends\n"
           "  --fullscreen          start in fullscreen (F11 or Alt+Enter toggles)\n"
           "  --scale N             window size as a multiple of 320x240 (1-10; default and\n"
           "                        most: the largest that fits the screen)\n"
           "  --audio-buffer MS     audio output buffer, 10 to 500 ms (default 250): larger\n"
           "                        if the sound drops out\n"
           "  --picture-delay MS    show the picture MS ms later (negative: earlier), for\n"
           "                        outputs that do not report their delay (Bluetooth)\n"
           "  --capture OUT         headless, deterministic capture of the show:\n"
           "                          OUT.mp4 / .mkv / .webm  video with sound\n"
           "                          OUT.wav                 the sound alone\n"
           "                          OUT.hashes              a hash of every frame and of the sound\n"
           "                          null                    render and discard, print the speed\n"
           "                          anything else           a folder of PNG frames and sound.wav\n"
           "  --fps N|N/D           capture frame rate, 20 to 1000 (default 60)\n"
           "  --size WxH            capture video size (default 960x720, .webm 720x540,\n"
           "                        with --hq 1440x1080)\n"
           "  --hq                  video for uploading to video sites: 1440x1080, sharper and\n"
           "                        larger files; encodes slower than real time\n"
           "  --lossless            exact archive, OUT.mkv: the 320x200 frames and the sound\n"
           "                        bit for bit (FFV1 and FLAC), shown at 4:3\n"
           "  --shot ORDER:ROW=FILE.png\n"
           "                        with --capture: save the first frame shown at or after\n"
           "                        that song position as a 320x200 PNG (repeatable)\n"
           "  --help, --version\n"
           "\n"
           "Keys in the window: Esc ends the show, F11 or Alt+Enter toggles fullscreen,\n"
           "F12 saves the picture (1280x960 and 320x200 PNGs) in ~/Pictures/rain.\n";
}

bool parsePosition(const std::string& text, uint16_t& position)
{
    size_t colon = text.find(':');
    long order, row;
    // Only the first colon splits the text. A second colon lands in the row text and fails the
    // digit check, and so does an empty side such as "20:".
    if (colon == std::string::npos || !parseNumber(text.substr(0, colon), 0, 255, order) ||
        !parseNumber(text.substr(colon + 1), 0, 63, row))
        return false;
    // The order goes in the high byte and the row in the low one: "20:00" gives 20 << 8 | 0 = 5120
    // (0x1400), and "3:17" gives 0x0311.
    position = uint16_t(order << 8 | row);
    return true;
}

bool parseOptions(int argc, const char* const* argv, Options& o, std::string& error)
{
    // Set by either --nosound or --port, so a second sound choice is refused whichever of the two
    // came first.
    bool soundChosen = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        std::string value;
        bool hasValue = false;
        size_t eq = a.find('=');
        // Only "--" options take the "=" form, split at the first '='. "--shot=20:00=a.png"
        // therefore keeps "20:00=a.png" whole as its value, while "-h=x" stays one unknown word.
        if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = a.substr(eq + 1);
            a = a.substr(0, eq);
            hasValue = true;
        }
        // Takes the value from "=" if there was one, else consumes the next argument by advancing
        // i, so that argument is not read again as an option. It fails at the end of argv.
        auto need = [&](std::string& v) {
            if (hasValue) {
                v = value;
                return true;
            }
            if (i + 1 >= argc) {
                error = a + " needs a value";
                return false;
            }
            v = argv[++i];
            return true;
        };
        // For flags: "--fullscreen=1" is refused rather than ignored.
        auto noValue = [&] {
            if (hasValue)
                error = a + " takes no value";
            return !hasValue;
        };
        long n;
        std::string v;
        if (a == "--help" || a == "-h") {
            if (!noValue())
                return false;
            // Parsing goes on after --help, so a later error on the line still makes the whole
            // call fail.
            o.help = true;
        } else if (a == "--version") {
            if (!noValue())
                return false;
            o.version = true;
        } else if (a == "--nosound") {
            if (!noValue())
                return false;
            // A repeated --nosound is allowed; only an earlier --port conflicts, and its port is
            // never 0.
            if (soundChosen && o.port != 0) {
                error = "--nosound and --port exclude each other";
                return false;
            }
            o.port = 0;
            soundChosen = true;
        } else if (a == "--port") {
            if (!need(v))
                return false;
            // The digit is checked before the clash, so a bad digit reports the digit error even
            // after --nosound.
            if (!parseNumber(v, 0, 9, n)) {
                error = "--port takes one digit, 0 to 9";
                return false;
            }
            if (soundChosen) {
                error = "--nosound and --port exclude each other";
                return false;
            }
            // Digit d gives 0x200 + 16 d, the same as askSoundPort: 2 gives 0x220 and 9 gives
            // 0x290.
            o.port = 0x200 + 16 * int(n);
            soundChosen = true;
        } else if (a == "--start") {
            if (!need(v))
                return false;
            if (!parseNumber(v, 0, 50, n)) {
                error = "--start takes an order from 0 to 50";
                return false;
            }
            o.startOrder = int(n);
        } else if (a == "--end") {
            if (!need(v))
                return false;
            uint16_t p;
            if (!parsePosition(v, p)) {
                error = "--end takes ORDER:ROW, for example 20:00";
                return false;
            }
            // Widened into the int32 field, where -1 means no end; a parsed position is never
            // negative.
            o.endPosition = p;
        } else if (a == "--song") {
            if (!need(v))
                return false;
            o.songFile = v;
        } else if (a == "--fullscreen") {
            if (!noValue())
                return false;
            o.fullscreen = true;
        } else if (a == "--scale") {
            if (!need(v))
                return false;
            if (!parseNumber(v, 1, 10, n)) {
                error = "--scale takes a whole number from 1 to 10";
                return false;
            }
            o.scale = int(n);
        } else if (a == "--audio-buffer") {
            if (!need(v))
                return false;
            if (!parseNumber(v, 10, 500, n)) {
                error = "--audio-buffer takes milliseconds, 10 to 500";
                return false;
            }
            o.audioBufferMs = int(n);
        } else if (a == "--picture-delay") {
            if (!need(v))
                return false;
            // The sign is stripped by hand because parseNumber takes digits only: "-40" gives -40,
            // "-0" gives 0, and "+40" is refused.
            bool minus = !v.empty() && v[0] == '-';
            if (!parseNumber(minus ? v.substr(1) : v, 0, 1000, n)) {
                error = "--picture-delay takes milliseconds, -1000 to 1000";
                return false;
            }
            o.pictureDelayMs = minus ? -int(n) : int(n);
        } else if (a == "--capture") {
            if (!need(v))
                return false;
            // Reached through "--capture=" or an empty argument, which would otherwise mean live.
            if (v.empty()) {
                error = "--capture needs an output";
                return false;
            }
            o.capture = v;
        } else if (a == "--fps") {
            if (!need(v))
                return false;
            size_t slash = v.find('/');
            long num, den = 1;
            // With no slash, substr(0, npos) is the whole text and den stays 1. Both parts may
            // reach 1000000 so that fractional rates fit: "30000/1001" (about 29.97) passes, while
            // "10" fails the floor of 20.
            if (!parseNumber(v.substr(0, slash), 1, 1000000, num) ||
                (slash != std::string::npos && !parseNumber(v.substr(slash + 1), 1, 1000000, den)) ||
                double(num) / double(den) < 20.0 || double(num) / double(den) > 1000.0) {
                // Below 20 frames per second a frame could be longer than a row,
                // and the script could miss its last entry as the song wraps round.
                error = "--fps takes N or N/D, from 20 to 1000 frames per second";
                return false;
            }
            o.fpsNum = uint32_t(num);
            o.fpsDen = uint32_t(den);
        } else if (a == "--size") {
            if (!need(v))
                return false;
            size_t x = v.find('x');
            long w, h;
            if (x == std::string::npos || !parseNumber(v.substr(0, x), 16, 7680, w) ||
                !parseNumber(v.substr(x + 1), 16, 4320, h) || w % 2 || h % 2) {
                error = "--size takes WxH, even numbers from 16x16 to 7680x4320";
                return false;
            }
            o.width = int(w);
            o.height = int(h);
        } else if (a == "--hq" || a == "--lossless") {
            if (!noValue())
                return false;
            (a == "--hq" ? o.highQuality : o.lossless) = true;
            // Checked after setting the flag, so the second of the pair fails in either order;
            // repeating one of them is fine.
            if (o.highQuality && o.lossless) {
                error = "--hq and --lossless exclude each other";
                return false;
            }
        } else if (a == "--shot") {
            if (!need(v))
                return false;
            size_t e = v.find('=');
            SongShot s;
            // The '=' inside the value splits the position from the file name, so "20:00=" with
            // nothing after it is refused.
            if (e == std::string::npos || !parsePosition(v.substr(0, e), s.position) || e + 1 >= v.size()) {
                error = "--shot takes ORDER:ROW=FILE.png";
                return false;
            }
            s.file = v.substr(e + 1);
            o.shots.push_back(s);
        } else {
            // Reports the argument as typed, including any "=value" part.
            error = "unknown option: " + std::string(argv[i]);
            return false;
        }
    }
    // These checks wait until every argument is read, so --capture may come before or after --hq,
    // --lossless or --shot.
    if ((o.highQuality || o.lossless) && o.capture.empty()) {
        error = "--hq and --lossless work with --capture";
        return false;
    }
    if (!o.shots.empty() && o.capture.empty()) {
        error = "--shot works with --capture";
        return false;
    }
    return true;
}
