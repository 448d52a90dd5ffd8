// The texts the host reads: console lines, sequence files, its command line, Windows-1252.
#include <gtest/gtest.h>

#include "host/ConsoleParser.h"
#include "host/Cp1252.h"
#include "host/LaboraOptions.h"
#include "host/SequenceFile.h"
#include "host/SequenceRunner.h"
#include "host/Texts.h"
#include "tests/host/TextChecks.h"
#include "tests/support/TestSupport.h"

namespace {
using Kind = stCONSOLE_ARG::Kind;

// One line holds a sample of each kind of argument, so the indexes below follow the order of its
// tokens.
TEST(ConsoleParser, ReadsNumbersTextsAndWords) {
    std::string error;
    // The compiler takes away one level of escapes: the parser sees \"b\" and c\\d inside the
    // quoted text and must itself turn them into "b" and c\d.
    auto line = ParseConsoleLine(
        "  ParseCommandString VDPCO $last \"VDPCO a \\\"b\\\" c\\\\d\"  -7 0x10 0xFFFFFFFF 1.5 -2e3 3000000000",
        &error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(line->method, "ParseCommandString");
    ASSERT_EQ(line->args.size(), 9u);
    EXPECT_EQ(line->args[0].kind, Kind::Word);
    EXPECT_EQ(line->args[0].text, "VDPCO");
    // The parser hands $last on as an ordinary word with its dollar sign; putting a value in its
    // place is not done here.
    EXPECT_EQ(line->args[1].kind, Kind::Word);
    EXPECT_EQ(line->args[1].text, "$last");
    EXPECT_EQ(line->args[2].kind, Kind::Text);
    EXPECT_EQ(line->args[2].text, "VDPCO a \"b\" c\\d");
    EXPECT_EQ(line->args[3].kind, Kind::Int);
    EXPECT_EQ(line->args[3].i, -7);
    EXPECT_EQ(line->args[4].i, 16);
    EXPECT_EQ(line->args[5].kind, Kind::Int);
    // All 32 bits set are read as a bit pattern, giving -1. The decimal 3000000000 also needs more
    // than a signed 32-bit integer but becomes a double, since there the value counts and not the
    // bits.
    EXPECT_EQ(line->args[5].i, -1);  // a handle shown in hexadecimal
    EXPECT_EQ(line->args[6].kind, Kind::Double);
    EXPECT_EQ(line->args[6].d, 1.5);
    EXPECT_EQ(line->args[7].d, -2000.0);
    EXPECT_EQ(line->args[8].kind, Kind::Double);  // beyond 32 bits
    EXPECT_EQ(line->args[8].d, 3e9);
}

// Blanks separate arguments only outside quotes. A pair of quotes with nothing between them is
// still an argument, so the count is 2 and positions after an empty text do not shift.
TEST(ConsoleParser, KeepsBlanksInsideQuotesAndAcceptsEmptyTexts) {
    std::string error;
    auto line = ParseConsoleLine("SubmitDatafile \"  two  blanks \" \"\"", &error);
    ASSERT_TRUE(line) << error;
    ASSERT_EQ(line->args.size(), 2u);
    EXPECT_EQ(line->args[0].text, "  two  blanks ");
    EXPECT_EQ(line->args[1].kind, Kind::Text);
    EXPECT_EQ(line->args[1].text, "");
}

TEST(ConsoleParser, RejectsMalformedLinesWithAReason) {
    // The faults in turn: a quote left open, brackets in the method name, text right after a
    // closing quote, a quote in the middle of a word, and an unknown escape.
    const char* bad[] = {"GetEditorString 1 \"open", "Install(1,0,1)", "X \"a\"b", "X ab\"c\"", "X \"\\q\""};
    for (const char* text : bad) {
        std::string error;
        EXPECT_FALSE(ParseConsoleLine(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    // A line with nothing to do also gives no result, but with an empty error; that is how a
    // caller tells it from a malformed one.
    for (const char* text : {"", "   ", "; comment", "# comment"}) {
        // The text is filled beforehand, so the check below proves that the parser clears it and
        // not merely that it leaves it alone.
        std::string error = "x";
        EXPECT_FALSE(ParseConsoleLine(text, &error)) << text;
        EXPECT_TRUE(error.empty()) << text;
    }
}

TEST(ConsoleParser, NumbersAndWordsAreToldApart) {
    struct Row {
        const char* token;
        bool number;
        Kind kind;
    };
    // The rows sit on the borders: 2147483647 is the largest 32-bit integer and one more becomes a
    // double. Hexadecimal has no such way out, so 0x100000000, which needs 33 bits, is no number
    // at all. The words inf and nan are refused although the C library's strtod would read them.
    const Row rows[] = {{"0", true, Kind::Int},
                        {"+5", true, Kind::Int},
                        {"2147483647", true, Kind::Int},
                        {"-2147483648", true, Kind::Int},
                        {"2147483648", true, Kind::Double},
                        {".5", true, Kind::Double},
                        {"1e-3", true, Kind::Double},
                        {"inf", false, Kind::Word},
                        {"nan", false, Kind::Word},
                        {"0x", false, Kind::Word},
                        {"0x1G", false, Kind::Word},
                        {"0x100000000", false, Kind::Word},
                        {"1-2", false, Kind::Word},
                        {"VDPRE", false, Kind::Word},
                        {"$2", false, Kind::Word}};
    for (const Row& r : rows) {
        auto n = ParseNumber(r.token);
        // The whole token must be a number: "1-2" and "0x1G" begin like one and are still words.
        EXPECT_EQ(n.has_value(), r.number) << r.token;
        if (n) {
            EXPECT_EQ(n->kind, r.kind) << r.token;
        }
    }
}

TEST(SequenceFile, SkipsBlankAndCommentLinesAndKeepsFileLineNumbers) {
    // CR LF and bare LF endings are mixed and the last line has none, so each way a line can end
    // is met. Of the eight file lines, 1 and 4 are comments and 2 is blank, which leaves five.
    std::string text =
        "; a sequence\r\n"
        "\r\n"
        "VDPCO first note\r\n"
        "   # indented comment\n"
        "  VDPDF \"/data/run 7.dat\" 1\n"
        "VDPRE\n"
        "VDPCO  two blanks \n"
        "vdpha\t1 2";
    std::vector<stSEQ_LINE> lines = ParseSequenceText(text);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].lineNumber, 3);
    EXPECT_EQ(lines[0].mnemonic, "VDPCO");
    EXPECT_EQ(lines[0].params, "first note");
    EXPECT_EQ(lines[0].text, "VDPCO first note");
    EXPECT_EQ(lines[1].lineNumber, 5);
    // Blanks before the mnemonic are dropped, while the quotes stay in the text and in the
    // parameters; taking them apart is left to whoever reads the parameters.
    EXPECT_EQ(lines[1].text, "VDPDF \"/data/run 7.dat\" 1");
    EXPECT_EQ(lines[1].params, "\"/data/run 7.dat\" 1");
    EXPECT_EQ(lines[2].params, "");
    // Only the one blank after the mnemonic goes; the rest belongs to the parameters.
    EXPECT_EQ(lines[3].params, " two blanks ");
    EXPECT_EQ(lines[4].lineNumber, 8);
    // The mnemonic keeps its lower case, and the tab after it separates just as a blank does.
    EXPECT_EQ(lines[4].mnemonic, "vdpha");
    EXPECT_EQ(lines[4].params, "1 2");
}

TEST(SequenceFile, KeepsSingleByteTexts) {
    std::vector<stSEQ_LINE> lines = ParseSequenceText("VDPCO 4 K \xB0 cm\xB2\r\n");
    ASSERT_EQ(lines.size(), 1u);
    // The bytes 0xB0 and 0xB2 pass through as they are. Converting them to UTF-8 here would make
    // each of them two bytes.
    EXPECT_EQ(lines[0].params, "4 K \xB0 cm\xB2");
    // A missing file has a result of its own, so it is not taken for a sequence without lines.
    EXPECT_EQ(ReadSequenceFile("/nonexistent/x.seq").result, SeqFileResult::Missing);
}

TEST(Cp1252, ConvertsBothWays) {
    struct Row {
        const char* cp1252;
        const char* utf8;
    };
    // The text with 0xA0 is written in two pieces because a hexadecimal escape in C++ runs on over
    // every hexadecimal digit, and the b would be read as part of it. The rows from 0x80 to 0x94
    // are the ones where Windows-1252 differs from Latin-1 and needs three bytes of UTF-8.
    const Row rows[] = {{"cm\xB2", "cm\xC2\xB2"},
                        {"\xB3", "\xC2\xB3"},
                        {"a\xA0"
                         "b",
                         "a\xC2\xA0"
                         "b"},
                        {"\xBD", "\xC2\xBD"},
                        {"\x80", "\xE2\x82\xAC"},
                        {"\x93q\x94", "\xE2\x80\x9Cq\xE2\x80\x9D"},
                        {"plain", "plain"}};
    for (const Row& r : rows) {
        // Each row is checked in both directions, so text that has a Windows-1252 form survives
        // the way there and back.
        EXPECT_EQ(Cp1252ToUtf8(r.cp1252), r.utf8) << r.cp1252;
        EXPECT_EQ(Utf8ToCp1252(r.utf8), r.cp1252) << r.utf8;
    }
    EXPECT_EQ(Utf8ToCp1252("\xE2\x88\x9E"), "?");  // no Windows-1252 byte for it
    // A lone 0xB2 is a continuation byte and so not valid UTF-8; the text is then taken as
    // converted already. This makes a second conversion of such a text harmless.
    EXPECT_EQ(Utf8ToCp1252("\xB2"), "\xB2");  // already single-byte: unchanged
}

TEST(LaboraOptions, ReadsTheCommandLine) {
    stLABORA_OPTIONS o;
    std::string error;
    // Options may give their value as the next argument or after an equals sign, and the command
    // with its file follows them.
    ASSERT_TRUE(ParseLaboraArgs(
        {"--platform", "Taiga", "--simulate", "--root=/r", "--speed", "20", "--line-timeout", "1.5", "run", "a.seq"},
        &o, &error))
        << error;
    EXPECT_STREQ(o.platform->name, "Taiga");
    EXPECT_TRUE(o.simulate);
    EXPECT_EQ(o.root, "/r");
    EXPECT_EQ(o.speed, 20.0);
    // The limit is kept in whole seconds: 1.5 becomes 2 and is not cut down to 1.
    EXPECT_EQ(o.lineTimeout_s, 2u);
    EXPECT_EQ(o.command, "run");
    EXPECT_EQ(o.sequenceFile, "a.seq");

    stLABORA_OPTIONS d;
    // With the command alone the defaults show: the Fjord platform, real time, and an hour for
    // each line.
    ASSERT_TRUE(ParseLaboraArgs({"console"}, &d, &error));
    EXPECT_STREQ(d.platform->name, "Fjord");
    EXPECT_FALSE(d.simulate);
    EXPECT_EQ(d.speed, 1.0);
    EXPECT_EQ(d.lineTimeout_s, 3600u);
}

TEST(LaboraOptions, RefusesBadCommandLines) {
    // The rows cover a missing command or file, a file too many, an unknown platform, option or
    // command, an option without its value, and numbers that are zero, negative, too large or not
    // numbers at all.
    const std::vector<std::vector<std::string>> bad = {{},
                                                       {"run"},
                                                       {"run", "a", "b"},
                                                       {"console", "x"},
                                                       {"--platform", "arctic", "console"},
                                                       {"--speed", "0", "console"},
                                                       {"--speed", "fast", "console"},
                                                       {"--speed", "1e6", "console"},
                                                       {"--root"},
                                                       {"--bogus", "console"},
                                                       {"play", "a.seq"},
                                                       {"--line-timeout", "-1", "console"}};
    for (const auto& args : bad) {
        stLABORA_OPTIONS o;
        std::string error;
        // The first row has no arguments, so the label must not read args[0] there.
        EXPECT_FALSE(ParseLaboraArgs(args, &o, &error)) << (args.empty() ? "(none)" : args[0]);
        EXPECT_FALSE(error.empty());
    }
}

// A command line without a command names every command there is, not only the first two.
TEST(LaboraOptions, NoCommandNamesEachCommand) {
    // Options without a command must give the same message as an empty command line: reading them
    // successfully does not make the line complete.
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--simulate", "--speed", "20"}}) {
        stLABORA_OPTIONS o;
        std::string error;
        EXPECT_FALSE(ParseLaboraArgs(args, &o, &error));
        EXPECT_EQ(error, "no command (run FILE.seq, console, plot FILE, export FILE or --gui)");
    }
}

TEST(LaboraOptions, EmulateAndItsModel) {
    // Two rules come out of the rows: --emulate goes with run and console but neither with
    // --simulate nor with --gui, and --model means something only together with --emulate.
    struct {
        std::vector<std::string> args;
        bool ok;
        std::string model;
    } cases[] = {
        {{"--emulate", "run", "a.seq"}, true, ""},
        {{"--emulate", "--model", "m.txt", "console"}, true, "m.txt"},
        {{"--emulate", "--model=m.txt", "--speed", "20", "run", "a.seq"}, true, "m.txt"},
        {{"--emulate", "--simulate", "run", "a.seq"}, false, ""},  // the emulators replace the simulation
        {{"--emulate", "--gui"}, false, ""},
        {{"--model", "m.txt", "run", "a.seq"}, false, ""},
        {{"--emulate", "--model"}, false, ""},
    };
    for (const auto& k : cases) {
        stLABORA_OPTIONS o;
        std::string error;
        // The label uses args[1], so a new row needs at least two arguments.
        EXPECT_EQ(ParseLaboraArgs(k.args, &o, &error), k.ok) << k.args[1] << " " << error;
        if (k.ok) {
            EXPECT_TRUE(o.emulate);
            // The emulators do not switch the simulation on as a side effect; the two flags stay
            // apart.
            EXPECT_FALSE(o.simulate);
            EXPECT_EQ(o.model, k.model);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(LaboraOptions, GuiPlotAndScreenshots) {
    // The window stands alone or with run, but not with console or plot. Options that need a
    // window or a plot are refused without one, and those that each decide what the program puts
    // out, such as --menus and --screenshot or --export and --screenshot, exclude each other.
    struct {
        std::vector<std::string> args;
        bool ok;
        std::string command;
    } cases[] = {
        {{"--gui"}, true, ""},
        {{"--gui", "--plot", "a.dat", "--plot", "b.dat", "--screenshot", "x.png"}, true, ""},
        {{"--gui", "--screenshot", "x.png", "--open", "&View,Resistra Log"}, true, ""},
        {{"--gui", "run", "a.seq"}, true, "run"},
        {{"plot", "a.dat"}, true, "plot"},
        {{"plot", "a.dat", "--screenshot", "x.png"}, true, "plot"},
        {{"--gui", "console"}, false, ""},
        {{"--gui", "plot", "a.dat"}, false, ""},
        {{"plot"}, false, ""},
        {{"--gui", "--open", "&View,Resistra"}, false, ""},  // nothing to save the window to
        {{"--plot", "a.dat", "console"}, false, ""},
        {{"--screenshot", "x.png", "console"}, false, ""},
        {{"--gui", "--simulate", "--menus"}, true, ""},
        {{"--menus", "console"}, false, ""},
        {{"--gui", "--menus", "--screenshot", "x.png"}, false, ""},
        {{"--gui", "--menus", "run", "a.seq"}, false, ""},
        {{"plot", "a.dat", "--preset", "mobility"}, true, "plot"},
        {{"plot", "a.dat", "--preset=hall", "--export", "out.CSV"}, true, "plot"},
        {{"plot", "a.raw", "--export", "out.png"}, true, "plot"},
        {{"plot", "a.dat", "--preset", "Mobility"}, false, ""},  // names are lower case
        {{"plot", "a.dat", "--export", "out.txt"}, false, ""},
        {{"plot", "a.dat", "--export", "out.csv", "--screenshot", "x.png"}, false, ""},
        {{"--gui", "--preset", "hall"}, false, ""},
        {{"--gui", "--plot", "a.dat", "--export", "x.csv"}, false, ""},
        {{"--preset", "hall", "console"}, false, ""},
        {{"export", "a.dat", "--export", "x.csv"}, false, ""},
    };
    for (const auto& k : cases) {
        stLABORA_OPTIONS o;
        std::string error;
        EXPECT_EQ(ParseLaboraArgs(k.args, &o, &error), k.ok) << k.args[0] << " " << error;
        if (k.ok) {
            // With --gui and no command the command stays empty, which is how the plain window is
            // told from "--gui run".
            EXPECT_EQ(o.command, k.command) << k.args[0];
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
    stLABORA_OPTIONS o;
    std::string error;
    ASSERT_TRUE(ParseLaboraArgs({"--gui", "--plot", "a.dat", "--screenshot", "x.png", "--open", "&Sample,&Install..."},
                                &o, &error));
    EXPECT_TRUE(o.gui);
    EXPECT_EQ(o.plotFiles, std::vector<std::string>{"a.dat"});
    EXPECT_EQ(o.screenshot, "x.png");
    EXPECT_EQ(o.openMenu, "&Sample,&Install...");
    stLABORA_OPTIONS p;
    ASSERT_TRUE(ParseLaboraArgs({"plot", "f.dat"}, &p, &error));
    // The file after the plot command lands in the same list as the files of --plot, so the code
    // that draws them has one place to look.
    EXPECT_EQ(p.plotFiles, std::vector<std::string>{"f.dat"});
    EXPECT_TRUE(NeedsDisplay(p));
    stLABORA_OPTIONS x;
    ASSERT_TRUE(ParseLaboraArgs({"plot", "f.dat", "--preset", "density", "--export", "o.Png"}, &x, &error));
    EXPECT_EQ(x.plotPreset, "density");
    // The name is kept as typed, while the ending is recognised in any mix of case: "o.Png" counts
    // as a PNG, as "out.CSV" above counts as a CSV. Preset names are stricter and must be lower
    // case.
    EXPECT_EQ(x.plotExport, "o.Png");
    EXPECT_TRUE(PlotExportIsPng(x));
    EXPECT_FALSE(NeedsDisplay(x)) << "an export shows no window";
    // The options object is used again, which does no harm because this call is checked by its
    // result and its message alone.
    EXPECT_FALSE(ParseLaboraArgs({"plot", "f.dat", "--preset", "spin"}, &x, &error));
    EXPECT_EQ(error, "unknown preset spin (resistivity, hall, density, mobility, temperature or field)");
}

// --screenshot-at times the picture from the start of a run, so it needs one and a picture to take.
TEST(LaboraOptions, ScreenshotAtNeedsARunAndSecondsFromZero) {
    using Args = std::vector<std::string>;
    // The shared start has the window and the picture file, so the rows built on it differ in the
    // timing option and the run. Rows that leave out one of the two are written in full.
    const Args shot = {"--gui", "--screenshot", "x.png"};
    auto with = [&](Args more) {
        Args args = shot;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    // An empty error text marks a row that must be accepted. The limits belong to the range: 0 and
    // 4e6 pass, -1 and 5e6 do not, and neither does inf, although it may look like a number.
    struct {
        Args args;
        double at;  // when accepted
        const char* error;  // when refused: how the message starts
    } cases[] = {
        {with({"--screenshot-at", "12.5", "run", "a.seq"}), 12.5, ""},
        {with({"--screenshot-at=0", "run", "a.seq"}), 0, ""},
        {with({"--screenshot-at", "4e6", "run", "a.seq"}), 4e6, ""},
        {shot, -1, ""},  // the picture when the run has ended
        {with({"--screenshot-at", "-1", "run", "a.seq"}), 0,
         "--screenshot-at needs a number of seconds from 0 to 4000000"},
        {with({"--screenshot-at", "abc", "run", "a.seq"}), 0, "--screenshot-at needs a number of seconds"},
        {with({"--screenshot-at", "inf", "run", "a.seq"}), 0, "--screenshot-at needs a number of seconds"},
        {with({"--screenshot-at", "5e6", "run", "a.seq"}), 0, "--screenshot-at needs a number of seconds"},
        {with({"run", "a.seq", "--screenshot-at"}), 0, "--screenshot-at needs a value"},
        {with({"--screenshot-at", "5"}), 0, "--screenshot-at needs --gui ... run FILE.seq"},
        {{"--gui", "--screenshot-at", "5", "run", "a.seq"}, 0, "--screenshot-at needs --screenshot FILE.png"},
        {{"--screenshot", "x.png", "--screenshot-at", "5", "run", "a.seq"},
         0,
         "--screenshot-at needs --gui ... run FILE.seq"},
        {{"plot", "a.dat", "--screenshot", "x.png", "--screenshot-at", "5"},
         0,
         "--screenshot-at needs --gui ... run FILE.seq"},
        {with({"--screenshot-at", "5", "--open", "&View,Resistra Log", "run", "a.seq"}), 0,
         "--open and --screenshot-at exclude each other"},
    };
    for (const auto& k : cases) {
        // The whole command line is joined for the trace, since many rows begin with the same
        // arguments and the first one would not tell them apart.
        std::string line;
        for (const std::string& a : k.args) line += a + " ";
        SCOPED_TRACE(line);
        stLABORA_OPTIONS o;
        std::string error;
        const bool ok = ParseLaboraArgs(k.args, &o, &error);
        // The row expects success exactly when its error text is empty, that is when its first
        // character is the terminating zero.
        EXPECT_EQ(ok, !*k.error) << error;
        if (ok) {
            // Without the option the value is -1. No user can enter that, because negative times
            // are refused, so it is free to mean "not given".
            EXPECT_EQ(o.screenshotAt_s, k.at);
        } else {
            // The message must start with the row's text, so some rows can leave out the range
            // that follows it.
            EXPECT_EQ(error.rfind(k.error, 0), 0u) << error;
        }
    }
}

TEST(FormatElapsed, SecondsThenClockTime) {
    EXPECT_EQ(FormatElapsed(0), "0.0 s");
    // The argument is in milliseconds and the tenths are cut, not rounded: 12345 gives 12.3, and
    // 59999 gives 59.9 rather than a "60.0 s" that would clash with the clock form starting at
    // 60000.
    EXPECT_EQ(FormatElapsed(12345), "12.3 s");
    EXPECT_EQ(FormatElapsed(59999), "59.9 s");
    EXPECT_EQ(FormatElapsed(60000), "0:01:00");
    // 3723000 ms is 3600 + 120 + 3 seconds; minutes and seconds are filled up to two digits, the
    // hour is not.
    EXPECT_EQ(FormatElapsed(3723000), "1:02:03");
}

// What --speed does is said the right way round below 1 as well.
TEST(LaboraMessages, SpeedNoticeSaysFasterOrSlower) {
    struct Row {
        double speed;
        const char* text;
    };
    // Below 1 the factor is turned over: 1 / 0.5 gives "2 times slower" and 1 / 0.1 gives 10. The
    // speed as typed follows in brackets, so it can be matched with the command line.
    const Row rows[] = {
        {50, "the simulated platform runs 50 times faster than real time"},
        {1.5, "the simulated platform runs 1.5 times faster than real time"},
        {0.5, "the simulated platform runs 2 times slower than real time (speed 0.5)"},
        {0.1, "the simulated platform runs 10 times slower than real time (speed 0.1)"},
    };
    for (const Row& r : rows) EXPECT_EQ(SpeedNotice(r.speed), r.text) << r.speed;
}

// A labora copied away from its build finds no option library to install: the message names the
// folder it looked in and the way to name one.
TEST(LaboraMessages, AMissingOptionLibraryNamesWhereLaboraLooked) {
    testing_support::TempDir tmp;
    stINSTALL_PATHS paths = InstallPaths(tmp.Path() + "/root", *FindPlatform("fjord"));
    stLAYOUT_SOURCES sources;
    // This folder is never created, so the search finds nothing there; the install tree under root
    // is empty as well, and the message has to name both places.
    sources.libraryDir = tmp.Path() + "/lib";
    EXPECT_EQ(MissingOptionLibrary(paths, sources),
              "no option library to install: labora looked for libResistra.so in " + tmp.Path() +
                  "/lib (the lib folder beside its own), and the install tree has none at " + paths.optionLibrary +
                  "; name one with --option-library FILE");
    // A library named by the user replaces the search, so the message names that file and no
    // longer the lib folder.
    sources.optionLibrary = tmp.Path() + "/mine.so";
    EXPECT_EQ(MissingOptionLibrary(paths, sources), "no option library to install: there is none at " + tmp.Path() +
                                                        "/mine.so; name one with --option-library FILE");
    // The folder has to exist before the file can be written into it. Once the install tree has a
    // library the message is empty, even though the file named in the sources is still missing.
    std::filesystem::create_directories(paths.systemDir);
    testing_support::WriteFile(paths.optionLibrary, "x");
    EXPECT_EQ(MissingOptionLibrary(paths, sources), "");
}

// The option cannot register itself when its registry file has nowhere to go: a sentence says why.
TEST(LaboraMessages, ARegistrationFailureSaysWhy) {
    testing_support::TempDir tmp;
    // A plain file stands where a folder is needed, so nothing can be created below it, whatever
    // rights the user running the test has.
    testing_support::WriteFile(tmp.Path() + "/file", "not a folder");
    {
        // The variable is set for this block, so each of the three cases sees its own value.
        testing_support::ScopedEnv config("XDG_CONFIG_HOME", tmp.Path() + "/file");
        EXPECT_EQ(RegistrationFailure("/x/libResistra.so", plat::SELFREG_E_TYPELIB),
                  "cannot register the option library /x/libResistra.so (DllRegisterServer 0x80040200): its "
                  "registry entries go to " +
                      tmp.Path() + "/file/resistra/registry, but " + tmp.Path() +
                      "/file is a file, not a folder (XDG_CONFIG_HOME names the folder for per-user settings)");
    }
    {
        // Now the obstacle lies above the configured folder. The message still finds the file that
        // is in the way, but the hint about the variable is left out, because the variable's value
        // is not the path that is named.
        testing_support::ScopedEnv config("XDG_CONFIG_HOME", tmp.Path() + "/file/deeper");
        std::string text = RegistrationFailure("/x/libResistra.so", plat::SELFREG_E_TYPELIB);
        EXPECT_TRUE(Contains(text, "but " + tmp.Path() + "/file is a file, not a folder")) << text;
        EXPECT_FALSE(Contains(text, "XDG_CONFIG_HOME")) << text;
    }
    // This folder does not exist yet, but no file stands in its way. With that and a general
    // failure code there is no cause to name, and the message ends after the code.
    testing_support::ScopedEnv config("XDG_CONFIG_HOME", tmp.Path() + "/config");
    EXPECT_EQ(RegistrationFailure("/x/libResistra.so", plat::E_FAIL),
              "cannot register the option library /x/libResistra.so (DllRegisterServer 0x80004005)");
}

}  // namespace
