#include "emulators/rbm/RbmNode.h"

#include <cmath>
#include <cstring>

namespace rbm {

namespace sdo = nodelink::sdo;
using nodelink::stCAN_FRAME;

namespace {

template <class T>
std::vector<std::uint8_t> Bytes(T v) {
    std::vector<std::uint8_t> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}
std::vector<std::uint8_t> Text(const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

template <class T>
bool Take(std::span<const std::uint8_t> value, T& out) {
    if (value.size() != sizeof out) return false;
    std::memcpy(&out, value.data(), sizeof out);
    return true;
}

// Bit 0 of a reading's first 16 bits tells a polling reader that a conversion finished since its
// last read; the read that reports it clears it, so the read that follows gives the plain value
// (exactly -100000000 when there is none).
float WithReadyBit(float v, bool ready) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    bits = ready ? (bits | 1u) : (bits & ~1u);
    std::memcpy(&v, &bits, 4);
    return v;
}

}  // namespace

CRbmNode::CRbmNode(stNODE_SETTINGS settings, stSAMPLE_MODEL model)
    : m_settings(std::move(settings)),
      m_model(std::move(model)),
      m_server(m_settings.node, *this),
      m_random(m_settings.seed) {
    m_info = {
        {"HEADER:FILE_VERSION", 9, "1.2"},       {"HEADER:MODULE", 9, "RBM"},
        {"HEADER:DATE", 9, "2025-03-11"},        {"CALIBRATION", 1, ""},
        {"CALIBRATION:CH1_GAIN", 9, "1.000021"}, {"CALIBRATION:CH2_GAIN", 9, "0.999987"},
        {"CALIBRATION:CH3_GAIN", 9, "1.000004"}, {"header:serial_number", 9, m_settings.serial},
        {"FOOTER:CHECKSUM", 9, "0x5A17"},
    };
}

stCAN_FRAME CRbmNode::BootUp() const {
    stCAN_FRAME f;
    f.id = 0x700u + m_settings.node;
    f.length = 1;
    return f;
}

std::vector<stCAN_FRAME> CRbmNode::OnFrame(const stCAN_FRAME& frame, double now_ms) {
    m_now_ms = now_ms;
    std::vector<stCAN_FRAME> out;
    if (frame.extended) return out;
    if (frame.id == 0 && frame.length >= 2 && (frame.data[1] == 0 || frame.data[1] == m_settings.node)) {
        switch (frame.data[0]) {
            case 0x01: m_operational = true; break;
            case 0x02:
            case 0x80: m_operational = false; break;
            case 0x81:
            case 0x82:
                m_operational = false;
                out.push_back(BootUp());
                break;
            default: break;
        }
        return out;
    }
    if (frame.id == sdo::kRequestBase + m_settings.node) {
        stCAN_FRAME answer;
        if (m_server.OnRequest(frame, answer)) out.push_back(answer);
    }
    return out;
}

std::vector<stCAN_FRAME> CRbmNode::Advance(double now_ms, const stSURROUNDINGS& around) {
    m_now_ms = now_ms;
    m_around = m_converted = around;
    std::vector<stCAN_FRAME> pdos;
    while (m_nextConversion_ms <= now_ms) {
        m_nextConversion_ms += m_settings.readingPeriod_ms;
        for (int c = 1; c <= kChannels; ++c) {
            stCHANNEL& ch = m_channels[static_cast<std::size_t>(c - 1)];
            Convert(c, around);
            if (m_nextConversion_ms <= now_ms) continue;  // catching up: only the latest goes out
            const bool valid = (ch.pdoCobId & 0x80000000u) == 0 && ch.pdoCobId != 0;
            if (m_operational && ch.drive && ch.enabled && ch.ready && ch.pdoType == 255 && valid &&
                !m_settings.pdoStopped[static_cast<std::size_t>(c - 1)]) {
                stCAN_FRAME f;
                f.id = ch.pdoCobId & 0x7FF;
                f.length = 4;
                std::memcpy(f.data.data(), &ch.reading_ohm, 4);
                pdos.push_back(f);
            }
        }
    }
    return pdos;
}

void CRbmNode::Observe(const stSURROUNDINGS& around) {
    m_around = around;
    const bool platform = around.temperature_K != m_converted.temperature_K || around.field_Oe != m_converted.field_Oe;
    for (int c = 1; c <= kChannels; ++c) {
        const unsigned nibble = (around.relayWord >> (4 * (c - 1))) & 0xFu;
        if (platform || nibble != m_channels[static_cast<std::size_t>(c - 1)].lastNibble) Unsettle(c);
    }
}

void CRbmNode::Unsettle(int channel) {
    stCHANNEL& ch = m_channels[static_cast<std::size_t>(channel - 1)];
    ch.ready = ch.fresh = false;
}

void CRbmNode::Convert(int channel, const stSURROUNDINGS& around) {
    stCHANNEL& ch = m_channels[static_cast<std::size_t>(channel - 1)];
    const unsigned nibble = (around.relayWord >> (4 * (channel - 1))) & 0xFu;
    const bool changed = nibble != ch.lastNibble;
    ch.lastNibble = nibble;
    if (!ch.enabled || !ch.drive) {
        ch.reading_ohm = kNoReading;
        ch.current_uA = 0.0f;
        ch.voltsPlus_mV = ch.voltsMinus_mV = 0.0f;
        ch.ready = ch.fresh = false;
        return;
    }
    const stFILM& film = m_model.films[static_cast<std::size_t>(channel - 1)];
    const stFILM_STATE state = FilmState(film, around.temperature_K, around.field_Oe);
    double r = ConfigurationResistance(state, nibble);
    double current = ch.setpoint_uA;
    if (ch.currentLimit_uA > 0 && std::fabs(current) > ch.currentLimit_uA)
        current = std::copysign(ch.currentLimit_uA, current);
    if (ch.powerLimit_uW > 0 && r != 0.0) {
        const double maxCurrent = std::sqrt(ch.powerLimit_uW / std::fabs(r) * 1e6);  // uW = uA^2 ohm 1e-6
        if (std::fabs(current) > maxCurrent) current = std::copysign(maxCurrent, current);
    }
    ch.current_uA = static_cast<float>(current);
    // A non-ohmic contact: the resistance the drive sees grows with it, so that V(I) bends.
    r *= 1.0 + film.nonlinearity_per_100uA * std::fabs(current) / 100.0;
    // The module drives +I and -I; the thermoelectric offset does not follow the polarity.
    const double vPlus = current * r + film.thermoelectric_uV + film.noise_uV * m_gauss(m_random);
    const double vMinus = -current * r + film.thermoelectric_uV + film.noise_uV * m_gauss(m_random);
    ch.voltsPlus_mV = static_cast<float>(vPlus / 1000.0);
    ch.voltsMinus_mV = ch.driveMode == 1 ? 0.0f : static_cast<float>(vMinus / 1000.0);
    const double peak_mV = std::max(std::fabs(vPlus), std::fabs(vMinus)) / 1000.0;
    if (current == 0.0 || (ch.voltageLimit_mV > 0 && peak_mV > ch.voltageLimit_mV)) {
        ch.reading_ohm = kNoReading;  // no current, or the voltage is out of range
    } else {
        ch.reading_ohm = static_cast<float>(ch.driveMode == 1 ? vPlus / current : (vPlus - vMinus) / (2.0 * current));
    }
    // A new arrangement needs one whole conversion before its reading counts.
    ch.ready = !changed;
    ch.fresh = ch.ready;
}

bool CRbmNode::InfoBusy() const { return m_infoDone_ms >= 0 && m_now_ms < m_infoDone_ms; }

std::uint32_t CRbmNode::Read(std::uint16_t index, std::uint8_t sub, std::vector<std::uint8_t>& value) {
    switch (index) {
        case 0x1000: value = Bytes<std::uint32_t>(0x000F0191); return sub == 0 ? 0 : sdo::kAbortNoSubindex;
        case 0x1001: value = Bytes<std::uint8_t>(0); return sub == 0 ? 0 : sdo::kAbortNoSubindex;
        case 0x1008: value = Text(m_settings.name); return sub == 0 ? 0 : sdo::kAbortNoSubindex;
        case 0x1009: value = Text(m_settings.hardware); return sub == 0 ? 0 : sdo::kAbortNoSubindex;
        case 0x100A: value = Text(m_settings.software); return sub == 0 ? 0 : sdo::kAbortNoSubindex;
        case 0x1018:
            switch (sub) {
                case 0: value = Bytes<std::uint8_t>(4); return 0;
                case 1: value = Bytes<std::uint32_t>(0x000004D2); return 0;
                case 2: value = Bytes<std::uint32_t>(0x00524D42); return 0;
                case 3: value = Bytes<std::uint32_t>(0x00040007); return 0;
                case 4: value = Bytes<std::uint32_t>(0x00000421); return 0;
                default: return sdo::kAbortNoSubindex;
            }
        case 0x1800:
        case 0x1801:
        case 0x1802: {
            const stCHANNEL& ch = m_channels[index - 0x1800u];
            if (sub == 0)
                value = Bytes<std::uint8_t>(2);
            else if (sub == 1)
                value = Bytes<std::uint32_t>(ch.pdoCobId);
            else if (sub == 2)
                value = Bytes<std::uint8_t>(ch.pdoType);
            else
                return sdo::kAbortNoSubindex;
            return 0;
        }
        case 0x2050:
            if (sub == 1) {
                if (InfoBusy()) return sdo::kAbortDeviceState;
                value = Bytes<std::uint8_t>(m_infoDone_ms < 0 ? 0 : 100);
                return 0;
            }
            if (sub == 2) {
                value = Bytes<std::uint8_t>(InfoBusy() ? 1 : 0);
                return 0;
            }
            if (sub == 3) {
                value = Bytes<std::uint8_t>(InfoBusy() ? 1 : 0);
                return 0;
            }
            return sdo::kAbortNoSubindex;
        case 0x2051:
            if (InfoBusy() || m_infoDone_ms < 0) return sdo::kAbortDeviceState;
            if (sub == 1)
                value = Bytes<std::uint16_t>(m_entry);
            else if (sub == 2)
                value = Text(m_info[m_entry].key);
            else if (sub == 3)
                value = Bytes<std::uint8_t>(m_info[m_entry].kind);
            else
                return sdo::kAbortNoSubindex;
            return 0;
        case 0x2052:
            if (InfoBusy() || m_infoDone_ms < 0) return sdo::kAbortDeviceState;
            if (sub != 9) return sdo::kAbortNoSubindex;
            value = Text(m_info[m_entry].value);
            return 0;
        case 0x6001:
            if (sub == 0) {
                value = Bytes<std::uint8_t>(m_settings.level);
                return 0;
            }
            return ReadChannel(1, sub, value);
        case 0x6002:
        case 0x6003:
            if (sub == 0) return sdo::kAbortWriteOnly;  // the level lives in 0x6001 only
            return ReadChannel(index - 0x6000, sub, value);
        case 0x6010:
            if (sub == 1)
                value = Bytes<float>(static_cast<float>(m_around.position_deg));
            else if (sub == 2)
                value = Bytes<std::uint8_t>(1);
            else
                return sdo::kAbortNoSubindex;
            return 0;
        case 0x6011:
        case 0x6012:
        case 0x6013: {
            const stCHANNEL& ch = m_channels[index - 0x6011u];
            if (sub == 8)
                value = Bytes<float>(ch.voltsPlus_mV);
            else if (sub == 9)
                value = Bytes<float>(ch.voltsMinus_mV);
            else
                return sdo::kAbortNoSubindex;
            return 0;
        }
        default: return sdo::kAbortNoObject;
    }
}

std::uint32_t CRbmNode::ReadChannel(int channel, std::uint8_t sub, std::vector<std::uint8_t>& value) {
    stCHANNEL& ch = m_channels[static_cast<std::size_t>(channel - 1)];
    switch (sub) {
        case 1:
            value = Bytes<float>(WithReadyBit(ch.reading_ohm, ch.fresh));
            ch.fresh = false;
            return 0;
        case 2: value = Bytes<float>(ch.current_uA); return 0;
        case 3: value = Bytes<std::uint8_t>(ch.drive ? 1 : 0); return 0;
        case 4: value = Bytes<std::uint8_t>(ch.enabled ? 1 : 0); return 0;
        case 5: value = Bytes<float>(ch.setpoint_uA); return 0;
        case 6: value = Bytes<float>(ch.currentLimit_uA); return 0;
        case 7: value = Bytes<float>(ch.powerLimit_uW); return 0;
        case 8: value = Bytes<float>(ch.voltageLimit_mV); return 0;
        case 11: return sdo::kAbortWriteOnly;
        case 12: value = Bytes<std::uint8_t>(ch.calibration); return 0;
        case 16:
            if (m_settings.level <= 15) return sdo::kAbortNoSubindex;
            value = Bytes<std::uint8_t>(ch.driveMode);
            return 0;
        default: return sdo::kAbortNoSubindex;
    }
}

std::uint32_t CRbmNode::Write(std::uint16_t index, std::uint8_t sub, std::span<const std::uint8_t> value) {
    switch (index) {
        case 0x1800:
        case 0x1801:
        case 0x1802: {
            stCHANNEL& ch = m_channels[index - 0x1800u];
            if (sub == 1) return Take(value, ch.pdoCobId) ? 0 : sdo::kAbortLength;
            if (sub == 2) return Take(value, ch.pdoType) ? 0 : sdo::kAbortLength;
            return sub == 0 ? sdo::kAbortReadOnly : sdo::kAbortNoSubindex;
        }
        case 0x2050: {
            std::uint8_t v = 0;
            if (sub != 2) return sub == 1 || sub == 3 ? sdo::kAbortReadOnly : sdo::kAbortNoSubindex;
            if (!Take(value, v)) return sdo::kAbortLength;
            if (v == 1 && !InfoBusy()) {
                m_infoDone_ms = m_now_ms + m_settings.infoTime_ms;
                m_entry = 0;
            }
            return 0;
        }
        case 0x2051: {
            std::uint16_t n = 0;
            if (sub != 1) return sub == 2 || sub == 3 ? sdo::kAbortReadOnly : sdo::kAbortNoSubindex;
            if (!Take(value, n)) return sdo::kAbortLength;
            if (InfoBusy() || m_infoDone_ms < 0) return sdo::kAbortDeviceState;
            if (n >= m_info.size()) return sdo::kAbortRange;  // past the last entry: ends a search
            m_entry = n;
            return 0;
        }
        case 0x6001:
        case 0x6002:
        case 0x6003:
            if (sub == 0) return sdo::kAbortReadOnly;
            return WriteChannel(index - 0x6000, sub, value);
        case 0x1000:
        case 0x1008:
        case 0x1009:
        case 0x100A:
        case 0x1018:
        case 0x6010:
        case 0x6011:
        case 0x6012:
        case 0x6013: return sdo::kAbortReadOnly;
        default: return sdo::kAbortNoObject;
    }
}

std::uint32_t CRbmNode::WriteChannel(int channel, std::uint8_t sub, std::span<const std::uint8_t> value) {
    stCHANNEL& ch = m_channels[static_cast<std::size_t>(channel - 1)];
    std::uint8_t b = 0;
    float f = 0.0f;
    auto byte = [&](auto apply) -> std::uint32_t {
        if (!Take(value, b)) return sdo::kAbortLength;
        if (b > 1) return sdo::kAbortRange;
        apply();
        Unsettle(channel);
        return 0;
    };
    auto real = [&](float& field) -> std::uint32_t {
        if (!Take(value, f)) return sdo::kAbortLength;
        if (!std::isfinite(f)) return sdo::kAbortRange;
        field = f;
        Unsettle(channel);
        return 0;
    };
    switch (sub) {
        case 1:
        case 2: return sdo::kAbortReadOnly;
        case 3: return byte([&] { ch.drive = b != 0; });
        case 4: return byte([&] { ch.enabled = b != 0; });
        case 5: return real(ch.setpoint_uA);
        case 6: return real(ch.currentLimit_uA);
        case 7: return real(ch.powerLimit_uW);
        case 8: return real(ch.voltageLimit_mV);
        case 11: return byte([] {});
        case 12: return byte([&] { ch.calibration = b; });
        case 16:
            if (m_settings.level <= 15) return sdo::kAbortNoSubindex;
            return byte([&] { ch.driveMode = b; });
        default: return sdo::kAbortNoSubindex;
    }
}

}  // namespace rbm
