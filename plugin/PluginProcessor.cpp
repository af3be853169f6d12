#include "plugin/PluginProcessor.h"
#include "plugin/ParamLayout.h"
#include "plugin/PluginEditor.h"
#include "presets/Presets.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace djup = torvo::djup;

namespace
{
template <typename Array>
void clearAtomics (Array& arr)
{
    for (auto& a : arr)
        a.store (-1);
}

} // namespace

Parametrar::Parametrar (juce::AudioProcessor& p) : juce::AudioProcessorValueTreeState (p, nullptr)
{
    // The timer is a private base of the framework's tree, reached by the one cast that may.
    ((juce::Timer&) *this).stopTimer();
}

juce::ValueTree& Parametrar::tillstand()
{
    const std::scoped_lock lock { gjord };
    if (! state.isValid())
        state = gorTillstand();
    return state;
}

juce::ValueTree Parametrar::copyState()
{
    tillstand();
    return juce::AudioProcessorValueTreeState::copyState();
}

void Parametrar::replaceState (const juce::ValueTree& tree)
{
    const std::scoped_lock lock { gjord };
    juce::AudioProcessorValueTreeState::replaceState (tree);
}

// A child per parameter in the order of the IDs, each with its ID and the value it holds: as the
// framework's tree holds them once it has copied the values in (a value never set is the default
// as it stands before any snapping). Made while nothing listens, the tree is taken with one
// lookup per parameter, where the framework's own making announces every child and every value
// to itself.
juce::ValueTree Parametrar::gorTillstand() const
{
    const auto& all = processor.getParameters();
    auto ranged = [&all] (int i) { return static_cast<const juce::RangedAudioParameter*> (all[i]); };
    // Every instance has the same IDs, so they are sorted once; byte order is the order of the
    // characters in UTF-8.
    static const auto ordning = [&] {
        std::vector<std::pair<const char*, int>> o;
        for (int i = 0; i < all.size(); ++i)
            o.emplace_back (ranged (i)->paramID.toRawUTF8(), i);
        std::sort (o.begin(), o.end(),
                   [] (const auto& x, const auto& y) { return std::strcmp (x.first, y.first) < 0; });
        std::vector<int> index;
        for (const auto& rad : o)
            index.push_back (rad.second);
        return index;
    }();
    static const juce::Identifier barn ("PARAM"), id ("id"), value ("value");
    juce::ValueTree tree (typ());
    for (int i : ordning)
    {
        const auto& p = *ranged (i);
        juce::ValueTree child (barn);
        child.setProperty (id, p.paramID, nullptr);
        child.setProperty (value, getRawParameterValue (p.paramID)->load(), nullptr);
        tree.appendChild (child, nullptr);
    }
    return tree;
}

TorvoProcessor::TorvoProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this), history (std::make_unique<torvo::MidiHistory>()), incomingNotes (new NoteEvent[kMaxIncoming])
{
    for (auto& p : torvo::layout (&textKallor))
        parameters.createAndAddParameter (std::move (p));

    clearAtomics (inlarning.karta);
    clearAtomics (inlarning.varde);
    clearAtomics (inspelning.noter);

    kopplaRaaVarden();
    fillSettings (midiEngine.settings, 0);
    navFile = juce::File (sb::Nav::defaultPath());
    // A new processor has no work for the housekeeping: nothing is started here.
    andring.klockaIn = parameters.getParameter (torvo::deepId (djup::klockaIn))->getParameterIndex();
    andring.klockaUt = parameters.getParameter (torvo::deepId (djup::klockaUt))->getParameterIndex();
    addListener (&andring);
}

TorvoProcessor::~TorvoProcessor()
{
    // Waits only for a pass that is running; a timer still going stops at its next tick. No
    // pass writes a parameter after this, so the listener goes unheard.
    hushallning->slapp();
    vaktare->glom (hushallning.get());
    removeListener (&andring);
    ports.shutdown();
    reserveBuffer = juce::MidiBuffer();
    nav.close();
}

bool TorvoProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::stereo() || out == juce::AudioChannelSet::mono();
}

juce::AudioProcessorEditor* TorvoProcessor::createEditor()
{
    return new TorvoEditor (*this);
}

int TorvoProcessor::getNumPrograms()
{
    return torvo::kPresetBankSize;
}

int TorvoProcessor::getCurrentProgram()
{
    return juce::jmax (0, currentProgram.load());
}

void TorvoProcessor::setCurrentProgram (int index)
{
    applyPreset (index, true);
}

