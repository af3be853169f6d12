// One block on the audio thread: nothing here allocates, locks or waits.
#include "plugin/PluginProcessor.h"

#include "engine/Hopp.h"

#include <cmath>
#include <functional>
#include <utility>

namespace djup = torvo::djup;

using torvo::Korsatt;
using torvo::korsatt;

namespace
{
// No host offers a faster tempo; one past it is a fault of the host's, and its steps would flood the block.
constexpr double kStorstaTempo = 1000.0;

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

// A flag set now and then but looked at in every block: a plain load first spares the locked exchange.
bool taBegaran (std::atomic<bool>& flagga)
{
    return flagga.load (std::memory_order_relaxed) && flagga.exchange (false);
}
} // namespace

void TorvoProcessor::processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
{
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
    // The history's clock runs on through every block, also one that ends early, so an
    // export keeps the time between what was played.
    const juce::ScopeGuard clockOn { [&] { history->baseTick += n * ticksPerSample; } };

    // The position is read first: a block at rest ends there.
    HostPosition read;
    const bool lastVila = vilar && ingetNytt (midi);
    if (lastVila)
    {
        const double bpm = panel.bpm;
        read = readPosition (n);
        if (! read.playing && std::equal_to<double>() (bpm, panel.bpm))
            return vila (read, n);
    }
    vilar = false;

    const Fore kept { panel.mode, panel.dawGrid, panel.speed };
    if (! takeParameters())
    {
        takeReserve (midi);
        midiEngine.flush (ut, 0);
        return;
    }

    Beslut b;
    readHost (b, n, lastVila ? &read : nullptr);
    ut.ticksPerSample = ticksPerSample;
    if (taBegaran (begaran.panik))
    {
        takeReserve (midi);
        panic (midi, ut);
        wasPlaying = b.pos.playing;
        return;
    }
    readMidiIn (b, midi, n);
    takeReserve (midi);
    decideRestarts (b, kept);
    renderPerformance (b);
    prepareMotor (b, n);
    midiSettings (b, ut, n);
    sampleLoop (b, ut, n);
    publish (b);
    vilar = iVila (b);
}

bool TorvoProcessor::ingetNytt (const juce::MidiBuffer& midi) const
{
    constexpr auto r = std::memory_order_relaxed;
    return midi.isEmpty() && ! reserveSwapPending && ! nyaVarden.load (r)
           && presetSeq.load (std::memory_order_acquire) == vilaSeq && ! begaran.panik.load (r)
           && ! begaran.omstart.load (r) && ! begaran.nollstall.load (r) && ! begaran.startStopp.load (r)
           && ! begaran.steg.load (r) && ! begaran.hem.load (r);
}

// At rest: nothing runs, sounds or glides, no note came in, the host stands still and no
// clock port, song engine, memory or morph could change the panel by the next block. Given
// the same parameters, the whole way would then render the same panel, decide nothing and
// skip every sample: only its time would move.
bool TorvoProcessor::iVila (const Beslut& b) const
{
    const auto& d = performance.deep;
    return motor.vilar() && midiEngine.tyst() && ! barFlag && ! b.pos.playing && ! wasPlaying && ! b.clockIn
           && incomingCount == 0 && ! b.mute && midiEngine.navAction == 0 && ! torvo::rawBool (pNav)
           && performance.memoryIndex == 0 && ! performance.evaluated && d[djup::minne] == 0 && d[djup::kedja] == 0
           && d[djup::morph] == 0;
}

// What a block at rest changes: where the host is expected next, and the motor's clock, as the
// sample loop's one skip over the whole block would move it.
void TorvoProcessor::vila (const HostPosition& pos, int n)
{
    expectedPpq = (pos.ppqValid ? pos.ppq : 0.0) + n * panel.bpm / (sampleRate * 60.0);
    motor.hoppa (n);
}

