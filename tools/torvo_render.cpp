// Offline host for TorvoProcessor: drives it block by block the way a DAW does,
// with a simulated transport, and writes what it sends out.

#include "engine/MidiFil.h"
#include "plugin/PluginProcessor.h"
#include "presets/Fil.h"
#include "tools/heavy.h"
#include "tools/tempokarta.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Parses the command line into Options, builds and configures a processor, renders it in blocks
// and saves the requested results. Control runs from main through parseArgs to run, which calls
// configure, readMidiIn, render and writeOutputs in that order. The output writers are created
// before the render and hold references to the Rendered result, the options and the processor, so
// those objects must stay in place until writing is done. Bad input travels up as a UsageError
// from wherever it is found, while a failed write comes back as a return value. Messages and the
// closing summary go to stderr, leaving stdout to help, version and listings.
const char* const kUsage = R"(usage: torvo-render [options]

Setup (applied in this order):
  --program N            select program N (0..count-1)
  --state FILE           load a saved plug-in state
  --set ID=VALUE         set a parameter to a plain value, as a host change
                         (bool: 0/1/true/false/on/off, choice: index); repeatable
  --heavy                set the benchmarks' heavy configuration (ratchets, a chord,
                         microtuning, every controller format, gears, creep, drift, swing)
Render:
  --bpm B                host tempo at the start (default 120)
  --tempo-at PPQ=BPM     the tempo changes to BPM at quarter note PPQ; repeatable
  --meter-at PPQ=N/D     the meter changes to N/D at quarter note PPQ, a bar line of
                         the meter before (the start's is 4/4); repeatable
  --sample-rate SR       (default 48000)
  --block N|random       block size (default 512); random: 1..max-block
  --max-block N          largest block announced to the plug-in (default 512,
                         or the fixed block size)
  --seed S               seed for random block sizes (default 1)
  --seconds S | --bars N length; bars are 4/4 at the tempo, and only without a
                         tempo or meter change (default 4 seconds)
Transport:
  --transport play|stop  host playing or stopped (default play)
  --start-ppq P          host position at the start (default 0)
  --no-playhead          no host position at all
  --set-at SECONDS:ID=VALUE
                         as --set, before the first block starting at or after
                         SECONDS, as a host's automation; repeatable
  --jump-at SECONDS=PPQ  host position jumps to PPQ at the first block starting
                         at or after SECONDS; repeatable
Input:
  --midi-in FILE.mid     MIDI file fed to the plug-in's input
  --request NAME@SECONDS raise a user request before the block holding SECONDS;
                         NAME: startstop, step, reset, home, panic; repeatable
Output:
  -o FILE.mid            the output as a type 1 MIDI file, 960 ticks per quarter
                         at the start's tempo
  --events FILE.csv      sample,status,data1,data2 per output event
  --state-out FILE       the plug-in state after the render
  --export-history FILE.mid
                         the instrument's own history of what it sent, exported as
                         its MIDI drag does
Info:
  --list-params          parameters as TSV: index, id, name, type, min, max,
                         default, default text
  --list-programs        programs as TSV: index, name
  --version
  --help
)";

// Exit codes as a calling script sees them: 0 for success, 1 when an output could not be written,
// 2 for a UsageError.
constexpr int kBadArguments = 2;
constexpr int kWriteFailed = 1;
constexpr int kPpq = 960;

// Thrown for anything the caller got wrong; main turns it into one line and exit 2.
struct UsageError
{
    std::string message;
};

// Marked noreturn so that functions returning a value, such as requestFlag and plainValue, can end
// in a call to it without a return statement after it.
[[noreturn]] void fail (const std::string& message)
{
    throw UsageError { message };
}

struct Jump
{
    double seconds;
    double ppq;
};

// The value stays as text because its meaning depends on the parameter's type, which is known only
// once a processor exists; configure checks it and setParameter converts it.
struct TimedSet
{
    double seconds;
    std::string id, text;
};

// The flag is a pointer to member, so parsing can pick out a request before there is a processor;
// render applies it to proc.begaran.
struct Request
{
    double seconds;
    std::atomic<bool> TorvoProcessor::Begaran::*flag;
};

