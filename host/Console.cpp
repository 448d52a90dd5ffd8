#include "host/Console.h"

#include <cstdlib>
#include <sstream>

#include "host/Cp1252.h"
#include "platform/Strings.h"

using plat::Variant;

namespace {
const char* const kCommandIdMethods[] = {"RunSequenceMeasurement", "AbortMeasurement", "QueryAbort",
                                         "DestroySeqCmd",          "DestroySeqCommand", "ParseCommandString",
                                         "GetEditorString",        "GetFileString",     "GetToolbarString",
                                         "EditSeqCommand",         "GetClassItem",      "InitParms"};

std::string Quoted(const std::string& text) { return plat::QuoteEscaped(Cp1252ToUtf8(text)); }

std::optional<double> Number(const std::string& word) {
    if (word.empty()) return std::nullopt;
    char* end = nullptr;
    double v = std::strtod(word.c_str(), &end);
    if (*end) return std::nullopt;
    return v;
}

const char* HoldoffText(int state) { return state == 1 ? "held" : state == -1 ? "released" : "never set"; }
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
    return plat::Format("error 0x%08X %s", static_cast<unsigned>(hr), what);
}

const char* CConsole::HelpText() {
    return "Each line calls one method of the option:  METHOD ARG ARG ...\n"
           "  texts in double quotes (\\\" \\\\ \\n \\t escapes; typed in UTF-8, passed as Windows-1252),\n"
           "  integers (12, -3, 0x1F), doubles (1.5, 2e3);\n"
           "  in place of a command id (hMeasure) the kind's mnemonic: GetClassItem VDPCO 0 0\n"
           "  $last is the previous result, $N the result of the N-th call (from 1):\n"
           "    GetClassItem VDPCO 0 0\n"
           "    ParseCommandString VDPCO $last \"VDPCO first note\"\n"
           "    GetEditorString VDPCO $1\n"
           "  The answer is one line: = 0, = \"text\", or error 0x80020006 unknown name.\n"
           "  RunSequenceMeasurement holds the host's hold-off first, as a sequence line does.\n"
           "Host commands:\n"
           "  host status                      platform, hold-off, macro state, status line, model\n"
           "  host field [OE [RATE]]           show or set the field (rate in Oe/s)\n"
           "  host temperature [K [RATE [APPROACH]]]   show or set the temperature (rate in K/min)\n"
           "  host position [DEG]              show or set the rotator\n"
           "  host chamber [CODE]              show or set the chamber (1 purged and sealed, 2 vented and\n"
           "                                   sealed, 3 sealed, 4 pumping, 5 venting)\n"
           "  host pressure                    show the pressure\n"
           "  host errors                      the host's error log (LogError)\n"
           "  host holdoff [1|-1]              show or set the hold-off\n"
           "  host waitholdoff [SECONDS]       wait until the option releases the hold-off (default 3600)\n"
           "  host wait SECONDS                let clock time pass\n"
           "  host calls [N] | host calls clear   the host calls the option made (the last N)\n"
           "  host kinds | host menus | host graphs   registered measurements, menu items, plot requests\n"
           "help shows this text; quit or exit (or the end of the input) ends the session with UnInstall.\n";
}

CConsole::CConsole(plat::DispatchCaller& option, CLaboraHost& host, plat::Event& interrupt, std::ostream& out)
    : option_(option), host_(host), interrupt_(interrupt), out_(out) {}

