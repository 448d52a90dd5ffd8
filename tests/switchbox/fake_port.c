/* A scripted stand-in for libport.so: records every call in a journal and fails on request. On
 * request a box behind it answers relay queries; READBYTE hands out its answers and queued bytes,
 * and with nothing to read waits 5 ms (a port's read time-out) before it returns -1.
 * Built twice: complete, and without READBYTE (a library that lacks an entry point). */
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#define EXPORT __attribute__((visibility("default")))

static char journal[65536];
static int passSends; /* the next n SENDBYTE calls succeed before failSends starts */
static int failSends; /* the next n SENDBYTE calls fail */
static int failOpens; /* the next n OPENCOM calls fail with openErrno */
static int openErrno;
static int boxOn; /* relay queries are answered */
static unsigned boxRelays; /* the box's relay word */
static unsigned boxIgnored; /* relays (word bits) the box never moves */
static unsigned char readQueue[4096];
static size_t readHead, readTail;

static void Queue(unsigned char byte) {
    if (readTail < sizeof readQueue) readQueue[readTail++] = byte;
}

/* Relay letter or query: the relay's bit in the state word, and whether the letter is an "on" one. */
static unsigned RelayBit(int pair) { return 1u << (4 * (pair % 3) + pair / 3); }

static void BoxReceive(int byte) {
    if (byte == 'Z') {
        boxRelays &= boxIgnored;
    } else if (byte >= 'A' && byte <= 'X') {
        const unsigned bit = RelayBit((byte - 'A') / 2);
        if (bit & boxIgnored) return;
        if ((byte - 'A') & 1)
            boxRelays |= bit;
        else
            boxRelays &= ~bit;
    } else if (byte >= 'a' && byte <= 'x') {
        Queue((boxRelays & RelayBit((byte - 'a') / 2)) ? '1' : '0');
    }
}

static void Note(const char* text) {
    size_t used = strlen(journal);
    if (used + strlen(text) + 2 < sizeof journal) {
        strcat(journal, text);
        strcat(journal, ";");
    }
}

EXPORT void FAKEPORT_Reset(void) {
    journal[0] = '\0';
    passSends = 0;
    failSends = 0;
    failOpens = 0;
    openErrno = 0;
    boxOn = 0;
    boxRelays = 0;
    boxIgnored = 0;
    readHead = readTail = 0;
}
/* From now on a box answers relay queries; the relays of `ignored` never move. */
EXPORT void FAKEPORT_Box(unsigned ignored) {
    boxOn = 1;
    boxIgnored = ignored;
}
EXPORT void FAKEPORT_NoBox(void) { boxOn = 0; }
/* Bytes that READBYTE hands out before any later answer. */
EXPORT void FAKEPORT_Queue(const char* bytes, int n) {
    for (int i = 0; i < n; ++i) Queue((unsigned char)bytes[i]);
}
EXPORT void FAKEPORT_FailSends(int n) {
    passSends = 0;
    failSends = n;
}
EXPORT void FAKEPORT_FailSendsAfter(int pass, int n) {
    passSends = pass;
    failSends = n;
}
EXPORT void FAKEPORT_FailOpens(int n, int error) {
    failOpens = n;
    openErrno = error;
}
EXPORT const char* FAKEPORT_Journal(void) { return journal; }

EXPORT int OPENCOM(const char* mode) {
    char text[512];
    snprintf(text, sizeof text, "OPENCOM(%s)", mode ? mode : "(null)");
    Note(text);
    if (failOpens > 0) {
        --failOpens;
        errno = openErrno;
        return -1;
    }
    return 0;
}

EXPORT int CLOSECOM(void) {
    Note("CLOSECOM");
    return 0;
}

EXPORT int SENDBYTE(int byte) {
    char text[32];
    const int fails = passSends == 0 && failSends > 0;
    snprintf(text, sizeof text, "SENDBYTE(%c)%s", byte, fails ? "!" : "");
    Note(text);
    if (passSends > 0) {
        --passSends;
    } else if (fails) {
        --failSends;
        return byte;
    }
    if (boxOn) BoxReceive(byte);
    return 256;
}

#ifndef FAKEPORT_NO_READBYTE
EXPORT int READBYTE(void) {
    Note("READBYTE");
    if (readHead < readTail) {
        const int byte = readQueue[readHead++];
        if (readHead == readTail) readHead = readTail = 0;
        return byte;
    }
    const struct timespec wait = {0, 5 * 1000 * 1000};
    nanosleep(&wait, NULL);
    return -1;
}
#endif