struct Options
{
    // -1 means no program was asked for, so configure leaves the processor's initial program
    // alone.
    int program = -1;
    std::string stateIn, midiIn, midiOut, eventsOut, stateOut, historyOut;
    std::vector<std::pair<std::string, std::string>> sets;
    double bpm = 120.0, sampleRate = 48000.0, seconds = 4.0, startPpq = 0.0;
    // bars stays 0 when --bars is absent; otherwise parseArgs turns it into seconds, and nothing
    // after that reads it.
    int block = 512, maxBlock = 512, bars = 0;
    // The Given flags tell an explicit value from a default: --seconds 4 must still clash with
    // --bars although 4 is also the default.
    bool randomBlocks = false, maxBlockGiven = false, secondsGiven = false;
    juce::int64 seed = 1;
    bool playing = true, playhead = true;
    std::vector<Jump> jumps;
    std::vector<TimedSet> timedSets;
    test::Tempokarta karta;
    std::vector<Request> requests;
    bool listParams = false, listPrograms = false, help = false, version = false;
};

std::string formatNumber (double v)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%g", v);
    return text;
}

std::string rangeText (double lo, double hi)
{
    return formatNumber (lo) + ".." + formatNumber (hi);
}

// Accepts the text only if strtod consumes it to the end, so "12x" is refused. The isfinite test
// also turns away "nan", "inf" and overflowing input such as "1e999". Both bounds are inclusive.
double toNumber (const std::string& what, const std::string& text, double lo, double hi)
{
    char* end = nullptr;
    const double v = std::strtod (text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || ! std::isfinite (v))
        fail (what + ": '" + text + "' is not a number");
    if (v < lo || v > hi)
        fail (what + ": " + text + " is outside " + rangeText (lo, hi));
    return v;
}

// As toNumber, but for integers: "12.5" stops strtoll at the point and is refused. errno is
// cleared first because strtoll sets it on overflow but does not reset it on success, so an old
// ERANGE would otherwise reject a good value.
juce::int64 toWhole (const std::string& what, const std::string& text, double lo, double hi)
{
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll (text.c_str(), &end, 10);
    if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE)
        fail (what + ": '" + text + "' is not a whole number");
    if ((double) v < lo || (double) v > hi)
        fail (what + ": " + text + " is outside " + rangeText (lo, hi));
    return v;
}

// The narrowing cast cannot lose anything, since toWhole has already held the value within two int
// bounds.
int toInt (const std::string& what, const std::string& text, int lo, int hi)
{
    return (int) toWhole (what, text, lo, hi);
}

// Splits at the first separator and refuses an empty half. Later separators stay in the second
// half, which lets --set-at 1.5:ID=0.5 be split at ':' first and its remainder at '='.
std::pair<std::string, std::string> splitAt (const std::string& what, const std::string& text, char separator)
{
    const auto at = text.find (separator);
    if (at == std::string::npos || at == 0 || at + 1 == text.size())
        fail (what + ": expected A" + separator + "B, got '" + text + "'");
    return { text.substr (0, at), text.substr (at + 1) };
}

std::atomic<bool> TorvoProcessor::Begaran::*requestFlag (const std::string& name)
{
    static const std::pair<const char*, std::atomic<bool> TorvoProcessor::Begaran::*> table[] = {
        { "startstop", &TorvoProcessor::Begaran::startStopp }, { "step", &TorvoProcessor::Begaran::steg },
        { "reset", &TorvoProcessor::Begaran::nollstall },      { "home", &TorvoProcessor::Begaran::hem },
        { "panic", &TorvoProcessor::Begaran::panik },
    };
    for (const auto& [key, flag] : table)
        if (name == key)
            return flag;
    fail ("--request: unknown request '" + name + "' (startstop, step, reset, home, panic)");
}