// False while a program or state is being written: the block then keeps the last panel.
bool TorvoProcessor::takeParameters()
{
    const int seqBefore = presetSeq.load (std::memory_order_acquire);
    // Reading every parameter costs more than the rest of a quiet block: only after a change.
    // A read the counter then refuses is kept all the same: what changes after it raises the flag again.
    if (taBegaran (nyaVarden))
    {
        torvo::fyllPanel (avlast, kallor);
        for (int m = 0; m < torvo::kDeepAntal; ++m)
            performance.deep[m] = torvo::rawInt (deepParam[m]);
        ++lasningar;
    }

    // The parameter reads above are relaxed: without the fence they could be satisfied
    // after this second look at the counter, and a half-written preset would pass.
    std::atomic_thread_fence (std::memory_order_acquire);
    if ((seqBefore & 1) != 0 || presetSeq.load (std::memory_order_relaxed) != seqBefore)
        return false;
    torvo::kopieraParametrar (panel, avlast);
    vilaSeq = seqBefore;
    return true;
}

// The host's position and tempo, or the clock input's, and the tempo-derived rates.
void TorvoProcessor::readHost (Beslut& b, int n, const HostPosition* read)
{
    b.pos = read != nullptr ? *read : readPosition (n);
    b.ppq = b.pos.ppqValid ? b.pos.ppq : 0.0;

    b.clockIn = performance.deep[djup::klockaIn] != 0;
    if (b.clockIn)
    {
        b.clockCommand = ports.transportCommand.exchange (0);
        if (const double bpm = ports.clockInBpm.load(); bpm > 0.0)
            panel.bpm = bpm;
    }

    ticksPerSample = 16.0 * panel.bpm / sampleRate;
    ports.clockOutBpm.store (panel.bpm, std::memory_order_release);
    if (performance.deep[djup::foljAckord] == 0)
        std::fill (std::begin (midiEngine.heldNotes), std::end (midiEngine.heldNotes), 0);
}

void TorvoProcessor::readMidiIn (Beslut& b, const juce::MidiBuffer& midi, int n)
{
    b.keyOn = torvo::rawBool (pKeyboard);
    b.stegOn = torvo::rawBool (pMidisteg);
    b.heldOn = performance.deep[djup::foljAckord] != 0;
    if (! b.keyOn)
        keyboardTranspose = 0;
    readIncoming (midi, n, performance.deep[djup::spelaIn], b.heldOn, b.keyOn, b.stegOn);
}

// Starts, stops, jumps and resets from the host, the panel, the requests and the clock input.
void TorvoProcessor::decideRestarts (Beslut& b, const Fore& kept)
{
    readRestarts (b, kept);
    const bool wasRunning = motor.running;
    if (b.jump || b.restart || b.reset || b.started || b.stopped)
        motor.positionReset();
    if (! b.stopped
        && ((b.followDaw && b.pos.playing && (b.jump || b.restart || b.started))
            || ((b.reset || b.restart) && wasRunning)))
        restartMotor (b);
    if (b.startStop)
    {
        if (wasRunning || korsatt (b.mode) == Korsatt::stegvis)
            motor.positionReset();
        else if (! motor.running)
            motor.start();
    }

    if (b.clockCommand > 0)
    {
        motor.positionReset();
        if (korsatt (b.mode) != Korsatt::stegvis)
            motor.start();
    }
    else if (b.clockCommand < 0)
        motor.positionReset();

    b.positionReset = b.jump || b.reset || b.started || b.stopped || b.startStop || b.restart || b.clockCommand != 0;
    if (b.positionReset)
    {
        performance.positionReset (b.followDaw && b.pos.ppqValid && ! b.reset, b.ppq);
        std::fill (std::begin (midiEngine.heldNotes), std::end (midiEngine.heldNotes), 0);
    }
}

