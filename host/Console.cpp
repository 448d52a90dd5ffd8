/*
 * Runs console lines against the option and the simulated host, and prints the answers. Execute
 * sorts a line into a session word, a host line or a method call. A method call passes through
 * Resolve, which turns the words into variants, and CallOption, which keeps each successful result
 * for $last and $N. A host line passes through HostArguments, which finds the command in one
 * static table and checks its arguments, and then the table entry's function, which returns a
 * HostEnd. The waiting commands share the interrupt event and the wait bound, so a caller can end
 * or limit any of them.
 */
#include "host/Console.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <sstream>

#include "host/Cp1252.h"
#include "host/Texts.h"
#include "interfaces/TypeLibrary.h"
#include "platform/Clock.h"
#include "platform/Strings.h"

using plat::Variant;

namespace {
// Methods whose first argument is a command id. Resolve accepts an unquoted mnemonic there only
// for a name in this list; for other methods the same word is reported as unquoted text.
const char* const kCommandIdMethods[] = {"RunSequenceMeasurement", "AbortMeasurement",  "QueryAbort",
                                         "DestroySeqCmd",          "DestroySeqCommand", "ParseCommandString",
                                         "GetEditorString",        "GetFileString",     "GetToolbarString",
                                         "EditSeqCommand",         "GetClassItem",      "InitParms"};

// The conversion comes before the quoting, so the escaping works on the UTF-8 text that the
// console shows.
std::string Quoted(const std::string& text) { return plat::QuoteEscaped(Cp1252ToUtf8(text)); }

const char* HoldoffText(int state) { return state == 1 ? "held" : state == -1 ? "released" : "never set"; }

// A console wait in seconds as the clock service's milliseconds, within what a wait can take.
uint32_t WaitMs(double seconds) {
    // Negative waits become 0, and anything above 4e6 seconds becomes 4e9 ms, which still fits 32
    // bits (4294967295 at most). 2.5 gives 2500.
    return static_cast<uint32_t>(seconds < 0 ? 0 : seconds > 4e6 ? 4e9 : seconds * 1000.0);
}

// A console number for an int parameter of the model. Converting a double outside int's range is
// undefined, so such a value is no argument at all.
std::optional<int> IntArgument(double value) {
    // The test asks for being inside the range and negates that, so a NaN, which fails both
    // comparisons, is refused as well. 2.9 passes and is cut to 2; 1e10 gives nothing.
    if (!(value >= static_cast<double>(INT_MIN) && value <= static_cast<double>(INT_MAX))) return std::nullopt;
    return static_cast<int>(value);
}

// What waitfield and waittemperature allow beyond the ramp's own time when no bound is given.
constexpr uint32_t kStableMargin_ms = 600u * 1000u;
// Shortest slice between two readings, for a set point that another thread keeps moving.
constexpr uint32_t kStablePoll_ms = 100;

std::string Seconds(uint64_t ms) { return plat::Format("%.1f s", static_cast<double>(ms) / 1000.0); }

const char* TypeText(plat::ParamType t) {
    switch (t) {
        case plat::ParamType::Int: return "int";
        case plat::ParamType::Double: return "double";
        case plat::ParamType::Bool: return "bool";
        case plat::ParamType::Text: return "text";
        case plat::ParamType::OutInt: return "int*";
        case plat::ParamType::OutDouble: return "double*";
        case plat::ParamType::OutText: return "text*";
    }
    // Reached for a value that no case names. The switch has no default label, so a compiler can
    // warn when an enumerator is added without a text.
    return "?";
}

const char* TypeText(plat::ResultType t) {
    switch (t) {
        case plat::ResultType::Void: return "nothing";
        case plat::ResultType::Int: return "int";
        case plat::ResultType::Double: return "double";
        case plat::ResultType::Bool: return "bool";
        case plat::ResultType::Text: return "text";
    }
    return "?";
}

// The pointer refers into the type library's own description. Null stands for a missing library as
// well as for an unknown name, and Expected then adds nothing to the error message.
const plat::MethodDesc* OptionMethod(const std::string& name) {
    const plat::TypeLibDesc* lib = OptionTypeLibrary();
    return lib ? lib->iface.Find(name) : nullptr;
}

// "; expected GetClassItem(int hMeasure, int lMode, int HSeqCmd) = int" for a method of the
// option's type library, nothing for another name.
std::string Expected(const std::string& method) {
    const plat::MethodDesc* m = OptionMethod(method);
    return m ? "; expected " + MethodSignature(*m) : std::string();
}

// Splits at white space only. Quotes have no meaning here, so an argument of a host line cannot
// contain a blank; an empty or blank line gives an empty list.
std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}
}  // namespace