// Walks the arguments once, then settles the rules that involve several options, so those checks
// do not depend on argument order. A repeated single-value option keeps its last value; repeatable
// ones append to their lists.
Options parseArgs (int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // Advances the loop's own index, so the value taken is not read again as an option. Each
        // call consumes one argument, so a branch must call it once and keep the result.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                fail (arg + ": missing value");
            return argv[++i];
        };
        auto number = [&] (double lo, double hi) { return toNumber (arg, value(), lo, hi); };
        auto whole = [&] (int lo, int hi) { return toInt (arg, value(), lo, hi); };

        if (arg == "--help" || arg == "-h")
            o.help = true;
        else if (arg == "--version")
            o.version = true;
        else if (arg == "--list-params")
            o.listParams = true;
        else if (arg == "--list-programs")
            o.listPrograms = true;
        else if (arg == "--program")
            o.program = whole (0, 1 << 30);
        else if (arg == "--state")
            o.stateIn = value();
        else if (arg == "--set")
            o.sets.push_back (splitAt (arg, value(), '='));
        else if (arg == "--heavy")
            for (const auto& [id, plain] : test::heavyValues())
            {
                // The values become ordinary text entries in sets, so a --set given after --heavy
                // overrides it and one given before is overridden. Nine significant digits are
                // enough to restore a float exactly, and a whole value such as 3.0 prints as "3",
                // the form toWhole needs for int and choice parameters.
                char text[32];
                std::snprintf (text, sizeof (text), "%.9g", (double) plain);
                o.sets.emplace_back (id, text);
            }
        else if (arg == "--bpm")
            o.bpm = number (1.0, 999.0);
        else if (arg == "--tempo-at")
        {
            const auto [at, to] = splitAt (arg, value(), '=');
            o.karta.tempon.push_back ({ toNumber (arg, at, 0.0, 1.0e9), toNumber (arg, to, 1.0, 999.0) });
        }
        else if (arg == "--meter-at")
        {
            const auto [at, sig] = splitAt (arg, value(), '=');
            const auto [num, den] = splitAt (arg, sig, '/');
            const int d = toInt (arg, den, 1, 64);
            // A power of two has a single bit set, so clearing its lowest one leaves zero: 8 & 7
            // is 0, while 6 & 5 is 4 and is refused.
            if ((d & (d - 1)) != 0)
                fail (arg + ": the beat " + den + " is not a power of two");
            o.karta.taktarter.push_back ({ toNumber (arg, at, 0.0, 1.0e9), toInt (arg, num, 1, 64), d });
        }
        else if (arg == "--sample-rate")
            o.sampleRate = number (8000.0, 768000.0);
        else if (arg == "--block")
        {
            const auto text = value();
            // Assigned either way, so a later --block 256 also cancels an earlier --block random.
            o.randomBlocks = text == "random";
            if (! o.randomBlocks)
                o.block = toInt (arg, text, 1, 65536);
        }
        else if (arg == "--max-block")
        {
            o.maxBlock = whole (1, 65536);
            o.maxBlockGiven = true;
        }
        else if (arg == "--seed")
            o.seed = toWhole (arg, value(), -9.0e18, 9.0e18);
        else if (arg == "--seconds")
        {
            o.seconds = number (0.0, 86400.0);
            o.secondsGiven = true;
        }
        else if (arg == "--bars")
            o.bars = whole (1, 100000);
        else if (arg == "--transport")
        {
            const auto text = value();
            if (text != "play" && text != "stop")
                fail (arg + ": expected play or stop, got '" + text + "'");
            o.playing = text == "play";
        }
        else if (arg == "--start-ppq")
            o.startPpq = number (-1.0e9, 1.0e9);
        else if (arg == "--no-playhead")
            o.playhead = false;
        else if (arg == "--jump-at")
        {
            const auto [at, to] = splitAt (arg, value(), '=');
            o.jumps.push_back ({ toNumber (arg, at, 0.0, 86400.0), toNumber (arg, to, -1.0e9, 1.0e9) });
        }
        else if (arg == "--set-at")
        {
            const auto [at, set] = splitAt (arg, value(), ':');
            const auto [id, text] = splitAt (arg, set, '=');
            o.timedSets.push_back ({ toNumber (arg, at, 0.0, 86400.0), id, text });
        }
        else if (arg == "--midi-in")
            o.midiIn = value();
        else if (arg == "--request")
        {
            const auto [name, at] = splitAt (arg, value(), '@');
            o.requests.push_back ({ toNumber (arg, at, 0.0, 86400.0), requestFlag (name) });
        }
        else if (arg == "-o")
            o.midiOut = value();
        else if (arg == "--events")
            o.eventsOut = value();
        else if (arg == "--state-out")
            o.stateOut = value();
        else if (arg == "--export-history")
            o.historyOut = value();
        else
            fail ("unknown argument '" + arg + "' (see --help)");
    }

    if (o.secondsGiven && o.bars > 0)
        fail ("use either --seconds or --bars, not both");
    // A bar count gives a fixed length only at one tempo and one meter, so any map entry rules out
    // --bars.
    const bool mapped = ! o.karta.tempon.empty() || ! o.karta.taktarter.empty();
    if (o.bars > 0 && mapped)
        fail ("--bars counts 4/4 bars at one tempo: give --seconds with --tempo-at or --meter-at");
    // Two bars at 120 BPM give 2 * 4 * 60 / 120 = 4 seconds. This waits until the loop is over so
    // that --bpm may come after --bars.
    if (o.bars > 0)
        o.seconds = o.bars * 4.0 * 60.0 / o.bpm;
    // With a fixed block and no explicit maximum, the plug-in is told the exact block size. Random
    // blocks keep the default maximum of 512 instead.
    if (! o.randomBlocks && ! o.maxBlockGiven)
        o.maxBlock = o.block;
    // render allocates its audio buffer for maxBlock samples, so a larger block would run past it.
    // Since the block defaults to 512, --max-block 256 needs a --block of 256 or less, or random.
    if (! o.randomBlocks && o.block > o.maxBlock)
        fail ("--block " + std::to_string (o.block) + " is larger than --max-block " + std::to_string (o.maxBlock));
    if (! o.playhead && ! o.jumps.empty())
        fail ("--jump-at needs a playhead (drop --no-playhead)");

    // render walks the timed lists with indices that only move forward, so they must be in time
    // order. The sorts are stable: entries with equal times keep their command-line order, and the
    // last one given takes effect last.
    auto bySeconds = [] (const auto& a, const auto& b) { return a.seconds < b.seconds; };
    auto byPpq = [] (const auto& a, const auto& b) { return a.ppq < b.ppq; };
    o.karta.bpm = o.bpm;
    std::stable_sort (o.karta.tempon.begin(), o.karta.tempon.end(), byPpq);
    std::stable_sort (o.karta.taktarter.begin(), o.karta.taktarter.end(), byPpq);
    for (const auto& m : o.karta.taktarter)
    {
        // Looks just below the change, because at m.ppq itself the new meter would already apply.
        // With 4/4 from 0, a change at 8 finds the bar from 4 with length 4, and 8 - 4 - 4 = 0
        // passes; a change at 6 lies 2 from either end of that bar and is refused. The tolerance
        // absorbs rounding in the bar arithmetic.
        const double start = o.karta.taktStart (std::nextafter (m.ppq, -1.0e300));
        const double length = o.karta.taktartVid (start).langd();
        if (std::abs (m.ppq - start) > 1.0e-9 && std::abs (m.ppq - start - length) > 1.0e-9)
            fail ("--meter-at: " + formatNumber (m.ppq) + " is not on a bar line of the meter before");
    }
    std::stable_sort (o.jumps.begin(), o.jumps.end(), bySeconds);
    std::stable_sort (o.requests.begin(), o.requests.end(), bySeconds);
    std::stable_sort (o.timedSets.begin(), o.timedSets.end(), bySeconds);
    return o;
}

