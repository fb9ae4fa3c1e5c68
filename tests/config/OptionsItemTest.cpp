/*
 * Exercises TOptionsItem and TOptionsItemList over an in-memory TMemIniFile. Each item is built
 * from a seven-field comma string: section, key, type, default, caption, hint and range or
 * choices. An item reads its value from the store and falls back to its default when the stored
 * text is missing, unparseable or outside the range, then writes a typed text form back. Most
 * tests build one item over key S/K through ItemOver and inspect the written text with Stored.
 * Others cover quoting, $(AppDir) expansion, password scrambling, the list's change hook, its
 * generation counter and error logging.
 */
#include "config/OptionsItem.h"
#include "config/IniFile.h"
#include "core/AppState.h"
#include "core/Scramble.h"
#include "support/TestEnv.h"

#include <QFile>

#include <array>
#include <functional>
#include <memory>
#include <stdexcept>

namespace {

// Fixture that gives each test its own FIni; ItemOver must run before Stored, because Stored reads
// through FIni.
class OptionsItemTest : public TTolvoTest {
protected:
    // The settings file inside the fixture's FHome folder, used only by the round-trip test, which
    // works on a real file.
    QString IniPath() const { return FHome.filePath(QStringLiteral("Tolvo.ini")); }

    // A store holding Key=Text in section S, and one item over it.
    std::unique_ptr<TOptionsItem> ItemOver(const QString& ItemString, const char* IniText) {
        // The item is handed FIni.get(), a raw pointer. Replacing the store here while an older
        // item still exists would leave that item pointing at a freed store, so tests free or
        // reset the old item before calling again.
        FIni = std::make_unique<TMemIniFile>();
        // A null IniText leaves key K absent, so the item starts from its default.
        if (IniText) FIni->WriteString(QStringLiteral("S"), QStringLiteral("K"), QString::fromUtf8(IniText));
        return std::make_unique<TOptionsItem>(ItemString, FIni.get());
    }

    QString Stored() const {
        return FIni->ReadString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("<none>"));
    }

    // Owned by the fixture so that it outlives every item built over it within one test.
    std::unique_ptr<TMemIniFile> FIni;
};

// With range 0\n1000\n50 the first two parts are the bounds. A missing key, -1, 1001 and the
// unparseable 12x all give the default 200, while 0 and 1000 sit on the bounds and are kept. A
// float range must still include 0.1 and 0.7 themselves, while 0.0999 and nan fall back to 0.5.
TEST_F(OptionsItemTest, NumberOutsideItsRangeStartsWithDefaultBoundsKept) {
    const struct {
        const char* ItemString;
        const char* IniText; // nullptr: key missing
        double Expected;
    } cases[] = {
        {"S,K,itInteger,200,c,h,0\\n1000\\n50", nullptr, 200},
        {"S,K,itInteger,200,c,h,0\\n1000\\n50", "0", 0},
        {"S,K,itInteger,200,c,h,0\\n1000\\n50", "1000", 1000},
        {"S,K,itInteger,200,c,h,0\\n1000\\n50", "-1", 200},
        {"S,K,itInteger,200,c,h,0\\n1000\\n50", "1001", 200},
        {"S,K,itInteger,200,c,h,0\\n1000\\n50", "12x", 200},
        {"S,K,itInteger,200,c,h,-10000\\n20000\\n50", "-10000", -10000},
        // Bounds that a float cannot hold exactly must still include themselves.
        {"S,K,itSingle,0.5,c,h,0.1\\n0.7\\n0.05\\n2", "0.1", 0.1},
        {"S,K,itSingle,0.5,c,h,0.1\\n0.7\\n0.05\\n2", "0.7", 0.7},
        {"S,K,itSingle,0.5,c,h,0.1\\n0.7\\n0.05\\n2", "0.0999", 0.5},
        {"S,K,itSingle,0.5,c,h,0.1\\n0.7\\n0.05\\n2", "nan", 0.5},
        // Without a usable range nothing is checked.
        {"S,K,itInteger,280,c,h,", "99999", 99999},
        {"S,K,itSingle,1,c,h,5", "-3.5", -3.5},
    };
    for (const auto& c : cases) {
        // Labels any failure with the item string and the stored text, so a failing row is named
        // among the others.
        SCOPED_TRACE(std::string(c.ItemString) + " / " + (c.IniText ? c.IniText : "(missing)"));
        const auto Item = ItemOver(QString::fromUtf8(c.ItemString), c.IniText);
        EXPECT_DOUBLE_EQ(OptionToFloat(Item->Value()), c.Expected);
    }
}

