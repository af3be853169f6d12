/*
 * Builds the tabbed settings panel one page at a time and carries the actions behind its buttons.
 * show() tears down the old page and calls a page function, which lays out cells through control()
 * or add(); control() picks a widget from the parameter's spec and binds it to the processor. What
 * is not a bound parameter goes by hand: store() and recall() copy steps between parameters and a
 * memory, while learn() and clearLearn() set the processor's learn target and controller map.
 * folj() then polls the processor and refreshes the status line, the buttons and the marked
 * program. The raw widget pointers it tests belong to the current page, so show() nulls them
 * before the widgets go.
 */
#include "editor/DeepPanel.h"

#include "lang/Sprak.h"
#include "look/BalkLnF.h"
#include "plugin/PluginProcessor.h"

#include <algorithm>
#include <optional>
#include <iterator>

namespace djup = torvo::djup;

namespace
{
juce::String sidNamn (int i)
{
    return sprak::val (torvo::kSidNamn[i][0], torvo::kSidNamn[i][1]);
}

// Indexed by tab, so the rows must stay in the order of the cases 0 to 6 in show(). Page 7 has no
// tab and therefore no row here.
const char* const kFlikHjalp[7][2] = {
    { "STEG: chans, studs, vart varv, spärr och kanal för varje steg.",
      "STEPS: chance, ratchet, every N, lock and channel for every step." },
    { "MEKANIK: riktning, tyngd, flyttning och slitaget som får mönstret att leva.",
      "MECHANICS: direction, swing, shifts and the wear that makes the pattern live." },
    { "PATCH: sex moduler som låter källor som LFO och brus styra ton, klocka och mer.",
      "PATCH: six modules that let sources such as the LFOs and noise drive pitch, clock and more." },
    { "SKALA: skala, tonart, ackord, hållna toner och mikrotoner.",
      "SCALE: scale, tonic, chord, held notes and microtuning." },
    { "MINNE: åtta minnen, morph mellan dem och kedjor över takterna.",
      "MEMORY: eight memories, morphing between them and chains over the bars." },
    { "MIDI: utgångarnas kanaler och format, MIDI-klocka, inspelning, MIDI-inlärning och export.",
      "MIDI: the outputs' channels and formats, MIDI clock, recording, MIDI learn and export." },
    { "NAV: vad TORVO gör i varje del av låten när den följer låtmotorn.",
      "NAV: what TORVO does in each part of the song while it follows the song engine." },
};

// An on/off switch that says which it is, not only by its colour.
class Vippa : public juce::TextButton
{
public:
    // JUCE calls this on a change of toggle state, and also when the mouse enters or presses the
    // button, so the text is simply set again each time.
    void buttonStateChanged() override
    {
        setButtonText (getToggleState() ? sprak::val ("PÅ", "ON") : sprak::val ("AV", "OFF"));
    }
};

} // namespace

void DeepPanel::goldCentred (juce::Label* l)
{
    l->setJustificationType (juce::Justification::centred);
    l->setColour (juce::Label::textColourId, juce::Colour (0xffe6c997));
}

// Only the tab row exists after construction; a page appears with the first call of show().
DeepPanel::DeepPanel (TorvoProcessor& p) : processor (p)
{
    // Kept as a replaceable function, so the drag itself can be swapped out. The false tells the
    // drop target that it may not move the file, only copy it.
    dragFile = [] (const juce::File& f) {
        juce::DragAndDropContainer::performExternalDragDropOfFiles ({ f.getFullPathName() }, false);
    };
    for (int i = 0; i < 7; ++i)
    {
        auto& tab = tabs[i];
        // A step of 178 with a width of 170 leaves 8 px between tabs; the last one ends at 25 +
        // 1068 + 170 = 1263, inside the width of 1290.
        tab.setBounds (25 + 178 * i, 10, 170, 38);
        // Texted now too, so the row reads before the first page is chosen.
        tab.setButtonText (sidNamn (i));
        tab.onClick = [this, i] { show (i); };
        tab.setTooltip (sprak::val (kFlikHjalp[i][0], kFlikHjalp[i][1]));
        addAndMakeVisible (tab);
    }
    setSize (1290, 730);
}