// juce::File expects an absolute path, so relative ones are resolved against the working
// directory. getChildFile returns an absolute path unchanged.
juce::File fileFor (const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

juce::File inputFile (const std::string& what, const std::string& path)
{
    const auto file = fileFor (path);
    if (! file.existsAsFile())
        fail (what + ": cannot read '" + path + "'");
    return file;
}

// --- parameters and programs ---------------------------------------------------

const char* typeName (const juce::AudioProcessorParameter& p)
{
    if (dynamic_cast<const juce::AudioParameterBool*> (&p) != nullptr)
        return "bool";
    if (dynamic_cast<const juce::AudioParameterChoice*> (&p) != nullptr)
        return "choice";
    if (dynamic_cast<const juce::AudioParameterInt*> (&p) != nullptr)
        return "int";
    if (dynamic_cast<const juce::AudioParameterFloat*> (&p) != nullptr)
        return "float";
    return "other";
}

// The index counts every parameter of the processor, so it skips a number where a parameter is not
// a RangedAudioParameter and is left out.
void listParams (TorvoProcessor& proc)
{
    const auto& params = proc.getParameters();
    for (int i = 0; i < params.size(); ++i)
    {
        const auto* p = dynamic_cast<const juce::RangedAudioParameter*> (params[i]);
        if (p == nullptr)
            continue;
        const auto& range = p->getNormalisableRange();
        // The default is normalised to 0..1; convertFrom0to1 brings it to the plain scale used by
        // the range columns and by --set.
        const float def = p->getDefaultValue();
        std::cout << i << '\t' << p->getParameterID() << '\t' << p->getName (100) << '\t' << typeName (*p) << '\t'
                  << formatNumber (range.start) << '\t' << formatNumber (range.end) << '\t'
                  << formatNumber (p->convertFrom0to1 (def)) << '\t' << p->getText (def, 100) << '\n';
    }
}

void listPrograms (TorvoProcessor& proc)
{
    for (int i = 0; i < proc.getNumPrograms(); ++i)
        std::cout << i << '\t' << proc.getProgramName (i) << '\n';
}

// Turns text into a plain, not normalised, value according to the parameter's type, and fails on
// anything outside its range. It changes nothing, which is why configure can use it to check timed
// values ahead of the render.
float plainValue (const juce::RangedAudioParameter& p, const std::string& id, const std::string& text)
{
    const std::string what = "--set " + id;
    if (dynamic_cast<const juce::AudioParameterBool*> (&p) != nullptr)
    {
        const auto word = juce::String (text).toLowerCase();
        if (word == "1" || word == "true" || word == "on")
            return 1.0f;
        if (word == "0" || word == "false" || word == "off")
            return 0.0f;
        fail (what + ": expected 0/1/true/false/on/off, got '" + text + "'");
    }
    const auto& range = p.getNormalisableRange();
    if (dynamic_cast<const juce::AudioParameterFloat*> (&p) != nullptr)
        return (float) toNumber (what, text, range.start, range.end);
    // Int and choice parameters land here, as does any other ranged type that is neither bool nor
    // float. A choice is given by index, so one with five entries accepts 0 to 4.
    return (float) toWhole (what, text, range.start, range.end);
}

juce::RangedAudioParameter& parameterFor (TorvoProcessor& proc, const std::string& id)
{
    auto* p = proc.parameters.getParameter (id);
    if (p == nullptr)
        fail ("--set: unknown parameter ID '" + id + "'");
    return *p;
}

// setValueNotifyingHost takes a normalised value, hence the conversion. The gesture calls bracket
// the change as a host expects of an edit. Used both by configure and between blocks by render.
void setParameter (TorvoProcessor& proc, const std::string& id, const std::string& text)
{
    auto* p = &parameterFor (proc, id);
    const float normalised = p->convertTo0to1 (plainValue (*p, id, text));
    p->beginChangeGesture();
    p->setValueNotifyingHost (normalised);
    p->endChangeGesture();
}

void loadState (TorvoProcessor& proc, const std::string& path)
{
    juce::MemoryBlock data;
    if (! torvo::lasFil (inputFile ("--state", path), torvo::kStorstaState, data))
        fail ("--state: cannot read '" + path + "'");
    // The data is parsed once just to validate it, because setStateInformation returns nothing
    // that could report a refusal.
    if (TorvoProcessor::readStateXml (data.getData(), (int) data.getSize()) == nullptr)
        fail ("--state: '" + path + "' is not a saved plug-in state");
    proc.setStateInformation (data.getData(), (int) data.getSize());
}

// Later steps override earlier ones: a program first, then a saved state, then the single values
// in command-line order. Must run before render, which assumes the timed values have been checked.
void configure (TorvoProcessor& proc, const Options& o)
{
    // The upper limit could not be checked while parsing, since the number of programs comes from
    // the processor.
    if (o.program >= proc.getNumPrograms())
        fail ("--program: " + std::to_string (o.program) + " is outside 0.."
              + std::to_string (proc.getNumPrograms() - 1));
    if (o.program >= 0)
        proc.setCurrentProgram (o.program);
    if (! o.stateIn.empty())
        loadState (proc, o.stateIn);
    for (const auto& [id, text] : o.sets)
        setParameter (proc, id, text);
    // Refused before anything plays, not in the middle of it.
    for (const auto& set : o.timedSets)
        plainValue (parameterFor (proc, set.id), set.id, set.text);
}

// --- rendering -----------------------------------------------------------------

struct Event
{
    // Counted from the start of the render, not of a block. This is the time used throughout; the
    // timestamp inside the message is ignored.
    juce::int64 sample;
    juce::MidiMessage message;
};

// Rounds to the nearest sample. Jumps, sets, requests, MIDI input and the total length all go
// through here, so equal times land on the same sample.
juce::int64 toSample (double seconds, double sampleRate)
{
    return (juce::int64) std::llround (seconds * sampleRate);
}

std::vector<Event> readMidiIn (const std::string& path, double sampleRate)
{
    juce::FileInputStream stream (inputFile ("--midi-in", path));
    juce::MidiFile file;
    if (! stream.openedOk() || ! file.readFrom (stream))
        fail ("--midi-in: '" + path + "' is not a readable MIDI file");
    // Uses the tempo events in the file itself, so the input keeps its own timing in seconds
    // whatever --bpm or --tempo-at say.
    file.convertTimestampTicksToSeconds();

    std::vector<Event> events;
    for (int t = 0; t < file.getNumTracks(); ++t)
        for (const auto* holder : *file.getTrack (t))
        {
            const auto& m = holder->message;
            const int status = m.getRawDataSize() > 0 ? m.getRawData()[0] : 0;
            // Keeps channel messages only: status bytes 0x80 to 0xEF. Meta events (0xFF) and
            // system messages (0xF0 and up) are dropped, and an empty message counts as status 0
            // and falls out too.
            if (m.getRawDataSize() <= 3 && status >= 0x80 && status < 0xF0)
                events.push_back ({ toSample (m.getTimeStamp(), sampleRate), m });
        }
    // Merges the tracks into one timeline for render's forward-only index. Events on the same
    // sample keep their order within a track, and lower tracks come first.
    std::stable_sort (events.begin(), events.end(),
                      [] (const Event& a, const Event& b) { return a.sample < b.sample; });
    return events;
}

// The host's transport: its tempo and meter map, advancing while playing.
class HostPlayHead final : public juce::AudioPlayHead
{
public:
    // The map is kept by reference and must outlive this object; render passes the one in Options.
    HostPlayHead (const test::Tempokarta& map, double rate, double startPpq, bool isPlaying)
        : karta (map), sampleRate (rate), playing (isPlaying), ppq (startPpq), origin (startPpq)
    {}

    // Everything is derived from ppq through the map, so tempo, meter, bar start and time agree
    // with one another, also right after a jump. The time therefore follows the song position and
    // not the number of samples rendered.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        const double seconds = karta.sekunderVid (ppq);
        const auto meter = karta.taktartVid (ppq);
        info.setBpm (karta.tempoVid (ppq));
        info.setTimeSignature (TimeSignature { meter.taljare, meter.namnare });
        info.setPpqPosition (ppq);
        info.setPpqPositionOfLastBarStart (karta.taktStart (ppq));
        info.setTimeInSeconds (seconds);
        info.setTimeInSamples (toSample (seconds, sampleRate));
        info.setIsPlaying (playing);
        return info;
    }

    // The position comes from the samples played since the last jump, as in a DAW:
    // summing block lengths would drift over a long render.
    void advance (int samples)
    {
        played += samples;
        if (playing)
            ppq = karta.framat (origin, (double) played, sampleRate);
    }

    // Restarts the count along with the origin; keeping the old count would add the samples played
    // before the jump to the new position. It works while stopped too, where advance leaves ppq as
    // it is.
    void jumpTo (double newPpq)
    {
        ppq = origin = newPpq;
        played = 0;
    }

private:
    const test::Tempokarta& karta;
    const double sampleRate;
    const bool playing;
    double ppq, origin;
    juce::int64 played = 0;
};