// The decimals come from the fourth range part, or four when there is none. 0.26 with one decimal
// is written 0.3, 2.6 with zero decimals is written 3, and the float 0.7f with two decimals is
// written 0.70.
TEST_F(OptionsItemTest, SingleIsWrittenWithItsDecimals) {
    const struct {
        const char* ItemString;
        double Value;
        const char* Written;
    } cases[] = {
        {"S,K,itSingle,0.7,c,h,0\\n1\\n0.05\\n2", 0.7f, "0.70"}, // a float value still prints as 0.70
        {"S,K,itSingle,0.7,c,h,0\\n1\\n0.1\\n1", 0.26, "0.3"},
        {"S,K,itSingle,139.6928,c,h,110\\n150\\n0.01", 139.6928, "139.6928"}, // 4 when not given
        {"S,K,itSingle,3,c,h,0\\n10\\n1\\n0", 2.6, "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ItemString);
        // Key K starts missing, so the only text in the store afterwards is what WriteIni
        // produced.
        auto Item = ItemOver(QString::fromUtf8(c.ItemString), nullptr);
        Item->SetValue(c.Value);
        Item->WriteIni();
        EXPECT_EQ(Stored(), QString::fromUtf8(c.Written));
    }
}

// $(AppDir) in a default or stored path is expanded in memory. On writing, a value that begins
// with AppDir exactly is collapsed back to the macro.
TEST_F(OptionsItemTest, FolderInsideAppDirIsStoredRelative) {
    const QString Sound = AppDir + QStringLiteral("/Sound");
    auto Item = ItemOver(QStringLiteral("S,K,itFolder,$(AppDir)/Sound,c,h,"), nullptr);
    EXPECT_EQ(OptionToString(Item->DefaultValue()), Sound);
    EXPECT_EQ(OptionToString(Item->Value()), Sound);
    Item->WriteIni();
    EXPECT_EQ(Stored(), QStringLiteral("$(AppDir)/Sound"));

    // Any case of the macro, every occurrence.
    Item.reset();
    Item = ItemOver(QStringLiteral("S,K,itFile,,c,h,"), "$(appdir)/Sound/$(APPDIR).mp3");
    EXPECT_EQ(OptionToString(Item->Value()), Sound + QLatin1Char('/') + AppDir + QStringLiteral(".mp3"));

    // Only the folder itself: on Linux another case is another folder.
    const QString Other = AppDir.toUpper() + QStringLiteral("/x");
    // Guards the premise: if upper-casing left AppDir unchanged, Other would still begin with
    // AppDir and the check below would prove nothing.
    ASSERT_NE(Other.left(AppDir.size()), AppDir);
    Item->SetValue(Other);
    Item->WriteIni();
    EXPECT_EQ(Stored(), Other);
}

// With AppDir empty there is no folder to collapse, so a path comes back unchanged even though
// every string begins with the empty string.
TEST_F(OptionsItemTest, FolderMacroWithoutAppDirLeavesPathsAlone) {
    AppDir.clear();
    EXPECT_EQ(CollapseAppDirMacro(QStringLiteral("/a/b")), QStringLiteral("/a/b"));
}

// Colours are held as integers, and writing gives $ plus eight upper-case hex digits of the low 32
// bits.
TEST_F(OptionsItemTest, ColorIsWrittenAsDollarAndEightHexDigits) {
    auto Item = ItemOver(QStringLiteral("S,K,itColor,$FF303030,c,h,"), nullptr);
    EXPECT_EQ(OptionToInt64(Item->Value()), 0xFF303030LL);
    Item->WriteIni();
    EXPECT_EQ(Stored(), QStringLiteral("$FF303030"));

    const struct {
        std::int64_t Set;
        const char* Written;
    } sets[] = {{0x00ABCDEF, "$00ABCDEF"}, {-1, "$FFFFFFFF"}, {0x1FF000000LL, "$FF000000"}};
    // The list shares FIni and key S/K with Item above, so each WriteIni below overwrites the same
    // key.
    TOptionsItemList List(FIni.get());
    List.AddItem(QStringLiteral("S,K,itColor,$FF303030,c,h,"));
    for (const auto& s : sets) {
        SCOPED_TRACE(s.Written);
        List.SetColor(0, s.Set);
        List.WriteIni();
        EXPECT_EQ(Stored(), QString::fromUtf8(s.Written));
    }
}

// Unreadable text keeps the default. 0,7 has a comma instead of a point. $1FF0000FF has nine hex
// digits. Choice 2 does not exist, since TypeA and TypeB give only 0 and 1. -16777216 is taken as
// the bit pattern 0xFF000000, that is 4278190080 unsigned. An empty stored string is a value, not
// a missing key, so it replaces def.
TEST_F(OptionsItemTest, UnparseableIniValuesFallBackToDefault) {
    const struct {
        const char* ItemString;
        const char* IniText;
        const char* Expected; // OptionToString of the value
    } cases[] = {
        {"S,K,itInteger,5,c,h,", "five", "5"},
        {"S,K,itSingle,0.5,c,h,", "0,7", "0.5"},
        {"S,K,itBoolean,1,c,h,", "maybe", "True"},
        {"S,K,itBoolean,0,c,h,", "-1", "True"},
        {"S,K,itStrList,1,c,h,TypeA\\nTypeB", "x", "1"},
        {"S,K,itStrList,1,c,h,TypeA\\nTypeB", "2", "1"}, // no such choice
        {"S,K,itStrList,1,c,h,TypeA\\nTypeB", "0", "0"},
        {"S,K,itColor,$FF0000FF,c,h,", "red", "4278190335"},
        {"S,K,itColor,$FF0000FF,c,h,", "$1FF0000FF", "4278190335"},
        {"S,K,itColor,$FF0000FF,c,h,", "-16777216", "4278190080"}, // a signed colour is its bit pattern
        {"S,K,itString,def,c,h,", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ItemString) + " / " + c.IniText);
        const auto Item = ItemOver(QString::fromUtf8(c.ItemString), c.IniText);
        EXPECT_EQ(OptionToString(Item->Value()), QString::fromUtf8(c.Expected));
    }
}