// The attachments refer to their widgets and detach from them when destroyed, so they go while the
// widgets are still alive, in the same order as in show().
DeepPanel::~DeepPanel()
{
    sliderAttachments.clear();
    comboAttachments.clear();
    buttonAttachments.clear();
}

// Makes a widget, hands it to items and places it 4 px inside the given cell on every side, so
// adjoining cells get an 8 px gap. The returned pointer is good until show() clears items; one
// that is kept in a member has to be nulled there.
template <typename T>
T* DeepPanel::add (juce::Rectangle<int> r)
{
    auto* c = new T();
    items.add (c);
    addAndMakeVisible (c);
    c->setBounds (r.reduced (4));
    return c;
}

// The template's body is in this source file, so a caller elsewhere can link only to the types
// instantiated here. Vippa needs no line, as control() below instantiates it by using it.
template juce::TextButton* DeepPanel::add<juce::TextButton> (juce::Rectangle<int>);
template juce::Label* DeepPanel::add<juce::Label> (juce::Rectangle<int>);
template juce::ComboBox* DeepPanel::add<juce::ComboBox> (juce::Rectangle<int>);
template juce::TextEditor* DeepPanel::add<juce::TextEditor> (juce::Rectangle<int>);
template DeepPanel::Programlista* DeepPanel::add<DeepPanel::Programlista> (juce::Rectangle<int>);

// Replaces the page in a fixed order: null the kept pointers, drop the attachments, drop the
// widgets, then build. Calling it with the current index rebuilds that page, which also fetches
// its texts anew. Index 7 lights no tab, and an index outside 0 to 7 leaves the page empty.
void DeepPanel::show (int index)
{
    // paint() reads this too, to know whether the patch cables are to be drawn.
    page = index;
    statusLabel = nullptr;
    learnList = nullptr;
    larKnapp = nullptr;
    favoritKnapp = nullptr;
    std::fill (std::begin (aterKnappar), std::end (aterKnappar), nullptr);
    // Forgets which program was marked, so that folj() finds a difference and marks the row in a
    // newly built list even though the program is the same.
    visatProgram = -2;
    search = nullptr;
    favouritesFilter = nullptr;
    programList = nullptr;
    dragKnapp = nullptr;
    nameField = nullptr;
    bankList = nullptr;
    bankStatus = nullptr;

    // Attachments first: they hold on to the widgets they serve.
    sliderAttachments.clear();
    comboAttachments.clear();
    buttonAttachments.clear();
    items.clear();

    // The texts are set again here because the language may have changed since the constructor.
    // The toggle is set without notification, since a notified change counts as a click and would
    // lead back into show().
    for (int i = 0; i < 7; ++i)
    {
        tabs[i].setButtonText (sidNamn (i));
        tabs[i].setTooltip (sprak::val (kFlikHjalp[i][0], kFlikHjalp[i][1]));
        tabs[i].setToggleState (i == index, juce::dontSendNotification);
    }

    switch (index)
    {
        case 0: page0(); break;
        case 1: page1(); break;
        case 2: page2(); break;
        case 3: page3(); break;
        case 4: page4(); break;
        case 5: page5(); break;
        case 6: page6(); break;
        case 7: library(); break;
        default: break;
    }
    // Has to follow the page function, as it reaches just the widgets that exist when it runs.
    lamnaTangenter (*this);
    repaint();
}

// Walks the component tree and turns keyboard focus off, so that clicking a knob or button does
// not take the keys from whatever had them. Text editors and list boxes need the keys; the return
// comes before the loop, so their children are left alone too.
void DeepPanel::lamnaTangenter (juce::Component& c)
{
    if (dynamic_cast<juce::TextEditor*> (&c) != nullptr || dynamic_cast<juce::ListBox*> (&c) != nullptr)
        return;
    c.setWantsKeyboardFocus (false);
    c.setMouseClickGrabsKeyboardFocus (false);
    for (auto* child : c.getChildren())
        lamnaTangenter (*child);
}

