/*
 * Drives the deep settings panel against a real processor in a test host and checks what it shows,
 * writes and exports. The DeepTest fixture owns both, points the panel at a throwaway folder and
 * catches dragged files in a list; tests press widgets through their callbacks and call folj()
 * where the panel's timer would tick. Layouts are compared index by index with expected(), whose
 * word lists and cell sizes are written out apart from the panel, so the order of its calls
 * matters. Other tests follow a memory, a learned controller, a bank file or the played MIDI from
 * the panel to the processor or disk and back.
 */
#include "editor/DeepPanel.h"
#include "engine/MidiFil.h"
#include "host.h"
#include "miniatyr.h"
#include "mus.h"
#include "lang/Sprak.h"
#include "look/BalkLnF.h"
#include "presets/Presets.h"

#include "pictures.h"
#include "sprak.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include <sys/stat.h>

namespace djup = torvo::djup;

namespace
{
// Literals here hold Swedish letters as UTF-8 bytes, while juce::String's plain char constructor
// expects ASCII. Text such as "LÄR" or "Läs in" therefore has to come through here, or it would
// not match what the widgets show.
juce::String u8 (const char* s)
{
    return juce::String::fromUTF8 (s);
}

// Every file under dir, as paths relative to it.
std::set<juce::String> filesUnder (const juce::File& dir)
{
    // A set makes comparisons independent of the order the disk lists files in. The search is
    // recursive and finds files, not folders, so a saved bank shows as "Bank/x.torvo" and an empty
    // Bank folder does not show.
    std::set<juce::String> out;
    for (const auto& f : dir.findChildFiles (juce::File::findFiles, true, "*"))
        out.insert (f.getRelativePathFrom (dir));
    return out;
}

// Member order is part of the set-up: the panel takes h.proc by reference and uses lnf, so both
// are declared before it and outlive it when the members are destroyed in reverse.
struct DeepTest : ::testing::Test, test::SparatSprak
{
    test::Host h;
    BalkLnF lnf;
    DeepPanel deep { h.proc };
    // A random name: test processes run in parallel and must not share a folder.
    juce::File root { juce::File::createTempFile ("torvo-deep") };
    std::vector<juce::File> dragged;

    DeepTest()
    {
        // The export folder is made here, but the bank folder is just a path. Tests rely on that
        // to see that showing the library page creates nothing and that a save creates the folder
        // itself.
        root.createDirectory();
        deep.bankFolder = root.getChildFile ("Bank");
        deep.exportFolder = root.getChildFile ("Export");
        deep.exportFolder.createDirectory();
        // Takes the place of handing a file to the system's drag and drop, so a test sees which
        // file would have been dragged and how many times.
        deep.dragFile = [this] (const juce::File& f) { dragged.push_back (f); };
        deep.setLookAndFeel (&lnf);
        // Tests start in Swedish. Since click() finds buttons by caption, a test that switches to
        // English must use the English captions from then on.
        language (false);
    }

    ~DeepTest() override
    {
        // The panel borrows lnf, so it lets go of it before the members are torn down. Deleting
        // root takes with it whatever the test wrote to the bank and export folders.
        deep.setLookAndFeel (nullptr);
        root.deleteRecursively();
    }

    // Finds a widget on the current page by its visible text and returns the first match, so the
    // caption must be in the language the page was built in. T narrows the search to one kind of
    // button.
    template <typename T = juce::Button>
    T* button (const juce::String& text)
    {
        for (auto* c : deep.items)
            if (auto* b = dynamic_cast<T*> (c); b != nullptr && b->getButtonText() == text)
                return b;
        // ADD_FAILURE records the miss and goes on, because the ASSERT macros return void and
        // cannot be used in a function that returns a value. Callers have to cope with a null
        // pointer, as click() does.
        ADD_FAILURE() << "no button " << text;
        return nullptr;
    }

    // Calls the handler directly, so it runs before the next line of the test. This goes round the
    // button's enabled state, which lets a test press a recall button whose memory is empty, and
    // it does not flip a toggle.
    void click (const juce::String& text)
    {
        if (auto* b = button (text); b != nullptr && b->onClick)
            b->onClick();
    }

    float plain (const juce::String& id) { return test::plain (h.proc, id); }

    // A mouse press and release on a row of the program list, as the framework delivers them.
    void clickRow (int row)
    {
        // The list has components for the rows in view, so a row scrolled out of sight gives null.
        // The ASSERT then leaves this helper but not the test that called it.
        auto* c = deep.programList->getComponentForRowNumber (row);
        ASSERT_NE (c, nullptr) << "row " << row << " is not on show";
        const juce::Point<float> pos (300.0f, 10.0f);
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), pos, {}, 1.0f, 0.0f, 0.0f, 0.0f,
                                  0.0f, c, c, now, pos, now, 1, false);
        c->mouseDown (e);
        c->mouseUp (e);
    }

    // Typing into the search field: the framework reports the change later, the test at once.
    void searchFor (const juce::String& text)
    {
        // Passing false holds back the editor's own change message. Otherwise the handler could
        // run a second time later, after the test has moved on.
        deep.search->setText (text, false);
        deep.search->onTextChange();
    }

    // Hands the key straight to the list, without keyboard focus. Cursor keys and Enter go in
    // code; a typed letter goes in as code 0 with the character in text. The result tells whether
    // the list used the key.
    bool key (int code, juce::juce_wchar text = 0)
    {
        return deep.programList->keyPressed (juce::KeyPress (code, {}, text));
    }
};

// ---------------------------------------------------------------------------------------------
// Page layouts

enum class Kind
{
    label,
    combo,
    toggle,
    button,
    slider,
    drag,
    editor,
    check,
    list
};

// A text the layout does not check.
const juce::String kAnyText ("*");

// Names a widget's kind by trying casts in turn. Drag is asked about first, since it would
// otherwise fall through to one of the later answers. A TextButton counts as a toggle or a button
// by whether clicks flip its state. Label is the fallback for whatever no cast matches.
Kind kindOf (juce::Component* c)
{
    if (dynamic_cast<DeepPanel::Drag*> (c) != nullptr)
        return Kind::drag;
    if (auto* b = dynamic_cast<juce::TextButton*> (c))
        return b->getClickingTogglesState() ? Kind::toggle : Kind::button;
    if (dynamic_cast<juce::ToggleButton*> (c) != nullptr)
        return Kind::check;
    if (dynamic_cast<juce::ComboBox*> (c) != nullptr)
        return Kind::combo;
    if (dynamic_cast<juce::Slider*> (c) != nullptr)
        return Kind::slider;
    if (dynamic_cast<juce::TextEditor*> (c) != nullptr)
        return Kind::editor;
    if (dynamic_cast<juce::ListBox*> (c) != nullptr)
        return Kind::list;
    return Kind::label;
}

// Flattens what a widget shows to one string, so a whole list can be compared at once. A combo
// gives names with their ids, as in "Av=1|A=2|B=3|C=4"; an editor gives its text, a slash and its
// placeholder; the program list gives program numbers counted from 1. A widget of another type
// gives an empty string.
juce::String textOf (juce::Component* c)
{
    if (auto* b = dynamic_cast<juce::Button*> (c))
        return b->getButtonText();
    if (auto* box = dynamic_cast<juce::ComboBox*> (c))
    {
        juce::StringArray s;
        for (int i = 0; i < box->getNumItems(); ++i)
            s.add (box->getItemText (i) + "=" + juce::String (box->getItemId (i)));
        return s.joinIntoString ("|");
    }
    if (auto* l = dynamic_cast<juce::Label*> (c))
        return l->getText();
    if (auto* e = dynamic_cast<juce::TextEditor*> (c))
        return e->getText() + "/" + e->getTextToShowWhenEmpty();
    if (auto* list = dynamic_cast<DeepPanel::Programlista*> (c))
    {
        juce::StringArray s;
        for (int program : list->rader)
            s.add (juce::String (program + 1));
        return s.joinIntoString ("|");
    }
    return {};
}

// The design's own word lists, written out here rather than taken from the code.
bool isToggle (int m)
{
    using namespace djup;
    // Settings drawn as an on/off switch. Layout::control() asks this after the word lists, so a
    // setting that has a list becomes a combo whatever is answered here.
    return m == foljAckord || m == mikrotoner || m == klockaIn || m == klockaUt || m == tra || sparr.har (m)
           || egenTon.har (m) || m == dawRutnat || m == baraANoter;
}

// Null means that the setting has no Swedish list of its own. Layout::control() then turns to
// englishList(), which is how the tonic names, the memory letters and the CC formats come to serve
// both languages. If that is null too, the setting is a switch or a dial.
const char* swedishList (int m)
{
    if (m == djup::riktning)
        return "Framåt|Bakåt|Pendel|Slump|Vandring";
    if (m == djup::skala)
        return "Kromatisk|Moll|Dur|Pentatonisk|Frygisk|Dorisk|Harm. moll|Hirajoshi|Hijaz|Helton|Egen";
    if (m == djup::ackordA)
        return "Av|Kvint|Moll|Dur|Moll 7|Dur maj7|Sus 4";
    if (m == djup::spelaIn)
        return "Av|A|B|C";
    if (djup::navSektion.har (m))
        return "Klassisk|Spela|Gles|Bygg|Studs|Halvfart|Tyst";
    // The modules' settings lie in runs of modulFalt, so the remainder tells which field m is,
    // whichever module it belongs to: 0 and 1 are the inputs, 2 the type, 3 the output. Settings
    // outside the modules get -1 and match none of them.
    const int falt = djup::moduler.har (m) ? (m - djup::moduler.forsta) % djup::modulFalt : -1;
    if (falt == 0 || falt == 1)
        return "AV|A|B|C|A+B|LFO 1|LFO 2|Brus|Gate|Udda|Ramp";
    if (falt == 2)
        return "Dämpare|Mixer|Invertera|Glid|Jämför|OCH|ELLER|XOR|S+H|Växel|Kvantisera|Dela|Multiplicera|Chans|Slump";
    if (falt == 3)
        return "AV|Ton|Anslag|Chans|Studs|Klocka|Pulsbredd|CC A|CC B";
    return nullptr;
}

// The English counterpart, and the fallback for lists that read the same in Swedish.
// ListsAndSwitchesReadAsTheHostDoes compares the same widgets with the parameters' own choices, so
// a new or reordered choice has to be entered here as well as in the parameter.
const char* englishList (int m)
{
    switch (m)
    {
        case djup::riktning: return "Forward|Reverse|Pendulum|Random|Walk";
        case djup::skala:
            return "Chromatic|Minor|Major|Pentatonic|Phrygian|Dorian|Harmonic min|Hirajoshi|Hijaz|Whole tone|Custom";
        case djup::tonart: return "C|C#|D|D#|E|F|F#|G|G#|A|A#|B";
        case djup::ackordA: return "Off|Fifth|Minor|Major|Min 7|Maj 7|Sus 4";
        case djup::spelaIn: return "Off|A|B|C";
        case djup::minne:
        case djup::mot: return "Panel|A|B|C|D|E|F|G|H";
        case djup::utseende: return "Original|Verkstad|Nattskift";
        default: break;
    }
    if (djup::ccFormat.har (m))
        return "CC 7|CC 14|NRPN";
    if (djup::kedjeplats.har (m))
        return "Panel|A|B|C|D|E|F|G|H";
    if (djup::navSektion.har (m))
        return "Classic|Play|Sparse|Build|Burst|Half|Mute";
    if (djup::moduler.har (m))
    {
        switch ((m - djup::moduler.forsta) % djup::modulFalt)
        {
            case 0:
            case 1: return "OFF|A|B|C|A+B|LFO 1|LFO 2|Noise|Gate|Odd|Ramp";
            case 2:
                return "Attenuate|Mixer|Invert|Slew|Compare|AND|OR|XOR|S+H|Switch|Quantize|Divide|Multiply|Probability|Random";
            case 3: return "OFF|Pitch|Velocity|Chance|Ratchet|Clock|Duty|CC A|CC B";
            default: break;
        }
    }
    return nullptr;
}

// Turns "Off|A|B" into "Off=1|A=2|B=3", the form textOf() gives for a combo. Ids start at 1
// because a juce::ComboBox uses id 0 for nothing selected.
juce::String numbered (const juce::String& list)
{
    auto parts = juce::StringArray::fromTokens (list, "|", "");
    for (int i = 0; i < parts.size(); ++i)
        parts.set (i, parts[i] + "=" + juce::String (i + 1));
    return parts.joinIntoString ("|");
}

// A value of m's own, away from the default, so a widget on the wrong parameter shows.
int marker (int m)
{
    // The remainder keeps the value within min..max. With a range of 0 to 4, setting 10 gets 71 %
    // 5 = 1 and setting 11 gets 78 % 5 = 3, so neighbours show different values. A switch gets 0
    // or 1 by whether m * 7 + 1 is even or odd.
    const auto s = torvo::spec (m);
    return s.min + (m * 7 + 1) % (s.max - s.min + 1);
}

// One widget as the page should show it. Its place in Layout::e is also its index in
// DeepPanel::items, so an entry left out shifts the comparison of those after it.
struct Expect
{
    Kind kind;
    juce::Rectangle<int> bounds;
    juce::String text;
    int m = -1; // the deep value a widget shows, or -1
};