std::string MethodSignature(const plat::MethodDesc& method) {
    std::string text = method.name + "(";
    for (size_t i = 0; i < method.params.size(); ++i)
        text += (i ? ", " : "") + std::string(TypeText(method.params[i].type)) + " " + method.params[i].name;
    return text + ") = " + TypeText(method.result);
}

// Letter case is ignored, so a method typed in another case still accepts a mnemonic.
bool TakesCommandId(const std::string& method) {
    for (const char* m : kCommandIdMethods)
        if (plat::EqualsNoCase(method, m)) return true;
    return false;
}

std::string FormatResult(const Variant& v) {
    switch (v.vt) {
        case plat::VT::I4: return plat::Format("= %d", v.i4);
        // The flag is held in the integer member, where any nonzero value means true; it is
        // printed as 1 whatever that value is.
        case plat::VT::Bool: return plat::Format("= %d", v.i4 ? 1 : 0);
        // Fifteen digits keep decimal input readable: 0.1 prints as 0.1, where seventeen digits
        // would give 0.10000000000000001.
        case plat::VT::R8: return plat::Format("= %.15g", v.r8);
        case plat::VT::Str: return "= " + Quoted(v.str);
        case plat::VT::Empty: return "= (nothing)";
        default: return "= " + v.Describe();
    }
}

// A code without a case of its own keeps the word "failed"; the hexadecimal code printed before it
// still tells such errors apart.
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

// The text is built once, on the first call, and the returned reference stays valid afterwards. It
// holds only what comes from the fixed command table; Help adds the parts that depend on the type
// library and the registered measurements.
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
            "Host commands (also as \"host ...\" lines of a sequence file; Ctrl-C ends a wait only):\n";
        for (const stHOST_COMMAND& c : HostCommands()) {
            // An entry without a usage text shares the help line of an entry above it, as menus
            // and graphs do with kinds.
            if (!c.usage) continue;
            std::string usage = c.usage;
            // The usage "host status" has 11 characters and gets 22 blanks, so its description
            // starts at column 35 with the indent of two. The temperature usage has 38 characters
            // and gets three blanks. Testing the size first also keeps the unsigned subtraction
            // from wrapping below zero.
            t += "  " + usage + std::string(usage.size() + 3 > kUsageWidth ? 3 : kUsageWidth - usage.size(), ' ');
            for (const char* h = c.help; *h; ++h) {
                t += *h;
                // A line break inside a description is followed by 35 blanks, the indent plus the
                // usage column, so that the continuation lines up with the other descriptions.
                if (*h == '\n') t += std::string(2 + kUsageWidth, ' ');
            }
            t += "\n";
        }
        return t + "help shows this text; quit or exit (or the end of the input) ends the session with UnInstall.\n";
    }();
    return text;
}

std::string CConsole::Help() const {
    std::string t = "The option's methods, from its type library (the type after = is the answer's):\n";
    if (const plat::TypeLibDesc* lib = OptionTypeLibrary()) {
        for (const plat::MethodDesc& m : lib->iface.methods) {
            t += "  " + MethodSignature(m);
            for (const std::string& alias : m.aliases) t += ", also called " + alias;
            t += "\n";
        }
    }
    t += HelpText();
    // The kinds are asked for at every call, so the list follows what is registered at that
    // moment.
    std::vector<stMEASUREMENT_KIND> kinds = m_host.Kinds();
    if (kinds.empty()) return t + "No measurement is registered.\n";
    t += "Measurements registered now (the mnemonic stands for hMeasure):";
    for (size_t i = 0; i < kinds.size(); ++i) t += (i ? ", " : " ") + kinds[i].mnemonic;
    return t + "\n";
}

CConsole::CConsole(plat::DispatchCaller& option, CLaboraHost& host, plat::Event& interrupt, std::ostream& out)
    : m_option(option), m_host(host), m_interrupt(interrupt), m_out(out) {}

