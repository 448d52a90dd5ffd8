// The host's automation object as the option sees it: called through IDispatch by name.
#include <gtest/gtest.h>

#include <thread>

#include "host/LaboraHost.h"
#include "interfaces/HostInterface.h"
#include "platform/Clock.h"
#include "platform/Process.h"
#include "tests/host/HostSessionFixture.h"
#include "tests/host/TextChecks.h"

using plat::Variant;

namespace {

// Gives each test its own "fjord" host and an automation caller bound to it. Tests reach the host
// two ways: through Call, as the option does, and directly through m_host, to set up state and to
// read back what the host recorded. Time comes from m_clock, so a test that needs time to pass
// advances it instead of sleeping.
class LaboraHostTest : public ::testing::Test {
protected:
    // Calls a host method by name as the option's host link does.
    int Call(const std::string& name, std::vector<Variant> args) {
        Variant r;
        plat::HRESULT hr = m_caller.Call(name, std::move(args), &r);
        // Expectations rather than ASSERT_, because gtest's fatal assertions can't be used in a
        // function that returns a value. The method name goes into the failure text since many
        // tests share this helper.
        EXPECT_EQ(hr, plat::S_OK) << name;
        // Starts at a value no test here expects, so a result that fails to convert can't pass for
        // the 0 of an accepted call.
        int32_t v = -99;
        EXPECT_TRUE(r.ToInt(v)) << name;
        return v;
    }

    // The declaration order matters: members are built top to bottom, so the clock exists and is
    // in force before the host is created, and m_caller can read m_host.
    std::shared_ptr<plat::InstantClock> m_clock = std::make_shared<plat::InstantClock>();
    plat::ScopedClock m_scoped{m_clock};
    plat::ComPtr<CLaboraHost> m_host = CLaboraHost::Create(*FindPlatform("fjord"));
    plat::DispatchCaller m_caller{plat::ComPtr<plat::IDispatch>(m_host.get())};
};

TEST(LaboraPlatforms, AreFoundByNameAndByNumber) {
    for (const stLABORA_PLATFORM& p : kLaboraPlatforms) {
        // The folder follows from the name, as in "Hd" + "Fjord" for HdFjord; the comparison is
        // exact, including case.
        EXPECT_EQ(std::string(p.folder), std::string("Hd") + p.name);
        // Compares addresses: the lookup must return the table's own entry, not an equal copy.
        EXPECT_EQ(PlatformByNumber(p.number), &p);
    }
    // Upper case here and lower case in the fixture's "fjord" both find their entry, so case
    // doesn't matter to the lookup.
    EXPECT_EQ(FindPlatform("TUNDRA"), &kLaboraPlatforms[3]);
    EXPECT_EQ(FindPlatform("labora"), nullptr);
    // Numbers just outside the table, 0 below and 5 above, give null and not a nearest or default
    // platform.
    EXPECT_EQ(PlatformByNumber(0), nullptr);
    EXPECT_EQ(PlatformByNumber(5), nullptr);
}

// Every method the option may call is answered and recorded, with out-arguments holding what the
// host returned.
TEST_F(LaboraHostTest, AnswersAndRecordsEveryMethod) {
    // Storage for out-arguments, indexed by the parameter's position in the method and not by a
    // count per type. An out-parameter therefore has to sit at position 0 to 7; a longer method
    // needs larger vectors. The vectors must not grow during the loop, since the variants hold
    // pointers into them.
    std::vector<int32_t> ints(8, 0);
    std::vector<double> doubles(8, 0.0);
    std::vector<std::string> texts(8);
    // Driven by the interface description, so a method added there is exercised without a change
    // here.
    for (const plat::MethodDesc& m : HostInterfaceDesc().methods) {
        std::vector<Variant> args;
        size_t n = 0;
        for (const plat::ParamDesc& p : m.params) {
            // Each case pushes exactly one argument. The check of args.size() against
            // m.params.size() below depends on that, so a new parameter type needs its own case.
            switch (p.type) {
                case plat::ParamType::Int: args.push_back(Variant::Int(1)); break;
                case plat::ParamType::Bool: args.push_back(Variant::Bool(true)); break;
                case plat::ParamType::Double: args.push_back(Variant::Double(1.0)); break;
                case plat::ParamType::Text: args.push_back(Variant::Text("Horizontal Rotator")); break;
                case plat::ParamType::OutInt: args.push_back(Variant::RefInt(&ints[n])); break;
                case plat::ParamType::OutDouble: args.push_back(Variant::RefDouble(&doubles[n])); break;
                case plat::ParamType::OutText: args.push_back(Variant::RefText(&texts[n])); break;
            }
            ++n;
        }
        Variant r;
        // Only the dispatch result is checked. The method's own return value in r is ignored,
        // because filler arguments such as 1 and true need not be acceptable to every method.
        EXPECT_EQ(m_caller.Call(m.name, args, &r), plat::S_OK) << m.name;
        std::vector<stHOST_CALL> calls = m_host->Calls();
        // Fatal, because back() on an empty vector is undefined.
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().method, m.name);
        EXPECT_EQ(calls.back().args.size(), m.params.size()) << m.name;
    }
    // One record per call and none from creating the host: a surplus or a missing record shows up
    // in this total.
    EXPECT_EQ(m_host->CallCount(), HostInterfaceDesc().methods.size());