// Collects the expected widgets of one page in the order the panel adds them. The language is held
// here because it decides captions, word lists and switch texts.
struct Layout
{
    bool english;
    std::vector<Expect> e;

    // The rectangle given is the cell, and the widget stands 4 pixels inside it on each side: {
    // 21, 62, 104, 28 } becomes { 25, 66, 96, 20 }. Widgets with other margins are pushed onto e
    // directly with their final bounds.
    void add (Kind k, juce::Rectangle<int> r, const juce::String& text) { e.push_back ({ k, r.reduced (4), text }); }

    // Adds two entries for a setting, the caption and then the widget. On a page made up of
    // settings alone, the widget of setting k is therefore item 2 * k + 1, which several tests
    // below use.
    void control (int m, juce::Rectangle<int> cell, const juce::String& prefix)
    {
        const auto s = torvo::spec (m);
        const int x = cell.getX(), y = cell.getY(), w = cell.getWidth(), hh = cell.getHeight();
        add (Kind::label, { x, y, w, 28 }, prefix + u8 (english ? s.en : s.sv));
        // Centres a 38 pixel high box in the space under the 28 pixel caption; 66 is the two
        // together. In a cell 128 high the box starts 28 + 31 = 59 pixels down, before add()
        // insets it.
        const int top = y + 28 + (hh - 66) / 2;
        // A word list makes a combo, a setting known to isToggle() makes a switch, and the rest
        // become dials. The conditional picks the Swedish list just when the language is Swedish
        // and such a list exists.
        if (const char* list = english || swedishList (m) == nullptr ? englishList (m) : swedishList (m))
            add (Kind::combo, { x, top, w, 38 }, numbered (u8 (list)));
        else if (isToggle (m))
            add (Kind::toggle, { x + (w - 82) / 2, top, 82, 38 },
                 marker (m) == 1 ? u8 (english ? "ON" : "PÅ") : u8 (english ? "OFF" : "AV"));
        else
            e.push_back ({ Kind::slider, { x + 4, y + 32, w - 8, hh - 36 }, {} });
        // The caption went in first, so back() is the widget. The caption keeps m = -1 and is not
        // compared with a parameter value.
        e.back().m = m;
    }
};

// Builds the list of widgets for a page, in the order they must appear in DeepPanel::items. The
// processor is asked just for its number of programs, on page 7. A page number without a case
// gives an empty layout.
Layout expected (int page, bool english, TorvoProcessor& proc)
{
    Layout l { english, {} };
    auto val = [english] (const char* sv, const char* en) { return u8 (english ? en : sv); };
    switch (page)
    {
        case 0:
            for (int r = 0; r < 5; ++r)
                for (int c = 0; c < 12; ++c)
                    l.control (djup::chans.forsta + 12 * r + c, { 21 + 104 * c, 62 + 128 * r, 104, 128 },
                               juce::String (c + 1) + " ");
            break;
        case 1:
            // These settings fill a grid of six columns row by row up to cell 15, where Frö stands
            // at column 3 of row 2. The two settings after the loop lie outside the range and take
            // cells 16 and 17: 21 + 208 * 4 = 853 and 21 + 208 * 5 = 1061, at y = 62 + 186 * 2 =
            // 434.
            for (int i = djup::riktning; i <= djup::fro; ++i)
                l.control (i, { 21 + 208 * (i % 6), 62 + 186 * (i / 6), 208, 186 }, {});
            l.control (djup::utseende, { 853, 434, 208, 186 }, {});
            l.control (djup::tra, { 1061, 434, 208, 186 }, {});
            break;
        case 2:
            // One row per module with its five fields across. The two LFO settings share the sixth
            // column, x = 21 + 208 * 5 = 1061, and are taller than the module rows.
            for (int j = 0; j < 6; ++j)
                for (int r = 0; r < 5; ++r)
                    l.control (djup::moduler.forsta + djup::modulFalt * j + r, { 21 + 208 * r, 62 + 108 * j, 208, 108 },
                               {});
            l.control (djup::lfo1Steg, { 1061, 62, 208, 156 }, {});
            l.control (djup::lfo2Steg, { 1061, 218, 208, 156 }, {});
            break;
        case 3:
            for (int k = 0; k < 5; ++k)
                l.control (djup::skala + k, { 21 + 249 * k, 62, 249, 154 }, {});
            // The two settings of a pitch are added one after the other, although they stand in
            // different rows on the page. Splitting this into two loops would give the same
            // picture but the wrong item order.
            for (int p = 0; p < 12; ++p)
            {
                l.control (djup::egenTon[p], { 21 + 104 * p, 260, 104, 164 }, juce::String (p) + " ");
                l.control (djup::cent[p], { 21 + 104 * p, 424, 104, 164 }, juce::String (p) + " ");
            }
            break;
        case 4:
            for (int k = 0; k < 6; ++k)
                l.control (djup::minne + k, { 21 + 208 * k, 62, 208, 156 }, {});
            // Each memory adds four items in a row: the caption and combo of its chain slot, then
            // its store and recall buttons. The status line comes last on the page, and its text
            // is left unchecked since it shows live values.
            for (int s = 0; s < 8; ++s)
            {
                const auto x = juce::String::charToString ((juce::juce_wchar) ('A' + s));
                l.control (djup::kedjeplats[s], { 21 + 156 * s, 235, 156, 105 }, juce::String (s + 1) + " ");
                l.add (Kind::button, { 21 + 156 * s, 385, 156, 52 }, val ("Spara ", "Store ") + x);
                l.add (Kind::button, { 21 + 156 * s, 437, 156, 52 }, x + " > PANEL");
            }
            l.add (Kind::label, { 20, 540, 1250, 45 }, kAnyText);
            break;
        case 5:
        {
            // The four columns repeat for each row of the grid, so k % 4 gives the letter and k /
            // 4 the field. The last one, k = 15, is the M column's NRPN setting at x = 645, y =
            // 422.
            const char* rows[4] = { "A ", "B ", "C ", "M " };
            for (int k = 0; k < 16; ++k)
                l.control (djup::utKanal.forsta + k, { 21 + 208 * (k % 4), 62 + 120 * (k / 4), 208, 120 }, rows[k % 4]);
            for (int q = 0; q < 3; ++q)
            {
                l.control (djup::klockaIn + q, { 853, 62 + 120 * q, 208, 120 }, {});
                l.control (djup::dawRutnat + q, { 1061, 62 + 120 * q, 208, 120 }, {});
            }
            l.add (Kind::label, { 845, 435, 414, 68 },
                   val ("Rutnät kräver SYNK + FÖLJ DAW", "Grid requires SYNC + FOLLOW DAW"));
            // Its entries have a test of their own.
            l.add (Kind::combo, { 24, 575, 460, 48 }, kAnyText);
            l.add (Kind::button, { 500, 575, 140, 48 }, val ("LÄR", "LEARN"));
            l.add (Kind::button, { 650, 575, 140, 48 }, val ("RENSA", "CLEAR"));
            l.e.push_back ({ Kind::drag, { 829, 579, 372, 40 }, val ("Dra MIDI till DAW", "Drag MIDI to DAW") });
            l.add (Kind::label, { 24, 645, 1200, 40 }, kAnyText);
            break;
        }
        case 6:
        {
            // This switch belongs to the processor's own "nav" parameter and not to a deep
            // setting, so it stays at m = -1. It still has an attachment, which the layout test
            // adds to its count for page 6.
            l.add (Kind::toggle, { 390, 110, 510, 52 }, "NAV  /  NAV1");
            const char* sv[6] = { "INTRO", "UPPBYGGNAD", "DROP", "BREAK", "LYFT", "OUTRO" };
            const char* en[6] = { "INTRO", "BUILD", "DROP", "BREAK", "LIFT", "OUTRO" };
            for (int k = 0; k < 6; ++k)
                l.control (djup::navSektion[k], { 21 + 416 * (k % 3), 220 + 155 * (k / 3), 416, 155 },
                           val (sv[k], en[k]) + "  ");
            l.add (Kind::label, { 50, 575, 1190, 46 },
                   val ("NAV1 saknar projekt-ID och tonart. Välj tonart under SKALA.",
                        "NAV1 has no project ID or key. Set the tonic under SCALE."));
            break;
        }
        case 7:
        {
            // textOf() puts a slash between an editor's text and its placeholder, so the leading
            // slash stands for an empty search field with this placeholder.
            l.add (Kind::editor, { 140, 110, 700, 42 },
                   "/" + val ("Sök namn eller kategori", "Search name or category"));
            l.e.push_back ({ Kind::check, { 854, 114, 272, 34 }, val ("Favoriter", "Favorites") });
            juce::StringArray names;
            for (int i = 0; i < proc.getNumPrograms(); ++i)
                names.add (juce::String (i + 1));
            l.add (Kind::list, { 140, 165, 700, 310 }, names.joinIntoString ("|"));
            l.add (Kind::button, { 850, 165, 280, 48 }, val ("Gör till favorit", "Make favorite"));
            l.add (Kind::label, { 140, 490, 990, 40 },
                   val ("EGEN BANK   /   hela instrumentets inställningar",
                        "USER BANK   /   complete instrument settings"));
            l.add (Kind::editor, { 140, 540, 700, 42 }, "/");
            // The bank folder of the fixture does not exist at this point, so the list of saved
            // files is expected to be empty.
            l.add (Kind::combo, { 140, 590, 700, 42 }, {});
            l.add (Kind::label, { 140, 640, 990, 40 }, {});
            l.add (Kind::button, { 850, 540, 280, 42 }, val ("Spara ny", "Save new"));
            l.add (Kind::button, { 850, 590, 280, 42 }, val ("Läs in", "Load"));
            break;
        }
        default: break;
    }
    return l;
}

TEST_F (DeepTest, PagesPlaceEveryWidgetAtItsCellWithTheKindTheSettingNeeds)
{
    // Gives the settings their marker values before a page is built. A widget attached to a
    // different setting then tends to show the wrong number, which default values could hide.
    for (int m = 0; m < torvo::kDeepAntal; ++m)
        h.setDeep (m, (float) marker (m));

    for (const bool english : { false, true })
    {
        language (english);
        for (int page = 0; page <= 7; ++page)
        {
            SCOPED_TRACE ("page " + std::to_string (page) + (english ? " en" : " sv"));
            deep.show (page);
            const auto want = expected (page, english, h.proc).e;
            // An ASSERT, since the loop below indexes items by the positions in want. A missing
            // widget would otherwise lead to a read past the end.
            ASSERT_EQ ((size_t) deep.items.size(), want.size());
            for (size_t k = 0; k < want.size(); ++k)
            {
                auto* c = deep.items[(int) k];
                SCOPED_TRACE ("item " + std::to_string (k) + " " + want[k].text.toStdString().substr (0, 40));
                EXPECT_EQ (kindOf (c), want[k].kind);
                EXPECT_EQ (c->getBounds(), want[k].bounds);
                EXPECT_TRUE (c->isVisible() && c->getParentComponent() == &deep);
                // Dials have no text to compare; their value and range are checked further down.
                // The wildcard covers the lines whose content depends on live state or has a test
                // of its own.
                if (want[k].kind != Kind::slider && want[k].text != kAnyText)
                {
                    EXPECT_EQ (textOf (c), want[k].text);
                }
                // The widget follows its own parameter.
                const int m = want[k].m;
                if (m < 0)
                    continue;
                const int v = marker (m);
                // A combo counts its entries from 0 while the parameter counts from its minimum,
                // so the index is the value less min. With min 1 and value 3 the third entry,
                // index 2, must be selected.
                if (auto* box = dynamic_cast<juce::ComboBox*> (c))
                    EXPECT_EQ (box->getSelectedItemIndex(), v - torvo::spec (m).min) << "m " << m;
                else if (auto* b = dynamic_cast<juce::Button*> (c))
                    EXPECT_EQ (b->getToggleState(), v == 1) << "m " << m;
                else if (auto* s = dynamic_cast<juce::Slider*> (c))
                {
                    EXPECT_DOUBLE_EQ (s->getValue(), v) << "m " << m;
                    EXPECT_DOUBLE_EQ (s->getMinimum(), torvo::spec (m).min);
                    EXPECT_DOUBLE_EQ (s->getMaximum(), torvo::spec (m).max);
                }
            }
            // There has to be one attachment per deep setting on the page and no leftovers from
            // the page shown before. The extra one on page 6 is the NAV switch, which is not a
            // deep setting.
            EXPECT_EQ (deep.sliderAttachments.size() + deep.comboAttachments.size() + deep.buttonAttachments.size(),
                       (int) std::count_if (want.begin(), want.end(), [] (const Expect& x) { return x.m >= 0; })
                           + (page == 6 ? 1 : 0));
        }
    }
}

// The learn list files a setting under the page its row names: each setting must sit on that
// page, once (the pages themselves are held to expected() above).
TEST_F (DeepTest, EverySettingSitsOnThePageItsRowNames)
{
    // Counts how often a setting occurs over the pages. A count of 0 in the last loop means that
    // no page offers the setting, and 2 that it was placed twice; both can happen when a setting
    // is added or moved without touching the layout.
    std::vector<int> gange (torvo::kDeepAntal, 0);
    for (int page = 0; page < torvo::kSidAntal; ++page)
        for (const auto& x : expected (page, false, h.proc).e)
            if (x.m >= 0)
            {
                EXPECT_EQ ((int) torvo::spec (x.m).sida, page) << "m " << x.m;
                ++gange[(size_t) x.m];
            }
    for (int m = 0; m < torvo::kDeepAntal; ++m)
        EXPECT_EQ (gange[(size_t) m], 1) << "m " << m;
}