// The text put before a parameter's name to tell the members of a group apart, or nothing for a
// parameter that stands alone. The ranges rely on neighbouring groups lying in one unbroken run of
// indices.
juce::String DeepPanel::forled (int m)
{
    // Groups of twelve, counted from 1: an offset of 26 from chans gives 26 % 12 + 1, so "3 ".
    if (m >= djup::chans.forsta && m <= djup::stegKanal.sista())
        return juce::String ((m - djup::chans.forsta) % 12 + 1) + " ";
    // Twelve per group again, but counted from 0: an offset of 13 gives "1 ".
    if (m >= djup::egenTon.forsta && m <= djup::cent.sista())
        return juce::String ((m - djup::egenTon.forsta) % 12) + " ";
    // Four per group, one for each letter: an offset of 6 gives 6 % 4 = 2, so "C ".
    if (m >= djup::utKanal.forsta && m <= djup::nrpn.sista())
        return juce::String::charToString ("ABCM"[(m - djup::utKanal.forsta) % 4]) + " ";
    if (djup::kedjeplats.har (m))
        return juce::String (m - djup::kedjeplats.forsta + 1) + " ";
    if (djup::navSektion.har (m))
    {
        const char* const sektion[6][2] = { { "INTRO", "INTRO" }, { "UPPBYGGNAD", "BUILD" }, { "DROP", "DROP" },
                                            { "BREAK", "BREAK" }, { "LYFT", "LIFT" },        { "OUTRO", "OUTRO" } };
        return sprak::val (sektion[m - djup::navSektion.forsta][0], sektion[m - djup::navSektion.forsta][1]) + "  ";
    }
    return {};
}

// Fills one cell with a caption and the widget that suits the parameter: a list if its values have
// names, a switch if it runs from 0 to 1, otherwise a dial. The order of the tests matters, since
// a two-valued parameter with named values should get the list.
void DeepPanel::control (int m, juce::Rectangle<int> cell)
{
    const auto s = torvo::spec (m);
    const auto id = torvo::deepId (m);
    const int x = cell.getX(), y = cell.getY(), w = cell.getWidth(), h = cell.getHeight();

    auto* caption = add<juce::Label> ({ x, y, w, 28 });
    caption->setText (forled (m) + sprak::val (s.sv, s.en), juce::dontSendNotification);
    goldCentred (caption);
    caption->setTooltip (hjalp (m));

    // Centres a 38 px high widget in what the 28 px caption leaves; 66 is the two together. In a
    // cell 128 high this is y + 28 + 31, with 31 px left below.
    const int top = y + 28 + (h - 66) / 2;
    if (s.val.antal > 0)
    {
        auto* box = add<juce::ComboBox> ({ x, top, w, 38 });
        // Item ids start at 1 because JUCE keeps 0 for "nothing selected". The list must be
        // complete before the attachment is made, as it translates the parameter's value into a
        // place among the items present.
        for (int i = 0; i < s.val.antal; ++i)
            box->addItem (sprak::val (s.val.sv[i], s.val.en[i]), i + 1);
        comboAttachments.add (processor.parameters.koppla<juce::ComboBoxParameterAttachment> (id, *box));
        box->setTooltip (caption->getTooltip());
    }
    else if (s.min == 0 && s.max == 1)
    {
        auto* toggle = add<Vippa> ({ x + (w - 82) / 2, top, 82, 38 });
        toggle->setClickingTogglesState (true);
        buttonAttachments.add (processor.parameters.koppla<juce::ButtonParameterAttachment> (id, *toggle));
        // Called by hand because a switch whose parameter is off does not change state when
        // attached, and so would stay without text.
        toggle->buttonStateChanged();
        toggle->setTooltip (caption->getTooltip());
    }
    else
    {
        auto* dial = new juce::Slider();
        items.add (dial);
        addAndMakeVisible (dial);
        // The area under the caption with the same 4 px margin that add() gives: a cell of 104 by
        // 128 leaves 96 by 92. The clamps keep a small cell from giving a negative size.
        dial->setBounds (x + 4, y + 32, std::max (0, w - 8), std::max (0, h - 36));
        dial->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        dial->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 72, 18);
        dial->setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xffebb765));
        sliderAttachments.add (processor.parameters.koppla<juce::SliderParameterAttachment> (id, *dial));
        dial->setTooltip (caption->getTooltip());
    }
}

// Five groups of twelve that follow each other from chans, one group a row and one step a column.
// Index 26 lands in row 2, column 2, at x 229 and y 318, and forled() captions it "3 ".
void DeepPanel::page0()
{
    for (int i = 0; i < 60; ++i)
    {
        const int c = i % 12, r = i / 12;
        control (djup::chans.forsta + i, { 21 + 104 * c, 62 + 128 * r, 104, 128 });
    }
}