// Returns false only for quit and exit, which must be the whole line. Every error is printed and
// answered with true, so a mistyped line does not end the session.
bool CConsole::Execute(const std::string& line) {
    std::string trimmed = plat::Trim(line);
    if (plat::EqualsNoCase(trimmed, "quit") || plat::EqualsNoCase(trimmed, "exit")) return false;
    if (plat::EqualsNoCase(trimmed, "help") || trimmed == "?") {
        m_out << Help();
        return true;
    }
    if (IsHostLine(trimmed)) {
        std::vector<std::string> words = Words(trimmed);
        // The interrupt is cleared once it has ended a wait; left set, it would end the next wait
        // at once. RunHostLine does not clear it, so its caller still finds it set.
        if (HostCommand({words.begin() + 1, words.end()}) == HostEnd::Interrupted) m_interrupt.Reset();
        m_out.flush();
        return true;
    }
    std::string error;
    std::optional<stCONSOLE_LINE> parsed = ParseConsoleLine(line, &error);
    if (!parsed) {
        // No parsed line and no error text means there is nothing to call, so nothing is printed.
        if (!error.empty()) m_out << "error: " << error << "\n";
        m_out.flush();
        return true;
    }
    CallOption(*parsed);
    m_out.flush();
    return true;
}

// Turns the parsed arguments into variants, in order. On failure it returns false with a message
// in error, and args may then hold the arguments before the bad one; CallOption drops them without
// making the call.
bool CConsole::Resolve(const stCONSOLE_LINE& line, std::vector<Variant>* args, std::string* error) const {
    args->clear();
    for (size_t i = 0; i < line.args.size(); ++i) {
        const stCONSOLE_ARG& a = line.args[i];
        switch (a.kind) {
            case stCONSOLE_ARG::Kind::Int: args->push_back(Variant::Int(a.i)); break;
            case stCONSOLE_ARG::Kind::Double: args->push_back(Variant::Double(a.d)); break;
            case stCONSOLE_ARG::Kind::Text: args->push_back(Variant::Text(Utf8ToCp1252(a.text))); break;
            case stCONSOLE_ARG::Kind::Word: {
                // A lone $ is too short to be a reference and goes on to the mnemonic and
                // unquoted-text handling below.
                if (a.text.size() > 1 && a.text[0] == '$') {
                    std::string ref = a.text.substr(1);
                    if (plat::EqualsNoCase(ref, "last")) {
                        if (m_results.empty()) {
                            *error = "no earlier result for $last";
                            return false;
                        }
                        args->push_back(m_results.back());
                        // This leaves the switch, not the loop, so the next argument is resolved
                        // as usual.
                        break;
                    }
                    std::optional<stCONSOLE_ARG> n = ParseNumber(ref);
                    // References count from 1: with three results stored, $3 takes m_results[2],
                    // while $0 and $4 are errors. The value is tested against 1 before the cast,
                    // since a negative number would turn into a huge size_t.
                    if (!n || n->kind != stCONSOLE_ARG::Kind::Int || n->i < 1 ||
                        static_cast<size_t>(n->i) > m_results.size()) {
                        *error = "no result " + a.text;
                        return false;
                    }
                    args->push_back(m_results[static_cast<size_t>(n->i) - 1]);
                    break;
                }
                // Only the first argument can be a mnemonic. A command id typed as a number never
                // gets here, as it was already taken by the Int case above.
                if (i == 0 && TakesCommandId(line.method)) {
                    std::optional<int> id = m_host.FindKind(a.text);
                    if (!id) {
                        *error = "no measurement is registered as " + a.text;
                        std::vector<stMEASUREMENT_KIND> kinds = m_host.Kinds();
                        // Builds " (registered: A, B)" after the message. With no kinds the loop
                        // adds nothing, and the line after it supplies the other ending instead.
                        for (size_t k = 0; k < kinds.size(); ++k)
                            *error += (k ? ", " : " (registered: ") + kinds[k].mnemonic;
                        *error += kinds.empty() ? " (none is registered)" : ")";
                        return false;
                    }
                    args->push_back(Variant::Int(*id));
                    break;
                }
                *error = "unquoted text " + a.text + " (texts go in double quotes)" + Expected(line.method);
                return false;
            }
        }
    }
    return true;
}

// Nothing is called when an argument cannot be resolved. Only a successful call adds to m_results,
// so a failed one takes no number for $N and leaves $last at the result before it.
void CConsole::CallOption(const stCONSOLE_LINE& line) {
    std::vector<Variant> args;
    std::string error;
    if (!Resolve(line, &args, &error)) {
        m_out << "error: " << error << "\n";
        return;
    }
    // The hold-off must be held before the call. Holding it afterwards could undo a release that
    // was made while the method ran, and a following waitholdoff would then wait for a release
    // that has already happened.
    if (plat::EqualsNoCase(line.method, "RunSequenceMeasurement")) m_host.HoldHoldoff();
    Variant result;
    plat::HRESULT hr = m_option.Call(line.method, std::move(args), &result);
    if (plat::Failed(hr)) {
        m_out << FormatError(hr);
        // Only an unknown name and wrong arguments get more than the error text, because these are
        // what the user can put right by retyping the line.
        if (hr == plat::DISP_E_UNKNOWNNAME)
            m_out << ": the option has no method " << line.method << " (help lists them)";
        else if (hr == plat::DISP_E_BADPARAMCOUNT || hr == plat::DISP_E_TYPEMISMATCH)
            m_out << Expected(line.method);
        m_out << "\n";
        return;
    }
    m_results.push_back(result);
    m_out << FormatResult(result) << "\n";
}