    // Out-arguments are recorded with the value handed back.
    m_host->ClearCalls();
    m_host->Model().SetChamber(CPlatformModel::kChamberSealed);
    int32_t chamber = 0;
    Call("GetChamber", {Variant::RefInt(&chamber)});
    EXPECT_EQ(chamber, CPlatformModel::kChamberSealed);
    std::vector<stHOST_CALL> calls = m_host->Calls();
    ASSERT_EQ(calls.size(), 1u);
    // The record holds a plain integer, not the reference that was passed, so it stays readable
    // after the caller's variable is gone or has changed.
    EXPECT_EQ(calls[0].args[0].vt, plat::VT::I4);
    EXPECT_EQ(calls[0].args[0].i4, CPlatformModel::kChamberSealed);
    // In the description & marks an out-argument, 3 is the value written to it and 0 is what the
    // method returned.
    EXPECT_EQ(calls[0].Describe(), "GetChamber(&3) = 0");
}

TEST_F(LaboraHostTest, MeasurementKindsGetDistinctIdsAndKeepTheirPrototypes) {
    const char* mnemonics[] = {"VDPCO", "VDPDF", "VDPRE", "VDPHA", "VDPMO"};
    std::vector<int> ids;
    for (int n = 1; n <= 5; ++n) {
        int id = Call("RegisterMeasurement", {Variant::Int(7), Variant::Text(mnemonics[n - 1]),
                                              Variant::Text("/van der Pauw"), Variant::Int(n)});
        // Compared before the new id is added to ids, otherwise it would be checked against
        // itself.
        for (int earlier : ids) EXPECT_NE(id, earlier);
        EXPECT_NE(id, 0);
        ids.push_back(id);
        // Gives kind n the prototype 1000 + n, so ids[0] holds 1001 and ids[4] holds 1005. The
        // checks below rely on these numbers to tell the kinds apart.
        EXPECT_EQ(Call("SetSeqCmdItem", {Variant::Int(7), Variant::Int(id), Variant::Int(1000 + n)}), 0);
    }
    EXPECT_EQ(m_host->FindKind("vdpha"), ids[3]);
    EXPECT_EQ(m_host->FindKind("VDPXX"), std::nullopt);
    ASSERT_TRUE(m_host->KindById(ids[4]).has_value());
    EXPECT_EQ(m_host->KindById(ids[4])->prototype, 1005);
    EXPECT_EQ(m_host->KindById(ids[4])->group, "/van der Pauw");
    // The same mnemonic again is the same kind.
    EXPECT_EQ(Call("RegisterMeasurement",
                   {Variant::Int(7), Variant::Text("VDPRE"), Variant::Text("/van der Pauw"), Variant::Int(3)}),
              ids[2]);

    // Clearing needs the prototype that was set; unregistering forgets the kind.
    EXPECT_EQ(Call("ClrSeqCmdItem", {Variant::Int(7), Variant::Int(ids[0]), Variant::Int(9999)}), 1);
    // Succeeds with 1001 only because the refused attempt with 9999 left the prototype in place.
    EXPECT_EQ(Call("ClrSeqCmdItem", {Variant::Int(7), Variant::Int(ids[0]), Variant::Int(1001)}), 0);
    // Clearing resets the prototype to 0 but keeps the kind registered; it takes
    // UnRegisterMeasurement to remove it.
    EXPECT_EQ(m_host->KindById(ids[0])->prototype, 0);
    EXPECT_EQ(Call("UnRegisterMeasurement", {Variant::Int(7), Variant::Int(ids[0])}), 0);
    EXPECT_EQ(m_host->FindKind("VDPCO"), std::nullopt);
    // A second removal of the same id is refused with 1, not accepted as already done.
    EXPECT_EQ(Call("UnRegisterMeasurement", {Variant::Int(7), Variant::Int(ids[0])}), 1);
    // A kind registered later never takes an id handed out before.
    int again = Call("RegisterMeasurement",
                     {Variant::Int(7), Variant::Text("VDPCO"), Variant::Text("/van der Pauw"), Variant::Int(1)});
    // ids still contains the id freed above, so this also rules out reuse of ids[0] for the same
    // mnemonic.
    for (int earlier : ids) EXPECT_NE(again, earlier);
}

