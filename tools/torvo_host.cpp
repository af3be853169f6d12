// Loads a built TORVO VST3 or LV2 through the framework's own plug-in hosting, checks
// what a host sees (parameters, programs, state) and renders MIDI like torvo-render.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include "engine/Params.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <future>
#include <iostream>
#include <limits>
#include <thread>
#include <vector>

namespace
{
struct Transport : juce::AudioPlayHead
{
    double ppq = 0.0, bpm = 120.0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        info.setIsPlaying (true);
        info.setTimeSignature (TimeSignature { 4, 4 });
        return info;
    }
};

// The instrument's own parameters come first; a VST3 host adds its MIDI controllers after them.
constexpr int kEgnaParametrar = torvo::kParamAntal;

// One block after each round of changes: a VST3 processor hears of them while it plays.
void settle (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> audio (2, 64);
    juce::MidiBuffer midi;
    plugin.processBlock (audio, midi);
}

// A host that moves every parameter after saving must read back exactly the saved values.
juce::String restoreCheck (juce::AudioPluginInstance& plugin)
{
    plugin.prepareToPlay (48000.0, 64);
    juce::Random rng (13);
    const auto& all = plugin.getParameters();
    const juce::Array<juce::AudioProcessorParameter*> params (all.begin(), juce::jmin (all.size(), kEgnaParametrar));
    for (auto* p : params)
        p->setValueNotifyingHost (rng.nextFloat());
    settle (plugin);
    // A host shows what it last sent until the plug-in says otherwise; after a first load it
    // shows what the instrument holds (an on/off or a step, not the raw value sent).
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    plugin.setStateInformation (state.getData(), (int) state.getSize());
    settle (plugin);
    std::vector<float> saved;
    for (auto* p : params)
        saved.push_back (p->getValue());
    for (auto* p : params)
        p->setValueNotifyingHost (rng.nextFloat());
    settle (plugin);
    plugin.setStateInformation (state.getData(), (int) state.getSize());
    settle (plugin);
    plugin.releaseResources();
    for (int i = 0; i < params.size(); ++i)
        if (! juce::exactlyEqual (params[i]->getValue(), saved[(size_t) i]))
            return params[i]->getName (40) + " reads " + juce::String (params[i]->getValue())
                   + " after a restore, saved " + juce::String (saved[(size_t) i]);
    return {};
}

// Values that are no numbers, sent as a host's edits and as automation, leave the state as it was.
juce::String noNumbersCheck (juce::AudioPluginInstance& plugin)
{
    plugin.prepareToPlay (48000.0, 64);
    juce::MemoryBlock before, after;
    plugin.getStateInformation (before);
    const auto& all = plugin.getParameters();
    const float none[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity() };
    for (int i = 0; i < juce::jmin (all.size(), kEgnaParametrar); ++i)
        all[i]->setValueNotifyingHost (none[i % 3]);
    settle (plugin);
    plugin.getStateInformation (after);
    plugin.releaseResources();
    return after == before ? juce::String() : "values that are no numbers changed the state";
}

// What the plug-in reports to the host while the host restores its last program, kept as a
// host keeps it for the processor's next block and handed over in one block of no samples.
struct HeldReports : juce::AudioProcessorListener, Steinberg::Vst::IParameterChanges
{
    struct Queue : Steinberg::Vst::IParamValueQueue
    {
        Steinberg::Vst::ParamID id = 0;
        double value = 0.0;
        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void**) override
        {
            return Steinberg::kNoInterface;
        }
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }
        Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        Steinberg::int32 PLUGIN_API getPointCount() override { return 1; }
        Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 i, Steinberg::int32& offset, double& v) override
        {
            offset = 0;
            v = value;
            return i == 0 ? Steinberg::kResultTrue : Steinberg::kResultFalse;
        }
        Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32, double, Steinberg::int32&) override
        {
            return Steinberg::kResultFalse;
        }
    };
    std::map<int, Queue> held;

    void audioProcessorParameterChanged (juce::AudioProcessor* p, int index, float value) override
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p->getParameters()[index]);
        auto& queue = held[index];
        queue.id = (Steinberg::Vst::ParamID) hosted->getParameterID().getLargeIntValue();
        queue.value = value;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void**) override
    {
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
    Steinberg::int32 PLUGIN_API getParameterCount() override { return (Steinberg::int32) held.size(); }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 i) override
    {
        return i >= 0 && i < (Steinberg::int32) held.size() ? &std::next (held.begin(), i)->second : nullptr;
    }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID&,
                                                                   Steinberg::int32&) override
    {
        return nullptr;
    }

    bool handOver (juce::AudioPluginInstance& plugin)
    {
        struct Visitor : juce::ExtensionsVisitor
        {
            Steinberg::Vst::IComponent* component = nullptr;
            void visitVST3Client (const VST3Client& c) override { component = c.getIComponentPtr(); }
        } visitor;
        plugin.getExtensions (visitor);
        Steinberg::Vst::IAudioProcessor* processor = nullptr;
        if (visitor.component == nullptr
            || visitor.component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, (void**) &processor)
                   != Steinberg::kResultOk)
            return false;
        Steinberg::Vst::ProcessData data;
        data.inputParameterChanges = this;
        const bool ok = processor->process (data) == Steinberg::kResultOk;
        processor->release();
        return ok;
    }
};

