#include "host/Console.h"

#include <algorithm>
#include <sstream>

#include "host/Cp1252.h"
#include "host/Texts.h"
#include "platform/Strings.h"

using plat::Variant;

namespace {
const char* const kCommandIdMethods[] = {"RunSequenceMeasurement", "AbortMeasurement",  "QueryAbort",
                                         "DestroySeqCmd",          "DestroySeqCommand", "ParseCommandString",
                                         "GetEditorString",        "GetFileString",     "GetToolbarString",
                                         "EditSeqCommand",         "GetClassItem",      "InitParms"};

std::string Quoted(const std::string& text) { return plat::QuoteEscaped(Cp1252ToUtf8(text)); }

const char* HoldoffText(int state) { return state == 1 ? "held" : state == -1 ? "released" : "never set"; }

// A console wait in seconds as the clock service's milliseconds, within what a wait can take.
uint32_t WaitMs(double seconds) {
    return static_cast<uint32_t>(seconds < 0 ? 0 : seconds > 4e6 ? 4e9 : seconds * 1000.0);
}
}  // namespace

bool TakesCommandId(const std::string& method) {
    for (const char* m : kCommandIdMethods)
        if (plat::EqualsNoCase(method, m)) return true;
    return false;
}

std::string FormatResult(const Variant& v) {
    switch (v.vt) {
        case plat::VT::I4: return plat::Format("= %d", v.i4);
        case plat::VT::Bool: return plat::Format("= %d", v.i4 ? 1 : 0);
        case plat::VT::R8: return plat::Format("= %.15g", v.r8);
        case plat::VT::Str: return "= " + Quoted(v.str);
        case plat::VT::Empty: return "= (nothing)";
        default: return "= " + v.Describe();
    }
}

std::string FormatError(plat::HRESULT hr) {
    const char* what = "failed";
    switch (hr) {
        case plat::DISP_E_UNKNOWNNAME: what = "unknown name"; break;
        case plat::DISP_E_MEMBERNOTFOUND: what = "member not found"; break;
        case plat::DISP_E_BADPARAMCOUNT: what = "wrong number of arguments"; break;
        case plat::DISP_E_TYPEMISMATCH: what = "type mismatch"; break;
        case plat::DISP_E_EXCEPTION: what = "exception in the method"; break;
        case plat::E_INVALIDARG: what = "invalid argument"; break;
        case plat::E_NOTIMPL: what = "not implemented"; break;
        case plat::E_POINTER: what = "no object"; break;
        default: break;
    }
    return "error " + HresultHex(hr) + " " + what;
}

const std::string& CConsole::HelpText() {
    static const std::string text = [] {
        // The descriptions line up in one column; a longer usage pushes its own along.
        constexpr size_t kUsageWidth = 33;
        std::string t =
            "Each line calls one method of the option:  METHOD ARG ARG ...\n"
            "  texts in double quotes (\\\" \\\\ \\n \\t escapes; typed in UTF-8, passed as Windows-1252),\n"
            "  integers (12, -3, 0x1F), doubles (1.5, 2e3);\n"
            "  in place of a command id (hMeasure) the kind's mnemonic: GetClassItem VDPCO 0 0\n"
            "  $last is the previous result, $N the result of the N-th call (from 1):\n"
            "    GetClassItem VDPCO 0 0\n"
            "    ParseCommandString VDPCO $last \"VDPCO first note\"\n"
            "    GetEditorString VDPCO $1\n"
            "  The answer is one line: = 0, = \"text\", or error 0x80020006 unknown name.\n"
            "  RunSequenceMeasurement holds the host's hold-off first, as a sequence line does.\n"
            "Host commands:\n";
        for (const stHOST_COMMAND& c : HostCommands()) {
            if (!c.usage) continue;
            std::string usage = c.usage;
            t += "  " + usage + std::string(usage.size() + 3 > kUsageWidth ? 3 : kUsageWidth - usage.size(), ' ');
            for (const char* h = c.help; *h; ++h) {
                t += *h;
                if (*h == '\n') t += std::string(2 + kUsageWidth, ' ');
            }
            t += "\n";
        }
        return t + "help shows this text; quit or exit (or the end of the input) ends the session with UnInstall.\n";
    }();
    return text;
}