// Defaults -1, 1 and True mean true, and 0 and False mean false. However the default is spelled,
// the file gets 1 or 0.
TEST_F(OptionsItemTest, BooleanDefaults) {
    const struct {
        const char* Default;
        bool Expected;
    } cases[] = {{"-1", true}, {"1", true}, {"0", false}, {"True", true}, {"False", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Default);
        auto Item =
            ItemOver(QStringLiteral("S,K,itBoolean,%1,c,h,").arg(QString::fromUtf8(c.Default)), nullptr);
        EXPECT_EQ(OptionToBoolean(Item->DefaultValue()), c.Expected);
        Item->WriteIni();
        EXPECT_EQ(Stored(), c.Expected ? QStringLiteral("1") : QStringLiteral("0"));
    }
}

// A field that begins with a double quote may hold commas, and a doubled quote inside it stands
// for one quote character.
TEST_F(OptionsItemTest, QuotedFieldsMayHoldCommas) {
    TMemIniFile Ini;
    const TOptionsItem Item(
        QStringLiteral("S,K,itString,\"a,b,c\",\"Caption, with comma\",\"say \"\"hi\"\", then go\",\"1,2\""),
        &Ini);
    EXPECT_EQ(Item.ItemType(), TItemType::itString);
    EXPECT_EQ(OptionToString(Item.DefaultValue()), QStringLiteral("a,b,c"));
    EXPECT_EQ(Item.Caption(), QStringLiteral("Caption, with comma"));
    EXPECT_EQ(Item.HintText(), QStringLiteral("say \"hi\", then go"));
    EXPECT_EQ(Item.ArrayStr(), QStringLiteral("1,2"));

    // Choices are split at the literal two-character backslash-n sequence of the last field, and
    // non-ASCII text passes through unchanged.
    const TOptionsItem Choices(QStringLiteral("S,M,itStrList,2,選択,ヒント,小数点数\\n＋－\\n強弱"), &Ini);
    EXPECT_EQ(Choices.Choices(),
              QStringList({QStringLiteral("小数点数"), QStringLiteral("＋－"), QStringLiteral("強弱")}));
}

