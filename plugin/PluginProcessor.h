#pragma once

#include "engine/MidiEngine.h"
#include "engine/MidiHistory.h"
#include "engine/Motor.h"
#include "engine/Panel.h"
#include "engine/Params.h"
#include "engine/Performance.h"
#include "family/Nav.h"
#include "plugin/Lage.h"
#include "ports/TorvoPorts.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>

struct NoteEvent
{
    int sampleOffset;
    int note; // note-on: the note; note-off: -1 - note
};

class TorvoProcessor : public juce::AudioProcessor, private juce::Timer
{
public:
    // Message thread unless marked: construction, the host's queries, programs and state.
    TorvoProcessor();
    ~TorvoProcessor() override;

    const juce::String getName() const override { return "TORVO"; }
    void prepareToPlay (double sampleRate, int blockSize) override;
    void releaseResources() override;
    // Audio thread (plugin/BlockLoop.cpp).
    void processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    // Audio thread. A bypassed sequencer plays nothing: sounding notes are released.
    void processBlockBypassed (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& dest) override;
    void setStateInformation (const void* data, int size) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void applyPreset (int index);
    // The XML of a saved state block, or null when the bytes are not one.
    static std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int size);
    // Rolls new values into a row: 0 A, 1 B, 2 C, 3 drag, 4 all, 5 step lengths.
    void slumpa (int target);
    // One host gesture on a parameter, in plain units; unknown IDs are skipped.
    void skrivParam (juce::StringRef id, float plain);

private:
    // Built or torn down on another thread, the processor holds the message thread between
    // messages meanwhile: the parameter tree's timer and ours must not run on a half object.
    // First of the members, so that it is let go last.
    std::optional<juce::MessageManagerLock> stilla;
    static bool annanTrad();

public:
    juce::AudioProcessorValueTreeState parameters;
    std::atomic<int> currentProgram { -1 };

    // Any thread: the pattern memories, each handed over under its own sequence counter, and
    // the one in play as the display shows it.
    torvo::MemorySlot& minne (int slot) { return performance.memory[slot]; }
    std::atomic<int>& visatMinne() { return performance.shownMemory; }

    // What the editor and the message thread ask of the audio thread: set with a store,
    // taken once with an exchange at the top of a block.
    struct Begaran
    {
        std::atomic<bool> panik { false };
        // The position starts over: a new program or state, a new preparation.
        std::atomic<bool> omstart { false };
        std::atomic<bool> nollstall { false }, startStopp { false }, steg { false }, hem { false };
    };
    Begaran begaran;

    // What the audio thread publishes at the end of each block, for the display.
    struct Visning
    {
        std::atomic<int> stegA { -1 }, stegB { 0 }, stegC { 0 };
        std::atomic<bool> gar { false }, grind { false };
    };
    Visning visning;

    // MIDI learn: the editor names a parameter, the next controller in is mapped to it, and
    // the values that arrive wait here for the housekeeping timer.
    struct Inlarning
    {
        std::atomic<int> mal { -1 };
        std::atomic<int> senasteCc { -1 };
        std::array<std::atomic<int>, 128> karta;
        std::array<std::atomic<int>, 128> varde;
    };
    Inlarning inlarning;

    // Notes recorded into a row, each waiting for the timer to write it as a knob value.
    struct Inspelning
    {
        std::atomic<int> raknare { 0 };
        std::array<std::atomic<int>, 36> noter;
    };
    Inspelning inspelning;

    // Written by the audio thread, read by the export as it goes.
    std::unique_ptr<torvo::MidiHistory> history;
    // The clock ports' threads meet the audio thread through the atomics in here.
    TorvoPorts ports;
    // Odd while a program or state is being written: a block that sees it keeps its last panel.
    std::atomic<int> presetSeq { 0 };
    // Set by every parameter change and cleared once a program or a whole state is loaded or
    // saved: until then the panel shows the program as changed.
    std::atomic<bool> andrad { false };

    // Where the song-engine file is looked for, below the user's application data.
    juce::File navFile;

    // Message thread: the 20 ms housekeeping: clock ports, learned controllers, recorded notes.
    void timerCallback() override;