// The cell comes from the index itself, not from its distance to riktning, so renumbering these
// parameters moves them on the page. The two placed by hand take the fifth and sixth cells of the
// third row, where indices 16 and 17 would fall.
void DeepPanel::page1()
{
    for (int i = djup::riktning; i <= djup::fro; ++i)
        control (i, { 21 + 208 * (i % 6), 62 + 186 * (i / 6), 208, 186 });
    control (djup::utseende, { 853, 434, 208, 186 });
    control (djup::tra, { 1061, 434, 208, 186 });
}

// One row per module and one column per field, modulFalt indices apart. The row height of 108 and
// the top at 62 are repeated in the cable drawing in paint(), so the two must change together.
void DeepPanel::page2()
{
    for (int j = 0; j < 6; ++j)
        for (int r = 0; r < 5; ++r)
            control (djup::moduler.forsta + djup::modulFalt * j + r, { 21 + 208 * r, 62 + 108 * j, 208, 108 });
    control (djup::lfo1Steg, { 1061, 62, 208, 156 });
    control (djup::lfo2Steg, { 1061, 218, 208, 156 });
}

void DeepPanel::page3()
{
    for (int k = 0; k < 5; ++k)
        control (djup::skala + k, { 21 + 249 * k, 62, 249, 154 });
    // One column per note, with its egenTon above its cent.
    for (int p = 0; p < 12; ++p)
    {
        control (djup::egenTon[p], { 21 + 104 * p, 260, 104, 164 });
        control (djup::cent[p], { 21 + 104 * p, 424, 104, 164 });
    }
}

void DeepPanel::page4()
{
    for (int k = 0; k < 6; ++k)
        control (djup::minne + k, { 21 + 208 * k, 62, 208, 156 });
    for (int s = 0; s < 8; ++s)
    {
        const auto letter = juce::String::charToString ((juce::juce_wchar) ('A' + s));
        control (djup::kedjeplats[s], { 21 + 156 * s, 235, 156, 105 });
        auto* st = add<juce::TextButton> ({ 21 + 156 * s, 385, 156, 52 });
        st->setButtonText (sprak::val ("Spara ", "Store ") + letter);
        st->onClick = [this, s] { store (s); };
        st->setTooltip (sprak::val (
            "Spara: panelens tolv steg, med chans, studs, vart varv och kanal, i minnet.",
            "Store: the panel's twelve steps, with chance, ratchet, every N and channel, into the memory."));
        auto* rc = add<juce::TextButton> ({ 21 + 156 * s, 437, 156, 52 });
        rc->setButtonText (letter + " > PANEL");
        rc->onClick = [this, s] { recall (s); };
        rc->setTooltip (
            sprak::val ("Tillbaka till panelen: minnet blir rattarnas läge. Släckt = minnet är tomt.",
                        "Back to the panel: the memory becomes the knobs' setting. Dimmed = the memory is empty."));
        // Kept so that folj() can dim the button while its memory is empty.
        aterKnappar[s] = rc;
    }
    statusLabel = add<juce::Label> ({ 20, 540, 1250, 45 });
    goldCentred (statusLabel);
    // Fills the status line and sets the buttons at once, instead of showing them blank until the
    // next poll.
    folj();
}

