#pragma once

#include "engine/Begrepp.h"
#include "engine/MidiHistory.h"
#include "engine/Motor.h"
#include "engine/Panel.h"
#include "engine/Params.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <climits>

namespace torvo
{
// Where every message goes: the host's buffer and the history ring, together.
struct MidiUt
{
    juce::MidiBuffer& midi;
    MidiHistory& history;
    double ticksPerSample = 0.0;
    double sampleRate = 48000.0;
    int added = 0;

    void send (int offset, int status, int d1, int d2) noexcept;

    // What this block's sends know of the buffer: its size after the last send (-1: unknown)
    // and the latest time in it.
    int storlek = -1;
    int sist = 0;
};

// Cold-start pitch drift of outputs A, B and AB, in volts; C never drifts.
struct Drift
{
    float a = 0.0f, b = 0.0f, ab = 0.0f;
};
// utanA, utanB: that output's drift is not wanted and stays 0, which saves its sines.
Drift kallDrift (const Panel& p, double seconds, bool utanA = false, bool utanB = false);

struct NoteSlot
{
    int note = -1;
    int channel = 1;
    int step = 0;
    int64_t remaining = 0;
    int64_t gate = 0;
    double interval = 0.0;
    double countdown = 0.0;
    int ratchetsLeft = 0;
    int velocity = 0;
    bool sounding = false;
};

struct MidiSettings
{
    int dest[4] { 1, 2, 4, 0 };
    int cc[4] { 1, 74, 71, 16 };
    bool trig[12] {};
    int kanal = 1;
    int root = 48;
    int trigkanal = 10;
    int trignot = 36;
    float navLevel = 1.0f;
    bool navMute = false;
    bool multi = false;
    bool gateC = false;
    int pulseNote = 60;
};

// Slot roles.
enum Slot
{
    slotA = 0,
    slotB = 1,
    slotC = 2,
    slotAB = 3,
    slotTrig = 4,
    slotMulti = 5,
    slotChord = 6
};
constexpr int kSlotAntal = 9;

struct MidiEngine
{
    int deep[kDeepAntal] {};
    int heldNotes[128] {};
    float mod[kModMalAntal] {};
    float moduleState[6] {};
    int mutation[12] {};
    int savedMutation[12] {};
    bool plays[12] { true, true, true, true, true, true, true, true, true, true, true, true };
    uint32_t rng = 1;
    int64_t steps = 0;
    int64_t passes = 0;
    int ratchets = 1;
    int navAction = 0;
    float tempo = 1.0f;
    float variation = 0.0f;
    NoteSlot slots[kSlotAntal];
    bool bendActive[16] {};
    int lastChannel[4] {};
    int portaChannel = 1;
    int lastValue[4] { -1, -1, -1, -1 };
    MidiSettings settings;
    int lastPorta = -1;
    int refreshCounter = 0;
    bool hasStepped = false;
    bool gateWas = false;

    MidiEngine();

    void noteOn (MidiUt& ut, int offset, const Panel& p, int slot, int note, int channel, int step, int velocity,
                 double stepLength, int ratchets, bool isTrigger, int64_t longest);
    void flush (MidiUt& ut, int offset);
    void expansionReset();
    // The block loop calls this once a block, after the motor's refresh.
    void beginBlock();
    // A memory changed the panel within the block: the controllers must look again.
    void panelAndrad() { styrVilar = false; }
    // One sample after the motor's tick; steppedA is what the tick returned.
    // Most samples have nothing to do, and return here.
    void tick (MidiUt& ut, int offset, Motor& motor, const Panel& p, bool steppedA)
    {
        if (steppedA || motor.changedB || motor.changedC || ! tyst())
            work (ut, offset, motor, p, steppedA);
    }
    // How many of the next ticks, at most grans, would only count down the notes, the
    // ratchets and the controller refresh, if the motor's ticks change nothing. With
    // refreshNext, set when the tick after those, still within grans, only refreshes the controllers.
    int tystaTick (const Motor& motor, int grans, bool* refreshNext = nullptr) const;
    // antal such ticks at once; after the motor's own.
    void hoppa (const Motor& motor, int antal);
    // That refresh tick's own work, once hoppa has counted it and the motor has ticked it.
    void refreshControllers (MidiUt& ut, int offset, const Motor& motor, const Panel& p)
    {
        continuous (ut, offset, motor, p, outputSteps (motor, p));
    }
    // No note sounding and no step to follow up: a tick without a motor event does nothing.
    bool tyst() const { return ! hasStepped && inUse == 0; }
    // The note an output plays for voltage u (with its drift) at its step s,
    // after mutation, wear, magnet, pitch modulation and the scale.
    int pitchNote (int s, float u, float drift);
    // The engine's generator, in [0, 1); every chance decision of a pass comes from it.
    float draw();
    // Releases, at offset, notes of steps now switched off and TRIG notes whose flag went off.
    void releaseOffSteps (MidiUt& ut, int offset, const Panel& p);

private:
    bool blockStart = true;
    bool styrVilar = false; // the last controller refresh's inputs stand still
    // The slots' part of tystaTick, kept while only hoppa has counted them down since: each of
    // its bounds then falls by exactly the ticks counted.
    mutable int64_t slotsTyst = 0;
    mutable bool slotsKand = false;
    // Output o sends a controller or a pitch bend.
    bool styr (int o) const { return settings.dest[o] == 2 || settings.dest[o] == 3; }
    uint16_t inUse = 0; // bit k: slot k holds a note
    int portaStep = -1;
    double aLength = 1.0;
    int64_t maxLen = INT64_MAX;

    void measure (const Motor& motor, const Panel& p);
    void work (MidiUt& ut, int offset, Motor& motor, const Panel& p, bool steppedA);
    void freeSlot (int k);
    void stepWorkA (Motor& motor, const Panel& p, int sA, int sB);
    void modulate (const Motor& motor, const Panel& p, int sA, int sB);
    void portamento (MidiUt& ut, int offset, const Panel& p, int sA);
    // The step each output A, B, C, AB reads.
    static std::array<int, 4> outputSteps (const Motor& motor, const Panel& p);
    void gates (MidiUt& ut, int offset, uint32_t moved);
    // A step's velocity: the outputs set to velocity, pitch modulation, the song engine's level.
    int stepVelocity (const Panel& p, const Spanning& u, int sA) const;
    // Ends the notes of the slots whose row moved on: a new step replaces them.
    void releaseMoved (MidiUt& ut, int offset, uint32_t moved);
    __attribute__ ((noinline)) void onStep (MidiUt& ut, int offset, Motor& motor, const Panel& p, bool steppedA,
                                            bool steppedB, bool steppedC, uint32_t moved,
                                            const std::array<int, 4>& stepOf);
    // The notes of every output whose row stepped onto a playing step, output A's with its chord.
    void outputNotes (MidiUt& ut, int offset, const Panel& p, const Spanning& u, const Drift& drift, int velocity,
                      const bool (&rowStepped)[4], const std::array<int, 4>& stepOf);
    void chordNotes (MidiUt& ut, int offset, const Panel& p, int note, int channel, int s, int velocity, int r);
    // The TRIG and MULTI notes of row A's step sA.
    void triggerNotes (MidiUt& ut, int offset, const Panel& p, int sA);
    bool playsAt (const Panel& p, int s) const { return p.on[s] && plays[s]; }
    __attribute__ ((noinline)) void continuous (MidiUt& ut, int offset, const Motor& motor, const Panel& p,
                                                const std::array<int, 4>& stepOf);
    int channelFor (int output, int s) const;
};
} // namespace torvo
