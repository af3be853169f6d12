#pragma once

#include "engine/MidiEngine.h"
#include "engine/MidiHistory.h"
#include "engine/Motor.h"
#include "engine/Panel.h"
#include "engine/ParamTabell.h"
#include "engine/Params.h"
#include "engine/Performance.h"
#include "engine/Skrivning.h"
#include "family/Nav.h"
#include "plugin/Hushallning.h"
#include "plugin/Lage.h"
#include "plugin/ParamLayout.h"
#include "ports/TorvoPorts.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

struct NoteEvent
{
    int sampleOffset;
    int note; // note-on: the note; note-off: -1 - note
};

// The parameters' tree of values, and their lookup by ID. The raw values live in the parameters
// themselves (RaaVarde), so an instance holds nothing more per parameter until its tree of
// values is first asked for; the tree is then the framework's parameter tree's own, child for
// child, and follows the parameters as that tree does.
class Parametrar
{
public:
    explicit Parametrar (juce::AudioProcessor& p) : processor (p) {}
    static juce::Identifier typ() { return "TORVO"; }

    juce::AudioProcessor& processor;
    // Any thread, once the processor holds its parameters: null for an ID it has not.
    juce::RangedAudioParameter* getParameter (juce::StringRef id) const noexcept;
    std::atomic<float>* getRawParameterValue (juce::StringRef id) const noexcept;
    // Message thread: a control of the panel on a parameter, none for an unknown ID.
    template <typename Koppling, typename Kontroll>
    std::unique_ptr<Koppling> koppla (const juce::String& id, Kontroll& kontroll) const
    {
        if (auto* p = getParameter (id))
            return std::make_unique<Koppling> (*p, kontroll);
        jassertfalse;
        return nullptr;
    }

    // Any thread but the audio thread. The tree of values, made the first time it is asked for
    // from the values the parameters hold then: an instance never saved or shown makes none.
    juce::ValueTree& tillstand();
    // A copy, with the values the parameters hold now.
    juce::ValueTree copyState();
    // The tree given becomes the tree of values, and the parameters take its values.
    void replaceState (const juce::ValueTree& tree);

    juce::ValueTree state;

private:
    juce::ValueTree gorTillstand() const;
    void kopplaBarn (const juce::ValueTree& tree);
    void skrivVarden();
    std::mutex gjord;
    // Each parameter's child in the tree of values, by index.
    std::vector<juce::ValueTree> barn;
};

class TorvoProcessor : public juce::AudioProcessor
{
public:
    // Message thread unless marked: the host's queries, programs and state. Construction and
    // destruction on any thread: neither waits for the message thread, nor starts or stops
    // anything of it.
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

