#include "plugin/PluginProcessor.h"
#include "plugin/PluginEditor.h"
#include "presets/Presets.h"

#include <cmath>

namespace
{
constexpr int kMaxIncoming = 32768;
constexpr int kReserveBytes = 24576;
constexpr int kMaxEventsPerBlock = 1900;

// Hosts that count only in samples or bars still place the song: the sample position at
// the tempo (0: none) first, since it is exact to the sample, else the start of the bar.
juce::Optional<double> impliedPpq (const juce::AudioPlayHead::PositionInfo& pos, double bpm, double sampleRate)
{
    if (const auto samples = pos.getTimeInSamples(); samples.hasValue() && bpm > 0.0)
        return (double) *samples * bpm / (60.0 * sampleRate);
    const auto bar = pos.getBarCount();
    const auto sig = pos.getTimeSignature();
    if (bar.hasValue() && sig.hasValue() && sig->numerator > 0 && sig->denominator > 0)
        return (double) *bar * sig->numerator * 4.0 / sig->denominator;
    return {};
}

template <typename Array>
void clearAtomics (Array& arr)
{
    for (auto& a : arr)
        a.store (-1);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout TorvoProcessor::layout() { return torvo::layout(); }

TorvoProcessor::TorvoProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      stilla (annanTrad() ? std::optional<juce::MessageManagerLock> (std::in_place) : std::nullopt),
      parameters (*this, nullptr, "TORVO", layout()),
      history (std::make_unique<torvo::MidiHistory>()),
      incomingNotes (std::make_unique<NoteEvent[]> (kMaxIncoming))
{
    clearAtomics (ccMap);
    clearAtomics (ccValue);
    clearAtomics (recorded);

    auto raw = [this] (const juce::String& id) {
        auto* r = parameters.getRawParameterValue (id);
        jassert (r != nullptr);
        return r;
    };
    for (int i = 0; i < 12; ++i)
    {
        const int n = i + 1;
        kallor.a[i] = raw (torvo::stegId ("a", n));
        kallor.b[i] = raw (torvo::stegId ("b", n));
        kallor.c[i] = raw (torvo::stegId ("c", n));
        tParam[i] = raw (torvo::stegId ("t", n));
        kallor.slap[i] = raw (torvo::stegId ("slap", n));
        kallor.k[i] = raw (torvo::stegId ("k", n));
        kallor.on[i] = raw (torvo::stegId ("on", n));
        kallor.tid[i] = raw (torvo::stegId ("tid", n));
    }
    kallor.mode = raw ("mode");
    kallor.reset = raw ("reset");
    kallor.speed = raw ("speed");
    kallor.synk = raw ("synk");
    kallor.lin = raw ("lin");
    kallor.x2 = raw ("x2");
    kallor.d2 = raw ("d2");
    kallor.ctill = raw ("ctill");
    kallor.duty = raw ("duty");
    kallor.portA = raw ("portA");
    kallor.portB = raw ("portB");
    kallor.range5 = raw ("range5");
    kallor.slapPa = raw ("slapPa");
    kallor.vaxelB = raw ("vaxelB");
    kallor.vaxelC = raw ("vaxelC");
    kallor.langdB = raw ("langdB");
    kallor.langdC = raw ("langdC");
    kallor.tidPa = raw ("tidPa");
    kallor.tidLas = raw ("tidLas");
    kallor.kryp = raw ("kryp");
    kallor.kall = raw ("kall");
    kallor.clockSource = raw ("clockSource");
    kallor.fine = raw ("fine");
    kallor.clockDepth = raw ("clockDepth");
    pVard = raw ("vard");
    pMidisteg = raw ("midisteg");
    pNav = raw ("nav");
    const char* const destIds[4] = { "destA", "destB", "destC", "destAB" };
    const char* const ccIds[4] = { "ccA", "ccB", "ccC", "ccAB" };
    for (int o = 0; o < 4; ++o)
    {
        pDest[o] = raw (destIds[o]);
        pCc[o] = raw (ccIds[o]);
    }
    pGrund = raw ("grund");
    pKanal = raw ("kanal");
    pTrignot = raw ("trignot");
    pTrigkanal = raw ("trigkanal");
    pKeyboard = raw ("keyboard");
    pMulti = raw ("multi");
    pPulseNote = raw ("pulseNote");
    pGateC = raw ("gateC");
    for (int m = 0; m < torvo::kDeepAntal; ++m)
        deepParam[m] = raw (torvo::deepId (m));

    fillSettings (midiEngine.settings, 0);
    navFile = juce::File (sb::Nav::defaultPath());
    // Some hosts construct on a worker thread; the timer, and the ports it opens, belong
    // to the message thread.
    if (! annanTrad())
        startTimer (20);
    else
    {
        agare = std::make_shared<std::atomic<TorvoProcessor*>> (this);
        juce::MessageManager::callAsync ([a = agare] {
            if (auto* self = a->load())
                self->startTimer (20);
        });
    }
    torvo::presets();
    stilla.reset();
}

bool TorvoProcessor::annanTrad()
{
    return juce::MessageManager::getInstanceWithoutCreating() != nullptr && ! juce::MessageManager::existsAndIsCurrentThread();
}

TorvoProcessor::~TorvoProcessor()
{
    if (annanTrad())
        stilla.emplace();
    if (agare != nullptr)
        agare->store (nullptr);
    stopTimer();
    ports.shutdown();
    reserveBuffer = juce::MidiBuffer();
    nav.close();
}

bool TorvoProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::stereo() || out == juce::AudioChannelSet::mono();
}

juce::AudioProcessorEditor* TorvoProcessor::createEditor() { return new TorvoEditor (*this); }

int TorvoProcessor::getNumPrograms() { return (int) torvo::presets().size(); }

int TorvoProcessor::getCurrentProgram() { return juce::jmax (0, currentProgram.load()); }

void TorvoProcessor::setCurrentProgram (int index) { applyPreset (index); }

const juce::String TorvoProcessor::getProgramName (int index)
{
    return juce::String::fromUTF8 (torvo::programText (index).c_str());
}

void TorvoProcessor::skrivParam (const juce::String& id, float plain)
{
    auto* p = parameters.getParameter (id);
    if (p == nullptr)
        return;
    p->beginChangeGesture();
    p->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, p->convertTo0to1 (plain)));
    p->endChangeGesture();
}