struct Rendered
{
    std::vector<Event> events;
    juce::int64 samples = 0;
    // Output events whose position was negative or past the end of their block. They are still
    // recorded, and run reports the count.
    int outsideBlock = 0;
};

// Prepares the processor, then for each block applies jumps, sets and requests, feeds the input,
// processes, collects the output and moves the playhead. A length of zero renders no blocks and
// returns an empty result.
Rendered render (TorvoProcessor& proc, const Options& o, const std::vector<Event>& input)
{
    const double sr = o.sampleRate;
    HostPlayHead head (o.karta, sr, o.startPpq, o.playing);
    proc.setPlayHead (o.playhead ? &head : nullptr);
    proc.setPlayConfigDetails (0, 2, sr, o.maxBlock);
    // Announces the largest block before any processing; no block in the loop below exceeds it.
    proc.prepareToPlay (sr, o.maxBlock);

    juce::AudioBuffer<float> audio (2, o.maxBlock);
    juce::MidiBuffer midi;
    // Seeded from the options, so a run with random block sizes can be repeated exactly.
    juce::Random random (o.seed);
    size_t nextInput = 0, nextJump = 0, nextRequest = 0, nextSet = 0;
    Rendered out;
    const juce::int64 total = toSample (o.seconds, sr);

    for (juce::int64 start = 0; start < total;)
    {
        // The end of a juce::Range is exclusive, so + 1 makes maxBlock itself a possible size.
        const int wanted = o.randomBlocks ? random.nextInt (juce::Range<int> (1, o.maxBlock + 1)) : o.block;
        // Shortens the last block so the render ends exactly at total.
        const int n = (int) std::min<juce::int64> (wanted, total - start);
        const juce::int64 end = start + n;

        // Jumps and sets wait for a block that starts at or after their time. With blocks of 512
        // at 48000 Hz, one second is sample 48000, which falls inside the block from 47616, so it
        // takes effect at 48128.
        for (; nextJump < o.jumps.size() && toSample (o.jumps[nextJump].seconds, sr) <= start; ++nextJump)
            head.jumpTo (o.jumps[nextJump].ppq);
        for (; nextSet < o.timedSets.size() && toSample (o.timedSets[nextSet].seconds, sr) <= start; ++nextSet)
            setParameter (proc, o.timedSets[nextSet].id, o.timedSets[nextSet].text);
        // Compared with end, not start: a request is raised ahead of the block containing its
        // time. One at sample 48000 goes to the block from 47616 to 48128, one block earlier than
        // a jump with the same time.
        for (; nextRequest < o.requests.size() && toSample (o.requests[nextRequest].seconds, sr) < end; ++nextRequest)
            (proc.begaran.*(o.requests[nextRequest].flag)).store (true);

        // The buffer carries input in and output back, so without this the previous block's output
        // would be fed in as new input.
        midi.clear();
        // Offsets are relative to the block and cannot be negative, as earlier blocks have already
        // taken every event before start.
        for (; nextInput < input.size() && input[nextInput].sample < end; ++nextInput)
            midi.addEvent (input[nextInput].message, (int) (input[nextInput].sample - start));

        // A view of the first n samples of audio; it allocates nothing and shows the processor the
        // true block length.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, n);
        {
            const juce::ScopedLock lock (proc.getCallbackLock());
            proc.processBlock (block, midi);
        }

        for (const auto meta : midi)
        {
            if (meta.samplePosition < 0 || meta.samplePosition >= n)
                ++out.outsideBlock;
            out.events.push_back ({ start + meta.samplePosition, meta.getMessage() });
        }
        // Comes after processBlock, so the processor sees the position of the block's first sample
        // while it works.
        head.advance (n);
        start = end;
    }

    proc.releaseResources();
    // head is a local object, so the processor must let go of it before this function returns.
    proc.setPlayHead (nullptr);
    out.samples = total;
    return out;
}

