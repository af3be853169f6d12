// The library page: program browser with favourites, and the user bank of saved states.
#include "editor/DeepPanel.h"

#include "lang/Sprak.h"
#include "look/BalkColours.h"
#include "plugin/PluginProcessor.h"
#include "presets/Fil.h"

namespace
{
constexpr juce::int64 kStorstaFavoriter = 65536; // 1024 indices need a tenth of it

// The favourites file's lines; false when a file is there that cannot be read, which
// is then left alone.
bool favoriter (const juce::File& file, juce::StringArray& lines)
{
    juce::MemoryBlock data;
    const bool read = torvo::lasFil (file, kStorstaFavoriter, data);
    lines = juce::StringArray::fromLines (juce::String::createStringFromData (data.getData(), (int) data.getSize()));
    return read || ! file.exists();
}

// A leading "~" would make getChildFile read the name as a home folder, "./" keeps it
// inside; a separator cannot come from a typed name (createLegalFileName drops it). Where
// a backslash is no separator, a file copied in with one in its name still loads.
juce::File iBanken (const juce::File& folder, const juce::String& name)
{
    if (name.containsChar ('/') || name.containsChar (juce::File::getSeparatorChar()))
        return {};
    return folder.getChildFile ("./" + name + ".torvo");
}

// Writes beside the target and swaps it in only when every byte arrived, so a failed
// write leaves the old file as it was.
bool skrivHel (const juce::File& target, const std::function<void (juce::OutputStream&)>& write)
{
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temp.getFile(), 16384);
        if (! out.openedOk())
            return false;
        write (out);
        out.flush();
        if (! out.getStatus().wasOk())
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}

// The framework's editor colours belong to another palette; these match the panel's boxes.
void falt (juce::TextEditor* e)
{
    using namespace BalkColours;
    e->setColour (juce::TextEditor::backgroundColourId, raised);
    e->setColour (juce::TextEditor::textColourId, text);
    e->setColour (juce::TextEditor::outlineColourId, line2);
    e->setColour (juce::TextEditor::focusedOutlineColourId, sodium);
    e->setColour (juce::TextEditor::highlightColourId, sodium.withAlpha (0.35f));
    e->setColour (juce::CaretComponent::caretColourId, sodium);
    e->setFont (juce::FontOptions (15.0f));
    e->setJustification (juce::Justification::centredLeft);
}
} // namespace

juce::File DeepPanel::defaultBankFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Vinterljus/TORVO/Bank");
}

void DeepPanel::library()
{
    search = add<juce::TextEditor> ({ 140, 110, 700, 42 });
    falt (search);
    search->setTextToShowWhenEmpty (sprak::val ("Sök namn eller kategori", "Search name or category"), juce::Colours::grey);
    search->onTextChange = [this] { refreshPrograms(); };

    favouritesFilter = new juce::ToggleButton (sprak::val ("Favoriter", "Favorites"));
    items.add (favouritesFilter);
    addAndMakeVisible (favouritesFilter);
    favouritesFilter->setBounds (854, 114, 272, 34);
    favouritesFilter->onClick = [this] { refreshPrograms(); };

    programList = add<juce::ComboBox> ({ 140, 165, 700, 48 });
    refreshPrograms();
    programList->onChange = [this, list = programList] { processor.applyPreset (list->getSelectedId() - 1); };

    auto* favorit = add<juce::TextButton> ({ 850, 165, 280, 48 });
    favorit->setButtonText (sprak::val ("Favorit + / -", "Favorite + / -"));
    favorit->onClick = [this] { toggleFavourite(); };

    auto* rubrik = add<juce::Label> ({ 140, 290, 990, 40 });
    rubrik->setText (sprak::val ("EGEN BANK   /   hela instrumentets inställningar",
                                 "USER BANK   /   complete instrument settings"),
                     juce::dontSendNotification);
    goldCentred (rubrik);

    nameField = add<juce::TextEditor> ({ 140, 350, 700, 42 });
    falt (nameField);
    bankList = add<juce::ComboBox> ({ 140, 405, 700, 42 });
    refreshBank();

    bankStatus = add<juce::Label> ({ 140, 460, 990, 40 });
    goldCentred (bankStatus);

    auto* spara = add<juce::TextButton> ({ 850, 350, 280, 42 });
    spara->setButtonText (sprak::val ("Spara ny", "Save new"));
    spara->onClick = [this] { saveNew(); };
    auto* lasIn = add<juce::TextButton> ({ 850, 405, 280, 42 });
    lasIn->setButtonText (sprak::val ("Läs in", "Load"));
    lasIn->onClick = [this] { load(); };
}

void DeepPanel::refreshPrograms()
{
    if (programList == nullptr)
        return;
    juce::StringArray lines;
    favoriter (favouritesFile(), lines);
    const auto text = search != nullptr ? search->getText() : juce::String();
    const bool bara = favouritesFilter != nullptr && favouritesFilter->getToggleState();

    programList->clear (juce::dontSendNotification);
    for (int i = 0; i < processor.getNumPrograms(); ++i)
    {
        const auto name = processor.getProgramName (i);
        if (! name.containsIgnoreCase (text))
            continue;
        if (bara && ! lines.contains (juce::String (i)))
            continue;
        programList->addItem (name, i + 1);
    }
    programList->setSelectedId (processor.currentProgram.load() + 1, juce::dontSendNotification);
}

void DeepPanel::toggleFavourite()
{
    const auto file = favouritesFile();
    juce::StringArray lines;
    const int current = processor.currentProgram.load();
    if (! favoriter (file, lines) || current < 0)
        return;

    const juce::String s (current);
    if (lines.contains (s))
        lines.removeString (s);
    else
        lines.add (s);

    bankFolder.createDirectory();
    const auto text = lines.joinIntoString ("\n");
    skrivHel (file, [&text] (juce::OutputStream& out) { out.writeText (text, false, false, "\r\n"); });
    refreshPrograms();
}

void DeepPanel::refreshBank()
{
    if (bankList == nullptr)
        return;
    bankList->clear();
    int id = 1;
    for (const auto& f : bankFolder.findChildFiles (juce::File::findFiles, false, "*.torvo"))
        bankList->addItem (f.getFileNameWithoutExtension(), id++);
}

void DeepPanel::saveNew()
{
    if (nameField == nullptr)
        return;
    const auto name = juce::File::createLegalFileName (nameField->getText().trim());
    if (name.isEmpty())
        return;

    bankFolder.createDirectory();
    const auto target = bankFolder.getNonexistentChildFile ("./" + name, ".torvo", true);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    const bool ok = state.getSize() > 0 && target.getParentDirectory() == bankFolder
                    && skrivHel (target, [&state] (juce::OutputStream& out) { out.write (state.getData(), state.getSize()); });

    if (bankStatus != nullptr)
        bankStatus->setText (ok ? target.getFileName() : juce::String ("!"), juce::dontSendNotification);
    refreshBank();
}

void DeepPanel::load()
{
    const auto name = bankList != nullptr ? bankList->getText() : juce::String();
    const auto file = iBanken (bankFolder, name);
    juce::MemoryBlock data;
    if (file == juce::File() || ! torvo::lasFil (file, torvo::kStorstaState, data))
        return;
    processor.setStateInformation (data.getData(), (int) data.getSize());
}