void TorvoProcessor::prepareToPlay (double sr, int)
{
    sampleRate = sr;
    motor.sampleRate = sr;
    reserveBuffer.ensureSize (kReserveBytes);
    reserveBuffer.clear();
    reserveSwapPending = true;
    keyboardTranspose = 0;
    motor.fullReset();
    // A mapping whose file was cut short under it reads zeros: map the file afresh.
    if (nav.broken())
        nav.close();
    if (! nav.mapped())
        nav.open (navFile.getFullPathName().toStdString());
    lastPpqValid = false;
    wasPlaying = false;
    held = {};
    repositionRequest.exchange (true);
}

void TorvoProcessor::releaseResources()
{
    ports.clockOutRunning.exchange (false);
    repositionRequest.exchange (true);
}

void TorvoProcessor::timerCallback()
{
    if (torvo::rawInt (deepParam[23]) != 0)
        ports.openInput();
    else
        ports.closeInput();
    if (torvo::rawInt (deepParam[24]) != 0)
        ports.openOutput();
    else
        ports.closeOutput();

    const auto& all = getParameters();
    for (int c = 0; c < 128; ++c)
    {
        const int v = ccValue[(size_t) c].exchange (-1);
        const int m = ccMap[(size_t) c].load();
        if (v < 0 || m < 0 || m >= all.size())
            continue;
        auto* p = all[m];
        p->beginChangeGesture();
        p->setValueNotifyingHost ((float) v / 127.0f);
        p->endChangeGesture();
    }

    const int grund = torvo::rawInt (pGrund);
    const bool range5 = torvo::rawBool (kallor.range5);
    const char* const rows[3] = { "a", "b", "c" };
    for (int i = 0; i < 36; ++i)
    {
        const int v = recorded[(size_t) i].exchange (-1);
        if (v < 0)
            continue;
        const int row = i / 12;
        const float semis = (float) (v - grund);
        const float value = row == 2 ? (float) v / 127.0f : (range5 ? semis / 120.0f : semis / 24.0f) + 0.5f;
        skrivParam (torvo::stegId (rows[row], i % 12 + 1), value);
    }
}