bool CConsole::Execute(const std::string& line) {
    std::string trimmed = plat::Trim(line);
    if (plat::EqualsNoCase(trimmed, "quit") || plat::EqualsNoCase(trimmed, "exit")) return false;
    if (plat::EqualsNoCase(trimmed, "help") || trimmed == "?") {
        out_ << HelpText();
        return true;
    }
    std::istringstream words(trimmed);
    std::string first;
    words >> first;
    if (plat::EqualsNoCase(first, "host")) {
        std::vector<std::string> rest;
        for (std::string w; words >> w;) rest.push_back(w);
        HostCommand(rest);
        out_.flush();
        return true;
    }
    std::string error;
    std::optional<stCONSOLE_LINE> parsed = ParseConsoleLine(line, &error);
    if (!parsed) {
        if (!error.empty()) out_ << "error: " << error << "\n";
        out_.flush();
        return true;
    }
    CallOption(*parsed);
    out_.flush();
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
                        if (results_.empty()) {
                            *error = "no earlier result for $last";
                            return false;
                        }
                        args->push_back(results_.back());
                        break;
                    }
                    std::optional<stCONSOLE_ARG> n = ParseNumber(ref);
                    if (!n || n->kind != stCONSOLE_ARG::Kind::Int || n->i < 1 ||
                        static_cast<size_t>(n->i) > results_.size()) {
                        *error = "no result " + a.text;
                        return false;
                    }
                    args->push_back(results_[static_cast<size_t>(n->i) - 1]);
                    break;
                }
                if (i == 0 && TakesCommandId(line.method)) {
                    std::optional<int> id = host_.FindKind(a.text);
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
        out_ << "error: " << error << "\n";
        return;
    }
    if (plat::EqualsNoCase(line.method, "RunSequenceMeasurement")) host_.HoldHoldoff();
    Variant result;
    plat::HRESULT hr = option_.Call(line.method, std::move(args), &result);
    if (plat::Failed(hr)) {
        out_ << FormatError(hr) << "\n";
        return;
    }
    results_.push_back(result);
    out_ << FormatResult(result) << "\n";
}

