/*
 * Tests a two-language text lookup, Swedish and English, from its word list through the stored
 * choice to the button that shows it. Two process-wide flags steer the lookup: sprak::lage() picks
 * English and sprak::laddat() says the choice is settled, and English appears when both are true.
 * Start-up fills them from a settings file or else from the computer's locale, and a switch flips
 * them and writes the file. Tests therefore set the flags, the file and the locale variables by
 * hand first, then call one function and look at what it left behind. The button is painted into
 * an image and judged by counting pixels.
 */
#include "lang/Sprak.h"
#include "sprak.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>

namespace
{
// The texts hold letters outside ASCII, which juce::String's plain const char* constructor is not
// meant for, so the bytes are decoded explicitly.
juce::String u8 (const char* s)
{
    return juce::String::fromUTF8 (s);
}

// Every test leaves the process-wide language as it found it.
struct SprakTest : ::testing::Test, test::SparatSprak
{
    // Declared before the folder, so JUCE is up before the other members are made and goes down
    // after them.
    juce::ScopedJuceInitialiser_GUI gui;
    juce::TemporaryFile folder;

    // TemporaryFile only picks a free name; the directory itself has to be made here.
    SprakTest() { folder.getFile().createDirectory(); }
    ~SprakTest() override { folder.getFile().deleteRecursively(); }

    juce::File settings() const { return folder.getFile().getChildFile ("SMEDJEBORG.settings"); }

    // save() writes at once and reports failure, where setValue alone would leave the write to a
    // timer or the destructor. ASSERT_TRUE needs a void function and returns from this helper
    // only, so the calling test carries on after a failure.
    void store (const juce::String& value) const
    {
        juce::PropertiesFile f (settings(), sprak::installningar());
        f.setValue ("sprak", value);
        ASSERT_TRUE (f.save());
    }

    juce::String stored() const
    {
        return juce::PropertiesFile (settings(), sprak::installningar()).getValue ("sprak", "<none>");
    }

    // Both flags are needed: with either one false, tr and val stay Swedish.
    static void english() { sprak::lage() = sprak::laddat() = true; }
};

// Sets the locale variables for one test and puts the old ones back.
struct Miljo
{
    // The length is repeated in gammal and in both loops; a name added here needs all three
    // changed.
    static constexpr const char* kNamn[] = { "LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE", "LC_NUMERIC" };
    // An empty optional means the variable was unset, which differs from set but empty. The text
    // is copied because getenv's pointer may not survive a later setenv.
    std::optional<std::string> gammal[5];

    Miljo()
    {
        for (size_t i = 0; i < 5; ++i)
            if (const char* v = std::getenv (kNamn[i]))
                gammal[i] = v;
    }
    ~Miljo()
    {
        for (size_t i = 0; i < 5; ++i)
            satt (kNamn[i], gammal[i] ? gammal[i]->c_str() : nullptr);
    }
    // nullptr removes the variable and "" sets it empty; the locale tests need both. The final 1
    // lets setenv overwrite an existing value.
    static void satt (const char* namn, const char* v)
    {
        if (v == nullptr)
            unsetenv (namn);
        else
            setenv (namn, v, 1);
    }
};

// LC_ALL outranks LC_MESSAGES and LANG, so setting it is enough. LANGUAGE is cleared because a
// Swedish first entry there would turn the English case Swedish. Nothing is put back here: the
// caller must hold a Miljo.
void svenskMiljo (bool svensk)
{
    Miljo::satt ("LC_ALL", svensk ? "sv_SE.UTF-8" : "en_US.UTF-8");
    Miljo::satt ("LANGUAGE", nullptr);
}
} // namespace

TEST (SprakOrdlista, HoldsEveryKeyOnceAndTheMapMatchesIt)
{
    std::set<std::string> keys;
    for (const auto& o : sprak::kOrdlista)
    {
        // Null is ruled out with ASSERT, since strlen and std::string below may not be given a
        // null pointer.
        ASSERT_NE (o.sv, nullptr);
        ASSERT_NE (o.en, nullptr);
        EXPECT_GT (std::strlen (o.en), 0u);
        EXPECT_TRUE (keys.insert (o.sv).second) << o.sv;
        // Keys and translations are valid UTF-8, so no character is lost in juce::String.
        EXPECT_EQ (u8 (o.sv).toStdString(), o.sv);
        EXPECT_EQ (u8 (o.en).toStdString(), o.en);
    }
    // A duplicate key would make the set smaller than the list, so equal sizes tie the constant,
    // the list and the map together.
    EXPECT_EQ (keys.size(), (size_t) sprak::kOrdAntal);
    EXPECT_EQ (sprak::karta().size(), (size_t) sprak::kOrdAntal);
}