// What asks for a restart: the host's transport and jumps, the requests, and a mode or a grid
// that changed since the block before.
void TorvoProcessor::readRestarts (Beslut& b, const Fore& kept)
{
    const int mode = panel.mode;
    b.mode = mode;
    const auto& pos = b.pos;
    b.followDaw = pos.has && ! b.clockIn && torvo::rawBool (pVard);
    if (b.followDaw && pos.playing)
    {
        panel.dawGrid = panel.synk && performance.deep[djup::dawRutnat] != 0 && korsatt (mode) != Korsatt::stegvis;
        b.jump = lastPpqValid && pos.ppqValid && std::abs (b.ppq - expectedPpq) > 0.05;
    }
    else
        panel.dawGrid = false;

    b.reset = taBegaran (begaran.nollstall);
    b.restart = taBegaran (begaran.omstart) || mode != kept.mode || (panel.dawGrid && ! kept.dawGrid)
                || (panel.dawGrid && kept.dawGrid && torvo::speedIndex (panel.speed) != torvo::speedIndex (kept.speed));
    b.startStop = taBegaran (begaran.startStopp);
    b.started = b.followDaw && pos.playing && ! wasPlaying;
    b.stopped = b.followDaw && wasPlaying && ! pos.playing;
}

// A run started again after a restart; a continuous one that follows the host's clock is
// put where the host plays.
void TorvoProcessor::restartMotor (const Beslut& b)
{
    if (! motor.running && korsatt (b.mode) != Korsatt::stegvis)
        motor.start();
    if (b.followDaw && ! b.reset && b.pos.playing && b.pos.ppqValid && panel.synk
        && korsatt (b.mode) == Korsatt::lopande)
    {
        const double stepPosition = panel.ctill != 0 ? b.ppq / torvo::kSynkSlag[torvo::speedIndex (panel.speed)]
                                                     : motor.stepHz (panel) * 60.0 / panel.bpm * b.ppq;
        motor.locate (panel, stepPosition);
    }
}

// The panel and the memories into the values this block plays.
void TorvoProcessor::renderPerformance (Beslut& b)
{
    performance.base = panel;
    if (barFlag || ! performance.evaluated || ! motor.running)
    {
        const bool atBar = barFlag;
        barFlag = false;
        b.memoryChanged = performance.chooseMemory (atBar, motor.running);
        if (b.memoryChanged && ! b.positionReset && motor.running)
            motor.start();
    }
    std::copy (std::begin (midiEngine.deep), std::end (midiEngine.deep), deepFore);
    performance.renderOnBase (panel, midiEngine);
}

void TorvoProcessor::prepareMotor (const Beslut& b, int n)
{
    wasPlaying = b.followDaw && b.pos.playing;
    lastPpqValid = wasPlaying && b.pos.ppqValid;
    expectedPpq = b.ppq + n * panel.bpm / (sampleRate * 60.0);
    if (taBegaran (begaran.steg))
        motor.stepQueued = true;
    if (taBegaran (begaran.hem))
    {
        std::fill (std::begin (motor.creepA), std::end (motor.creepA), 0.0f);
        std::fill (std::begin (motor.creepB), std::end (motor.creepB), 0.0f);
        std::fill (std::begin (motor.creepC), std::end (motor.creepC), 0.0f);
        std::fill (std::begin (motor.creepTid), std::end (motor.creepTid), 0.0f);
    }
    motor.refresh (panel);
    if (b.pos.ppqValid && ! b.positionReset && ! b.memoryChanged)
        motor.alignGrid (b.ppq, panel);
}