    // Chosen by the host, or inside (the panel, the library), which the host is then told of.
    void applyPreset (int index, bool fromHost = false);
    // The XML of a saved state block, or null when the bytes are not one.
    static std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int size);
    // Rolls new values into a row: 0 A, 1 B, 2 C, 3 drag, 4 all, 5 step lengths.
    void slumpa (int target);
    // One host gesture on a parameter, in plain units.
    void skrivParam (torvo::Param p, float plain);
    // A parameter's raw value.
    // cppcheck-suppress CastIntegerToAddressAtReturn ; an array of pointers that it does not see through
    torvo::Raw raa (torvo::Param p) const { return kallor.param[torvo::nr (p)]; }

    Parametrar parameters;
    std::atomic<int> currentProgram { -1 };

    // Any thread: the pattern memories, each handed over under its own sequence counter, and
    // the one in play as the display shows it.
    torvo::MemorySlot& minne (int slot) { return performance.memory[slot]; }
    std::atomic<int>& visatMinne() { return performance.shownMemory; }

    // What the editor and the message thread ask of the audio thread: set with an exchange,
    // taken once (taBegaran) in the block phase that acts on it.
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
    // Any thread but the audio thread: every write of many parameters at once holds one, so
    // that writers take turns and presetSeq brackets each (a program change may come from
    // the host's own thread while the message thread loads a state).
    [[nodiscard]] torvo::Skrivning skrivning() { return torvo::Skrivning (skrivtur); }
    // Set by every parameter change and cleared once a program or a whole state is loaded or
    // saved: until then the panel shows the program as changed.
    std::atomic<bool> andrad { false };

    // Where the song-engine file is looked for, below the user's application data.
    juce::File navFile;

    // Message thread: one pass of the 20 ms housekeeping: clock ports, learned controllers,
    // recorded notes.
    void timerCallback();
    // Message thread: whether the housekeeping has anything to do: a clock port wanted or
    // open, a learned value or a recorded note waiting.
    bool harArbete() const;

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
    void readHost (Beslut& b, int n, const HostPosition* read);
    void readMidiIn (Beslut& b, const juce::MidiBuffer& midi, int n);
    // What a restart is judged by in the panel of the block before.
    struct Fore
    {
        int mode;
        bool dawGrid;
        float speed;
    };
    void decideRestarts (Beslut& b, const Fore& kept);
    void readRestarts (Beslut& b, const Fore& kept);
    // The rare phases out of line, away from what every block runs.
    [[gnu::cold]] void restartMotor (const Beslut& b);
    void renderPerformance (Beslut& b);
    void prepareMotor (const Beslut& b, int n);
    void midiSettings (Beslut& b, torvo::MidiUt& ut, int n);
    [[gnu::cold]] bool followNav (torvo::MidiSettings& settings, int& navAction, int n);
    void sampleLoop (const Beslut& b, torvo::MidiUt& ut, int n);
    // Where the sample loop stands in the block.
    struct Loop
    {
        int next = 0; // first incoming event not yet taken
        bool silenced = false;
        bool hoppat = false; // the sample after a skipped stretch is where its event is
        double quartersPerSample = 0.0;
    };
    // The sample loop's steps, inline in it (plugin/BlockLoop.cpp): they run at every sample.
    inline int hoppaTyst (const Beslut& b, torvo::MidiUt& ut, Loop& g, int s, int n);
    [[gnu::cold]] void chooseMemoryAtBar (torvo::MidiUt& ut, const Loop& g, int s);
    inline void passIncoming (Loop& g, int s) const;
    inline bool takeIncoming (const Beslut& b, Loop& g, int s);
    inline void tickEngines (const Beslut& b, torvo::MidiUt& ut, Loop& g, int s);
    // The event cap: past it the rest of the block is silenced.
    inline void capEvents (torvo::MidiUt& ut, Loop& g, int s);
    void publish (const Beslut& b);
    // The short way of a block at rest (vila): the last block left everything standing, stopped
    // with nothing to send, and this one brings nothing new; what the whole way would change
    // is then only the time, so that is all it moves.
    bool ingetNytt (const juce::MidiBuffer& midi) const;
    [[nodiscard]] bool iVila (const Beslut& b) const;
    void vila (const HostPosition& pos, int n);

    // Audio thread; fillSettings also once at construction.
    HostPosition readPosition (int n);
    void takeReserve (juce::MidiBuffer& midi);
    [[gnu::cold]] void panic (juce::MidiBuffer& midi, torvo::MidiUt& ut);
    void readIncoming (const juce::MidiBuffer& midi, int n, int recordRow, bool heldOn, bool keyOn, bool stegOn);
    [[gnu::cold]] void fillSettings (torvo::MidiSettings& s, int deep180) const;

    // Set after every parameter change: the processor's listeners hear of it after the
    // parameter tree has stored the raw value, so a block that takes the flag reads the new one.
    std::atomic<bool> nyaVarden { true };

    // The housekeeping, and the process's watcher that wakes it for the audio thread.
    std::shared_ptr<Hushallning> hushallning { std::make_shared<Hushallning> (*this) };
    juce::SharedResourcePointer<Vaktare> vaktare;

    // Only flags: hosts may report their own changes from the audio thread. A clock port
    // switched is work for the housekeeping.
    struct Andring : juce::AudioProcessorListener
    {
        std::atomic<bool>& flagga;
        std::atomic<bool>& lasIgen;
        Hushallning& hushallning;
        int klockaIn = -1, klockaUt = -1;
        Andring (std::atomic<bool>& f, std::atomic<bool>& l, Hushallning& h) : flagga (f), lasIgen (l), hushallning (h)
        {}
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
        {
            flagga.store (true);
            lasIgen.store (true);
            if (index == klockaIn || index == klockaUt)
                hushallning.paminn();
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    };
    Andring andring { andrad, nyaVarden, *hushallning };

    torvo::Skrivtur skrivtur { presetSeq };

    // Message thread, from the constructor: every raw-value pointer from the parameter table.
    void kopplaRaaVarden();
    // The parameters' raw values, read in the first block after a change.
    torvo::PanelKallor kallor;
    // RANGE 5V and SYNK for the parameters' texts, filled with the raw values above.
    torvo::TextKallor textKallor;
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
    torvo::Raw pVard {}, pMidisteg {}, pNav {}, pGrund {}, pKeyboard {};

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
    torvo::Summering summaTakt; // the bar phase's sums
    // The last block ended at rest, with the preset counter it read.
    bool vilar = false;
    int vilaSeq = 0;
    juce::MidiBuffer reserveBuffer;
    bool reserveSwapPending = false;
    // Left unwritten until notes come in: a block reads only the ones it wrote.
    std::unique_ptr<NoteEvent[]> incomingNotes;
    int incomingCount = 0;

    // The last position a host gave; continued when a block arrives without one.
    HostPosition held;
    // The song position of hosts that count only in bars and samples.
    Lage lage;

    static constexpr int kMaxIncoming = 32768;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TorvoProcessor)
};
