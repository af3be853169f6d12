// The library page: program browser with favourites, and the user bank of saved states.
#include "editor/DeepPanel.h"

#include "lang/Sprak.h"
#include "look/BalkColours.h"
#include "plugin/PluginProcessor.h"
#include "presets/Fil.h"
#include "presets/Presets.h"

#include <algorithm>

namespace
{
// Sets the limit passed to lasFil(). The largest index, 1023, takes four digits and a CRLF, so
// 1024 lines come to at most 6144 bytes.
constexpr juce::int64 kStorstaFavoriter = 65536; // 1024 indices need a tenth of it

// The favourites file's lines; false when a file is there that cannot be read, which
// is then left alone.
bool favoriter (const juce::File& file, juce::StringArray& lines)
{
    // A file that does not exist counts as success, so the first star can create it. On false,
    // toggleFavourite() stops before it writes.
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
    // A refused name gives File(), which load() takes as nothing to read. The platform's own
    // separator is tested beside the slash, so a backslash is refused on Windows but allowed in a
    // name elsewhere.
    if (name.containsChar ('/') || name.containsChar (juce::File::getSeparatorChar()))
        return {};
    return folder.getChildFile ("./" + name + ".torvo");
}

// Writes beside the target and swaps it in only when every byte arrived, so a failed
// write leaves the old file as it was.
bool skrivHel (const juce::File& target, const std::function<void (juce::OutputStream&)>& write)
{
    // The temporary file lies in the target's own folder, so the swap never has to move data
    // between disks. Its destructor deletes it on the early returns below.
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    {
        // The inner scope closes the stream before the swap, because Windows will not move a file
        // that is still open for writing.
        juce::FileOutputStream out (temp.getFile(), 16384);
        if (! out.openedOk())
            return false;
        write (out);
        // The callback reports nothing, but the stream remembers a failed write. Flushing first
        // pushes out the last buffered bytes, so their failure shows in the status too.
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
    e->setColour (juce::TextEditor::highlightColourId, sodium);
    e->setColour (juce::TextEditor::highlightedTextColourId, ground);
    e->setColour (juce::CaretComponent::caretColourId, sodium);
    // setFont() applies to text added from now on, so falt() belongs before any text is put in the
    // field.
    e->setFont (juce::FontOptions (15.0f));
    e->setJustification (juce::Justification::centredLeft);
}
} // namespace

// Only works out a path under the user's application data; nothing is created on disk here.
juce::File DeepPanel::defaultBankFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Vinterljus/TORVO/Bank");
}