TorvoProcessor::HostPosition TorvoProcessor::readPosition (int n)
{
    HostPosition h;
    const auto* ph = getPlayHead();
    const auto pos = ph != nullptr ? ph->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo>();
    if (pos.hasValue())
    {
        h.has = true;
        const auto bpm = pos->getBpm();
        const bool tempo = bpm.hasValue() && std::isfinite (*bpm) && *bpm > 0.0;
        if (tempo)
            panel.bpm = *bpm;
        auto ppq = pos->getPpqPosition();
        if (! ppq.hasValue())
            ppq = impliedPpq (*pos, tempo ? *bpm : 0.0, sampleRate);
        if (ppq.hasValue() && std::isfinite (*ppq))
        {
            h.ppq = *ppq;
            h.ppqValid = true;
        }
        h.playing = pos->getIsPlaying();
    }
    else if (held.has)
    {
        // Some hosts (LV2 among them) only send a position when the transport
        // changes: carry on from the last one.
        h = held;
    }
    held = h;
    if (held.playing && held.ppqValid)
        held.ppq += n * panel.bpm / (sampleRate * 60.0);
    return h;
}

void TorvoProcessor::panic (juce::MidiBuffer& midi, torvo::MidiUt& ut)
{
    midi.clear();
    midiEngine.flush (ut, 0);
    for (int ch = 0; ch < 16; ++ch)
    {
        ut.send (0, 0xB0 + ch, 64, 0);
        ut.send (0, 0xB0 + ch, 123, 0);
        ut.send (0, 0xE0 + ch, 0x00, 0x40);
    }
    motor.fullReset();
    barFlag = false;
    midiEngine.expansionReset();
    std::fill (std::begin (midiEngine.heldNotes), std::end (midiEngine.heldNotes), 0);
    keyboardTranspose = 0;
    resetRequest.exchange (false);
    startStopRequest.exchange (false);
    stepRequest.exchange (false);
    shownStepA.exchange (-1);
    shownRunning.exchange (false);
    shownGate.exchange (false);
    ports.clockOutRunning.exchange (false);
    lastPpqValid = false;
    repositionRequest.exchange (false);
}

void TorvoProcessor::readIncoming (const juce::MidiBuffer& midi, int n, int recordRow, bool heldOn, bool keyOn,
                                   bool stegOn)
{
    incomingCount = 0;
    for (const auto meta : midi)
    {
        if (meta.numBytes != 3 || meta.samplePosition < 0 || meta.samplePosition >= n)
            continue;
        const int status = meta.data[0] & 0xF0;
        const int d1 = meta.data[1] & 0x7F;
        const int d2 = meta.data[2] & 0x7F;
        if (status == 0xB0)
        {
            const int target = learnTarget.exchange (-1);
            if (target >= 0)
            {
                ccMap[(size_t) d1].exchange (target);
                lastLearnedCc.exchange (d1);
            }
            if (ccMap[(size_t) d1].load() >= 0)
                ccValue[(size_t) d1].exchange (d2);
            continue;
        }
        if (status != 0x90 && status != 0x80)
            continue;
        const bool noteOn = status == 0x90 && d2 > 0;
        if (noteOn && recordRow >= 1 && recordRow <= 3)
        {
            const int k = recordCounter.fetch_add (1) % 12;
            if (performance.deep[70 + k] == 0)
                recorded[(size_t) ((recordRow - 1) * 12 + k)].exchange (recordRow == 3 ? d2 : d1);
        }
        if ((heldOn || (noteOn && (keyOn || stegOn))) && incomingCount < kMaxIncoming)
            incomingNotes[(size_t) incomingCount++] = { meta.samplePosition, noteOn ? d1 : -1 - d1 };
    }
}