// In English a setting's list holds the host's choices, and a switch says what the host says.
TEST_F (DeepTest, ListsAndSwitchesReadAsTheHostDoes)
{
    language (true);
    int listor = 0;
    for (int page = 0; page < torvo::kSidAntal; ++page)
    {
        deep.show (page);
        const auto want = expected (page, true, h.proc).e;
        ASSERT_EQ ((size_t) deep.items.size(), want.size());
        for (size_t k = 0; k < want.size(); ++k)
        {
            if (want[k].m < 0)
                continue;
            auto* p = h.proc.parameters.getParameter (torvo::deepId (want[k].m));
            if (auto* box = dynamic_cast<juce::ComboBox*> (deep.items[(int) k]))
            {
                auto* c = dynamic_cast<juce::AudioParameterChoice*> (p);
                // A combo must stand on a choice parameter. The ASSERT comes before c->choices is
                // read, because the cast gives null for another parameter type.
                ASSERT_NE (c, nullptr) << want[k].m;
                ASSERT_EQ (box->getNumItems(), c->choices.size());
                for (int i = 0; i < box->getNumItems(); ++i)
                    EXPECT_EQ (box->getItemText (i), c->choices[i]) << want[k].m;
                ++listor;
            }
            else if (auto* b = dynamic_cast<juce::Button*> (deep.items[(int) k]))
            {
                EXPECT_EQ (b->getButtonText(), p->getText (p->getValue(), 100)) << want[k].m;
            }
        }
    }
    // Guards against the loop passing because it met no lists. The sum is 8 single settings, 4 CC
    // formats, 8 chain slots, 6 NAV sections and 4 lists in each of 6 modules: 8 + 4 + 8 + 6 + 24
    // = 50.
    EXPECT_EQ (listor, 50);
}

