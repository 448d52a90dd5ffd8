/* libNodelink.so: a CANopen master for the RBM bridge module and other CANopen nodes.
 *
 * The bus comes from the environment variable NODELINK_BUS, read by HD_InitBoard:
 *   socketcand:HOST:PORT:BUS   a socketcand server in raw mode (default socketcand:127.0.0.1:29536:can0)
 *   socketcan:IFACE            a kernel SocketCAN interface
 * NODELINK_SDO_TIMEOUT_MS (1 to 600000, default 1000) is how long an SDO request waits for each answer.
 * Problems with the bus (a malformed NODELINK_BUS, an unreachable or lost server, text that is no
 * socketcand message) are written to standard error, one line each, starting "nodelink: ".
 *
 * Every function returns a status: 0 success, or one of the NL_ codes below. No function writes
 * more than 1024 bytes to a data area or 8 to an error record. The error record holds the SDO
 * abort code (received or sent) in its bytes 0-3, little-endian, and zeros in bytes 4-7.
 *
 * Meaning of the arguments the caller passes as constants: HD_InitBoard's and HD_InitInterface's
 * are ignored; HD_AddNode records the node and ignores the rest; the SDO mode (1 or 2) makes no
 * difference; HD_CreatePDO's fourth to seventh and ninth are ignored, except that a data kind
 * (the sixth) of 6 reads the PDO's first four bytes as a signed 32-bit integer and any other kind
 * as a 32-bit float. HD_ReadPDOEx gives the PDO's data length in `byte` and its arrival time in
 * seconds since the board was created; a frame on a PDO's COB-ID with fewer than four data bytes
 * is no PDO: it is dropped, and HD_ReadStatistics gives the number of such frames since the board
 * was created. HD_SearchNode reads object 0x1000/0: a node that answers at all (a value or
 * an abort) is present. HD_DefineCallbacks starts the callback on the library's own thread with
 * (board, 0) and waits for it to return when the callback is replaced or removed.
 */
#ifndef NODELINK_NODELINK_H
#define NODELINK_NODELINK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NL_OK 0
#define NL_ERR_BOARD 1 /* no such board handle */
#define NL_ERR_ARGUMENT 2 /* a null pointer, a node outside 1 to 127, a PDO outside 1 to 4 */
#define NL_ERR_BUS_ADDRESS 3 /* NODELINK_BUS is malformed */
#define NL_ERR_CONNECT 4 /* the bus cannot be reached or refused the bus name */
#define NL_ERR_BUS_LOST 5 /* the connection to the bus is down (the library reconnects) */
#define NL_ERR_SDO_TIMEOUT 6 /* no answer within the SDO time-out */
#define NL_ERR_SDO_ABORT 7 /* the node aborted the transfer; the code is in the error record */
#define NL_ERR_SDO_PROTOCOL 8 /* a malformed answer, or one that does not match the request */
#define NL_ERR_TOO_LONG 9 /* the value is longer than 1024 bytes */
#define NL_NOT_FINISHED 10 /* the node is busy (abort 0x08000022): ask again */
#define NL_ERR_STOPPED 11 /* HD_ReadPDOEx: the board was released or the callback removed */
#define NL_ERR_NOT_OPEN 12 /* HD_InitInterface has not succeeded on this board */

#define NODELINK_API __attribute__((visibility("default")))

NODELINK_API int16_t HD_InitBoard(uint16_t* board, int16_t, uint16_t memNode, int16_t, int16_t);
NODELINK_API int16_t HD_InitInterface(uint16_t board, int16_t, int16_t);
NODELINK_API int16_t HD_AddNode(uint16_t board, uint8_t node, int16_t, int16_t, int16_t, int16_t);
NODELINK_API int16_t HD_SearchNode(uint16_t board, uint8_t node);
NODELINK_API int16_t HD_SetOperational(uint16_t board, uint8_t node);
NODELINK_API int16_t HD_DeleteNode(uint16_t board, uint8_t node);
NODELINK_API int16_t HD_ReleaseBoard(uint16_t board);
NODELINK_API int16_t HD_DefineCallbacks(uint16_t board, void (*callback)(uint32_t, uint32_t), int32_t, int32_t,
                                        int32_t);
NODELINK_API int16_t HD_ReadSDO(uint16_t board, uint8_t node, int16_t mode, uint16_t index, uint8_t subindex,
                                uint16_t* count, uint8_t* data,
                                uint8_t* error); /* data: 1024 bytes, never more written */
NODELINK_API int16_t HD_WriteSDO(uint16_t board, uint8_t node, int16_t mode, uint16_t index, uint8_t subindex,
                                 uint16_t count, const uint8_t* data, uint8_t* error); /* error: 8 bytes */
NODELINK_API int16_t HD_CreatePDO(uint16_t board, uint8_t node, uint8_t pdo, int16_t, int16_t, int16_t, int16_t,
                                  uint16_t cobId, int16_t);
NODELINK_API int16_t HD_ReadPDOEx(uint16_t board, uint8_t* node, uint8_t* pdo, uint8_t* byte, float* value,
                                  double* timeStamp);
NODELINK_API int16_t HD_ReadPDO(uint16_t board, uint8_t* node, uint8_t* pdo, float* value);
NODELINK_API int16_t HD_ReadStatistics(uint16_t board, uint32_t* shortPdos);

#ifdef __cplusplus
}
#endif

#endif /* NODELINK_NODELINK_H */