// Places count from 1, so number 41 is index 40. A row inserted or removed ahead of a listed one
// shifts it and fails here, even if the texts themselves are untouched.
TEST (SprakOrdlista, KeepsTheNumberedPlacesTheOtherPartsUse)
{
    struct Fall
    {
        int nummer;
        const char* sv;
        const char* en;
    };
    const Fall fall[] = {
        { 1, "SEKVENSER · TQ-77 STIL · SMEDJEBORG", "SEQUENCER · TQ-77 STYLE · SMEDJEBORG" },
        { 15, "  ·  A + B I SERIE", "  ·  A + B IN SERIES" },
        { 27, "C OUT: ingen kabel", "C OUT: no cable" },
        { 36, "Klockan styrs av vald utgång, begränsad till 0–5 V.",
          "The selected output drives the clock, limited to 0–5 V." },
        { 41, "SLÄP", "DRAG" },
        { 66, "Dra ur kabeln", "Unplug the cable" },
        { 69,
          "VÄXEL: släpp rad C från A. LÅST = som originalet. Med ett annat förhållande och en egen LÄNGD rör sig "
          "mönstret mot takten.",
          "GEAR: release row C from A. LOCKED = like the original. With another ratio and its own LENGTH the pattern "
          "moves against the beat." },
        { 70, "Byggt i ett båtvarv.", "Built in a boatyard." },
        { 71, "Klicka för att stänga", "Click to close" },
    };
    for (const auto& f : fall)
    {
        EXPECT_STREQ (sprak::kOrdlista[f.nummer - 1].sv, f.sv) << f.nummer;
        EXPECT_STREQ (sprak::kOrdlista[f.nummer - 1].en, f.en) << f.nummer;
    }
}

// Piece 37 ends in a space and 38 opens with a full stop, so a name fits between them without
// spacing of its own. Both languages must keep this, hence side 0 for Swedish and 1 for English.
TEST (SprakOrdlista, TheStoryPiecesJoinAroundTheClubAndTheSiblings)
{
    for (int side = 0; side < 2; ++side)
    {
        auto text = [side] (int n) { return u8 (side == 0 ? sprak::kOrdlista[n - 1].sv : sprak::kOrdlista[n - 1].en); };
        EXPECT_TRUE (text (37).endsWithChar (' '));
        EXPECT_TRUE (text (38).startsWithChar ('.'));
        EXPECT_TRUE (text (38).endsWith ("\n\n"));
        for (const char* syskon : { "TEGEL", "BALKEN", "DIMMA" })
            EXPECT_TRUE (text (39).contains (syskon));
        EXPECT_TRUE (text (40).contains ("SMEDJEBORG"));
    }
}

// Surrounding whitespace is set aside for the lookup and put back afterwards: "  KLOCKA " gives "
// CLOCK ". What remains must equal a key in full and in case, so "KLOCK", "klocka" and "KLOCKA
// SNABB" come back unchanged.
TEST_F (SprakTest, TrTranslatesWholeTextsOnly)
{
    english();
    struct Fall
    {
        const char* in;
        const char* ut;
    };
    const Fall fall[] = {
        { "KLOCKA", "CLOCK" },
        { "SLÄP", "DRAG" },
        { "  KLOCKA ", "  CLOCK " },
        { "\tLÅS\n", "\tLOCK\n" },
        // A key with its own spaces is an exact hit, not a trimmed one.
        { "  ·  A + B I SERIE", "  ·  A + B IN SERIES" },
        { "klocka", "klocka" },
        { "Klocka", "Klocka" },
        { "KLOCKA SNABB", "KLOCKA SNABB" },
        { "  KLOCKA SNABB ", "  KLOCKA SNABB " },
        { "KLOCK", "KLOCK" },
        { "   ", "   " },
        { "", "" },
    };
    for (const auto& f : fall)
    {
        EXPECT_EQ (sprak::tr (u8 (f.in)), u8 (f.ut)) << f.in;
        // The same text as a raw pointer: its bytes must be read as UTF-8, or "SLÄP" would miss
        // its key.
        EXPECT_EQ (sprak::tr (f.in), u8 (f.ut)) << f.in;
    }
}