TEST_F (DeepTest, CellsLandWhereTheGridSays)
{
    // A few cells worked out by hand, so that a wrong formula shared with the table shows.
    struct Spot
    {
        int page;
        juce::String caption;
        juce::Rectangle<int> captionBounds;
    };
    // As an example, "12 Kanal" is column 11 of row 4 on the step page: 21 + 104 * 11 = 1165 and
    // 62 + 128 * 4 = 574. With the 4 pixel inset the caption lands at 1169, 578 and measures 96 by
    // 20.
    const Spot spots[] = {
        { 0, "1 Chans", { 25, 66, 96, 20 } },        { 0, "12 Kanal", { 1169, 578, 96, 20 } },
        { 1, u8 ("Frö"), { 649, 438, 200, 20 } },    { 1, u8 ("Trä"), { 1065, 438, 200, 20 } },
        { 2, "LFO 2 steg", { 1065, 222, 200, 20 } }, { 3, "11 Cent", { 1169, 428, 96, 20 } },
        { 3, "Mikrotoner", { 1021, 66, 241, 20 } },  { 4, "8 Kedja", { 1117, 239, 148, 20 } },
        { 5, "M NRPN", { 649, 426, 200, 20 } },      { 5, "Bara A-noter", { 1065, 306, 200, 20 } },
        { 6, "OUTRO  NAV", { 857, 379, 408, 20 } },
    };
    for (const auto& s : spots)
    {
        deep.show (s.page);
        // Captions are looked up by text and not by index, so the check rests on neither the item
        // order nor expected(). The flag catches a caption that is missing, which the loop alone
        // would pass over.
        bool found = false;
        for (auto* c : deep.items)
            if (auto* l = dynamic_cast<juce::Label*> (c); l != nullptr && l->getText() == s.caption)
            {
                found = true;
                EXPECT_EQ (l->getBounds(), s.captionBounds) << s.caption;
                EXPECT_EQ (l->findColour (juce::Label::textColourId), juce::Colour (0xffe6c997));
                EXPECT_TRUE (l->getJustificationType() == juce::Justification::centred);
            }
        EXPECT_TRUE (found) << s.caption;
    }

    deep.show (1);
    // Items come in pairs of caption and widget, so item 3 is the widget of the page's second
    // setting.
    auto* dial = dynamic_cast<juce::Slider*> (deep.items[3]); // Swing
    ASSERT_NE (dial, nullptr);
    EXPECT_EQ (dial->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (dial->getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_EQ (dial->getTextBoxWidth(), 72);
    EXPECT_EQ (dial->getTextBoxHeight(), 18);
    EXPECT_TRUE (dial->isTextBoxEditable());
    EXPECT_EQ (dial->findColour (juce::Slider::rotarySliderFillColourId), juce::Colour (0xffebb765));
}

TEST_F (DeepTest, EveryDeepControlExplainsItselfInBothLanguages)
{
    std::map<std::pair<int, int>, juce::String> swedish; // page and item: the Swedish help
    for (const bool english : { false, true })
    {
        language (english);
        for (int page = 0; page <= 7; ++page)
        {
            deep.show (page);
            for (int k = 0; k < deep.items.size(); ++k)
            {
                auto* c = deep.items[k];
                // Through this base class the test can read the help of labels, buttons, combos
                // and dials alike. The ASSERT also requires that each item on a page can carry
                // help at all.
                auto* client = dynamic_cast<juce::SettableTooltipClient*> (c);
                ASSERT_NE (client, nullptr);
                const auto tip = client->getTooltip();
                // Captions explain their setting too; headings and status lines need no help.
                if (dynamic_cast<juce::Label*> (c) != nullptr && tip.isEmpty())
                    continue;
                EXPECT_TRUE (tip.isNotEmpty())
                    << "page " << page << " item " << k << " " << textOf (c).substring (0, 30);
                // Swedish runs first and fills the map; the English pass then looks up the same
                // page and item. A help text that was left untranslated shows up as two equal
                // strings.
                if (! english)
                    swedish[std::make_pair (page, k)] = tip;
                else
                    EXPECT_NE (tip, swedish[std::make_pair (page, k)]) << tip;
            }
            for (auto& tab : deep.tabs)
                EXPECT_TRUE (tab.getTooltip().isNotEmpty());
        }
    }
    // Each deep setting's help is its own: the captions name what the help explains.
    int captions = 0;
    for (int page = 0; page <= 6; ++page)
    {
        deep.show (page);
        for (auto* c : deep.items)
            if (auto* l = dynamic_cast<juce::Label*> (c); l != nullptr && l->getTooltip().isNotEmpty())
            {
                ++captions;
                // Takes the last word of the caption, which drops step numbers and row letters: "7
                // Chance" gives "Chance" and "BREAK  NAV" gives "NAV". The language is still
                // English here, left so by the loop above.
                const auto label = l->getText().fromLastOccurrenceOf (" ", false, false);
                EXPECT_TRUE (l->getTooltip().containsIgnoreCase (label)) << l->getText() << ": " << l->getTooltip();
            }
    }
    // One caption per deep setting, page by page: 60 + 18 + 32 + 29 + 14 + 22 + 6 = 181. Adding a
    // setting changes this number along with the tables above.
    EXPECT_EQ (captions, 181);
    deep.show (1);
    EXPECT_EQ (dynamic_cast<juce::Slider*> (deep.items[3 * 2 + 1])->getTooltip(),
               "Shift B: rotates row B by whole steps. A positive value plays the pattern later.");
}

TEST_F (DeepTest, TabsLightOnlyTheirOwnPage)
{
    const char* sv[7] = { "STEG", "MEKANIK", "PATCH", "SKALA", "MINNE", "MIDI", "NAV" };
    const char* en[7] = { "STEPS", "MECHANICS", "PATCH", "SCALE", "MEMORY", "MIDI", "NAV" };
    // Before the first show() there is no page and there are no items, but the tabs already stand
    // in place. They belong to the panel and not to a page.
    EXPECT_EQ (deep.page, -1);
    EXPECT_TRUE (deep.items.isEmpty());
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (deep.tabs[i].getBounds(), juce::Rectangle<int> (25 + 178 * i, 10, 170, 38));
        EXPECT_TRUE (deep.tabs[i].isVisible());
    }

    for (const bool english : { false, true })
    {
        language (english);
        for (int i = 0; i < 7; ++i)
        {
            deep.tabs[i].onClick();
            EXPECT_EQ (deep.page, i);
            for (int t = 0; t < 7; ++t)
            {
                EXPECT_EQ (deep.tabs[t].getToggleState(), t == i);
                EXPECT_EQ (deep.tabs[t].getButtonText(), u8 (english ? en[t] : sv[t]));
            }
        }
    }

    // Page 7 is the library, which has widgets but no tab among these seven. Numbers that name no
    // page are kept as given and show an empty page; the painting tests use page 9 as a bare plate
    // for that reason.
    for (const int other : { 7, 9, -3 })
    {
        deep.show (other);
        EXPECT_EQ (deep.page, other);
        EXPECT_EQ (deep.items.isEmpty(), other != 7);
        EXPECT_EQ (deep.statusLabel, nullptr);
        for (auto& tab : deep.tabs)
            EXPECT_FALSE (tab.getToggleState());
    }
    // The loop ended on a page with no widgets, so the attachments must be gone with the widgets
    // they tied to the parameters.
    EXPECT_EQ (deep.sliderAttachments.size() + deep.comboAttachments.size() + deep.buttonAttachments.size(), 0);
}

TEST_F (DeepTest, StatusLineIsThePagesLastLabelOnMemoryAndMidiOnly)
{
    for (int page = 0; page <= 7; ++page)
    {
        deep.show (page);
        if (page == 4 || page == 5)
        {
            ASSERT_NE (deep.statusLabel, nullptr);
            // The status line has to be the last item, as expected() places it on both pages. On
            // other pages the pointer is null, so it cannot refer to a label from a page that is
            // gone.
            EXPECT_EQ (deep.statusLabel, deep.items.getLast());
            EXPECT_TRUE (deep.statusLabel->getText().startsWith ("LIVE")); // at once, not at the next tick
        }
        else
        {
            EXPECT_EQ (deep.statusLabel, nullptr) << page;
        }
    }
}

TEST_F (DeepTest, LanguageSwitchRetextsAPageAndKeepsItsValues)
{
    h.setDeep (djup::riktning, 2.0f);
    h.setDeep (djup::tra, 1.0f);
    h.setDeep (djup::tyngd, 37.0f);
    deep.show (1);
    auto* box = dynamic_cast<juce::ComboBox*> (deep.items[1]);
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getText(), "Pendel");
    EXPECT_EQ (textOf (deep.items[0]), "Riktning");

    language (true);
    // The page takes on the new language when it is shown again. show() builds new widgets, so
    // pointers fetched before it must not be used afterwards; box is looked up once more for that
    // reason.
    deep.show (deep.page);
    box = dynamic_cast<juce::ComboBox*> (deep.items[1]);
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getText(), "Pendulum");
    EXPECT_EQ (textOf (deep.items[0]), "Direction");
    auto* wood = dynamic_cast<juce::TextButton*> (deep.items.getLast());
    ASSERT_NE (wood, nullptr);
    EXPECT_EQ (wood->getButtonText(), "ON");
    EXPECT_TRUE (wood->getToggleState());
    EXPECT_DOUBLE_EQ (dynamic_cast<juce::Slider*> (deep.items[3])->getValue(), 37.0);

    // And back the other way: the widgets write the parameters too.
    box->setSelectedItemIndex (4, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (plain (torvo::deepId (djup::riktning)), 4.0f);
    wood->setToggleState (false, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (plain (torvo::deepId (djup::tra)), 0.0f);
    // The switch says where it stands, whoever moved it.
    EXPECT_EQ (wood->getButtonText(), "OFF");
    // Moves the parameter from the host's side, with no call on the panel in between. The caption
    // must follow at once, not at the next tick or the next show().
    h.setDeep (djup::tra, 1.0f);
    EXPECT_EQ (wood->getButtonText(), "ON");
    language (false);
    deep.show (deep.page);
    h.setDeep (djup::tra, 0.0f);
    EXPECT_EQ (dynamic_cast<juce::Button*> (deep.items.getLast())->getButtonText(), "AV");
}

// ---------------------------------------------------------------------------------------------
// Store and recall

void setSteps (test::Host& h, float base)
{
    // Gives the fields of a step values that can be told apart, so a mix-up of fields or steps
    // shows when a memory is read. Just a and b depend on base: a second call with another base
    // leaves c, slap, tid, on and the four deep values as they were. Steps 3, 6, 9 and 12 are
    // switched off.
    for (int i = 1; i <= 12; ++i)
    {
        const auto n = juce::String (i);
        h.set ("a" + n, base + 0.01f * (float) i);
        h.set ("b" + n, base + 0.02f * (float) i);
        h.set ("c" + n, 0.9f - 0.03f * (float) i);
        h.set ("slap" + n, 0.05f * (float) i);
        h.set ("tid" + n, 0.04f * (float) i);
        h.set ("on" + n, (float) (i % 3 != 0));
        h.setDeep (djup::chans[i - 1], (float) (5 * i));
        h.setDeep (djup::studs[i - 1], (float) (1 + i % 8));
        h.setDeep (djup::vartVarv[i - 1], (float) (1 + i % 16));
        h.setDeep (djup::stegKanal[i - 1], (float) (i % 17));
    }
}

struct HostChanges : juce::AudioProcessorListener
{
    int nonParameter = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override
    {
        // Counts the notices that something outside the parameters changed. The memories are such
        // state, and a host that is not told may not know that the project needs saving.
        nonParameter += d.nonParameterStateChanged ? 1 : 0;
    }
};

TEST_F (DeepTest, StoreTakesTheLoopLengthFromResetAndTheRowsAsTheyStand)
{
    struct Row
    {
        int reset;
        int length;
        bool slapPa, tidPa;
    };
    // RESET r from 2 up plays r - 1 steps, so 9 stores a length of 8 and 12 a length of 11. Both 0
    // and 1 mean the full 12. The last two columns run through the on and off combinations of the
    // two extra rows.
    const Row rows[] = { { 0, 12, true, true },
                         { 1, 12, false, true },
                         { 2, 1, true, false },
                         { 9, 8, false, false },
                         { 12, 11, true, true } };
    HostChanges changes;
    h.proc.addListener (&changes);
    setSteps (h, 0.1f);
    deep.show (4);
    int slot = 0;
    for (const auto& r : rows)
    {
        SCOPED_TRACE ("reset " + std::to_string (r.reset));
        h.set ("reset", (float) r.reset);
        h.set ("slapPa", r.slapPa ? 1.0f : 0.0f);
        h.set ("tidPa", r.tidPa ? 1.0f : 0.0f);
        const auto x = juce::String::charToString ((juce::juce_wchar) ('A' + slot));
        click ("Spara " + x);

        float v[torvo::kMinnesVarden];
        auto& mem = h.proc.minne (slot);
        ASSERT_EQ (mem.read (v), r.length);
        // A write raises the counter once at its start and once at its end, so one store into a
        // fresh slot leaves it at 2. An odd value would mean a write in progress.
        EXPECT_EQ (mem.seq.load(), 2);
        for (int i = 1; i <= 12; ++i)
        {
            // A memory is a flat array of ten values per step: a, b, c, slap, tid, on, then the
            // four deep step values. Step 3 starts at index 20.
            const float* s = v + 10 * (i - 1);
            const auto n = juce::String (i);
            EXPECT_FLOAT_EQ (s[0], plain ("a" + n));
            EXPECT_FLOAT_EQ (s[1], plain ("b" + n));
            EXPECT_FLOAT_EQ (s[2], plain ("c" + n));
            // A row that is switched off is stored as its neutral value and not as the dials
            // stand: 0 for slap and 0.5 for tid. The memory then plays as the panel sounded when
            // it was stored.
            EXPECT_FLOAT_EQ (s[3], r.slapPa ? plain ("slap" + n) : 0.0f);
            EXPECT_FLOAT_EQ (s[4], r.tidPa ? plain ("tid" + n) : 0.5f);
            EXPECT_FLOAT_EQ (s[5], (float) (i % 3 != 0));
            EXPECT_FLOAT_EQ (s[6], (float) (5 * i));
            EXPECT_FLOAT_EQ (s[7], (float) (1 + i % 8));
            EXPECT_FLOAT_EQ (s[8], (float) (1 + i % 16));
            EXPECT_FLOAT_EQ (s[9], (float) (i % 17));
        }
        ++slot;
    }
    EXPECT_EQ (changes.nonParameter, 5);
    // The listener lives on this function's stack and the processor outlives it, so it has to be
    // taken off before the test returns.
    h.proc.removeListener (&changes);
}

// Watches one parameter: the gestures around its changes and the bracket they fall in.
struct Watch : juce::AudioProcessorParameter::Listener
{
    TorvoProcessor& proc;
    int changes = 0, oddChanges = 0, begins = 0, ends = 0;
    explicit Watch (TorvoProcessor& p) : proc (p) {}
    void parameterValueChanged (int, float) override
    {
        ++changes;
        // presetSeq is odd while a set of values is being put in place. oddChanges therefore
        // equals changes when the watched parameter moved inside such a bracket and at no other
        // time.
        oddChanges += proc.presetSeq.load() % 2;
    }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
};

TEST_F (DeepTest, RecallPutsTheMemoryBackOnThePanelInsideOnePresetBracket)
{
    setSteps (h, 0.1f);
    h.set ("reset", 9.0f);
    h.set ("slapPa", 1.0f);
    h.set ("tidPa", 1.0f);
    deep.show (4);
    click ("Spara D");
    float stored[torvo::kMinnesVarden];
    ASSERT_EQ (h.proc.minne (3).read (stored), 8);

    setSteps (h, 0.4f);
    // setSteps() leaves the on values the same for any base, so they are set to 1 here. Without
    // this the check on steps 3, 6, 9 and 12 would pass even if a recall skipped that field.
    for (int i = 1; i <= 12; ++i)
        h.set ("on" + juce::String (i), 1.0f);
    h.set ("reset", 0.0f);
    h.set ("slapPa", 0.0f);
    h.set ("tidPa", 0.0f);
    // Has the processor play memory D and sets a chain, so the test can see both return to 0.
    // Otherwise the panel would show the recalled values while the sound came from elsewhere.
    h.setDeep (djup::minne, 4.0f);
    h.setDeep (djup::kedja, 3.0f);

    // One ordinary parameter and one deep one, the latter at the last step. The deep one already
    // holds the stored value, 1 + 12 % 8 = 5, so its single change shows that a recall writes
    // values that are equal too.
    Watch a3 (h.proc), ratchet12 (h.proc);
    h.proc.parameters.getParameter ("a3")->addListener (&a3);
    h.proc.parameters.getParameter (torvo::deepId (djup::studs[11]))->addListener (&ratchet12);
    const int seq = h.proc.presetSeq.load();
    click ("D > PANEL");
    h.proc.parameters.getParameter ("a3")->removeListener (&a3);
    h.proc.parameters.getParameter (torvo::deepId (djup::studs[11]))->removeListener (&ratchet12);

    // The counter rises by one when the bracket opens and by one when it closes. A difference of 2
    // means that the whole recall was one bracket and not one per parameter.
    EXPECT_EQ (h.proc.presetSeq.load(), seq + 2);
    for (const auto* w : { &a3, &ratchet12 })
    {
        EXPECT_EQ (w->changes, 1);
        EXPECT_EQ (w->oddChanges, 1);
        EXPECT_EQ (w->begins, 1);
        EXPECT_EQ (w->ends, 1);
    }
    const char* fields[6] = { "a", "b", "c", "slap", "tid", "on" };
    for (int i = 1; i <= 12; ++i)
    {
        for (int f = 0; f < 6; ++f)
            EXPECT_NEAR (plain (fields[f] + juce::String (i)), stored[10 * (i - 1) + f], 1e-6) << fields[f] << i;
        // The order of these groups must match fields 6 to 9 of a stored step.
        const djup::Grupp steg[4] = { djup::chans, djup::studs, djup::vartVarv, djup::stegKanal };
        for (int d = 0; d < 4; ++d)
            EXPECT_FLOAT_EQ (plain (torvo::deepId (steg[d][i - 1])), stored[10 * (i - 1) + 6 + d]);
    }
    // The stored length of 8 comes back as RESET 9, the inverse of what a store does. Both extra
    // rows are switched on, since the stored values already say what they should play.
    EXPECT_FLOAT_EQ (plain ("reset"), 9.0f);
    EXPECT_FLOAT_EQ (plain ("slapPa"), 1.0f);
    EXPECT_FLOAT_EQ (plain ("tidPa"), 1.0f);
    EXPECT_FLOAT_EQ (plain (torvo::deepId (djup::minne)), 0.0f);
    EXPECT_FLOAT_EQ (plain (torvo::deepId (djup::kedja)), 0.0f);

    // A full-length memory sets RESET back to "-".
    h.set ("reset", 1.0f);
    click ("Spara E");
    h.set ("reset", 5.0f);
    click ("E > PANEL");
    EXPECT_FLOAT_EQ (plain ("reset"), 0.0f);
}

TEST_F (DeepTest, RecallOfAnEmptyOrBusySlotChangesNothing)
{
    deep.show (4);
    h.set ("a1", 0.3f);
    const int seq = h.proc.presetSeq.load();
    click ("B > PANEL");
    EXPECT_EQ (h.proc.presetSeq.load(), seq);
    EXPECT_FLOAT_EQ (plain ("a1"), 0.3f);

    click ("Spara B");
    h.set ("a1", 0.8f);
    // Makes the counter odd, as it is while a write is under way, so the recall must give up and
    // leave the panel alone. The second fetch_add makes it even again, and the same press then
    // goes through.
    h.proc.minne (1).seq.fetch_add (1); // a writer is busy
    click ("B > PANEL");
    EXPECT_EQ (h.proc.presetSeq.load(), seq);
    EXPECT_FLOAT_EQ (plain ("a1"), 0.8f);
    h.proc.minne (1).seq.fetch_add (1);
    click ("B > PANEL");
    EXPECT_FLOAT_EQ (plain ("a1"), 0.3f);
}

TEST_F (DeepTest, StoreConfirmsAndTheRecallButtonsShowWhichMemoriesHoldData)
{
    deep.show (4);
    // Reads the enabled state of the eight recall buttons, A to H. It looks them up on each call,
    // so it needs the memory page to be on show.
    auto recallOn = [this] {
        std::vector<bool> on;
        for (int s = 0; s < 8; ++s)
            on.push_back (
                button ((juce::String::charToString ((juce::juce_wchar) ('A' + s))) + " > PANEL")->isEnabled());
        return on;
    };
    EXPECT_EQ (recallOn(), std::vector<bool> (8, false));

    h.set ("reset", 9.0f);
    click ("Spara C");
    EXPECT_EQ (deep.statusLabel->getText(), "Sparat i C: 8 steg");
    deep.folj();
    EXPECT_EQ (recallOn(), (std::vector<bool> { false, false, true, false, false, false, false, false }));
    // The confirmation stays a while before the live values return.
    for (int i = 1; i < DeepPanel::kBeskedTid; ++i)
        deep.folj();
    EXPECT_EQ (deep.statusLabel->getText(), "Sparat i C: 8 steg");
    deep.folj();
    EXPECT_TRUE (deep.statusLabel->getText().startsWith ("LIVE"));

    click ("C > PANEL");
    EXPECT_EQ (deep.statusLabel->getText(), "C ligger nu på panelen");

    // Memories that arrive with a state light up too.
    TorvoProcessor donor;
    float v[torvo::kMinnesVarden] {};
    // Slot 6 is G, here holding 4 steps of zeros. Loading the donor's state replaces the whole set
    // of memories, so C, which was stored above, has to go dark as G lights up.
    donor.minne (6).write (v, 4);
    juce::MemoryBlock state;
    donor.getStateInformation (state);
    h.proc.setStateInformation (state.getData(), (int) state.getSize());
    deep.folj();
    EXPECT_EQ (recallOn(), (std::vector<bool> { false, false, false, false, false, false, true, false }));
}

TEST_F (DeepTest, StoredMemoryPlaysInTheNextBlock)
{
    setSteps (h, 0.1f);
    h.set ("reset", 9.0f);
    deep.show (4);
    click ("Spara A");
    // Moves the panel away from what was stored. The check for 0.1 + 0.01 * i below can then be
    // met by memory A alone, as the panel itself would give 0.6 + 0.01 * i.
    setSteps (h, 0.6f);
    h.set ("reset", 0.0f);
    h.setDeep (djup::minne, 1.0f); // play memory A
    h.head.playing = true;
    h.block (256);
    EXPECT_EQ (h.proc.visatMinne().load(), 1);
    // The stored length of 8 shows as RESET 9 again, on the panel the processor plays from, while
    // the RESET parameter stands at 0.
    EXPECT_EQ (h.panel().reset, 9);
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR (h.panel().a[i], 0.1f + 0.01f * (float) (i + 1), 1e-6) << i;
}

// ---------------------------------------------------------------------------------------------
// MIDI learn

TEST_F (DeepTest, LearnArmsTheChosenParameterAndClearUnbindsIt)
{
    deep.show (5);
    ASSERT_NE (deep.learnList, nullptr);
    const auto& all = h.proc.getParameters();
    ASSERT_EQ (deep.learnList->getNumItems(), all.size());

    click (u8 ("LÄR"));
    EXPECT_EQ (h.proc.inlarning.mal.load(), -1); // nothing chosen, nothing armed

    const int target = all.indexOf (h.proc.parameters.getParameter (torvo::deepId (djup::mutation)));
    ASSERT_GE (target, 0);
    // An entry's id is its parameter's index plus 1, since id 0 means nothing chosen.
    deep.learnList->setSelectedId (target + 1, juce::dontSendNotification);
    click (u8 ("LÄR"));
    EXPECT_EQ (h.proc.inlarning.mal.load(), target);

    juce::MidiBuffer in;
    // The first controller to arrive while a parameter is armed is bound to it. Learning then
    // disarms itself, so the next controller does not take over the binding.
    in.addEvent (juce::MidiMessage::controllerEvent (1, 20, 64), 0);
    h.block (64, in);
    EXPECT_EQ (h.proc.inlarning.karta[20].load(), target);
    EXPECT_EQ (h.proc.inlarning.senasteCc.load(), 20);
    EXPECT_EQ (h.proc.inlarning.mal.load(), -1);

    // Sets up the cases CLEAR has to tell apart: two controllers on the chosen parameter, one on
    // its neighbour, and a pending learn for an unrelated parameter. Both bindings of the chosen
    // one and the pending learn go, and the neighbour stays.
    h.proc.inlarning.karta[31].store (target);
    h.proc.inlarning.karta[40].store (target + 1);
    h.proc.inlarning.mal.store (7);
    click ("RENSA");
    EXPECT_EQ (h.proc.inlarning.mal.load(), -1);
    EXPECT_EQ (h.proc.inlarning.karta[20].load(), -1);
    EXPECT_EQ (h.proc.inlarning.karta[31].load(), -1);
    EXPECT_EQ (h.proc.inlarning.karta[40].load(), target + 1);

    // With nothing chosen, CLEAR must not unbind a thing. Controller 50 is put on parameter 0
    // because that is a valid index, and would be the one lost if no choice were taken for 0.
    deep.learnList->setSelectedId (0, juce::dontSendNotification);
    h.proc.inlarning.karta[50].store (0);
    click ("RENSA");
    EXPECT_EQ (h.proc.inlarning.karta[40].load(), target + 1);
    EXPECT_EQ (h.proc.inlarning.karta[50].load(), 0);
}

TEST_F (DeepTest, LearnListGroupsBySectionInTheChosenLanguage)
{
    const auto& all = h.proc.getParameters();
    auto index = [&] (const juce::String& id) { return all.indexOf (h.proc.parameters.getParameter (id)); };
    struct Spot
    {
        juce::String id;
        const char *sv, *en;
        int section;
    };
    // Sections 0 to 3 hold the main panel's parameters and 4 to 10 the deep pages, so a deep
    // setting's section is 4 plus its page. The step number or row letter comes before the name,
    // as it does in the page's captions.
    const Spot spots[] = {
        { "speed", "SPEED", "SPEED", 0 },
        { "k4", "KABEL 4", "CABLE 4", 0 },
        { "on3", "STEG 3 PÅ", "STEP 3 ON", 1 },
        { "c12", "C 12", "C 12", 1 },
        { "slap1", "SLÄP 1", "DRAG 1", 2 },
        { "vaxelB", "VÄXEL B", "GEAR B", 2 },
        { "t5", "TRIG OUT 5 MIDI", "TRIG OUT 5 MIDI", 3 },
        { "grund", "GRUNDTON", "ROOT NOTE", 3 },
        { torvo::deepId (djup::chans[6]), "7 Chans", "7 Chance", 4 },
        { torvo::deepId (djup::glapp), "Glapp", "Contact", 5 },
        { torvo::deepId (djup::modul (1).ut), "Modul 2 · Ut", "Module 2 · Out", 6 },
        { torvo::deepId (djup::egenTon[11]), "11 Egen", "11 Custom", 7 },
        { torvo::deepId (djup::kedjeplats[3]), "4 Kedja", "4 Chain", 8 },
        { torvo::deepId (djup::utKanal[3]), "M Kanal", "M Channel", 9 },
        { torvo::deepId (djup::navSektion[3]), "BREAK  NAV", "BREAK  NAV", 10 },
        { "nav", "NAV", "NAV", 10 },
    };
    const char* const sv[4] = { "KLOCKA", "RAD A, B, C", "SLÄP OCH LÄNGD", "UTGÅNGAR" };
    const char* const en[4] = { "CLOCK", "ROWS A, B, C", "DRAG AND LENGTH", "OUTPUTS" };
    const char* const flik[7][2] = { { "STEG", "STEPS" },  { "MEKANIK", "MECHANICS" }, { "PATCH", "PATCH" },
                                     { "SKALA", "SCALE" }, { "MINNE", "MEMORY" },      { "MIDI", "MIDI" },
                                     { "NAV", "NAV" } };
    for (const bool english : { false, true })
    {
        language (english);
        deep.show (5);
        std::vector<juce::String> titles;
        std::vector<juce::StringArray> order;                // each section's names as listed
        std::map<int, std::pair<juce::String, int>> entries; // parameter index: name and section
        // The combo's entries sit in submenus, one per section. The outer loop walks the headings
        // and the inner one the entries, and an entry without a submenu at the top level fails the
        // test.
        for (juce::PopupMenu::MenuItemIterator top (*deep.learnList->getRootMenu()); top.next();)
        {
            ASSERT_NE (top.getItem().subMenu, nullptr);
            titles.push_back (top.getItem().text);
            order.emplace_back();
            for (juce::PopupMenu::MenuItemIterator it (*top.getItem().subMenu); it.next();)
            {
                EXPECT_EQ (entries.count (it.getItem().itemID - 1), 0u) << "listed twice";
                entries[it.getItem().itemID - 1] = { it.getItem().text, (int) titles.size() - 1 };
                order.back().add (it.getItem().text);
                // The parameters' own ASCII spellings of Swedish never show.
                for (const char* ascii : { " PA", "SLAP", "VAXEL", "LANGD", "FOLJ", "GANG", "LAS " })
                    EXPECT_FALSE (it.getItem().text.contains (ascii)) << it.getItem().text;
            }
        }
        ASSERT_EQ (titles.size(), 11u);
        for (size_t k = 0; k < 11; ++k)
            EXPECT_EQ (titles[k], k < 4 ? u8 (english ? en[k] : sv[k])
                                        : u8 (english ? "DEEP · " : "DJUP · ") + u8 (flik[k - 4][english ? 1 : 0]));
        // The keys are unique, the lowest is 0 and the highest is the last index. With as many
        // entries as parameters there can be no gap, so the list offers each parameter once.
        EXPECT_EQ ((int) entries.size(), all.size());
        EXPECT_EQ (entries.begin()->first, 0);
        EXPECT_EQ (entries.rbegin()->first, all.size() - 1);
        for (const auto& spot : spots)
        {
            const auto& e = entries[index (spot.id)];
            EXPECT_EQ (e.first, u8 (english ? spot.en : spot.sv)) << spot.id;
            EXPECT_EQ (e.second, spot.section) << spot.id;
        }
        // A row reads in step order before the section's own settings; the cables close the clock's.
        EXPECT_EQ (order[1][0], "A 1");
        EXPECT_EQ (order[1][11], "A 12");
        EXPECT_EQ (order[1][12], "B 1");
        EXPECT_EQ (order[0][0], "MODE");
        EXPECT_EQ (order[0][order[0].size() - 1], u8 (english ? "CABLE 12" : "KABEL 12"));
        EXPECT_EQ (deep.learnList->getText(), "");
        EXPECT_EQ (deep.learnList->getTextWhenNothingSelected(),
                   english ? "Choose what a MIDI knob controls" : u8 ("Välj vad en MIDI-ratt ska styra"));
    }
}

TEST_F (DeepTest, LearnSaysWhatToDoAndWhatItBound)
{
    language (true);
    deep.show (5);
    deep.folj();
    EXPECT_EQ (deep.statusLabel->getText(), "LIVE  0     /     CC  -"); // nothing learned yet

    const int target = h.proc.getParameters().indexOf (h.proc.parameters.getParameter (torvo::deepId (djup::glapp)));
    deep.learnList->setSelectedId (target + 1, juce::dontSendNotification);
    click ("LEARN");
    // The prompt and the button's lit state are set by the panel's tick, not by the press, so a
    // test has to call folj() before it looks.
    deep.folj();
    EXPECT_TRUE (deep.larKnapp->getToggleState());
    EXPECT_EQ (deep.statusLabel->getText(),
               "Turn a knob on your MIDI controller to have it control Contact   (CLEAR cancels)");

    juce::MidiBuffer in;
    in.addEvent (juce::MidiMessage::controllerEvent (1, 21, 90), 0);
    h.block (64, in);
    deep.folj();
    EXPECT_FALSE (deep.larKnapp->getToggleState());
    EXPECT_EQ (deep.statusLabel->getText(), "CC 21  >  Contact");
    // The tick that announced the binding is followed by kBeskedTid more. That is the same
    // kBeskedTid + 1 ticks after which a store's confirmation gives way in the test above.
    for (int i = 0; i < DeepPanel::kBeskedTid; ++i)
        deep.folj();
    EXPECT_EQ (deep.statusLabel->getText(), "LIVE  0     /     CC  21");

    // CLEAR while waiting takes the prompt away and claims nothing.
    click ("LEARN");
    deep.folj();
    click ("CLEAR");
    deep.folj();
    EXPECT_EQ (deep.statusLabel->getText(), "LIVE  0     /     CC  21");
}

// ---------------------------------------------------------------------------------------------
// Library

int countMatching (const juce::String& text)
{
    // Counts matches over the whole bank without the panel, as a check on how many rows its list
    // should hold after a search.
    int n = 0;
    for (int i = 0; i < torvo::kPresetBankSize; ++i)
        n += juce::String::fromUTF8 (torvo::programText (i).c_str()).containsIgnoreCase (text) ? 1 : 0;
    return n;
}

TEST_F (DeepTest, ProgramListFollowsTheSearchAndTheFavourites)
{
    deep.show (7);
    auto* list = deep.programList;
    ASSERT_NE (list, nullptr);
    EXPECT_EQ (list->rader.size(), 1024u);
    EXPECT_EQ (list->rader[1023], 1023);
    EXPECT_EQ (list->getSelectedRow(), -1);
    EXPECT_FALSE (deep.bankFolder.exists()); // showing the page writes nothing

    // A category typed in lower case finds its programs wherever the text occurs.
    const auto category = juce::String::fromUTF8 (torvo::presets()[5].category);
    const auto typed = category.toLowerCase().substring (1);
    searchFor (typed);
    EXPECT_EQ ((int) list->rader.size(), countMatching (typed));
    EXPECT_GT (list->rader.size(), 0u);
    EXPECT_LT (list->rader.size(), 1024u);
    for (int program : list->rader)
        EXPECT_TRUE (h.proc.getProgramName (program).containsIgnoreCase (typed));

    // A click on a row applies its program and lights it.
    clickRow (2);
    EXPECT_EQ (h.proc.currentProgram.load(), list->rader[2]);
    deep.folj();
    EXPECT_EQ (list->aktuellt, list->rader[2]);
    EXPECT_EQ (list->getSelectedRow(), 2);

    // Favourites filter with no file: nothing listed, nothing selected.
    searchFor ({});
    // With no favourites file there are no favourites, so the list is empty rather than
    // unfiltered.
    deep.favouritesFilter->setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (list->rader.empty());
    EXPECT_EQ (list->getSelectedRow(), -1);

    // Foreign lines stay; a leading zero or space does not name a program.
    deep.bankFolder.createDirectory();
    // Just 7 and 900 are written the way the panel writes a program number. The other lines must
    // be skipped when the list is read and kept when the file is rewritten, since they may not be
    // the panel's own.
    deep.favouritesFile().replaceWithText ("x\r\n03\r\n 3\r\n7\r\n900");
    deep.refreshPrograms();
    EXPECT_EQ (list->rader, (std::vector<int> { 7, 900 }));

    h.proc.applyPreset (3);
    deep.folj();
    EXPECT_FALSE (deep.favoritKnapp->getToggleState());
    EXPECT_EQ (deep.favoritKnapp->getButtonText(), u8 ("Gör till favorit"));
    deep.favoritKnapp->onClick();
    // The mark is added after a line break and the text before it stays as it was, byte for byte.
    // "03" and " 3" do not count as program 3, so it is still added.
    EXPECT_EQ (deep.favouritesFile().loadFileAsString(), "x\r\n03\r\n 3\r\n7\r\n900\r\n3");
    EXPECT_EQ (list->rader, (std::vector<int> { 3, 7, 900 })); // in program order, and the current one selected
    EXPECT_EQ (list->getSelectedRow(), 0);
    // The button says the current program is a favourite now.
    EXPECT_TRUE (deep.favoritKnapp->getToggleState());
    EXPECT_EQ (deep.favoritKnapp->getButtonText(), "Favorit   (ta bort)");
    deep.favoritKnapp->onClick();
    EXPECT_EQ (deep.favouritesFile().loadFileAsString(), "x\r\n03\r\n 3\r\n7\r\n900");
    EXPECT_EQ (list->rader.size(), 2u);
    EXPECT_FALSE (deep.favoritKnapp->getToggleState());

    // The mark follows a program chosen elsewhere.
    h.proc.applyPreset (7);
    deep.folj();
    EXPECT_TRUE (deep.favoritKnapp->getToggleState());

    // Only our own temporary file ever stood beside it.
    EXPECT_EQ (filesUnder (deep.bankFolder), std::set<juce::String> { "favorites.txt" });
}

// The page opens on the current program; a search shows its first matches from the top, with
// the current program still marked among them.
TEST_F (DeepTest, ASearchListsItsMatchesFromTheTop)
{
    const int program = 900;
    h.proc.applyPreset (program);
    deep.show (7);
    auto* list = deep.programList;
    auto* view = list->getViewport();
    EXPECT_GT (view->getViewPositionY(), 0);
    EXPECT_EQ (list->getSelectedRow(), program);

    searchFor (juce::String::fromUTF8 (torvo::presets()[program].category));
    // A row is 26 pixels high. The matches have to overflow the list, or a scroll position of 0
    // would say nothing about where the search put it.
    ASSERT_GT (list->rader.size() * 26u, (size_t) view->getHeight()); // more than the list shows
    EXPECT_EQ (view->getViewPositionY(), 0);
    ASSERT_GE (list->getSelectedRow(), 0);
    EXPECT_EQ (list->rader[(size_t) list->getSelectedRow()], program);
}

TEST_F (DeepTest, ProgramListAnswersTheKeyboard)
{
    h.proc.applyPreset (10);
    deep.show (7);
    auto* list = deep.programList;
    EXPECT_EQ (list->getSelectedRow(), 10); // the cursor starts on the current program
    EXPECT_EQ (list->aktuellt, 10);

    // Arrows move the cursor only; Enter loads what it points at.
    EXPECT_TRUE (key (juce::KeyPress::downKey));
    EXPECT_TRUE (key (juce::KeyPress::downKey));
    EXPECT_TRUE (key (juce::KeyPress::upKey));
    EXPECT_EQ (list->getSelectedRow(), 11);
    EXPECT_EQ (h.proc.currentProgram.load(), 10);
    EXPECT_TRUE (key (juce::KeyPress::returnKey));
    EXPECT_EQ (h.proc.currentProgram.load(), 11);

    // Typing jumps to the first name that starts with what was typed, in any case.
    const auto name = [] (int i) { return juce::String::fromUTF8 (torvo::presets()[(size_t) i].name.c_str()); };
    const auto prefix = name (700).substring (0, 3);
    int first = 0;
    // Ends at 700 at the latest, since the prefix was taken from that name. An earlier program
    // that shares the three letters wins, and the list has to land on the same one.
    while (! name (first).startsWithIgnoreCase (prefix))
        ++first;
    for (auto c : prefix.toLowerCase())
        EXPECT_TRUE (key (0, c));
    EXPECT_EQ (list->getSelectedRow(), first);
    EXPECT_TRUE (key (juce::KeyPress::returnKey));
    EXPECT_EQ (h.proc.currentProgram.load(), first);

    // Within a filtered list rows are the filtered ones; Enter in the search field loads the cursor's.
    searchFor (name (300));
    ASSERT_FALSE (list->rader.empty());
    // The current program is not among the matches, so the cursor points at nothing. Enter then
    // loads the first row of the filtered list.
    EXPECT_EQ (list->getSelectedRow(), -1);
    deep.search->onReturnKey();
    EXPECT_EQ (h.proc.currentProgram.load(), list->rader[0]);

    // A program chosen from elsewhere lights its row at the next tick.
    searchFor ({});
    h.proc.setCurrentProgram (512);
    deep.folj();
    EXPECT_EQ (list->aktuellt, 512);
    EXPECT_EQ (list->getSelectedRow(), 512);
}

TEST_F (DeepTest, FavouriteTogglesTheCurrentProgramAndEmptiesToAnEmptyFile)
{
    deep.show (7);
    deep.favoritKnapp->onClick();
    EXPECT_FALSE (deep.bankFolder.exists()); // no program chosen yet: nothing to mark

    h.proc.applyPreset (3);
    deep.favoritKnapp->onClick();
    EXPECT_EQ (deep.favouritesFile().loadFileAsString(), "3");
    h.proc.applyPreset (12);
    deep.favoritKnapp->onClick();
    EXPECT_EQ (deep.favouritesFile().loadFileAsString(), "3\r\n12");
    // Removes 12 and then 3. The file is left behind with no content rather than deleted.
    deep.favoritKnapp->onClick();
    h.proc.applyPreset (3);
    deep.favoritKnapp->onClick();
    EXPECT_TRUE (deep.favouritesFile().existsAsFile());
    EXPECT_EQ (deep.favouritesFile().getSize(), 0);

    // Every copy of the mark goes, whatever the line endings were.
    deep.favouritesFile().replaceWithText ("3\nx\r3\r\n");
    deep.favoritKnapp->onClick();
    EXPECT_EQ (deep.favouritesFile().loadFileAsString(), "x\r\n");
}

TEST_F (DeepTest, SaveNewNumbersCollisionsAndListsTheBank)
{
    deep.show (7);
    h.set ("a4", 0.77f);
    deep.nameField->setText ("  Min bas  ", false);
    click ("Spara ny");
    EXPECT_EQ (deep.bankStatus->getText(), "Min bas.torvo");
    click ("Spara ny");
    // The name is trimmed before use, and a taken name gets a number instead of replacing the
    // older file. The field keeps what was typed, spaces included, so a second press saves under
    // the same name again.
    EXPECT_EQ (deep.bankStatus->getText(), "Min bas(2).torvo");
    EXPECT_EQ (deep.nameField->getText(), "  Min bas  ");

    juce::MemoryBlock state;
    h.proc.getStateInformation (state);
    juce::MemoryBlock onDisk;
    ASSERT_TRUE (deep.bankFolder.getChildFile ("Min bas(2).torvo").loadFileAsData (onDisk));
    // A bank file is the processor's saved state as it stands, with nothing added around it.
    EXPECT_EQ (onDisk, state);

    std::set<juce::String> listed;
    for (int i = 0; i < deep.bankList->getNumItems(); ++i)
    {
        listed.insert (deep.bankList->getItemText (i));
        EXPECT_EQ (deep.bankList->getItemId (i), i + 1);
    }
    EXPECT_EQ (listed, (std::set<juce::String> { "Min bas", "Min bas(2)" }));
    EXPECT_EQ (deep.bankList->getSelectedId(), 0);
}

TEST_F (DeepTest, TypedNamesNeverLeaveTheBankFolder)
{
    struct Row
    {
        const char* typed;
        const char* file; // nullptr: nothing is written
    };
    // Slashes, backslashes and characters such as ? * : are dropped and the rest is kept, dots
    // included, so ".." becomes "..", which with the extension is "...torvo". A name with nothing
    // left writes no file.
    const Row rows[] = {
        { "../ut", "..ut.torvo" },     { "..", "...torvo" }, { "a/b/../c", "ab..c.torvo" },
        { "~root", "~root.torvo" },    { "~", "~.torvo" },   { "x\\y", "xy.torvo" },
        { "?*<>|", nullptr },          { "   ", nullptr },   { "", nullptr },
        { "con:sol", "consol.torvo" }, { ".", "..torvo" },
    };
    deep.show (7);
    // On POSIX systems JUCE takes a path that starts with ~ as absolute and resolves it against a
    // home folder, so the two ~ rows could land there. The listing before and after shows that
    // none did.
    const auto homeBefore = filesUnder (juce::File::getSpecialLocation (juce::File::userHomeDirectory));
    std::set<juce::String> want;
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.typed);
        // A marker text tells a press that did nothing from one that reported a file. Without it
        // the status from the row before could pass for an answer.
        deep.bankStatus->setText ("before", juce::dontSendNotification);
        deep.nameField->setText (u8 (r.typed), false);
        click ("Spara ny");
        if (r.file != nullptr)
        {
            want.insert (u8 (r.file));
            EXPECT_EQ (deep.bankStatus->getText(), u8 (r.file));
        }
        else
            EXPECT_EQ (deep.bankStatus->getText(), "before");
        std::set<juce::String> inBank;
        for (const auto& f : want)
            inBank.insert ("Bank/" + f);
        // Compares the whole folder after each row, so a file in the wrong place fails the test,
        // and so does a temporary one left behind.
        EXPECT_EQ (filesUnder (root), inBank);
    }
    EXPECT_EQ (filesUnder (juce::File::getSpecialLocation (juce::File::userHomeDirectory)), homeBefore);

    // Each of them loads back by the name the list shows.
    for (int i = 0; i < deep.bankList->getNumItems(); ++i)
    {
        // The files were saved with a2 at its default of 0.5. Moving it to 0.1 first makes the
        // return to 0.5 proof that the file was found and loaded.
        h.set ("a2", 0.1f);
        deep.bankList->setSelectedItemIndex (i, juce::dontSendNotification);
        click (u8 ("Läs in"));
        EXPECT_NEAR (plain ("a2"), 0.5f, 1e-6) << deep.bankList->getText();
    }
}

