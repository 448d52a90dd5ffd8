/*
 * Runs the readers of outside text and messages on arbitrary bytes: sequence and console lines,
 * CAN text, SDO responses, sample models, the settings and registry files, and exports. Input that
 * a reader refuses is a normal outcome, and several entries then check that a reason came with it.
 * Accepted input is mostly checked by a round trip, in which the result is written out, read again
 * and compared, or by limits on sizes and counts. The settings and registry readers work on real
 * files, so their entries put the bytes into a temporary folder that is removed when the call
 * ends.
 */
#include "tests/fuzz/FuzzInputEntries.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/Settings.h"
#include "emulators/rbm/SampleModel.h"
#include "host/Console.h"
#include "host/ConsoleParser.h"
#include "host/Export.h"
#include "host/SequenceFile.h"
#include "nodelink/CanText.h"
#include "nodelink/Sdo.h"
#include "platform/Profile.h"
#include "platform/Registry.h"
#include "seqcmd/CSeqCmdMobiltyMeas.h"
#include "seqcmd/CSeqCmdResistMeas.h"
#include "seqcmd/SeqCmdContext.h"
#include "tests/fuzz/FuzzCheck.h"

namespace datafile::fuzz {

namespace {

// The explicit size keeps zero bytes inside the text instead of ending it at the first one.
std::string Text(const std::uint8_t* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// A folder of its own for each input, removed with everything the reader left in it.
class InputFolder {
public:
    InputFolder() {
        // The process id keeps parallel fuzz processes apart, and the atomic counter does the same
        // for inputs and threads within one process.
        static std::atomic<unsigned long> counter{0};
        m_path = std::filesystem::temp_directory_path() /
                 ("resistra-fuzz-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(m_path);
    }
    InputFolder(const InputFolder&) = delete;
    InputFolder& operator=(const InputFolder&) = delete;
    ~InputFolder() {
        // The overload with an error code does not throw on a failed removal; an exception leaving
        // a destructor would end the process.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    std::string Write(const std::string& name, const std::string& bytes) const {
        const std::string path = (m_path / name).string();
        // The stream is a temporary, closed at the end of this statement, so the bytes are in the
        // file before the path is handed out.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string Path(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

bool Finite(double v) { return std::isfinite(v); }

// A classic CAN frame carries at most 8 data bytes, and the largest id depends on whether the
// frame is extended.
void CheckFrameBounds(const nodelink::stCAN_FRAME& f) {
    FUZZ_CHECK(f.length <= 8);
    FUZZ_CHECK(f.id <= (f.extended ? nodelink::kMaxExtendedId : nodelink::kMaxStandardId));
}

}  // namespace

int FuzzMeasureLine(const std::uint8_t* data, std::size_t size) {
    const std::string text = Text(data, size);
    CSeqCmdContext context;

    // The same text goes through both values of the flag, since a line that one refuses may be
    // accepted by the other.
    for (int hall = 0; hall <= 1; ++hall) {
        CSeqCmdResistMeas cmd(context, hall);
        if (cmd.ParseCommandString(text) != 0) continue;
        // What the file line holds loads again, and settles on the same line.
        const std::string fileLine = cmd.GetFileString();
        CSeqCmdResistMeas again(context, hall);
        // The first line only has to load, because loading may still change how it is written.
        // From the second line on the text must stand still, so the lines of again and third are
        // compared and cmd's own line is not.
        FUZZ_CHECK(again.ParseCommandString(fileLine) == 0);
        CSeqCmdResistMeas third(context, hall);
        FUZZ_CHECK(third.ParseCommandString(again.GetFileString()) == 0);
        FUZZ_CHECK(third.GetFileString() == again.GetFileString());
        FUZZ_CHECK(!cmd.GetEditorString().empty());
    }

    CSeqCmdMobiltyMeas mobility(context);
    if (mobility.ParseCommandString(text) == 0) {
        const stMOBILITY_PARAMS& p = mobility.Params();
        const std::string fileLine = mobility.GetFileString();
        FUZZ_CHECK(fileLine.size() <= 511);
        CSeqCmdMobiltyMeas again(context);
        FUZZ_CHECK(again.ParseCommandString(fileLine) == 0);
        (void)mobility.GetEditorString();
        // Parsing and bounds are separate steps: a line can parse and still be out of bounds. The
        // limits below, and the building of the field list, therefore apply only when no reason
        // comes back.
        const std::string why = CSeqCmdMobiltyMeas::CheckBounds(p);
        if (why.empty()) {
            // A line within the bounds has a bounded study.
            FUZZ_CHECK(p.res_readings >= 0 && p.hall_readings >= 0);
            FUZZ_CHECK(p.field_points <= CSeqCmdMobiltyMeas::kMaxFieldPoints);
            const std::vector<double> fields = CSeqCmdMobiltyMeas::FieldList(p);
            FUZZ_CHECK(!fields.empty());
            // A study with field_points of 0 still has one field, so the limit is at least 1.
            FUZZ_CHECK(fields.size() <= static_cast<std::size_t>(std::max(1, p.field_points)));
            // Only channels selected in the mask are held to the step limit: a mask of 5 checks
            // channels 0 and 2 and skips 1.
            for (int c = 0; c < 3; ++c)
                if (p.channel_mask & (1 << c))
                    FUZZ_CHECK(p.iv_steps[static_cast<std::size_t>(c)] <= CSeqCmdMobiltyMeas::kMaxIvSteps);
        }
    }
    return 0;
}

int FuzzHostLine(const std::uint8_t* data, std::size_t size) {
    const std::string bytes = Text(data, size);
    const stSEQ_FILE file = ParseSequenceBytes(bytes);
    int previous = 0;
    for (const stSEQ_LINE& line : file.lines) {
        // Starting from 0, this demands numbers of 1 or more that strictly rise. Gaps are allowed,
        // so skipped lines can keep their place in the count.
        FUZZ_CHECK(line.lineNumber > previous);
        previous = line.lineNumber;
        FUZZ_CHECK(line.text.find('\n') == std::string::npos);
        FUZZ_CHECK(!line.mnemonic.empty() && line.text.rfind(line.mnemonic, 0) == 0);
        // A host line either runs or says why not; any other line is no host line.
        const std::string check = CConsole::CheckHostLine(line.text);
        // Both functions have to agree on what a host line is, down to the exact wording of this
        // answer.
        FUZZ_CHECK(CConsole::IsHostLine(line.text) || check == "not a host line");
        std::string error;
        const std::optional<stCONSOLE_LINE> console = ParseConsoleLine(line.text, &error);
        if (console) FUZZ_CHECK(!console->method.empty());
    }
    // The same text typed at the console, line by line.
    std::size_t from = 0;
    // The test includes from == size, so an empty input and the empty piece after a final line
    // break are tried too. With "a\n" the pieces are "a" and "", after which from is 3 and the
    // loop ends.
    while (from <= bytes.size()) {
        std::size_t end = bytes.find('\n', from);
        if (end == std::string::npos) end = bytes.size();
        const std::string line = bytes.substr(from, end - from);
        std::string error;
        const std::optional<stCONSOLE_LINE> console = ParseConsoleLine(line, &error);
        if (console) FUZZ_CHECK(!console->method.empty());
        // The answer is not looked at; the call only has to return for raw lines that did not pass
        // through the sequence file reader.
        CConsole::CheckHostLine(line);
        from = end + 1;
    }
    return 0;
}

int FuzzCanText(const std::uint8_t* data, std::size_t size) {
    // The first byte sets the size of the pieces the stream arrives in.
    const std::size_t piece = size > 0 ? 1 + data[0] % 64 : 1;
    const std::string stream = size > 0 ? Text(data + 1, size - 1) : std::string();
    nodelink::CMessageSplitter splitter;
    std::size_t messages = 0;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        splitter.Feed(std::string_view(stream).substr(at, piece));
        // One piece can complete several messages, so the splitter is emptied before the next
        // piece goes in.
        while (std::optional<std::string> message = splitter.Next()) {
            ++messages;
            FUZZ_CHECK(message->size() >= 2 && message->front() == '<' && message->back() == '>');
            // The bound holds for a message without its ">".
            FUZZ_CHECK(message->size() <= nodelink::CMessageSplitter::kMaxMessage + 1);

            // The splitter does not tell which side sent a message, so each one is tried as server
            // text here and as a client command further down.
            const nodelink::stSERVER_MESSAGE server = nodelink::ParseServerMessage(*message);
            if (server.kind == nodelink::ServerMessage::Frame) {
                CheckFrameBounds(server.frame);
                // What the daemon would write reads back as the same frame.
                const nodelink::stSERVER_MESSAGE back =
                    nodelink::ParseServerMessage(nodelink::FormatFrame(server.frame, 1, 2));
                FUZZ_CHECK(back.kind == nodelink::ServerMessage::Frame && back.frame == server.frame);
            }
            const nodelink::stCLIENT_COMMAND client = nodelink::ParseClientCommand(*message);
            if (client.kind == nodelink::ClientCommand::Send) {
                CheckFrameBounds(client.frame);
                const nodelink::stCLIENT_COMMAND back =
                    nodelink::ParseClientCommand(nodelink::FormatSend(client.frame));
                FUZZ_CHECK(back.kind == nodelink::ClientCommand::Send && back.frame == client.frame);
            }
        }
    }
    // A message takes at least its two brackets from the stream, so 7 bytes can hold 3 messages at
    // most. More would mean that bytes were used twice.
    FUZZ_CHECK(messages <= stream.size() / 2);
    return 0;
}

int FuzzSdoClient(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    // Node ids run from 1 to 127: a byte of 126 gives 127, and 127 wraps round to 1.
    const std::uint8_t node = static_cast<std::uint8_t>(1 + data[0] % 127);
    const std::uint16_t index = static_cast<std::uint16_t>(data[1] | (data[2] << 8));
    const std::uint8_t subindex = data[3];
    // From here on data and size cover only the bytes after the address. They serve as responses
    // and, later, as the value to download.
    data += 4;
    size -= 4;
    // The responses: a length byte (its low bits), then up to eight data bytes each.
    std::vector<nodelink::stCAN_FRAME> responses;
    for (std::size_t at = 0; at < size;) {
        nodelink::stCAN_FRAME f;
        f.id = nodelink::sdo::kResponseBase + node;
        // The length is the byte modulo 9, so 0 to 8: a byte of 17 gives 8. Up to eight data bytes
        // are taken whatever the length says, so a frame can hold bytes beyond its stated length.
        f.length = static_cast<std::uint8_t>(data[at++] % 9);
        for (std::size_t i = 0; i < 8 && at < size; ++i) f.data[i] = data[at++];
        responses.push_back(f);
    }
    auto checkSent = [&](const nodelink::stCAN_FRAME& f) {
        CheckFrameBounds(f);
        FUZZ_CHECK(f.id == nodelink::sdo::kRequestBase + node);
    };
    // Drives either kind of transfer: sends the first request, then hands over the responses in
    // order for as long as each step asks for another frame. The first step of another kind ends
    // the run. Running out of responses simply leaves the transfer open, which is no error here.
    auto run = [&](auto& transfer, const std::function<void()>& done) {
        checkSent(transfer.Start());
        for (const nodelink::stCAN_FRAME& r : responses) {
            const nodelink::sdo::stSTEP step = transfer.OnResponse(r);
            if (step.kind == nodelink::sdo::Step::Send) {
                checkSent(step.frame);
                continue;
            }
            if (step.kind == nodelink::sdo::Step::Done) done();
            if (step.kind == nodelink::sdo::Step::Failed || step.kind == nodelink::sdo::Step::TooLong) {
                // Our abort goes to the server.
                checkSent(step.frame);
                // The top three bits of an SDO command byte hold the command, and 4 means abort: 4
                // << 5 is 0x80.
                FUZZ_CHECK(step.frame.length == 8 && step.frame.data[0] == 0x80);
            }
            // An abort from the other side may be reported only for a frame that carries one. The
            // length test makes sure the command byte belongs to the frame.
            if (step.kind == nodelink::sdo::Step::RemoteAbort) FUZZ_CHECK(r.length >= 1 && (r.data[0] >> 5) == 4);
            return;
        }
    };
    nodelink::sdo::CUpload upload(node, index, subindex);
    // The value is checked only once the upload reports that it is done.
    run(upload, [&] { FUZZ_CHECK(upload.Data().size() <= nodelink::sdo::kMaxValue); });

    // The download sends up to 64 of the same bytes that also act as responses. With only the four
    // address bytes given, the value is empty.
    const std::vector<std::uint8_t> value(data, data + std::min<std::size_t>(size, 64));
    nodelink::sdo::CDownload download(node, index, subindex, value);
    run(download, [] {});
    return 0;
}

int FuzzSampleModel(const std::uint8_t* data, std::size_t size) {
    rbm::stSAMPLE_MODEL model;
    std::string why;
    const rbm::ModelRead read = rbm::ParseSampleModel(Text(data, size), model, why);
    if (read != rbm::ModelRead::Ok) {
        FUZZ_CHECK(!why.empty());
        return 0;
    }
    for (const rbm::stFILM& film : model.films) {
        FUZZ_CHECK(film.thickness_mm > 0.0 && Finite(film.thickness_mm));
        // The results are thrown away: the point is that each film the parser accepts can be
        // evaluated at both temperatures and for all 16 values of the nibble without a crash.
        for (const double temperature : {1.8, 300.0}) {
            const rbm::stTRUTH truth = rbm::Truth(film, temperature);
            (void)truth;
            const rbm::stFILM_STATE state = rbm::FilmState(film, temperature, 5000.0);
            for (unsigned nibble = 0; nibble < 16; ++nibble) (void)rbm::ConfigurationResistance(state, nibble);
        }
    }
    return 0;
}

int FuzzSettingsFile(const std::uint8_t* data, std::size_t size) {
    InputFolder folder;
    const std::string path = folder.Write("Resistra.ini", Text(data, size));
    // The sections and keys the option reads, with the buffer sizes it passes.
    struct stKEY {
        const char* section;
        const char* key;
        std::size_t maxChars;
    };
    // A limit of 0 marks a key read as a number. It is still read as text below, with a limit of
    // 16.
    constexpr stKEY kKeys[] = {{"CAN", "Simulation", 0},      {"CAN", "Node", 0},          {"CAN", "MemNode", 0},
                               {"DEBUG", "trace", 0},         {"DEBUG", "retro", 0},       {"Datafile", "UOM", 0},
                               {"Measure", "RawDataMode", 0}, {"Debug", "NewFW", 0},       {"Data Map", "File", 999},
                               {"Data Map", "Checked", 999},  {"Switch Box", "Port", 100}, {"Switch Box", "Live", 0}};
    for (const stKEY& k : kKeys) {
        (void)ReadSettingsFileInt(path, k.section, k.key, 7);
        (void)plat::GetPrivateProfileInt(k.section, k.key, -3, path);
        const std::size_t maxChars = k.maxChars ? k.maxChars : 16;
        const std::string value = ReadSettingsFileString(path, k.section, k.key, "default", maxChars);
        // The fallback "default" has 7 characters, so the bound leaves room for it even under a
        // shorter limit. With the limits used here, 16, 100 and 999, it equals the limit itself.
        FUZZ_CHECK(value.size() <= std::max<std::size_t>(maxChars, 7));
        FUZZ_CHECK(value.find('\n') == std::string::npos);
        const std::string raw = plat::GetPrivateProfileString(k.section, k.key, "", maxChars, path);
        FUZZ_CHECK(raw.size() <= maxChars);
        if (std::string(k.key) == "Checked") (void)ParseColumnMask(raw);
    }
    return 0;
}

int FuzzRegistryFile(const std::uint8_t* data, std::size_t size) {
    InputFolder folder;
    const std::string path = folder.Write("registry", Text(data, size));
    // Declared before the store, so it outlives the callback that refers to it.
    std::vector<std::string> reports;
    plat::RegistryStore store(path, [&](const std::string& message) { reports.push_back(message); });

    // Every key and value the store shows, in order.
    std::function<void(const plat::RegistryTree&, const std::string&, std::vector<std::string>&, int)> walk =
        [&](const plat::RegistryTree& tree, const std::string& key, std::vector<std::string>& out, int depth) {
            // Bounds the recursion, so a tree that contains itself ends in a failed check and not
            // in a stack overflow.
            FUZZ_CHECK(depth < 1000);
            for (const auto& [name, value] : tree.Values(key)) out.push_back(key + "|" + name + "=" + value);
            for (const std::string& sub : tree.SubKeys(key)) {
                FUZZ_CHECK(!sub.empty());
                const std::string child = key.empty() ? sub : key + "\\" + sub;
                // A key that is listed must also be found by its full path.
                FUZZ_CHECK(tree.KeyExists(child));
                out.push_back(child);
                walk(tree, child, out, depth + 1);
            }
        };
    std::vector<std::string> before;
    // Taken before Check, which may rewrite the file, so that a repair that loses or reorders
    // something shows up in the comparison.
    walk(store.Snapshot(), "", before, 0);

    const plat::stREGISTRY_CHECK check = store.Check();
    // There is a message exactly when something is wrong.
    FUZZ_CHECK((check.state == plat::RegistryState::Intact) == check.message.empty());
    if (check.state == plat::RegistryState::Unusable) return 0;
    // What parsed is kept, and the file written back parses whole.
    std::vector<std::string> after;
    walk(store.Snapshot(), "", after, 0);
    FUZZ_CHECK(after == before);
    // The first Check has to leave a file in which the second one finds nothing to repair.
    FUZZ_CHECK(store.Check().state == plat::RegistryState::Intact);

    // A change survives the round trip through the file.
    FUZZ_CHECK(store.SetString("Software\\Fuzz", "value", "1,2\"3"));
    FUZZ_CHECK(store.GetString("software\\FUZZ", "VALUE") == std::optional<std::string>("1,2\"3"));
    return 0;
}

}  // namespace datafile::fuzz

namespace datafile::fuzz {

int FuzzExportReader(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const stEXPORT_READ read = ParseExportText(bytes);
    const long lines = static_cast<long>(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
    if (!read.file) {
        // A refusal names a line of the file and says why.
        FUZZ_CHECK(read.errorLine >= 1 && read.errorLine <= lines);
        FUZZ_CHECK(!read.error.empty());
        return 0;
    }
    const stEXPORT_FILE& file = *read.file;
    FUZZ_CHECK(!file.columns.empty());
    for (const stEXPORT_ROW& row : file.rows) {
        FUZZ_CHECK(row.line >= 1 && row.line <= lines);
        // A row may have one field more than there are columns, as a trailing comma produces.
        // Comment rows are exempt.
        FUZZ_CHECK(row.comment || row.fields.size() <= file.columns.size() + 1);
    }
    for (bool si : {false, true}) {
        stEXPORT_OPTIONS options;
        options.si = si;
        options.csv = true;
        // One CSV line per row and the header row: no field breaks a line.
        const std::string csv = FormatExport(file, nullptr, options);
        FUZZ_CHECK(static_cast<std::size_t>(std::count(csv.begin(), csv.end(), '\n')) == file.rows.size() + 1);
        options.csv = false;
        const std::string json = FormatExport(file, nullptr, options);
        // The closing brace is expected one place before the last character. The size test comes
        // first, so size() - 2 cannot wrap round.
        FUZZ_CHECK(json.size() > 2 && json.front() == '{' && json[json.size() - 2] == '}');
    }
    return 0;
}

}  // namespace datafile::fuzz