// Channels, notes and outputs for this block, the song engine's say, and a release of what
// sounds when any of them changed.
void TorvoProcessor::midiSettings (Beslut& b, torvo::MidiUt& ut, int n)
{
    if (b.reset || b.restart)
        keyboardTranspose = 0;
    // The deep value comes with the parameters: no memory plays it.
    if (fyllda.lasning != lasningar || fyllda.transpose != keyboardTranspose)
    {
        fillSettings (fyllda.settings, midiEngine.deep[djup::baraANoter]);
        fyllda.lasning = lasningar;
        fyllda.transpose = keyboardTranspose;
    }
    torvo::MidiSettings settings = fyllda.settings;
    bool mute = false;
    int navAction = 0;
    if (torvo::rawBool (pNav) && nav.mapped())
        mute = followNav (settings, navAction, n);
    settings.navMute = mute;
    midiEngine.navAction = navAction;
    b.mute = mute;

    // Every value of a run compared at once, without a branch each.
    auto deepChanged = [&] (djup::Grupp g) {
        int skilda = 0;
        for (int m = g.forsta; m <= g.sista(); ++m)
            skilda |= deepFore[m] ^ midiEngine.deep[m];
        return skilda != 0;
    };
    // The four outputs' channels, controllers, formats and NRPNs lie end to end: one run.
    constexpr djup::Grupp utgangar { djup::utKanal.forsta, djup::nrpn.sista() - djup::utKanal.forsta + 1 };
    static_assert (djup::extraCc.har (djup::utKanal.sista() + 1) && djup::ccFormat.har (djup::extraCc.sista() + 1)
                   && djup::nrpn.har (djup::ccFormat.sista() + 1));
    const auto& old = midiEngine.settings;
    bool settingsChanged = settings.kanal != old.kanal || settings.root != old.root
                           || settings.trigkanal != old.trigkanal || settings.trignot != old.trignot
                           || settings.multi != old.multi || settings.pulseNote != old.pulseNote;
    for (int o = 0; o < 4; ++o)
        settingsChanged = settingsChanged || settings.dest[o] != old.dest[o] || settings.cc[o] != old.cc[o];
    if (b.positionReset || b.memoryChanged)
        midiEngine.expansionReset();
    if (deepChanged (djup::stegKanal) || deepChanged (utgangar) || deepChanged ({ djup::mikrotoner, 1 })
        || deepChanged ({ djup::ackordA, 1 }) || b.positionReset || b.memoryChanged || mute || settingsChanged)
        midiEngine.flush (ut, 0);
    midiEngine.settings = settings;
}

// The navigation's level and action while it plays; true when it mutes the notes.
bool TorvoProcessor::followNav (torvo::MidiSettings& settings, int& navAction, int n)
{
    navMotor.update (nav, juce::Time::getCurrentTime().toMilliseconds(), n / sampleRate);
    if (! navMotor.active)
        return false;
    const int k = navMotor.kind;
    bool mute = k == 1 || k == 4;
    settings.navLevel = navMotor.level + 0.5f;
    if (k >= 1 && k <= 6)
        navAction = midiEngine.deep[djup::navSektion[k - 1]];
    if (navAction != 0)
        mute = navAction == 6;
    return mute;
}

// Sample by sample: bar changes, incoming notes on their sample, the motor and the notes.
void TorvoProcessor::sampleLoop (const Beslut& b, torvo::MidiUt& ut, int n)
{
    midiEngine.releaseOffSteps (ut, 0, panel);
    midiEngine.beginBlock();

    Loop g;
    g.quartersPerSample = ticksPerSample / 960.0;
    for (int s = 0; s < n; ++s)
    {
        // Between events nothing observable happens: those samples are counted, not run.
        if (! barFlag && ! g.silenced && ! std::exchange (g.hoppat, false))
            if (const int tyst = hoppaTyst (b, ut, g, s, n); tyst > 0)
            {
                s += tyst - 1;
                continue;
            }

        if (barFlag)
            chooseMemoryAtBar (ut, g, s);
        // A MIDI step note ticks at once: the events after it on its sample wait for the next tick.
        bool again = false;
        do
        {
            again = ! g.silenced && takeIncoming (b, g, s);
            tickEngines (b, ut, g, s);
        } while (again);

        if (motor.running)
        {
            performance.barPhase += g.quartersPerSample;
            if (performance.barPhase >= 4.0)
            {
                performance.barPhase = std::max (performance.barPhase - 4.0, 0.0);
                barFlag = true;
            }
        }
    }
}