TEST_F (DeepTest, FailedSaveShowsBangAndLeavesNothingBehind)
{
    deep.bankFolder.getParentDirectory().createDirectory();
    // A plain file where the folder should be makes the save fail whatever rights the test runs
    // with, which removing write permission would not do.
    ASSERT_TRUE (deep.bankFolder.replaceWithText ("not a folder"));
    deep.show (7);
    deep.nameField->setText ("Min bas", false);
    click ("Spara ny");
    EXPECT_EQ (deep.bankStatus->getText(), "!");
    EXPECT_EQ (deep.bankList->getNumItems(), 0);
    EXPECT_EQ (deep.bankFolder.loadFileAsString(), "not a folder");
    EXPECT_EQ (filesUnder (root), std::set<juce::String> { "Bank" });
}

TEST_F (DeepTest, LoadReadsBankFilesBelowTheSizeLimit)
{
    TorvoProcessor donor;
    donor.parameters.getParameter ("a6")->setValueNotifyingHost (0.25f);
    juce::MemoryBlock state;
    donor.getStateInformation (state);

    struct Row
    {
        const char* name;
        size_t size;
        bool loads;
    };
    // The limit is 4000000 bytes and is itself refused: 3999999 loads. A size of 0 leaves the file
    // at the state's natural length. The backslash is an ordinary character in a POSIX file name
    // and must not be taken for a path.
    const Row rows[] = {
        { "under", 3999999, true }, { "at", 4000000, false }, { "plain", 0, true }, { "back\\slash", 0, true }
    };
    deep.bankFolder.createDirectory();
    for (const auto& r : rows)
    {
        juce::MemoryBlock bytes (state);
        // Pads the state with zero bytes up to the wanted size. The padded file is still a valid
        // state, so a refusal can be put down to its size.
        if (r.size > 0)
            bytes.setSize (r.size, true);
        ASSERT_TRUE (deep.bankFolder.getChildFile (juce::String (r.name) + ".torvo")
                         .replaceWithData (bytes.getData(), bytes.getSize()));
    }
    deep.show (7);
    ASSERT_EQ (deep.bankList->getNumItems(), 4);
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        h.set ("a6", 0.9f);
        for (int i = 0; i < deep.bankList->getNumItems(); ++i)
            if (deep.bankList->getItemText (i) == r.name)
                deep.bankList->setSelectedItemIndex (i, juce::dontSendNotification);
        ASSERT_EQ (deep.bankList->getText(), r.name);
        const int seq = h.proc.presetSeq.load();
        click (u8 ("Läs in"));
        EXPECT_NEAR (plain ("a6"), r.loads ? 0.25f : 0.9f, 1e-6);
        // A load goes through one preset bracket, which raises the counter by 2. A refused file
        // must not open a bracket at all.
        EXPECT_EQ (h.proc.presetSeq.load(), seq + (r.loads ? 2 : 0));
    }
    EXPECT_TRUE (deep.bankStatus->getText().isEmpty());

    // Nothing chosen looks for a file called just ".torvo".
    deep.bankList->setSelectedId (0, juce::dontSendNotification);
    h.set ("a6", 0.9f);
    click (u8 ("Läs in"));
    EXPECT_NEAR (plain ("a6"), 0.9f, 1e-6);
    ASSERT_TRUE (deep.bankFolder.getChildFile (".torvo").replaceWithData (state.getData(), state.getSize()));
    click (u8 ("Läs in"));
    EXPECT_NEAR (plain ("a6"), 0.25f, 1e-6);
}