// A sequence line's mnemonic finds its kind whatever the case of its letters, and only a whole
// mnemonic does; registering a mnemonic again in other letters is the same kind.
TEST_F(LaboraHostTest, MnemonicsMatchWithoutRegardToCase) {
    int id = Call("RegisterMeasurement",
                  {Variant::Int(7), Variant::Text("VDPCO"), Variant::Text("/van der Pauw"), Variant::Int(1)});
    struct Row {
        const char* mnemonic;
        bool found;
    };
    // The misses are near ones: a prefix, an extra letter, a trailing blank, the empty string, and
    // a digit 0 in place of the letter O.
    const Row rows[] = {{"VDPCO", true},   {"vdpco", true},   {"VdPcO", true}, {"VDPC", false},
                        {"VDPCOX", false}, {"VDPCO ", false}, {"", false},     {"VDPC0", false}};
    for (const Row& r : rows)
        EXPECT_EQ(m_host->FindKind(r.mnemonic), r.found ? std::optional<int>(id) : std::nullopt) << r.mnemonic;
    // A different group and number don't make a new kind either; the mnemonic alone decides, and
    // the existing id comes back.
    EXPECT_EQ(Call("RegisterMeasurement",
                   {Variant::Int(7), Variant::Text("vdpCO"), Variant::Text("/other"), Variant::Int(2)}),
              id);
    ASSERT_EQ(m_host->Kinds().size(), 1u);
    // The spelling of the first registration is kept.
    EXPECT_EQ(m_host->Kinds()[0].mnemonic, "VDPCO");
}

// Adds nothing to HostSessionTest; it gives the sequence-level check its own suite name, since a
// gtest suite can't mix fixture classes.
class SequenceMnemonicTest : public HostSessionTest {};

TEST_F(SequenceMnemonicTest, LinesFindTheirKindInAnyCase) {
    EXPECT_EQ(Run("fkrun lower\nFkRuN mixed\nFKRUN upper\n"), 0) << m_out.str();
    EXPECT_EQ(Runs(), (std::vector<std::string>{"lower", "mixed", "upper"}));
    // Empties the output of the first run so that the checks below see the second run's text
    // alone.
    m_out.str("");
    // One mnemonic is a letter short of FKRUN and the other a letter too long. Both are rejected,
    // each message quoting the line and the mnemonic as written.
    EXPECT_EQ(Run("FKRU short\nFKRUNX long\n"), 1);
    EXPECT_TRUE(Contains(m_out.str(), "FKRU short rejected (no measurement is registered as FKRU)")) << m_out.str();
    EXPECT_TRUE(Contains(m_out.str(), "FKRUNX long rejected (no measurement is registered as FKRUNX)")) << m_out.str();
}