// The order of construction matters: refreshPrograms() does nothing until programList exists, and
// visaFavorit() nothing until favoritKnapp does, so each is called once its control is made.
void DeepPanel::library()
{
    search = add<juce::TextEditor> ({ 140, 110, 700, 42 });
    falt (search);
    search->setTextToShowWhenEmpty (sprak::val ("Sök namn eller kategori", "Search name or category"),
                                    juce::Colours::grey);
    search->onTextChange = [this] { refreshPrograms(); };
    search->setTooltip (
        sprak::val ("Sök: listan visar bara program vars namn eller kategori innehåller texten. Enter läser in.",
                    "Search: the list shows only programs whose name or category holds the text. Enter loads."));

    favouritesFilter = new juce::ToggleButton (sprak::val ("Favoriter", "Favorites"));
    items.add (favouritesFilter);
    addAndMakeVisible (favouritesFilter);
    favouritesFilter->setBounds (854, 114, 272, 34);
    favouritesFilter->onClick = [this] { refreshPrograms(); };
    favouritesFilter->setTooltip (
        sprak::val ("Favoriter: visa bara programmen med stjärna.", "Favorites: show only the starred programs."));

    programList = add<Programlista> ({ 140, 165, 700, 310 });
    refreshPrograms();
    // fyll() leaves the list at the top, which suits a new search; when the page opens, the
    // playing program is brought into view instead.
    if (const int row = programList->getSelectedRow(); row >= 0)
        programList->scrollToEnsureRowIsOnscreen (row);
    programList->onVal = [this] (int program) { processor.applyPreset (program); };
    programList->setTooltip (
        sprak::val ("Klicka eller tryck Enter för att läsa in. Pilarna flyttar, bokstäver hoppar till ett namn.",
                    "Click or press Enter to load. The arrows move, letters jump to a name."));
    // Enter in the search field loads what the list points at, so typing and Enter is enough.
    search->onReturnKey = [this] {
        // With no row selected getSelectedRow() gives -1, and the first match is loaded. The size
        // check covers a search that matched nothing.
        const int row = juce::jmax (0, programList->getSelectedRow());
        if (row < (int) programList->rader.size())
            processor.applyPreset (programList->rader[(size_t) row]);
    };

    favoritKnapp = add<juce::TextButton> ({ 850, 165, 280, 48 });
    favoritKnapp->onClick = [this] { toggleFavourite(); };
    favoritKnapp->setTooltip (sprak::val ("Sätt eller ta bort stjärnan på programmet som spelar.",
                                          "Star the program that plays, or take its star away."));
    // The call made through refreshPrograms() above came before the button existed, so its text
    // and state are set here.
    visaFavorit();

    auto* rubrik = add<juce::Label> ({ 140, 490, 990, 40 });
    rubrik->setText (sprak::val ("EGEN BANK   /   hela instrumentets inställningar",
                                 "USER BANK   /   complete instrument settings"),
                     juce::dontSendNotification);
    goldCentred (rubrik);

    nameField = add<juce::TextEditor> ({ 140, 540, 700, 42 });
    falt (nameField);
    nameField->setTooltip (sprak::val ("Namnet på inställningen du sparar.", "The name of the setting you save."));
    bankList = add<juce::ComboBox> ({ 140, 590, 700, 42 });
    bankList->setTooltip (sprak::val ("Dina sparade inställningar.", "Your saved settings."));
    refreshBank();

    bankStatus = add<juce::Label> ({ 140, 640, 990, 40 });
    goldCentred (bankStatus);

    auto* spara = add<juce::TextButton> ({ 850, 540, 280, 42 });
    spara->setButtonText (sprak::val ("Spara ny", "Save new"));
    spara->onClick = [this] { saveNew(); };
    spara->setTooltip (sprak::val (
        "Spara ny: hela instrumentet, med minnen och MIDI-inlärning, som en ny fil. Inget skrivs över.",
        "Save new: the whole instrument, memories and MIDI learn included, as a new file. Nothing is overwritten."));
    auto* lasIn = add<juce::TextButton> ({ 850, 590, 280, 42 });
    lasIn->setButtonText (sprak::val ("Läs in", "Load"));
    lasIn->onClick = [this] { load(); };
    lasIn->setTooltip (sprak::val ("Läs in: den valda inställningen tar över hela instrumentet.",
                                   "Load: the chosen setting takes over the whole instrument."));
}

// Filters the programs by search text and favourites switch, then hands rows, stars and the
// playing program to the list. The stars are read from disk on each call, so one just written
// shows at once. The result of favoriter() can be ignored because nothing is written here.
void DeepPanel::refreshPrograms()
{
    if (programList == nullptr)
        return;
    juce::StringArray lines;
    favoriter (favouritesFile(), lines);
    const auto text = search != nullptr ? search->getText() : juce::String();
    const bool bara = favouritesFilter != nullptr && favouritesFilter->getToggleState();

    std::vector<int> rader;
    for (int i = 0; i < processor.getNumPrograms(); ++i)
    {
        if (! processor.getProgramName (i).containsIgnoreCase (text))
            continue;
        // A favourite is a whole line holding the program's number, so program 1 does not match a
        // line that says 12.
        if (bara && ! lines.contains (juce::String (i)))
            continue;
        rader.push_back (i);
    }
    // From here on a row is a position in rader, not a program number: with programs 3, 8 and 15
    // left, row 1 is program 8.
    programList->fyll (std::move (rader), lines, processor.currentProgram.load());
    visaFavorit();
}

void DeepPanel::visaFavorit()
{
    // The stars come from the list's own copy, not the file, so fyll() must have run first. A
    // negative program number means none is current and never counts as a favourite.
    if (favoritKnapp == nullptr || programList == nullptr)
        return;
    const int aktuellt = processor.currentProgram.load();
    const bool ar = aktuellt >= 0 && programList->favoriter.contains (juce::String (aktuellt));
    favoritKnapp->setToggleState (ar, juce::dontSendNotification);
    favoritKnapp->setButtonText (ar ? sprak::val ("Favorit   (ta bort)", "Favorite   (remove)")
                                    : sprak::val ("Gör till favorit", "Make favorite"));
}

