/*
 * Turns the motor's steps, gates and glides into three-byte MIDI messages: notes with re-strikes,
 * portamento, bends and controllers. After beginBlock, work runs tick by tick: it first ends or
 * re-strikes old notes, then does the step with its portamento and new notes, and last refreshes
 * the controller outputs. The notes live in slots, mirrored by the bits of inUse, and a step of
 * row A fills mod, plays and ratchets for whatever is sent until the next one. tystaTick says how
 * many ticks would pass without an event and hoppa then moves the counters that far, so both must
 * agree with the counting in gates and work.
 */
#include "engine/MidiEngine.h"

#include "engine/Expansion.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace torvo
{
// Appends straight to the buffer when it can and falls back to addEvent otherwise. sist is the
// latest offset known and storlek the buffer's size after the last send; if the size still
// matches, nothing else has written in between and sist holds.
void MidiUt::send (int offset, int status, int d1, int d2) noexcept
{
    const auto s = (juce::uint8) status, a = (juce::uint8) d1, b = (juce::uint8) d2;
    const juce::uint8 bytes[3] { s, a, b };
    // A three-byte message no earlier than the latest in the buffer goes at its end, which is
    // where the buffer's own insertion would put it after a search; its layout: time, size, bytes.
    auto& data = midi.data;
    const bool tom = data.isEmpty(), kand = tom || data.size() == storlek;
    // INT_MIN lets an empty buffer take any offset at its end.
    const int senast = tom ? INT_MIN : sist;
    // Statuses 0xC0 to 0xDF carry one data byte and 0xF0 upwards vary in length, so only the kinds
    // that have two data bytes take the short way.
    if (kand && offset >= senast && s >= 0x80 && (s < 0xC0 || (s & 0xF0) == 0xE0))
    {
        const auto tid = (juce::int32) offset;
        const auto langd = (juce::uint16) 3;
        juce::uint8 rad[sizeof (tid) + sizeof (langd) + 3];
        std::memcpy (rad, &tid, sizeof (tid));
        std::memcpy (rad + sizeof (tid), &langd, sizeof (langd));
        std::memcpy (rad + sizeof (tid) + sizeof (langd), bytes, 3);
        data.addArray (&rad[0], (int) sizeof (rad));
        sist = offset;
    }
    else
    {
        midi.addEvent (bytes, 3, offset);
        // An event inserted before the latest one leaves the latest where it was, hence the
        // maximum.
        sist = kand ? std::max (senast, offset) : sist;
    }
    // No buffer has size -1, so once its contents are unknown each send goes through addEvent
    // until the buffer is empty again.
    storlek = kand ? data.size() : -1;
    history.store (avrunda (history.baseTick + offset * ticksPerSample), s, a, b);
    ++added;
}

namespace
{
// Sends the message only; the caller must clear sounding or free the slot. Channels are kept as 1
// to 16 and become 0 to 15 in the status byte.
void noteOff (MidiUt& ut, int offset, const NoteSlot& s)
{
    ut.send (offset, 0x80 + s.channel - 1, s.note, 0);
}
} // namespace

MidiEngine::MidiEngine()
{
    for (int m = 0; m < kDeepAntal; ++m)
        deep[m] = spec (m).def;
}

// Strikes a note at once and leaves its end and its re-strikes to gates. The slot's former note
// must have been released already, since it is overwritten here; onStep does that through
// releaseMoved.
void MidiEngine::noteOn (MidiUt& ut, int offset, const Panel& p, int slot, int note, int channel, int step,
                         int velocity, double stepLength, int ratchetCount, bool isTrigger, int64_t longest)
{
    // A chord tone can pass the top of the range: 120 with 11 added is 131, and is dropped.
    if (note > 127)
        return;
    for (int k = 0; k < kSlotAntal; ++k)
    {
        // Another slot holding the same note on the same channel must end first, or its later
        // note-off would cut the new note short.
        if (slots[k].note == note && slots[k].channel == channel)
        {
            if (slots[k].sounding)
                noteOff (ut, offset, slots[k]);
            freeSlot (k);
        }
    }
    inUse |= (uint16_t) (1u << slot);
    slotsKand = false;
    auto& s = slots[slot];
    s.note = note;
    s.channel = channel;
    s.step = step;
    s.velocity = velocity;
    // A step of 12000 ticks with four strikes spaces them 3000 apart. The floor of one tick keeps
    // the countdown moving forward.
    const double perNote = stepLength / ratchetCount;
    s.interval = std::max (perNote, 1.0);
    s.countdown = s.interval;
    // A trigger lasts 30 ms at most, 1440 samples at 48 kHz. Other notes take a share of the
    // spacing: duty 0.5 without modulation gives 0.495, and the cap of 0.99 keeps a gate from
    // filling the whole spacing.
    const double g = isTrigger ? std::min (perNote, 0.03 * ut.sampleRate)
                               : std::clamp (p.duty * 0.93f + 0.03f + mod[malPulsbredd], 0.01f, 0.99f) * perNote;
    s.gate = std::min (std::max<int64_t> (1, (int64_t) g), longest);
    s.remaining = s.gate;
    // The first strike is sent below, so only the others are left to count.
    s.ratchetsLeft = ratchetCount - 1;
    s.sounding = true;
    ut.send (offset, 0x90 + channel - 1, note, velocity);
}

// The slot, its bit and the cached quiet count must change together: gates and tystaTick walk the
// bits, while flush and releaseMoved look at the note.
void MidiEngine::freeSlot (int k)
{
    slots[k] = NoteSlot {};
    inUse &= (uint16_t) ~(1u << k);
    slotsKand = false;
}

// Releases everything and forgets what was sent, so that the next step starts from a known state.
// Clearing hasStepped keeps work from sending anything more until a row moves.
void MidiEngine::flush (MidiUt& ut, int offset)
{
    for (int k = 0; k < kSlotAntal; ++k)
    {
        if (slots[k].note < 0)
            continue;
        if (slots[k].sounding)
            noteOff (ut, offset, slots[k]);
        freeSlot (k);
    }
    for (int ch = 0; ch < 16; ++ch)
    {
        if (! bendActive[ch])
            continue;
        // The centre of the bend is 8192, which splits into low bits 0 and high bits 0x40.
        ut.send (offset, 0xE0 + ch, 0x00, 0x40);
        bendActive[ch] = false;
    }
    if (lastPorta > 0)
        ut.send (offset, 0xB0 + portaChannel - 1, 65, 0);
    hasStepped = gateWas = false;
    lastPorta = -1;
    // -1 lies outside the values sent, so the next refresh sends each controller output again even
    // if its value is unchanged.
    std::fill (std::begin (lastValue), std::end (lastValue), -1);
}

// Returns to the first pass with the generator at its seed, so the same settings and inputs draw
// the same chances again. Sounding notes are not touched; flush sees to those.
void MidiEngine::expansionReset()
{
    steps = passes = 0;
    ratchets = 1;
    tempo = 1.0f;
    rng = (uint32_t) deep[djup::fro];
    std::fill (std::begin (mod), std::end (mod), 0.0f);
    std::fill (std::begin (moduleState), std::end (moduleState), 0.0f);
    std::fill (std::begin (mutation), std::end (mutation), 0);
    std::fill (std::begin (savedMutation), std::end (savedMutation), 0);
    std::fill (std::begin (plays), std::end (plays), true);
}

// A slow wander and a small fast one, both fading by e for every 30 of t, scaled by p.kall. With
// p.kall at 1 and t at 0, d.a is about 0.25 * (1 + 0.4 * sin 1) = 0.33. utanA and utanB skip the
// sines of a row the caller does not read; a caller that reads d.ab must skip neither, since it is
// summed from both.
Drift kallDrift (const Panel& p, double t, bool utanA, bool utanB)
{
    Drift d;
    if (p.kall <= 0.0f || (utanA && utanB))
        return d;
    const double e = std::exp (-t / 30.0);
    const double k = p.kall;
    if (! utanA)
        d.a = (float) (k
                       * (0.25 * e * (1.0 + 0.6 * std::sin (0.23 * t) + 0.4 * std::sin (0.071 * t + 1.0))
                          + 0.015 * e * (0.5 * std::sin (1.9 * t) + 0.5 * std::sin (0.61 * t))));
    if (! utanB)
        d.b = (float) (k
                       * (0.25 * e * (1.0 + 0.6 * std::sin (0.23 * t + 1.37) + 0.4 * std::sin (0.071 * t + 3.74))
                          + 0.015 * e * (0.5 * std::sin (1.9 * t + 1.37) + 0.5 * std::sin (0.61 * t + 4.247))));
    d.ab = d.a + d.b * fineFactor (p);
    return d;
}

// A xorshift step, of which the upper 24 bits are used: they fit a float exactly, so the result is
// at least 0 and below 1. Each call moves the state, so adding, removing or reordering draws
// changes everything drawn after them from the same seed.
float MidiEngine::draw()
{
    rng ^= rng << 13;
    rng ^= rng >> 17;
    rng ^= rng << 5;
    return (float) (rng >> 8) * 0x1p-24f;
}

// Applies the pitch changes in order as fractions of a semitone and rounds only at the end, before
// the scale. The random part grows with the passes up to the 60th: a setting of 100 then gives up
// to 3 semitones either way.
int MidiEngine::pitchNote (int s, float u, float drift)
{
    const int root = settings.root;
    float note = (float) (tonFranSpanning (root, u, drift) + mutation[s]);
    if (deep[djup::slitage] != 0)
        note += (float) deep[djup::slitage] * (draw() - 0.5f) * std::min ((float) passes * 0.1f, 6.0f) / 100.0f;
    if (deep[djup::magnetism] != 0)
    {
        // Pulls towards the nearest octave of the root. With root 60, note 65 and a setting of 50,
        // nearest is 60 and the note moves 2.5 down to 62.5.
        const float nearest = (float) root + 12.0f * std::round ((note - (float) root) / 12.0f);
        note += (float) deep[djup::magnetism] * (nearest - note) / 100.0f;
    }
    note += mod[malTon] * 12.0f;
    return Expansion::quantize ((int) std::lroundf (note), deep, heldNotes);
}

// The step's own channel goes before the output's, and that before the common one; 0 means not
// set.
int MidiEngine::channelFor (int output, int s) const
{
    if (deep[djup::stegKanal[s]] != 0)
        return deep[djup::stegKanal[s]];
    if (deep[djup::utKanal[output]] != 0)
        return deep[djup::utKanal[output]];
    return settings.kanal;
}

// Works mod out afresh for the step about to play, so steps must not have been counted up yet. The
// modules run in order and a later one adds to what an earlier one sent to the same target.
void MidiEngine::modulate (const Motor& motor, const Panel& p, int sA, int sB)
{
    std::fill (std::begin (mod), std::end (mod), 0.0f);
    float source[11];
    const float a = std::clamp (p.a[sA] + motor.creepA[sA], 0.0f, 1.0f);
    const float b = std::clamp (p.b[sB] + motor.creepB[sB], 0.0f, 1.0f);
    auto lfo = [this] (int length) {
        // With length 8, step 2 is a quarter of the way round and gives 1.0; length 1 stays at
        // 0.5.
        const int L = std::max (length, 1);
        return 0.5f + 0.5f * std::sin (6.2831853f * (float) (steps % L) / (float) L);
    };
    source[0] = 0.0f;
    source[1] = a;
    source[2] = b;
    source[3] = std::clamp (motor.outC / 5.0f, 0.0f, 1.0f);
    source[4] = (a + b) * 0.5f;
    source[5] = lfo (deep[djup::lfo1Steg]);
    source[6] = lfo (deep[djup::lfo2Steg]);
    // Drawn whether or not a module listens, so patching this source in or out does not shift the
    // later draws.
    source[7] = draw();
    source[8] = motor.gateLeft > 0 ? 1.0f : 0.0f;
    source[9] = (float) (steps % 2);
    source[10] = (float) (steps % 12) / 11.0f;
    for (int j = 0; j < 6; ++j)
    {
        const auto m = djup::modul (j);
        const int in1 = std::clamp (deep[m.in1], 0, 10), in2 = std::clamp (deep[m.in2], 0, 10);
        const int out = std::clamp (deep[m.ut], 0, kModMalAntal - 1);
        if (out == malAv || in1 == 0)
            continue;
        const float value = Expansion::module (deep[m.typ], out, source[in1], source[in2], steps, moduleState[j],
                                               [this] { return draw(); });
        // The sum is held to -1..1 after each module, so order matters: 0.8 plus 0.5 stops at 1.0,
        // and -0.3 after that gives 0.7.
        mod[out] = std::clamp (mod[out] + (float) deep[m.djup] * value / 100.0f, -1.0f, 1.0f);
    }
}

// Does the chance and modulation of one step of row A. Mutation comes before the notes read it,
// modulate before the chances, strikes and tempo that use mod, and the count of steps goes up last
// because everything above it means the current step.
void MidiEngine::stepWorkA (Motor& motor, const Panel& p, int sA, int sB)
{
    const int64_t L = loopLength (p.mode, p.reset);
    // With a loop of 8, step 17 lies in pass 2; only steps 0, 8, 16 and so on enter the branch
    // below.
    passes = steps / L;
    if (steps % L == 0)
    {
        // A percentage: the row goes back to what it was before the last pass start that changed
        // it, instead of mutating further.
        const bool recalled = deep[djup::minnesfel] != 0 && (float) deep[djup::minnesfel] > draw() * 100.0f;
        if (recalled)
            std::copy (std::begin (savedMutation), std::end (savedMutation), std::begin (mutation));
        else
        {
            std::copy (std::begin (mutation), std::end (mutation), std::begin (savedMutation));
            for (int i = 0; i < 12; ++i)
            {
                if (deep[djup::sparr[i]] != 0)
                    continue;
                // Each unlocked step moves two semitones up or down, within an octave of its own
                // pitch.
                if ((float) deep[djup::mutation] + variation > draw() * 100.0f)
                    mutation[i] = std::clamp (mutation[i] + (draw() >= 0.5f ? 2 : -2), -12, 12);
            }
        }
        // A setting of 4 clears the row at passes 4, 8 and 12. Pass 0 would divide evenly too and
        // is left out. savedMutation stays, so a later recall can bring the old row back.
        if (deep[djup::aterfodelse] != 0 && passes > 0 && passes % deep[djup::aterfodelse] == 0)
            std::fill (std::begin (mutation), std::end (mutation), 0);
    }

    modulate (motor, p, sA, sB);
    const float r1 = draw();
    const float r2 = draw();

    for (int i = 0; i < 12; ++i)
    {
        const int everyN = std::max (deep[djup::vartVarv[i]], 1);
        const float chance = std::clamp ((float) deep[djup::chans[i]] + mod[malChans] * 100.0f, 0.0f, 100.0f);
        // With everyN at 3 a step may play in passes 2, 5 and 8, counted from 0. A chance of 100
        // always plays, as draw stays below 1, and a chance of 0 never does.
        plays[i] = (passes + 1) % everyN == 0 && draw() * 100.0f < chance;
    }
    const float contact = (float) deep[djup::glapp];
    // One draw decides both faults: with contact at 20, r2 below 0.05 silences the step and r2
    // from there to 0.1 adds a strike instead, further down.
    if (contact * 0.5f > r2 * 200.0f || (navAction == 2 && steps % 4 != 0))
        std::fill (std::begin (plays), std::end (plays), false);

    const int r = (int) std::lroundf (mod[malStuds] * 7.0f) + (contact > r2 * 200.0f ? 1 : 0) + (navAction == 4 ? 1 : 0)
                  + deep[djup::studs[sA]];
    // Brings the sum into 1 to 8, whatever the modulation took away or added.
    ratchets = std::min (r, 8) < 2 ? 1 : std::min (r, 8);

    double factor = 1.0;
    // At a setting of 100 a quarter of the steps change speed, half of them to half tempo and half
    // to double.
    if ((float) deep[djup::torvbrott] > r1 * 400.0f)
        factor = draw() < 0.5f ? 0.5 : 2.0;
    if (deep[djup::svanghjul] != 0 && steps == 0)
        tempo = 0.25f;
    // Modulation of 1 makes the tempo four times as fast, and -1 a quarter.
    const double target = std::exp2 (2.0 * mod[malKlocka]) * factor * (navAction == 5 ? 0.5 : 1.0);
    // At 0 the tempo jumps to the target; at 100 it goes a twentieth of the way each step, so from
    // 0.25 towards 1 the first step reaches 0.2875.
    tempo = (float) (tempo + (target - tempo) * (1.0 - 0.0095 * deep[djup::svanghjul]));

    ++steps;
    motor.tempoFactor = tempo;
    motor.refresh (p);
}

// Sends controller 5, the glide time, and 65, its switch, when the value or the channel changes.
// Row A decides if it plays notes, otherwise row B.
void MidiEngine::portamento (MidiUt& ut, int offset, const Panel& p, int sA)
{
    const bool tonA = settings.dest[utA] == 1, tonB = settings.dest[utB] == 1;
    const int value = glideVarde (tonA ? p.portA : tonB ? p.portB : 0.0f);
    int channel = deep[djup::stegKanal[sA]];
    if (channel == 0)
        channel = tonA ? deep[djup::utKanal[utA]] : deep[djup::utKanal[utB]];
    if (channel == 0)
        channel = settings.kanal;
    const bool playsNotes = tonA || tonB;
    bool sendIt = false;
    if (channel != portaChannel)
    {
        // Without this the channel being left would go on gliding.
        if (lastPorta > 0)
            ut.send (offset, 0xB0 + portaChannel - 1, 65, 0);
        portaChannel = channel;
        lastPorta = -1;
        sendIt = playsNotes;
    }
    else
        sendIt = value != lastPorta && (lastPorta > 0 || playsNotes);
    if (sendIt)
    {
        lastPorta = value;
        ut.send (offset, 0xB0 + channel - 1, 5, value);
        ut.send (offset, 0xB0 + channel - 1, 65, value > 0 ? 127 : 0);
    }
}

// Brings each controller output up to date. Comparing the finished value and not the voltage lets
// a slow glide send only when its number moves.
void MidiEngine::continuous (MidiUt& ut, int offset, const Motor& motor, const Panel& p,
                             const std::array<int, 4>& stepOf)
{
    // Only the controller outputs read the glides and the drift here; C does neither.
    const bool lasA = styr (utA) || styr (utAB), lasB = styr (utB) || styr (utAB);
    const auto drift = kallDrift (p, motor.elapsed, ! lasA, ! lasB);
    // Until the next step the same inputs give the same values, and so send nothing.
    styrVilar = (! lasA || std::equal_to<float>() (motor.glideA, motor.outA))
                && (! lasB || std::equal_to<float>() (motor.glideB, motor.outB))
                && (p.kall <= 0.0f || (! lasA && ! lasB));
    Spanning v;
    v.a = motor.glideA + drift.a;
    v.b = motor.glideB + drift.b;
    v.c = motor.outC;
    v.ab = v.a + v.b * fineFactor (p);
    const float modCc[4] = { mod[malCcA], mod[malCcB], 0.0f, 0.0f };
    for (int o = 0; o < 4; ++o)
    {
        const int dest = settings.dest[o];
        if (! styr (o))
            continue;
        const int channel = channelFor (o, stepOf[(size_t) o]);
        const int format = deep[djup::ccFormat[o]];
        const float x = ccNormal (p, (Utgang) o, v, modCc[o], settings.gateC && motor.gateLeft == 0);
        // Bends and both paired formats carry 14 bits, the plain controller 7.
        const int value = ccVarde (x, dest == 3 || format != 0);
        if (value == lastValue[o] && channel - 1 == lastChannel[o])
            continue;
        lastValue[o] = value;
        lastChannel[o] = channel - 1;
        const int cc = 0xB0 + channel - 1;
        if (dest == 3)
        {
            ut.send (offset, 0xE0 + channel - 1, value & 0x7F, value >> 7);
            // flush centres only the channels marked here or in outputNotes.
            bendActive[channel - 1] = true;
            continue;
        }
        if (format == 0)
            ut.send (offset, cc, settings.cc[o], value);
        else if (format == 1)
        {
            // The first 32 controllers have their low halves 32 higher, so 74 becomes 10 with its
            // low bits on 42.
            const int n = settings.cc[o] % 32;
            ut.send (offset, cc, n, value >> 7);
            ut.send (offset, cc, n + 32, value & 0x7F);
        }
        else
        {
            // The parameter must be selected through 99 and 98 before 6 and 38 set its value.
            // Number 300 is sent as 2 and 44.
            const int number = deep[djup::nrpn[o]];
            ut.send (offset, cc, 99, number >> 7);
            ut.send (offset, cc, 98, number & 0x7F);
            ut.send (offset, cc, 6, value >> 7);
            ut.send (offset, cc, 38, value & 0x7F);
        }
        if (deep[djup::extraCc[o]] >= 0)
            ut.send (offset, cc, deep[djup::extraCc[o]], (int) std::lroundf (x * 127.0f));
    }
}

// Gives each output its column, 0 to 11. Step 17 of a row in series is column 5, and a gear
// position of -1 wraps to 11. B without a gear, or in series, follows A, as AB does.
std::array<int, 4> MidiEngine::outputSteps (const Motor& motor, const Panel& p)
{
    // Positions are nearly always within a row already, and then need no division.
    auto steg = [] (int32_t pos) { return (uint32_t) pos < 12u ? pos : ((pos % 12) + 12) % 12; };
    const int sA = (uint32_t) motor.step < 12u ? motor.step : motor.step % 12;
    const int sB = (enRad (p.mode) || p.vaxelB == 0) ? sA : steg (motor.gearPosB);
    const int sC = p.vaxelC != 0 ? steg (motor.gearPosC) : sA;
    return { sA, sB, sC, sA };
}

void MidiEngine::beginBlock()
{
    blockStart = true;
    slotsKand = false;
    panelAndrad(); // and the settings may have changed too
}

// The length in ticks of a step of A after its trigger delay: an increment of 0.0001 and a delay
// of 0.1 give 9000. maxNot is a percentage of that, so 50 holds notes to 4500; INT64_MAX stands
// for no limit. It has to run again whenever the increment changes.
void MidiEngine::measure (const Motor& motor, const Panel& p)
{
    aLength = (1.0 - motor.triggerDelay) / motor.increment;
    const int maxNot = deep[djup::maxNot];
    maxLen = (p.dawGrid && maxNot != 0) ? std::max<int64_t> (1, (int64_t) (maxNot * aLength / 100.0)) : INT64_MAX;
}

// One tick, after the motor has moved. gates goes first so that old notes end before the step
// strikes new ones.
void MidiEngine::work (MidiUt& ut, int offset, Motor& motor, const Panel& p, bool steppedA)
{
    slotsKand = false; // the gates and the steps count and change the slots
    const bool steppedB = motor.changedB, steppedC = motor.changedC;
    const bool stepped = steppedA || steppedB || steppedC;
    // The step lengths only change where the motor refreshes: at steps and block starts.
    const bool newLengths = stepped || blockStart;
    if (newLengths)
        measure (motor, p);
    // Portamento's inputs only change with the block, the step or the step's channel.
    const bool checkPorta = newLengths || motor.step != portaStep;
    blockStart = false;

    // Slots whose row moved: A moves 0, 3, 4..8; B moves 1 and 3; C moves 2.
    const uint32_t moved = (steppedA ? 0x1F9u : 0u) | (steppedB ? 0x00Au : 0u) | (steppedC ? 0x004u : 0u);
    if (inUse != 0)
        gates (ut, offset, moved);

    if (! stepped && ! hasStepped)
        return;
    // A block start or a changed step without a moved row still calls onStep, which then only
    // looks at portamento.
    const bool callStep = stepped || checkPorta;
    const bool gateNow = motor.gateLeft > 0;
    const bool edge = settings.gateC && gateNow != gateWas;
    gateWas = gateNow;
    // The controllers are refreshed every 64th tick, and at once on a step or a gate edge, which
    // also starts the count over.
    const bool refreshNow = refreshCounter >= 63 || stepped || edge;
    refreshCounter = refreshNow ? 0 : refreshCounter + 1;
    if (! callStep && ! refreshNow)
        return;
    // The step work changes the tempo, never a row's step, so one reading serves both.
    const auto stepOf = outputSteps (motor, p);
    if (callStep)
    {
        onStep (ut, offset, motor, p, steppedA, steppedB, steppedC, moved, stepOf);
        styrVilar = false; // a row's step, and with it a channel, may have moved
    }
    if (refreshNow)
        continuous (ut, offset, motor, p, stepOf);
}

// How many of the next grans ticks work would let pass without doing anything that matters. It may
// answer too low but must not answer too high, or hoppa would skip an event. refreshNext is only
// ever set to true, so the caller clears it.
int MidiEngine::tystaTick (const Motor& motor, int grans, bool* refreshNext) const
{
    if (tyst())
        return grans;
    if (blockStart)
        return 0;
    if (! slotsKand)
    {
        int64_t t = INT64_MAX;
        for (uint32_t used = inUse; used != 0; used &= used - 1)
        {
            const auto& s = slots[__builtin_ctz (used)];
            if (s.sounding)
            {
                // gates ends a note that has 1 remaining, so 5 remaining leaves 4 quiet ticks.
                t = std::min (t, s.remaining - 1);
                // With a limit of 10 and 3 ticks played, the seventh tick from now ends the note,
                // which leaves 6.
                if (maxLen != INT64_MAX)
                    t = std::min (t, maxLen - (s.gate - s.remaining) - 1);
            }
            // Counting down by whole numbers from two or more is exact; the last counts go one by one.
            if (s.ratchetsLeft > 0)
                t = std::min (t, s.countdown >= 2.0 ? (int64_t) std::min (s.countdown, 1e9) - 2 : 0);
        }
        // Kept between calls: hoppa counts it down, and a change to the slots clears slotsKand.
        slotsTyst = t;
        slotsKand = true;
    }
    int64_t tyst = std::min<int64_t> (grans, slotsTyst);
    if (hasStepped)
    {
        if (motor.step != portaStep)
            return 0;
        // With the gate sent as a controller, its edges are events.
        const int64_t g = motor.gateLeft;
        // An open gate with 5 left allows 4 quiet ticks, so that work itself sees the closing
        // edge.
        if (settings.gateC && gateWas)
            tyst = std::min<int64_t> (tyst, g > 0 ? g - 1 : 0);
        else if (settings.gateC && g >= 2)
            return 0;
        if (! styrVilar && (styr (utA) || styr (utB) || styr (utC) || styr (utAB)))
        {
            // Before every other event the refresh tick does nothing else.
            const int64_t fore = 63 - refreshCounter;
            if (refreshNext != nullptr && fore < tyst)
                *refreshNext = true;
            tyst = std::min<int64_t> (tyst, fore);
        }
    }
    return (int) std::max<int64_t> (tyst, 0);
}

// Does the counting of antal quiet calls of work at once. antal must not exceed what tystaTick
// gave, and the motor must already have moved, since gateWas is read from where it ends up.
void MidiEngine::hoppa (const Motor& motor, int antal)
{
    if (tyst())
        return;
    slotsTyst -= antal; // unless slotsKand, worked out afresh before it is read
    for (uint32_t used = inUse; used != 0; used &= used - 1)
    {
        auto& s = slots[__builtin_ctz (used)];
        if (s.sounding)
            s.remaining -= antal;
        if (s.ratchetsLeft > 0)
            s.countdown -= antal;
    }
    if (! hasStepped)
        return;
    gateWas = motor.gateLeft > 0;
    // The count runs 0 to 63, so four ticks on from 60 it is back at 0.
    refreshCounter = (refreshCounter + antal) % 64;
}

// Counts each used slot down one tick. The loop walks a copy of the mask, so freeing a slot on the
// way does not disturb it.
void MidiEngine::gates (MidiUt& ut, int offset, uint32_t moved)
{
    for (uint32_t used = inUse; used != 0; used &= used - 1)
    {
        const int k = __builtin_ctz (used);
        auto& s = slots[k];
        if (s.sounding)
        {
            const bool ends = s.remaining < 2;
            --s.remaining;
            if (ends || s.gate - s.remaining >= maxLen)
            {
                noteOff (ut, offset, s);
                s.sounding = false;
                // A slot with strikes left stays in use while silent, so its countdown goes on.
                if (s.ratchetsLeft == 0)
                {
                    freeSlot (k);
                    continue;
                }
            }
        }
        // A slot whose row has just moved is about to be released by onStep, so a last strike here
        // would only be cut off.
        if ((moved & (1u << k)) == 0 && s.ratchetsLeft > 0)
        {
            s.countdown -= 1.0;
            if (s.countdown <= 1e-8)
            {
                if (s.sounding)
                    noteOff (ut, offset, s);
                ut.send (offset, 0x90 + s.channel - 1, s.note, s.velocity);
                --s.ratchetsLeft;
                // Adding the interval instead of setting it carries the fraction over: an interval
                // of 2.5 strikes on ticks 3, 5 and 8.
                s.countdown += s.interval;
                s.remaining = s.gate;
                s.sounding = true;
            }
        }
    }
}

// If several outputs are sent to velocity the last one decides, and with none it is 100. The build
// rises from half at the first column to full at the twelfth. The floor is 1 because a note-on
// with velocity 0 means note-off.
int MidiEngine::stepVelocity (const Panel& p, const Spanning& u, int sA) const
{
    int velocity = 100;
    for (int o = 0; o < 4; ++o)
        if (settings.dest[o] == 4)
            velocity = velocityFranSpanning (p, (Utgang) o, u);
    const float build = navAction == 3 ? 0.5f + 0.5f * (float) sA / 11.0f : 1.0f;
    const float scaled = ((float) velocity + mod[malAnslag] * 100.0f) * settings.navLevel * build;
    return std::clamp ((int) std::lroundf (scaled), 1, 127);
}

// Also frees slots that are silent between strikes, so a row's old re-strikes do not run on into
// its new step.
void MidiEngine::releaseMoved (MidiUt& ut, int offset, uint32_t moved)
{
    for (int k = 0; k < kSlotAntal; ++k)
    {
        if ((moved & (1u << k)) == 0 || slots[k].note < 0)
            continue;
        if (slots[k].sounding)
            noteOff (ut, offset, slots[k]);
        freeSlot (k);
    }
}

// The order matters: the step work sets the modulation, strikes and tempo that the rest reads, the
// glide is set before the notes it applies to, and old notes end before new ones start.
void MidiEngine::onStep (MidiUt& ut, int offset, Motor& motor, const Panel& p, bool steppedA, bool steppedB,
                         bool steppedC, uint32_t moved, const std::array<int, 4>& stepOf)
{
    const bool stepped = moved != 0;
    const int sA = stepOf[utA], sB = stepOf[utB];
    if (stepped)
        hasStepped = true;
    if (steppedA)
    {
        stepWorkA (motor, p, sA, sB);
        // The step work may have changed the tempo, and the notes below take their lengths from
        // here.
        measure (motor, p);
    }

    portaStep = motor.step;
    portamento (ut, offset, p, sA);

    if (stepped)
    {
        const auto u = stegSpanning (p, motor.step, sB, motor.outC, motor.creepA, motor.creepB);
        // Only the notes read the drift: A's and B's for their own rows, AB's for either.
        const bool noterAB = settings.dest[utAB] == 1 && (steppedA || steppedB);
        const bool lasA = (settings.dest[utA] == 1 && steppedA) || noterAB;
        const bool lasB = (settings.dest[utB] == 1 && steppedB) || noterAB;
        const auto drift = kallDrift (p, motor.elapsed, ! lasA, ! lasB);
        const int velocity = stepVelocity (p, u, sA);
        releaseMoved (ut, offset, moved);
        const bool rowStepped[4] = { steppedA, steppedB, steppedC, steppedA || steppedB };
        outputNotes (ut, offset, p, u, drift, velocity, rowStepped, stepOf);
        if (steppedA && playsAt (p, sA))
            triggerNotes (ut, offset, p, sA);
    }
}

void MidiEngine::outputNotes (MidiUt& ut, int offset, const Panel& p, const Spanning& u, const Drift& drift,
                              int velocity, const bool (&rowStepped)[4], const std::array<int, 4>& stepOf)
{
    const int sA = stepOf[utA];
    // A gear divides the length: a ratio of 2 gives notes half as long as A's step.
    const double lengthB = enRad (p.mode) ? aLength : aLength / kVaxel[std::clamp (p.vaxelB, 0, 8)];
    const double lengthC = aLength / kVaxel[std::clamp (p.vaxelC, 0, 8)];
    const double lengths[4] = { aLength, lengthB, lengthC, aLength };
    const float volts[4] = { u.a, u.b, u.c, u.ab };
    const float drifts[4] = { drift.a, drift.b, 0.0f, drift.ab };
    for (int o = 0; o < 4; ++o)
    {
        const int s = stepOf[(size_t) o];
        if (! rowStepped[o] || ! playsAt (p, s) || settings.dest[o] != 1)
            continue;
        const int note = pitchNote (s, volts[o], drifts[o]);
        const int channel = channelFor (o, s);
        if (deep[djup::mikrotoner] != 0)
        {
            // 40.96 units per cent puts 200 cents at the full bend of 8192. 50 cents becomes 2048,
            // sent as 0 and 80. The low bits need no offset, as 8192 is a multiple of 128. The
            // bend goes before the note so that it starts in tune.
            const int bend = (int) std::lround (deep[djup::cent[note % 12]] * 40.96);
            ut.send (offset, 0xE0 + channel - 1, bend & 0x7F, (bend + 8192) >> 7);
            bendActive[channel - 1] = true;
        }
        // Outputs on A's column share its modulated count; one standing elsewhere uses that step's
        // own setting.
        const int r = s == sA ? ratchets : std::clamp (deep[djup::studs[s]], 1, 8);
        noteOn (ut, offset, p, o, note, channel, s, velocity, lengths[o], r, false, maxLen);
        if (o == utA)
            chordNotes (ut, offset, p, note, channel, s, velocity, r);
    }
}

// Adds fixed intervals above A's finished note, without passing them through the scale again. Row
// 5 on note 60 adds 64, 67 and 71; a 0 in the table means no tone.
void MidiEngine::chordNotes (MidiUt& ut, int offset, const Panel& p, int note, int channel, int s, int velocity, int r)
{
    static const int kChord[7][3] = { { 0, 0, 0 },  { 7, 0, 0 },  { 3, 7, 0 }, { 4, 7, 0 },
                                      { 3, 7, 10 }, { 4, 7, 11 }, { 5, 7, 0 } };
    const int chord = deep[djup::ackordA];
    if (chord <= 0 || chord > 6)
        return;
    for (int c = 0; c < 3; ++c)
        if (kChord[chord][c] > 0)
            noteOn (ut, offset, p, slotChord + c, note + kChord[chord][c], channel, s, velocity, aLength, r, false,
                    maxLen);
}

// The first note differs per step, counting up from trignot, and has the short trigger gate; the
// second is the same on each step and follows the duty.
void MidiEngine::triggerNotes (MidiUt& ut, int offset, const Panel& p, int sA)
{
    if (settings.trig[sA])
        noteOn (ut, offset, p, slotTrig, settings.trignot + sA, settings.trigkanal, sA, 110, aLength, ratchets, true,
                maxLen);
    if (settings.multi)
        noteOn (ut, offset, p, slotMulti, settings.pulseNote, settings.trigkanal, sA, 110, aLength, ratchets, false,
                maxLen);
}

// Ends notes that are sounding on steps now switched off on the panel. The trigger slot also ends
// when only its step's trigger is off.
void MidiEngine::releaseOffSteps (MidiUt& ut, int offset, const Panel& p)
{
    if (inUse == 0)
        return;
    for (int k = 0; k < kSlotAntal; ++k)
    {
        auto& s = slots[k];
        if (s.note < 0 || ! s.sounding)
            continue;
        const int st = ((s.step % 12) + 12) % 12;
        const bool trigOff = k == slotTrig && ! settings.trig[st];
        if (! p.on[st] || trigOff)
        {
            noteOff (ut, offset, s);
            freeSlot (k);
        }
    }
}
} // namespace torvo