TEST_F (SprakTest, TrKeepsSwedishUntilEnglishIsSettled)
{
    struct Fall
    {
        bool lage, laddat;
        const char* klocka;
        const char* val;
    };
    // All four combinations of the flags; only the first row, chosen and settled, may give
    // English.
    const Fall fall[] = {
        { true, true, "CLOCK", "Tab" },
        { true, false, "KLOCKA", "Flik" },
        { false, true, "KLOCKA", "Flik" },
        { false, false, "KLOCKA", "Flik" },
    };
    for (const auto& f : fall)
    {
        sprak::lage() = f.lage;
        sprak::laddat() = f.laddat;
        EXPECT_EQ (sprak::tr (u8 ("  KLOCKA")), u8 ("  ") + f.klocka) << f.lage << f.laddat;
        EXPECT_EQ (sprak::tr ("SLÄP"), u8 (f.lage && f.laddat ? "DRAG" : "SLÄP"));
        EXPECT_EQ (sprak::val ("Flik", "Tab"), u8 (f.val));
    }
}

// The tick has no place in Latin-1, so reading the bytes one by one would show up here.
TEST_F (SprakTest, ValKeepsUtf8)
{
    english();
    EXPECT_EQ (sprak::val ("Låt", "Sång ✓"), u8 ("Sång ✓"));
    sprak::lage() = false;
    EXPECT_EQ (sprak::val ("Låt", "Song"), u8 ("Låt"));
}

TEST_F (SprakTest, StartUpReadsTheStoredChoiceElseTheComputer)
{
    Miljo miljo;
    struct Fall
    {
        const char* stored; // nullptr: no file at all
        bool svenskDator;
        bool english;
    };
    // A non-empty stored text beats the computer even when it is unknown: "de" on an English
    // computer gives Swedish. An empty one counts as no choice and the computer decides.
    const Fall fall[] = {
        { "en", true, true },
        { "sv", false, false },
        { nullptr, true, false },
        { nullptr, false, true },
        { "", true, false },
        { "", false, true },
        // Only the exact "en" means English.
        { "EN", false, false },
        { "de", false, false },
    };
    for (const auto& f : fall)
    {
        // Each row starts without the previous row's file.
        settings().deleteFile();
        if (f.stored != nullptr)
            store (f.stored);
        svenskMiljo (f.svenskDator);
        // Starts from the opposite of the expected answer, so a start-up that sets nothing fails.
        sprak::lage() = ! f.english;
        sprak::laddat() = false;

        sprak::starta (settings());

        const auto why = juce::String (f.stored != nullptr ? f.stored : "<none>") + (f.svenskDator ? " sv" : " en");
        EXPECT_EQ (sprak::lage(), f.english) << why;
        EXPECT_TRUE (sprak::laddat()) << why;
        // Start-up only reads: a language taken from the computer must not create a file, and a
        // stored text such as "EN" stays as it was written.
        EXPECT_EQ (settings().existsAsFile(), f.stored != nullptr) << why;
        if (f.stored != nullptr)
        {
            EXPECT_EQ (stored(), juce::String (f.stored)) << why;
        }
    }
}

TEST_F (SprakTest, SwitchFlipsAndStoresTheChoice)
{
    struct Fall
    {
        bool laddat, lage;
        bool english;
    };
    const Fall fall[] = {
        // Before start-up has settled anything the screen shows Swedish, so a click means English.
        { false, false, true },
        { false, true, true },
        { true, false, true },
        { true, true, false },
    };
    // With laddat false the old lage is ignored and the result is English; with it true, lage is
    // inverted. The new choice is settled and stored either way.
    for (const auto& f : fall)
    {
        settings().deleteFile();
        sprak::laddat() = f.laddat;
        sprak::lage() = f.lage;

        sprak::vaxla (settings());

        EXPECT_EQ (sprak::lage(), f.english);
        EXPECT_TRUE (sprak::laddat());
        EXPECT_EQ (stored(), f.english ? "en" : "sv");
        EXPECT_EQ (sprak::tr ("KLOCKA"), f.english ? "CLOCK" : "KLOCKA");
    }
}

TEST_F (SprakTest, AStoredSwitchIsWhatTheNextStartUpSees)
{
    Miljo miljo;
    // A Swedish computer, so English after the first start-up can only have come from the file.
    svenskMiljo (true);
    sprak::laddat() = true;
    sprak::lage() = false;
    sprak::vaxla (settings());

    sprak::lage() = false;
    sprak::laddat() = false;
    sprak::starta (settings());
    EXPECT_TRUE (sprak::lage());

    sprak::vaxla (settings());
    // laddat is still true here, so starta must read the file again even when a choice is already
    // settled.
    sprak::lage() = true;
    sprak::starta (settings());
    EXPECT_FALSE (sprak::lage());
}