// Only exactly seven fields with a known type make a working item. Anything else gives an itHeader
// with an empty section and key, logs under TOptionsItem.Create and leaves the store untouched
// even after SetValue and WriteIni.
TEST_F(OptionsItemTest, MalformedItemStringsGiveAnInertItem) {
    const char* cases[] = {
        "S,K,itString,d,c,h",         // 6 fields
        "S,K,itString,d,c,h,r,extra", // 8 fields
        "S,K,itStringy,d,c,h,",       // unknown type
        "",                           // nothing
    };
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        {
            TMemIniFile Ini;
            {
                TOptionsItem Item(QString::fromUtf8(c), &Ini);
                EXPECT_EQ(Item.ItemType(), TItemType::itHeader);
                EXPECT_TRUE(Item.Section().isEmpty());
                EXPECT_TRUE(Item.KeyName().isEmpty());
                Item.SetValue(QStringLiteral("x"));
                Item.WriteIni();
            }
            // Checked after the inner scope closes, so a write made by the item's destructor would
            // also show here.
            EXPECT_TRUE(Ini.ReadSections().isEmpty()); // wrote nothing, also when freed
        }
        EXPECT_TRUE(
            ReadLog(QStringLiteral("TolvoError.log")).contains(QStringLiteral("TOptionsItem.Create: ")));
        // Removing the log stops the next case from passing on this case's entry.
        QFile::remove(FHome.filePath(QStringLiteral("TolvoError.log")));
    }
}

// abc is not an integer, so the default becomes 0 and the fault is logged with the item's section
// and key.
TEST_F(OptionsItemTest, BadDefaultIsLogged) {
    auto Item = ItemOver(QStringLiteral("S,K,itInteger,abc,c,h,"), nullptr);
    EXPECT_EQ(OptionToInteger(Item->DefaultValue()), 0);
    EXPECT_TRUE(ReadLog(QStringLiteral("TolvoError.log"))
                    .contains(QStringLiteral("TOptionsItem.SetDefaultValue: S/K")));
}

// One item of every type, with values other than their defaults.
constexpr std::array<const char*, 10> EveryType = {
    "Basic,Header,itHeader,,見出し,,",
    "Basic,Name,itString,既定,名前,ヒント,",
    "Basic,Secret,itPassword,,パスワード,,",
    "Basic,Folder,itFolder,$(AppDir)/Sound,フォルダ,,",
    "Basic,File,itFile,,ファイル,,",
    "Basic,Count,itInteger,200,数,,0\\n1000\\n50",
    "Basic,Ratio,itSingle,0.7,比,,0\\n1\\n0.05\\n2",
    "Basic,On,itBoolean,-1,有効,,",
    "Basic,Kind,itStrList,1,種類,,TypeA\\nTypeB\\nTypeC",
    "Other,Color,itColor,$FF303030,色,,",
};

// A file is written first with a key that no item knows. The expected text shows that key kept in
// place and the new keys appended after it in item order. The itHeader writes nothing, and each
// section ends with a blank line, all with CRLF line ends.
TEST_F(OptionsItemTest, EveryTypeRoundTripsThroughTheFile) {
    {
        QFile F(IniPath());
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("[Basic]\r\nUserKey=kept\r\n");
    }
    {
        TMemIniFile Ini(IniPath());
        TOptionsItemList List(&Ini);
        List.AddItems(EveryType);
        List.SetString(1, QStringLiteral("値, with comma"));
        List.SetString(2, QStringLiteral("pa$$ word"));
        List.SetString(3, AppDir + QStringLiteral("/Other"));
        List.SetString(4, QStringLiteral("/elsewhere/a.mp3"));
        List.SetInteger(5, 1000);
        List.SetSingle(6, 0.35f);
        List.SetBoolean(7, false);
        List.SetInteger(8, 2);
        List.SetColor(9, 0x80102030);
        // Freeing the list writes every item; then the file is saved.
        List.ClearOptionsItems();
        ASSERT_TRUE(Ini.UpdateFile());
    }
    QFile F(IniPath());
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    const QString Text = QString::fromUtf8(F.readAll());
    EXPECT_EQ(Text,
              QStringLiteral("[Basic]\r\nUserKey=kept\r\nName=値, with comma\r\nSecret=") +
                  Encrypt(QStringLiteral("pa$$ word")) +
                  QStringLiteral("\r\nFolder=$(AppDir)/Other\r\nFile=/elsewhere/a.mp3\r\nCount=1000\r\n"
                                 "Ratio=0.35\r\nOn=0\r\nKind=2\r\n\r\n[Other]\r\nColor=$80102030\r\n\r\n"));

    // A second store over the saved file reads every value back: the folder is expanded again from
    // $(AppDir) and the password is decrypted.
    TMemIniFile Ini(IniPath());
    TOptionsItemList List(&Ini);
    List.AddItems(EveryType);
    EXPECT_EQ(List.GetString(1), QStringLiteral("値, with comma"));
    EXPECT_EQ(List.GetString(2), QStringLiteral("pa$$ word"));
    EXPECT_EQ(List.GetString(3), AppDir + QStringLiteral("/Other"));
    EXPECT_EQ(List.GetString(4), QStringLiteral("/elsewhere/a.mp3"));
    EXPECT_EQ(List.GetInteger(5), 1000);
    EXPECT_FLOAT_EQ(List.GetSingle(6), 0.35f);
    EXPECT_FALSE(List.GetBoolean(7));
    EXPECT_EQ(List.GetInteger(8), 2);
    EXPECT_EQ(List.GetInt64(9), 0x80102030LL);
    // The header has no value, so reading it as a string gives an empty string.
    EXPECT_EQ(List.GetString(0), QString());
}