TEST_F (DeepTest, SpecialFilesInTheBankAreNeitherWaitedForNorReadToTheEnd)
{
    const auto bank = deep.bankFolder;
    bank.createDirectory();
    // Opening a FIFO for reading waits until someone writes to it, and /dev/zero never ends. A
    // panel that opened the first would hang, and one that read the second to its end would not
    // return.
    const auto fifo = [] (const juce::File& f) { return mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0; };
    const auto zeros = [] (const juce::File& f) { return juce::File ("/dev/zero").createSymbolicLink (f, false); };
    ASSERT_TRUE (fifo (bank.getChildFile ("pipe.torvo")));
    ASSERT_TRUE (zeros (bank.getChildFile ("zero.torvo")));
    h.proc.applyPreset (3);

    const auto favourites = deep.favouritesFile();
    for (const bool asFifo : { true, false })
    {
        SCOPED_TRACE (asFifo ? "FIFO" : "link to /dev/zero");
        favourites.deleteFile();
        ASSERT_TRUE (asFifo ? fifo (favourites) : zeros (favourites));
        deep.show (7); // reads the favourites
        deep.favouritesFilter->setToggleState (true, juce::sendNotificationSync);
        EXPECT_EQ ((int) deep.programList->rader.size(), 0);
        deep.favoritKnapp->onClick(); // a file that cannot be read is left as it is
        struct stat info
        {};
        // lstat looks at the link itself, where stat would follow it to /dev/zero. The test can
        // then see that pressing the favourite button did not put a regular file in the link's
        // place.
        ASSERT_EQ (lstat (favourites.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_TRUE (asFifo ? S_ISFIFO (info.st_mode) : S_ISLNK (info.st_mode));

        ASSERT_EQ (deep.bankList->getNumItems(), 2);
        for (int i = 0; i < 2; ++i)
        {
            deep.bankList->setSelectedItemIndex (i, juce::dontSendNotification);
            const int seq = h.proc.presetSeq.load();
            click (u8 ("Läs in"));
            EXPECT_EQ (h.proc.presetSeq.load(), seq) << deep.bankList->getText();
        }
    }
}

// Nesting this deep, just under the size limit, overflowed the parser's stack.
TEST_F (DeepTest, LoadRefusesADeeplyNestedBankFile)
{
    // A level costs 7 bytes, 3 for the opening tag and 4 for the closing one, so this makes
    // 3899000 bytes plus the outer element. That passes the size limit and leaves the nesting as
    // the reason to refuse.
    const int levels = 557000;
    const auto bytes = test::stateBlock ("<TORVO presetIndex=\"9\">" + juce::String::repeatedString ("<a>", levels)
                                         + juce::String::repeatedString ("</a>", levels) + "</TORVO>");
    ASSERT_LT (bytes.getSize(), 4000000u);
    deep.bankFolder.createDirectory();
    ASSERT_TRUE (deep.bankFolder.getChildFile ("djup.torvo").replaceWithData (bytes.getData(), bytes.getSize()));
    deep.show (7);
    deep.bankList->setSelectedItemIndex (0, juce::dontSendNotification);
    h.set ("a6", 0.9f);
    const int seq = h.proc.presetSeq.load();
    click (u8 ("Läs in"));
    EXPECT_NEAR (plain ("a6"), 0.9f, 1e-6);
    EXPECT_EQ (h.proc.presetSeq.load(), seq);
    // The outer element names program 9. Still having no current program shows that no part of the
    // file was applied.
    EXPECT_EQ (h.proc.currentProgram.load(), -1);
}

TEST_F (DeepTest, SavedBankLoadsIntoAFreshInstanceWithTheSameStateBytes)
{
    test::setPlain (h.proc, "a4", 0.31f);
    test::setPlain (h.proc, torvo::deepId (djup::tonart), 5.0f);
    h.proc.applyPreset (40);
    // Set after the preset so that it survives it. The state now holds a program number, a value
    // that departs from it, a stored memory and a learned controller, and they must all come
    // through the file.
    h.set ("b7", 0.66f);
    deep.show (4);
    click ("Spara C");
    h.proc.inlarning.karta[12].store (9);
    deep.show (7);
    deep.nameField->setText (u8 ("Vår bas"), false);
    click ("Spara ny");
    juce::MemoryBlock saved;
    h.proc.getStateInformation (saved);

    TorvoProcessor fresh;
    DeepPanel other (fresh);
    other.bankFolder = deep.bankFolder;
    other.show (7);
    ASSERT_EQ (other.bankList->getNumItems(), 1);
    other.bankList->setSelectedId (1, juce::dontSendNotification);
    ASSERT_NE (other.items[9], nullptr);
    // Item 9 of the library page is the Load button, the last one expected() lists. The click()
    // helper searches the fixture's own panel and cannot be used for this one.
    dynamic_cast<juce::Button*> (other.items[9])->onClick();
    juce::MemoryBlock restored;
    fresh.getStateInformation (restored);
    EXPECT_EQ (restored, saved);
}

// ---------------------------------------------------------------------------------------------
// MIDI drag export

juce::MidiMessageSequence readBack (const juce::File& f)
{
    // Reads the file with the framework's own parser and checks the header on the way. Times stay
    // in ticks. The end-of-track event is left out, so event 0 is the tempo and event k + 1 is the
    // k-th message played.
    juce::FileInputStream in (f);
    juce::MidiFile mf;
    EXPECT_TRUE (mf.readFrom (in));
    EXPECT_EQ (mf.getTimeFormat(), 960);
    EXPECT_EQ (mf.getNumTracks(), 1);
    juce::MidiMessageSequence out;
    if (mf.getNumTracks() > 0)
        for (const auto* e : *mf.getTrack (0))
            if (! e->message.isEndOfTrackMetaEvent())
                out.addEvent (e->message);
    return out;
}

TEST (DeepExport, TempoEventFollowsThePublishedTempo)
{
    struct Row
    {
        double bpm;
        int micros;
    };
    // The tempo is held to 10..500 bpm and told as microseconds per quarter note, 60000000 / bpm,
    // cut to a whole number: 133 gives 451127.8 and is written as 451127. So 5 and 9.99 write the
    // same as 10, and 1000 the same as 500.
    const Row rows[] = { { 120.0, 500000 }, { 5.0, 6000000 },  { 1000.0, 120000 }, { 9.99, 6000000 },
                         { 10.0, 6000000 }, { 500.0, 120000 }, { 133.0, 451127 } };
    auto ring = std::make_unique<torvo::MidiHistory>();
    // One note has to be there, as an empty history gives nothing to export.
    ring->store (100, 0x90, 60, 100);
    for (const auto& r : rows)
    {
        juce::MidiMessageSequence seq;
        ASSERT_TRUE (torvo::historySequence (*ring, r.bpm, seq));
        const auto& first = seq.getEventPointer (0)->message;
        ASSERT_TRUE (first.isTempoMetaEvent()) << r.bpm;
        EXPECT_DOUBLE_EQ (first.getTimeStamp(), 0.0);
        const auto* d = first.getRawData();
        ASSERT_EQ (first.getRawDataSize(), 6);
        // A tempo event is ff 51, the length 3, and then a 24-bit number with the highest byte
        // first. The check at the end spells out 500000 as 07 a1 20.
        EXPECT_EQ ((d[0] << 8) | d[1], 0xff51);
        EXPECT_EQ (d[2], 3);
        EXPECT_EQ ((d[3] << 16) | (d[4] << 8) | d[5], r.micros) << r.bpm;
    }
    juce::MidiMessageSequence seq;
    ASSERT_TRUE (torvo::historySequence (*ring, 120.0, seq));
    const auto* d = seq.getEventPointer (0)->message.getRawData();
    EXPECT_EQ (d[3], 0x07);
    EXPECT_EQ (d[4], 0xA1);
    EXPECT_EQ (d[5], 0x20);
}

TEST_F (DeepTest, ExportIsWhatTheProcessorPlayed)
{
    test::heavy (h.proc);
    h.set ("speed", 0.95f);
    h.head.playing = true;
    std::vector<test::Event> played;
    for (int b = 0; b < 300; ++b)
        for (const auto& e : h.block (512))
            played.push_back (e);
    // The lower bound makes sure there is something to compare. The upper one keeps the run within
    // what the history holds, so the file must contain the played events from the very first.
    ASSERT_GT (played.size(), 200u);
    ASSERT_LT (played.size(), 32768u);

    deep.show (5);
    DeepPanel::Drag* drag = nullptr;
    for (auto* c : deep.items)
        if (auto* d = dynamic_cast<DeepPanel::Drag*> (c))
            drag = d;
    ASSERT_NE (drag, nullptr);
    drag->onDragOut();
    ASSERT_EQ (dragged.size(), 1u);
    EXPECT_EQ (dragged[0], deep.exportFolder.getChildFile ("TORVO.mid"));

    // The header: format 0, one track, 960 ticks per quarter note.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (dragged[0].loadFileAsData (bytes));
    const auto* b = static_cast<const juce::uint8*> (bytes.getData());
    const juce::uint8 header[] = { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x03, 0xc0 };
    ASSERT_GT (bytes.getSize(), sizeof (header));
    EXPECT_TRUE (std::equal (std::begin (header), std::end (header), b));

    const auto seq = readBack (dragged[0]);
    ASSERT_TRUE (seq.getEventPointer (0)->message.isTempoMetaEvent());
    // Ticks per sample: 960 ticks per quarter note over 60 seconds is 16 per bpm and second. At
    // 120 bpm and 48000 Hz that is 0.04, so sample 12000 falls on tick 480.
    const double tps = 16.0 * 120.0 / 48000.0;
    const auto t0 = std::llround ((double) played.front().sample * tps);
    bool sounding[16][128] {};
    for (size_t k = 0; k < played.size(); ++k)
    {
        const auto& want = played[k];
        ASSERT_LT ((int) k + 1, seq.getNumEvents());
        const auto& got = seq.getEventPointer ((int) k + 1)->message;
        SCOPED_TRACE ("event " + std::to_string (k));
        // Both times are rounded to ticks before they are subtracted. Rounding the difference
        // instead could be one off: samples 30 and 65 lie at 1.2 and 2.6, which gives 3 - 1 = 2,
        // while their distance of 1.4 would round to 1.
        EXPECT_EQ (std::llround (got.getTimeStamp()), std::llround ((double) want.sample * tps) - t0);
        ASSERT_EQ (got.getRawDataSize(), 3);
        EXPECT_EQ (got.getRawData()[0], want.status);
        EXPECT_EQ (got.getRawData()[1], want.d1);
        EXPECT_EQ (got.getRawData()[2], want.d2);
        if ((want.status >> 4) == 9)
            sounding[want.status & 15][want.d1] = true;
        if ((want.status >> 4) == 8)
            sounding[want.status & 15][want.d1] = false;
    }

    // Notes still held at the end are closed 120 ticks after the last event, an eighth of a
    // quarter note. The loops below expect them by channel and then by note, after the tempo and
    // the played events.
    const double end = std::llround ((double) played.back().sample * tps) - t0 + 120.0;
    int k = (int) played.size() + 1;
    int closing = 0;
    for (int ch = 0; ch < 16; ++ch)
        for (int note = 0; note < 128; ++note)
            if (sounding[ch][note])
            {
                ASSERT_LT (k, seq.getNumEvents());
                const auto& off = seq.getEventPointer (k++)->message;
                EXPECT_TRUE (off.isNoteOff() && off.getChannel() == ch + 1 && off.getNoteNumber() == note);
                EXPECT_DOUBLE_EQ (off.getTimeStamp(), end);
                ++closing;
            }
    EXPECT_GT (closing, 0); // the render ends with notes held
    EXPECT_EQ (k, seq.getNumEvents());

    // A second drag never overwrites the first file.
    drag->onDragOut();
    ASSERT_EQ (dragged.size(), 2u);
    EXPECT_EQ (dragged[1].getFileName(), "TORVO(2).mid");
}

// Word k of the ring in the wrap test: pairs of note-on and note-off of one note.
juce::MidiMessage wrapWord (int k)
{
    // Words 2p and 2p + 1 are the on and off of one note, with the channel from p % 3 and the note
    // from p % 128. Word 7 is thus the off of pair 3, channel 0, note 3. The message follows from
    // k, so the reader can work out what should stand at a position.
    const int pair = k / 2, channel = pair % 3, note = pair % 128;
    return k % 2 == 0 ? juce::MidiMessage (0x90 | channel, note, 100) : juce::MidiMessage (0x80 | channel, note, 0);
}

TEST_F (DeepTest, WrappedRingExportsOnlyTheNewest32768FromTimeZero)
{
    auto& ring = *h.proc.history;
    const int total = 40000;
    for (int k = 0; k < total; ++k)
    {
        const auto m = wrapWord (k);
        ring.store (1000 + 10 * k, m.getRawData()[0], m.getRawData()[1], m.getRawData()[2]);
    }
    ring.store (1000 + 10 * total, 0x95, 33, 90); // left sounding

    deep.exportMidi();
    ASSERT_EQ (dragged.size(), 1u);
    const auto seq = readBack (dragged[0]);
    // 40001 words went in and 32768 are kept, so the oldest left is word 7233. It is odd, a
    // note-off whose note-on has been overwritten, and it is exported like the rest. Its tick
    // becomes time 0.
    const int first = total + 1 - 32768;
    // The tempo, the words kept, and one closing note-off for the note left sounding.
    ASSERT_EQ (seq.getNumEvents(), 1 + 32768 + 1);
    EXPECT_TRUE (seq.getEventPointer (0)->message.isTempoMetaEvent());
    for (int i = 0; i < 32767; ++i)
    {
        const auto want = wrapWord (first + i);
        const auto& got = seq.getEventPointer (1 + i)->message;
        ASSERT_DOUBLE_EQ (got.getTimeStamp(), 10.0 * i) << i;
        ASSERT_EQ (got.getRawDataSize(), 3);
        ASSERT_TRUE (std::equal (got.getRawData(), got.getRawData() + 3, want.getRawData())) << i;
    }
    const auto& last = seq.getEventPointer (32768)->message;
    EXPECT_TRUE (last.isNoteOn() && last.getChannel() == 6 && last.getNoteNumber() == 33);
    const auto& off = seq.getEventPointer (seq.getNumEvents() - 1)->message;
    EXPECT_TRUE (off.isNoteOff() && off.getChannel() == 6 && off.getNoteNumber() == 33);
    EXPECT_DOUBLE_EQ (off.getTimeStamp(), 10.0 * 32767 + 120.0);
}

TEST (DeepExport, OverrunDuringTheReadDiscardsTheCopy)
{
    struct Row
    {
        int before; // words written before the export
        int during; // words the writer adds while it reads
        bool kept;
    };
    // The history holds 32768 words. Ten before and 32758 during fill it exactly and nothing is
    // lost; one more overwrites the first word. With 40000 before it is already full, so a single
    // write during the read is enough to spoil the copy.
    const Row rows[] = { { 10, 32758, true }, { 10, 32759, false }, { 40000, 0, true }, { 40000, 1, false } };
    for (const auto& r : rows)
    {
        auto ring = std::make_unique<torvo::MidiHistory>();
        for (int k = 0; k < r.before; ++k)
            ring->store (k, 0x90, 60, 1);
        juce::MidiMessageSequence seq;
        // The callback stands in for the audio thread: it writes while the export is under way, at
        // a point the test controls, so no second thread is needed.
        const bool ok = torvo::historySequence (*ring, 120.0, seq, [&] {
            for (int k = 0; k < r.during; ++k)
                ring->store (r.before + k, 0x80, 60, 0);
        });
        EXPECT_EQ (ok, r.kept) << r.before << " + " << r.during;
    }

    const auto dir = juce::File::createTempFile ("torvo-x");
    ASSERT_TRUE (dir.createDirectory());
    auto empty = std::make_unique<torvo::MidiHistory>();
    // An empty history gives back an empty File and leaves the folder as it was, with no file to
    // drag.
    EXPECT_EQ (torvo::exportHistory (*empty, 120.0, dir), juce::File());
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    dir.deleteRecursively();
}

TEST (DeepExport, NoExistingFileOrLinkIsWrittenThrough)
{
    const auto dir = juce::File::createTempFile ("torvo-x");
    ASSERT_TRUE (dir.createDirectory());
    const auto victim = dir.getChildFile ("victim.mid"), gone = dir.getChildFile ("gone.mid");
    ASSERT_TRUE (victim.replaceWithText ("keep"));
    // The link is TORVO.mid and points at gone.mid, which does not exist. An exists() check
    // follows the link and answers no, so the name looks free although writing to it would create
    // gone.mid.
    ASSERT_TRUE (gone.createSymbolicLink (dir.getChildFile ("TORVO.mid"), false)); // dangling
    ASSERT_TRUE (victim.createSymbolicLink (dir.getChildFile ("TORVO(2).mid"), false));
    ASSERT_TRUE (dir.getChildFile ("TORVO(3).mid").replaceWithText ("older export"));

    auto ring = std::make_unique<torvo::MidiHistory>();
    ring->store (50, 0x90, 60, 100);
    ring->store (530, 0x80, 60, 0);
    const auto file = torvo::exportHistory (*ring, 120.0, dir);
    EXPECT_EQ (file.getFileName(), "TORVO(4).mid");
    EXPECT_FALSE (gone.exists());
    EXPECT_EQ (victim.loadFileAsString(), "keep");
    EXPECT_EQ (dir.getChildFile ("TORVO(3).mid").loadFileAsString(), "older export");
    const auto seq = readBack (file);
    // Tempo, note-on and note-off. The note was already closed, so no extra note-off is added.
    // Time starts at the first event, and 530 - 50 = 480.
    ASSERT_EQ (seq.getNumEvents(), 3);
    EXPECT_DOUBLE_EQ (seq.getEventPointer (2)->message.getTimeStamp(), 480.0);
    dir.deleteRecursively();
}

// The control's picture against the file a drag hands over, whose notes are paired the
// framework's way; the window is the last whole bars that fit.
TEST_F (DeepTest, TheExportControlShowsTheNotesOfTheFile)
{
    deep.setBounds (0, 0, 1290, 730);
    deep.show (5);
    ASSERT_NE (deep.dragKnapp, nullptr);
    auto& drag = *deep.dragKnapp;
    EXPECT_TRUE (drag.bild.tom());
    // The control with no notes in its picture, kept to compare with the painted one further down.
    const auto tyst = drag.createComponentSnapshot (drag.getLocalBounds());

    for (const bool heavy : { false, true })
    {
        SCOPED_TRACE (heavy ? "heavy" : "default");
        if (heavy)
            test::heavy (h.proc);
        h.head.playing = true;
        // Read as the panel's timer does, a block in three; the heavy run outgrows the control.
        for (int b = 0; b < (heavy ? 1200 : 300); ++b)
        {
            h.block (512);
            if (b % 3 == 0)
                deep.folj();
        }
        // The last block need not have fallen on a tick, so one more brings the picture level with
        // the history before the file is written.
        deep.folj();
        ASSERT_FALSE (drag.bild.tom());

        dragged.clear();
        drag.onDragOut();
        ASSERT_EQ (dragged.size(), 1u);
        const auto seq = readBack (dragged[0]);
        dragged[0].deleteFile();
        const auto want = test::vantadMiniatyr (seq, drag.kolumnerSomRyms());
        // The heavy run is longer than the control shows.
        if (heavy)
        {
            // The file must outlast the picture by more than 16 columns, or the heavy run would
            // not show that the picture keeps to the latest bars.
            EXPECT_GT (seq.getEndTime(), (double) (want.size() + 16) * torvo::Miniatyr::kKolumnTick);
        }
        ASSERT_EQ (test::bildAv (drag.bild), want);
        size_t lit = 0;
        for (const auto& c : want)
            lit += c.count();
        EXPECT_GT (lit, 20u);
        // Painted, the picture is no longer the text alone.
        const auto bild = drag.createComponentSnapshot (drag.getLocalBounds());
        bool skiljer = false;
        for (int y = 0; y < bild.getHeight() && ! skiljer; ++y)
            for (int x = 0; x < bild.getWidth() && ! skiljer; ++x)
                skiljer = bild.getPixelAt (x, y) != tyst.getPixelAt (x, y);
        EXPECT_TRUE (skiljer);
        if (heavy)
            test::savePicture (deep.createComponentSnapshot (deep.getLocalBounds()), "deep", "page5_playing.png");
    }
}

TEST_F (DeepTest, NothingPlayedMeansNoFileAndNoDrag)
{
    deep.exportMidi();
    EXPECT_TRUE (dragged.empty());
    EXPECT_EQ (deep.exportFolder.getNumberOfChildFiles (juce::File::findFiles), 0);
}

TEST_F (DeepTest, DragExportsOncePerPressAfterSixPixels)
{
    DeepPanel::Drag drag;
    drag.setBounds (0, 0, 372, 40);
    int exports = 0;
    drag.onDragOut = [&exports] { ++exports; };
    const juce::Point<float> p0 { 100.0f, 20.0f };

    struct Move
    {
        float dx, dy;
        int total; // exports after this move
    };
    // The distance is the straight line from the press, to the nearest pixel: 5.49 counts as 5,
    // and 3 by 4.4 is 5.3 although its sides add up to 7.4. A move of 5.6 counts as 6 and exports.
    // The moves after it belong to the same press and must not export again.
    const Move moves[] = { { 3.0f, 0.0f, 0 },  { 5.49f, 0.0f, 0 }, { 3.0f, 4.4f, 0 },
                           { 0.0f, -5.6f, 1 }, { 40.0f, 9.0f, 1 }, { 200.0f, 0.0f, 1 } };
    drag.mouseDown (test::musHandelse (drag, p0, p0));
    for (const auto& m : moves)
    {
        drag.mouseDrag (test::musHandelse (drag, p0 + juce::Point<float> (m.dx, m.dy), p0));
        EXPECT_EQ (exports, m.total) << m.dx << "," << m.dy;
    }
    // A new press has to clear the mark left by the last drag, or no later drag would export.
    // Exactly 6 pixels is enough.
    drag.mouseDown (test::musHandelse (drag, p0, p0));
    EXPECT_FALSE (drag.dragging);
    drag.mouseDrag (test::musHandelse (drag, p0 + juce::Point<float> (6.0f, 0.0f), p0));
    EXPECT_EQ (exports, 2);
}

// ---------------------------------------------------------------------------------------------
// Looking at it

void save (const juce::Image& img, const juce::String& name)
{
    test::savePicture (img, "deep", name);
}

TEST_F (DeepTest, PatchCablesFollowTheModuleOutputs)
{
    // The curve's lowest point, where no widget covers it.
    auto pixel = [this] (int j) {
        // Takes a new snapshot on each call, so it shows the panel after the latest change. The
        // height follows the module's row, 108 pixels apart: row 3 is read at y = 145 + 324 + 24 =
        // 493.
        return deep.createComponentSnapshot (deep.getLocalBounds()).getPixelAt (440, 145 + 108 * j + 24);
    };
    deep.show (2);
    const auto plate2 = pixel (2), plate3 = pixel (3);
    h.setDeep (djup::modul (3).ut, 1.0f); // module 3 Out: Pitch
    const auto cable = pixel (3);
    const auto want = juce::Colour::fromHSV (0.5f, 0.58f, 0.87f, 1.0f);
    // The tolerance leaves room for soft edges and shading along the cable. The check that follows
    // asks for a clear distance from the bare plate, so a plate that happened to be near the
    // cable's colour could not pass.
    EXPECT_NEAR (cable.getRed(), want.getRed(), 40);
    EXPECT_NEAR (cable.getGreen(), want.getGreen(), 40);
    EXPECT_NEAR (cable.getBlue(), want.getBlue(), 40);
    EXPECT_GT (std::abs (cable.getGreen() - plate3.getGreen()) + std::abs (cable.getBlue() - plate3.getBlue()), 100);
    EXPECT_EQ (pixel (2), plate2); // the other modules stay unpatched

    deep.show (9); // no cables off the PATCH page
    EXPECT_EQ (pixel (3), plate3);
}

TEST_F (DeepTest, PlateColourFollowsThePanelFinish)
{
    const juce::uint32 bases[3] = { 0xff35383a, 0xff514739, 0xff203043 };
    // A page without widgets leaves the plate bare, so the sampled points show paint alone.
    deep.show (9);
    for (int finish = 0; finish < 3; ++finish)
    {
        h.setDeep (djup::utseende, (float) finish);
        const auto img = deep.createComponentSnapshot (deep.getLocalBounds());
        // These two points lie outside the plate, at the panel's corner and between the tabs and
        // the page. They must keep their colour whatever the finish.
        EXPECT_EQ (img.getPixelAt (2, 2), juce::Colour (0xff141619));
        EXPECT_EQ (img.getPixelAt (640, 50), juce::Colour (0xff141619));
        // At the plate's middle the gradient sits at its base colour.
        const auto c = img.getPixelAt (645, 389);
        const auto base = juce::Colour (bases[finish]);
        EXPECT_NEAR (c.getRed(), base.getRed(), 6) << finish;
        EXPECT_NEAR (c.getGreen(), base.getGreen(), 6) << finish;
        EXPECT_NEAR (c.getBlue(), base.getBlue(), 6) << finish;
    }
}

// Every page's widgets stay on the page and clear of each other, in both languages.
TEST_F (DeepTest, EveryPageKeepsItsWidgetsApart)
{
    ASSERT_FALSE (deep.getLocalBounds().isEmpty());
    auto what = [] (const juce::Component* c) { return c->getName() + " " + c->getBounds().toString(); };
    for (const bool english : { false, true })
    {
        language (english);
        for (int page = 0; page <= 7; ++page)
        {
            deep.show (page);
            std::vector<juce::Component*> shown;
            // Goes through the panel's children and not its items, so the tabs are held to the
            // same rule as the page's widgets.
            for (auto* c : deep.getChildren())
                if (c->isVisible())
                    shown.push_back (c);
            EXPECT_FALSE (shown.empty()) << "page " << page;
            for (size_t i = 0; i < shown.size(); ++i)
            {
                EXPECT_TRUE (deep.getLocalBounds().contains (shown[i]->getBounds())) << page << ": " << what (shown[i]);
                // Starting at i + 1 tests each pair once and keeps a widget from being compared
                // with itself.
                for (size_t j = i + 1; j < shown.size(); ++j)
                    EXPECT_FALSE (shown[i]->getBounds().intersects (shown[j]->getBounds()))
                        << page << ": " << what (shown[i]) << " and " << what (shown[j]);
            }
        }
    }
}

// A picture program (scripts/pictures.sh), not a test.
TEST_F (DeepTest, DISABLED_PagesRenderToPictures)
{
    // Settings that make every kind of widget show something; the preset first, as it
    // resets the deep values.
    h.proc.applyPreset (3);
    h.setDeep (djup::modul (0).ut, 1.0f);
    h.setDeep (djup::modul (2).ut, 3.0f);
    h.setDeep (djup::modul (5).ut, 8.0f);
    h.setDeep (djup::mikrotoner, 1.0f);
    h.setDeep (djup::tyngd, 40.0f);
    h.setDeep (djup::minne, 2.0f);
    h.setDeep (djup::modul (1).in1, 5.0f);
    h.setDeep (djup::modul (1).typ, 9.0f);
    h.setDeep (djup::modul (1).djup, -40.0f);
    h.setDeep (djup::skala, 2.0f);
    h.setDeep (djup::ackordA, 3.0f);
    deep.store (1); // a memory that holds data, beside seven that do not
    for (const bool english : { false, true })
    {
        language (english);
        for (int page = 0; page <= 7; ++page)
        {
            deep.show (page);
            if (page == 7)
            {
                // The name is set and saved before the list is filtered, so the picture shows a
                // filled bank. The second language saves under a taken name and adds a numbered
                // file.
                deep.nameField->setText (u8 ("Min bas för söndag"), false);
                deep.saveNew();
                deep.bankList->setSelectedItemIndex (0, juce::dontSendNotification);
                deep.search->setText (juce::String::fromUTF8 (torvo::presets()[3].category).toLowerCase(), false);
                deep.refreshPrograms();
            }
            save (deep.createComponentSnapshot (deep.getLocalBounds()),
                  "page" + juce::String (page) + (english ? "_en" : "") + ".png");
        }
    }
}
} // namespace