DeepPanel::Programlista::Programlista() : juce::TableListBox ({}, this)
{
    using namespace BalkColours;
    auto& head = getHeader();
    const int fast = juce::TableHeaderComponent::visible;
    // paintCell() tells the cells apart by the column ids 1, 2 and 3. Equal width, minimum and
    // maximum hold the star column at 34 pixels while the others stretch; the flag leaves out
    // resizing, dragging and sorting.
    head.addColumn ({}, 1, 34, 34, 34, fast);
    head.addColumn (sprak::val ("Kategori", "Category"), 2, 210, 60, 400, fast);
    head.addColumn (sprak::val ("Namn", "Name"), 3, 420, 60, 1000, fast);
    head.setStretchToFitActive (true);
    head.setColour (juce::TableHeaderComponent::backgroundColourId, raised);
    head.setColour (juce::TableHeaderComponent::textColourId, muted);
    head.setColour (juce::TableHeaderComponent::outlineColourId, line2);
    setHeaderHeight (26);
    setRowHeight (26);
    setColour (juce::ListBox::outlineColourId, line2);
    setOutlineThickness (1);
    // The columns stretch to the width, so sideways scrolling would only cost a row.
    getViewport()->setScrollBarsShown (true, false);
    setWantsKeyboardFocus (true);
}

void DeepPanel::Programlista::fyll (std::vector<int> program, const juce::StringArray& favoritLista, int nu)
{
    rader = std::move (program);
    favoriter = favoritLista;
    // Must come before markera(): the list box takes its row count here and will not select a row
    // beyond the count it knows.
    updateContent();
    // A shorter list keeps the old scroll position, which would hide its first matches.
    getViewport()->setViewPosition (0, 0);
    markera (nu, false);
}

// Selects the playing program's row if the filter kept it, otherwise nothing. visa is inverted
// because selectRow() asks whether to skip scrolling; fyll() passes false and so stays at the top.
void DeepPanel::Programlista::markera (int nu, bool visa)
{
    aktuellt = nu;
    const auto hit = std::find (rader.begin(), rader.end(), nu);
    if (hit != rader.end())
        selectRow ((int) (hit - rader.begin()), ! visa);
    else
        deselectAllRows();
    // aktuellt also decides which row is filled, and that can change while the selection does not,
    // so a repaint is asked for in any case.
    repaint();
}

bool DeepPanel::Programlista::keyPressed (const juce::KeyPress& key)
{
    const auto c = key.getTextCharacter();
    const auto mods = key.getModifiers();
    // Arrows, Enter and shortcuts go on to the list box, and so does a space while nothing has
    // been typed.
    if (c < ' ' || mods.isCommandDown() || mods.isCtrlDown() || mods.isAltDown() || (c == ' ' && skrivet.isEmpty()))
        return juce::TableListBox::keyPressed (key);

    // Letters typed within a second of each other spell the start of a name.
    const auto nu = juce::Time::getMillisecondCounter();
    if (nu - skrevs > 1000)
        skrivet.clear();
    skrevs = nu;
    skrivet += juce::String::charToString (c);
    // Only the filtered rows are searched, from the top: "b" then "a" within a second selects the
    // first name starting with "ba". Selecting does not load; Enter does. Without a match the
    // selection stays, yet the key counts as handled.
    for (size_t r = 0; r < rader.size(); ++r)
        if (juce::String::fromUTF8 (torvo::presets()[(size_t) rader[r]].name.c_str()).startsWithIgnoreCase (skrivet))
        {
            selectRow ((int) r);
            break;
        }
    return true;
}

void DeepPanel::Programlista::paintRowBackground (juce::Graphics& g, int row, int w, int h, bool vald)
{
    using namespace BalkColours;
    // The fill marks the program that plays and the frame marks the selected row. They part when
    // arrows or letters move the selection; where they meet, the frame changes colour to show
    // against the fill.
    const bool lit = row >= 0 && row < (int) rader.size() && rader[(size_t) row] == aktuellt;
    g.fillAll (lit ? sodium : (row % 2 == 0 ? panel : panel.brighter (0.05f)));
    if (vald)
    {
        g.setColour (lit ? ground : sodium);
        g.drawRect (0, 0, w, h, 2);
    }
}