void DeepPanel::page5()
{
    // Four columns, matching the four letters from forled(), so that a column holds one letter's
    // settings.
    for (int k = 0; k < 16; ++k)
        control (djup::utKanal.forsta + k, { 21 + 208 * (k % 4), 62 + 120 * (k / 4), 208, 120 });
    for (int q = 0; q < 3; ++q)
    {
        control (djup::klockaIn + q, { 853, 62 + 120 * q, 208, 120 });
        control (djup::dawRutnat + q, { 1061, 62 + 120 * q, 208, 120 });
    }
    auto* notice = add<juce::Label> ({ 845, 435, 414, 68 });
    notice->setText (sprak::val ("Rutnät kräver SYNK + FÖLJ DAW", "Grid requires SYNC + FOLLOW DAW"),
                     juce::dontSendNotification);
    goldCentred (notice);

    learnList = add<juce::ComboBox> ({ 24, 575, 460, 48 });
    learnList->setTextWhenNothingSelected (
        sprak::val ("Välj vad en MIDI-ratt ska styra", "Choose what a MIDI knob controls"));
    // One submenu per section. An item's id is the parameter index plus 1, unique over the whole
    // list, and learn() and clearLearn() subtract the 1 again.
    juce::PopupMenu grupper[torvo::tabell::kLarSektioner];
    std::vector<std::pair<int, int>> ordning; // place in the list, parameter index
    for (int i = 0; i < processor.getParameters().size(); ++i)
        ordning.emplace_back (larPlats (i), i);
    // Sorts by place and then by index. Sorting all sections together is enough, since the items
    // are afterwards dealt out to their submenus in this order.
    std::sort (ordning.begin(), ordning.end());
    for (const auto& [plats, i] : ordning)
        grupper[larSektion (i)].addItem (i + 1, larNamn (i));
    // A submenu is added as a copy, so the groups have to be filled by now.
    for (int k = 0; k < torvo::tabell::kLarSektioner; ++k)
        learnList->getRootMenu()->addSubMenu (larSektionNamn (k), grupper[k]);

    larKnapp = add<juce::TextButton> ({ 500, 575, 140, 48 });
    larKnapp->setButtonText (sprak::val ("LÄR", "LEARN"));
    larKnapp->onClick = [this] { learn(); };
    larKnapp->setTooltip (
        sprak::val ("LÄR: nästa controller som kommer in styr det du valt i listan.",
                    "LEARN: the next controller that comes in will drive what you chose in the list."));
    learnList->setTooltip (
        sprak::val ("Vad en MIDI-ratt ska styra, ordnat efter panelens delar och DJUP-sidorna.",
                    "What a MIDI knob should control, sorted by the panel's sections and the DEEP pages."));
    auto* rensa = add<juce::TextButton> ({ 650, 575, 140, 48 });
    rensa->setButtonText (sprak::val ("RENSA", "CLEAR"));
    rensa->onClick = [this] { clearLearn(); };
    rensa->setTooltip (sprak::val ("RENSA: avbryter inlärningen och tar bort alla controllers från det valda.",
                                   "CLEAR: stops learning and removes every controller from the chosen setting."));

    auto* drag = dragKnapp = new Drag();
    items.add (drag);
    addAndMakeVisible (drag);
    // Set directly, without the margin from add(); 579 and 40 are what a cell at 575 with height
    // 48 becomes, which lines it up with the buttons beside it.
    drag->setBounds (829, 579, 372, 40);
    drag->setButtonText (sprak::val ("Dra MIDI till DAW", "Drag MIDI to DAW"));
    drag->onDragOut = [this] { exportMidi(); };
    drag->setTooltip (sprak::val ("Dra till DAW:en: det TORVO nyss spelat blir en MIDI-fil.",
                                  "Drag into the DAW: what TORVO just played becomes a MIDI file."));

    statusLabel = add<juce::Label> ({ 24, 645, 1200, 40 });
    goldCentred (statusLabel);
    folj();
}

void DeepPanel::page6()
{
    auto* nav = add<juce::TextButton> ({ 390, 110, 510, 52 });
    nav->setButtonText ("NAV  /  NAV1");
    nav->setClickingTogglesState (true);
    // A panel parameter rather than a deep one, so it is bound here by its own id instead of
    // through control().
    buttonAttachments.add (
        processor.parameters.koppla<juce::ButtonParameterAttachment> (torvo::paramId (torvo::Param::nav), *nav));
    nav->setTooltip (
        sprak::tr ("NAV: följ låtmotorn i VINSCH, TEGEL eller LOKSTALLET. TORVO tystnar i intro och break."));

    for (int k = 0; k < 6; ++k)
        control (djup::navSektion[k], { 21 + 416 * (k % 3), 220 + 155 * (k / 3), 416, 155 });

    auto* notice = add<juce::Label> ({ 50, 575, 1190, 46 });
    notice->setText (sprak::val ("NAV1 saknar projekt-ID och tonart. Välj tonart under SKALA.",
                                 "NAV1 has no project ID or key. Set the tonic under SCALE."),
                     juce::dontSendNotification);
    goldCentred (notice);
}