// The skip: from sample s up to the next incoming event, the block's end, a bar, or the first
// tick at which the motor or the MIDI engine would do more than count, the samples are counted
// at once instead of run; returns how many, 0 when sample s must be ticked.
// It is safe because skipping a quiet stretch leaves every state bit-identical to ticking each
// of its samples, and emits nothing: each engine's tystaTick promises that for its own part,
// and the sums (engine/Hopp.h) round as the additions one by one would. A stretch that ends
// where the controllers only refresh takes that sample too, and sends what its tick would.
int TorvoProcessor::hoppaTyst (const Beslut& b, torvo::MidiUt& ut, Loop& g, int s, int n)
{
    passIncoming (g, s);
    int tyst = (g.next < incomingCount ? std::min (incomingNotes[(size_t) g.next].sampleOffset, n) : n) - s;
    bool refresh = false;
    if (! b.mute)
        tyst = midiEngine.tystaTick (motor, tyst, &refresh);
    const int utan = tyst;
    tyst = motor.tystaTick (panel, refresh ? tyst + 1 : tyst);
    int barK = -1;
    double barVid = 0.0;
    const double q = g.quartersPerSample;
    if (motor.running)
        tyst = torvo::tystaFore ((4.0 - performance.barPhase) / q, tyst, [&] (int k) {
            const double vid = torvo::adderaUpprepat (performance.barPhase, q, k, summaTakt);
            if (vid < 4.0)
            {
                barK = k;
                barVid = vid;
            }
            return vid >= 4.0;
        });
    if (tyst <= 0)
        return 0;
    refresh = refresh && tyst > utan;
    const bool running = motor.running;
    motor.hoppa (tyst);
    if (! b.mute)
        midiEngine.hoppa (motor, tyst);
    if (running)
        performance.barPhase = tyst == barK ? barVid : torvo::adderaUpprepat (performance.barPhase, q, tyst, summaTakt);
    // The sample after a stretch holds the event that ended it; after a refresh it may be quiet.
    g.hoppat = ! refresh;
    if (refresh)
    {
        const int sista = s + tyst - 1;
        midiEngine.refreshControllers (ut, sista, motor, panel);
        capEvents (ut, g, sista);
    }
    return tyst;
}

// A new bar: the memory the chain or the deep setting asks for, and a restart on it.
void TorvoProcessor::chooseMemoryAtBar (torvo::MidiUt& ut, const Loop& g, int s)
{
    barFlag = false;
    if (! performance.chooseMemory (true, motor.running))
    {
        performance.setVariation (midiEngine);
        return;
    }
    if (! g.silenced)
        midiEngine.flush (ut, s);
    motor.positionReset();
    performance.render (panel, midiEngine);
    if (korsatt (panel.mode) != Korsatt::stegvis)
        motor.start();
    midiEngine.expansionReset();
    midiEngine.panelAndrad();
    motor.refresh (panel);
}

void TorvoProcessor::passIncoming (Loop& g, int s) const
{
    while (g.next < incomingCount && incomingNotes[(size_t) g.next].sampleOffset < s)
        ++g.next;
}

// The incoming notes of sample s, up to a MIDI step note: true when more wait on this sample.
bool TorvoProcessor::takeIncoming (const Beslut& b, Loop& g, int s)
{
    passIncoming (g, s);
    while (g.next < incomingCount && incomingNotes[(size_t) g.next].sampleOffset == s)
    {
        const int note = incomingNotes[(size_t) g.next].note;
        ++g.next;
        if (note < 0)
        {
            midiEngine.heldNotes[-1 - note] = 0;
            continue;
        }
        if (b.heldOn)
            midiEngine.heldNotes[note] = 1;
        if (b.keyOn)
        {
            keyboardTranspose = note - 60;
            midiEngine.settings.root = note + torvo::rawInt (pGrund) - 60;
        }
        if (b.stegOn)
        {
            motor.stepQueued = true;
            return g.next < incomingCount && incomingNotes[(size_t) g.next].sampleOffset == s;
        }
    }
    return false;
}

// One tick of the motor and, unless the block is silenced, of the notes; the event cap
// silences the rest of the block.
void TorvoProcessor::tickEngines (const Beslut& b, torvo::MidiUt& ut, Loop& g, int s)
{
    const bool runningBefore = motor.running;
    const bool stepped = motor.tick (panel);
    if (g.silenced)
        return;
    if (runningBefore && ! motor.running)
        midiEngine.flush (ut, s);
    else if (! b.mute)
        midiEngine.tick (ut, s, motor, panel, stepped);
    capEvents (ut, g, s);
}

void TorvoProcessor::capEvents (torvo::MidiUt& ut, Loop& g, int s)
{
    if (ut.added >= torvo::kMaxEventsPerBlock)
    {
        midiEngine.flush (ut, s);
        g.silenced = true;
    }
}