void DeepPanel::Programlista::paintCell (juce::Graphics& g, int row, int column, int w, int h, bool)
{
    using namespace BalkColours;
    // The list box may still ask for a row that a shortened rader no longer has.
    if (row < 0 || row >= (int) rader.size())
        return;
    const int program = rader[(size_t) row];
    const bool lit = program == aktuellt;
    if (column == 1)
    {
        if (! favoriter.contains (juce::String (program)))
            return;
        juce::Path star;
        // An outer radius of 8 makes the star about 16 pixels across, which fits the 26-pixel row.
        star.addStar ({ (float) w * 0.5f, (float) h * 0.5f }, 5, 3.5f, 8.0f);
        g.setColour (lit ? ground : sodium);
        g.fillPath (star);
        return;
    }
    const auto namn = column == 2 ? juce::String::fromUTF8 (torvo::kategori (program))
                                  : juce::String::fromUTF8 (torvo::presets()[(size_t) program].name.c_str());
    g.setColour (lit ? ground : (column == 2 ? muted : text));
    g.setFont (juce::FontOptions (15.0f, column == 3 ? juce::Font::bold : juce::Font::plain));
    g.drawText (namn, 6, 0, w - 8, h, juce::Justification::centredLeft, true);
}

void DeepPanel::Programlista::cellClicked (int row, int, const juce::MouseEvent&)
{
    // A click loads just as Enter does, so the range check and the call to onVal stand in one
    // place.
    returnKeyPressed (row);
}

void DeepPanel::Programlista::returnKeyPressed (int row)
{
    if (row >= 0 && row < (int) rader.size() && onVal)
        onVal (rader[(size_t) row]);
}

void DeepPanel::toggleFavourite()
{
    const auto file = favouritesFile();
    juce::StringArray lines;
    const int current = processor.currentProgram.load();
    // Stopping here keeps an unreadable file from being replaced by a list with a single star.
    if (! favoriter (file, lines) || current < 0)
        return;

    const juce::String s (current);
    // removeString() takes out every copy, so a number that stands twice in the file is gone after
    // one press.
    if (lines.contains (s))
        lines.removeString (s);
    else
        lines.add (s);

    bankFolder.createDirectory();
    const auto text = lines.joinIntoString ("\n");
    // writeText() turns each "\n" into a CRLF, so programs 3 and 12 are stored as two lines;
    // fromLines() splits on either ending.
    skrivHel (file, [&text] (juce::OutputStream& out) { out.writeText (text, false, false, "\r\n"); });
    // Reads the file back, so after a failed write the star still shows what is on disk.
    refreshPrograms();
}

void DeepPanel::refreshBank()
{
    if (bankList == nullptr)
        return;
    bankList->clear();
    // A combo box keeps id 0 for no selection, so ids start at 1. load() goes by the text, so an
    // entry's id may differ from one refresh to the next.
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
    // A taken name gets a number: a second "Bas" becomes "Bas(2).torvo".
    const auto target = bankFolder.getNonexistentChildFile ("./" + name, ".torvo", true);
    // What is saved is no longer changed, in the bank entry as on the panel.
    const bool wasChanged = processor.andrad.exchange (false);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    // The tests run left to right and only the last one touches the disk, so an empty state or a
    // target outside the bank folder is not written.
    const bool ok = state.getSize() > 0 && target.getParentDirectory() == bankFolder
                    && skrivHel (target,
                                 [&state] (juce::OutputStream& out) { out.write (state.getData(), state.getSize()); });

    // After a failed save the setting is still unsaved, so the mark cleared above is put back as
    // it was.
    if (! ok)
        processor.andrad.store (wasChanged);
    // Shows the name really used, which can differ from the typed one by a number or by dropped
    // characters.
    if (bankStatus != nullptr)
        bankStatus->setText (ok ? target.getFileName() : juce::String ("!"), juce::dontSendNotification);
    refreshBank();
}

void DeepPanel::load()
{
    const auto name = bankList != nullptr ? bankList->getText() : juce::String();
    const auto file = iBanken (bankFolder, name);
    juce::MemoryBlock data;
    // A refused name or a failed read returns before the processor is touched, so the instrument
    // keeps its present settings.
    if (file == juce::File() || ! torvo::lasFil (file, torvo::kStorstaState, data))
        return;
    processor.setStateInformation (data.getData(), (int) data.getSize());
}