CConsole::CConsole(plat::DispatchCaller& option, CLaboraHost& host, plat::Event& interrupt, std::ostream& out)
    : m_option(option), m_host(host), m_interrupt(interrupt), m_out(out) {}

bool CConsole::Execute(const std::string& line) {
    std::string trimmed = plat::Trim(line);
    if (plat::EqualsNoCase(trimmed, "quit") || plat::EqualsNoCase(trimmed, "exit")) return false;
    if (plat::EqualsNoCase(trimmed, "help") || trimmed == "?") {
        m_out << HelpText();
        return true;
    }
    std::istringstream words(trimmed);
    std::string first;
    words >> first;
    if (plat::EqualsNoCase(first, "host")) {
        std::vector<std::string> rest;
        for (std::string w; words >> w;) rest.push_back(w);
        HostCommand(rest);
        m_out.flush();
        return true;
    }
    std::string error;
    std::optional<stCONSOLE_LINE> parsed = ParseConsoleLine(line, &error);
    if (!parsed) {
        if (!error.empty()) m_out << "error: " << error << "\n";
        m_out.flush();
        return true;
    }
    CallOption(*parsed);
    m_out.flush();
    return true;
}

bool CConsole::Resolve(const stCONSOLE_LINE& line, std::vector<Variant>* args, std::string* error) const {
    args->clear();
    for (size_t i = 0; i < line.args.size(); ++i) {
        const stCONSOLE_ARG& a = line.args[i];
        switch (a.kind) {
            case stCONSOLE_ARG::Kind::Int: args->push_back(Variant::Int(a.i)); break;
            case stCONSOLE_ARG::Kind::Double: args->push_back(Variant::Double(a.d)); break;
            case stCONSOLE_ARG::Kind::Text: args->push_back(Variant::Text(Utf8ToCp1252(a.text))); break;
            case stCONSOLE_ARG::Kind::Word: {
                if (a.text.size() > 1 && a.text[0] == '$') {
                    std::string ref = a.text.substr(1);
                    if (plat::EqualsNoCase(ref, "last")) {
                        if (m_results.empty()) {
                            *error = "no earlier result for $last";
                            return false;
                        }
                        args->push_back(m_results.back());
                        break;
                    }
                    std::optional<stCONSOLE_ARG> n = ParseNumber(ref);
                    if (!n || n->kind != stCONSOLE_ARG::Kind::Int || n->i < 1 ||
                        static_cast<size_t>(n->i) > m_results.size()) {
                        *error = "no result " + a.text;
                        return false;
                    }
                    args->push_back(m_results[static_cast<size_t>(n->i) - 1]);
                    break;
                }
                if (i == 0 && TakesCommandId(line.method)) {
                    std::optional<int> id = m_host.FindKind(a.text);
                    if (!id) {
                        *error = "no measurement is registered as " + a.text;
                        return false;
                    }
                    args->push_back(Variant::Int(*id));
                    break;
                }
                *error = "unquoted text " + a.text + " (texts go in double quotes)";
                return false;
            }
        }
    }
    return true;
}

void CConsole::CallOption(const stCONSOLE_LINE& line) {
    std::vector<Variant> args;
    std::string error;
    if (!Resolve(line, &args, &error)) {
        m_out << "error: " << error << "\n";
        return;
    }
    if (plat::EqualsNoCase(line.method, "RunSequenceMeasurement")) m_host.HoldHoldoff();
    Variant result;
    plat::HRESULT hr = m_option.Call(line.method, std::move(args), &result);
    if (plat::Failed(hr)) {
        m_out << FormatError(hr) << "\n";
        return;
    }
    m_results.push_back(result);
    m_out << FormatResult(result) << "\n";
}