const std::vector<CConsole::stHOST_COMMAND>& CConsole::HostCommands() {
    using W = const stHOST_WORDS&;
    // The order of the entries matters: one without a usage text belongs to the nearest entry
    // above that has one, so the first entry needs a usage. The fields after the help text say
    // whether the arguments must be numbers and how many are allowed. The functions take the
    // console as a parameter because the table is static and shared by all consoles; being defined
    // inside a member function, they may use its private members.
    static const std::vector<stHOST_COMMAND> commands = {
        {"status", "host status", "platform, hold-off, macro state, status line, model", true, 0,
         [](CConsole& c, W) {
             const stLABORA_PLATFORM& p = c.m_host.Platform();
             int state = c.m_host.HoldoffState();
             c.m_out << "platform " << p.name << " (" << p.progId << ")\n";
             c.m_out << plat::Format("macro state %d, hold-off %d (%s), %zu errors, %zu measurements, %zu menu items\n",
                                     c.m_host.MacroState(), state, HoldoffText(state), c.m_host.ErrorCount(),
                                     c.m_host.Kinds().size(), c.m_host.Menus().size());
             c.m_out << "status line " << Quoted(c.m_host.StatusText()) << "\n";
             c.m_out << c.m_host.Model().Describe();
             return HostEnd::Done;
         }},
        {"field", "host field [OE [RATE]]", "show or set the field (rate in Oe/s, at most the magnet's)", true, 2,
         [](CConsole& c, W a) {
             CPlatformModel& model = c.m_host.Model();
             if (!a.values.empty()) {
                 // Without a RATE the model is given 0. The messages about the rate test the
                 // number of arguments as well, so this default causes none.
                 double rate = a.values.size() > 1 ? a.values[1] : 0.0;
                 if (model.SetField(a.values[0], rate) != 0) c.m_out << "set point clamped to the magnet limit\n";
                 double used = model.FieldRate();
                 // The direction of the difference picks the message. With 200 Oe/s in use, a
                 // request for 500 is reported as limited, while a request for -5 is reported as
                 // not positive.
                 if (a.values.size() > 1 && rate != used)
                     c.m_out << (rate > used
                                     ? plat::Format("rate limited to the magnet's %g Oe/s\n", used)
                                     : plat::Format("rate %g Oe/s is not positive: the magnet's %g Oe/s is used\n",
                                                    rate, used));
             }
             double f = 0;
             int s = 0;
             model.GetField(&f, &s);
             c.m_out << plat::Format("field %.1f Oe, status %d, set point %.1f Oe\n", f, s, model.FieldSetpoint());
             return HostEnd::Done;
         }},
        {"temperature", "host temperature [K [RATE [APPROACH]]]", "show or set the temperature (rate in K/min)", true,
         3,
         [](CConsole& c, W a) {
             CPlatformModel& model = c.m_host.Model();
             // A missing APPROACH counts as 0, so the optional is empty only for a given number
             // outside int's range. The check comes before SetTemperature, so a bad approach
             // leaves the set point as it was.
             const std::optional<int> approachArg = a.values.size() > 2 ? IntArgument(a.values[2]) : 0;
             if (!approachArg) {
                 c.m_out << plat::Format(
                     "error: approach %g is out of range; expected host temperature [K [RATE "
                     "[APPROACH]]]\n",
                     a.values[2]);
                 return HostEnd::Failed;
             }
             double t = 0, sp = 0, rate = 0;
             int s = 0, approach = 0;
             // Read before anything is set, so that the message about a rate that is not positive
             // can quote the rate in force until now. The same variables are read again below for
             // the final line.
             model.GetTemperatureSetpoints(&sp, &rate, &approach);
             if (!a.values.empty() &&
                 model.SetTemperature(a.values[0], a.values.size() > 1 ? a.values[1] : 0.0, *approachArg) != 0)
                 c.m_out << "set point clamped to the cryostat's range\n";
             // A rate that is no rate keeps the one before; the user asked for one, so it is said.
             if (a.values.size() > 1 && !(a.values[1] > 0.0))
                 c.m_out << plat::Format("rate %g K/min is not positive: the present %g K/min is kept\n", a.values[1],
                                         rate);
             model.GetTemperature(&t, &s);
             model.GetTemperatureSetpoints(&sp, &rate, &approach);
             c.m_out << plat::Format("temperature %.3f K, status %d, set point %.3f K at %g K/min, approach %d\n", t, s,
                                     sp, rate, approach);
             return HostEnd::Done;
         }},
        {"position", "host position [DEG]", "show or set the rotator", true, 1,
         [](CConsole& c, W a) {
             CPlatformModel& model = c.m_host.Model();
             if (!a.values.empty()) model.SetPosition(a.values[0]);
             double p = 0;
             int s = 0;
             model.GetPosition(CPlatformModel::kRotatorName, &p, &s);
             c.m_out << plat::Format("%s %.3f deg, status %d\n", CPlatformModel::kRotatorName, p, s);
             return HostEnd::Done;
         }},
        {"chamber", "host chamber [CODE]",
         "show or set the chamber (1 purged and sealed, 2 vented and\nsealed, 3 sealed, 4 pumping, 5 venting)", true, 1,
         [](CConsole& c, W a) {
             CPlatformModel& model = c.m_host.Model();
             HostEnd end = HostEnd::Done;
             // The 0 only fills the optional when no code is given; the test below then stops at
             // its first part and SetChamber is not called. With a code, the empty optional is
             // tested before it is dereferenced.
             const std::optional<int> codeArg = a.values.empty() ? 0 : IntArgument(a.values[0]);
             if (!a.values.empty() && (!codeArg || model.SetChamber(*codeArg) != 0)) {
                 c.m_out << "error: chamber codes are 1 to 5\n";
                 end = HostEnd::Failed;
             }
             // The present state is printed after a refused code too, while the line still ends as
             // Failed.
             int code = 0;
             model.GetChamber(&code);
             c.m_out << plat::Format("chamber %d (%s)\n", code, CPlatformModel::ChamberText(code));
             return end;
         }},
        {"pressure", "host pressure", "show the pressure", true, 0,
         [](CConsole& c, W) {
             double p = 0;
             int s = 0;
             c.m_host.Model().GetPressure(&p, &s);
             c.m_out << plat::Format("pressure %g torr, status %d\n", p, s);
             return HostEnd::Done;
         }},
        {"errors", "host errors", "the host's error log (LogError)", true, 0,
         [](CConsole& c, W) {
             std::vector<stHOST_ERROR> errors = c.m_host.Errors();
             if (errors.empty()) c.m_out << "no errors\n";
             for (size_t i = 0; i < errors.size(); ++i)
                 c.m_out << plat::Format("%zu level %d ", i + 1, errors[i].level) << Cp1252ToUtf8(errors[i].source)
                         << ": " << Cp1252ToUtf8(errors[i].message) << plat::Format(" (%d)\n", errors[i].value);
             return HostEnd::Done;
         }},
        {"holdoff", "host holdoff [1|-1]", "show or set the hold-off", true, 1,
         [](CConsole& c, W a) {
             if (!a.values.empty()) {
                 // Any other number changes nothing, and the command then only shows the state.
                 if (a.values[0] == 1)
                     c.m_host.HoldHoldoff();
                 else if (a.values[0] == -1)
                     c.m_host.ReleaseHoldoff();
             }
             int state = c.m_host.HoldoffState();
             c.m_out << plat::Format("hold-off %d (%s), %llu releases\n", state, HoldoffText(state),
                                     static_cast<unsigned long long>(c.m_host.HoldoffReleases()));
             return HostEnd::Done;
         }},
        {"waitholdoff", "host waitholdoff [SECONDS]", "wait until the option releases the hold-off (default 3600)",
         true, 1,
         [](CConsole& c, W a) {
             int index = -1;
             plat::WaitResult w =
                 plat::WaitForAny({&c.m_interrupt, &c.m_host.HoldoffReleased()},
                                  std::min(WaitMs(a.values.empty() ? 3600.0 : a.values[0]), c.m_waitBound_ms), &index);
             if (w == plat::WaitResult::Failed) {
                 c.m_out << "error: the wait failed\n";
                 return HostEnd::Failed;
             }
             // The time ran out. The limit was the smaller of SECONDS, or 3600 without it, and the
             // console's wait bound, so a large SECONDS cannot outlast the bound.
             if (w != plat::WaitResult::Signalled) {
                 c.m_out << "still held\n";
                 return HostEnd::TimedOut;
             }
             // Both events may be set when the wait returns. Testing the interrupt itself, rather
             // than the index, gives it precedence over a release.
             if (c.m_interrupt.IsSet()) {
                 c.m_out << "interrupted\n";
                 return HostEnd::Interrupted;
             }
             c.m_out << "released\n";
             return HostEnd::Done;
         }},
        {"wait", "host wait SECONDS", "let clock time pass", true, 1,
         [](CConsole& c, W a) {
             const uint32_t asked = WaitMs(a.values.empty() ? 0.0 : a.values[0]);
             // With a bound of 60 s, a request for 90 s waits 60 s and ends as TimedOut. A request
             // for exactly 60 s is not cut and ends as Done.
             const bool cut = asked > c.m_waitBound_ms;
             // Running out is the normal end of this wait; a signal means the interrupt came.
             plat::WaitResult w = c.m_interrupt.Wait(cut ? c.m_waitBound_ms : asked);
             if (w == plat::WaitResult::Failed) {
                 c.m_out << "error: the wait failed\n";
                 return HostEnd::Failed;
             }
             if (w == plat::WaitResult::Signalled) {
                 c.m_out << "interrupted\n";
                 return HostEnd::Interrupted;
             }
             if (cut) {
                 c.m_out << plat::Format("waited %s, the longest a line may take (--line-timeout)\n",
                                         Seconds(c.m_waitBound_ms).c_str());
                 return HostEnd::TimedOut;
             }
             c.m_out << "waited\n";
             return HostEnd::Done;
         }},
        {"waitfield", "host waitfield [SECONDS]",
         "wait until the field is stable at its set point (at most\nSECONDS; default: the ramp's time and 600 s more)",
         true, 1, [](CConsole& c, W a) { return c.WaitUntilStable(true, a); }},
        {"waittemperature", "host waittemperature [SECONDS]",
         "wait until the temperature is stable at its set point (as\nwaitfield)", true, 1,
         [](CConsole& c, W a) { return c.WaitUntilStable(false, a); }},
        {"calls", "host calls [N] | host calls clear", "the host calls the option made (the last N)", false, 1,
         [](CConsole& c, W a) {
             if (a.words.size() > 1 && plat::EqualsNoCase(a.words[1], "clear")) {
                 c.m_host.ClearCalls();
                 c.m_out << "calls cleared\n";
                 return HostEnd::Done;
             }
             // This command's entry does not demand numbers, so that "clear" can pass
             // HostArguments. A word that is no number has arrived in values as 0.0, so the word
             // itself has to be parsed again here to refuse it.
             if (a.words.size() > 1 && !ParseFiniteNumber(a.words[1])) {
                 c.m_out << "error: not a number: " << a.words[1] << "; expected host calls [N] | host calls clear\n";
                 return HostEnd::Failed;
             }
             std::vector<stHOST_CALL> calls = c.m_host.Calls();
             size_t from = 0;
             // With 10 calls kept, N = 3 starts at index 7 and N = 0 prints none. A negative N, or
             // one of 10 and more, leaves the start at 0 and shows them all; the comparison is
             // made in double, before the cast.
             if (!a.values.empty() && a.values[0] >= 0 && a.values[0] < static_cast<double>(calls.size()))
                 from = calls.size() - static_cast<size_t>(a.values[0]);
             // The host's count can exceed the number of calls it still holds. With a count of
             // 1200 and 1000 calls held, 200 are dropped and the first one shown is number 201.
             uint64_t dropped = c.m_host.CallCount() - calls.size();
             for (size_t i = from; i < calls.size(); ++i)
                 c.m_out << plat::Format("%llu ", static_cast<unsigned long long>(dropped + i + 1))
                         << Cp1252ToUtf8(calls[i].Describe()) << "\n";
             if (calls.empty()) c.m_out << "no calls\n";
             return HostEnd::Done;
         }},
        {"kinds", "host kinds | host menus | host graphs", "registered measurements, menu items, plot requests", true,
         0,
         [](CConsole& c, W) {
             for (const stMEASUREMENT_KIND& k : c.m_host.Kinds())
                 c.m_out << plat::Format("%d ", k.id) << k.mnemonic << " " << Quoted(k.group)
                         << plat::Format(" kind %d prototype %d\n", k.kind, k.prototype);
             if (c.m_host.Kinds().empty()) c.m_out << "no measurements registered\n";
             return HostEnd::Done;
         }},
        {"menus", nullptr, nullptr, true, 0,
         [](CConsole& c, W) {
             for (const stMENU_ITEM& m : c.m_host.Menus())
                 c.m_out << plat::Format("%d ", m.id) << Quoted(m.path) << (m.enabled ? " enabled\n" : " disabled\n");
             if (c.m_host.Menus().empty()) c.m_out << "no menu items\n";
             return HostEnd::Done;
         }},
        {"graphs", nullptr, nullptr, true, 0,
         [](CConsole& c, W) {
             for (const std::string& g : c.m_host.GraphRequests()) c.m_out << Cp1252ToUtf8(g) << "\n";
             if (c.m_host.GraphRequests().empty()) c.m_out << "no plots requested\n";
             return HostEnd::Done;
         }},
    };
    return commands;
}