const juce::String TorvoProcessor::getProgramName (int index)
{
    return juce::String::fromUTF8 (torvo::programText (index).c_str());
}

void TorvoProcessor::kopplaRaaVarden()
{
    using torvo::Param;
    for (int i = 0; i < torvo::kParamAntal; ++i)
    {
        kallor.param[i] = parameters.getRawParameterValue (torvo::paramId (Param (i)));
        jassert (kallor.param[i] != nullptr);
    }
    textKallor.range5 = raa (Param::range5);
    textKallor.synk = raa (Param::synk);
    pVard = raa (Param::vard);
    pMidisteg = raa (Param::midisteg);
    pNav = raa (Param::nav);
    pGrund = raa (Param::grund);
    pKeyboard = raa (Param::keyboard);
    for (int m = 0; m < torvo::kDeepAntal; ++m)
        deepParam[m] = raa (torvo::deep (m));
}

void TorvoProcessor::skrivParam (torvo::Param param, float plain)
{
    auto* p = static_cast<juce::RangedAudioParameter*> (getParameters()[torvo::nr (param)]);
    p->beginChangeGesture();
    p->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, p->convertTo0to1 (plain)));
    p->endChangeGesture();
}

void TorvoProcessor::prepareToPlay (double sr, int)
{
    sampleRate = sr;
    motor.sampleRate = sr;
    reserveBuffer.ensureSize (torvo::kReserveBytes);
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
    begaran.omstart.exchange (true);
    // From here the audio thread may leave work.
    vaktare->bevaka (hushallning);
}

void TorvoProcessor::releaseResources()
{
    ports.clockOutRunning.exchange (false);
    begaran.omstart.exchange (true);
    vaktare->glom (hushallning.get());
}

void TorvoProcessor::timerCallback()
{
    if (torvo::rawInt (deepParam[djup::klockaIn]) != 0)
        ports.openInput();
    else
        ports.closeInput();
    if (torvo::rawInt (deepParam[djup::klockaUt]) != 0)
        ports.openOutput();
    else
        ports.closeOutput();

    // What waits is taken first. Two or more values are one bracket; a single value takes its
    // turn without the counter: one value is never half read, and a block that met the bracket
    // would let go of its notes each time a learned knob is turned.
    const auto& all = getParameters();
    std::array<std::pair<int, int>, 128> larda;
    std::array<std::pair<int, int>, 36> inspelade;
    size_t antalLarda = 0, antalInspelade = 0;
    for (int c = 0; c < 128; ++c)
    {
        const int v = inlarning.varde[(size_t) c].exchange (-1);
        const int m = inlarning.karta[(size_t) c].load();
        if (v >= 0 && m >= 0 && m < all.size())
            larda[antalLarda++] = { m, v };
    }
    for (int i = 0; i < 36; ++i)
    {
        const int v = inspelning.noter[(size_t) i].exchange (-1);
        if (v >= 0)
            inspelade[antalInspelade++] = { i, v };
    }
    if (antalLarda + antalInspelade == 0)
        return;

    const torvo::Skrivning skrivning (skrivtur, antalLarda + antalInspelade > 1);
    for (size_t k = 0; k < antalLarda; ++k)
    {
        auto* p = all[larda[k].first];
        p->beginChangeGesture();
        p->setValueNotifyingHost ((float) larda[k].second / 127.0f);
        p->endChangeGesture();
    }
    const int grund = torvo::rawInt (pGrund);
    const bool range5 = torvo::rawBool (raa (torvo::Param::range5));
    const torvo::StegFalt rows[3] = { torvo::StegFalt::a, torvo::StegFalt::b, torvo::StegFalt::c };
    for (size_t k = 0; k < antalInspelade; ++k)
    {
        const auto [i, v] = inspelade[k];
        const int row = i / 12;
        const float semis = (float) (v - grund);
        const float value = row == 2 ? (float) v / 127.0f : torvo::rattFranHalvtoner (semis, range5);
        skrivParam (torvo::steg (rows[row], i % 12 + 1), value);
    }
}

bool TorvoProcessor::harArbete() const
{
    if (torvo::rawInt (deepParam[djup::klockaIn]) != 0 || torvo::rawInt (deepParam[djup::klockaUt]) != 0
        || ports.clockInput != nullptr || ports.clockOutput != nullptr)
        return true;
    const auto vantar = [] (const auto& lador) {
        return std::any_of (lador.begin(), lador.end(), [] (const auto& v) { return v.load() >= 0; });
    };
    return vantar (inlarning.varde) || vantar (inspelning.noter);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TorvoProcessor();
}