// Copies the twelve steps from the parameters into a memory, kMinnesFalt floats a step: the six
// panel values first, then the deep ones. All twelve are written even when the length is shorter.
// recall() reads the same layout, so a change here needs its counterpart there.
void DeepPanel::store (int slot)
{
    if (slot < 0 || slot >= 8)
        return;
    using S = torvo::StegFalt;
    auto raw = [this] (torvo::Param p) { return torvo::rawFloat (processor.raa (p)); };
    const int c = (int) raw (torvo::Param::reset);
    // Values 0 and 1 mean the full twelve steps, and from 2 the length is one less: 9 gives 8
    // steps. recall() turns it round, 8 back to 9, and writes 12 as 0.
    const int length = c < 2 ? 12 : c - 1;
    // With a row switched off, 0 or 0.5 is stored in place of its knobs. recall() can then switch
    // both rows on without bringing back settings that were not in use.
    const bool slap = raw (torvo::Param::slapPa) > 0.5f;
    const bool tid = raw (torvo::Param::tidPa) > 0.5f;

    float values[torvo::kMinnesVarden];
    for (int i = 1; i <= 12; ++i)
    {
        float* v = values + torvo::kMinnesFalt * (i - 1);
        v[0] = raw (torvo::steg (S::a, i));
        v[1] = raw (torvo::steg (S::b, i));
        v[2] = raw (torvo::steg (S::c, i));
        v[3] = slap ? raw (torvo::steg (S::slap, i)) : 0.0f;
        v[4] = tid ? raw (torvo::steg (S::tid, i)) : 0.5f;
        v[5] = raw (torvo::steg (S::on, i));
        for (int k = 0; k < torvo::kMinnesDjupAntal; ++k)
            v[torvo::kMinnesPanel + k] = (float) (int) raw (torvo::deep (torvo::kMinnesDjup[(size_t) k].grupp[i - 1]));
    }
    processor.minne (slot).write (values, length);
    visaBesked (sprak::val ("Sparat i ", "Stored in ") + juce::String::charToString ((juce::juce_wchar) ('A' + slot))
                + ": " + juce::String (length) + sprak::val (" steg", " steps"));
    // Memories are not parameters; without this a host would not save the project.
    processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails {}.withNonParameterStateChanged (true));
}

// The way back from store(): writes a memory's steps, length and switches to the parameters.
void DeepPanel::recall (int slot)
{
    if (slot < 0 || slot >= 8)
        return;
    float values[torvo::kMinnesVarden];
    const int length = processor.minne (slot).read (values);
    // An empty memory has length 0 and stops here, before a parameter has been touched.
    if (length <= 0)
        return;

    using S = torvo::StegFalt;
    using P = torvo::Param;
    // Must be a named local: it then lives until the function returns and spans all the writes
    // below, while an unnamed temporary would end on this line.
    const auto skrivning = processor.skrivning();
    // The same order as v[0] to v[5] in store().
    const S falt[torvo::kMinnesPanel] = { S::a, S::b, S::c, S::slap, S::tid, S::on };
    for (int i = 1; i <= 12; ++i)
    {
        const float* v = values + torvo::kMinnesFalt * (i - 1);
        for (int f = 0; f < torvo::kMinnesPanel; ++f)
            processor.skrivParam (torvo::steg (falt[f], i), v[f]);
        for (int k = 0; k < torvo::kMinnesDjupAntal; ++k)
            processor.skrivParam (torvo::deep (torvo::kMinnesDjup[(size_t) k].grupp[i - 1]),
                                  v[torvo::kMinnesPanel + k]);
    }
    processor.skrivParam (P::reset, length == 12 ? 0.0f : (float) (length + 1));
    processor.skrivParam (P::slapPa, 1.0f);
    processor.skrivParam (P::tidPa, 1.0f);
    processor.skrivParam (torvo::deep (djup::minne), 0.0f);
    processor.skrivParam (torvo::deep (djup::kedja), 0.0f);
    visaBesked (juce::String::charToString ((juce::juce_wchar) ('A' + slot))
                + sprak::val (" ligger nu på panelen", " is now on the panel"));
}

// Hands the chosen parameter's index to the processor as what the next controller is to drive.
// With nothing chosen the id is 0, which becomes -1, the value for not learning.
void DeepPanel::learn()
{
    processor.inlarning.mal.exchange (learnList != nullptr ? learnList->getSelectedId() - 1 : -1);
}