// Only the stored text is scrambled. Value stays plain, Decrypt of the stored text gives it back,
// and a second item over the same store reads it plain.
TEST_F(OptionsItemTest, PasswordIsScrambledInTheFileOnly) {
    {
        auto Item = ItemOver(QStringLiteral("S,K,itPassword,,c,h,"), nullptr);
        Item->SetValue(QStringLiteral("secret"));
        Item->WriteIni();
        EXPECT_NE(Stored(), QStringLiteral("secret"));
        EXPECT_FALSE(Stored().isEmpty());
        EXPECT_EQ(Decrypt(Stored()), QStringLiteral("secret"));
        // Built while Item still exists, over the same FIni, so it reads what Item has just
        // written.
        const TOptionsItem Again(QStringLiteral("S,K,itPassword,,c,h,"), FIni.get());
        EXPECT_EQ(OptionToString(Again.Value()), QStringLiteral("secret"));
    }

    // A default is plain text and is used as it is while the key is missing.
    const auto Fresh = ItemOver(QStringLiteral("S,K,itPassword,plain,c,h,"), nullptr);
    EXPECT_EQ(OptionToString(Fresh->Value()), QStringLiteral("plain"));
}

// DiffersFromDefault compares at the item's own number of decimals and never marks an item whose
// default is empty. Reset puts every value back to its default.
TEST_F(OptionsItemTest, ResetDefaultsAndCaptionRule) {
    TMemIniFile Ini;
    TOptionsItemList List(&Ini);
    List.AddItems(EveryType);
    List.AddItem(QStringLiteral("Basic,Empty,itString,,空,,"));
    // Straight after loading from an empty store, every item equals its default, the header and
    // the empty-default item included.
    for (int I = 0; I < List.Count(); ++I)
        EXPECT_FALSE(List.Item(I)->DiffersFromDefault()) << I;

    List.SetString(1, QStringLiteral("changed"));
    List.SetSingle(6, 0.7001);                  // the same with two decimals
    List.SetString(10, QStringLiteral("text")); // an empty default never marks the row
    // Kind's default is choice 1, so 0 differs.
    List.SetInteger(8, 0);
    EXPECT_TRUE(List.Item(1)->DiffersFromDefault());
    EXPECT_FALSE(List.Item(6)->DiffersFromDefault());
    EXPECT_FALSE(List.Item(10)->DiffersFromDefault());
    EXPECT_TRUE(List.Item(8)->DiffersFromDefault());
    List.SetSingle(6, 0.71);
    EXPECT_TRUE(List.Item(6)->DiffersFromDefault());

    // Reset changes values only; the GetDefault calls below show that the defaults stay as loaded.
    List.Reset();
    EXPECT_EQ(List.GetString(1), QStringLiteral("既定"));
    EXPECT_EQ(List.GetInteger(8), 1);
    EXPECT_FLOAT_EQ(List.GetSingle(6), 0.7f);
    EXPECT_EQ(List.GetDefaultInt64(9), 0xFF303030LL);
    EXPECT_TRUE(List.GetDefaultBoolean(7));
}

