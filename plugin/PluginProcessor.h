#pragma once

#include "engine/MidiEngine.h"
#include "engine/MidiHistory.h"
#include "engine/Motor.h"
#include "engine/Panel.h"
#include "engine/Params.h"
#include "engine/Performance.h"
#include "family/Nav.h"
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
    TorvoProcessor();
    ~TorvoProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout layout();

    const juce::String getName() const override { return "TORVO"; }
    void prepareToPlay (double sampleRate, int blockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    // A bypassed sequencer plays nothing: sounding notes are released.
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
    void skrivParam (const juce::String& id, float plain);

private:
    // Built or torn down on another thread, the processor holds the message thread between
    // messages meanwhile: the parameter tree's timer and ours must not run on a half object.
    // First of the members, so that it is let go last.
    std::optional<juce::MessageManagerLock> stilla;
    static bool annanTrad();

public:
    juce::AudioProcessorValueTreeState parameters;
    std::atomic<int> currentProgram { -1 };
    torvo::Performance performance;

    // Shared with the editor and the housekeeping timer.
    std::atomic<bool> panicRequest { false };
    std::atomic<int> learnTarget { -1 };
    std::atomic<int> lastLearnedCc { -1 };
    std::atomic<int> recordCounter { 0 };
    std::array<std::atomic<int>, 128> ccMap;
    std::array<std::atomic<int>, 128> ccValue;
    std::array<std::atomic<int>, 36> recorded;
    std::unique_ptr<torvo::MidiHistory> history;
    TorvoPorts ports;
    std::atomic<int> presetSeq { 0 };
    std::atomic<bool> repositionRequest { false };
    std::atomic<bool> resetRequest { false }, startStopRequest { false }, stepRequest { false }, homeRequest { false };
    std::atomic<int> shownStepA { -1 }, shownStepB { 0 }, shownStepC { 0 };
    std::atomic<bool> shownRunning { false }, shownGate { false };

    // Audio-thread state, open for the tests.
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

    // Where the song-engine file is looked for, below the user's application data.
    juce::File navFile;

    // The 20 ms housekeeping: clock ports, learned controllers, recorded notes.
    void timerCallback() override;

private:
    struct HostPosition
    {
        bool has = false;
        bool playing = false;
        bool ppqValid = false;
        double ppq = 0.0;
    };

    HostPosition readPosition (int n);
    void takeReserve (juce::MidiBuffer& midi);
    void panic (juce::MidiBuffer& midi, torvo::MidiUt& ut);
    void readIncoming (const juce::MidiBuffer& midi, int n, int recordRow, bool heldOn, bool keyOn, bool stegOn);
    void fillSettings (torvo::MidiSettings& s, int deep180) const;

    torvo::PanelKallor kallor;
    torvo::Raw deepParam[torvo::kDeepAntal] {};
    torvo::Raw tParam[12] {};
    torvo::Raw pVard {}, pMidisteg {}, pNav {}, pDest[4] {}, pCc[4] {}, pGrund {}, pKanal {}, pTrignot {},
        pTrigkanal {}, pKeyboard {}, pMulti {}, pPulseNote {}, pGateC {};

    juce::MidiBuffer reserveBuffer;
    bool reserveSwapPending = false;
    std::unique_ptr<NoteEvent[]> incomingNotes;
    int incomingCount = 0;

    // A timer start posted by a constructor that ran off the message thread asks this
    // whether the processor still exists; the destructor clears it.
    std::shared_ptr<std::atomic<TorvoProcessor*>> agare;

    // The last position a host gave; continued when a block arrives without one.
    HostPosition held;
    double heldBpm = 120.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TorvoProcessor)
};