// Ends the learning first, so that this works even with nothing chosen in the list. Then it frees
// every controller bound to the chosen parameter, as several may drive the same one.
void DeepPanel::clearLearn()
{
    processor.inlarning.mal.exchange (-1);
    const int target = learnList != nullptr ? learnList->getSelectedId() - 1 : -1;
    if (target < 0)
        return;
    for (auto& entry : processor.inlarning.karta)
        if (entry.load() == target)
            entry.exchange (-1);
}

// Shows a message now and keeps the text, so that folj() leaves it standing for kBeskedTid calls,
// also across a change of page.
void DeepPanel::visaBesked (const juce::String& text)
{
    besked = text;
    beskedTid = kBeskedTid;
    if (statusLabel != nullptr)
        statusLabel->setText (text, juce::dontSendNotification);
}

// Brings the page up to date with the processor. It can be called on every page, since each widget
// pointer is tested first.
void DeepPanel::folj()
{
    const int mal = processor.inlarning.mal.load();
    const int cc = processor.inlarning.senasteCc.load();
    // The learn ended with a controller bound to what was waiting, not with CLEAR or PANIC.
    if (larVantar >= 0 && mal < 0 && cc >= 0 && cc < 128 && processor.inlarning.karta[(size_t) cc].load() == larVantar)
        visaBesked ("CC " + juce::String (cc) + "  >  " + larNamn (larVantar));
    // Updated after the test above, which needs the target from the previous call: if 40 was
    // waiting, the target is now -1 and controller 74 maps to 40, the message names CC 74.
    larVantar = mal;

    if (larKnapp != nullptr)
        larKnapp->setToggleState (mal >= 0, juce::dontSendNotification);
    if (statusLabel != nullptr)
    {
        // A fresh message goes before the learn prompt, and that before the idle line with the
        // memory and the latest controller.
        juce::String text;
        if (beskedTid > 0)
            text = besked;
        else if (mal >= 0)
            text = sprak::val ("Vrid på en ratt på din MIDI-enhet, så styr den ",
                               "Turn a knob on your MIDI controller to have it control ")
                   + larNamn (mal) + sprak::val ("   (RENSA avbryter)", "   (CLEAR cancels)");
        else
            text = "LIVE  " + juce::String (processor.visatMinne().load()) + "     /     CC  "
                   + (cc >= 0 ? juce::String (cc) : juce::String ("-"));
        statusLabel->setText (text, juce::dontSendNotification);
    }
    // Counted down after the text is set, and on pages without a status line as well, so an old
    // message runs out there too.
    if (beskedTid > 0)
        --beskedTid;

    if (dragKnapp != nullptr)
        dragKnapp->folj (*processor.history);
    for (int s = 0; s < 8; ++s)
        if (aterKnappar[s] != nullptr)
            aterKnappar[s]->setEnabled (processor.minne (s).length.load() > 0);

    // Works only on a change, so the list is not marked again at every call. Without a list the
    // old value stays, and the difference is still there when one is built.
    if (const int aktuellt = processor.currentProgram.load(); aktuellt != visatProgram && programList != nullptr)
    {
        visatProgram = aktuellt;
        programList->markera (aktuellt);
        visaFavorit();
    }
}

juce::String DeepPanel::larSektionNamn (int k)
{
    using torvo::tabell::kPanelSektion;
    if (k < (int) std::size (kPanelSektion))
        return sprak::val (kPanelSektion[k][0], kPanelSektion[k][1]);
    // The 4 is the section number of the first deep page, so section 6 is page 2. It has to agree
    // with both the length of kPanelSektion and LarSektion::djup, which larSektion() adds to.
    return sprak::val ("DJUP · ", "DEEP · ") + sidNamn (k - 4);
}

namespace
{
// A step parameter's field and step number (1..12), or nothing for the others.
std::optional<std::pair<int, int>> stegAv (int i)
{
    // The step parameters come before mode, one whole step after another: index kStegFalt + 2 is
    // field 2 of step 2.
    if (i < 0 || i >= torvo::nr (torvo::Param::mode))
        return std::nullopt;
    return std::pair (i % torvo::kStegFalt, i / torvo::kStegFalt + 1);
}

// The table starts at mode, so the index must be from mode up to, but not including, the first
// deep parameter. The callers sort out the others first.
const torvo::tabell::Lar& panelLar (int i)
{
    return torvo::tabell::kPanel[(size_t) (i - torvo::nr (torvo::Param::mode))].lar;
}
} // namespace