// A VST3 session reopened: the host hands back its last program (its program parameter) and
// the saved state, in either order, and the state must win; a program chosen after that must
// still load.
juce::String reopenCheck (juce::AudioPluginFormatManager& formats, const juce::PluginDescription& desc, int program)
{
    juce::String error;
    auto open = [&] {
        auto p = formats.createPluginInstance (desc, 48000.0, 64, error);
        if (p != nullptr)
            p->prepareToPlay (48000.0, 64);
        return p;
    };
    // Blocks with the messages between them, until the host's values have stood still for eight
    // (a loaded machine takes longer): what the plug-in reports reaches the host and what the
    // host queued reaches the processor.
    auto settle = [] (juce::AudioPluginInstance& p) {
        juce::AudioBuffer<float> audio (2, 64);
        juce::MidiBuffer midi;
        std::vector<float> last;
        for (int i = 0, still = 0; i < 500 && still < 8; ++i)
        {
            audio.clear();
            midi.clear();
            p.processBlock (audio, midi);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            std::vector<float> now;
            for (auto* q : p.getParameters())
                now.push_back (q->getValue());
            still = now == last ? still + 1 : 0;
            last = std::move (now);
        }
    };
    auto c1 = [] (juce::AudioPluginInstance& p) -> juce::AudioProcessorParameter* {
        for (auto* q : p.getParameters())
            if (q->getName (40) == "C 1")
                return q;
        return nullptr;
    };
    auto first = open();
    if (first == nullptr || c1 (*first) == nullptr)
        return "cannot load, or no C 1: " + error;
    first->setCurrentProgram (program);
    settle (*first);
    c1 (*first)->setValueNotifyingHost (0.25f);
    settle (*first);
    const float kept = c1 (*first)->getValue();
    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    first.reset();

    const int other = (program + 1) % 1024;
    auto fresh = open();
    fresh->setCurrentProgram (other);
    settle (*fresh);
    const float otherC1 = c1 (*fresh)->getValue();
    fresh.reset();

    for (const bool programFirst : { true, false })
    {
        const juce::String order = programFirst ? "program, then state" : "state, then program";
        auto p = open();
        HeldReports reports;
        if (programFirst)
        {
            p->addListener (&reports);
            p->setCurrentProgram (program);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
            p->removeListener (&reports);
            // The framework's hosting hands over what it holds before the state, and then only
            // what it restored; a host that held on hands its copies over afterwards.
            juce::AudioBuffer<float> audio (2, 64);
            juce::MidiBuffer midi;
            p->processBlock (audio, midi);
        }
        p->setStateInformation (saved.getData(), (int) saved.getSize());
        if (programFirst && ! reports.handOver (*p))
            return order + ": the VST3's processor takes no block of held values";
        if (! programFirst)
            p->setCurrentProgram (program);
        settle (*p);
        if (! juce::exactlyEqual (c1 (*p)->getValue(), kept))
            return order + ": C 1 reads " + juce::String (c1 (*p)->getValue()) + ", saved " + juce::String (kept);
        juce::MemoryBlock again;
        p->getStateInformation (again);
        if (again != saved)
            return order + ": the state saved again differs from the one restored";
        p->setCurrentProgram (other);
        settle (*p);
        if (! juce::exactlyEqual (c1 (*p)->getValue(), otherC1))
            return order + ": program " + juce::String (other) + " chosen afterwards leaves C 1 at "
                   + juce::String (c1 (*p)->getValue()) + ", not its " + juce::String (otherC1);
    }
    return {};
}

