#pragma once

#include "editor/AboutOverlay.h"
#include "editor/DeepPanel.h"
#include "engine/ParamTabell.h"
#include "lang/Sprak.h"
#include "look/BalkLnF.h"
#include "look/Knob.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <map>
#include <memory>

class TorvoProcessor;

// The hardware-like front panel, always laid out at 1290 x 780 and scaled by the editor.
class TorvoPanel : public juce::Component, public juce::Timer, public juce::TooltipClient
{
public:
    using ButtonAttachment = juce::ButtonParameterAttachment;
    using ComboBoxAttachment = juce::ComboBoxParameterAttachment;

    static constexpr int kBredd = 1290, kHojd = 780;
    // From one step's column to the next.
    static constexpr int kStegSteg = 78;

    static constexpr const char* kModeNamn[6] = { "STEGAT", "KONTINUERLIGT", "EN GÅNG",
                                                  "STEGAT", "KONTINUERLIGT", "EN GÅNG" };
    static constexpr const char* kModeTyp[6] = { "3 × 12", "3 × 12", "3 × 12", "1 × 24", "1 × 24", "1 × 24" };

    explicit TorvoPanel (TorvoProcessor& p);
    ~TorvoPanel() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    // The painted jacks' help, for the mouse position.
    juce::String getTooltip() override;
    juce::String tipAt (juce::Point<float> p) const;
    void timerCallback() override;

    // Re-applies every text in the current language.
    void texter();
    // The preset box shows the current program, marked with a star once it has been changed.
    void visaProgram (bool alltid);
    static juce::String presetText (int index);
    void panik();
    // The writes of a closed cable menu for step n; r is the RESET step when it opened.
    void kabelVal (int n, int r, int result);
    // Shows the DEEP view on a page (7 = the library), or hides it when page < 0.
    void visaDjup (int page);

    static juce::Point<float> trigJack (int step1) { return { 361.0f + (float) (kStegSteg * (step1 - 1)), 518.0f }; }
    static constexpr float kInX = 308.0f, kResetInY = 500.0f, kStepInY = 523.0f, kStartStopInY = 546.0f;
    // The jack under p: a step's TRIG OUT (1..12), one of the inputs, or 0 for none. An input's
    // code less kResetIn is the cable value its plugs hold.
    static constexpr int kResetIn = 13, kStepIn = 14, kStartStopIn = 15;
    static int jackVid (juce::Point<float> p);
    // The stroke of one hanging cable.
    static juce::Path kabel (juce::Point<float> a, juce::Point<float> b);
    static juce::Colour plugg (juce::Colour c);
    // The two lines of the mode display for mode n (0..5), in the current language.
    static juce::String modeNamn (int n);
    static juce::String modeTyp (int n);
    // The unchanging part of paint: plates, captions and the mode display for mode n.
    void malaGrund (juce::Graphics& g, int n);