TEST_F(LaboraHostTest, MenuItemsGetIdsAndCanBeEnabledAndDeleted) {
    int32_t a = 0, b = 0;
    Call("AddMenuItem", {Variant::Int(1), Variant::Text("&Measure,Resistivity"), Variant::RefInt(&a)});
    Call("AddMenuItem", {Variant::Int(1), Variant::Text("&Measure,Hall Effect"), Variant::RefInt(&b)});
    // Both variables start at 0, so a nonzero value shows that the out-argument was written.
    EXPECT_NE(a, 0);
    EXPECT_NE(a, b);
    // An item starts enabled, as a host's menu item does; the option may disable it and enable it again.
    ASSERT_EQ(m_host->Menus().size(), 2u);
    EXPECT_TRUE(m_host->Menus()[0].enabled);
    EXPECT_TRUE(m_host->Menus()[1].enabled);
    // Both items are disabled and then only b is enabled again, so the final states differ and
    // show that the id picks the item.
    EXPECT_EQ(Call("EnableMenuItem", {Variant::Int(1), Variant::Int(a), Variant::Int(0)}), 0);
    EXPECT_EQ(Call("EnableMenuItem", {Variant::Int(1), Variant::Int(b), Variant::Int(0)}), 0);
    EXPECT_EQ(Call("EnableMenuItem", {Variant::Int(1), Variant::Int(b), Variant::Int(1)}), 0);
    EXPECT_EQ(Call("EnableMenuItem", {Variant::Int(1), Variant::Int(12345), Variant::Int(1)}), 1);
    std::vector<stMENU_ITEM> menus = m_host->Menus();
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_FALSE(menus[0].enabled);
    EXPECT_TRUE(menus[1].enabled);
    EXPECT_EQ(menus[1].path, "&Measure,Hall Effect");
    // Deletion takes both the path and the id; the other item must survive with its id unchanged.
    EXPECT_EQ(Call("DeleteMenuItem", {Variant::Int(1), Variant::Text("&Measure,Resistivity"), Variant::Int(a)}), 0);
    ASSERT_EQ(m_host->Menus().size(), 1u);
    EXPECT_EQ(m_host->Menus()[0].id, b);
}

TEST_F(LaboraHostTest, CollectsErrorsPlotsAndStatusText) {
    Call("LogError", {Variant::Int(1), Variant::Int(2), Variant::Text("CResMeas::ControlMeasurement"),
                      Variant::Text("Measurement conflict"), Variant::Int(10)});
    Call("LogError", {Variant::Int(1), Variant::Int(1), Variant::Text("GetLbDirectory"),
                      Variant::Text("Unknown File path"), Variant::Int(10)});
    Call("DisplayGraph", {Variant::Int(1), Variant::Text("/data/a.dat")});
    Call("DisplayStatus", {Variant::Int(1), Variant::Text("Measuring channel 2")});
    std::vector<stHOST_ERROR> errors = m_host->Errors();
    ASSERT_EQ(errors.size(), 2u);
    // The level is the second argument of LogError and the value the last, so the distinct numbers
    // 2 and 10 would expose a mix-up.
    EXPECT_EQ(errors[0].level, 2);
    EXPECT_EQ(errors[0].source, "CResMeas::ControlMeasurement");
    EXPECT_EQ(errors[0].message, "Measurement conflict");
    EXPECT_EQ(errors[0].value, 10);
    EXPECT_EQ(errors[1].level, 1);
    EXPECT_EQ(m_host->GraphRequests(), std::vector<std::string>{"/data/a.dat"});
    EXPECT_EQ(m_host->StatusText(), "Measuring channel 2");
}