// Opens and closes the plug-in from a worker thread while the message loop runs, as plug-in
// validators do; every tenth time its editor is opened and closed on the message thread.
juce::String stress (juce::AudioPluginFormatManager& formats, const juce::PluginDescription& desc, int times,
                     bool editors)
{
    juce::String error;
    // The framework's VST3 hosting shares one run loop among its instances and ends it with
    // the last one; ended inside an event-loop round that has already picked the editor's X
    // connection, that round calls into the ended run loop. One instance held throughout
    // keeps it, and ends it outside the loop.
    auto keeper = formats.createPluginInstance (desc, 48000.0, 512, error);
    if (keeper == nullptr)
        return error;
    std::thread worker ([&] {
        for (int i = 0; i < times && error.isEmpty(); ++i)
        {
            auto plugin = formats.createPluginInstance (desc, 48000.0, 512, error);
            if (plugin == nullptr)
                break;
            // The editor, and the instance's end, on the message thread: the framework's
            // VST3 hosting waits there for the plug-in's run-loop handlers to go.
            juce::WaitableEvent closed;
            juce::MessageManager::callAsync ([&] {
                if (i % 10 == 0 && editors)
                    if (std::unique_ptr<juce::AudioProcessorEditor> editor { plugin->createEditor() })
                        editor->setVisible (true);
                plugin.reset();
                closed.signal();
            });
            closed.wait();
        }
        juce::MessageManager::callAsync ([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    });
    juce::MessageManager::getInstance()->runDispatchLoop();
    worker.join();
    keeper.reset();
    return error;
}

// The format's own instantiation makes the instance on the calling thread; the public one
// posts it to the message thread and waits there.
struct Direkt : juce::LV2PluginFormat
{
    using juce::AudioPluginFormat::createPluginInstance;
};

// The VST3's processing component, made and released through the module's own factory on the
// calling thread: the framework's VST3 hosting drops an instance on the message thread only.
struct Vst3Modul
{
    void* so = nullptr;
    Steinberg::IPluginFactory* fabrik = nullptr;
    Steinberg::TUID cid {};

    explicit Vst3Modul (const juce::String& bundle)
    {
        const auto binary = juce::File (bundle)
                                .getChildFile ("Contents/x86_64-linux")
                                .getChildFile (juce::File (bundle).getFileNameWithoutExtension() + ".so");
        so = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (so == nullptr)
            return;
        const auto entry = (bool (*) (void*)) dlsym (so, "ModuleEntry");
        const auto factory = (Steinberg::IPluginFactory * (*) ()) dlsym (so, "GetPluginFactory");
        if (entry == nullptr || factory == nullptr || ! entry (so) || (fabrik = factory()) == nullptr)
            return;
        for (Steinberg::int32 i = 0; i < fabrik->countClasses(); ++i)
        {
            Steinberg::PClassInfo info;
            if (fabrik->getClassInfo (i, &info) == Steinberg::kResultOk
                && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                std::memcpy (cid, info.cid, sizeof (cid));
        }
    }
    ~Vst3Modul()
    {
        if (fabrik != nullptr)
            fabrik->release();
        if (so != nullptr)
        {
            if (const auto exit = (bool (*)()) dlsym (so, "ModuleExit"))
                exit();
            dlclose (so);
        }
    }
    // Makes the component and drops it at once: the processor is built and torn down here.
    bool gor()
    {
        Steinberg::FUnknown* component = nullptr;
        if (fabrik == nullptr
            || fabrik->createInstance (cid, Steinberg::FUnknown::iid, (void**) &component) != Steinberg::kResultOk
            || component == nullptr)
            return false;
        component->release();
        return true;
    }
};

// A host whose message thread waits for a worker without dispatching, as a plug-in scan or a
// session load that blocks its window does: the worker makes and drops the plug-in `times`
// times. (Once an editor has given the VST3 this thread's run loop, the framework's VST3
// client itself takes this thread's lock to make and drop its component.)
juce::String blocked (Direkt& lv2, const juce::PluginDescription& desc, int times)
{
    juce::String error;
    const bool isVst3 = desc.pluginFormatName == "VST3";
    std::unique_ptr<Vst3Modul> modul;
    if (isVst3)
        modul = std::make_unique<Vst3Modul> (desc.fileOrIdentifier);
    auto make = [&] {
        if (isVst3)
        {
            if (! modul->gor())
                error = "the VST3's factory makes no component";
            return error.isEmpty();
        }
        std::unique_ptr<juce::AudioPluginInstance> made;
        lv2.createPluginInstance (desc, 48000.0, 512,
                                  [&] (std::unique_ptr<juce::AudioPluginInstance> p, const juce::String& e) {
                                      made = std::move (p);
                                      error = e;
                                  });
        return made != nullptr;
    };
    std::promise<void> done;
    auto finished = done.get_future();
    std::thread worker ([&] {
        for (int i = 0; i < times && error.isEmpty(); ++i)
        {
            // Made and dropped only: the framework's hosting prepares under a lock of the
            // message thread of its own.
            if (! make())
                break;
        }
        done.set_value();
    });
    // No dispatching here until the worker is done, or has hung.
    const bool inTime = finished.wait_for (std::chrono::seconds (120)) == std::future_status::ready;
    if (! inTime)
    {
        worker.detach();
        return "the worker is still waiting after 120 s: the plug-in waits for the blocked message thread";
    }
    worker.join();
    return error;
}

int fail (const juce::String& why)
{
    std::cerr << "torvo-host: " << why << '\n';
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::cerr << "usage: torvo-host PLUGIN.vst3|PLUGIN.lv2 EVENTS.csv [--program N] [--seconds S] [--stress N]"
                     " [--blocked N]\n";
        return 2;
    }
    const juce::String path (argv[1]);
    const juce::File events (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    int program = -1, stressTimes = 0, blockedTimes = 0;
    double seconds = 4.0;
    for (int i = 3; i + 1 < argc; i += 2)
    {
        const juce::String arg (argv[i]);
        if (arg == "--program")
            program = juce::String (argv[i + 1]).getIntValue();
        else if (arg == "--seconds")
            seconds = juce::String (argv[i + 1]).getDoubleValue();
        else if (arg == "--stress")
            stressTimes = juce::String (argv[i + 1]).getIntValue();
        else if (arg == "--blocked")
            blockedTimes = juce::String (argv[i + 1]).getIntValue();
        else
            return fail ("unknown argument " + arg);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::AudioPluginFormatManager formats;
    auto* lv2 = new Direkt();
    formats.addFormat (new juce::VST3PluginFormat());
    formats.addFormat (lv2);
    juce::OwnedArray<juce::PluginDescription> found;
    for (auto* format : formats.getFormats())
        if (format->fileMightContainThisPluginType (path))
            format->findAllTypesForFile (found, path);
    if (found.isEmpty())
        return fail ("no plug-in in " + path);

    // A VST3 host's program is a parameter; an LV2 host's is a preset it loads, in its own time.
    if (program >= 0 && found[0]->pluginFormatName == "VST3")
        if (const auto why = reopenCheck (formats, *found[0], program); why.isNotEmpty())
            return fail ("reopening: " + why);

    if (blockedTimes > 0)
        if (const auto why = blocked (*lv2, *found[0], blockedTimes); why.isNotEmpty())
            return fail ("with the message thread blocked: " + why);

    if (stressTimes > 0)
        if (const auto why = stress (formats, *found[0], stressTimes, found[0]->pluginFormatName == "VST3");
            why.isNotEmpty())
            return fail ("opening from a worker thread: " + why);

    const double sr = 48000.0;
    const int block = 512;
    juce::String error;
    auto plugin = formats.createPluginInstance (*found[0], sr, block, error);
    if (plugin == nullptr)
        return fail ("cannot load: " + error);

    std::printf ("%s %s: %d parameters, %d programs, first \"%s\", midi in %d out %d\n",
                 found[0]->pluginFormatName.toRawUTF8(), found[0]->name.toRawUTF8(), plugin->getParameters().size(),
                 plugin->getNumPrograms(), plugin->getProgramName (0).toRawUTF8(), (int) plugin->acceptsMidi(),
                 (int) plugin->producesMidi());

    if (program >= 0)
        plugin->setCurrentProgram (program);
    juce::MemoryBlock first, second;
    plugin->getStateInformation (first);
    plugin->setStateInformation (first.getData(), (int) first.getSize());
    plugin->getStateInformation (second);
    if (first != second)
        return fail ("the state does not survive a round trip");
    if (const auto why = restoreCheck (*plugin); why.isNotEmpty())
        return fail (why);
    if (const auto why = noNumbersCheck (*plugin); why.isNotEmpty())
        return fail (why);
    plugin->setStateInformation (first.getData(), (int) first.getSize());

    Transport head;
    plugin->setPlayHead (&head);
    plugin->setPlayConfigDetails (0, 2, sr, block);
    plugin->prepareToPlay (sr, block);
    juce::AudioBuffer<float> audio (2, block);
    juce::MidiBuffer midi;
    juce::String csv;
    const auto total = (juce::int64) (seconds * sr);
    for (juce::int64 start = 0; start < total; start += block)
    {
        head.ppq = (double) start * head.bpm / (60.0 * sr);
        midi.clear();
        juce::AudioBuffer<float> part (audio.getArrayOfWritePointers(), 2,
                                       (int) juce::jmin ((juce::int64) block, total - start));
        plugin->processBlock (part, midi);
        for (const auto m : midi)
            csv << juce::String (start + m.samplePosition) << ',' << (int) m.data[0] << ','
                << (m.numBytes > 1 ? (int) m.data[1] : 0) << ',' << (m.numBytes > 2 ? (int) m.data[2] : 0) << '\n';
    }
    plugin->releaseResources();
    if (! events.replaceWithText (csv, false, false, "\n"))
        return fail ("cannot write " + events.getFullPathName());
    return 0;
}