void CConsole::HostCommand(const std::vector<std::string>& words) {
    CPlatformModel& model = host_.Model();
    std::string what = words.empty() ? "status" : plat::ToLower(words[0]);
    std::vector<double> values;
    for (size_t i = 1; i < words.size(); ++i) {
        std::optional<double> v = Number(words[i]);
        if (!v && what != "calls") {
            out_ << "error: not a number: " << words[i] << "\n";
            return;
        }
        values.push_back(v.value_or(0.0));
    }
    auto showField = [&] {
        double f = 0;
        int s = 0;
        model.GetField(&f, &s);
        out_ << plat::Format("field %.1f Oe, status %d, set point %.1f Oe\n", f, s, model.FieldSetpoint());
    };
    auto showTemperature = [&] {
        double t = 0, sp = 0, rate = 0;
        int s = 0, approach = 0;
        model.GetTemperature(&t, &s);
        model.GetTemperatureSetpoints(&sp, &rate, &approach);
        out_ << plat::Format("temperature %.3f K, status %d, set point %.3f K at %g K/min, approach %d\n", t, s, sp, rate,
                             approach);
    };
    if (what == "field") {
        if (!values.empty() && model.SetField(values[0], values.size() > 1 ? values[1] : 0.0) != 0)
            out_ << "set point clamped to the magnet limit\n";
        showField();
    } else if (what == "temperature") {
        if (!values.empty() &&
            model.SetTemperature(values[0], values.size() > 1 ? values[1] : 0.0,
                                 values.size() > 2 ? static_cast<int>(values[2]) : 0) != 0)
            out_ << "set point clamped to the cryostat's range\n";
        showTemperature();
    } else if (what == "position") {
        if (!values.empty()) model.SetPosition(values[0]);
        double p = 0;
        int s = 0;
        model.GetPosition(CPlatformModel::kRotatorName, &p, &s);
        out_ << plat::Format("%s %.3f deg, status %d\n", CPlatformModel::kRotatorName, p, s);
    } else if (what == "chamber") {
        if (!values.empty() && model.SetChamber(static_cast<int>(values[0])) != 0)
            out_ << "error: chamber codes are 1 to 5\n";
        int c = 0;
        model.GetChamber(&c);
        out_ << plat::Format("chamber %d (%s)\n", c, CPlatformModel::ChamberText(c));
    } else if (what == "pressure") {
        double p = 0;
        int s = 0;
        model.GetPressure(&p, &s);
        out_ << plat::Format("pressure %g torr, status %d\n", p, s);
    } else if (what == "errors") {
        std::vector<stHOST_ERROR> errors = host_.Errors();
        if (errors.empty()) out_ << "no errors\n";
        for (size_t i = 0; i < errors.size(); ++i)
            out_ << plat::Format("%zu level %d ", i + 1, errors[i].level) << Cp1252ToUtf8(errors[i].source) << ": "
                 << Cp1252ToUtf8(errors[i].message) << plat::Format(" (%d)\n", errors[i].value);
    } else if (what == "holdoff") {
        if (!values.empty()) {
            if (values[0] == 1)
                host_.HoldHoldoff();
            else if (values[0] == -1)
                host_.ReleaseHoldoff();
        }
        int state = host_.HoldoffState();
        out_ << plat::Format("hold-off %d (%s), %llu releases\n", state, HoldoffText(state),
                             static_cast<unsigned long long>(host_.HoldoffReleases()));
    } else if (what == "waitholdoff" || what == "wait") {
        double seconds = values.empty() ? (what == "wait" ? 0.0 : 3600.0) : values[0];
        auto ms = static_cast<uint32_t>(seconds < 0 ? 0 : seconds > 4e6 ? 4e9 : seconds * 1000.0);
        if (what == "wait") {
            out_ << (interrupt_.Wait(ms) == plat::WaitResult::Signalled ? "interrupted\n" : "waited\n");
        } else {
            int index = -1;
            plat::WaitResult w = plat::WaitForAny({&interrupt_, &host_.HoldoffReleased()}, ms, &index);
            out_ << (w != plat::WaitResult::Signalled ? "still held\n" : interrupt_.IsSet() ? "interrupted\n" : "released\n");
        }
    } else if (what == "calls") {
        if (words.size() > 1 && plat::EqualsNoCase(words[1], "clear")) {
            host_.ClearCalls();
            out_ << "calls cleared\n";
            return;
        }
        std::vector<stHOST_CALL> calls = host_.Calls();
        size_t from = 0;
        if (!values.empty() && values[0] >= 0 && values[0] < static_cast<double>(calls.size()))
            from = calls.size() - static_cast<size_t>(values[0]);
        uint64_t dropped = host_.CallCount() - calls.size();
        for (size_t i = from; i < calls.size(); ++i)
            out_ << plat::Format("%llu ", static_cast<unsigned long long>(dropped + i + 1)) << Cp1252ToUtf8(calls[i].Describe())
                 << "\n";
        if (calls.empty()) out_ << "no calls\n";
    } else if (what == "kinds") {
        for (const stMEASUREMENT_KIND& k : host_.Kinds())
            out_ << plat::Format("%d ", k.id) << k.mnemonic << " " << Quoted(k.group)
                 << plat::Format(" kind %d prototype %d\n", k.kind, k.prototype);
        if (host_.Kinds().empty()) out_ << "no measurements registered\n";
    } else if (what == "menus") {
        for (const stMENU_ITEM& m : host_.Menus())
            out_ << plat::Format("%d ", m.id) << Quoted(m.path) << (m.enabled ? " enabled\n" : " disabled\n");
        if (host_.Menus().empty()) out_ << "no menu items\n";
    } else if (what == "graphs") {
        for (const std::string& g : host_.GraphRequests()) out_ << Cp1252ToUtf8(g) << "\n";
        if (host_.GraphRequests().empty()) out_ << "no plots requested\n";
    } else if (what == "status") {
        const stLABORA_PLATFORM& p = host_.Platform();
        int state = host_.HoldoffState();
        out_ << "platform " << p.name << " (" << p.progId << ")\n";
        out_ << plat::Format("macro state %d, hold-off %d (%s), %zu errors, %zu measurements, %zu menu items\n",
                             host_.MacroState(), state, HoldoffText(state), host_.ErrorCount(), host_.Kinds().size(),
                             host_.Menus().size());
        out_ << "status line " << Quoted(host_.StatusText()) << "\n";
        out_ << model.Describe();
    } else {
        out_ << "error: unknown host command " << what << " (see help)\n";
    }
}
