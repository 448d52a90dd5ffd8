/*
 * Builds and interprets the frames of expedited and segmented SDO transfers. On the client side
 * Start gives the first request; each response then goes through Screen, and what passes is
 * handled by the upload or download, which returns the next frame or an ending step. The server
 * picks its action from the top three bits of the request's command byte and keeps object, phase,
 * toggle and buffer between calls. Both sides share the frame builders, because a download request
 * and an upload response have the same layout apart from the command's top bits.
 */
#include "nodelink/Sdo.h"

#include <algorithm>

namespace nodelink::sdo {

namespace {

// Index low byte first, then the subindex: 0x1018/1 becomes 18 10 01 in bytes 1-3.
void PutMultiplexer(stCAN_FRAME& f, std::uint16_t index, std::uint8_t subindex) {
    f.data[1] = static_cast<std::uint8_t>(index & 0xFF);
    f.data[2] = static_cast<std::uint8_t>(index >> 8);
    f.data[3] = subindex;
}

// Low byte first in bytes 4-7, for abort codes and announced sizes alike: 0x08000000 becomes 00 00
// 00 08.
void PutU32(stCAN_FRAME& f, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) f.data[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Bytes 4-7; bytes a short frame lacks read as 0.
std::uint32_t GetU32(const stCAN_FRAME& f) {
    std::uint32_t v = 0;
    // Each byte is widened before the shift, as a byte of 0x80 or more shifted by 24 would not fit
    // a signed int.
    for (int i = 0; i < 4; ++i)
        if (4 + i < f.length) v |= static_cast<std::uint32_t>(f.data[static_cast<std::size_t>(4 + i)]) << (8 * i);
    return v;
}

// The length test comes first, so a frame too short to hold index and subindex cannot match.
bool SameMultiplexer(const stCAN_FRAME& f, std::uint16_t index, std::uint8_t subindex) {
    return f.length >= 4 && f.data[1] == (index & 0xFF) && f.data[2] == (index >> 8) && f.data[3] == subindex;
}

stCAN_FRAME Frame(std::uint32_t id, std::uint8_t command) {
    stCAN_FRAME f;
    f.id = id;
    f.length = 8;
    f.data[0] = command;
    return f;
}

// The toggle is bit 4 (0x10) of the command, in requests and responses alike.
bool ToggleMatches(std::uint8_t command, bool toggle) { return ((command >> 4) & 1) == (toggle ? 1 : 0); }

// The data bytes a segment carries.
std::size_t SegmentLength(std::uint8_t command) { return 7u - ((command >> 1) & 7u); }

// A value goes in the initiate frame itself when it fits there.
bool Expedited(std::size_t size) { return size != 0 && size <= 4; }

// The initiate frame that carries `data` or, when it does not fit, announces its size; `specifier`
// is the command's top bits (0x20 a download request, 0x40 an upload response).
stCAN_FRAME InitiateFrame(std::uint32_t id, std::uint8_t specifier, std::uint16_t index, std::uint8_t subindex,
                          const std::vector<std::uint8_t>& data) {
    stCAN_FRAME f;
    if (Expedited(data.size())) {
        // Bits 2-3 count the unused data bytes. Two bytes of data give 2 << 2 | 0x03 = 0x0B, so a
        // download request starts with 0x2B and an upload response with 0x4B.
        f = Frame(id, static_cast<std::uint8_t>(specifier | 0x03 | ((4 - data.size()) << 2)));
        std::copy(data.begin(), data.end(), f.data.begin() + 4);
    } else {
        // Ten bytes of data in a download give command 0x21 and 0A 00 00 00 in bytes 4-7. Empty
        // data comes here too and announces size 0.
        f = Frame(id, static_cast<std::uint8_t>(specifier | 0x01));
        PutU32(f, static_cast<std::uint32_t>(data.size()));
    }
    PutMultiplexer(f, index, subindex);
    return f;
}

// The segment of `data` from `offset`, which moves past it; `last` tells whether it ends the data.
stCAN_FRAME SegmentFrame(std::uint32_t id, bool toggle, const std::vector<std::uint8_t>& data, std::size_t& offset,
                         bool& last) {
    // Ten bytes go out as 7 with command 0x00, then 3 with 0x19: toggle 0x10, four unused bytes in
    // bits 1-3, and the last bit. Empty data gives one segment without data, command 0x0F.
    const std::size_t chunk = std::min<std::size_t>(7, data.size() - offset);
    last = offset + chunk == data.size();
    stCAN_FRAME f = Frame(id, static_cast<std::uint8_t>((toggle ? 0x10 : 0) | ((7 - chunk) << 1) | (last ? 1 : 0)));
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(offset), chunk, f.data.begin() + 1);
    offset += chunk;
    return f;
}

}  // namespace

// The caller's cobId sets the direction: kRequestBase + node for the client's abort, kResponseBase
// + node for the server's.
stCAN_FRAME AbortFrame(std::uint32_t cobId, std::uint16_t index, std::uint8_t subindex, std::uint32_t code) {
    stCAN_FRAME f = Frame(cobId, 0x80);
    PutMultiplexer(f, index, subindex);
    PutU32(f, code);
    return f;
}

// ---- both client transfers ----

stSTEP CClientTransfer::Fail(Step kind, std::uint32_t code) {
    // Once the phase is Over, Screen fails whatever response still arrives, so an ended transfer
    // cannot go on.
    m_phase = Phase::Over;
    return {kind, AbortFrame(kRequestBase + m_node, m_index, m_subindex, code), code};
}

stSTEP CClientTransfer::Finish() {
    m_phase = Phase::Over;
    return {Step::Done, {}, 0};
}

// An empty result means the transfer's own handling may go on. In the initiate phase it also
// guarantees at least 4 bytes, through SameMultiplexer, and CUpload::OnResponse relies on that
// when it subtracts 4 from the length.
std::optional<stSTEP> CClientTransfer::Screen(const stCAN_FRAME& r, int initiateScs, int segmentScs) {
    if (m_phase == Phase::Over || r.length < 1) return Fail(Step::Failed, kAbortCommand);
    const std::uint8_t cmd = r.data[0];
    const int scs = cmd >> 5;
    // Tested before the phase, because a server may abort at either stage. Its abort is not
    // answered with another one, so the step carries no frame to send.
    if (scs == 4) {
        if (!SameMultiplexer(r, m_index, m_subindex)) return Fail(Step::Failed, kAbortGeneral);
        m_phase = Phase::Over;
        return stSTEP{Step::RemoteAbort, {}, GetU32(r)};
    }
    if (m_phase == Phase::Initiate) {
        if (scs != initiateScs) return Fail(Step::Failed, kAbortCommand);
        if (!SameMultiplexer(r, m_index, m_subindex)) return Fail(Step::Failed, kAbortGeneral);
        return std::nullopt;
    }
    // Segment responses carry no index or subindex, so command and toggle are all there is to
    // match.
    if (scs != segmentScs) return Fail(Step::Failed, kAbortCommand);
    if (!ToggleMatches(cmd, m_toggle)) return Fail(Step::Failed, kAbortToggle);
    return std::nullopt;
}

// ---- upload ----

CUpload::CUpload(std::uint8_t node, std::uint16_t index, std::uint8_t subindex)
    : CClientTransfer(node, index, subindex) {}

// The phase decides whether the object is named, so it must be set before this call: OnResponse
// moves to Segments first, then asks for 0x60.
stCAN_FRAME CUpload::Request(std::uint8_t command) const {
    stCAN_FRAME f = Frame(kRequestBase + m_node, command);
    if (m_phase == Phase::Initiate) PutMultiplexer(f, m_index, m_subindex);
    return f;
}

stCAN_FRAME CUpload::Start() {
    m_phase = Phase::Initiate;
    m_data.clear();
    m_toggle = false;
    return Request(0x40);
}

stSTEP CUpload::OnResponse(const stCAN_FRAME& r) {
    // An upload expects command 2 in answer to the initiate request and 0 for each segment.
    if (std::optional<stSTEP> end = Screen(r, 2, 0)) return *end;
    const std::uint8_t cmd = r.data[0];
    if (m_phase == Phase::Initiate) {
        const bool expedited = (cmd & 0x02) != 0;
        const bool sized = (cmd & 0x01) != 0;
        if (expedited) {
            // With a size, 0x4B means 4 - 2 = 2 bytes. Without one, the bytes present after the
            // subindex are taken, at most 4.
            const std::size_t size = sized ? 4u - ((cmd >> 2) & 3u) : std::min<std::size_t>(4, r.length - 4u);
            if (r.length < 4 + size) return Fail(Step::Failed, kAbortLength);
            m_data.assign(r.data.begin() + 4, r.data.begin() + 4 + static_cast<std::ptrdiff_t>(size));
            return Finish();
        }
        if (sized) {
            if (r.length < 8) return Fail(Step::Failed, kAbortLength);
            m_size = GetU32(r);
            m_sizeKnown = true;
            // An announced size over the limit ends the transfer before a segment is requested.
            // Without an announced size, the check after each segment does this work.
            if (m_size > kMaxValue) return Fail(Step::TooLong, kAbortOutOfMemory);
        }
        m_phase = Phase::Segments;
        m_toggle = false;
        return {Step::Send, Request(0x60), 0};
    }
    // Segments.
    const std::size_t length = SegmentLength(cmd);
    // The command may claim more bytes than the frame holds, so this must come before the copy.
    if (r.length < 1 + length) return Fail(Step::Failed, kAbortLength);
    m_data.insert(m_data.end(), r.data.begin() + 1, r.data.begin() + 1 + static_cast<std::ptrdiff_t>(length));
    if (m_data.size() > kMaxValue) return Fail(Step::TooLong, kAbortOutOfMemory);
    // Catches an overrun at once instead of waiting for the last segment; the exact match is
    // tested there.
    if (m_sizeKnown && m_data.size() > m_size) return Fail(Step::Failed, kAbortLength);
    if (cmd & 0x01) {
        if (m_sizeKnown && m_data.size() != m_size) return Fail(Step::Failed, kAbortLength);
        return Finish();
    }
    // Requests alternate between 0x60 and 0x70, and the response must echo the toggle just asked
    // for.
    m_toggle = !m_toggle;
    return {Step::Send, Request(static_cast<std::uint8_t>(0x60 | (m_toggle ? 0x10 : 0))), 0};
}

// ---- download ----

CDownload::CDownload(std::uint8_t node, std::uint16_t index, std::uint8_t subindex, std::span<const std::uint8_t> data)
    : CClientTransfer(node, index, subindex), m_data(data.begin(), data.end()) {}

// Goes back to the first byte. The data is the copy made at construction, so the caller's buffer
// need not outlive it.
stCAN_FRAME CDownload::Start() {
    m_phase = Phase::Initiate;
    m_sent = 0;
    m_toggle = false;
    m_lastSent = false;
    return InitiateFrame(kRequestBase + m_node, 0x20, m_index, m_subindex, m_data);
}

// Advances m_sent and sets m_lastSent, so it must run once per segment, after the toggle for that
// segment is set.
stCAN_FRAME CDownload::NextSegment() {
    return SegmentFrame(kRequestBase + m_node, m_toggle, m_data, m_sent, m_lastSent);
}

stSTEP CDownload::OnResponse(const stCAN_FRAME& r) {
    if (std::optional<stSTEP> end = Screen(r, 3, 1)) return *end;
    if (m_phase == Phase::Initiate) {
        // The initiate frame already carried the whole value, so its confirmation ends the
        // transfer. Empty data is not expedited and still needs its one segment.
        if (Expedited(m_data.size())) return Finish();
        m_phase = Phase::Segments;
        return {Step::Send, NextSegment(), 0};
    }
    // This response confirms the last segment. Asking for another would send an extra empty one.
    if (m_lastSent) return Finish();
    m_toggle = !m_toggle;
    return {Step::Send, NextSegment(), 0};
}

// ---- server ----

stCAN_FRAME CServer::Abort(std::uint32_t code) {
    // Going idle makes the server refuse further segments until a new initiate request. The frame
    // names the object stored by the latest initiate.
    m_phase = Phase::Idle;
    return AbortFrame(kResponseBase + m_node, m_index, m_subindex, code);
}

bool CServer::OnRequest(const stCAN_FRAME& q, stCAN_FRAME& response) {
    // The server's own limit for segmented writes, separate from the client's kMaxValue.
    constexpr std::size_t kMaxDownload = 4096;
    if (q.length < 1) return false;
    const std::uint8_t cmd = q.data[0];
    const int ccs = cmd >> 5;
    if (ccs == 4) {  // the client gave up
        m_phase = Phase::Idle;
        return false;
    }
    const std::uint32_t id = kResponseBase + m_node;
    if (ccs == 1 || ccs == 2) {  // initiate: a new transfer replaces any unfinished one
        if (q.length < 4) {
            response = Abort(kAbortCommand);
            return true;
        }
        m_index = static_cast<std::uint16_t>(q.data[1] | (q.data[2] << 8));
        m_subindex = q.data[3];
        m_toggle = false;
        m_offset = 0;
        m_buffer.clear();
    }
    switch (ccs) {
        case 2: {  // upload initiate
            // The value is read once and the segments are cut from the buffer, so a change to the
            // object during the transfer does not mix into it.
            const std::uint32_t code = m_objects.Read(m_index, m_subindex, m_buffer);
            if (code != 0) {
                response = Abort(code);
                return true;
            }
            response = InitiateFrame(id, 0x40, m_index, m_subindex, m_buffer);
            // An expedited answer is complete. Anything else, an empty value included, waits for
            // segment requests.
            m_phase = Expedited(m_buffer.size()) ? Phase::Idle : Phase::Uploading;
            return true;
        }
        case 3: {  // upload segment
            if (m_phase != Phase::Uploading) {
                response = Abort(kAbortCommand);
                return true;
            }
            if (!ToggleMatches(cmd, m_toggle)) {
                response = Abort(kAbortToggle);
                return true;
            }
            bool last = false;
            // The response carries the request's toggle; it flips afterwards, ready for the next
            // request.
            response = SegmentFrame(id, m_toggle, m_buffer, m_offset, last);
            m_toggle = !m_toggle;
            if (last) m_phase = Phase::Idle;
            return true;
        }
        case 1: {  // download initiate
            const bool expedited = (cmd & 0x02) != 0;
            const bool sized = (cmd & 0x01) != 0;
            if (expedited) {
                const std::size_t size = sized ? 4u - ((cmd >> 2) & 3u) : 4u;
                if (q.length < 4 + size) {
                    response = Abort(kAbortLength);
                    return true;
                }
                // Written before the confirmation is built, so a refusal by the object reaches the
                // client as an abort instead.
                const std::uint32_t code =
                    m_objects.Write(m_index, m_subindex, std::span<const std::uint8_t>(q.data.data() + 4, size));
                if (code != 0) {
                    response = Abort(code);
                    return true;
                }
                m_phase = Phase::Idle;
            } else {
                // Kept for the check at the last segment. When no size is announced, the limit is
                // enforced segment by segment.
                m_sizeKnown = sized;
                m_size = sized ? GetU32(q) : 0;
                if (sized && m_size > kMaxDownload) {
                    response = Abort(kAbortOutOfMemory);
                    return true;
                }
                m_phase = Phase::Downloading;
            }
            response = Frame(id, 0x60);
            PutMultiplexer(response, m_index, m_subindex);
            return true;
        }
        case 0: {  // download segment
            if (m_phase != Phase::Downloading) {
                response = Abort(kAbortCommand);
                return true;
            }
            if (!ToggleMatches(cmd, m_toggle)) {
                response = Abort(kAbortToggle);
                return true;
            }
            // Bits 1-3 count unused bytes: command 0x05 has 2 unused, so it carries 5 bytes and is
            // the last segment.
            const std::size_t length = SegmentLength(cmd);
            if (q.length < 1 + length || m_buffer.size() + length > kMaxDownload) {
                response = Abort(q.length < 1 + length ? kAbortLength : kAbortOutOfMemory);
                return true;
            }
            m_buffer.insert(m_buffer.end(), q.data.begin() + 1,
                            q.data.begin() + 1 + static_cast<std::ptrdiff_t>(length));
            // Prepared with the toggle just received, before it flips: 0x20, then 0x30. A wrong
            // total size or an error from Write replaces it with an abort below.
            response = Frame(id, static_cast<std::uint8_t>(0x20 | (m_toggle ? 0x10 : 0)));
            m_toggle = !m_toggle;
            if (cmd & 0x01) {
                if (m_sizeKnown && m_buffer.size() != m_size) {
                    response = Abort(kAbortLength);
                    return true;
                }
                // The object is written after the last segment with the whole value, so it does
                // not see a partial one.
                const std::uint32_t code = m_objects.Write(m_index, m_subindex, m_buffer);
                if (code != 0) response = Abort(code);
                m_phase = Phase::Idle;
            }
            return true;
        }
        // Block transfers (commands 5 and 6) end up here, and the abort also ends a transfer in
        // progress.
        default: response = Abort(kAbortCommand); return true;
    }
}

}  // namespace nodelink::sdo
