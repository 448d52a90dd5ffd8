#include <gtest/gtest.h>

#include "port/ModeString.h"

using port::ParseModeString;

namespace {

struct Good {
    const char* text;
    const char* device;
    int baud;
    int data;
    char parity;
    int stop;
};

TEST(PortModeString, NamesAndSettings) {
    const Good rows[] = {
        {"COM3: baud=9600 data=8 parity=N stop=1", "/dev/ttyS2", 9600, 8, 'N', 1},
        {"COM1", "/dev/ttyS0", 9600, 8, 'N', 1},
        {"com12:", "/dev/ttyS11", 9600, 8, 'N', 1},
        {"\\\\.\\COM3", "/dev/ttyS2", 9600, 8, 'N', 1},
        {"/dev/ttyUSB0: STOP=2 Parity=e DATA=7 baud=19200", "/dev/ttyUSB0", 19200, 7, 'E', 2},
        {"/dev/pts/7:parity=o", "/dev/pts/7", 9600, 8, 'O', 1},
        {"  ttyACM0: baud=115200  ", "/dev/ttyACM0", 115200, 8, 'N', 1},
        {"/tmp/odd:name: baud=96", "/tmp/odd:name", 9600, 8, 'N', 1},
        {"/tmp/odd:name", "/tmp/odd:name", 9600, 8, 'N', 1},
        {"COM2: data=5 parity=M", "/dev/ttyS1", 9600, 5, 'M', 1},
        {"COM2: parity=s baud=1200 baud=2400", "/dev/ttyS1", 2400, 8, 'S', 1},
    };
    for (const Good& row : rows) {
        SCOPED_TRACE(row.text);
        std::string error;
        const auto s = ParseModeString(row.text, &error);
        ASSERT_TRUE(s.has_value()) << error;
        EXPECT_EQ(s->device, row.device);
        EXPECT_EQ(s->baud, row.baud);
        EXPECT_EQ(s->dataBits, row.data);
        EXPECT_EQ(s->parity, row.parity);
        EXPECT_EQ(s->stopBits, row.stop);
        EXPECT_FALSE(s->xonXoff);
        EXPECT_FALSE(s->ctsFlow);
        EXPECT_FALSE(s->dtr.has_value());
        EXPECT_FALSE(s->rts.has_value());
    }
}

TEST(PortModeString, HandshakeKeys) {
    const auto s = ParseModeString("COM3: xon=on octs=ON dtr=off rts=on to=on odsr=off idsr=off");
    ASSERT_TRUE(s.has_value());
    EXPECT_TRUE(s->xonXoff);
    EXPECT_TRUE(s->ctsFlow);
    EXPECT_EQ(s->dtr, false);
    EXPECT_EQ(s->rts, true);
}

TEST(PortModeString, Rejected) {
    for (const char* text : {"", "   ", ":", ": baud=9600", "COM0", "COM3: baud=abc", "COM3: baud=0", "COM3: data=9",
                             "COM3: data=4", "COM3: parity=x", "COM3: parity=", "COM3: stop=1.5", "COM3: stop=0",
                             "COM3: color=red", "COM3: dtr=hs", "COM3: odsr=on", "COM3: xon=maybe"}) {
        std::string error;
        EXPECT_FALSE(ParseModeString(text, &error).has_value()) << '"' << text << '"';
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(PortModeString, DevicePathForPortName) {
    const std::pair<const char*, const char*> rows[] = {
        {"COM1", "/dev/ttyS0"},
        {"com3", "/dev/ttyS2"},
        {"\\\\.\\COM4", "/dev/ttyS3"},
        {"ttyUSB0", "/dev/ttyUSB0"},
        {"/dev/ttyACM1", "/dev/ttyACM1"},
        {"/tmp/box", "/tmp/box"},
        {"COM", "/dev/COM"},
        {"COMx", "/dev/COMx"},
        {"COM0", ""},
        {"", ""},
    };
    for (const auto& [name, path] : rows) EXPECT_EQ(port::DevicePathForPortName(name), path) << name;
}

}  // namespace