// The settings path lies beneath an ordinary file, so its folder cannot be created and the save
// must fail. The choice still has to change for the running process.
TEST_F (SprakTest, AFailedSaveStillSwitches)
{
    const auto blocker = folder.getFile().getChildFile ("fil");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    sprak::laddat() = true;
    sprak::lage() = false;

    sprak::vaxla (blocker.getChildFile ("SMEDJEBORG.settings"));

    EXPECT_TRUE (sprak::lage());
    EXPECT_EQ (sprak::tr ("KLOCKA"), "CLOCK");
}

// The names and folder decide where the choice is looked for, so changing one would leave earlier
// choices unread. store() and stored() open the file with these same options.
TEST (SprakInstallningar, NamesTheFamilyFile)
{
    const auto o = sprak::installningar();
    EXPECT_EQ (o.applicationName, "SMEDJEBORG");
    EXPECT_EQ (o.filenameSuffix, ".settings");
    EXPECT_EQ (o.folderName, "Vinterljus");
    EXPECT_EQ (o.osxLibrarySubFolder, "Application Support");
    EXPECT_FALSE (o.commonToAllUsers);
    EXPECT_FALSE (o.ignoreCaseOfKeyNames);
    EXPECT_EQ (o.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_EQ (o.millisecondsBeforeSaving, 3000);
    EXPECT_EQ (o.processLock, nullptr);
    // HOME is the test binary's own temporary folder.
    EXPECT_EQ (o.getDefaultFile(), juce::File ("~/Vinterljus/SMEDJEBORG.settings"));
}

TEST (SprakDator, ReadsTheEnvironmentLocale)
{
    struct Fall
    {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* language;
        bool svensk;
    };
    // LC_ALL goes before LC_MESSAGES and that before LANG, an empty one counting as unset: "",
    // "sv_SE", "en_GB" gives Swedish. The language code matches in either case, but "s" is too
    // short. A Swedish first entry in LANGUAGE overrides an English locale, while "en" there does
    // not undo a Swedish one.
    const Fall fall[] = {
        { "sv_SE.UTF-8", "en_US.UTF-8", "en_US.UTF-8", nullptr, true },
        { "en_US.UTF-8", "sv_SE.UTF-8", "sv_SE.UTF-8", nullptr, false },
        { "", "sv_SE.UTF-8", "en_GB.UTF-8", nullptr, true },
        { nullptr, "en_GB.UTF-8", "sv_SE.UTF-8", nullptr, false },
        { nullptr, "", "sv_FI.UTF-8", nullptr, true },
        { nullptr, nullptr, "SV_se", nullptr, true },
        { nullptr, nullptr, "sv", nullptr, true },
        { nullptr, nullptr, "s", nullptr, false },
        { nullptr, nullptr, "se_NO.UTF-8", nullptr, false },
        { nullptr, nullptr, "C", nullptr, false },
        // The preferred-languages list only counts by its first entry.
        { nullptr, nullptr, "en_GB.UTF-8", "sv:en", true },
        { nullptr, nullptr, "en_GB.UTF-8", "sv_SE", true },
        { nullptr, nullptr, "en_GB.UTF-8", "en:sv", false },
        { nullptr, nullptr, "en_GB.UTF-8", ":sv", false },
        { nullptr, nullptr, "en_GB.UTF-8", "", false },
        { "sv_SE.UTF-8", nullptr, nullptr, "en", true },
    };
    Miljo miljo;
    for (const auto& f : fall)
    {
        // All four are set or removed for each row, so nothing carries over from the row before.
        Miljo::satt ("LC_ALL", f.lcAll);
        Miljo::satt ("LC_MESSAGES", f.lcMessages);
        Miljo::satt ("LANG", f.lang);
        Miljo::satt ("LANGUAGE", f.language);
        EXPECT_EQ (sprak::svenskDator(), f.svensk)
            << (f.lcAll ? f.lcAll : "-") << " / " << (f.lcMessages ? f.lcMessages : "-") << " / "
            << (f.lang ? f.lang : "-") << " / " << (f.language ? f.language : "-");
    }
}

TEST (SprakDator, TheFallbackLeavesTheProcessLocaleAlone)
{
    Miljo miljo;
    for (const char* n : { "LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE" })
        Miljo::satt (n, nullptr);
    // A category the fallback would otherwise pull in from the environment.
    Miljo::satt ("LC_NUMERIC", "C.UTF-8");

    // Called with nullptr, setlocale only reports. The answer is copied because a later call may
    // overwrite its buffer.
    const std::string fore = std::setlocale (LC_ALL, nullptr);
    EXPECT_EQ (sprak::svenskDator(), juce::SystemStats::getUserLanguage().startsWithIgnoreCase ("sv"));
    // The comparison above also asks JUCE directly, which may touch the locale itself, so it is
    // restored before the call that is measured alone.
    std::setlocale (LC_ALL, fore.c_str());

    const std::string fore2 = std::setlocale (LC_ALL, nullptr);
    sprak::svenskDator();
    EXPECT_EQ (std::string (std::setlocale (LC_ALL, nullptr)), fore2);
}

namespace
{
// Calls paintButton directly, so no window or mouse is needed. The image starts transparent, and
// what the button leaves unpainted keeps alpha 0.
juce::Image ritaKnapp (sprak::Knapp& k, bool hover)
{
    juce::Image img (juce::Image::ARGB, k.getWidth(), k.getHeight(), true);
    juce::Graphics g (img);
    k.paintButton (g, hover, false);
    return img;
}

// Pixels near one colour, counted in a column range.
int nara (const juce::Image& img, juce::Colour c, int x1, int x2)
{
    // Two rows at the top and bottom are left out to keep clear of the outline. The alpha limit
    // drops unpainted and faint pixels, and each channel may be off by at most 23.
    int n = 0;
    for (int y = 2; y < img.getHeight() - 2; ++y)
        for (int x = x1; x < x2; ++x)
        {
            const auto p = img.getPixelAt (x, y);
            if (p.getAlpha() > 200 && std::abs (p.getRed() - c.getRed()) < 24
                && std::abs (p.getGreen() - c.getGreen()) < 24 && std::abs (p.getBlue() - c.getBlue()) < 24)
                ++n;
        }
    return n;
}
} // namespace

TEST_F (SprakTest, KnappLightsTheActiveLanguage)
{
    sprak::Knapp k;
    k.setSize (60, 20);
    EXPECT_EQ (k.getButtonText(), "SV | EN");
    EXPECT_EQ (k.getTooltip(), "Svenska / English");
    EXPECT_TRUE (k.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    struct Fall
    {
        bool lage, laddat, hover;
        bool enTand;
    };
    // The last row has English chosen but not settled: SV must be lit, in step with what tr shows.
    const Fall fall[] = {
        { true, true, false, true },  { true, true, true, true },    { false, true, false, false },
        { false, true, true, false }, { true, false, false, false },
    };
    const juce::Colour tand (sprak::Knapp::kTand), dov (sprak::Knapp::kDov);
    for (const auto& f : fall)
    {
        sprak::lage() = f.lage;
        sprak::laddat() = f.laddat;
        const auto img = ritaKnapp (k, f.hover);
        // At width 60 the halves are columns 2 to 28 and 31 to 57, leaving out the middle and the
        // side edges.
        const int svTand = nara (img, tand, 2, 29), enTand = nara (img, tand, 31, 58);
        const int svDov = nara (img, dov, 2, 29), enDov = nara (img, dov, 31, 58);
        // The active half must hold the lit colour and none of the dim one, the other half the
        // reverse.
        EXPECT_GT (f.enTand ? enTand : svTand, 5);
        EXPECT_EQ (f.enTand ? svTand : enTand, 0);
        EXPECT_GT (f.enTand ? svDov : enDov, 5);
        EXPECT_EQ (f.enTand ? enDov : svDov, 0);
    }
}

TEST_F (SprakTest, KnappHoverChangesOnlyTheOutline)
{
    english();
    sprak::Knapp k;
    k.setSize (60, 20);
    const auto still = ritaKnapp (k, false);
    const auto over = ritaKnapp (k, true);

    // Everything inside the two-pixel edge must be identical to the bit.
    for (int y = 2; y < 18; ++y)
        for (int x = 2; x < 58; ++x)
            ASSERT_EQ (still.getPixelAt (x, y).getARGB(), over.getPixelAt (x, y).getARGB()) << x << "," << y;

    EXPECT_EQ (still.getPixelAt (30, 0).getARGB(), juce::Colour (sprak::Knapp::kRam).getARGB());
    // On hover the outline takes the lit colour at alpha 0xb2, 178 of 255 or about 70 percent.
    // JUCE keeps ARGB pixels multiplied by their alpha, so colours read back can be slightly off,
    // hence the tolerances.
    const auto rim = over.getPixelAt (30, 0);
    const juce::Colour tand (sprak::Knapp::kTand);
    EXPECT_NEAR (rim.getRed(), tand.getRed(), 3);
    EXPECT_NEAR (rim.getGreen(), tand.getGreen(), 3);
    EXPECT_NEAR (rim.getBlue(), tand.getBlue(), 3);
    EXPECT_NEAR (rim.getAlpha(), 0xb2, 2);
}
