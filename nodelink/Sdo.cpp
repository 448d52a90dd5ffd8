#include "nodelink/Sdo.h"

#include <algorithm>

namespace nodelink::sdo {

namespace {

void PutMultiplexer(stCAN_FRAME& f, std::uint16_t index, std::uint8_t subindex) {
    f.data[1] = static_cast<std::uint8_t>(index & 0xFF);
    f.data[2] = static_cast<std::uint8_t>(index >> 8);
    f.data[3] = subindex;
}

void PutU32(stCAN_FRAME& f, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) f.data[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Bytes 4-7; bytes a short frame lacks read as 0.
std::uint32_t GetU32(const stCAN_FRAME& f) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        if (4 + i < f.length) v |= static_cast<std::uint32_t>(f.data[static_cast<std::size_t>(4 + i)]) << (8 * i);
    return v;
}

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

}  // namespace

stCAN_FRAME AbortFrame(std::uint32_t cobId, std::uint16_t index, std::uint8_t subindex, std::uint32_t code) {
    stCAN_FRAME f = Frame(cobId, 0x80);
    PutMultiplexer(f, index, subindex);
    PutU32(f, code);
    return f;
}

// ---- upload ----

CUpload::CUpload(std::uint8_t node, std::uint16_t index, std::uint8_t subindex)
    : m_node(node), m_index(index), m_subindex(subindex) {}

stCAN_FRAME CUpload::Request(std::uint8_t command) const {
    stCAN_FRAME f = Frame(kRequestBase + m_node, command);
    if (m_phase == ePhase::Initiate) PutMultiplexer(f, m_index, m_subindex);
    return f;
}

stCAN_FRAME CUpload::Start() {
    m_phase = ePhase::Initiate;
    m_data.clear();
    m_toggle = false;
    return Request(0x40);
}

stSTEP CUpload::Fail(eStep kind, std::uint32_t code) {
    m_phase = ePhase::Over;
    return {kind, AbortFrame(kRequestBase + m_node, m_index, m_subindex, code), code};
}

stSTEP CUpload::OnResponse(const stCAN_FRAME& r) {
    if (m_phase == ePhase::Over || r.length < 1) return Fail(eStep::Failed, kAbortCommand);
    const std::uint8_t cmd = r.data[0];
    const int scs = cmd >> 5;
    if (scs == 4) {
        if (!SameMultiplexer(r, m_index, m_subindex)) return Fail(eStep::Failed, kAbortGeneral);
        m_phase = ePhase::Over;
        return {eStep::RemoteAbort, {}, GetU32(r)};
    }
    if (m_phase == ePhase::Initiate) {
        if (scs != 2) return Fail(eStep::Failed, kAbortCommand);
        if (!SameMultiplexer(r, m_index, m_subindex)) return Fail(eStep::Failed, kAbortGeneral);
        const bool expedited = (cmd & 0x02) != 0;
        const bool sized = (cmd & 0x01) != 0;
        if (expedited) {
            const std::size_t size = sized ? 4u - ((cmd >> 2) & 3u) : std::min<std::size_t>(4, r.length - 4u);
            if (r.length < 4 + size) return Fail(eStep::Failed, kAbortLength);
            m_data.assign(r.data.begin() + 4, r.data.begin() + 4 + static_cast<std::ptrdiff_t>(size));
            m_phase = ePhase::Over;
            return {eStep::Done, {}, 0};
        }
        if (sized) {
            if (r.length < 8) return Fail(eStep::Failed, kAbortLength);
            m_size = GetU32(r);
            m_sizeKnown = true;
            if (m_size > kMaxValue) return Fail(eStep::TooLong, kAbortOutOfMemory);
        }
        m_phase = ePhase::Segments;
        m_toggle = false;
        return {eStep::Send, Request(0x60), 0};
    }
    // Segments.
    if (scs != 0) return Fail(eStep::Failed, kAbortCommand);
    if (((cmd >> 4) & 1) != (m_toggle ? 1 : 0)) return Fail(eStep::Failed, kAbortToggle);
    const std::size_t length = 7u - ((cmd >> 1) & 7u);
    if (r.length < 1 + length) return Fail(eStep::Failed, kAbortLength);
    m_data.insert(m_data.end(), r.data.begin() + 1, r.data.begin() + 1 + static_cast<std::ptrdiff_t>(length));
    if (m_data.size() > kMaxValue) return Fail(eStep::TooLong, kAbortOutOfMemory);
    if (m_sizeKnown && m_data.size() > m_size) return Fail(eStep::Failed, kAbortLength);
    if (cmd & 0x01) {
        if (m_sizeKnown && m_data.size() != m_size) return Fail(eStep::Failed, kAbortLength);
        m_phase = ePhase::Over;
        return {eStep::Done, {}, 0};
    }
    m_toggle = !m_toggle;
    return {eStep::Send, Request(static_cast<std::uint8_t>(0x60 | (m_toggle ? 0x10 : 0))), 0};
}

// ---- download ----

CDownload::CDownload(std::uint8_t node, std::uint16_t index, std::uint8_t subindex, std::span<const std::uint8_t> data)
    : m_node(node),
      m_index(index),
      m_subindex(subindex),
      m_data(data.begin(), data.end()),
      m_expedited(!data.empty() && data.size() <= 4) {}

stCAN_FRAME CDownload::Start() {
    m_phase = ePhase::Initiate;
    m_sent = 0;
    m_toggle = false;
    m_lastSent = false;
    stCAN_FRAME f;
    if (m_expedited) {
        f = Frame(kRequestBase + m_node, static_cast<std::uint8_t>(0x23 | ((4 - m_data.size()) << 2)));
        std::copy(m_data.begin(), m_data.end(), f.data.begin() + 4);
    } else {
        f = Frame(kRequestBase + m_node, 0x21);
        PutU32(f, static_cast<std::uint32_t>(m_data.size()));
    }
    PutMultiplexer(f, m_index, m_subindex);
    return f;
}

stSTEP CDownload::Fail(eStep kind, std::uint32_t code) {
    m_phase = ePhase::Over;
    return {kind, AbortFrame(kRequestBase + m_node, m_index, m_subindex, code), code};
}

stCAN_FRAME CDownload::NextSegment() {
    const std::size_t chunk = std::min<std::size_t>(7, m_data.size() - m_sent);
    const bool last = m_sent + chunk == m_data.size();
    stCAN_FRAME f = Frame(kRequestBase + m_node,
                          static_cast<std::uint8_t>((m_toggle ? 0x10 : 0) | ((7 - chunk) << 1) | (last ? 1 : 0)));
    std::copy_n(m_data.begin() + static_cast<std::ptrdiff_t>(m_sent), chunk, f.data.begin() + 1);
    m_sent += chunk;
    m_lastSent = last;
    return f;
}

stSTEP CDownload::OnResponse(const stCAN_FRAME& r) {
    if (m_phase == ePhase::Over || r.length < 1) return Fail(eStep::Failed, kAbortCommand);
    const std::uint8_t cmd = r.data[0];
    const int scs = cmd >> 5;
    if (scs == 4) {
        if (!SameMultiplexer(r, m_index, m_subindex)) return Fail(eStep::Failed, kAbortGeneral);
        m_phase = ePhase::Over;
        return {eStep::RemoteAbort, {}, GetU32(r)};
    }
    if (m_phase == ePhase::Initiate) {
        if (scs != 3) return Fail(eStep::Failed, kAbortCommand);
        if (!SameMultiplexer(r, m_index, m_subindex)) return Fail(eStep::Failed, kAbortGeneral);
        if (m_expedited) {
            m_phase = ePhase::Over;
            return {eStep::Done, {}, 0};
        }
        m_phase = ePhase::Segments;
        return {eStep::Send, NextSegment(), 0};
    }
    if (scs != 1) return Fail(eStep::Failed, kAbortCommand);
    if (((cmd >> 4) & 1) != (m_toggle ? 1 : 0)) return Fail(eStep::Failed, kAbortToggle);
    if (m_lastSent) {
        m_phase = ePhase::Over;
        return {eStep::Done, {}, 0};
    }
    m_toggle = !m_toggle;
    return {eStep::Send, NextSegment(), 0};
}

// ---- server ----

stCAN_FRAME CServer::Abort(std::uint32_t code) {
    m_phase = ePhase::Idle;
    return AbortFrame(kResponseBase + m_node, m_index, m_subindex, code);
}

bool CServer::OnRequest(const stCAN_FRAME& q, stCAN_FRAME& response) {
    constexpr std::size_t kMaxDownload = 4096;
    if (q.length < 1) return false;
    const std::uint8_t cmd = q.data[0];
    const int ccs = cmd >> 5;
    if (ccs == 4) {  // the client gave up
        m_phase = ePhase::Idle;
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
            const std::uint32_t code = m_objects.Read(m_index, m_subindex, m_buffer);
            if (code != 0) {
                response = Abort(code);
                return true;
            }
            if (!m_buffer.empty() && m_buffer.size() <= 4) {
                response = Frame(id, static_cast<std::uint8_t>(0x43 | ((4 - m_buffer.size()) << 2)));
                std::copy(m_buffer.begin(), m_buffer.end(), response.data.begin() + 4);
                m_phase = ePhase::Idle;
            } else {
                response = Frame(id, 0x41);
                PutU32(response, static_cast<std::uint32_t>(m_buffer.size()));
                m_phase = ePhase::Uploading;
            }
            PutMultiplexer(response, m_index, m_subindex);
            return true;
        }
        case 3: {  // upload segment
            if (m_phase != ePhase::Uploading) {
                response = Abort(kAbortCommand);
                return true;
            }
            if (((cmd >> 4) & 1) != (m_toggle ? 1 : 0)) {
                response = Abort(kAbortToggle);
                return true;
            }
            const std::size_t chunk = std::min<std::size_t>(7, m_buffer.size() - m_offset);
            const bool last = m_offset + chunk == m_buffer.size();
            response =
                Frame(id, static_cast<std::uint8_t>((m_toggle ? 0x10 : 0) | ((7 - chunk) << 1) | (last ? 1 : 0)));
            std::copy_n(m_buffer.begin() + static_cast<std::ptrdiff_t>(m_offset), chunk, response.data.begin() + 1);
            m_offset += chunk;
            m_toggle = !m_toggle;
            if (last) m_phase = ePhase::Idle;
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
                const std::uint32_t code =
                    m_objects.Write(m_index, m_subindex, std::span<const std::uint8_t>(q.data.data() + 4, size));
                if (code != 0) {
                    response = Abort(code);
                    return true;
                }
                m_phase = ePhase::Idle;
            } else {
                m_sizeKnown = sized;
                m_size = sized ? GetU32(q) : 0;
                if (sized && m_size > kMaxDownload) {
                    response = Abort(kAbortOutOfMemory);
                    return true;
                }
                m_phase = ePhase::Downloading;
            }
            response = Frame(id, 0x60);
            PutMultiplexer(response, m_index, m_subindex);
            return true;
        }
        case 0: {  // download segment
            if (m_phase != ePhase::Downloading) {
                response = Abort(kAbortCommand);
                return true;
            }
            if (((cmd >> 4) & 1) != (m_toggle ? 1 : 0)) {
                response = Abort(kAbortToggle);
                return true;
            }
            const std::size_t length = 7u - ((cmd >> 1) & 7u);
            if (q.length < 1 + length || m_buffer.size() + length > kMaxDownload) {
                response = Abort(q.length < 1 + length ? kAbortLength : kAbortOutOfMemory);
                return true;
            }
            m_buffer.insert(m_buffer.end(), q.data.begin() + 1,
                            q.data.begin() + 1 + static_cast<std::ptrdiff_t>(length));
            response = Frame(id, static_cast<std::uint8_t>(0x20 | (m_toggle ? 0x10 : 0)));
            m_toggle = !m_toggle;
            if (cmd & 0x01) {
                if (m_sizeKnown && m_buffer.size() != m_size) {
                    response = Abort(kAbortLength);
                    return true;
                }
                const std::uint32_t code = m_objects.Write(m_index, m_subindex, m_buffer);
                if (code != 0) response = Abort(code);
                m_phase = ePhase::Idle;
            }
            return true;
        }
        default: response = Abort(kAbortCommand); return true;
    }
}

}  // namespace nodelink::sdo