// Setters convert to the item's own type. Text for an integer item must parse as an integer, or it
// is refused and logged. An integer for a string item becomes its decimal text.
TEST_F(OptionsItemTest, SettersKeepTheItemType) {
    TMemIniFile Ini;
    TOptionsItemList List(&Ini);
    List.AddItems(EveryType);
    List.SetString(5, QStringLiteral("300"));
    EXPECT_EQ(List.GetInteger(5), 300);
    List.SetString(5, QStringLiteral("lots")); // refused, logged
    EXPECT_EQ(List.GetInteger(5), 300);
    EXPECT_TRUE(ReadLog(QStringLiteral("TolvoError.log"))
                    .contains(QStringLiteral("TOptionsItem.SetValue: Basic/Count")));
    List.SetInteger(1, 42);
    EXPECT_EQ(List.GetString(1), QStringLiteral("42"));
    // 0xFF303030 does not fit in a positive int, so a colour read as an integer is expected as the
    // same 32 bits cast to int.
    EXPECT_EQ(List.GetInteger(9), static_cast<int>(0xFF303030u)); // a colour read as an integer
}

// Workers copy the options again only when the generation has moved: every way a value can change
// must move it, and reading must not (or the workers would call the main thread for every image).
TEST_F(OptionsItemTest, GenerationMovesWithEveryChangeOfAValueOnly) {
    TMemIniFile Ini;
    TOptionsItemList List(&Ini);
    List.AddItems(EveryType);
    const struct {
        const char* What;
        std::function<void()> Do;
        bool Moves;
    } cases[] = {
        {"reading values", [&] { (void)List.GetInteger(5), (void)List.GetString(1); }, false},
        {"a refused value", [&] { List.SetString(5, QStringLiteral("lots")); }, false},
        {"setting a value", [&] { List.SetInteger(5, 300); }, true},
        {"reset to defaults", [&] { List.Reset(); }, true},
        {"reading the file again", [&] { List.Item(5)->ReadIni(); }, true},
        {"a new item", [&] { List.AddItem(QStringLiteral("Basic,Other,itInteger,1,他,,")); }, true},
    };
    // Each case compares with the generation taken just before it, so the cases can run in
    // sequence on one list.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const std::uint64_t before = OptionsGeneration();
        c.Do();
        EXPECT_EQ(OptionsGeneration() != before, c.Moves);
    }
}

// An index outside the list returns 0 or an empty string and does nothing on set. The log names
// the method, the list name from the constructor, the index and the valid range 0..9 for these ten
// items.
TEST_F(OptionsItemTest, IndexOutsideTheListIsNeutralAndLogged) {
    TMemIniFile Ini;
    // The third argument is the list name used in log lines; the second is an empty change hook.
    TOptionsItemList List(&Ini, {}, QStringLiteral("モニタ地図"));
    List.AddItems(EveryType);
    EXPECT_EQ(List.GetInteger(10), 0);
    EXPECT_EQ(List.GetString(-1), QString());
    List.SetBoolean(99, true);
    const QString Log = ReadLog(QStringLiteral("TolvoError.log"));
    EXPECT_TRUE(
        Log.contains(QStringLiteral("TOptionsItemList.GetInteger: モニタ地図: index 10 outside 0..9")));
    EXPECT_TRUE(Log.contains(QStringLiteral("TOptionsItemList.SetBoolean: ")));
}

// The hook reaches items added both before and after SetOnChange. An exception thrown by the hook
// is caught and logged: Calls stays 1 because the new hook throws instead of counting, and two log
// entries appear because the clock moved 61 s between the throws.
TEST_F(OptionsItemTest, ChangeHookReachesEveryItemAndItsFaultsAreLogged) {
    TMemIniFile Ini;
    int Calls = 0;
    TOptionsItemList List(&Ini, [&Calls] { ++Calls; });
    // A span over the first three entries: the header, Name and Secret.
    List.AddItems(std::span(EveryType).first(3));
    List.Item(2)->Changed();
    EXPECT_EQ(Calls, 1);
    List.SetOnChange([] { throw std::runtime_error("handler failed"); });
    // Added after SetOnChange, so item 3 gets the throwing hook as well.
    List.AddItem(QStringLiteral("Basic,Late,itBoolean,0,c,h,"));
    List.Item(0)->Changed();
    FClock->AdvanceMs(61000); // a minute apart: the same failure at once again would only be counted
    List.Item(3)->Changed();
    EXPECT_EQ(Calls, 1);
    EXPECT_EQ(ReadLog(QStringLiteral("TolvoError.log"))
                  .count(QStringLiteral("TOptionsItem.OnChange: handler failed")),
              2);
}

} // namespace