// --- output --------------------------------------------------------------------

using Writer = std::function<bool (juce::OutputStream&)>;

// A checked target paired with the function that fills it. The function runs only in writeOutputs,
// after the render.
struct Output
{
    juce::File target;
    Writer write;
};

// Called before rendering, so an unusable path is reported at once and not after a long run. The
// parent folder must exist already; it is not created.
juce::File outputFile (const std::string& what, const std::string& path)
{
    const auto file = fileFor (path);
    if (file.isDirectory() || ! file.getParentDirectory().isDirectory())
        fail (what + ": cannot write '" + path + "'");
    return file;
}

Writer midiFileWriter (const Rendered& r, const Options& o)
{
    return [&r, &o] (juce::OutputStream& stream) {
        juce::MidiMessageSequence track;
        // 60.0e6 / bpm is microseconds per quarter note: 500000 at 120 BPM. This is the one tempo
        // event written, even when the host tempo changes during the render.
        track.addEvent (juce::MidiMessage::tempoMetaEvent ((int) std::lround (60.0e6 / o.bpm)));
        // At 120 BPM and 48000 Hz this is 960 * 120 / (60 * 48000) = 0.04, so sample 24000, half a
        // second in, lands on tick 960. Since the scale stays fixed, events keep their real time
        // across tempo changes.
        const double ticksPerSample = kPpq * o.bpm / (60.0 * o.sampleRate);
        // Each absolute position is rounded by itself, so the error stays within half a tick and
        // does not build up.
        for (const auto& e : r.events)
            track.addEvent (juce::MidiMessage (e.message, (double) std::llround ((double) e.sample * ticksPerSample)));
        juce::MidiFile file;
        file.setTicksPerQuarterNote (kPpq);
        file.addTrack (track);
        return file.writeTo (stream, 1);
    };
}