    // Open, like the processor's state, so the tests can reach every control.
    TorvoProcessor& processor;
    BalkLnF lookAndFeel;
    DeepPanel deep;
    juce::TextButton viewButton, panicButton, bankButton;
    int lastLook = -1;
    Knob rowA[12], rowB[12], rowC[12], rowSlap[12], rowTid[12];
    juce::TextButton trigButtons[12];
    juce::TextButton stepOnButtons[12];
    std::unique_ptr<ButtonAttachment> stepOnAttachments[12];
    juce::TextButton slapButton, tidButton, lasButton, homeButton;
    std::unique_ptr<ButtonAttachment> slapAttachment, tidAttachment, lasAttachment;
    std::unique_ptr<ButtonAttachment> trigAttachments[12];
    Knob speedKnob, modeKnob, portAKnob, portBKnob, dutyKnob, linKnob, x2Knob, d2Knob, grundKnob, kanalKnob,
        trigNoteKnob, trigKanalKnob, kallKnob, krypKnob;
    juce::ComboBox presetBox;
    juce::TextButton prevButton, nextButton;
    juce::TextButton slumpButtons[6];
    Knob vaxelBKnob, langdBKnob, vaxelCKnob, langdCKnob;
    Knob ccKnobs[4];
    juce::ComboBox clockSourceBox;
    std::unique_ptr<ComboBoxAttachment> clockSourceAttachment;
    std::map<juce::Button*, juce::String> sourceTexts;
    std::map<juce::SettableTooltipClient*, juce::String> sourceTips;
    juce::TextButton resetButton, startStopButton, stepButton;
    juce::TextButton synkButton, range5Button, followButton, midiStepButton, navButton;
    std::unique_ptr<ButtonAttachment> synkAttachment, range5Attachment, followAttachment, midiStepAttachment,
        navAttachment;
    Knob pulseNoteKnob, clockDepthKnob;
    juce::TextButton keyButton, multiButton, gateCButton, fineButton;
    std::unique_ptr<ButtonAttachment> keyAttachment, multiAttachment, gateCAttachment, fineAttachment;
    juce::ComboBox ctillBox;
    std::unique_ptr<ComboBoxAttachment> ctillAttachment;
    juce::ComboBox destBoxes[4];
    std::unique_ptr<ComboBoxAttachment> destAttachments[4];
    sprak::Knapp languageButton;
    juce::Rectangle<int> headerArea, clockArea, rowsArea, bottomArea, clockInArea, midiOutArea, presetsArea, slumpArea,
        titleArea;
    int markerat = 0;
    bool visatAndrad = false;
    bool lastSynk = true, lastRange5 = false;
    AboutOverlay about;
    juce::TooltipWindow tooltips;

private:
    // Raw values looked up once, so painting and the timer never build an ID text.
    struct Raa
    {
        const std::atomic<float>* mode = nullptr;
        const std::atomic<float>* vaxelB = nullptr;
        const std::atomic<float>* vaxelC = nullptr;
        const std::atomic<float>* reset = nullptr;
        const std::atomic<float>* synk = nullptr;
        const std::atomic<float>* range5 = nullptr;
        const std::atomic<float>* panel = nullptr;
        const std::atomic<float>* tra = nullptr;
        const std::atomic<float>* k[12] {};
        const std::atomic<float>* on[12] {};
        const std::atomic<float>* modulUt[6] {};
    };
    Raa raa;

    // What paint shows of parameters that no control repaints: cables, switched-off steps, mode, gears.
    juce::int64 malat() const;
    juce::int64 lastMalat = -1;

    // What the running lights and the gate lamp show, one bit each: light 3 j + row, then the lamp.
    static constexpr int kLampa = 36;
    juce::uint64 ljus() const;
    juce::Rectangle<float> ljusYta (int bit) const;
    // What to repaint when that bit changes.
    juce::Rectangle<int> ljusRuta (int bit) const;
    juce::uint64 lastLjus = ~juce::uint64 {};
    // The lights the last paint drew.
    juce::uint64 maladLjus = 0;

    // The whole panel kept as one picture; it follows the lights and cables itself.
    class Helbild;

    // The unchanging part of paint, rendered once per language, mode and pixel scale.
    juce::Image grund;
    float grundSkala = 0.0f;
    int grundNyckel = -1;

    static int heltal (const std::atomic<float>* v) { return v != nullptr ? (int) v->load() : 0; }
    static bool pa (const std::atomic<float>* v) { return v != nullptr && v->load() > 0.5f; }

    // Draws a picture made at the given pixel scale of the whole panel.
    static void kopiera (juce::Graphics& g, const juce::Image& bild, float skala);
    // The knobs keep their pictures until they are repainted themselves.
    void ritaOmAllt();
    void knappar();
    // The knob reads its value as hosts do, in the language on show.
    void vardeText (Knob& k, torvo::Param p);
    void hjalpTexter();
    void fyllPresets();

    void skriv (torvo::Param p, int value);
    void djupKnappar();
    void oppnaKabelMeny (int n);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TorvoPanel)
};