const std::vector<CConsole::stHOST_COMMAND>& CConsole::HostCommands() {
    using W = const stHOST_WORDS&;
    static const std::vector<stHOST_COMMAND> commands = {
        {"status", "host status", "platform, hold-off, macro state, status line, model", true,
         [](CConsole& c, W) {
             const stLABORA_PLATFORM& p = c.m_host.Platform();
             int state = c.m_host.HoldoffState();
             c.m_out << "platform " << p.name << " (" << p.progId << ")\n";
             c.m_out << plat::Format("macro state %d, hold-off %d (%s), %zu errors, %zu measurements, %zu menu items\n",
                                     c.m_host.MacroState(), state, HoldoffText(state), c.m_host.ErrorCount(),
                                     c.m_host.Kinds().size(), c.m_host.Menus().size());
             c.m_out << "status line " << Quoted(c.m_host.StatusText()) << "\n";
             c.m_out << c.m_host.Model().Describe();
         }},
        {"field", "host field [OE [RATE]]", "show or set the field (rate in Oe/s)", true,
         [](CConsole& c, W a) {
             CPlatformModel& model = c.m_host.Model();
             if (!a.values.empty() && model.SetField(a.values[0], a.values.size() > 1 ? a.values[1] : 0.0) != 0)
                 c.m_out << "set point clamped to the magnet limit\n";
             double f = 0;
             int s = 0;
             model.GetField(&f, &s);
             c.m_out << plat::Format("field %.1f Oe, status %d, set point %.1f Oe\n", f, s, model.FieldSetpoint());
         }},
        {"temperature", "host temperature [K [RATE [APPROACH]]]", "show or set the temperature (rate in K/min)", true,
         [](CConsole& c, W a) {
             CPlatformModel& model = c.m_host.Model();
             if (!a.values.empty() &&
                 model.SetTemperature(a.values[0], a.values.size() > 1 ? a.values[1] : 0.0,
                                      a.values.size() > 2 ? static_cast<int>(a.values[2]) : 0) != 0)
                 c.m_out << "set point clamped to the cryostat's range\n";
             double t = 0, sp = 0, rate = 0;
             int s = 0, approach = 0;
             model.GetTemperature(&t, &s);
             model.GetTemperatureSetpoints(&sp, &rate, &approach);
             c.m_out << plat::Format("temperature %.3f K, status %d, set point %.3f K at %g K/min, approach %d\n", t, s,
                                     sp, rate, approach);
         }},
        {"position", "host position [DEG]", "show or set the rotator", true,
         [](CConsole& c, W a) {
             CPlatformModel& model = c.m_host.Model();
             if (!a.values.empty()) model.SetPosition(a.values[0]);
             double p = 0;
             int s = 0;
             model.GetPosition(CPlatformModel::kRotatorName, &p, &s);
             c.m_out << plat::Format("%s %.3f deg, status %d\n", CPlatformModel::kRotatorName, p, s);
         }},
        {"chamber", "host chamber [CODE]",
         "show or set the chamber (1 purged and sealed, 2 vented and\nsealed, 3 sealed, 4 pumping, 5 venting)", true,
         [](CConsole& c, W a) {
             CPlatformModel& model = c.m_host.Model();
             if (!a.values.empty() && model.SetChamber(static_cast<int>(a.values[0])) != 0)
                 c.m_out << "error: chamber codes are 1 to 5\n";
             int code = 0;
             model.GetChamber(&code);
             c.m_out << plat::Format("chamber %d (%s)\n", code, CPlatformModel::ChamberText(code));
         }},
        {"pressure", "host pressure", "show the pressure", true,
         [](CConsole& c, W) {
             double p = 0;
             int s = 0;
             c.m_host.Model().GetPressure(&p, &s);
             c.m_out << plat::Format("pressure %g torr, status %d\n", p, s);
         }},
        {"errors", "host errors", "the host's error log (LogError)", true,
         [](CConsole& c, W) {
             std::vector<stHOST_ERROR> errors = c.m_host.Errors();
             if (errors.empty()) c.m_out << "no errors\n";
             for (size_t i = 0; i < errors.size(); ++i)
                 c.m_out << plat::Format("%zu level %d ", i + 1, errors[i].level) << Cp1252ToUtf8(errors[i].source)
                         << ": " << Cp1252ToUtf8(errors[i].message) << plat::Format(" (%d)\n", errors[i].value);
         }},
        {"holdoff", "host holdoff [1|-1]", "show or set the hold-off", true,
         [](CConsole& c, W a) {
             if (!a.values.empty()) {
                 if (a.values[0] == 1)
                     c.m_host.HoldHoldoff();
                 else if (a.values[0] == -1)
                     c.m_host.ReleaseHoldoff();
             }
             int state = c.m_host.HoldoffState();
             c.m_out << plat::Format("hold-off %d (%s), %llu releases\n", state, HoldoffText(state),
                                     static_cast<unsigned long long>(c.m_host.HoldoffReleases()));
         }},
        {"waitholdoff", "host waitholdoff [SECONDS]", "wait until the option releases the hold-off (default 3600)",
         true,
         [](CConsole& c, W a) {
             int index = -1;
             plat::WaitResult w = plat::WaitForAny({&c.m_interrupt, &c.m_host.HoldoffReleased()},
                                                   WaitMs(a.values.empty() ? 3600.0 : a.values[0]), &index);
             c.m_out << (w != plat::WaitResult::Signalled ? "still held\n"
                         : c.m_interrupt.IsSet()          ? "interrupted\n"
                                                          : "released\n");
         }},
        {"wait", "host wait SECONDS", "let clock time pass", true,
         [](CConsole& c, W a) {
             plat::WaitResult w = c.m_interrupt.Wait(WaitMs(a.values.empty() ? 0.0 : a.values[0]));
             c.m_out << (w == plat::WaitResult::Signalled ? "interrupted\n" : "waited\n");
         }},
        {"calls", "host calls [N] | host calls clear", "the host calls the option made (the last N)", false,
         [](CConsole& c, W a) {
             if (a.words.size() > 1 && plat::EqualsNoCase(a.words[1], "clear")) {
                 c.m_host.ClearCalls();
                 c.m_out << "calls cleared\n";
                 return;
             }
             std::vector<stHOST_CALL> calls = c.m_host.Calls();
             size_t from = 0;
             if (!a.values.empty() && a.values[0] >= 0 && a.values[0] < static_cast<double>(calls.size()))
                 from = calls.size() - static_cast<size_t>(a.values[0]);
             uint64_t dropped = c.m_host.CallCount() - calls.size();
             for (size_t i = from; i < calls.size(); ++i)
                 c.m_out << plat::Format("%llu ", static_cast<unsigned long long>(dropped + i + 1))
                         << Cp1252ToUtf8(calls[i].Describe()) << "\n";
             if (calls.empty()) c.m_out << "no calls\n";
         }},
        {"kinds", "host kinds | host menus | host graphs", "registered measurements, menu items, plot requests", true,
         [](CConsole& c, W) {
             for (const stMEASUREMENT_KIND& k : c.m_host.Kinds())
                 c.m_out << plat::Format("%d ", k.id) << k.mnemonic << " " << Quoted(k.group)
                         << plat::Format(" kind %d prototype %d\n", k.kind, k.prototype);
             if (c.m_host.Kinds().empty()) c.m_out << "no measurements registered\n";
         }},
        {"menus", nullptr, nullptr, true,
         [](CConsole& c, W) {
             for (const stMENU_ITEM& m : c.m_host.Menus())
                 c.m_out << plat::Format("%d ", m.id) << Quoted(m.path) << (m.enabled ? " enabled\n" : " disabled\n");
             if (c.m_host.Menus().empty()) c.m_out << "no menu items\n";
         }},
        {"graphs", nullptr, nullptr, true,
         [](CConsole& c, W) {
             for (const std::string& g : c.m_host.GraphRequests()) c.m_out << Cp1252ToUtf8(g) << "\n";
             if (c.m_host.GraphRequests().empty()) c.m_out << "no plots requested\n";
         }},
    };
    return commands;
}

void CConsole::HostCommand(const std::vector<std::string>& words) {
    std::string what = words.empty() ? "status" : plat::ToLower(words[0]);
    const std::vector<stHOST_COMMAND>& commands = HostCommands();
    auto found =
        std::find_if(commands.begin(), commands.end(), [&](const stHOST_COMMAND& c) { return what == c.name; });
    const stHOST_COMMAND* command = found == commands.end() ? nullptr : &*found;
    // The arguments are checked first: "host frobnicate x" has always answered with the number.
    stHOST_WORDS args{words, {}};
    for (size_t i = 1; i < words.size(); ++i) {
        std::optional<double> v = ParseFiniteNumber(words[i]);
        if (!v && (!command || command->numbers)) {
            m_out << "error: not a number: " << words[i] << "\n";
            return;
        }
        args.values.push_back(v.value_or(0.0));
    }
    if (!command) {
        m_out << "error: unknown host command " << what << " (see help)\n";
        return;
    }
    command->run(*this, args);
}