void TorvoProcessor::fillSettings (torvo::MidiSettings& s, int deep180) const
{
    for (int o = 0; o < 4; ++o)
    {
        s.dest[o] = torvo::rawInt (pDest[o]);
        s.cc[o] = torvo::rawInt (pCc[o]);
    }
    for (int i = 0; i < 12; ++i)
        s.trig[i] = torvo::rawBool (tParam[i]);
    s.kanal = torvo::rawInt (pKanal);
    s.root = torvo::rawInt (pGrund) + keyboardTranspose;
    s.trigkanal = torvo::rawInt (pTrigkanal);
    s.trignot = torvo::rawInt (pTrignot);
    s.multi = torvo::rawBool (pMulti);
    s.gateC = torvo::rawBool (pGateC);
    s.pulseNote = torvo::rawInt (pPulseNote);
    s.navLevel = 1.0f;
    s.navMute = false;
    if (deep180 != 0)
    {
        for (int o = torvo::utB; o <= torvo::utAB; ++o)
            if (s.dest[o] == 1)
                s.dest[o] = 0;
        s.multi = false;
        std::fill (std::begin (s.trig), std::end (s.trig), false);
    }
}

void TorvoProcessor::takeReserve (juce::MidiBuffer& midi)
{
    midi.clear();
    if (reserveSwapPending)
    {
        midi.swapWith (reserveBuffer);
        reserveSwapPending = false;
    }
}

void TorvoProcessor::processBlockBypassed (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    audio.clear();
    takeReserve (midi);
    torvo::MidiUt ut { midi, *history, ticksPerSample, sampleRate };
    midiEngine.flush (ut, 0);
    history->baseTick += audio.getNumSamples() * ticksPerSample;
    // The host's clock runs on while bypassed: treat the return as a jump.
    lastPpqValid = false;
    repositionRequest.exchange (true);
}