// The name is matched without regard to case. The pointer refers into the static table, which does
// not change after it is built, so it stays valid; null means that no such command exists.
const CConsole::stHOST_COMMAND* CConsole::FindHostCommand(const std::string& name) {
    const std::vector<stHOST_COMMAND>& commands = HostCommands();
    auto found = std::find_if(commands.begin(), commands.end(),
                              [&](const stHOST_COMMAND& c) { return plat::EqualsNoCase(name, c.name); });
    return found == commands.end() ? nullptr : &*found;
}

// Looks up the command and checks its arguments without running anything, so HostCommand and
// CheckHostLine apply the same rules and give the same messages. The first word is the command
// name, without the leading "host". On failure command may already be set, but only a true result
// means that it can be run.
bool CConsole::HostArguments(const std::vector<std::string>& words, const stHOST_COMMAND** command, stHOST_WORDS* args,
                             std::string* error) {
    // A bare "host" is taken as "host status".
    std::string what = words.empty() ? "status" : plat::ToLower(words[0]);
    *command = FindHostCommand(what);
    // The usage line the command is listed under in the help.
    std::string expected;
    if (*command) {
        // Stepping back is valid because the entries lie next to each other in the vector: from
        // graphs the loop passes menus and stops at kinds.
        const stHOST_COMMAND* listed = *command;
        while (!listed->usage) --listed;
        expected = std::string("; expected ") + listed->usage;
    }
    // The arguments are checked first: "host frobnicate x" has always answered with the number.
    *args = stHOST_WORDS{words, {}};
    for (size_t i = 1; i < words.size(); ++i) {
        std::optional<double> v = ParseFiniteNumber(words[i]);
        if (!v && (!*command || (*command)->numbers)) {
            *error = "not a number: " + words[i] + expected;
            return false;
        }
        // A word that is no number still takes a place, as 0.0, so that values[i - 1] always
        // belongs to words[i].
        args->values.push_back(v.value_or(0.0));
    }
    if (!*command) {
        *error = "unknown host command " + what + "; expected one of";
        for (const stHOST_COMMAND& c : HostCommands()) *error += std::string(" ") + c.name;
        return false;
    }
    // The list includes the command name, hence the 1: "field 100 5 7" has four words where three
    // are allowed.
    if (words.size() > 1 + (*command)->maxArgs) {
        *error = plat::Format("too many arguments for host %s", (*command)->name) + expected;
        return false;
    }
    return true;
}

