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

// Every instance has the same IDs: sorted once, in byte order (the order of the characters in
// UTF-8), each with its index.
const std::vector<std::pair<const char*, int>>& ordning()
{
    static const auto o = [] {
        std::vector<std::pair<const char*, int>> t;
        t.reserve (torvo::kParamAntal);
        for (int i = 0; i < torvo::kParamAntal; ++i)
            t.emplace_back (torvo::paramId (torvo::Param (i)).toRawUTF8(), i);
        std::sort (t.begin(), t.end(),
                   [] (const auto& x, const auto& y) { return std::strcmp (x.first, y.first) < 0; });
        return t;
    }();
    return o;
}

const juce::Identifier& barnTyp()
{
    static const juce::Identifier t ("PARAM");
    return t;
}
const juce::Identifier& idNyckel()
{
    static const juce::Identifier t ("id");
    return t;
}
const juce::Identifier& vardeNyckel()
{
    static const juce::Identifier t ("value");
    return t;
}
} // namespace

juce::RangedAudioParameter* Parametrar::getParameter (juce::StringRef id) const noexcept
{
    const auto& o = ordning();
    const char* text = id.text.getAddress();
    const auto it = std::lower_bound (o.begin(), o.end(), text,
                                      [] (const auto& rad, const char* t) { return std::strcmp (rad.first, t) < 0; });
    if (it == o.end() || std::strcmp (it->first, text) != 0 || it->second >= processor.getParameters().size())
        return nullptr;
    return static_cast<juce::RangedAudioParameter*> (processor.getParameters()[it->second]);
}

std::atomic<float>* Parametrar::getRawParameterValue (juce::StringRef id) const noexcept
{
    auto* v = torvo::raaVarde (getParameter (id));
    return v != nullptr ? &v->varde : nullptr;
}

juce::ValueTree& Parametrar::tillstand()
{
    const std::scoped_lock lock { gjord };
    if (! state.isValid())
        kopplaBarn (gorTillstand());
    return state;
}

juce::ValueTree Parametrar::copyState()
{
    const std::scoped_lock lock { gjord };
    if (! state.isValid())
        kopplaBarn (gorTillstand());
    skrivVarden();
    return state.createCopy();
}

void Parametrar::replaceState (const juce::ValueTree& tree)
{
    const std::scoped_lock lock { gjord };
    kopplaBarn (tree);
}

// The framework's tree takes a new tree of values so: each child with a parameter's ID becomes
// that parameter's (the last of several), and the parameter takes its value (its default when it
// has none) unless it rounds to the one held; a parameter without one gets a child of its own,
// appended in the order of the IDs, and goes back to its default; then every value that moved is
// written in.
void Parametrar::kopplaBarn (const juce::ValueTree& tree)
{
    state = tree;
    const auto& all = processor.getParameters();
    barn.assign ((size_t) all.size(), {});
    auto las = [] (juce::RangedAudioParameter& p, const juce::ValueTree& child) {
        const float plain = child.getProperty (vardeNyckel(), p.convertFrom0to1 (p.getDefaultValue()));
        if (! juce::approximatelyEqual (plain, torvo::raaVarde (&p)->varde.load()))
            p.setValueNotifyingHost (p.convertTo0to1 (plain));
    };
    for (const auto& child : state)
    {
        auto* p = getParameter (child.getProperty (idNyckel()).toString());
        if (torvo::raaVarde (p) == nullptr)
            continue;
        barn[(size_t) p->getParameterIndex()] = child;
        las (*p, child);
    }
    for (const auto& [id, i] : ordning())
    {
        if (barn[(size_t) i].isValid())
            continue;
        auto& p = *static_cast<juce::RangedAudioParameter*> (all[i]);
        auto& b = barn[(size_t) i];
        b = juce::ValueTree (barnTyp());
        b.setProperty (idNyckel(), p.paramID, nullptr);
        state.appendChild (b, nullptr);
        las (p, b);
    }
    skrivVarden();
}

// What moved since the last writing, in the order of the IDs: a value already there that rounds
// to the one held stays as it is.
void Parametrar::skrivVarden()
{
    const auto& all = processor.getParameters();
    for (const auto& [id, i] : ordning())
    {
        auto* v = torvo::raaVarde (all[i]);
        if (v == nullptr || ! v->flyttad.exchange (false))
            continue;
        auto& b = barn[(size_t) i];
        const float plain = v->varde.load();
        if (const auto* held = b.getPropertyPointer (vardeNyckel()))
        {
            if (! juce::approximatelyEqual ((float) *held, plain))
                b.setProperty (vardeNyckel(), plain, nullptr);
        }
        else
            b.setProperty (vardeNyckel(), plain, nullptr);
    }
}

// A child per parameter in the order of the IDs, each with its ID and the value it holds: as the
// framework's tree holds them once it has copied the values in (a value never set is the default
// as it stands before any snapping).
juce::ValueTree Parametrar::gorTillstand() const
{
    const auto& all = processor.getParameters();
    juce::ValueTree tree (typ());
    for (const auto& [id, i] : ordning())
    {
        juce::ValueTree child (barnTyp());
        child.setProperty (idNyckel(), static_cast<const juce::RangedAudioParameter*> (all[i])->paramID, nullptr);
        child.setProperty (vardeNyckel(), torvo::raaVarde (all[i])->varde.load(), nullptr);
        tree.appendChild (child, nullptr);
    }
    return tree;
}

TorvoProcessor::TorvoProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this), history (std::make_unique<torvo::MidiHistory>()), incomingNotes (new NoteEvent[kMaxIncoming])
{
    for (auto& p : torvo::layout (&textKallor))
        addParameter (p.release());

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