// The runner takes every status text, not just the last: a results text followed at once by
// another text must not be lost.
TEST_F(LaboraHostTest, StatusTextsAreKeptInOrderUntilTakenAndBounded) {
    EXPECT_FALSE(m_host->StatusPosted().IsSet());
    Call("DisplayStatus", {Variant::Int(1), Variant::Text("Hall results: Ch1 no result")});
    Call("DisplayStatus", {Variant::Int(1), Variant::Text("Hall: channel 1, reading 1 of 5 (3%)")});
    EXPECT_TRUE(m_host->StatusPosted().IsSet());
    EXPECT_EQ(m_host->TakeStatusTexts(),
              (std::vector<std::string>{"Hall results: Ch1 no result", "Hall: channel 1, reading 1 of 5 (3%)"}));
    // Taking the texts also resets the event, so a waiter isn't woken again for texts it already
    // has.
    EXPECT_FALSE(m_host->StatusPosted().IsSet());
    EXPECT_TRUE(m_host->TakeStatusTexts().empty());
    // Nobody taking them: only the newest are kept.
    const size_t posted = CLaboraHost::kMaxStatusTexts + 10;
    for (size_t i = 0; i < posted; ++i) Call("DisplayStatus", {Variant::Int(1), Variant::Text(std::to_string(i))});
    std::vector<std::string> texts = m_host->TakeStatusTexts();
    ASSERT_EQ(texts.size(), CLaboraHost::kMaxStatusTexts);
    // With 10 texts more than the limit, "0" to "9" are dropped from the old end and "10" becomes
    // the oldest one kept.
    EXPECT_EQ(texts.front(), "10");
    EXPECT_EQ(texts.back(), std::to_string(posted - 1));
    // The current status text is separate from the queue: it is still there after the texts have
    // been taken.
    EXPECT_EQ(m_host->StatusText(), std::to_string(posted - 1));
}

TEST_F(LaboraHostTest, HoldoffIsReleasedBySetHoldoffStateAndByTheTaigaCommand) {
    // Puts the state at 1 with the release event unset, the starting point for both ways of
    // releasing.
    m_host->HoldHoldoff();
    EXPECT_EQ(m_host->HoldoffState(), 1);
    EXPECT_FALSE(m_host->HoldoffReleased().IsSet());
    // The option's own raise at measurement start is no release.
    Call("SetHoldoffState", {Variant::Int(1)});
    EXPECT_FALSE(m_host->HoldoffReleased().IsSet());
    Call("SetHoldoffState", {Variant::Int(-1)});
    EXPECT_TRUE(m_host->HoldoffReleased().IsSet());
    EXPECT_EQ(m_host->HoldoffState(), -1);
    EXPECT_EQ(m_host->HoldoffReleases(), 1u);

    m_host->HoldHoldoff();
    // Holding again resets the event but not the release count, which goes on from 1 to 2 below.
    EXPECT_FALSE(m_host->HoldoffReleased().IsSet());
    std::string reply;
    // Starts at -1 so that the 0 expected below must have been written by the call.
    int32_t error = -1;
    EXPECT_EQ(Call("SendTaigaCommand", {Variant::Text("HOLDOFF -1"), Variant::RefText(&reply), Variant::RefInt(&error),
                                        Variant::Int(15), Variant::Double(10000.0)}),
              0);
    EXPECT_EQ(reply, "OK");
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(m_host->HoldoffReleased().IsSet());
    EXPECT_EQ(m_host->HoldoffReleases(), 2u);

    EXPECT_EQ(Call("SendTaigaCommand", {Variant::Text("HOLDOFF -1 now"), Variant::RefText(&reply),
                                        Variant::RefInt(&error), Variant::Int(15), Variant::Double(10000.0)}),
              1);
    EXPECT_EQ(error, 1);
    // The event is still set from the release before, so the unchanged count is what shows that
    // the command with an extra word released nothing.
    EXPECT_EQ(m_host->HoldoffReleases(), 2u);
}