HostEnd CConsole::HostCommand(const std::vector<std::string>& words) {
    const stHOST_COMMAND* command = nullptr;
    stHOST_WORDS args;
    std::string error;
    if (!HostArguments(words, &command, &args, &error)) {
        m_out << "error: " << error << "\n";
        return HostEnd::Failed;
    }
    // A true result from HostArguments guarantees that command points to an entry.
    return command->run(*this, args);
}

// The first word has to be exactly "host" in any letter case; a method name that merely begins
// with these letters is not a host line.
bool CConsole::IsHostLine(const std::string& text) {
    std::vector<std::string> words = Words(text);
    return !words.empty() && plat::EqualsNoCase(words[0], "host");
}

// An empty answer means that the line can be run. Only the command name, the number format and the
// argument count are checked; limits that a command tests itself, such as the chamber codes, show
// up when the line runs.
std::string CConsole::CheckHostLine(const std::string& text) {
    std::vector<std::string> words = Words(text);
    if (words.empty() || !plat::EqualsNoCase(words[0], "host")) return "not a host line";
    const stHOST_COMMAND* command = nullptr;
    stHOST_WORDS args;
    std::string error;
    HostArguments({words.begin() + 1, words.end()}, &command, &args, &error);
    return error;
}

HostEnd CConsole::RunHostLine(const std::string& text) {
    std::vector<std::string> words = Words(text);
    if (words.empty() || !plat::EqualsNoCase(words[0], "host")) {
        m_out << "error: not a host line: " << text << "\n";
        return HostEnd::Failed;
    }
    // The leading "host" is dropped here, since HostCommand expects the command name first.
    HostEnd end = HostCommand({words.begin() + 1, words.end()});
    m_out.flush();
    return end;
}