// A sort key that counts within a section: field 1 of step 5 gets 105, a single setting 1000 plus
// its index, and a step field in the clock's section 3000 more, 3105. Steps stop at 12, so 100 a
// field keeps the rows apart.
int DeepPanel::larPlats (int i) const
{
    // Step rows read one row at a time, ahead of the section's single settings; the cables
    // come last in the clock's section, after the knobs.
    if (const auto s = stegAv (i))
        return (torvo::tabell::kSteg[s->first].lar.sektion == torvo::tabell::LarSektion::klocka ? 3000 : 0)
               + 100 * s->first + s->second;
    return 1000 + i;
}

int DeepPanel::larSektion (int i) const
{
    if (i >= torvo::kForstaDeep)
        return (int) torvo::tabell::LarSektion::djup + (int) torvo::spec (i - torvo::kForstaDeep).sida;
    if (const auto s = stegAv (i))
        return (int) torvo::tabell::kSteg[s->first].lar.sektion;
    return i >= 0 ? (int) panelLar (i).sektion : 0;
}

// The full name for the learn list and the status line, which has to make sense without the page
// around it. An index out of range gives an empty string.
juce::String DeepPanel::larNamn (int i) const
{
    if (i >= torvo::kParamAntal || i < 0)
        return {};
    if (i >= torvo::kForstaDeep)
    {
        const int m = i - torvo::kForstaDeep;
        const auto s = torvo::spec (m);
        const int j = (m - djup::moduler.forsta) / djup::modulFalt;
        // The module number is added here because forled() gives modules no prefix; j means
        // something only when m lies in the module range.
        const auto modul = djup::moduler.har (m) ? sprak::val ("Modul ", "Module ") + juce::String (j + 1) + " · "
                                                 : juce::String();
        return modul + forled (m) + sprak::val (s.sv, s.en);
    }
    if (const auto s = stegAv (i))
    {
        const auto& l = torvo::tabell::kSteg[s->first].lar;
        return sprak::val (l.sv, l.en) + juce::String (s->second) + sprak::val (l.svEfter, l.enEfter);
    }
    const auto& l = panelLar (i);
    return sprak::val (l.sv, l.en);
}

void DeepPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff141619));

    const int finish = torvo::rawInt (processor.raa (torvo::deep (djup::utseende)));
    const juce::uint32 base = finish == 1 ? 0xff514739 : finish == 2 ? 0xff203043 : 0xff35383a;
    // Starts at 54, just below the tabs, which end at 48.
    const juce::Rectangle<int> plate (6, 54, std::max (0, getWidth() - 12), std::max (0, getHeight() - 60));
    tele::metal (g, plate.toFloat(), juce::Colour (base), 3.0f);

    if (page != 2)
        return;
    for (int j = 0; j < 6; ++j)
    {
        // A module whose ut is 0 gets no cable.
        if (torvo::rawInt (processor.raa (torvo::deep (djup::modul (j).ut))) == 0)
            continue;
        // Row j begins at 62 + 108 * j, so the cable's ends lie 83 px down in it. The curve sags
        // half the way to its control point, 24 px, which takes the first one to 169, just inside
        // a row that ends at 170.
        const float y = (float) (145 + 108 * j);
        juce::Path cable;
        cable.startNewSubPath (130.0f, y);
        cable.quadraticTo (440.0f, y + 48.0f, 750.0f, y);
        g.setColour (juce::Colour::fromHSV ((float) j / 6.0f, 0.58f, 0.87f, 1.0f));
        g.strokePath (cable, juce::PathStrokeType (3.0f));
        // Ten px wide and centred on the cable's ends at x 130 and 750. The widgets are children
        // and are painted after this, on top of the cable.
        g.fillEllipse (125.0f, y - 5.0f, 10.0f, 10.0f);
        g.fillEllipse (745.0f, y - 5.0f, 10.0f, 10.0f);
    }
}