Writer eventsWriter (const Rendered& r)
{
    return [&r] (juce::OutputStream& stream) {
        for (const auto& e : r.events)
        {
            juce::String line (e.sample);
            const int size = e.message.getRawDataSize();
            // Short messages are padded with zeros to three bytes, so a program change C0 05 is
            // written as 192,5,0. A longer message prints all its bytes and makes a longer row.
            for (int b = 0; b < std::max (size, 3); ++b)
                line << ',' << (b < size ? (int) e.message.getRawData()[b] : 0);
            if (! stream.writeText (line + "\n", false, false, nullptr))
                return false;
        }
        return true;
    };
}

// Reads the state when called, not when created, so the file holds what the processor has after
// the render.
Writer stateWriter (TorvoProcessor& proc)
{
    return [&proc] (juce::OutputStream& stream) {
        juce::MemoryBlock state;
        proc.getStateInformation (state);
        return stream.write (state.getData(), state.getSize());
    };
}

// The history and the clock tempo are likewise read at the time of writing, once the render has
// set them.
Writer historyWriter (TorvoProcessor& proc)
{
    return [&proc] (juce::OutputStream& stream) {
        return torvo::writeHistory (*proc.history, proc.ports.clockOutBpm.load(), stream);
    };
}

// Every output goes to a temporary file first, so a failure leaves no partial files.
bool writeOutputs (const std::vector<Output>& outputs)
{
    std::vector<std::unique_ptr<juce::TemporaryFile>> temps;
    for (const auto& out : outputs)
    {
        auto temp = std::make_unique<juce::TemporaryFile> (out.target);
        bool ok = false;
        {
            // The inner scope closes the stream before the file is moved over its target, which
            // Windows would refuse while it is open.
            juce::FileOutputStream stream (temp->getFile());
            ok = stream.openedOk() && out.write (stream);
            // Flushing first brings out errors from data still in the stream's buffer, for example
            // on a full disk, before the status is read.
            stream.flush();
            ok = ok && stream.getStatus().wasOk();
        }
        if (! ok)
        {
            std::cerr << "torvo-render: cannot write " << out.target.getFullPathName() << '\n';
            return false;
        }
        temps.push_back (std::move (temp));
    }
    for (const auto& temp : temps)
        if (! temp->overwriteTargetFileWithTemporary())
        {
            std::cerr << "torvo-render: cannot replace " << temp->getTargetFile().getFullPathName() << '\n';
            return false;
        }
    return true;
}