// Runs one host line on a console of its own that writes into a string, so the caller gets the
// output as text and not on a shared stream. The bound is set before the line runs because the
// waiting commands read it when they start.
HostEnd RunSequenceHostLine(plat::DispatchCaller& option, CLaboraHost& host, plat::Event& interrupt,
                            const std::string& text, std::string* said, uint32_t bound_ms) {
    std::ostringstream out;
    CConsole console(option, host, interrupt, out);
    console.SetWaitBound(bound_ms);
    HostEnd end = console.RunHostLine(text);
    std::istringstream lines(out.str());
    said->clear();
    // Each line is indented by two blanks and closed with a line break, also when the last one had
    // none. Without any output, said stays empty.
    for (std::string line; std::getline(lines, line);) *said += "  " + line + "\n";
    return end;
}

// Waits for the field, or for the temperature when field is false, by reading, testing and
// sleeping in turn. The loop ends when the value is stable, the bound is reached, the interrupt
// comes or a wait fails, and each of these has its own HostEnd.
HostEnd CConsole::WaitUntilStable(bool field, const stHOST_WORDS& args) {
    CPlatformModel& model = m_host.Model();
    // The value and set point as the console shows them; true when the platform reports it stable.
    auto read = [&](std::string* shown, std::string* setpoint) {
        double value = 0, sp = 0, rate = 0;
        int status = 0, approach = 0;
        if (field) {
            model.GetField(&value, &status);
            *shown = plat::Format("field %.1f Oe", value);
            *setpoint = plat::Format("%.1f Oe", model.FieldSetpoint());
        } else {
            model.GetTemperature(&value, &status);
            model.GetTemperatureSetpoints(&sp, &rate, &approach);
            *shown = plat::Format("temperature %.3f K", value);
            *setpoint = plat::Format("%.3f K", sp);
        }
        return status == CPlatformModel::kStable;
    };
    // Asked again in every pass, because a set point moved during the wait changes the time that
    // is left.
    auto arrival = [&] { return field ? model.FieldArrival_ms() : model.TemperatureArrival_ms(); };
    // The arrival time is widened to 64 bits before the margin is added: 4294900000 + 600000 would
    // wrap in 32 bits and give a very short bound.
    uint64_t bound = args.values.empty() ? uint64_t{arrival()} + kStableMargin_ms : WaitMs(args.values[0]);
    bound = std::min<uint64_t>(bound, m_waitBound_ms);
    uint32_t start = plat::GetTickCount();
    // Time in waits that ran out counts too, so that the bound holds with a clock whose tick
    // counter stands still while a wait runs out.
    uint64_t waited = 0;
    for (;;) {
        std::string shown, setpoint;
        bool stable = read(&shown, &setpoint);
        uint64_t elapsed = std::max<uint64_t>(plat::GetTickCount() - start, waited);
        // Stability is tested before the bound, so a value that is already stable counts as Done
        // even with a bound of 0, and the reading after the last slice still counts.
        if (stable) {
            m_out << shown << ", stable after " << Seconds(elapsed) << "\n";
            return HostEnd::Done;
        }
        if (elapsed >= bound) {
            m_out << shown << ", not yet stable at " << setpoint << " after " << Seconds(elapsed) << "\n";
            return HostEnd::TimedOut;
        }
        // Sleeps until the expected arrival, but at least 100 ms and not past the bound. With
        // 30000 ms left and arrival in 12000 ms the slice is 12000; with arrival 0 and no stable
        // status yet it is 100. The result fits 32 bits because the bound was limited to the
        // console's wait bound.
        uint32_t slice =
            static_cast<uint32_t>(std::min<uint64_t>(bound - elapsed, std::max<uint64_t>(arrival(), kStablePoll_ms)));
        plat::WaitResult w = m_interrupt.Wait(slice);
        if (w == plat::WaitResult::Signalled) {
            // Read again so that the message shows the value at the interrupt and not the one from
            // before the sleep. The stable flag is ignored here: an interrupted wait is reported
            // as interrupted.
            read(&shown, &setpoint);
            m_out << "interrupted: " << shown << ", set point " << setpoint << "\n";
            return HostEnd::Interrupted;
        }
        if (w == plat::WaitResult::Failed) {
            m_out << "error: the wait failed\n";
            return HostEnd::Failed;
        }
        // Neither signalled nor failed, so the whole slice has passed.
        waited += slice;
    }
}
