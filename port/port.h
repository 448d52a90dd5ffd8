/* Serial helper library libport.so: one serial port at a time, one byte at a time.
 *
 *   int OPENCOM(const char* mode)   "NAME: baud=9600 data=8 parity=N stop=1" (keys in any order,
 *                                   case-insensitive; missing keys mean 9600 8 N 1). NAME is a device
 *                                   path, "COMn" (= /dev/ttyS<n-1>) or a bare device name under /dev.
 *                                   Opens raw, without flow control, for this process alone; a port
 *                                   already open is closed first. 0 = open; -1 = failed, errno kept.
 *                                   The device is held with an advisory lock (flock) that binds the
 *                                   super-user too: while another program holds it, -1 with EBUSY.
 *   int CLOSECOM(void)              closes the port; 0, or -1 (errno EBADF) when none was open.
 *   int SENDBYTE(int byte)          writes one byte 0..255. Returns the byte itself when the write
 *                                   failed (errno kept), and PORT_SENT (256, never a byte value) when it
 *                                   went out, so that "result == byte" means failure, byte 0 included.
 *                                   A value outside 0..255 is not sent and comes back unchanged.
 *   int READBYTE(void)              one received byte 0..255, or -1 when none arrived within
 *                                   PORT_READ_TIMEOUT_MS (or no port is open).
 *
 * The calls are serialised by one lock, so a reader thread and a writer thread may share the port.
 */
#ifndef RESISTRA_PORT_H
#define RESISTRA_PORT_H

#define PORT_SENT 256
#define PORT_READ_TIMEOUT_MS 100
#define PORT_WRITE_TIMEOUT_MS 1000

#ifdef __cplusplus
extern "C" {
#endif

int OPENCOM(const char* mode);
int CLOSECOM(void);
int SENDBYTE(int byte);
int READBYTE(void);

#ifdef __cplusplus
}
#endif

#endif