int run (const Options& o)
{
    // Declared before the processor, so JUCE is set up first and shut down last.
    const juce::ScopedJuceInitialiser_GUI juceInit;
    TorvoProcessor proc;
    // Listings return before configure, so they show the processor as built and ignore any
    // --program, --state or --set.
    if (o.listParams || o.listPrograms)
    {
        if (o.listParams)
            listParams (proc);
        if (o.listPrograms)
            listPrograms (proc);
        return 0;
    }

    configure (proc, o);
    const auto input = o.midiIn.empty() ? std::vector<Event>() : readMidiIn (o.midiIn, o.sampleRate);

    // Declared before the writers because they capture it by reference; it is still empty at that
    // point.
    Rendered rendered;
    std::vector<Output> outputs;
    if (! o.midiOut.empty())
        outputs.push_back ({ outputFile ("-o", o.midiOut), midiFileWriter (rendered, o) });
    if (! o.eventsOut.empty())
        outputs.push_back ({ outputFile ("--events", o.eventsOut), eventsWriter (rendered) });
    if (! o.stateOut.empty())
        outputs.push_back ({ outputFile ("--state-out", o.stateOut), stateWriter (proc) });
    if (! o.historyOut.empty())
        outputs.push_back ({ outputFile ("--export-history", o.historyOut), historyWriter (proc) });

    // Assigns into the object the writers already refer to. Putting the result in a new variable
    // would make them write an empty render.
    rendered = render (proc, o, input);
    if (! writeOutputs (outputs))
        return kWriteFailed;

    std::cerr << "torvo-render: " << rendered.events.size() << " events, " << rendered.samples << " samples rendered";
    if (rendered.outsideBlock > 0)
        std::cerr << " (" << rendered.outsideBlock << " events outside their block)";
    std::cerr << '\n';
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    try
    {
        // The whole command line is parsed before --help or --version is honoured, so an invalid
        // argument beside them still ends in exit code 2.
        const auto options = parseArgs (argc, argv);
        if (options.help)
        {
            std::cout << kUsage;
            return 0;
        }
        if (options.version)
        {
            std::cout << "torvo-render " << JucePlugin_VersionString << '\n';
            return 0;
        }
        return run (options);
    }
    catch (const UsageError& e)
    {
        std::cerr << "torvo-render: " << e.message << '\n';
        return kBadArguments;
    }
}
