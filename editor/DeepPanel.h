#pragma once

#include "engine/MidiFil.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class TorvoProcessor;

// The DEEP view over the deep settings, memories and MIDI learn, with the library page.
class DeepPanel : public juce::Component
{
public:
    // The export control: pulling it out of the window hands over the last output as a file,
    // whose notes it shows as a small piano roll.
    class Drag : public juce::TextButton
    {
    public:
        Drag();
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void paintButton (juce::Graphics& g, bool over, bool down) override;
        void resized() override;
        // Reads the ring again when something was played since the last look.
        void folj (const torvo::MidiHistory& history);
        // The columns the control has room for: whole bars of at least kMinstaKolumn pixels.
        int kolumnerSomRyms() const;

        std::function<void()> onDragOut;
        bool dragging = false;
        torvo::Miniatyr bild;
        static constexpr float kMinstaKolumn = 4.0f;
        static constexpr int kKant = 6;

    private:
        // The roll in a window of its own: opaque, so a new picture repaints only itself.
        struct Rulle : juce::Component
        {
            explicit Rulle (const Drag& d) : drag (d) { setOpaque (true); }
            void paint (juce::Graphics& g) override;
            const Drag& drag;
        };
        Rulle rulle { *this };
    };

    // The library's program browser: one row per program that passes the filter, with its
    // favourite mark, category and name; Enter or a click loads, typing jumps to a name.
    class Programlista : public juce::TableListBox, private juce::TableListBoxModel
    {
    public:
        Programlista();

        void fyll (std::vector<int> program, const juce::StringArray& favoritLista, int aktuellt);
        // Keeps the current program lit and the cursor on it, scrolled into view when visa.
        void markera (int aktuellt, bool visa = true);
        bool keyPressed (const juce::KeyPress& key) override;

        std::vector<int> rader;
        juce::StringArray favoriter;
        int aktuellt = -1;
        std::function<void (int program)> onVal;

    private:
        int getNumRows() override { return (int) rader.size(); }
        void paintRowBackground (juce::Graphics& g, int row, int w, int h, bool selected) override;
        void paintCell (juce::Graphics& g, int row, int column, int w, int h, bool selected) override;
        void cellClicked (int row, int column, const juce::MouseEvent&) override;
        void returnKeyPressed (int row) override;

        juce::String skrivet;
        juce::uint32 skrevs = 0;
    };

    explicit DeepPanel (TorvoProcessor& p);
    ~DeepPanel() override;

    // Rebuilds page index (0..6 the tabs, 7 the library); anything else empties the view.
    void show (int index);
    void paint (juce::Graphics& g) override;

    // Caption and widget for deep value m, attached to its parameter.
    void control (int m, juce::Rectangle<int> cell);
    // What tells apart the settings that share a label: step, pitch class, output, slot or section.
    static juce::String forled (int m);
    // Keys the panel has no use for are the host's (its transport's): a click leaves the
    // keyboard where it was, except on what is typed into or stepped through by keys.
    static void lamnaTangenter (juce::Component& c);
    // What deep value m does, in the current language (DeepHjalp.cpp).
    static juce::String hjalp (int m);
    // Called by the main panel's timer while the view shows: status line, learn prompt,
    // the memories that hold data, the current program and its favourite mark.
    void folj();
    // Parameter index i as the learn list names it, and its section there.
    juce::String larNamn (int i) const;
    int larSektion (int i) const;
    int larPlats (int i) const;
    static juce::String larSektionNamn (int k);
    template <typename T>
    T* add (juce::Rectangle<int> r);

    // The tools behind the buttons, callable without a page on show.
    void store (int slot);
    void recall (int slot);
    void learn();
    void clearLearn();
    void exportMidi();

    // The library page and its actions (Library.cpp).
    void library();
    void refreshPrograms();
    void refreshBank();
    void toggleFavourite();
    void saveNew();
    void load();
    juce::File favouritesFile() const { return bankFolder.getChildFile ("favorites.txt"); }
    static juce::File defaultBankFolder();

    juce::TextButton tabs[7];
    juce::OwnedArray<juce::Component> items;
    juce::OwnedArray<juce::SliderParameterAttachment> sliderAttachments;
    juce::OwnedArray<juce::ButtonParameterAttachment> buttonAttachments;
    juce::OwnedArray<juce::ComboBoxParameterAttachment> comboAttachments;
    int page = -1;
    int moduleOut[6] { 0, 0, 0, 0, 0, 0 };
    juce::Label* statusLabel = nullptr;

    // Where files go; tests point these at temporary folders.
    juce::File bankFolder = defaultBankFolder();
    juce::File exportFolder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // Starts the operating system's drag of an exported file.
    std::function<void (const juce::File&)> dragFile;

    // Widgets of the page on show (non-owning, null on other pages).
    juce::ComboBox* learnList = nullptr;
    juce::TextEditor* search = nullptr;
    juce::ToggleButton* favouritesFilter = nullptr;
    Programlista* programList = nullptr;
    Drag* dragKnapp = nullptr;
    juce::TextButton* favoritKnapp = nullptr;
    juce::TextButton* larKnapp = nullptr;
    juce::TextButton* aterKnappar[8] {};
    // A confirmation the status line shows for a while instead of the live values.
    juce::String besked;
    int beskedTid = 0;
    static constexpr int kBeskedTid = 75;
    juce::TextEditor* nameField = nullptr;
    juce::ComboBox* bankList = nullptr;
    juce::Label* bankStatus = nullptr;

private:
    void visaBesked (const juce::String& text);
    void visaFavorit();
    int larVantar = -1;
    int visatProgram = -2;

    // Captions and status lines: centred, in the plate's gold.
    static void goldCentred (juce::Label* l);
    void page0();
    void page1();
    void page2();
    void page3();
    void page4();
    void page5();
    void page6();

    TorvoProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeepPanel)
};

extern template juce::TextButton* DeepPanel::add<juce::TextButton> (juce::Rectangle<int>);
extern template juce::Label* DeepPanel::add<juce::Label> (juce::Rectangle<int>);
extern template juce::ComboBox* DeepPanel::add<juce::ComboBox> (juce::Rectangle<int>);
extern template juce::TextEditor* DeepPanel::add<juce::TextEditor> (juce::Rectangle<int>);
extern template DeepPanel::Programlista* DeepPanel::add<DeepPanel::Programlista> (juce::Rectangle<int>);