TEST_F(LaboraHostTest, MacroStateAndReadingsComeFromTheHost) {
    EXPECT_EQ(Call("GetMacroState", {}), 0);
    m_host->SetMacroState(1);
    EXPECT_EQ(Call("GetMacroState", {}), 1);

    double max = 0, other = 0, rate = 0;
    Call("GetMagnetLimits", {Variant::RefDouble(&max), Variant::RefDouble(&other), Variant::RefDouble(&rate)});
    EXPECT_EQ(max, 90000.0);
    EXPECT_EQ(other, 1.0);
    EXPECT_EQ(rate, 250.0);

    EXPECT_EQ(Call("SetField", {Variant::Double(500.0), Variant::Double(250.0), Variant::Int(0), Variant::Int(0)}), 0);
    // One second at a rate of 250 takes the field from 0 to 250, half way to the target of 500,
    // which is why the status is still rising.
    m_clock->Advance(1000);
    double field = 0;
    int32_t status = 0;
    Call("GetField", {Variant::RefDouble(&field), Variant::RefInt(&status)});
    EXPECT_EQ(field, 250.0);
    EXPECT_EQ(status, CPlatformModel::kFieldRising);

    double position = -1;
    EXPECT_EQ(Call("GetPosition",
                   {Variant::Text("Horizontal Rotator"), Variant::RefDouble(&position), Variant::RefInt(&status)}),
              0);
    EXPECT_EQ(status, CPlatformModel::kStable);
    // An axis the host doesn't know is refused with 1, and the status comes back as 0.
    EXPECT_EQ(Call("GetPosition", {Variant::Text("Tilt"), Variant::RefDouble(&position), Variant::RefInt(&status)}), 1);
    EXPECT_EQ(status, 0);
}

TEST(LaboraHostLimits, EachPlatformReportsItsMagnet) {
    for (const stLABORA_PLATFORM& p : kLaboraPlatforms) {
        // Builds a host per platform here because the fixture's host is fixed to "fjord".
        plat::ComPtr<CLaboraHost> host = CLaboraHost::Create(p);
        plat::DispatchCaller caller{plat::ComPtr<plat::IDispatch>(host.get())};
        double max = 0, other = 0, rate = 0;
        EXPECT_EQ(caller.Call("GetMagnetLimits",
                              {Variant::RefDouble(&max), Variant::RefDouble(&other), Variant::RefDouble(&rate)}),
                  plat::S_OK);
        EXPECT_EQ(max, p.maxField_Oe) << p.name;
    }
}

// The option calls from its automation thread and its worker threads at once.
TEST_F(LaboraHostTest, TakesCallsFromSeveralThreads) {
    constexpr int kThreads = 4, kCalls = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this] {
            // Each thread has its own caller, so the host is the only object they share.
            plat::DispatchCaller caller{plat::ComPtr<plat::IDispatch>(m_host.get())};
            for (int i = 0; i < kCalls; ++i) {
                double v = 0;
                int32_t s = 0;
                caller.Call("GetField", {Variant::RefDouble(&v), Variant::RefInt(&s)});
                caller.Call("LogError", {Variant::Int(1), Variant::Int(1), Variant::Text("T"), Variant::Text("m"),
                                         Variant::Int(10)});
                // Odd i releases and even i raises, which makes 100 releases in each thread's 200
                // calls.
                caller.Call("SetHoldoffState", {Variant::Int(i % 2 ? -1 : 1)});
            }
        });
    }
    // The main thread changes the model directly while the workers read the field. This doesn't go
    // through IDispatch, so it adds nothing to the call count below.
    for (int i = 0; i < kCalls; ++i) m_host->Model().SetField(i, 0.0);
    // The totals are final only once every worker has ended.
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(m_host->ErrorCount(), static_cast<size_t>(kThreads * kCalls));
    EXPECT_EQ(m_host->CallCount(), static_cast<uint64_t>(3 * kThreads * kCalls));
    // 4 threads of 200 calls give 800 errors, 2400 calls and 400 releases. Each -1 counts as a
    // release, even when another thread has already set the state to -1; counting changes of state
    // would make this total depend on timing.
    EXPECT_EQ(m_host->HoldoffReleases(), static_cast<uint64_t>(kThreads * kCalls / 2));
}

}  // namespace
