/* A scripted stand-in for libport.so: records every call in a journal and fails on request.
 * Built twice: complete, and without READBYTE (a library that lacks an entry point). */
#include <errno.h>
#include <stdio.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

static char journal[65536];
static int passSends; /* the next n SENDBYTE calls succeed before failSends starts */
static int failSends; /* the next n SENDBYTE calls fail */
static int failOpens; /* the next n OPENCOM calls fail with openErrno */
static int openErrno;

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
    return 256;
}

#ifndef FAKEPORT_NO_READBYTE
EXPORT int READBYTE(void) {
    Note("READBYTE");
    return -1;
}
#endif