private:
    // The tests' view of the audio-thread state between blocks (tests/titthal.h).
    friend struct Titthal;

    struct HostPosition
    {
        bool has = false;
        bool playing = false;
        bool ppqValid = false;
        double ppq = 0.0;
    };

    // What one block learnt from the host and the requests, and what it decided.
    struct Beslut
    {
        HostPosition pos;
        double ppq = 0.0;
        int mode = 0;
        bool clockIn = false;
        int clockCommand = 0;
        bool keyOn = false, stegOn = false, heldOn = false;
        bool followDaw = false, jump = false, reset = false, restart = false, startStop = false;
        bool started = false, stopped = false;
        bool positionReset = false, memoryChanged = false;
        bool mute = false;
    };

    // Audio thread: one block's phases, in the order processBlock runs them.
    bool takeParameters();
    void readHost (Beslut& b, int n);
    void readMidiIn (Beslut& b, const juce::MidiBuffer& midi, int n);
    // What a restart is judged by in the panel of the block before.
    struct Fore
    {
        int mode;
        bool dawGrid;
        float speed;
    };
    void decideRestarts (Beslut& b, const Fore& kept);
    void renderPerformance (Beslut& b);
    void prepareMotor (const Beslut& b, int n);
    void midiSettings (Beslut& b, torvo::MidiUt& ut, int n);
    void sampleLoop (const Beslut& b, torvo::MidiUt& ut, int n);
    void publish (const Beslut& b);

    // Audio thread; fillSettings also once at construction.
    HostPosition readPosition (int n);
    void takeReserve (juce::MidiBuffer& midi);
    void panic (juce::MidiBuffer& midi, torvo::MidiUt& ut);
    void readIncoming (const juce::MidiBuffer& midi, int n, int recordRow, bool heldOn, bool keyOn, bool stegOn);
    void fillSettings (torvo::MidiSettings& s, int deep180) const;

    // Set after every parameter change: the processor's listeners hear of it after the
    // parameter tree has stored the raw value, so a block that takes the flag reads the new one.
    std::atomic<bool> nyaVarden { true };

    // Only flags: hosts may report their own changes from the audio thread.
    struct Andring : juce::AudioProcessorListener
    {
        std::atomic<bool>& flagga;
        std::atomic<bool>& lasIgen;
        Andring (std::atomic<bool>& f, std::atomic<bool>& l) : flagga (f), lasIgen (l) {}
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
        {
            flagga.store (true);
            lasIgen.store (true);
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    };
    Andring andring { andrad, nyaVarden };

    // The parameters' raw values, read in the first block after a change.
    torvo::PanelKallor kallor;
    // The panel as the parameters last filled it, and how many times they were read.
    torvo::Panel avlast;
    int lasningar = 0;
    // The MIDI settings the parameters gave at a reading, with the transposition they were
    // made with: made again only when either moved.
    struct Fyllda
    {
        torvo::MidiSettings settings;
        int lasning = -1, transpose = 0;
    };
    Fyllda fyllda;
    // The renderer's deep values before this block's render.
    int deepFore[torvo::kDeepAntal] {};
    torvo::Raw deepParam[torvo::kDeepAntal] {};
    torvo::Raw tParam[12] {};
    torvo::Raw pVard {}, pMidisteg {}, pNav {}, pDest[4] {}, pCc[4] {}, pGrund {}, pKanal {}, pTrignot {},
        pTrigkanal {}, pKeyboard {}, pMulti {}, pPulseNote {}, pGateC {};

    // Audio-thread state: only the block loop touches it, besides construction and
    // prepareToPlay, which the host never runs during a block. The performance's memories
    // are the exception, handed over through minne().
    torvo::Performance performance;
    torvo::Motor motor;
    torvo::Panel panel;
    torvo::MidiEngine midiEngine;
    sb::Nav nav;
    sb::NavMotor navMotor;
    double sampleRate = 48000.0;
    double ticksPerSample = 16.0 * 120.0 / 48000.0;
    int keyboardTranspose = 0;
    bool wasPlaying = false;
    bool lastPpqValid = false;
    double expectedPpq = 0.0;
    bool barFlag = false;
    juce::MidiBuffer reserveBuffer;
    bool reserveSwapPending = false;
    std::unique_ptr<NoteEvent[]> incomingNotes;
    int incomingCount = 0;

    // A timer start posted by a constructor that ran off the message thread asks this
    // whether the processor still exists; the destructor clears it.
    std::shared_ptr<std::atomic<TorvoProcessor*>> agare;

    // The last position a host gave; continued when a block arrives without one.
    HostPosition held;
    // The song position of hosts that count only in bars and samples.
    Lage lage;

    static constexpr int kMaxIncoming = 32768;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TorvoProcessor)
};