void TorvoProcessor::publish (const Beslut& b)
{
    // Release stores: the readers only need each value whole, and a locked exchange each would cost more.
    constexpr auto r = std::memory_order_release;
    ports.clockOutRunning.store (motor.running, r);
    const bool visas = motor.gateLeft > 0 || motor.running || korsatt (b.mode) == Korsatt::stegvis;
    visning.stegA.store (visas ? motor.step : -1, r);
    visning.gar.store (motor.running, r);
    visning.grind.store (motor.gateLeft > 0, r);
    visning.stegB.store ((panel.vaxelB == 0 || torvo::enRad (panel.mode)) ? motor.step % 12 : motor.gearPosB, r);
    visning.stegC.store (panel.vaxelC != 0 ? motor.gearPosC : motor.step % 12, r);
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
        const bool tempo = bpm.hasValue() && std::isfinite (*bpm) && *bpm > 0.0 && *bpm <= kStorstaTempo;
        if (tempo)
            panel.bpm = *bpm;
        auto ppq = pos->getPpqPosition();
        if (ppq.hasValue() && Lage::iTakter (*pos))
            ppq = lage.placera (*pos, tempo ? *bpm : 0.0, sampleRate, n);
        else if (! ppq.hasValue() || Lage::motsager (*pos))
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
        lage.fortsatt (h.playing, n);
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
    begaran.nollstall.exchange (false);
    begaran.startStopp.exchange (false);
    begaran.steg.exchange (false);
    visning.stegA.exchange (-1);
    visning.gar.exchange (false);
    visning.grind.exchange (false);
    ports.clockOutRunning.exchange (false);
    lastPpqValid = false;
    begaran.omstart.exchange (false);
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
            const int target = inlarning.mal.exchange (-1);
            if (target >= 0)
            {
                inlarning.karta[(size_t) d1].exchange (target);
                inlarning.senasteCc.exchange (d1);
            }
            if (inlarning.karta[(size_t) d1].load() >= 0)
            {
                inlarning.varde[(size_t) d1].exchange (d2);
                hushallning->paminn();
            }
            continue;
        }
        if (status != 0x90 && status != 0x80)
            continue;
        const bool noteOn = status == 0x90 && d2 > 0;
        if (noteOn && recordRow >= 1 && recordRow <= 3)
        {
            const int k = inspelning.raknare.fetch_add (1) % 12;
            if (performance.deep[djup::sparr[k]] == 0)
            {
                inspelning.noter[(size_t) ((recordRow - 1) * 12 + k)].exchange (recordRow == 3 ? d2 : d1);
                hushallning->paminn();
            }
        }
        if ((heldOn || (noteOn && (keyOn || stegOn))) && incomingCount < kMaxIncoming)
            incomingNotes[(size_t) incomingCount++] = { meta.samplePosition, noteOn ? d1 : -1 - d1 };
    }
}

void TorvoProcessor::fillSettings (torvo::MidiSettings& s, int deep180) const
{
    using torvo::Param;
    const Param dest[4] = { Param::destA, Param::destB, Param::destC, Param::destAB };
    const Param cc[4] = { Param::ccA, Param::ccB, Param::ccC, Param::ccAB };
    for (int o = 0; o < 4; ++o)
    {
        s.dest[o] = torvo::rawInt (raa (dest[o]));
        s.cc[o] = torvo::rawInt (raa (cc[o]));
    }
    for (int i = 0; i < 12; ++i)
        s.trig[i] = torvo::rawBool (raa (torvo::steg (torvo::StegFalt::t, i + 1)));
    s.kanal = torvo::rawInt (raa (Param::kanal));
    s.root = torvo::rawInt (pGrund) + keyboardTranspose;
    s.trigkanal = torvo::rawInt (raa (Param::trigkanal));
    s.trignot = torvo::rawInt (raa (Param::trignot));
    s.multi = torvo::rawBool (raa (Param::multi));
    s.gateC = torvo::rawBool (raa (Param::gateC));
    s.pulseNote = torvo::rawInt (raa (Param::pulseNote));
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
    begaran.omstart.exchange (true);
}