void TorvoProcessor::processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
{
    // 1
    juce::ScopedNoDenormals noDenormals;
    if (! audio.hasBeenCleared())
        audio.clear();
    const int n = audio.getNumSamples();
    if (n <= 0)
    {
        midi.clear();
        return;
    }

    torvo::MidiUt ut { midi, *history, ticksPerSample, sampleRate };

    // 2
    const int seqBefore = presetSeq.load();
    const torvo::Panel kept = panel;
    torvo::fyllPanel (panel, kallor);
    for (int m = 0; m < torvo::kDeepAntal; ++m)
        performance.deep[m] = torvo::rawInt (deepParam[m]);

    // 3
    if ((seqBefore & 1) != 0 || presetSeq.load() != seqBefore)
    {
        panel = kept;
        takeReserve (midi);
        midiEngine.flush (ut, 0);
        return;
    }

    // 4
    const auto pos = readPosition (n);
    const double ppq = pos.ppqValid ? pos.ppq : 0.0;

    // 5
    const bool clockIn = performance.deep[23] != 0;
    int clockCommand = 0;
    if (clockIn)
    {
        clockCommand = ports.transportCommand.exchange (0);
        if (const double b = ports.clockInBpm.load(); b > 0.0)
            panel.bpm = b;
    }

    // 6
    ticksPerSample = 16.0 * panel.bpm / sampleRate;
    ut.ticksPerSample = ticksPerSample;
    ports.clockOutBpm.exchange (panel.bpm);
    if (performance.deep[19] == 0)
        std::fill (std::begin (midiEngine.heldNotes), std::end (midiEngine.heldNotes), 0);

    // 7
    if (panicRequest.exchange (false))
    {
        takeReserve (midi);
        panic (midi, ut);
        wasPlaying = pos.playing;
        return;
    }

    // 8
    const bool keyOn = torvo::rawBool (pKeyboard);
    const bool stegOn = torvo::rawBool (pMidisteg);
    const bool heldOn = performance.deep[19] != 0;
    if (! keyOn)
        keyboardTranspose = 0;
    readIncoming (midi, n, performance.deep[25], heldOn, keyOn, stegOn);

    // 9
    takeReserve (midi);

    // 10
    const int mode = panel.mode;
    const bool followDaw = pos.has && ! clockIn && torvo::rawBool (pVard);
    bool jump = false;
    if (followDaw && pos.playing)
    {
        panel.dawGrid = panel.synk && performance.deep[178] != 0 && mode % 3 != 0;
        jump = lastPpqValid && pos.ppqValid && std::abs (ppq - expectedPpq) > 0.05;
    }
    else
        panel.dawGrid = false;

    // 11
    const bool reset = resetRequest.exchange (false);
    const int speedIdx = torvo::speedIndex (panel.speed);
    const bool restart = repositionRequest.exchange (false) || mode != kept.mode || (panel.dawGrid && ! kept.dawGrid)
                         || (panel.dawGrid && kept.dawGrid && speedIdx != torvo::speedIndex (kept.speed));
    const bool startStop = startStopRequest.exchange (false);
    const bool started = followDaw && pos.playing && ! wasPlaying;
    const bool stopped = followDaw && wasPlaying && ! pos.playing;
    const bool wasRunning = motor.running;
    if (jump || restart || reset || started || stopped)
        motor.positionReset();
    if (! stopped && ((followDaw && pos.playing && (jump || restart || started)) || ((reset || restart) && wasRunning)))
    {
        if (! motor.running && mode % 3 != 0)
            motor.start();
        if (followDaw && ! reset && pos.playing && pos.ppqValid && panel.synk && mode % 3 == 1)
        {
            const double stepPosition = panel.ctill != 0 ? ppq / torvo::kSynkSlag[speedIdx]
                                                         : motor.stepHz (panel) * 60.0 / panel.bpm * ppq;
            motor.locate (panel, stepPosition);
        }
    }
    if (startStop)
    {
        if (wasRunning || mode % 3 == 0)
            motor.positionReset();
        else if (! motor.running)
            motor.start();
    }

    // 12
    if (clockCommand > 0)
    {
        motor.positionReset();
        if (mode % 3 != 0)
            motor.start();
    }
    else if (clockCommand < 0)
        motor.positionReset();

    // 13
    const bool positionReset = jump || reset || started || stopped || startStop || restart || clockCommand != 0;
    if (positionReset)
    {
        performance.positionReset (followDaw && pos.ppqValid && ! reset, ppq);
        std::fill (std::begin (midiEngine.heldNotes), std::end (midiEngine.heldNotes), 0);
    }

    // 14
    performance.base = panel;
    bool memoryChanged = false;
    if (barFlag || ! performance.evaluated || ! motor.running)
    {
        const bool atBar = barFlag;
        barFlag = false;
        memoryChanged = performance.chooseMemory (atBar, motor.running);
        if (memoryChanged && ! positionReset && motor.running)
            motor.start();
    }
    int prevDeep[torvo::kDeepAntal];
    std::copy (std::begin (midiEngine.deep), std::end (midiEngine.deep), prevDeep);
    performance.render (panel, midiEngine);

    // 15
    wasPlaying = followDaw && pos.playing;
    lastPpqValid = wasPlaying && pos.ppqValid;
    expectedPpq = ppq + n * panel.bpm / (sampleRate * 60.0);
    if (stepRequest.exchange (false))
        motor.stepQueued = true;
    if (homeRequest.exchange (false))
    {
        std::fill (std::begin (motor.creepA), std::end (motor.creepA), 0.0f);
        std::fill (std::begin (motor.creepB), std::end (motor.creepB), 0.0f);
        std::fill (std::begin (motor.creepC), std::end (motor.creepC), 0.0f);
        std::fill (std::begin (motor.creepTid), std::end (motor.creepTid), 0.0f);
    }
    motor.refresh (panel);
    if (pos.ppqValid && ! positionReset && ! memoryChanged)
        motor.alignGrid (ppq, panel);

    // 16
    if (reset || restart)
        keyboardTranspose = 0;
    torvo::MidiSettings settings;
    fillSettings (settings, midiEngine.deep[180]);
    bool mute = false;
    int navAction = 0;
    if (torvo::rawBool (pNav) && nav.mapped())
    {
        navMotor.update (nav, juce::Time::getCurrentTime().toMilliseconds(), n / sampleRate);
        if (navMotor.active)
        {
            const int k = navMotor.kind;
            mute = k == 1 || k == 4;
            settings.navLevel = navMotor.level + 0.5f;
            if (k >= 1 && k <= 6)
                navAction = midiEngine.deep[141 + k];
            if (navAction != 0)
                mute = navAction == 6;
        }
    }
    settings.navMute = mute;
    midiEngine.navAction = navAction;

    // 17
    auto deepChanged = [&] (int first, int last) {
        for (int m = first; m <= last; ++m)
            if (prevDeep[m] != midiEngine.deep[m])
                return true;
        return false;
    };
    const auto& old = midiEngine.settings;
    bool settingsChanged = settings.kanal != old.kanal || settings.root != old.root || settings.trigkanal != old.trigkanal
                           || settings.trignot != old.trignot || settings.multi != old.multi
                           || settings.pulseNote != old.pulseNote;
    for (int o = 0; o < 4; ++o)
        settingsChanged = settingsChanged || settings.dest[o] != old.dest[o] || settings.cc[o] != old.cc[o];
    if (positionReset || memoryChanged)
        midiEngine.expansionReset();
    if (deepChanged (82, 93) || deepChanged (118, 133) || deepChanged (20, 20) || deepChanged (18, 18) || positionReset
        || memoryChanged || mute || settingsChanged)
        midiEngine.flush (ut, 0);
    midiEngine.settings = settings;

    // 18
    midiEngine.releaseOffSteps (ut, 0, panel);
    midiEngine.beginBlock();

    // 19
    bool silenced = false;
    int next = 0; // first incoming event not yet taken
    const double quartersPerSample = ticksPerSample / 960.0;
    for (int s = 0; s < n; ++s)
    {
        if (barFlag)
        {
            barFlag = false;
            if (performance.chooseMemory (true, motor.running))
            {
                if (! silenced)
                    midiEngine.flush (ut, s);
                motor.positionReset();
                performance.render (panel, midiEngine);
                if (panel.mode % 3 != 0)
                    motor.start();
                midiEngine.expansionReset();
                motor.refresh (panel);
            }
            else
                performance.setVariation (midiEngine);
        }

        bool again = true;
        while (again)
        {
            again = false;
            if (! silenced)
            {
                while (next < incomingCount && incomingNotes[(size_t) next].sampleOffset < s)
                    ++next;
                while (next < incomingCount && incomingNotes[(size_t) next].sampleOffset == s)
                {
                    const int note = incomingNotes[(size_t) next].note;
                    ++next;
                    if (note < 0)
                    {
                        midiEngine.heldNotes[-1 - note] = 0;
                        continue;
                    }
                    if (heldOn)
                        midiEngine.heldNotes[note] = 1;
                    if (keyOn)
                    {
                        keyboardTranspose = note - 60;
                        midiEngine.settings.root = note + torvo::rawInt (pGrund) - 60;
                    }
                    if (stegOn)
                    {
                        motor.stepQueued = true;
                        again = next < incomingCount && incomingNotes[(size_t) next].sampleOffset == s;
                        break;
                    }
                }
            }

            const bool runningBefore = motor.running;
            const bool stepped = motor.tick (panel);
            if (silenced)
                break;
            if (runningBefore && ! motor.running)
                midiEngine.flush (ut, s);
            else if (! mute)
                midiEngine.tick (ut, s, motor, panel, stepped);

            if (ut.added >= kMaxEventsPerBlock)
            {
                midiEngine.flush (ut, s);
                silenced = true;
            }
        }

        if (motor.running)
        {
            performance.barPhase += quartersPerSample;
            if (performance.barPhase >= 4.0)
            {
                performance.barPhase = std::max (performance.barPhase - 4.0, 0.0);
                barFlag = true;
            }
        }
    }

    // 20
    history->baseTick += n * ticksPerSample;
    ports.clockOutRunning.exchange (motor.running);
    shownStepA.exchange ((motor.gateLeft > 0 || motor.running || mode % 3 == 0) ? motor.step : -1);
    shownRunning.exchange (motor.running);
    shownGate.exchange (motor.gateLeft > 0);
    shownStepB.exchange ((panel.vaxelB == 0 || panel.mode >= 3) ? motor.step % 12 : motor.gearPosB);
    shownStepC.exchange (panel.vaxelC != 0 ? motor.gearPosC : motor.step % 12);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new TorvoProcessor(); }
